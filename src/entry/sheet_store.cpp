#include "sheet_store.h"
#include "core/distinct_keys.h"
#include "core/production_totals.h"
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
    QString condition; // the rows of one sheet, for its deletion
    // For each listing cell, its position in the select; for the condition,
    // the listing cells in the order of its parameters (after the origin).
    std::vector<int> selectColumnOfCell;
    std::vector<int> cellOfDeleteParam;
};

const ListingShape &shapeOf(const QString &origin) {
    static const ListingShape consolidated{
        distinctKeysBlock({{"PRD_UID", 7}, {"PRD_CMP", 6}, {"PRD_FLH", 3}}),
        QStringLiteral("PRD_ORG =:Paremetro0 "
                       "  AND PRD_UID =:Paremetro1 "
                       "  AND PRD_CMP =:Paremetro2 "
                       "  AND PRD_FLH =:Paremetro3 "),
        {0, 1, 2},
        {0, 1, 2},
    };
    // Selected and shown as ESTB, Comp., NHI Profissional, CBO, Folha.
    static const ListingShape individualised{
        distinctKeysBlock(
            {{"PRD_UID", 7}, {"PRD_CMP", 6}, {"PRD_NHIMED", 15}, {"PRD_CBO", 6}, {"PRD_FLH", 3}}),
        QStringLiteral("PRD_ORG =:Paremetro0 "
                       "  AND PRD_UID =:Paremetro1 "
                       "  AND PRD_CMP =:Paremetro2 "
                       "  AND PRD_FLH =:Paremetro3 "
                       "  AND PRD_NHIMED =:Paremetro4 "
                       "  AND PRD_CBO    =:Paremetro5 "),
        {0, 1, 2, 3, 4},
        {0, 1, 4, 2, 3},
    };
    if (origin == kConsolidated)
        return consolidated;
    if (origin == kIndividualised)
        return individualised;
    throw std::invalid_argument("unknown sheet origin: " + origin.toStdString());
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
    std::vector<ConsolidatedStoredLine> lines;
    readLockedRows(q, {kConsolidated, key.establishment, key.competence, key.sheet, movement}, [&] {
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
    auto bindKey = [&](fb::Query &q) {
        q.bind(QStringLiteral("org"), kConsolidated);
        q.bind(QStringLiteral("uid"), item.establishment);
        q.bind(QStringLiteral("cmp"), item.competence);
        q.bind(QStringLiteral("flh"), item.sheet);
        q.bind(QStringLiteral("seq"), item.seq);
    };

    if (item.procedure.trimmed().isEmpty()) {
        fb::Query &del = lineStatement(lineDelete_, QStringLiteral("DELETE FROM S_PRD") + kLineKey);
        bindKey(del);
        del.exec();
        del.close();
        return;
    }

    fb::Query &sel =
        lineStatement(lineSelect_, QStringLiteral("SELECT PRD_PA FROM S_PRD") + kLineKey);
    bindKey(sel);
    const bool stored = closing(sel, [&] { return sel.first(); });

    fb::Query &write =
        stored ? lineStatement(
                     lineUpdate_,
                     QStringLiteral("UPDATE S_PRD SET PRD_NHIMED = :blank, PRD_CBO = :cbo,"
                                    " PRD_DTATEN = :blank, PRD_PA = :pa, PRD_NHIPAC = :blank,"
                                    " PRD_SEXO = :blank, PRD_IBGE = :blank, PRD_CID = :blank,"
                                    " PRD_IDADE = :age, PRD_QT_P = :qty, PRD_CATEN = :blank,"
                                    " PRD_NAUT = :blank, PRD_MVM = :mvm, PRD_FLPA = :flpa,"
                                    " PRD_FLCBO = :flcbo, PRD_FLCA = :zero, PRD_FLIDA = :flida,"
                                    " PRD_FLQT = :flqt, PRD_FLER = :fler, PRD_FLMUN = :zero,"
                                    " PRD_FLCID = :zero") +
                         kLineKey)
               : lineStatement(
                     lineInsert_,
                     QStringLiteral(
                         "INSERT INTO S_PRD (PRD_NHIMED, PRD_CBO, PRD_DTATEN, PRD_PA, PRD_NHIPAC,"
                         " PRD_SEXO, PRD_IBGE, PRD_CID, PRD_IDADE, PRD_QT_P, PRD_CATEN, PRD_NAUT,"
                         " PRD_MVM, PRD_FLPA, PRD_FLCBO, PRD_FLCA, PRD_FLIDA, PRD_FLQT, PRD_FLER,"
                         " PRD_FLMUN, PRD_FLCID, PRD_ORG, PRD_UID, PRD_CMP, PRD_FLH, PRD_SEQ)"
                         " VALUES (:blank, :cbo, :blank, :pa, :blank, :blank, :blank, :blank, :age,"
                         " :qty, :blank, :blank, :mvm, :flpa, :flcbo, :zero, :flida, :flqt, :fler,"
                         " :zero, :zero, :org, :uid, :cmp, :flh, :seq)"));
    closing(write, [&] {
        write.bind(QStringLiteral("blank"), QStringLiteral(""));
        write.bind(QStringLiteral("zero"), QStringLiteral("0"));
        write.bind(QStringLiteral("cbo"), item.cbo);
        write.bind(QStringLiteral("pa"), item.procedure);
        write.bind(QStringLiteral("age"), Zeros_Esquerda(numberOf(item.age), 3));
        write.bind(QStringLiteral("qty"), numberOf(item.quantity));
        write.bind(QStringLiteral("mvm"), movement);
        write.bind(QStringLiteral("flpa"), item.procedureFlag);
        write.bind(QStringLiteral("flcbo"), item.cboFlag);
        write.bind(QStringLiteral("flida"), item.ageFlag);
        write.bind(QStringLiteral("flqt"), item.quantityFlag);
        write.bind(QStringLiteral("fler"), item.generalFlag);
        bindKey(write);
        write.exec();
    });
}

IndividualisedLoad SheetStore::loadIndividualised(const IndividualisedSheetKey &key,
                                                  const QString &movement, int limit) {
    holdSheet(kIndividualised, key.establishment, key.competence, key.sheet, key.professionalNhi,
              key.cbo);
    fb::Query &q = session_.query();
    q.close();
    q.setSql(QStringLiteral("SELECT PRD_SEQ, PRD_NHIPAC, PRD_SEXO, PRD_DTNASC, PRD_IBGE, PRD_PA,"
                            " PRD_QT_P, PRD_DTATEN, PRD_NMPAC, PRD_CID, PRD_CATEN, PRD_NAUT,"
                            " PRD_FLPA, PRD_FLQT, PRD_FLER, PRD_FLCA, PRD_FLMUN, PRD_FLCID,"
                            " PRD_RACA, PRD_ETNIA"
                            " FROM S_PRD"
                            " WHERE PRD_ORG = :org AND PRD_UID = :uid AND PRD_CMP = :cmp"
                            " AND PRD_FLH = :flh AND PRD_MVM = :mvm AND PRD_NHIMED = :nhimed"
                            " AND PRD_CBO = :cbo"
                            " FOR UPDATE WITH LOCK"));
    IndividualisedLoad load;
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
    return load;
}

void SheetStore::Grava_Item_ZEM(const IndividualisedItem &item, const QString &movement) {
    const QString movementKey =
        QStringLiteral(" WHERE PRD_ORG = :org AND PRD_UID = :uid AND PRD_CMP = :cmp"
                       " AND PRD_FLH = :flh AND PRD_MVM = :mvm AND PRD_NHIMED = :nhimed"
                       " AND PRD_CBO = :cbo AND PRD_SEQ = :seq");
    auto bindKey = [&](fb::Query &q) {
        q.bind(QStringLiteral("org"), kIndividualised);
        q.bind(QStringLiteral("uid"), item.establishment);
        q.bind(QStringLiteral("cmp"), item.competence);
        q.bind(QStringLiteral("flh"), item.sheet);
        q.bind(QStringLiteral("nhimed"), item.professionalNhi);
        q.bind(QStringLiteral("cbo"), item.cbo);
        q.bind(QStringLiteral("seq"), item.seq);
    };

    if (item.procedure.trimmed().isEmpty()) {
        fb::Query &del =
            lineStatement(zeiDelete_, QStringLiteral("DELETE FROM S_PRD") + movementKey);
        closing(del, [&] {
            bindKey(del);
            del.bind(QStringLiteral("mvm"), movement);
            del.exec();
        });
        return;
    }

    fb::Query &sel =
        lineStatement(zeiSelect_, QStringLiteral("SELECT PRD_PA FROM S_PRD") + movementKey);
    const bool stored = closing(sel, [&] {
        bindKey(sel);
        sel.bind(QStringLiteral("mvm"), movement);
        return sel.first();
    });

    // The update addresses the rows of the key whatever their movement.
    fb::Query &write =
        stored ? lineStatement(
                     zeiUpdate_,
                     QStringLiteral(
                         "UPDATE S_PRD SET PRD_PA = :pa, PRD_NHIPAC = :nhipac, PRD_SEXO = :sexo,"
                         " PRD_IBGE = :ibge, PRD_CID = :cid, PRD_DTNASC = :dtnasc,"
                         " PRD_QT_P = :qty, PRD_CATEN = :caten, PRD_NAUT = :naut, PRD_MVM = :mvm,"
                         " PRD_FLPA = :flpa, PRD_FLCBO = :flcbo, PRD_FLCA = :flca,"
                         " PRD_FLIDA = :flida, PRD_FLQT = :flqt, PRD_FLER = :fler,"
                         " PRD_FLMUN = :flmun, PRD_FLCID = :flcid, PRD_NMPAC = :nmpac,"
                         " PRD_DTATEN = :dtaten, PRD_RACA = :raca, PRD_IDADE = :idade,"
                         " PRD_ETNIA = :etnia"
                         " WHERE PRD_ORG = :org AND PRD_UID = :uid AND PRD_CMP = :cmp"
                         " AND PRD_FLH = :flh AND PRD_SEQ = :seq AND PRD_NHIMED = :nhimed"
                         " AND PRD_CBO = :cbo"))
               : lineStatement(
                     zeiInsert_,
                     QStringLiteral(
                         "INSERT INTO S_PRD (PRD_PA, PRD_NHIPAC, PRD_SEXO, PRD_IBGE, PRD_CID,"
                         " PRD_DTNASC, PRD_QT_P, PRD_CATEN, PRD_NAUT, PRD_MVM, PRD_FLPA,"
                         " PRD_FLCBO, PRD_FLCA, PRD_FLIDA, PRD_FLQT, PRD_FLER, PRD_FLMUN,"
                         " PRD_FLCID, PRD_NMPAC, PRD_DTATEN, PRD_RACA, PRD_IDADE, PRD_ETNIA,"
                         " PRD_ORG, PRD_UID, PRD_CMP, PRD_FLH, PRD_SEQ, PRD_NHIMED, PRD_CBO)"
                         " VALUES (:pa, :nhipac, :sexo, :ibge, :cid, :dtnasc, :qty, :caten,"
                         " :naut, :mvm, :flpa, :flcbo, :flca, :flida, :flqt, :fler, :flmun,"
                         " :flcid, :nmpac, :dtaten, :raca, :idade, :etnia, :org, :uid, :cmp,"
                         " :flh, :seq, :nhimed, :cbo)"));
    closing(write, [&] {
        write.bind(QStringLiteral("pa"), item.procedure);
        write.bind(QStringLiteral("nhipac"), item.patientNhi);
        write.bind(QStringLiteral("sexo"), item.sex);
        write.bind(QStringLiteral("ibge"), item.municipality);
        write.bind(QStringLiteral("cid"), item.cid);
        write.bind(QStringLiteral("dtnasc"), item.birthDate);
        write.bind(QStringLiteral("qty"), numberOf(item.quantity));
        write.bind(QStringLiteral("caten"), item.caten);
        write.bind(QStringLiteral("naut"), item.authorisation);
        write.bind(QStringLiteral("mvm"), movement);
        write.bind(QStringLiteral("flpa"), item.procedureFlag);
        write.bind(QStringLiteral("flcbo"), item.cboFlag);
        write.bind(QStringLiteral("flca"), item.catenFlag);
        write.bind(QStringLiteral("flida"), item.ageFlag);
        write.bind(QStringLiteral("flqt"), item.quantityFlag);
        write.bind(QStringLiteral("fler"), item.generalFlag);
        write.bind(QStringLiteral("flmun"), item.municipalityFlag);
        write.bind(QStringLiteral("flcid"), item.cidFlag);
        write.bind(QStringLiteral("nmpac"), Retira_Acentos(item.name));
        write.bind(QStringLiteral("dtaten"), item.attendanceDate);
        write.bind(QStringLiteral("raca"), item.raceColour.left(2));
        write.bind(QStringLiteral("idade"), Zeros_Esquerda(numberOf(item.age), 3));
        write.bind(QStringLiteral("etnia"), item.ethnicity);
        bindKey(write);
        write.exec();
    });
}

void SheetStore::keepingTotals(const QString &where, const QVariantList &params,
                               const std::function<void()> &writes) {
    const ProductionTotals before = countProduction(session_, where, params);
    writes();
    recordProductionChange(session_, difference(countProduction(session_, where, params), before));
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
    keepingTotals(QStringLiteral("PRD_ORG = :org AND PRD_UID = :uid AND PRD_CMP = :cmp"
                                 " AND PRD_FLH = :flh"),
                  {kConsolidated, key.establishment, key.competence, key.sheet}, [&] {
                      for (const ConsolidatedItem &item : items)
                          Grava_Item_ZEM(item, movement);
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
    keepingTotals(QStringLiteral("PRD_ORG = :org AND PRD_UID = :uid AND PRD_CMP = :cmp"
                                 " AND PRD_FLH = :flh AND PRD_NHIMED = :nhimed AND PRD_CBO = :cbo"),
                  {kIndividualised, key.establishment, key.competence, key.sheet,
                   key.professionalNhi, key.cbo},
                  [&] {
                      for (const IndividualisedItem &item : items)
                          Grava_Item_ZEM(item, movement);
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
            keepingTotals(shape.condition, params, [&] {
                q.close();
                q.setSql(QStringLiteral("DELETE FROM S_PRD WHERE ") + shape.condition);
                for (int i = 0; i < params.size(); ++i)
                    q.bind(i, params[i]);
                q.exec();
                q.close();
            });
            session_.commit();
        });
    } catch (...) {
        q.close();
        throw;
    }
}

} // namespace zem
