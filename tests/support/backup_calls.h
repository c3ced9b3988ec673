#pragma once
// Backup and restore as the screen calls them, reduced to true/false and
// the text the screen would show, for tests that only need the outcome.
#include "admin/backup_restore.h"

namespace zem::test {

inline bool backupTo(Session &s, const QString &gdk, ServiceLineSink onLine, QString *error) {
    try {
        backupDatabase(s, gdk, std::move(onLine));
        return true;
    } catch (const Error &e) {
        *error = e.text();
        return false;
    }
}

inline RestoreOutcome restoreFrom(Session &s, const QString &gdk, const RestoreOptions &options,
                                  QString *error) {
    const RestoreResult r = restoreDatabase(s, gdk, options);
    if (r.outcome == RestoreOutcome::Failed)
        *error = r.message;
    return r.outcome;
}

} // namespace zem::test
