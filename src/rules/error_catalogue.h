#pragma once
#include <QString>
#include <QStringView>

namespace zem {

// Message of an error key (flag column prefix + flag value, "PAM4").  A key
// shorter than 4 characters once trimmed (a flag never computed) asks for the
// consistency run; a key the catalogue lacks answers "ERRO DESCONHECIDO : "
// and the key.  Keys match exactly, case and blanks included.
QString Mensagem_Erro(QStringView key);

// The continue-with-error question for a key: the message, "!", a carriage
// return (the line break of message texts) and "CONTINUA(C/ERRO)"; the
// character-of-attendance field uses "CONTINUA COM ERRO" (withWords).
QString continueWithErrorQuestion(QStringView key, bool withWords = false);

} // namespace zem
