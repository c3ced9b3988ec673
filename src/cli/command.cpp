/*
 * Keeps the command table that ZEM_CLI_COMMAND fills during static initialisation, and maps job
 * outcomes to exit codes. Also checks menu rights and gives the batch tool its terminal output.
 * out and err write UTF-8 lines and flush after each one, so both streams stay in order.
 * StderrPrompter turns dialog boxes into stderr lines with a fixed answer. ProgressLine redraws
 * one stderr line in place; finish must be called before other output, or that output joins the
 * progress line. takeOption and takeFlag consume the words they match, so a command can then check
 * that nothing is left over.
 */
#include "command.h"
#include "core/access_rights.h"
#include <QDateTime>
#include <cstdio>
#include <unistd.h>

namespace zem::cli {

// A function-local static is built on first use, so registrations made from other files' static
// initialisers work whatever their order.
static std::vector<Command> &registry() {
    static std::vector<Command> r;
    return r;
}

bool registerCommand(const Command &c) {
    registry().push_back(c);
    return true;
}

const std::vector<Command> &commands() {
    return registry();
}

Exit exitStatus(Outcome outcome) {
    switch (outcome) {
    case Outcome::Done:
        return Done;
    case Outcome::Partial:
    case Outcome::Cancelled:
    case Outcome::Refused:
    case Outcome::Busy:
        return Refused;
    case Outcome::Failed:
        return Failure;
    }
    // Reached only for a value outside the listed enumerators.
    return Failure;
}

bool userMayUse(Session &session, const QString &user, const QString &entry) {
    const auto states = applyAccessRights(readAccessRights(session, user));
    if (canReach(states, entry))
        return true;
    err(QStringLiteral("Acesso negado: o usuário %1 não tem direito à opção %2.").arg(user, entry));
    return false;
}

void out(const QString &line) {
    const QByteArray b = line.toUtf8();
    std::fwrite(b.constData(), 1, size_t(b.size()), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

void err(const QString &line) {
    const QByteArray b = line.toUtf8();
    std::fwrite(b.constData(), 1, size_t(b.size()), stderr);
    std::fputc('\n', stderr);
    std::fflush(stderr);
}

void StderrPrompter::message(BoxKind, const QString &text) {
    QString t = text;
    // Box texts use '\r' as their line break, so it becomes '\n' for the terminal.
    t.replace(u'\r', u'\n');
    err(t);
}

bool StderrPrompter::confirm(const QString &text) {
    QString t = text;
    t.replace(u'\r', u'\n');
    err(t + (assumeYes ? QStringLiteral(" [Sim]") : QStringLiteral(" [Não]")));
    // The printed answer and the returned answer always come from the same flag.
    return assumeYes;
}

ProgressLine::ProgressLine() : tty_(isatty(2)) {}

void ProgressLine::update(const QString &label, qint64 done, qint64 total) {
    if (!tty_)
        return;
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    // Redraws closer than 100 ms apart are skipped, unless done equals total. When total is 0 (a
    // plain count), done never equals it, so every count update is throttled. After finish,
    // lastMs_ is -1, so the next update always draws.
    if (done != total && lastMs_ >= 0 && now - lastMs_ < 100)
        return;
    lastMs_ = now;
    QString line = label;
    // The percentage uses integer division: done 250 of 1000 prints "250/1000 (25%)".
    if (total > 0)
        line += QStringLiteral(" %1/%2 (%3%)").arg(done).arg(total).arg(done * 100 / total);
    else
        line += QStringLiteral(" %1").arg(done);
    // "\r" moves back to column 0 and ESC[K clears what is left of the previous, longer text.
    const QByteArray b = ("\r" + line.toUtf8() + "\x1b[K");
    std::fwrite(b.constData(), 1, size_t(b.size()), stderr);
    std::fflush(stderr);
    open_ = true;
}

void ProgressLine::finish() {
    if (open_)
        std::fputc('\n', stderr);
    open_ = false;
    lastMs_ = -1;
}

// Only the first occurrence is taken. A name given as the last word returns empty and stays in
// args.
QString takeOption(QStringList &args, const QString &name) {
    const int i = int(args.indexOf(name));
    if (i < 0 || i + 1 >= args.size())
        return {};
    const QString v = args[i + 1];
    args.remove(i, 2);
    return v;
}

bool takeFlag(QStringList &args, const QString &name) {
    // Every occurrence is removed, so a repeated flag counts once.
    return args.removeAll(name) > 0;
}

} // namespace zem::cli
