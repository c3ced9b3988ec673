#pragma once
#include "core/app_state.h"
#include "core/clock.h"
#include "core/prompter.h"
#include "core/session.h"
#include "core/settings.h"
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

// The batch tool's commands.  Each lives in its own cmd_<name>.cpp and
// registers itself with ZEM_CLI_COMMAND; main.cpp opens the database, logs
// in, runs the upgrades and checks the command's access right first.
namespace zem::cli {

enum Exit { Done = 0, Refused = 1, Usage = 2, Failure = 3 };

// The exit status of a job that ran, from how it ended: done, kept only
// in part, cancelled, refused or busy, failed.
Exit exitStatus(Outcome outcome);

// Prints boxes to standard error; questions are answered No (a batch run
// never waits for a person) unless --yes was given.
class StderrPrompter : public Prompter {
  public:
    bool assumeYes = false;
    void message(BoxKind kind, const QString &text) override;
    bool confirm(const QString &text) override;
    QString openFile(const QString &, const QString &, const QString &) override { return {}; }
    QString saveFile(const QString &, const QString &, const QString &) override { return {}; }
    QString chooseFolder(const QString &, const QString &) override { return {}; }
};

// A progress line on a terminal ("\r" rewritten); silent when standard
// error is not a terminal.
class ProgressLine {
  public:
    ProgressLine();
    void update(const QString &label, qint64 done, qint64 total);
    void finish(); // ends the line
  private:
    bool tty_;
    qint64 lastMs_ = -1;
    bool open_ = false;
};

struct Context {
    Session &session;
    Settings &settings;
    AppState &state; // refreshed from S_CTR after login and upgrades
    Prompter &prompter;
    const Clock &clock;
    ProgressLine &progress;
    QString user;
    QString dbName; // as connected (a path or host:path)
};

struct Command {
    const char *name;
    const char *usage;     // arguments after the command name
    const char *menuEntry; // access right checked before running; nullptr for none
    std::function<int(Context &, const QStringList &args)> run;
};

bool registerCommand(const Command &c);

// True when the user's access rights reach the menu entry; otherwise the
// refusal is printed.  Commands whose right depends on their arguments
// (menuEntry nullptr) call it themselves.
bool userMayUse(Session &session, const QString &user, const QString &entry);
inline bool userMayUse(Context &ctx, const QString &entry) {
    return userMayUse(ctx.session, ctx.user, entry);
}
const std::vector<Command> &commands();

// Prints a line to standard output / standard error.
void out(const QString &line);
void err(const QString &line);

// Takes "--name value" from args (removing both); empty when absent.
QString takeOption(QStringList &args, const QString &name);
bool takeFlag(QStringList &args, const QString &name);

} // namespace zem::cli

#define ZEM_CLI_CONCAT2(a, b) a##b
#define ZEM_CLI_CONCAT(a, b) ZEM_CLI_CONCAT2(a, b)
#define ZEM_CLI_COMMAND(...)                                                                       \
    static const bool ZEM_CLI_CONCAT(zem_cli_registered_, __LINE__) =                              \
        ::zem::cli::registerCommand(::zem::cli::Command{__VA_ARGS__})
