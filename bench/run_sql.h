#pragma once
#include "core/session.h"

namespace zem::bench {

// Runs one statement of the benchmark's own (a floor, a reset) and commits.
inline void runAndCommit(Session &s, const char *sql) {
    s.run(QString::fromLatin1(sql));
    s.commit();
}

} // namespace zem::bench
