/*
 * Checks Mensagem_Erro, which turns a four-character error key into a message numbered "NNN-", and
 * continueWithErrorQuestion, which builds on it. The cases cover exact keys, one message shared by
 * two keys, keys whose message is empty, every key a rule produces, and the two fallback texts for
 * keys that are too short or unknown.
 */
#include "rules/error_catalogue.h"

#include <gtest/gtest.h>

using namespace zem;

namespace {

// Reads the literal as UTF-8.
QString L(const char *s) {
    return QString::fromUtf8(s);
}

TEST(ErrorCatalogue, MessagesOfKeys) {
    struct Case {
        const char *key, *message;
    } cases[] = {
        {"PAM1", "001-PROCEDIMENTO NAO CADASTRADO NA COMPETENCIA"},
        {"PAM3", "028-PROCED.EXCLUSIVO DE KORA OU ZEM-C"},
        {"PAM4", "003-PROCED.:DIG.VERIFICADOR INCORRETO"},
        {"PAMS", "010-PROCED. NAO PODE SER UM GRUPO/SUBGR./FORMA ORG."},
        {"PAMZ", "029-PROCED.EXCLUSIVO PARA KORA ou ZEM-I"},
        {"PAMY", "013-PROCED. EXCLUSIVO TOLKAS"},
        {"CBO4", "014-CBO INEXISTENTE"},
        {"CAT1", "015-CARATER DE ATENDIMENTO INVALIDO!"},
        {"QTD2", "018-EXCEDE QUANTIDADE MAXIMA DO PROCEDIMENTO"},
        {"ERR5", "034-ETNIA: INVALIDA."},
        {"ERRF", "020-NHI: DIG.VERIFICADOR INCORRETO"},
        {"ERR7", "021-DUPLICIDADE DE ESTB, COMPET., FOLHA E SEQ."},
        {"ERR9", "027-ATENDIMENTO:DATA INVALIDA"},
        {"CID5", "030-CID NAO PERTENCENTE A UMA SUB.CATEGORIA"},
        // One message serves two keys.
        {"PAM5", "004-PROCED. NAO PERMITIDO P/CBO"},
        {"CBO5", "004-PROCED. NAO PERMITIDO P/CBO"},
        {"PAM6", "005-PROCED. NAO PERMITIDO P/IDADE"},
        {"IDA2", "005-PROCED. NAO PERMITIDO P/IDADE"},
        {"PAMM", "009-PROCED.INCOMPATIVEL COM CID"},
        {"CID2", "009-PROCED.INCOMPATIVEL COM CID"},
        // Keys whose message is empty.
        {"CBO1", ""},
        {"CBO2", ""},
        {"GRU2", ""},
        {"CID4", ""},
    };
    // The key goes into the failure output, so a bad case is named.
    for (const auto &c : cases)
        EXPECT_EQ(Mensagem_Erro(L(c.key)), L(c.message)) << c.key;
}

// Each message must start with a three-digit number and a dash: it must be longer than four
// characters, with '-' at index 3.
TEST(ErrorCatalogue, EveryKeyARuleProducesHasAMessage) {
    const char *keys[] = {"PAM1", "PAM2", "PAM3", "PAM4", "PAM5", "PAM6", "PAM7", "PAM8", "PAM9",
                          "PAMS", "PAMV", "PAMX", "PAMY", "PAMZ", "CBO4", "CBO5", "CAT1", "IDA2",
                          "QTD1", "QTD2", "ERR1", "ERR2", "ERR3", "ERR4", "ERR5", "ERR6", "ERR8",
                          "ERR9", "ERRF", "MUN1", "CID1", "CID2", "CID3", "CID5", "CID6"};
    for (const char *k : keys) {
        const QString m = Mensagem_Erro(L(k));
        EXPECT_EQ(m.size() > 4 && m.at(3) == QLatin1Char('-'), true)
            << k << ": " << m.toStdString();
    }
}

// A key shorter than four characters once trimmed gets "EXECUTE A CONSISTENCIA! - " followed by
// the key untrimmed, so "ERR " keeps its space. A key of four or more characters with no entry
// gets "ERRO DESCONHECIDO : ". Lookup is exact, so a change of case, a trailing space or a fifth
// character all miss.
TEST(ErrorCatalogue, NeverComputedAndUnknownKeys) {
    struct Case {
        const char *key, *message;
    } cases[] = {
        {"PAM", "EXECUTE A CONSISTENCIA! - PAM"},
        {"ERR ", "EXECUTE A CONSISTENCIA! - ERR "}, // shorter than 4 once trimmed
        {"", "EXECUTE A CONSISTENCIA! - "},
        {"PAMQ", "ERRO DESCONHECIDO : PAMQ"},
        {"pam1", "ERRO DESCONHECIDO : pam1"}, // keys match exactly
        {"PAM1 ", "ERRO DESCONHECIDO : PAM1 "},
        {"PAM10", "ERRO DESCONHECIDO : PAM10"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Mensagem_Erro(L(c.key)), L(c.message)) << c.key;
}

// The question is the key's message, a carriage return and "CONTINUA(C/ERRO)". With true it gets
// an extra '!' and "CONTINUA COM ERRO" instead, so CAT1 ends in "!!".
TEST(ErrorCatalogue, ContinueWithErrorQuestion) {
    EXPECT_EQ(continueWithErrorQuestion(L("QTD1")), L("017-QUANTIDADE ZERADA!\rCONTINUA(C/ERRO)"));
    EXPECT_EQ(continueWithErrorQuestion(L("CAT1"), true),
              L("015-CARATER DE ATENDIMENTO INVALIDO!!\rCONTINUA COM ERRO"));
}

} // namespace
