// zemreg-cli: the batch jobs without a display, on the same engines as the
// desktop program.  Exit status: 0 done, 1 refused by a check, 2 usage
// error, 3 database or I/O failure; a job's status follows from how it
// ended (exitStatus, command.h).
#include "command.h"
#include "core/access_rights.h"
#include "core/database_setup.h"
#include "core/first_start.h"
#include "core/login.h"
#include "core/upgrades.h"
#include "export/export_record.h"
#include "platform/error.h"
#include <QCoreApplication>
#include <QDir>
#include <QProcessEnvironment>

using namespace zem;
using namespace zem::cli;

namespace {

// Commands are listed in the order they sit in the registry.
void usage() {
    err(QStringLiteral("uso: zemreg-cli [--db ARQUIVO] [--yes] COMANDO [argumentos]"));
    err(QStringLiteral("     zemreg-cli --version | --help"));
    err(QStringLiteral("comandos:"));
    for (const Command &c : commands())
        err(QStringLiteral("  %1 %2").arg(QString::fromLatin1(c.name), QString::fromUtf8(c.usage)));
    err(QStringLiteral(
        "Sem --db, usa o banco indicado em ZEMREG.ini. Todo comando, exceto create, entra com o "
        "usuário das variáveis ZEMREG_USER e ZEMREG_PASSWORD."));
}

const Command *find(const QString &name) {
    for (const Command &c : commands())
        if (name == QString::fromLatin1(c.name))
            return &c;
    return nullptr;
}

// An installed program keeps its database in the user's data folder, made
// on first use for the owner only.  False, with the message printed, when
// it cannot be made.
bool makeDataFolder(const Settings &settings) {
    // The folder is made only for an installed program whose database folder is its data folder; a
    // portable setup, or a different database folder, returns true without making anything.
    const QString data = QDir::cleanPath(settings.dataFolder());
    if (settings.isPortable() || QDir::cleanPath(settings.databaseFolder()) != data ||
        makeOwnerOnlyFolder(data))
        return true;
    err(first_start_text::cannotCreateFolder(data));
    return false;
}

// The order is fixed: credentials, connection, login, state read, upgrades, state read again,
// startup cleanup, access right, and then the command.
int runLoggedIn(const Command &cmd, QStringList args, Session &session, Settings &settings,
                StderrPrompter &prompter, const QString &dbOption) {
    const QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Both values are uppercased, so ZEMREG_USER=ana logs in as ANA.
    const QString user = env.value(QStringLiteral("ZEMREG_USER")).toUpper();
    const QString password = env.value(QStringLiteral("ZEMREG_PASSWORD")).toUpper();
    if (user.isEmpty() || password.isEmpty()) {
        err(QStringLiteral(
            "Informe o usuário e a senha nas variáveis ZEMREG_USER e ZEMREG_PASSWORD."));
        return Usage;
    }
    bool connected;
    // --db names the database directly; without it, the location comes from the settings.
    if (!dbOption.isEmpty()) {
        session.defineFile(dbOption);
        connected = session.Conecta_Banco();
    } else {
        connected = connectFromSettings(session, settings);
    }
    if (!connected) {
        err(QStringLiteral("ERRO ao conectar com o arquivo ") +
            (dbOption.isEmpty() ? Session::databaseFileName(settings.databaseFolder()) : dbOption));
        return Failure;
    }
    const LoginResult login = checkLogin(session, user, password);
    if (login != LoginResult::Ok) {
        err(loginMessage(login));
        return Refused;
    }
    AppState state;
    state.user = user;
    // The state is read before the upgrades because Atualiza_Banco works from schemaState. It is
    // read again afterwards because the upgrades change what is stored.
    refreshFromDatabase(session, state);
    if (!Atualiza_Banco(session, prompter.notices(), state.schemaState)) {
        prompter.error(upgrade_text::programEnds());
        return Failure;
    }
    refreshFromDatabase(session, state);
    // Whatever settleAtStartup reports is only a warning; the command still runs.
    const QString left = settleAtStartup(session, settings.dataFolder());
    if (!left.isEmpty())
        prompter.warning(left);
    // Commands whose menuEntry is nullptr (report, status) are not checked here; report makes its
    // own check from its arguments.
    if (cmd.menuEntry && !userMayUse(session, user, QString::fromLatin1(cmd.menuEntry)))
        return Refused;
    SystemClock clock;
    ProgressLine progress;
    Context ctx{session, settings, state, prompter, clock, progress, user, session.databaseName()};
    const int rc = cmd.run(ctx, args);
    // This ends a progress line the command may have left open, so the shell prompt starts on a
    // fresh line.
    progress.finish();
    return rc;
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    // --db and --yes are looked for anywhere in the arguments, so "zemreg-cli status --yes"
    // behaves like "zemreg-cli --yes status".
    const QString dbOption = takeOption(args, QStringLiteral("--db"));
    StderrPrompter prompter;
    prompter.assumeYes = takeFlag(args, QStringLiteral("--yes"));
    // --version is honoured only when it is the only word left after --db and --yes are taken.
    if (args.size() == 1 && args.first() == QStringLiteral("--version")) {
        out(QStringLiteral("zemreg-cli ") + QString::fromLatin1(kProgramVersion));
        return Done;
    }
    if (args.isEmpty() || args.first() == QStringLiteral("--help") ||
        args.first() == QStringLiteral("-h")) {
        usage();
        // Help that was asked for exits with 0; no arguments at all exits with 2.
        return args.isEmpty() ? Usage : Done;
    }
    const QString name = args.takeFirst();
    const Command *cmd = find(name);
    if (!cmd) {
        err(QStringLiteral("Comando desconhecido: ") + name);
        usage();
        return Usage;
    }
    Settings settings = Settings::forProgram(QCoreApplication::applicationDirPath());
    Session session(settings);
    int rc = Failure;
    try {
        // create runs without any login: user is empty and the state is a fresh AppState, because
        // no database exists yet to log in to.
        if (!cmd->menuEntry && QString::fromLatin1(cmd->name) == QStringLiteral("create")) {
            if (!dbOption.isEmpty())
                session.defineFile(dbOption);
            else if (makeDataFolder(settings))
                session.Define_Banco(settings.databaseFolder());
            else
                return Failure;
            SystemClock clock;
            ProgressLine progress;
            AppState state;
            Context ctx{session, settings, state,     prompter,
                        clock,   progress, QString(), session.databaseName()};
            rc = cmd->run(ctx, args);
        } else {
            rc = runLoggedIn(*cmd, args, session, settings, prompter, dbOption);
        }
    } catch (const Error &e) {
        err(e.text());
        rc = Failure;
    } catch (const std::exception &e) {
        err(QString::fromLocal8Bit(e.what()));
        rc = Failure;
    }
    // Work of a failed run is not made durable; a finished run's is.
    if (rc != Done && session.isConnected()) {
        try {
            session.rollback();
        } catch (const Error &) {
        }
    }
    // A failed disconnect turns a Done run into Failure; other codes stay as they are.
    if (!session.Desconecta_Banco() && rc == Done)
        rc = Failure;
    return rc;
}
