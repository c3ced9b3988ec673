/*
 * Reads and saves the identification columns of S_CTR, and supplies the fixed list of 27 states
 * that the screen offers as "code,NAME" items. isStateCode checks a code against that list.
 * readLocalData uses it to pick a valid state. Both readLocalData and saveLocalData use the
 * session's shared query and leave it closed.
 */
#include "local_data.h"
#include "core/session.h"
#include "rules/text_helpers.h"

namespace zem {

const QStringList &stateItems() {
    static const QStringList items = {
        QStringLiteral("RO,RONDONIA"),
        QStringLiteral("AC,ACRE"),
        QStringLiteral("AM,AMAZONAS"),
        QStringLiteral("RR,RORAIMA"),
        QStringLiteral("PA,PARA"),
        QStringLiteral("AP,AMAPA"),
        QStringLiteral("TO,TOCANTINS"),
        QStringLiteral("MA,MARANHAO"),
        QStringLiteral("PI,PIAUI"),
        QStringLiteral("CE,CEARA"),
        QStringLiteral("RN,RIO GRANDE DO NORTE"),
        QStringLiteral("PB,PARAIBA"),
        QStringLiteral("PE,PERNAMBUCO"),
        QStringLiteral("AL,ALAGOAS"),
        QStringLiteral("SE,SERGIPE"),
        QStringLiteral("BA,BAHIA"),
        QStringLiteral("MG,MINAS GERAIS"),
        QStringLiteral("ES,ESPIRITO SANTO"),
        QStringLiteral("RJ,RIO DE JANEIRO"),
        QStringLiteral("SP,SAO PAULO"),
        QStringLiteral("PR,PARANA"),
        QStringLiteral("SC,SANTA CATARINA"),
        QStringLiteral("RS,RIO GRANDE DO SUL"),
        QStringLiteral("MS,MATO GROSSO DO SUL"),
        QStringLiteral("MT,MATO GROSSO"),
        QStringLiteral("GO,GOIAS"),
        QStringLiteral("DF,DISTRITO FEDERAL"),
    };
    return items;
}

bool isStateCode(const QString &uf) {
    // The two-character check matters: "R" or an empty string would otherwise match an item by
    // prefix. With exactly two characters, a prefix match can only be the code before the comma.
    if (uf.size() != 2)
        return false;
    for (const QString &item : stateItems())
        if (item.startsWith(uf))
            return true;
    return false;
}

LocalData readLocalData(Session &session) {
    LocalData d;
    fb::Query &q = session.query();
    q.close();
    q.setSql(QStringLiteral("SELECT * FROM S_CTR "));
    if (q.first()) {
        d.name = q.text(QStringLiteral("CTR_NOME"));
        d.acronym = q.text(QStringLiteral("CTR_SIGL"));
        d.cnpj = q.text(QStringLiteral("CTR_CGC"));
        d.destinationSecretariat = q.text(QStringLiteral("CTR_NMSS"));
        // Only an exact "M" reads as municipal. When a row exists, an empty or any other value
        // reads as not municipal.
        d.municipal = q.text(QStringLiteral("CTR_TIPO")) == QStringLiteral("M");
        const QString uf = q.text(QStringLiteral("CTR_UF"));
        // A CTR_UF outside the list, such as "XX" or a value with trailing spaces, selects "RO",
        // the first item's two letters.
        d.uf = isStateCode(uf) ? uf : stateItems().first().left(2);
    }
    q.close();
    return d;
}

void saveLocalData(Session &session, const LocalData &data) {
    // A transaction is started only when none is open, so an open one is joined, and the commit
    // below ends it.
    if (!session.inTransaction())
        session.startTransaction();
    const bool hasRow = session.exists(QStringLiteral("SELECT * FROM S_CTR "));
    fb::Query &q = session.query();
    // A placeholder row with CTR_NOME " " is inserted so that the UPDATE below has a row to set.
    if (!hasRow) {
        q.setSql(QStringLiteral("Insert Into S_CTR (CTR_NOME) VALUES (:param00) "));
        q.bind(0, QStringLiteral(" "));
        q.exec();
        q.close();
    }
    q.clear();
    // The UPDATE has no WHERE, so every S_CTR row gets the six values. Binds 0 to 5 follow the
    // parameters' order in the text.
    q.add(QStringLiteral(
        "UPDATE S_CTR SET CTR_NOME = :vCTR_NOME, CTR_SIGL = :vCTR_SIGL, CTR_CGC = :vCTR_CGC,"));
    q.add(QStringLiteral("       CTR_NMSS = :vCTR_NMSS, CTR_TIPO = :vCTR_TIPO, CTR_UF = :vCTR_UF"));
    q.bind(0, Retira_Acentos(data.name));
    q.bind(1, Retira_Acentos(data.acronym));
    // The CNPJ and the state code are bound as given; only the three names go through
    // Retira_Acentos.
    q.bind(2, data.cnpj);
    q.bind(3, Retira_Acentos(data.destinationSecretariat));
    q.bind(4, data.municipal ? QStringLiteral("M") : QStringLiteral("E"));
    q.bind(5, data.uf);
    q.exec();
    q.close();
    session.commit();
}

} // namespace zem
