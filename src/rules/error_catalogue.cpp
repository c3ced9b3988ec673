/*
 * Maps an error key to its message by scanning a fixed table in order. A key too short to have
 * been computed gets a request for the consistency run, and a key not in the table gets an
 * unknown-error text followed by the key. continueWithErrorQuestion builds its question from that
 * same message.
 */
#include "rules/error_catalogue.h"

namespace zem {

namespace {

// Both views point into string literals, which last for the whole program. The messages are
// therefore copied out only when a result is returned.
struct Entry {
    QStringView key;
    QStringView message;
};

// The catalogue, in its order.  Message numbers repeat where two keys name
// the same fault; some keys answer with an empty text.
constexpr Entry kCatalogue[] = {
    {u"PAM1", u"001-PROCEDIMENTO NAO CADASTRADO NA COMPETENCIA"},
    {u"PAM2", u"002-PROCED.NAO PERMITIDO P/SEXO"},
    {u"PAM3", u"028-PROCED.EXCLUSIVO DE KORA OU ZEM-C"},
    {u"PAM4", u"003-PROCED.:DIG.VERIFICADOR INCORRETO"},
    {u"PAM5", u"004-PROCED. NAO PERMITIDO P/CBO"},
    {u"PAM6", u"005-PROCED. NAO PERMITIDO P/IDADE"},
    {u"PAM7", u"006-PROCED.EXCLUSIVO DO ZEM-C"},
    {u"PAM8", u"007-PROCED.EXCLUSIVO DO ZEM-I"},
    {u"PAM9", u"008-PROCED.EXCLUSIVO DO KORA"},
    {u"PAMM", u"009-PROCED.INCOMPATIVEL COM CID"},
    {u"PAMS", u"010-PROCED. NAO PODE SER UM GRUPO/SUBGR./FORMA ORG."},
    {u"PAMV", u"011-PROCED. EXCLUSIVO VORTEL"},
    {u"PAMX", u"012-PROCED. EXCLUSIVO MIRANDEL"},
    {u"CBO1", u""},
    {u"CBO2", u""},
    {u"CBO4", u"014-CBO INEXISTENTE"},
    {u"CBO5", u"004-PROCED. NAO PERMITIDO P/CBO"},
    {u"CAT1", u"015-CARATER DE ATENDIMENTO INVALIDO!"},
    {u"GRU2", u""},
    {u"IDA1", u"016-IDADE OBRIGATORIA"},
    {u"IDA2", u"005-PROCED. NAO PERMITIDO P/IDADE"},
    {u"QTD1", u"017-QUANTIDADE ZERADA"},
    {u"QTD2", u"018-EXCEDE QUANTIDADE MAXIMA DO PROCEDIMENTO"},
    {u"ERR1", u"019-COMPETENCIA INVALIDA"},
    {u"ERR2", u"031-NHI DO PROFISSIONAL INVALIDO"},
    {u"ERR3", u"032-NASCIMENTO:DATA INVALIDA"},
    {u"ERR4", u"033-ATENDIMENTO:DATA INVALIDA"},
    {u"ERR5", u"034-ETNIA: INVALIDA."},
    {u"ERR6", u"035-RACA/COR: INVALIDO"},
    {u"ERRF", u"020-NHI: DIG.VERIFICADOR INCORRETO"},
    {u"ERR7", u"021-DUPLICIDADE DE ESTB, COMPET., FOLHA E SEQ."},
    {u"CID1", u"022-CID NAO CADASTRADO"},
    {u"CID2", u"009-PROCED.INCOMPATIVEL COM CID"},
    {u"CID3", u"023-CID NAO PERMITIDO P/SEXO"},
    {u"CID4", u""},
    {u"PAMZ", u"029-PROCED.EXCLUSIVO PARA KORA ou ZEM-I"},
    {u"MUN1", u"024-MUNICIPIO NAO CADASTRADO"},
    {u"ERR8", u"025-PROCED.EXIGE NHI"},
    {u"CID6", u"026-PROCED.EXIGE CID"},
    {u"ERR9", u"027-ATENDIMENTO:DATA INVALIDA"},
    {u"PAMY", u"013-PROCED. EXCLUSIVO TOLKAS"},
    {u"CID5", u"030-CID NAO PERTENCENTE A UMA SUB.CATEGORIA"},
};
// Fails the build if an entry is added to or dropped from the table.
static_assert(std::size(kCatalogue) == 42);

} // namespace

QString Mensagem_Erro(QStringView key) {
    // Measured after trimming, but the key is appended as given: "PA " trims to 2 characters and
    // returns "EXECUTE A CONSISTENCIA! - PA ".
    if (key.trimmed().size() < 4)
        return QStringLiteral("EXECUTE A CONSISTENCIA! - ") + key.toString();
    // The first equal key wins. An entry with an empty text, such as CBO1, returns that empty text
    // rather than the unknown-error text.
    for (const Entry &e : kCatalogue)
        if (e.key == key)
            return e.message.toString();
    // For example, "PAMQ" gives "ERRO DESCONHECIDO : PAMQ", and so does " PAM4", since the blanks
    // count in the comparison.
    return QStringLiteral("ERRO DESCONHECIDO : ") + key.toString();
}

QString continueWithErrorQuestion(QStringView key, bool withWords) {
    // For example, QTD1 without withWords gives "017-QUANTIDADE ZERADA!\rCONTINUA(C/ERRO)".
    return Mensagem_Erro(key) + QStringLiteral("!\r") +
           (withWords ? QStringLiteral("CONTINUA COM ERRO") : QStringLiteral("CONTINUA(C/ERRO)"));
}

} // namespace zem
