// create: a new database with the whole schema, brought to the current state.
#include "command.h"
#include "core/database_setup.h"
#include "core/schema.h"
#include "core/upgrades.h"
#include "platform/fb/database_name.h"
#include "platform/files/owner_only.h"
#include <QFile>

namespace zem::cli {
namespace {

int create(Context &ctx, const QStringList &argsIn) {
    QStringList args = argsIn;
    QString letter = takeOption(args, QStringLiteral("--initial-password"));
    if (!args.isEmpty())
        return Usage;
    if (letter.isEmpty())
        letter = ctx.settings.initialPassword();
    letter = letter.toUpper();
    if (letter.size() != 1 || !letter[0].isLetter()) {
        err(QStringLiteral("A senha inicial deve ser uma letra."));
        return Usage;
    }
    const QString path = ctx.session.databaseName();
    if (QFile::exists(path)) {
        err(setup_text::alreadyExists(path));
        return Refused;
    }
    fb::Database::createDatabase(path, ctx.session.db().credentials());
    try {
        // The engine creates the file with the umask's mode; one that is to
        // hold patient data is for its owner only.  A server's file is the
        // server's to protect.
        if (fb::DatabaseName::parse(path).isLocal())
            restrictToOwner(path);
        if (!ctx.session.Conecta_Banco())
            throw fb::DbError(setup_text::connectFailed(path));
        Cria_Banco(ctx.session, ctx.prompter.notices(), ctx.clock, letter);
        QString state = QStringLiteral("0103");
        if (!Atualiza_Banco(ctx.session, ctx.prompter.notices(), state))
            throw fb::DbError(QStringLiteral("Problemas para Atualizar Banco de Dados"));
    } catch (...) {
        // A database this command could not finish is not left behind.
        ctx.session.defineFile(path);
        QFile::remove(path);
        throw;
    }
    out(QStringLiteral("Banco criado: ") + path);
    return Done;
}

} // namespace

ZEM_CLI_COMMAND("create", "[--initial-password LETRA]", nullptr, create);

} // namespace zem::cli
