#pragma once
#include "platform/fb/database.h"
#include <memory>

namespace zem {

class Session;

// The staging table is one for every workstation sharing the database: an
// import empties it and moves what it staged, the duplicate review's save
// moves and empties it.  Two of them at once would move each other's lines
// twice, or empty out lines held back for a review under way.  So one
// workstation at a time: the lock is a reserved row of the sheet register,
// held on an attachment of its own so that the import's commits do not let
// it go, and a second workstation is refused at once.
//
// The lock fails closed: when it cannot be taken for any reason other than
// another holder, the constructor throws the database's error and nothing
// is done.  Only a database without the register (one not upgraded yet)
// lets the work go on without it.  A holder whose workstation died is let
// go when the server notices the dead link (its keep-alive, see
// fb::Database::connect), and the holder names itself (workstation, user)
// to the others through a context variable of its attachment, which the
// server's monitoring tables show.
class StagingLock {
  public:
    explicit StagingLock(Session &session); // throws fb::DbError
    ~StagingLock();
    StagingLock(const StagingLock &) = delete;
    StagingLock &operator=(const StagingLock &) = delete;

    // False when another workstation holds the lock.
    bool held() const { return held_; }
    // Why the work was refused: the busy text, with the holder and since
    // when it holds the lock when the server tells.
    const QString &refusal() const { return refusal_; }
    // Lets go of the lock before the object ends (before the review opens,
    // whose save takes it again).
    void release();

  private:
    void takeOrRefuse();

    std::unique_ptr<fb::Database> own_;
    bool held_ = true;
    QString refusal_;
};

// Why an import or a review save was refused.
QString stagingBusyMessage();

} // namespace zem
