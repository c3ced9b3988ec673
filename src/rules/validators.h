#pragma once
#include <QString>
#include <QStringView>
#include <optional>

namespace zem {

// Check digits of the national codes users type.  Positions count from 1.

// d followed by its modulus-11 check digit: the first k digits of d times the
// digits of the weight string w, summed; remainder 0 or 1 gives "0", else
// 11 - remainder.  A non-digit counts as 0.
QString Digito_Modulo11(QStringView d, int k, QStringView w);

// The establishment-code check.
// True when the 7-character code is 6 digits followed by their check digit
// (weights "765432").
bool Valida_ESTB(QStringView code);

// The 9-character procedure code followed by its check digit.  Position 1
// takes no part and blanks are skipped.  Empty when the code holds a
// character that is neither a digit nor a blank: such a code has no check
// digit, and the procedure rule then reports a wrong one.
QString Digito_Procedimento(QStringView pa9);

// The check digit alone, as Digito_Procedimento computes it; nothing when the
// code holds a character that is neither a digit nor a blank.
std::optional<QChar> procedureCheckDigit(QStringView pa9);

// The NHI number check: the provisional rule for numbers starting with "8" or "9",
// the definitive one (Valida_NHI_Definitivo) for any other.
bool Valida_NHI(QStringView s);
bool Valida_NHI_Definitivo(QStringView s);

// The NHI flag: "0" when valid; "F" when blank or invalid (error key ERRF).
QString Consiste_NHI(QStringView s);
} // namespace zem
