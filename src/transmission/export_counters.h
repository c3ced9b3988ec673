#pragma once
#include <QByteArray>
#include <QByteArrayView>
#include <QtGlobal>

namespace zem {

// The counters of one transmission file, gathered while its lines are
// walked in file order: lines, bulletins and the control sum.
class ExportCounters {
  public:
    // One exported record.  A record starts a new bulletin when its
    // establishment, competence, origin or sheet differs from those of the
    // record that started the current bulletin.
    void add(QByteArrayView origin, QByteArrayView uid, QByteArrayView competence,
             QByteArrayView sheet, qint64 quantity, QByteArrayView procedure);

    qint32 lines() const { return lines_; }
    qint32 bulletins() const { return bulletins_; }
    qint64 sum() const { return sum_; }
    // The header itself counts as a record.
    qint32 recordCount() const { return lines_ + 1; }
    // 1111 + (sum mod 1111): a number from 1111 to 2221.
    int controlField() const { return int(1111 + sum_ % 1111); }

  private:
    qint32 lines_ = 0;
    qint32 bulletins_ = 0;
    qint64 sum_ = 0;
    QByteArray bulletinKey_;
};

// The procedure code taken as a whole decimal number (0301010072 gives
// 301010072); 0 when it is not a number.
qint64 procedureAsNumber(QByteArrayView procedure);

// A stored quantity as an integer; false when it is not a whole number.
bool quantityAsInteger(double stored, qint64 *value);

} // namespace zem
