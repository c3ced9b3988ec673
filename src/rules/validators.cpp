/*
 * Computes and checks modulus-11 check digits for establishment, procedure and NHI codes.
 * digitAt() reads a 1-based position as 0 when it is missing or not a digit, and checkDigit()
 * turns a weighted sum into one digit.
 */
#include "rules/validators.h"

namespace zem {

namespace {

bool isDigit(QChar c) {
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

// The value of a digit; anything else counts as 0.
int digitAt(QStringView s, qsizetype pos1) {
    if (pos1 < 1 || pos1 > s.size() || !isDigit(s[pos1 - 1]))
        return 0;
    return s[pos1 - 1].unicode() - u'0';
}

QChar checkDigit(int sum) {
    const int r = sum % 11;
    // Remainder 0 or 1 gives '0'; otherwise 11 - r, from 2 to 9: a sum of 25 leaves 3 and gives
    // '8'.
    return r <= 1 ? QLatin1Char('0') : QChar(u'0' + (11 - r));
}

bool isBlank(QStringView s) {
    return s.trimmed().isEmpty();
}

} // namespace

QString Digito_Modulo11(QStringView d, int k, QStringView w) {
    int sum = 0;
    for (int i = 1; i <= k; ++i)
        sum += digitAt(d, i) * digitAt(w, i);
    return d.toString() + checkDigit(sum);
}

bool Valida_ESTB(QStringView code) {
    // A code with a non-digit has no check digit.
    for (QChar c : code)
        if (!isDigit(c))
            return false;
    // The result of Digito_Modulo11 has seven characters, so only a seven-digit code can match; an
    // empty code passes the loop and fails the size test.
    return code.size() >= 6 && Digito_Modulo11(code.left(6), 6, u"765432") == code;
}

std::optional<QChar> procedureCheckDigit(QStringView pa9) {
    int weight = 9;
    int sum = 0;
    // Weights start at 9 and drop only for counted digits, so a blank shifts no weight; in a
    // nine-digit code, positions 2 to 9 take weights 9 down to 2.
    for (qsizetype i = 0; i < pa9.size(); ++i) {
        const QChar c = pa9[i];
        if (c == QLatin1Char(' '))
            continue;
        if (!isDigit(c))
            return std::nullopt;
        if (i == 0)
            continue; // the first position takes no part
        sum += (c.unicode() - u'0') * weight;
        --weight;
    }
    return checkDigit(sum);
}

QString Digito_Procedimento(QStringView pa9) {
    const std::optional<QChar> digit = procedureCheckDigit(pa9);
    return digit ? pa9.toString() + *digit : QString();
}

bool Valida_NHI_Definitivo(QStringView s) {
    int sum = 0;
    for (int pos = 1; pos <= 11; ++pos)
        sum += digitAt(s, pos) * (16 - pos);
    // Weights 15 down to 5 apply to the first 11 positions. A result of 11 becomes 0, and a result
    // of 10 is recomputed with 2 added to the sum and with the middle "001" in place of "000".
    int dv = 11 - sum % 11;
    if (dv == 11)
        dv = 0;
    QStringView middle = u"000";
    if (dv == 10) {
        sum += 2;
        dv = 11 - sum % 11;
        middle = u"001";
    }
    // The expected number is the first 11 characters, the middle and dv in
    // decimal: compare the rest of the text with the middle and dv.
    if (s.size() < 11)
        return false;
    const QStringView rest = s.mid(11);
    char16_t dvText[2];
    qsizetype n = 0;
    // After the recomputation dv may need two characters, so its decimal text is built here, and
    // the rest must be exactly 3 + n characters long.
    if (dv >= 10)
        dvText[n++] = char16_t(u'0' + dv / 10);
    dvText[n++] = char16_t(u'0' + dv % 10);
    return rest.size() == 3 + n && rest.left(3) == middle && rest.mid(3) == QStringView(dvText, n);
}

bool Valida_NHI(QStringView s) {
    if (s.startsWith(QLatin1Char('8')) || s.startsWith(QLatin1Char('9'))) {
        int sum = 0;
        for (int pos = 1; pos <= 15; ++pos)
            sum += digitAt(s, pos) * (16 - pos);
        return sum % 11 == 0;
    }
    return Valida_NHI_Definitivo(s);
}

QString Consiste_NHI(QStringView s) {
    return isBlank(s) || !Valida_NHI(s) ? QStringLiteral("F") : QStringLiteral("0");
}

} // namespace zem
