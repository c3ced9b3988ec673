#pragma once
// Backup and restore as the screen calls them, reduced to their outcome
// and the text the screen would show on a failure, for tests that only
// need the outcome.
#include "admin/backup_restore.h"

namespace zem::test {

inline bool backupTo(Session &s, const QString &gdk, ServiceLineSink onLine, QString *error) {
    const BatchResult r = backupDatabase(s, gdk, std::move(onLine));
    if (r.outcome == Outcome::Failed)
        *error = r.message;
    return r.done();
}

inline Outcome restoreFrom(Session &s, const QString &gdk, const RestoreOptions &options,
                           QString *error) {
    const RestoreResult r = restoreDatabase(s, gdk, options);
    if (r.outcome == Outcome::Failed)
        *error = r.message;
    return r.outcome;
}

} // namespace zem::test
