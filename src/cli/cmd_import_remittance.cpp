// import-remittance [--ignore-control] [--discard-held] FILE: loads a
// transmission file of another installation into S_PRD, holding back
// duplicated lines for the review (duplicates).  A file whose header
// disagrees with its body is refused unless --ignore-control is given; lines
// of an earlier remittance still waiting for the review are emptied out only
// with --discard-held.
#include "command.h"
#include "import/duplicate_review.h"
#include "import/remittance_import.h"
#include <QFileInfo>

namespace zem::cli {
namespace {

// Ends the progress line before a box is printed, so the two do not share
// a line of the terminal.
class ProgressAwarePrompter : public Prompter {
  public:
    ProgressAwarePrompter(Prompter &inner, ProgressLine &progress)
        : inner_(inner), progress_(progress) {}
    void message(BoxKind kind, const QString &text) override {
        progress_.finish();
        inner_.message(kind, text);
    }
    bool confirm(const QString &text) override {
        progress_.finish();
        return inner_.confirm(text);
    }
    QString openFile(const QString &c, const QString &f, const QString &x) override {
        return inner_.openFile(c, f, x);
    }
    QString saveFile(const QString &c, const QString &f, const QString &x) override {
        return inner_.saveFile(c, f, x);
    }
    QString chooseFolder(const QString &c, const QString &f) override {
        return inner_.chooseFolder(c, f);
    }

  private:
    Prompter &inner_;
    ProgressLine &progress_;
};

int importRemittanceCommand(Context &ctx, const QStringList &argsIn) {
    QStringList args = argsIn;
    const bool ignoreControl = takeFlag(args, QStringLiteral("--ignore-control"));
    const bool discardHeld = takeFlag(args, QStringLiteral("--discard-held"));
    if (args.size() != 1)
        return Usage;
    const QString path = QFileInfo(args.first()).absoluteFilePath();
    ProgressAwarePrompter prompter(ctx.prompter, ctx.progress);
    ImportHooks hooks;
    hooks.controlMismatch = ignoreControl ? ControlMismatch::Ignore : ControlMismatch::Refuse;
    hooks.progress = [&](qint64 done, qint64 total) {
        ctx.progress.update(QStringLiteral("Importação"), done, total);
    };
    hooks.notify = [&](BoxKind kind, const QString &text) { prompter.message(kind, text); };
    if (discardHeld)
        hooks.confirmDiscardHeld = [](const QString &) { return true; };
    const ImportResult r = importRemittance(ctx.session, path, ctx.state.competence, hooks);
    prompter.tell(r);
    ctx.progress.finish();
    if (r.outcome != Outcome::Done && r.outcome != Outcome::Partial) {
        // Without --discard-held, lines waiting for the review refuse the
        // import; without --ignore-control, so does a header that
        // disagrees with the body.
        if (r.heldLines > 0 && !discardHeld)
            out(QStringLiteral("Para descartá-las e importar assim mesmo: --discard-held"));
        else if (!r.control.matches && !ignoreControl)
            out(QStringLiteral("Para importar assim mesmo: --ignore-control"));
        else if (r.outcome == Outcome::Refused && !r.errorReportPath.isEmpty())
            out(QStringLiteral("Relatório de erros: ") + r.errorReportPath);
        return exitStatus(r.outcome);
    }
    out(QStringLiteral("Linhas lidas: %1; incluídas: %2; com erro de inclusão: %3")
            .arg(r.lines)
            .arg(r.staged)
            .arg(r.failed));
    if (!r.heldBack.empty()) {
        out(QStringLiteral("Lista de Items Duplicados na Iportação (pendentes; grave com "
                           "\"duplicates --save\"):"));
        for (const QString &line : reviewListing(ctx.session))
            out(line);
    }
    if (r.outcome == Outcome::Partial)
        out(QStringLiteral("Importação incompleta: %1 linha(s) não incluída(s) de %2 lida(s)")
                .arg(r.failed)
                .arg(r.lines));
    return exitStatus(r.outcome);
}

} // namespace

ZEM_CLI_COMMAND("import-remittance", "[--ignore-control] [--discard-held] ARQUIVO", "IMPREM",
                importRemittanceCommand);

} // namespace zem::cli
