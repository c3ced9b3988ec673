// report: a production report of either bulletin kind to a text (.txt) or
// PDF (.pdf) file, as the report screens write it.
#include "command.h"
#include "platform/error.h"
#include "platform/files/staged_file.h"
#include "platform/pdf/pdf_document.h"
#include "reports/production_report.h"

#include <QFileInfo>

namespace zem::cli {
namespace {

int reportCommand(Context &ctx, const QStringList &argsIn, ReportKind kind) {
    QStringList args = argsIn;
    ReportRequest request;
    request.options.kind = kind;
    request.fileName = takeOption(args, QStringLiteral("--out"));
    request.options.establishment = takeOption(args, QStringLiteral("--estb"));
    request.options.errorsOnly = takeFlag(args, QStringLiteral("--errors-only"));
    request.options.previa = takeFlag(args, QStringLiteral("--previa"));
    const QString suffix = QFileInfo(request.fileName).suffix().toLower();
    if (!args.isEmpty() || request.fileName.isEmpty() ||
        (suffix != QStringLiteral("txt") && suffix != QStringLiteral("pdf")))
        return Usage;
    request.output =
        suffix == QStringLiteral("pdf") ? Relatorio::Output::Pdf : Relatorio::Output::Text;
    request.competenceText = ctx.state.competenceDisplay;

    // The screens offer only establishments that have lines of the kind.
    const QStringList establishments = establishmentsWithProduction(ctx.session, kind);
    if (establishments.isEmpty()) {
        ctx.prompter.info(report_text::noSheets(kind));
        return Refused;
    }
    if (!request.options.establishment.isEmpty() &&
        !establishments.contains(request.options.establishment)) {
        ctx.prompter.info(report_text::unknownEstablishment(kind, request.options.establishment));
        return Refused;
    }

    ReportCounts counts;
    try {
        counts = produceReport(ctx.session, ctx.clock, request, [&](qint64 read) {
            ctx.progress.update(QStringLiteral("Relatório"), read, 0);
        });
    } catch (const Error &e) {
        ctx.progress.finish();
        ctx.prompter.error(e.text());
        return Failure;
    }
    ctx.progress.finish();
    if (counts.pages == 0)
        ctx.prompter.info(report_text::noLines());
    out(QStringLiteral("Relatório: ") + request.fileName);
    out(QStringLiteral("Linhas lidas: %1; linhas impressas: %2; folhas: %3")
            .arg(counts.linesRead)
            .arg(counts.linesPrinted)
            .arg(counts.pages));
    return Done;
}

// One command with the kind as its first word; each kind needs the right of
// its own menu entry, so the check is made here rather than by the table.
int reportDispatch(Context &ctx, const QStringList &argsIn) {
    QStringList args = argsIn;
    if (args.isEmpty())
        return Usage;
    const QString kindWord = args.takeFirst();
    ReportKind kind;
    QString entry;
    if (kindWord == QStringLiteral("consolidated")) {
        kind = ReportKind::Consolidated;
        entry = QStringLiteral("RELCON");
    } else if (kindWord == QStringLiteral("individualised")) {
        kind = ReportKind::Individualised;
        entry = QStringLiteral("RELIND");
    } else {
        return Usage;
    }
    if (!userMayUse(ctx, entry))
        return Refused;
    return reportCommand(ctx, args, kind);
}

} // namespace

ZEM_CLI_COMMAND("report",
                "consolidated|individualised --out ARQUIVO.txt|ARQUIVO.pdf [--estb CODIGO] "
                "[--errors-only] [--previa]",
                nullptr, reportDispatch);

} // namespace zem::cli
