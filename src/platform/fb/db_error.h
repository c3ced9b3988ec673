#pragma once
#include "platform/error.h"
#include <QString>

namespace fb {

// The one exception type of the database layer: carries the server's text,
// and for the log its SQL code and first status code.  A link to the
// server that dropped carries the program's own text instead (the
// client library's is English and names sockets), the library's in the
// detail.
class DbError : public zem::Error {
  public:
    explicit DbError(const QString &text, int sqlCode = 0, long gdsCode = 0)
        : zem::Error(Kind::Database, text, codes(sqlCode, gdsCode)), sqlCode_(sqlCode),
          gdsCode_(gdsCode) {}
    // The connection to the server was lost; `serverText` is the client
    // library's text of it.
    static DbError connectionLost(const QString &serverText, int sqlCode, long gdsCode);
    // What the user reads when the link to the server dropped.
    static QString connectionLostText();
    int sqlCode() const { return sqlCode_; }
    // First ISC status code of the failure (isc_lock_conflict and so on), 0 when unknown.
    long gdsCode() const { return gdsCode_; }
    // A row or table held by another transaction (no-wait lock conflicts, deadlocks).
    bool isLockConflict() const;
    // A unique index refused the row (also when the row it met is not committed yet).
    bool isUniqueViolation() const;
    // The link to the server dropped (a read or write on the connection
    // failed, or the server shut the attachment down): whether the server
    // did what was last asked of it is not known.
    bool isConnectionLost() const;

  private:
    DbError(const QString &text, const QString &detail, int sqlCode, long gdsCode)
        : zem::Error(Kind::Database, text, detail), sqlCode_(sqlCode), gdsCode_(gdsCode),
          lost_(true) {}
    static QString codes(int sqlCode, long gdsCode);

    int sqlCode_;
    long gdsCode_;
    bool lost_ = false;
};

} // namespace fb
