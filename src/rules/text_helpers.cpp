/*
 * Small text routines on Latin-1 strings: padding, repetition, zero-filled numbers, accent
 * removal, money parsing and competence (year and month) arithmetic. Soma_Meses_CMP formats with
 * Zeros_Esquerda, and Retira_Acentos reads a table built on its first call.
 */
#include "rules/text_helpers.h"

#include <QLocale>
#include <cmath>

namespace zem {

QString Espacos(int n) {
    return n > 0 ? QString(n, QLatin1Char(' ')) : QString();
}

QString Repete_Texto(const QString &s, int k) {
    // k = 2 gives s three times; k at 0 or below leaves s unchanged.
    return s.repeated(k > 0 ? k + 1 : 1);
}

QString Completa_Direita(const QString &s, int n, QChar c) {
    // std::max makes a negative n give the empty text rather than a negative count for left().
    if (s.size() >= n)
        return s.left(std::max(n, 0));
    return s + QString(n - s.size(), c);
}

QString Completa_Esquerda(const QString &s, int n, QChar c) {
    if (s.size() >= n)
        return s.left(std::max(n, 0));
    return QString(n - s.size(), c) + s;
}

QString Zeros_Esquerda(qint64 v, int n) {
    // The magnitude as unsigned so that the smallest qint64 keeps its digits.
    const quint64 magnitude = v < 0 ? quint64(0) - quint64(v) : quint64(v);
    // Digits longer than n are kept whole: 12345 with n = 3 stays "12345".
    QString digits = QString::number(magnitude);
    if (digits.size() < n)
        digits.prepend(QString(n - digits.size(), QLatin1Char('0')));
    return v < 0 ? QLatin1Char('-') + digits : digits;
}

namespace {

// Replacement of each Latin-1 code, built once from the cleaning table.
struct AccentTable {
    char16_t to[256];
    // Codes 21 to 125 start as themselves and every other code as a blank; the quotes and the
    // accented pairs below then overwrite their entries.
    AccentTable() {
        for (int code = 0; code < 256; ++code)
            to[code] = (code >= 21 && code <= 125) ? char16_t(code) : u' ';
        to[u'"'] = u' ';
        to[u'\''] = u' ';
        const char16_t pairs[][2] = {
            {u'ç', u'c'}, {u'Ç', u'C'}, {u'ª', u'a'}, {u'º', u'o'}, {u'é', u'e'},
            {u'É', u'E'}, {u'ã', u'a'}, {u'Ã', u'A'}, {u'ü', u'u'}, {u'Ü', u'U'},
            {u'§', u' '}, {u'ê', u'e'}, {u'Ê', u'E'}, {u'ô', u'o'}, {u'Ô', u'O'},
            {u'á', u'a'}, {u'Á', u'A'}, {u'à', u'a'}, {u'À', u'A'}, {u'ó', u'o'},
            {u'Ó', u'O'}, {u'ú', u'u'}, {u'Ú', u'U'}, {u'õ', u'o'}, {u'Õ', u'O'},
        };
        for (const auto &p : pairs)
            to[p[0]] = p[1];
    }
};

} // namespace

QString Retira_Acentos(const QString &s) {
    // Built on the first call; a function-local static is initialised only once, even with several
    // threads.
    static const AccentTable table;
    QString out(s.size(), Qt::Uninitialized);
    QChar *dst = out.data();
    for (qsizetype i = 0; i < s.size(); ++i) {
        const char16_t code = s[i].unicode();
        // A character beyond Latin-1 cannot index the table and becomes a blank, so the length
        // never changes.
        dst[i] = code < 256 ? QChar(table.to[code]) : QLatin1Char(' ');
    }
    return out;
}

double Texto_Para_Valor(const QString &s) {
    QString digits = s;
    // Removing both separators leaves whole cents: "1.234,56" becomes "123456", read as 123456 and
    // divided by 100 into 1234.56. A text without separators is cents too: "12" gives 0.12.
    digits.remove(QLatin1Char('.')).remove(QLatin1Char(','));
    bool ok = false;
    const double value = QLocale::c().toDouble(digits.trimmed(), &ok);
    // Empty text, letters and an infinite result all give 0.
    if (!ok || !std::isfinite(value))
        return 0;
    return value / 100;
}

bool Somente_Digitos(const QString &s) {
    bool nonZero = false;
    for (QChar c : s) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
        nonZero = nonZero || c != QLatin1Char('0');
    }
    return nonZero; // empty or all zeros reads as the number 0
}

QString Soma_Meses_CMP(const QString &c, int n) {
    int year = c.left(4).toInt();
    int month = c.mid(4, 2).toInt();
    const int step = n > 0 ? 1 : -1;
    // Steps one month at a time toward n, wrapping December to January and back: "202611" with n =
    // 3 goes 202612, 202701, 202702. With n = 0 the loop never runs and c's own year and month
    // come back.
    for (int i = 0; i != n; i += step) {
        month += step;
        if (month <= 0) {
            month = 12;
            --year;
        } else if (month > 12) {
            month = 1;
            ++year;
        }
    }
    return Zeros_Esquerda(year, 4) + Zeros_Esquerda(month, 2);
}

QString monthAbbreviation(const QString &competence) {
    static const QString names = QStringLiteral("..JANFEVMARABRMAIJUNJULAGOSETOUTNOVDEZ");
    bool ok = false;
    const int month = competence.mid(4, 2).toInt(&ok);
    if (!ok || month < 1 || month > 12)
        return QStringLiteral("???");
    // The list starts with two dots so that month m reads from index 3m - 1: month 1 reads index
    // 2, "JAN", and month 12 reads index 35, "DEZ".
    return names.mid(3 * month - 1, 3);
}

} // namespace zem
