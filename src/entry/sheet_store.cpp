#include "sheet_store.h"
#include "core/distinct_keys.h"
#include "core/production_table.h"
#include "core/session.h"
#include "rules/text_helpers.h"
#include <cmath>
#include <type_traits>

namespace zem {

namespace {

const QString kConsolidated = QStringLiteral("ZEM");
const QString kIndividualised = QStringLiteral("ZEI");

// Runs work with q and closes q afterwards, also when work throws: the
// statements kept for the store's life must not stay open after an error.
template <class Work> auto closing(fb::Query &q, Work work) {
    using Result = decltype(work());
    if constexpr (std::is_void_v<Result>) {
        try {
            work();
        } catch (...) {
            q.close();
            throw;
        }
        q.close();
    } else {
        Result result{};
        closing(q, [&] { result = work(); });
        return result;
    }
}

// A line number as the database compares it: CHAR padding does not count.
QString seqKey(const QString &seq) {
    qsizetype end = seq.size();
    while (end > 0 && seq[end - 1] == u' ')
        --end;
    return seq.left(end);
}

// A typed field read as a whole number; a blank field or one that is not a
// number counts as 0.
qint64 numberOf(const QString &text) {
    bool ok = false;
    const qint64 v = text.trimmed().toLongLong(&ok);
    return ok ? v : 0;
}

// The text of a column with the server's blank padding and NULL removed.
QString cellText(const fb::Query &q, int col) {
    return q.isNull(col) ? QString() : q.text(col).trimmed();
}

// The key columns of one sheet in the order the listing shows them.
struct ListingShape {
    QString select;
    QString pagedSelect;
    // For each listing cell, its position in the select; for the deletion,
    // the listing cells in the order of the sheet's key (after the origin):
    // establishment, competence, sheet, professional, occupation.
    std::vector<int> selectColumnOfCell;
    std::vector<int> cellOfDeleteParam;
};

const ListingShape &shapeOf(const QString &origin) {
    static const std::vector<KeyColumn> consolidatedKey{
        {"PRD_UID", 7}, {"PRD_CMP", 6}, {"PRD_FLH", 3}};
    static const ListingShape consolidated{
        distinctKeysBlock(consolidatedKey),
        distinctKeysBlock(consolidatedKey, true),
        {0, 1, 2},
        {0, 1, 2},
    };
    // Selected and shown as ESTB, Comp., NHI Profissional, CBO, Folha.
    static const std::vector<KeyColumn> individualisedKey{
        {"PRD_UID", 7}, {"PRD_CMP", 6}, {"PRD_NHIMED", 15}, {"PRD_CBO", 6}, {"PRD_FLH", 3}};
    static const ListingShape individualised{
        distinctKeysBlock(individualisedKey),
        distinctKeysBlock(individualisedKey, true),
        {0, 1, 2, 3, 4},
        {0, 1, 4, 2, 3},
    };
    if (origin == kConsolidated)
        return consolidated;
    if (origin == kIndividualised)
        return individualised;
    throw std::invalid_argument("unknown sheet origin: " + origin.toStdString());
}

// The sheets the lines belong to.
SheetScope scopeOf(const ConsolidatedItem &item) {
    return {kConsolidated, item.establishment, item.competence, item.sheet, false, {}, {}};
}

SheetScope scopeOf(const IndividualisedItem &item) {
    return {kIndividualised,
            item.establishment,
            item.competence,
            item.sheet,
            true,
            item.professionalNhi,
            item.cbo};
}

std::vector<const char *> columnsOf(const std::vector<std::pair<const char *, QVariant>> &values) {
    std::vector<const char *> columns;
    for (const auto &v : values)
        columns.push_back(v.first);
    return columns;
}

std::vector<const char *> operator+(std::vector<const char *> a,
                                    const std::vector<const char *> &b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

const QString kLineKey =
    QStringLiteral(" WHERE PRD_ORG = :org AND PRD_UID = :uid AND PRD_CMP = :cmp"
                   " AND PRD_FLH = :flh AND PRD_SEQ = :seq");

// Runs a select ending in "FOR UPDATE WITH LOCK" and hands each row to
// takeRow until it answers false.  Each row is locked as it is fetched, so
// a conflict can surface on any fetch, not only on the open; it is
// reported as SheetLocked, any other failure as it came.
template <class TakeRow>
void readLockedRows(fb::Query &q, const QVariantList &params, TakeRow takeRow) {
    try {
        q.bindAll(params);
        for (q.open(); q.next();)
            if (!takeRow())
                break;
        q.close();
    } catch (const fb::DbError &e) {
        q.close();
        if (e.isLockConflict())
            throw SheetLocked(e.text());
        throw;
    }
}

} // namespace

// Locks the sheet's row of the register, writing it when the sheet was
// never opened: the lines' own locks cannot hold a sheet that has none yet,
// and two workstations typing the same new sheet would both insert its
// lines.  A workstation that holds the row, or has just written it and not
// committed, makes this fail at once.
void SheetStore::holdSheet(const QString &origin, const QString &uid, const QString &cmp,
                           const QString &flh, const QString &nhimed, const QString &cbo) {
    fb::Query &q = session_.query();
    q.close();
    q.setSql(QStringLiteral(
        "UPDATE OR INSERT INTO S_PRD_FOLHA (FOL_ORG, FOL_UID, FOL_CMP, FOL_FLH, FOL_NHIMED, "
        "FOL_CBO) VALUES (:org, :uid, :cmp, :flh, :nhimed, :cbo) "
        "MATCHING (FOL_ORG, FOL_UID, FOL_CMP, FOL_FLH, FOL_NHIMED, FOL_CBO)"));
    try {
        q.bindAll({origin, uid, cmp, flh, nhimed, cbo});
        q.exec();
        q.close();
    } catch (const fb::DbError &e) {
        q.close();
        if (e.isLockConflict() || e.isUniqueViolation())
            throw SheetLocked(e.text());
        throw;
    }
}

std::vector<ConsolidatedStoredLine> SheetStore::loadConsolidated(const ConsolidatedSheetKey &key,
                                                                 const QString &movement) {
    // A refused load lets go of the register row it took.
    std::vector<ConsolidatedStoredLine> lines;
    session_.atomically([&] {
        holdSheet(kConsolidated, key.establishment, key.competence, key.sheet, QStringLiteral(""),
                  QStringLiteral(""));
        fb::Query &q = session_.query();
        q.close();
        q.setSql(QStringLiteral("SELECT PRD_SEQ, PRD_PA, PRD_CBO, PRD_IDADE, PRD_QT_P,"
                                " PRD_FLPA, PRD_FLCBO, PRD_FLIDA, PRD_FLQT"
                                " FROM S_PRD"
                                " WHERE PRD_ORG = :org AND PRD_UID = :uid AND PRD_CMP = :cmp"
                                " AND PRD_FLH = :flh AND PRD_MVM = :mvm"
                                " FOR UPDATE WITH LOCK"));
        readLockedRows(q, {kConsolidated, key.establishment, key.competence, key.sheet, movement},
                       [&] {
                           ConsolidatedStoredLine line;
                           line.seq = cellText(q, 0);
                           line.procedure = cellText(q, 1);
                           line.cbo = cellText(q, 2);
                           line.age = cellText(q, 3);
                           line.quantity = q.isNull(4) ? 0 : int(std::lround(q.toDouble(4)));
                           line.procedureFlag = cellText(q, 5);
                           line.cboFlag = cellText(q, 6);
                           line.ageFlag = cellText(q, 7);
                           line.quantityFlag = cellText(q, 8);
                           lines.push_back(line);
                           return true;
                       });
    });
    return lines;
}

fb::Query &SheetStore::lineStatement(std::unique_ptr<fb::Query> &slot, const QString &sql) {
    if (!slot) {
        slot = std::make_unique<fb::Query>(session_.db());
        slot->setSql(sql);
    }
    return *slot;
}

void SheetStore::Grava_Item_ZEM(const ConsolidatedItem &item, const QString &movement) {
    writer_.changeSheet(scopeOf(item), [&] { writeLine(item, movement); });
}

void SheetStore::writeLine(const ConsolidatedItem &item, const QString &movement,
                           StoredSeqs *known) {
    static const std::vector<const char *> key{"PRD_ORG", "PRD_UID", "PRD_CMP", "PRD_FLH",
                                               "PRD_SEQ"};
    auto bindKey = [&](ProductionStatement &q) {
        q.bind("PRD_ORG", kConsolidated);
        q.bind("PRD_UID", item.establishment);
        q.bind("PRD_CMP", item.competence);
        q.bind("PRD_FLH", item.sheet);
        q.bind("PRD_SEQ", item.seq);
    };

    if (item.procedure.trimmed().isEmpty()) {
        ProductionStatement &del = writer_.deleteStatement("zem-delete", key);
        bindKey(del);
        del.exec();
        if (known)
            known->remove(seqKey(item.seq));
        return;
    }

    const bool stored = known ? known->contains(seqKey(item.seq)) : [&] {
        fb::Query &sel =
            lineStatement(lineSelect_, QStringLiteral("SELECT PRD_PA FROM S_PRD") + kLineKey);
        sel.bind(QStringLiteral("org"), kConsolidated);
        sel.bind(QStringLiteral("uid"), item.establishment);
        sel.bind(QStringLiteral("cmp"), item.competence);
        sel.bind(QStringLiteral("flh"), item.sheet);
        sel.bind(QStringLiteral("seq"), item.seq);
        return closing(sel, [&] { return sel.first(); });
    }();

    // The line's values; the columns of the other bulletin kind are blank
    // and its flags "0".
    const QString blank = QStringLiteral(""), zero = QStringLiteral("0");
    const std::vector<std::pair<const char *, QVariant>> values{
        {"PRD_NHIMED", blank},
        {"PRD_CBO", item.cbo},
        {"PRD_DTATEN", blank},
        {"PRD_PA", item.procedure},
        {"PRD_NHIPAC", blank},
        {"PRD_SEXO", blank},
        {"PRD_IBGE", blank},
        {"PRD_CID", blank},
        {"PRD_IDADE", Zeros_Esquerda(numberOf(item.age), 3)},
        {"PRD_QT_P", numberOf(item.quantity)},
        {"PRD_CATEN", blank},
        {"PRD_NAUT", blank},
        {"PRD_MVM", movement},
        {"PRD_FLPA", item.procedureFlag},
        {"PRD_FLCBO", item.cboFlag},
        {"PRD_FLCA", zero},
        {"PRD_FLIDA", item.ageFlag},
        {"PRD_FLQT", item.quantityFlag},
        {"PRD_FLER", item.generalFlag},
        {"PRD_FLMUN", zero},
        {"PRD_FLCID", zero},
    };
    ProductionStatement &write =
        stored ? writer_.updateStatement("zem-update", columnsOf(values), key)
               : writer_.insertStatement("zem-insert", columnsOf(values) + key);
    for (const auto &[column, value] : values)
        write.bind(column, value);
    bindKey(write);
    write.exec();
    if (known)
        known->insert(seqKey(item.seq));
}

IndividualisedLoad SheetStore::loadIndividualised(const IndividualisedSheetKey &key,
                                                  const QString &movement, int limit) {
    // A refused load lets go of the register row it took.
    IndividualisedLoad load;
    session_.atomically([&] {
        holdSheet(kIndividualised, key.establishment, key.competence, key.sheet,
                  key.professionalNhi, key.cbo);
        fb::Query &q = session_.query();
        q.close();
        q.setSql(
            QStringLiteral("SELECT PRD_SEQ, PRD_NHIPAC, PRD_SEXO, PRD_DTNASC, PRD_IBGE, PRD_PA,"
                           " PRD_QT_P, PRD_DTATEN, PRD_NMPAC, PRD_CID, PRD_CATEN, PRD_NAUT,"
                           " PRD_FLPA, PRD_FLQT, PRD_FLER, PRD_FLCA, PRD_FLMUN, PRD_FLCID,"
                           " PRD_RACA, PRD_ETNIA"
                           " FROM S_PRD"
                           " WHERE PRD_ORG = :org AND PRD_UID = :uid AND PRD_CMP = :cmp"
                           " AND PRD_FLH = :flh AND PRD_MVM = :mvm AND PRD_NHIMED = :nhimed"
                           " AND PRD_CBO = :cbo"
                           " FOR UPDATE WITH LOCK"));
        readLockedRows(q,
                       {kIndividualised, key.establishment, key.competence, key.sheet, movement,
                        key.professionalNhi, key.cbo},
                       [&] {
                           if (int(load.lines.size()) == limit) {
                               load.moreThanLimit = true;
                               return false;
                           }
                           IndividualisedStoredLine line;
                           line.seq = cellText(q, 0);
                           line.patientNhi = cellText(q, 1);
                           line.sex = cellText(q, 2);
                           line.birthDate = cellText(q, 3);
                           line.municipality = cellText(q, 4);
                           line.procedure = cellText(q, 5);
                           line.quantity = q.isNull(6) ? 0 : std::llround(q.toDouble(6));
                           line.attendanceDate = cellText(q, 7);
                           line.name = cellText(q, 8);
                           line.cid = cellText(q, 9);
                           line.caten = cellText(q, 10);
                           line.authorisation = cellText(q, 11);
                           line.procedureFlag = cellText(q, 12);
                           line.quantityFlag = cellText(q, 13);
                           line.generalFlag = cellText(q, 14);
                           line.catenFlag = cellText(q, 15);
                           line.municipalityFlag = cellText(q, 16);
                           line.cidFlag = cellText(q, 17);
                           line.raceColour = cellText(q, 18);
                           line.ethnicity = cellText(q, 19);
                           load.lines.push_back(line);
                           return true;
                       });
    });
    return load;
}

void SheetStore::Grava_Item_ZEM(const IndividualisedItem &item, const QString &movement) {
    writer_.changeSheet(scopeOf(item), [&] { writeLine(item, movement); });
}

void SheetStore::writeLine(const IndividualisedItem &item, const QString &movement,
                           StoredSeqs *known) {
    static const std::vector<const char *> key{"PRD_ORG", "PRD_UID",    "PRD_CMP", "PRD_FLH",
                                               "PRD_SEQ", "PRD_NHIMED", "PRD_CBO"};
    auto bindKey = [&](auto &q) {
        q.bind("PRD_ORG", kIndividualised);
        q.bind("PRD_UID", item.establishment);
        q.bind("PRD_CMP", item.competence);
        q.bind("PRD_FLH", item.sheet);
        q.bind("PRD_SEQ", item.seq);
        q.bind("PRD_NHIMED", item.professionalNhi);
        q.bind("PRD_CBO", item.cbo);
    };

    // The delete and the look-up address the line's rows of the movement.
    if (item.procedure.trimmed().isEmpty()) {
        ProductionStatement &del =
            writer_.deleteStatement("zei-delete", key + std::vector<const char *>{"PRD_MVM"});
        bindKey(del);
        del.bind("PRD_MVM", movement);
        del.exec();
        if (known)
            known->remove(seqKey(item.seq));
        return;
    }

    const bool stored = known ? known->contains(seqKey(item.seq)) : [&] {
        fb::Query &sel = lineStatement(
            zeiSelect_, QStringLiteral("SELECT PRD_PA FROM S_PRD"
                                       " WHERE PRD_ORG = :PRD_ORG AND PRD_UID = :PRD_UID"
                                       " AND PRD_CMP = :PRD_CMP AND PRD_FLH = :PRD_FLH"
                                       " AND PRD_MVM = :PRD_MVM AND PRD_NHIMED = :PRD_NHIMED"
                                       " AND PRD_CBO = :PRD_CBO AND PRD_SEQ = :PRD_SEQ"));
        return closing(sel, [&] {
            struct ByName {
                fb::Query &q;
                void bind(const char *c, const QVariant &v) { q.bind(QString::fromLatin1(c), v); }
            } named{sel};
            bindKey(named);
            named.bind("PRD_MVM", movement);
            return sel.first();
        });
    }();

    const std::vector<std::pair<const char *, QVariant>> values{
        {"PRD_PA", item.procedure},
        {"PRD_NHIPAC", item.patientNhi},
        {"PRD_SEXO", item.sex},
        {"PRD_IBGE", item.municipality},
        {"PRD_CID", item.cid},
        {"PRD_DTNASC", item.birthDate},
        {"PRD_QT_P", numberOf(item.quantity)},
        {"PRD_CATEN", item.caten},
        {"PRD_NAUT", item.authorisation},
        {"PRD_MVM", movement},
        {"PRD_FLPA", item.procedureFlag},
        {"PRD_FLCBO", item.cboFlag},
        {"PRD_FLCA", item.catenFlag},
        {"PRD_FLIDA", item.ageFlag},
        {"PRD_FLQT", item.quantityFlag},
        {"PRD_FLER", item.generalFlag},
        {"PRD_FLMUN", item.municipalityFlag},
        {"PRD_FLCID", item.cidFlag},
        {"PRD_NMPAC", Retira_Acentos(item.name)},
        {"PRD_DTATEN", item.attendanceDate},
        {"PRD_RACA", item.raceColour.left(2)},
        {"PRD_IDADE", Zeros_Esquerda(numberOf(item.age), 3)},
        {"PRD_ETNIA", item.ethnicity},
    };
    // The update addresses the rows of the key whatever their movement.
    ProductionStatement &write =
        stored ? writer_.updateStatement("zei-update", columnsOf(values), key)
               : writer_.insertStatement("zei-insert", columnsOf(values) + key);
    for (const auto &[column, value] : values)
        write.bind(column, value);
    bindKey(write);
    write.exec();
    if (known)
        known->insert(seqKey(item.seq));
}

SheetStore::StoredSeqs SheetStore::storedSeqs(std::unique_ptr<fb::Query> &slot, const QString &sql,
                                              const QVariantList &params) {
    fb::Query &q = lineStatement(slot, sql);
    q.bindAll(params);
    StoredSeqs seqs;
    closing(q, [&] {
        for (q.open(); q.next();)
            if (!q.isNull(0))
                seqs.insert(seqKey(q.text(0)));
    });
    return seqs;
}

void SheetStore::saveSheet(const std::vector<ConsolidatedItem> &items, const QString &movement) {
    if (items.empty())
        return;
    const ConsolidatedItem &key = items.front();
    for (const ConsolidatedItem &item : items)
        if (item.establishment != key.establishment || item.competence != key.competence ||
            item.sheet != key.sheet)
            throw std::invalid_argument("the lines of one save belong to one sheet");
    holdSheet(kConsolidated, key.establishment, key.competence, key.sheet, QStringLiteral(""),
              QStringLiteral(""));
    // Every movement, as the line's own look-up.
    StoredSeqs known = storedSeqs(
        sheetSeqs_,
        QStringLiteral("SELECT PRD_SEQ FROM S_PRD WHERE PRD_ORG = :org AND PRD_UID = :uid"
                       " AND PRD_CMP = :cmp AND PRD_FLH = :flh"),
        {kConsolidated, key.establishment, key.competence, key.sheet});
    writer_.changeSheet(scopeOf(key), [&] {
        for (const ConsolidatedItem &item : items)
            writeLine(item, movement, &known);
    });
}

// The lines counted are those the load locked: the sheet of the
// professional and the occupation, every line being written under the
// sheet's own CBO.
void SheetStore::saveSheet(const std::vector<IndividualisedItem> &items, const QString &movement) {
    if (items.empty())
        return;
    const IndividualisedItem &key = items.front();
    for (const IndividualisedItem &item : items)
        if (item.establishment != key.establishment || item.competence != key.competence ||
            item.sheet != key.sheet || item.professionalNhi != key.professionalNhi ||
            item.cbo != key.cbo)
            throw std::invalid_argument("the lines of one save belong to one sheet");
    holdSheet(kIndividualised, key.establishment, key.competence, key.sheet, key.professionalNhi,
              key.cbo);
    // The movement's lines only, as the line's own look-up.
    StoredSeqs known = storedSeqs(
        zeiSheetSeqs_,
        QStringLiteral("SELECT PRD_SEQ FROM S_PRD WHERE PRD_ORG = :org AND PRD_UID = :uid"
                       " AND PRD_CMP = :cmp AND PRD_FLH = :flh AND PRD_MVM = :mvm"
                       " AND PRD_NHIMED = :nhimed AND PRD_CBO = :cbo"),
        {kIndividualised, key.establishment, key.competence, key.sheet, movement,
         key.professionalNhi, key.cbo});
    writer_.changeSheet(scopeOf(key), [&] {
        for (const IndividualisedItem &item : items)
            writeLine(item, movement, &known);
    });
}

std::vector<QStringList> SheetStore::listSheets(const QString &origin) {
    const ListingShape &shape = shapeOf(origin);
    fb::Query &q = session_.query();
    q.close();
    q.setSql(shape.select);
    std::vector<QStringList> sheets;
    try {
        q.bind(0, origin);
        for (q.open(); q.next();) {
            QStringList cells;
            for (int col : shape.selectColumnOfCell)
                cells << (q.isNull(col) ? QString() : q.text(col));
            sheets.push_back(cells);
        }
    } catch (...) {
        q.close();
        throw;
    }
    q.close();
    return sheets;
}

SheetPage SheetStore::listSheetPage(const QString &origin, const QVariantList &after, int count) {
    const ListingShape &shape = shapeOf(origin);
    if (count < 1)
        throw std::invalid_argument("a page holds at least one sheet");
    if (!after.isEmpty() && after.size() != qsizetype(shape.selectColumnOfCell.size()))
        throw std::invalid_argument("wrong number of key values to resume after");
    fb::Query &q = session_.query();
    q.close();
    q.setSql(shape.pagedSelect);
    SheetPage page;
    try {
        // One key more than asked tells whether any follow the page.
        q.bind(0, origin);
        q.bind(1, count + 1);
        q.bind(2, after.isEmpty() ? 0 : 1);
        for (qsizetype i = 0; i < qsizetype(shape.selectColumnOfCell.size()); ++i)
            q.bind(int(i) + 3, after.value(i));
        for (q.open(); q.next();) {
            if (int(page.sheets.size()) == count) {
                page.more = true;
                break;
            }
            QStringList cells;
            page.last.clear();
            for (int col = 0; col < int(shape.selectColumnOfCell.size()); ++col)
                page.last << (q.isNull(col) ? QVariant() : QVariant(q.text(col)));
            for (int col : shape.selectColumnOfCell)
                cells << (q.isNull(col) ? QString() : q.text(col));
            page.sheets.push_back(cells);
        }
    } catch (...) {
        q.close();
        throw;
    }
    q.close();
    return page;
}

void SheetStore::deleteSheet(const QString &origin, const QStringList &cells) {
    const ListingShape &shape = shapeOf(origin);
    if (size_t(cells.size()) != shape.cellOfDeleteParam.size())
        throw std::invalid_argument("wrong number of key cells for a sheet");

    // Undo only what this call did when it fails.
    fb::Query &q = session_.query();
    try {
        session_.atomically([&] {
            QVariantList params{origin};
            for (int cell : shape.cellOfDeleteParam)
                params << cells[cell];
            SheetScope scope{
                origin, params[1].toString(), params[2].toString(), params[3].toString(), false, {},
                {}};
            if (params.size() > 4) {
                scope.individualised = true;
                scope.professionalNhi = params[4].toString();
                scope.cbo = params[5].toString();
            }
            writer_.deleteSheet(scope);
            session_.commit();
        });
    } catch (...) {
        q.close();
        throw;
    }
}

} // namespace zem
