/*
 * Holds the manager profile kept in S_CTR. It maps the manager type between list positions and the
 * one-letter code stored in CTR_TIPO. It reads the profile, checks it, and saves it. kLetters is
 * the shared table: position i of managerTypeItems and managerTypeNames stands for letter i of
 * "EMRDC". checkManagerProfile returns the first rule that fails. profileCheckMessage turns that
 * result into the screen's text, and saveManagerProfile writes the whole profile inside
 * session.atomically.
 */
#include "manager_profile.h"
#include "core/session.h"
#include "rules/text_helpers.h"

namespace zem {

namespace {
// The letter order must match both lists. Index 4, the establishment, is "C", the letter
// checkManagerProfile tests for the establishment code.
const QString kLetters = QStringLiteral("EMRDC");
}

const QStringList &managerTypeItems() {
    static const QStringList items = {
        QStringLiteral("Secretaria Estadual de Saúde"),
        QStringLiteral("Secretaria Municipal de Saúde"), QStringLiteral("Regional de Saúde"),
        QStringLiteral("Distrito Sanitário"), QStringLiteral("Estabelecimento")};
    return items;
}

const QStringList &managerTypeNames() {
    static const QStringList names = {
        QStringLiteral("Secretaria Estadual da Saúde"),
        QStringLiteral("Secretaria Municipal da Saúde"), QStringLiteral("Regional de Saúde"),
        QStringLiteral("Distrito Sanitário"), QStringLiteral("Estabelecimento de Saúde")};
    return names;
}

QString managerTypeLetter(int index) {
    // An index outside 0-4, such as -1 for no selection, gives an empty letter. managerTypeIndex
    // maps that empty letter back to -1.
    return index >= 0 && index < kLetters.size() ? QString(kLetters.at(index)) : QString();
}

int managerTypeIndex(const QString &letter) {
    // The size check is needed because QString::indexOf finds an empty string at 0 ("E") and finds
    // "EM" at 0 too. Only a single known letter yields 0-4.
    return letter.size() == 1 ? int(kLetters.indexOf(letter)) : -1;
}

bool readManagerProfile(Session &s, ManagerProfile *p) {
    fb::Query &q = s.query();
    q.close();
    q.clear();
    q.add(QStringLiteral("Select CTR_MVM,CTR_TIPO,CTR_CODUNI,CTR_NOME,CTR_MN,CTR_NHI_ONLINE,"
                         "CTR_DIR_NHI"));
    q.add(QStringLiteral("From S_CTR"));
    // Only the first row is read. When there is no row, the fields of p keep whatever the caller
    // put there.
    const bool found = q.first();
    if (found) {
        const QString type = q.text(QStringLiteral("CTR_TIPO")).trimmed();
        // An unknown stored letter becomes empty, so checkManagerProfile reports NoType for it.
        p->type = managerTypeIndex(type) >= 0 ? type : QString();
        p->establishment = q.text(QStringLiteral("CTR_CODUNI")).trimmed();
        p->name = q.text(QStringLiteral("CTR_NOME")).trimmed();
        p->municipality = q.text(QStringLiteral("CTR_MN")).trimmed();
        // Only "S", after trimming, counts as online; anything else, including empty, is offline.
        p->online = q.text(QStringLiteral("CTR_NHI_ONLINE")).trimmed() == QStringLiteral("S");
        p->registryPath = q.text(QStringLiteral("CTR_DIR_NHI")).trimmed();
    }
    q.close();
    return found;
}

ProfileCheck checkManagerProfile(const ManagerProfile &p) {
    // The checks run in the screen's order, and the first failure wins. For example, a profile
    // with no type and no name reports only NoType.
    if (managerTypeIndex(p.type) < 0)
        return ProfileCheck::NoType;
    // The establishment code is required only for type "C".
    if (p.type == QStringLiteral("C") && p.establishment.isEmpty())
        return ProfileCheck::NoEstablishment;
    if (p.name.isEmpty())
        return ProfileCheck::NoName;
    if (p.municipality.isEmpty())
        return ProfileCheck::NoMunicipality;
    // The registry path is needed only when online access is marked.
    if (p.online && p.registryPath.isEmpty())
        return ProfileCheck::NoRegistryPath;
    return ProfileCheck::Ok;
}

QString profileCheckMessage(ProfileCheck c) {
    switch (c) {
    case ProfileCheck::NoType:
        return QStringLiteral("Por Favor, selecione o Tipo de Gestor");
    case ProfileCheck::NoEstablishment:
        return QStringLiteral("Código ESTB do Estabelecimento não pode ficar em branco");
    case ProfileCheck::NoName:
        return QStringLiteral("Nome não pode ficar em branco");
    case ProfileCheck::NoMunicipality:
        return QStringLiteral("Código do municipio não pode ficar em branco");
    case ProfileCheck::NoRegistryPath:
        return QStringLiteral("Informe onde se encontra o arquivo ESTB.GDB, ou marque como acesso "
                              "a txt´s gerados por este sistema!");
    case ProfileCheck::Ok:
        break;
    }
    // Ok has no message and yields an empty string.
    return {};
}

QString profileSavedMessage() {
    return QStringLiteral("Informações Gravadas com Sucesso");
}

QString profileSaveFailedMessage() {
    return QStringLiteral("Problemas para Conectar com o Banco de Dados");
}

void saveManagerProfile(Session &s, const ManagerProfile &p) {
    s.atomically([&] {
        const bool hasRow = s.exists(QStringLiteral("Select CTR_TIPO\nFrom S_CTR"));
        const QString online = p.online ? QStringLiteral("S") : QStringLiteral("N");
        // With no row, one is inserted. Otherwise the UPDATE, which has no WHERE, sets the six
        // columns of every row. Online is stored as "S" or "N".
        if (!hasRow)
            s.run(QStringLiteral("INSERT INTO S_CTR (CTR_TIPO,CTR_CODUNI,CTR_NOME,CTR_MN,"
                                 "CTR_NHI_ONLINE,CTR_DIR_NHI)\n"
                                 "VALUES (:PARAM0,:PARAM1,:PARAM2,:PARAM3,:PARAM4,:PARAM5)"),
                  {p.type, p.establishment, p.name, p.municipality, online, p.registryPath});
        else
            s.run(QStringLiteral("UPDATE S_CTR SET CTR_TIPO = :PARAM0, CTR_CODUNI = :PARAM1,\n"
                                 "       CTR_NOME = :PARAM2, CTR_MN = :PARAM3,\n"
                                 "       CTR_NHI_ONLINE = :PARAM4, CTR_DIR_NHI = :PARAM5"),
                  {p.type, p.establishment, Retira_Acentos(p.name), p.municipality, online,
                   p.registryPath});
        s.commit();
    });
}

} // namespace zem
