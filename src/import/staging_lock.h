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
// it go, and a second workstation is refused at once.  A session already
// holding it (the review opened by its own import) takes it again freely.
class StagingLock {
  public:
    explicit StagingLock(Session &session);
    ~StagingLock();
    StagingLock(const StagingLock &) = delete;
    StagingLock &operator=(const StagingLock &) = delete;

    // False when another workstation holds the lock.  A database without
    // the register (or any failure other than the row being held) cannot
    // be locked and lets the work go on, as it did before the lock.
    bool held() const { return held_; }

  private:
    Session &session_;
    std::unique_ptr<fb::Database> own_;
    bool held_ = true;
    bool outer_ = false; // this object took the lock for its session
};

// Why an import or a review save was refused.
QString stagingBusyMessage();

} // namespace zem
