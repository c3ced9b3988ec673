// S_PRD described (production_table.h): its DDL and the pieces of
// statements built from the description.
#include "production_table.h"
#include <QStringList>
#include <stdexcept>
#include <string>

namespace zem {

namespace {

// Writes "NAME TYPE" for each column in table order, leaving out every addedLater column
// (PRD_ETNIA), so the list holds only the columns the CREATE TABLE starts with; PRD_UID becomes
// "PRD_UID VARCHAR(7)" for S_PRD and "PRD_UID CHAR(7)" for the staging table.
QString tableColumns(bool staging) {
    QStringList columns;
    for (const ProductionColumn &c : kProductionColumns)
        if (!c.addedLater)
            columns << QStringLiteral("%1 %2").arg(QLatin1String(c.name),
                                                   QLatin1String(staging ? c.stagingType : c.type));
    return columns.join(QStringLiteral(",\n  "));
}

} // namespace

QString productionTableDdl() {
    return QStringLiteral("CREATE TABLE S_PRD (\n  ") + tableColumns(false) + QStringLiteral(")");
}

QString stagingTableDdl(bool withLineColumns) {
    QString ddl = QStringLiteral("CREATE TABLE S_PRD_TEMP (\n  ") + tableColumns(true);
    // The line number and the three duplicate marks follow the described columns, after every
    // column tableColumns gives.
    if (withLineColumns)
        ddl += QStringLiteral(",\n  LINHA_TXT INTEGER,\n  LINHA_DUP CHAR(1),\n  LINHA_DUP_IN "
                              "CHAR(1),\n  LINHA_DUP_EX CHAR(1)");
    return ddl + QStringLiteral(")");
}

QString eachFlag(const QString &pattern, const QString &glue, bool checkedOnly,
                 const QString &prefix) {
    QStringList parts;
    // Walks the flag positions in kProductionFlags order; with checkedOnly, exportChecks drops
    // PRD_FLIDA, so pattern "%1 = '0'" with glue " AND " gives seven terms from "PRD_FLPA = '0'"
    // through "PRD_FLCID = '0'".
    for (int f = 0; f < ProductionCounts::kFlags; ++f)
        if (!checkedOnly || exportChecks(f))
            parts << pattern.arg(prefix + QLatin1String(kProductionFlags[size_t(f)]));
    return parts.join(glue);
}

QString eachReportedFlag(const QString &pattern, const QString &glue, ReportedIn report,
                         const QString &prefix) {
    QStringList parts;
    // The report bits select the flags: ConsolidatedReport gives PRD_FLPA, PRD_FLCBO, PRD_FLQT,
    // PRD_FLER and PRD_FLCID, and IndividualisedReport swaps PRD_FLCBO for PRD_FLCA and PRD_FLMUN.
    for (const ProductionColumn &c : kProductionColumns)
        if (isFlag(c.role) && (c.reportedIn & report))
            parts << pattern.arg(prefix + QLatin1String(c.name));
    return parts.join(glue);
}

std::vector<const char *> transmittedColumns() {
    std::vector<const char *> columns;
    for (const ProductionColumn &c : kProductionColumns)
        if (isTransmitted(c))
            columns.push_back(c.name);
    return columns;
}

const ProductionColumn &productionColumn(std::string_view name) {
    for (const ProductionColumn &c : kProductionColumns)
        if (name == c.name)
            return c;
    // A name outside the description throws, with the name in the message, rather than giving a
    // column type that S_PRD lacks.
    throw std::invalid_argument("not a column of S_PRD: " + std::string(name));
}

const char *productionColumnType(const char *column) {
    return productionColumn(column).type;
}

QString raceResetStatement() {
    // The statement has no WHERE, so it touches every stored line.
    return QStringLiteral("UPDATE S_PRD SET PRD_RACA='99'");
}

} // namespace zem
