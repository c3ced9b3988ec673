#pragma once
#include <QString>
#include <stdexcept>

namespace fb {

// The one exception type of the database layer: carries the server's text.
class DbError : public std::runtime_error {
  public:
    explicit DbError(const QString &text, int sqlCode = 0, long gdsCode = 0)
        : std::runtime_error(text.toStdString()), text_(text), sqlCode_(sqlCode),
          gdsCode_(gdsCode) {}
    const QString &text() const { return text_; }
    int sqlCode() const { return sqlCode_; }
    // First ISC status code of the failure (isc_lock_conflict and so on), 0 when unknown.
    long gdsCode() const { return gdsCode_; }
    // A row or table held by another transaction (no-wait lock conflicts, deadlocks).
    bool isLockConflict() const;
    // A unique index refused the row (also when the row it met is not committed yet).
    bool isUniqueViolation() const;

  private:
    QString text_;
    int sqlCode_;
    long gdsCode_;
};

} // namespace fb
