#include "remittance_control.h"
#include "rules/text_helpers.h"
#include "transmission/transmission_layout.h"
#include <algorithm>

namespace zem {

namespace tr = transmission;

namespace {

// Record count, bulletin count and control field follow each other with no
// separator from the record count's first position on.
constexpr qsizetype kCountsAt = tr::kHeader[tr::HRecordCount].first - 1;
constexpr qsizetype kCountWidth = tr::kHeader[tr::HRecordCount].width;
constexpr qsizetype kControlWidth = tr::kHeader[tr::HControlField].width;
constexpr qsizetype kNumbersWidth = 2 * kCountWidth + kControlWidth;
// Two 32-bit counts written in full have at most 10 digits each.
constexpr qsizetype kMostExtraDigits = 2 * (10 - kCountWidth);

bool allDigits(QByteArrayView v) {
    return !v.isEmpty() &&
           std::all_of(v.begin(), v.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A count fills its field with leading zeros; one too wide for it is
// written in full, so it cannot begin with a zero.
bool countShape(QByteArrayView v) {
    return v.size() == kCountWidth || (v.size() > kCountWidth && v.front() != '0');
}

QByteArrayView slice(QByteArrayView v, qsizetype at, qsizetype width) {
    if (at >= v.size())
        return {};
    return v.sliced(at, std::min(width, v.size() - at));
}

QString figure(const QByteArray &declared) {
    return allDigits(declared)
               ? QString::fromLatin1(declared)
               : QStringLiteral("ilegível (\"%1\")").arg(QString::fromLatin1(declared));
}

} // namespace

void RemittanceTally::add(QByteArrayView r) {
    qint64 quantity = 0;
    if (!tr::quantityValue(tr::lineField(r, tr::LQuantity), &quantity))
        quantity = 0;
    counters_.add(tr::originOfKindLetter(tr::lineField(r, tr::LBulletinKind)),
                  tr::lineField(r, tr::LUid), tr::lineField(r, tr::LCompetence),
                  tr::lineField(r, tr::LSheet), quantity, tr::lineField(r, tr::LProcedure));
}

DeclaredControl declaredControl(QByteArrayView header, qint64 foundRecords) {
    DeclaredControl d;
    d.records = slice(header, kCountsAt, kCountWidth).toByteArray();
    d.controlField =
        slice(header, tr::kHeader[tr::HControlField].first - 1, kControlWidth).toByteArray();
    const qsizetype extra = std::max<qsizetype>(0, header.size() - tr::kHeaderLength);
    const QByteArrayView numbers = slice(header, kCountsAt, kNumbersWidth + extra);
    if (extra > kMostExtraDigits || numbers.size() != kNumbersWidth + extra || !allDigits(numbers))
        return d;
    // The extra digits belong to the record count, the bulletin count or
    // both; the bulletins never outnumber the records.
    bool found = false;
    for (qsizetype recordDigits = kCountWidth + extra; recordDigits >= kCountWidth;
         --recordDigits) {
        const QByteArrayView records = numbers.first(recordDigits);
        const QByteArrayView bulletins =
            numbers.sliced(recordDigits, numbers.size() - recordDigits - kControlWidth);
        if (!countShape(records) || !countShape(bulletins) ||
            bulletins.toLongLong() > records.toLongLong())
            continue;
        if (!found || records.toLongLong() == foundRecords) {
            d.records = records.toByteArray();
            found = true;
        }
    }
    if (!found)
        return d;
    d.controlField = numbers.last(kControlWidth).toByteArray();
    d.readable = true;
    return d;
}

ControlCheck checkControl(QByteArrayView header, const RemittanceTally &tally) {
    ControlCheck c;
    c.foundRecords = tally.records();
    c.foundControlField = tally.controlField();
    c.declared = declaredControl(header, c.foundRecords);
    c.matches = c.declared.readable && c.declared.records.toLongLong() == c.foundRecords &&
                c.declared.controlField.toInt() == c.foundControlField;
    if (c.matches)
        return c;
    c.message = QStringLiteral("Atenção, o conteúdo do arquivo não confere com o cabeçalho!\r"
                               "Registros: declarados %1, encontrados %2\r"
                               "Campo de controle: declarado %3, encontrado %4")
                    .arg(figure(c.declared.records), Zeros_Esquerda(c.foundRecords, 6),
                         figure(c.declared.controlField), Zeros_Esquerda(c.foundControlField, 4));
    return c;
}

} // namespace zem
