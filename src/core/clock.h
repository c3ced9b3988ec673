#pragma once
#include <QDate>

namespace zem {

// "Today" comes from here so tests can fix it.
class Clock {
  public:
    virtual ~Clock() = default;
    virtual QDate today() const = 0;
};

class SystemClock : public Clock {
  public:
    QDate today() const override { return QDate::currentDate(); }
};

class FixedClock : public Clock {
  public:
    explicit FixedClock(QDate d) : d_(d) {}
    QDate today() const override { return d_; }
    void set(QDate d) { d_ = d; }

  private:
    QDate d_;
};

} // namespace zem
