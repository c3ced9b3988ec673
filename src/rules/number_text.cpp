#include "number_text.h"
#include <cmath>

namespace zem {

namespace {

// The digits of a non-negative number in groups of three.
QString grouped(quint64 n) {
    QString digits = QString::number(n);
    for (qsizetype at = digits.size() - 3; at > 0; at -= 3)
        digits.insert(at, u'.');
    return digits;
}

} // namespace

QString brazilianCount(qint64 n) {
    // Through the unsigned magnitude, so that the smallest qint64 works too.
    const quint64 magnitude = n < 0 ? 0 - quint64(n) : quint64(n);
    return (n < 0 ? QStringLiteral("-") : QString()) + grouped(magnitude);
}

QString brazilianMoney(double value) {
    if (!std::isfinite(value) || std::fabs(value) >= 9e15)
        return QString();
    // Whole cents first, from the value cut to millionths: rounding the
    // double directly would round 1.005 (stored as 1.00499...) down.
    const qint64 cents = std::llround(std::round(value * 1e6) / 1e4);
    const quint64 magnitude = quint64(cents < 0 ? -cents : cents);
    return (cents < 0 ? QStringLiteral("-") : QString()) + grouped(magnitude / 100) + u',' +
           QStringLiteral("%1").arg(magnitude % 100, 2, 10, QLatin1Char('0'));
}

} // namespace zem
