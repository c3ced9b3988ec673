#pragma once
// S_PRD and its staging twin S_PRD_TEMP described once, column by column,
// and the statements that create them; every other statement on the
// production is built from this description.
#include "production_totals.h"
#include <QString>
#include <array>
#include <string_view>
#include <vector>

namespace zem {

// What a column of S_PRD is for.  The key columns name a line (the
// professional's two only for an individualised one); the flags hold the
// judgement of the line, all but one of them checked by the export; the
// movement is the competence the line was stored under, kept out of the
// transmission file; the rest is the line's payload.
enum class ProductionRole { Key, ProfessionalKey, CheckedFlag, Flag, Movement, Payload };

// The bulletins whose production report lists a line with an error in a
// flag (the report's "errors only" filter).
enum ReportedIn : unsigned { NotReported = 0, ConsolidatedReport = 1, IndividualisedReport = 2 };
inline constexpr unsigned BothReports = ConsolidatedReport | IndividualisedReport;

struct ProductionColumn {
    const char *name;
    const char *type;        // in S_PRD
    const char *stagingType; // in S_PRD_TEMP
    ProductionRole role;
    unsigned reportedIn = NotReported; // for a flag, ReportedIn bits
    bool addedLater = false;           // by an upgrade: not in the tables a new database gets
};

// S_PRD and S_PRD_TEMP column by column, in table order.  Every statement
// of the production, its counting and its flag tests are built from here.
inline constexpr ProductionColumn kProductionColumns[] = {
    {"PRD_UID", "VARCHAR(7)", "CHAR(7)", ProductionRole::Key},
    {"PRD_CMP", "VARCHAR(6)", "CHAR(6)", ProductionRole::Key},
    {"PRD_NHIMED", "VARCHAR(15)", "VARCHAR(15)", ProductionRole::ProfessionalKey},
    {"PRD_CBO", "VARCHAR(6)", "CHAR(6)", ProductionRole::ProfessionalKey},
    {"PRD_FLH", "VARCHAR(3)", "CHAR(3)", ProductionRole::Key},
    {"PRD_SEQ", "VARCHAR(2)", "CHAR(2)", ProductionRole::Key},
    {"PRD_PA", "VARCHAR(10)", "CHAR(10)", ProductionRole::Payload},
    {"PRD_NHIPAC", "VARCHAR(15)", "VARCHAR(15)", ProductionRole::Payload},
    {"PRD_NMPAC", "VARCHAR(30)", "VARCHAR(30)", ProductionRole::Payload},
    {"PRD_DTNASC", "VARCHAR(8)", "VARCHAR(8)", ProductionRole::Payload},
    {"PRD_SEXO", "VARCHAR(1)", "CHAR(1)", ProductionRole::Payload},
    {"PRD_IBGE", "VARCHAR(6)", "VARCHAR(6)", ProductionRole::Payload},
    {"PRD_DTATEN", "VARCHAR(8)", "VARCHAR(8)", ProductionRole::Payload},
    {"PRD_CID", "VARCHAR(4)", "VARCHAR(4)", ProductionRole::Payload},
    {"PRD_IDADE", "VARCHAR(3)", "VARCHAR(3)", ProductionRole::Payload},
    {"PRD_QT_P", "DOUBLE PRECISION", "DOUBLE PRECISION", ProductionRole::Payload},
    {"PRD_CATEN", "VARCHAR(2)", "VARCHAR(2)", ProductionRole::Payload},
    {"PRD_NAUT", "VARCHAR(13)", "VARCHAR(13)", ProductionRole::Payload},
    {"PRD_ORG", "VARCHAR(3)", "VARCHAR(3)", ProductionRole::Key},
    {"PRD_MVM", "VARCHAR(6)", "VARCHAR(6)", ProductionRole::Movement},
    {"PRD_FLPA", "VARCHAR(1)", "CHAR(1)", ProductionRole::CheckedFlag, BothReports},
    {"PRD_FLCBO", "VARCHAR(1)", "CHAR(1)", ProductionRole::CheckedFlag, ConsolidatedReport},
    {"PRD_FLCA", "VARCHAR(1)", "CHAR(1)", ProductionRole::CheckedFlag, IndividualisedReport},
    {"PRD_FLIDA", "VARCHAR(1)", "CHAR(1)", ProductionRole::Flag},
    {"PRD_FLQT", "VARCHAR(1)", "CHAR(1)", ProductionRole::CheckedFlag, BothReports},
    {"PRD_FLER", "VARCHAR(1)", "CHAR(1)", ProductionRole::CheckedFlag, BothReports},
    {"PRD_FLMUN", "VARCHAR(1)", "CHAR(1)", ProductionRole::CheckedFlag, IndividualisedReport},
    {"PRD_FLCID", "VARCHAR(1)", "CHAR(1)", ProductionRole::CheckedFlag, BothReports},
    {"PRD_RACA", "VARCHAR(2)", "VARCHAR(2)", ProductionRole::Payload},
    {"PRD_ETNIA", "CHAR(4)", "CHAR(4)", ProductionRole::Payload, NotReported, true},
};

constexpr bool isFlag(ProductionRole role) {
    return role == ProductionRole::CheckedFlag || role == ProductionRole::Flag;
}

// The flag columns in table order: the order of every per-flag array.
inline constexpr auto kProductionFlags = [] {
    std::array<const char *, ProductionCounts::kFlags> flags{};
    size_t n = 0;
    for (const ProductionColumn &c : kProductionColumns)
        if (isFlag(c.role))
            flags[n++] = c.name;
    return flags;
}();

// Whether the export checks the flag at that position of kProductionFlags.
constexpr bool exportChecks(int flag) {
    int n = 0;
    for (const ProductionColumn &c : kProductionColumns)
        if (isFlag(c.role) && n++ == flag)
            return c.role == ProductionRole::CheckedFlag;
    return false;
}

// Whether a line of the transmission file carries the column: every
// column but the flags and the movement.
constexpr bool isTransmitted(const ProductionColumn &c) {
    return !isFlag(c.role) && c.role != ProductionRole::Movement;
}

// The columns a transmission line carries, in table order: the export
// selects them and the remittance import stages them.
std::vector<const char *> transmittedColumns();

// The description of the named column (std::invalid_argument when S_PRD
// has none).
const ProductionColumn &productionColumn(std::string_view name);

// The type in S_PRD of the named column.
const char *productionColumnType(const char *column);

// "CREATE TABLE S_PRD" as a new database gets it (the columns added by
// upgrades come with them).
QString productionTableDdl();
// The CREATE TABLE of the staging table; withLineColumns adds LINHA_TXT and the
// three duplicate marks (a new database has them; upgrade 0101 builds it without).
QString stagingTableDdl(bool withLineColumns);

// The flags joined by `glue`, each written through `pattern` (%1 the column,
// after `prefix`): for the tests on the flags.
QString eachFlag(const QString &pattern, const QString &glue, bool checkedOnly = false,
                 const QString &prefix = QString());

// The flags the production report of the bulletin lists errors of, each
// written through `pattern` as eachFlag writes them.
QString eachReportedFlag(const QString &pattern, const QString &glue, ReportedIn report,
                         const QString &prefix = QString());

// The statement with which a schema upgrade gives every stored line the
// race/colour "99" (no counted column changes).
QString raceResetStatement();

} // namespace zem
