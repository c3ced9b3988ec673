#pragma once
#include "platform/fb/database.h"
#include <memory>

namespace zem {

class Session;

// The upgrades are one for every workstation sharing the database: two run
// at once would run the same steps twice, the slower writing back an older
// state or dropping and re-creating a table (S_PRD_TEMP, CADNHI) under the
// other.  So one workstation at a time: the lock is a reserved row of the
// sheet register, held on an attachment of its own, never committed, so
// that the steps' own commits do not let it go.
class UpgradeLock {
  public:
    explicit UpgradeLock(Session &session);
    ~UpgradeLock(); // lets the lock go (the reserved row is rolled back)
    UpgradeLock(const UpgradeLock &) = delete;
    UpgradeLock &operator=(const UpgradeLock &) = delete;

    // Tries once to take the lock: true when this object holds it, false
    // when another workstation does.  Any other failure throws fb::DbError.
    bool tryTake();

  private:
    Session &session_;
    std::unique_ptr<fb::Database> own_;
};

// Creates the sheet register, which carries the lock, in a database too
// old to have it.  Committed on its own before any lock can be taken, so
// two workstations may run it at the same moment: the one that finds the
// table made by the other goes on.
void ensureSheetRegister(Session &session);

} // namespace zem
