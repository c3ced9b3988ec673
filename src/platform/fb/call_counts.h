#pragma once
#include <QtGlobal>

namespace fb {

// Calls made through the client library by every query of the process:
// statement executions, cursor opens and row fetches.  Against a server
// each execution and open is a round trip, fetches one per packet of rows
// the client library prefetches; kept always on (three relaxed counters)
// so that a benchmark can print them per job.
struct CallCounts {
    quint64 executions = 0;
    quint64 opens = 0;
    quint64 fetches = 0;
    quint64 total() const { return executions + opens + fetches; }
};

CallCounts callCounts();
void resetCallCounts();

namespace detail {
void countExecution();
void countOpen();
void countFetch();
} // namespace detail

} // namespace fb
