#include "sheet_store.h"
#include "core/distinct_keys.h"
#include "core/production_writer.h"
#include "core/schema.h"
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

SheetScope scopeOf(const ConsolidatedSheetKey &key) {
    return {kConsolidated, key.establishment, key.competence, key.sheet, false, {}, {}};
}

SheetScope scopeOf(const IndividualisedSheetKey &key) {
    return {
        kIndividualised, key.establishment, key.competence, key.sheet, true, key.professionalNhi,
        key.cbo};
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

// The values a line's write gives its columns.
using LineValues = std::vector<std::pair<const char *, QVariant>>;

// The columns of the other bulletin kind are blank and its flags "0".
LineValues lineValues(const ConsolidatedItem &item, const QString &movement) {
    const QString blank = QStringLiteral(""), zero = QStringLiteral("0");
    return {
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
}

// The patient's name without accents, the first two characters of the
// race/colour, the age with 3 digits and the quantity as a number.
LineValues lineValues(const IndividualisedItem &item, const QString &movement) {
    return {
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
}

std::vector<const char *> columnsOf(const LineValues &values) {
    std::vector<const char *> columns;
    for (const auto &v : values)
        columns.push_back(v.first);
    return columns;
}

// Runs a load block and hands each row to takeRow until it answers false.
// Each row is locked as it is read, so a conflict can surface on any
// fetch, not only on the open; it is reported as SheetLocked (as is the
// register row held or just written by another attachment), any other
// failure as it came.
template <class TakeRow>
void readLockedRows(fb::Query &q, const QVariantList &params, TakeRow takeRow) {
    try {
        q.bindAll(params);
        for (q.open(); q.next();)
            if (!takeRow(q))
                break;
        q.close();
    } catch (const fb::DbError &e) {
        q.close();
        if (e.isLockConflict() || e.isUniqueViolation())
            throw SheetLocked(e.text());
        throw;
    }
}

// The load of a sheet as one statement: its row of the register held
// (written when the sheet was never opened: the lines' own locks cannot
// hold a sheet that has none yet, and two workstations typing the same new
// sheet would both insert its lines), then its lines of the movement read
// "WITH LOCK", each locked as it is read, LIM + 1 of them at most (LIM
// NULL: every one).  Through a server the lines come back many to a round
// trip, where a cursor of the locking select fetches them one by one.
QString loadBlock(bool individualised, const std::vector<const char *> &columns) {
    QStringList outputs, selected, into;
    for (const char *c : columns) {
        outputs << QStringLiteral("%1 %2").arg(QLatin1String(c),
                                               QLatin1String(productionColumnType(c)));
        selected << QLatin1String(c);
        into << QStringLiteral(":%1").arg(QLatin1String(c));
    }
    return QStringLiteral("EXECUTE BLOCK (%1, LIM INTEGER = :LIM)\n"
                          "RETURNS (%2)\nAS\nDECLARE N INTEGER = 0;\n"
                          "BEGIN\n  %3;\n"
                          "  FOR SELECT %4 FROM S_PRD WHERE %5 AND PRD_MVM = :MVM\n"
                          "    WITH LOCK INTO %6 DO BEGIN\n"
                          "    SUSPEND;\n    N = N + 1;\n    IF (N > LIM) THEN EXIT;\n  END\nEND")
        .arg(sheetBlockInputs(), outputs.join(QStringLiteral(", ")), sheetHoldStatement(),
             selected.join(QStringLiteral(", ")), sheetBlockCondition(individualised),
             into.join(QStringLiteral(", ")));
}

} // namespace

// Runs the load block of the sheet and hands each row to takeRow until it
// answers false; a refused load lets go of the register row it took.
template <class TakeRow>
void SheetStore::loadLocked(std::unique_ptr<fb::Query> &slot, const SheetScope &scope,
                            const std::vector<const char *> &columns, const QString &movement,
                            const QVariant &limit, TakeRow takeRow) {
    fb::Query &q = lineStatement(slot, loadBlock(scope.individualised, columns));
    session_.atomically([&] {
        readLockedRows(q,
                       {scope.origin, scope.establishment, scope.competence, scope.sheet,
                        scope.professionalNhi, scope.cbo, movement, limit},
                       takeRow);
    });
}

std::vector<ConsolidatedStoredLine> SheetStore::loadConsolidated(const ConsolidatedSheetKey &key,
                                                                 const QString &movement) {
    static const std::vector<const char *> columns{"PRD_SEQ",   "PRD_PA",    "PRD_CBO",
                                                   "PRD_IDADE", "PRD_QT_P",  "PRD_FLPA",
                                                   "PRD_FLCBO", "PRD_FLIDA", "PRD_FLQT"};
    std::vector<ConsolidatedStoredLine> lines;
    loadLocked(zemLoad_, scopeOf(key), columns, movement, QVariant(), [&](const fb::Query &q) {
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

IndividualisedLoad SheetStore::loadIndividualised(const IndividualisedSheetKey &key,
                                                  const QString &movement, int limit) {
    static const std::vector<const char *> columns{
        "PRD_SEQ",    "PRD_NHIPAC", "PRD_SEXO",  "PRD_DTNASC", "PRD_IBGE", "PRD_PA",   "PRD_QT_P",
        "PRD_DTATEN", "PRD_NMPAC",  "PRD_CID",   "PRD_CATEN",  "PRD_NAUT", "PRD_FLPA", "PRD_FLQT",
        "PRD_FLER",   "PRD_FLCA",   "PRD_FLMUN", "PRD_FLCID",  "PRD_RACA", "PRD_ETNIA"};
    IndividualisedLoad load;
    loadLocked(zeiLoad_, scopeOf(key), columns, movement, limit, [&](const fb::Query &q) {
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

template <class Item>
void SheetStore::writeWholeSheet(const char *name, const std::vector<Item> &items,
                                 const QString &movement) {
    std::vector<SheetLineWrite> lines;
    for (const Item &item : items) {
        SheetLineWrite line{item.seq, item.procedure.trimmed().isEmpty(), {}};
        if (!line.remove)
            for (const auto &value : lineValues(item, movement))
                line.values << value.second;
        lines.push_back(std::move(line));
    }
    if (!writer_.writeSheet(name, scopeOf(items.front()), movement,
                            columnsOf(lineValues(items.front(), movement)), lines))
        throw SheetLocked(QStringLiteral("lock conflict on the sheet's row of S_PRD_FOLHA"));
}

void SheetStore::saveSheet(const std::vector<ConsolidatedItem> &items, const QString &movement) {
    if (items.empty())
        return;
    const ConsolidatedItem &key = items.front();
    for (const ConsolidatedItem &item : items)
        if (item.establishment != key.establishment || item.competence != key.competence ||
            item.sheet != key.sheet)
            throw std::invalid_argument("the lines of one save belong to one sheet");
    writeWholeSheet("zem-sheet", items, movement);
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
    writeWholeSheet("zei-sheet", items, movement);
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
