/*
 * Builds the month's overview and the one-line advice drawn from it. readMonthOverview picks the
 * totals to use: none when S_PRD is empty, a row-by-row count when the totals are not kept, or
 * else the kept totals. overviewOf folds these into per-kind, per-flag and per-establishment
 * figures, then adds the staged remittance, the kit version and the last backup through the
 * session's shared query. nextStep walks the overview through a fixed order of checks, and
 * kitCompetence and overviewCount shape the text it shows.
 */
#include "month_overview.h"
#include "app_state.h"
#include "backup_stamp.h"
#include "production_totals.h"
#include "session.h"
#include <QLocale>
#include <QMap>
#include <QRegularExpression>
#include <QStringList>
#include <algorithm>

namespace zem {

namespace {

// Fills the production figures from the totals by origin and
// establishment.
void fillProduction(const ProductionTotals &totals, MonthOverview &o) {
    // Keyed by establishment code, so the rows of one establishment under different origins merge
    // into one entry and come out in code order.
    QMap<QString, MonthOverview::Establishment> byCode;
    for (const auto &[key, c] : totals) {
        const QString &origin = key.first;
        // Only the origins ZEM and ZEI feed a kind; any other origin leaves kind null and counts
        // only toward the flags and the establishments.
        MonthOverview::Kind *kind = origin == QLatin1String("ZEM")   ? &o.consolidated
                                    : origin == QLatin1String("ZEI") ? &o.individualised
                                                                     : nullptr;
        if (kind) {
            kind->lines += c.lines;
            kind->sheets += c.sheets;
            kind->errorLines += c.errorLines;
            // Lines neither in error nor clear are the ones never judged: 10 lines with 2 in error
            // and 7 clear give 1 unjudged.
            kind->unjudged += c.lines - c.errorLines - c.clearLines;
        }
        for (int f = 0; f < MonthOverview::kFlags; ++f)
            o.flagLines[size_t(f)] += c.flagLines[size_t(f)];
        MonthOverview::Establishment &e = byCode[key.second];
        e.code = key.second;
        e.lines += c.lines;
        e.errorLines += c.errorLines;
    }

    // A QMap iterator dereferences to the value, so this copies the Establishment entries in code
    // order.
    std::vector<MonthOverview::Establishment> all(byCode.begin(), byCode.end());
    // stable_sort keeps that code order among equal line counts, so ties stay ordered by code.
    std::stable_sort(all.begin(), all.end(), [](const auto &a, const auto &b) {
        return a.lines > b.lines; // the map gave them by code already
    });
    // The cut comes after the sort, so it drops the establishments with the fewest lines.
    if (all.size() > size_t(kOverviewEstablishments))
        all.resize(kOverviewEstablishments);
    o.establishments = std::move(all);
}

MonthOverview overviewOf(Session &session, const ProductionTotals &totals) {
    MonthOverview o;
    fillProduction(totals, o);

    fb::Query &q = session.query();
    // The shared query is closed before its SQL is replaced and closed again afterwards, which
    // leaves it free for the session's next statement.
    q.close();
    q.setSql(QStringLiteral(
        "SELECT COUNT(*), SUM(CASE WHEN LINHA_DUP = 'S' THEN 1 ELSE 0 END) FROM S_PRD_TEMP"));
    if (q.first()) {
        o.stagedLines = q.toInt(0);
        // SUM over no rows is NULL while COUNT gives 0, hence the null check; if no row comes
        // back, both figures stay zero.
        o.stagedDuplicates = q.isNull(1) ? 0 : q.toInt(1);
    }
    q.close();

    const QVariant kit =
        session.scalar(QStringLiteral("SELECT CDN_DSCR FROM S_CDN WHERE CDN_TB = '55'"));
    // A missing row or a NULL description leaves kitVersion empty, which nextStep reads as no kit
    // imported.
    o.kitVersion = kit.isNull() ? QString() : kit.toString().trimmed();
    o.lastBackup = lastBackup(session);
    return o;
}

} // namespace

// Only the two kinds are added, so lines of any other origin are absent from the total.
MonthOverview::Kind MonthOverview::total() const {
    Kind t;
    for (const Kind *k : {&consolidated, &individualised}) {
        t.lines += k->lines;
        t.sheets += k->sheets;
        t.errorLines += k->errorLines;
        t.unjudged += k->unjudged;
    }
    return t;
}

MonthOverview readMonthOverview(Session &session) {
    // A month without lines shows nothing, whatever totals a writer that
    // emptied S_PRD past them left behind.
    if (!session.exists(QStringLiteral("SELECT FIRST 1 1 FROM S_PRD")))
        return overviewOf(session, {});
    if (!productionTotalsKept(session))
        return overviewOf(session, countProduction(session));
    return overviewOf(session, readProductionTotals(session));
}

MonthOverview countMonthOverview(Session &session) {
    return overviewOf(session, countProduction(session));
}

// Both patterns yield six-digit AAAAMM text and year-first is tried first: "202403a" gives 202403
// because the letter is not a digit, while "05/2024" fails year-first and gives 202405.
QString kitCompetence(const QString &kitVersion) {
    // A year of this century or the last, next to a month: before it
    // ("05/2024") or after it ("202403", "2024/05", "2024-05").
    static const QRegularExpression yearFirst(
        QStringLiteral("(?<!\\d)((?:19|20)\\d\\d)[/.-]?(0[1-9]|1[0-2])(?!\\d)"));
    static const QRegularExpression monthFirst(
        QStringLiteral("(?<!\\d)(0[1-9]|1[0-2])[/.-]((?:19|20)\\d\\d)(?!\\d)"));
    if (const auto m = yearFirst.match(kitVersion); m.hasMatch())
        return m.captured(1) + m.captured(2);
    if (const auto m = monthFirst.match(kitVersion); m.hasMatch())
        return m.captured(2) + m.captured(1);
    return {};
}

QString overviewCount(qint64 n) {
    return QLocale(QLocale::Portuguese, QLocale::Brazil).toString(n);
}

// The checks run in order and the first that holds returns, so each later message assumes every
// earlier condition is false.
QString nextStep(const MonthOverview &o, const QString &competence, const QDate &today) {
    const MonthOverview::Kind total = o.total();
    const QString kit = kitCompetence(o.kitVersion);
    if (o.kitVersion.isEmpty())
        return QStringLiteral("Importe o kit de tabelas do mês (Operação > IMPORTAR TABELAS "
                              "NACIONAIS DO KIT ZEM).");
    // Both values are fixed-width AAAAMM text, so text order is date order ("202403" < "202405");
    // a version naming no date skips this check.
    if (!kit.isEmpty() && kit < competence)
        return QStringLiteral("O kit de tabelas é de ") + competenceDisplay(kit) +
               QStringLiteral(", anterior à competência ") + competenceDisplay(competence) +
               QStringLiteral(": importe o kit do mês e depois execute a Consistência.");
    if (o.stagedLines > 0)
        return QStringLiteral("Uma remessa importada aguarda a revisão das duplicadas (") +
               overviewCount(o.stagedLines) +
               QStringLiteral(" linhas): Importação > Produção Duplicada ZEM/ZEI.");
    if (total.unjudged > 0)
        return overviewCount(total.unjudged) +
               QStringLiteral(" linha(s) ainda não consistidas: execute a Consistência "
                              "(Operação > CONSISTÊNCIA).");
    // A missing backup counts as old; otherwise the calendar days are compared, so a backup on the
    // 1st is old on the 9th (8 > 7).
    const bool backupOld =
        !o.lastBackup.isValid() || o.lastBackup.date().daysTo(today) > kBackupAgeDays;
    // With errors and an old backup the backup advice comes first; without errors the backup's age
    // is never mentioned.
    if (total.errorLines > 0 && backupOld)
        return (o.lastBackup.isValid()
                    ? QStringLiteral("O último backup tem mais de %1 dias").arg(kBackupAgeDays)
                    : QStringLiteral("Nenhum backup registrado")) +
               QStringLiteral(": faça um backup (Operação > BACKUP/RESTAURAÇÃO DA BASE).");
    if (total.errorLines > 0)
        return overviewCount(total.errorLines) +
               QStringLiteral(" linha(s) com erro: corrija-as nas folhas; na exportação elas "
                              "sairão do banco sem ir para o arquivo.");
    // Reached only with no error and no unjudged lines, so every counted line is ready.
    if (total.lines > 0)
        return QStringLiteral("Produção pronta para exportar: ") + overviewCount(total.lines) +
               QStringLiteral(" linha(s) sem erro (Exportação > Exportação ZEM-ZEI para o "
                              "TUK/KEP).");
    return QStringLiteral("Nenhuma produção armazenada: digite as folhas (ZEM) ou importe uma "
                          "remessa (Importação).");
}

} // namespace zem
