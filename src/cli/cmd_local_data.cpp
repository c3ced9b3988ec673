// local-data: the identification of the body responsible for the
// information, as "Grava" of the local-data screen saves it.  Options not
// given keep the value the screen would show.
#include "admin/local_data.h"
#include "command.h"
#include <optional>

namespace zem::cli {
namespace {

// A value longer than its field is refused rather than cut.
bool fits(const QString &option, const QString &value, int width) {
    // The width is counted in QString characters. A 31-character --name against width 30 is
    // refused here, and the caller returns Usage.
    if (value.size() <= width)
        return true;
    err(QStringLiteral("%1: no máximo %2 caracteres").arg(option).arg(width));
    return false;
}

int localData(Context &ctx, const QStringList &argsIn) {
    QStringList args = argsIn;
    // An option is taken only when a value follows it; otherwise it stays in args. A trailing
    // "--uf" with no value stays there, and so does a second "--name" pair, because takeOption
    // removes only the first. Either case leaves args non-empty and gives Usage.
    const auto take = [&](const char *name) {
        const QString option = QString::fromLatin1(name);
        const int at = int(args.indexOf(option));
        return at >= 0 && at + 1 < args.size() ? std::optional<QString>(takeOption(args, option))
                                               : std::nullopt;
    };
    const auto name = take("--name"), acronym = take("--sigla"), cnpj = take("--cnpj"),
               secretariat = take("--secretaria"), bodyKind = take("--orgao"), uf = take("--uf");
    // At least one of the six options must be given; a bare "local-data" is a usage error.
    if (!args.isEmpty() || !(name || acronym || cnpj || secretariat || bodyKind || uf))
        return Usage;

    // The stored values are read first, so every field whose option is absent is saved back
    // unchanged.
    LocalData d = readLocalData(ctx.session);
    if (name) {
        if (!fits(QStringLiteral("--name"), *name, 30))
            return Usage;
        d.name = *name;
    }
    if (acronym) {
        if (!fits(QStringLiteral("--sigla"), *acronym, 6))
            return Usage;
        d.acronym = *acronym;
    }
    if (cnpj) {
        if (!fits(QStringLiteral("--cnpj"), *cnpj, 14))
            return Usage;
        // Only ASCII 0 to 9 pass. An empty value passes both this check and fits, and it is stored
        // as empty.
        for (QChar c : *cnpj) {
            if (c < u'0' || c > u'9') {
                err(QStringLiteral("--cnpj: somente dígitos"));
                return Usage;
            }
        }
        d.cnpj = *cnpj;
    }
    if (secretariat) {
        if (!fits(QStringLiteral("--secretaria"), *secretariat, 40))
            return Usage;
        d.destinationSecretariat = *secretariat;
    }
    if (bodyKind) {
        // The match is exact and case-sensitive: "m" is refused, unlike --uf, which is uppercased
        // first.
        if (*bodyKind != QStringLiteral("M") && *bodyKind != QStringLiteral("E")) {
            err(QStringLiteral("--orgao: M (Municipal) ou E (Estadual)"));
            return Usage;
        }
        d.municipal = *bodyKind == QStringLiteral("M");
    }
    if (uf) {
        // "sp" is uppercased to "SP" before the check and is stored as "SP"; the error message
        // shows the value as typed.
        const QString code = uf->toUpper();
        if (!isStateCode(code)) {
            err(QStringLiteral("--uf: sigla de estado desconhecida: %1").arg(*uf));
            return Usage;
        }
        d.uf = code;
    }
    saveLocalData(ctx.session, d);
    // The record is read back after the save, so the printed line shows what storage now holds,
    // not just the values given.
    const LocalData saved = readLocalData(ctx.session);
    out(QStringLiteral("Orgão: %1 (%2), CNPJ %3, %4, UF %5; secretaria de destino: %6")
            .arg(saved.name, saved.acronym, saved.cnpj,
                 saved.municipal ? QStringLiteral("Municipal") : QStringLiteral("Estadual"),
                 saved.uf, saved.destinationSecretariat));
    return Done;
}

} // namespace

// OPEGES is the right that main checks before the command runs.
ZEM_CLI_COMMAND("local-data",
                "[--name T] [--sigla T] [--cnpj DIGITOS] [--secretaria T] [--orgao M|E] [--uf UF]",
                "OPEGES", localData);

} // namespace zem::cli
