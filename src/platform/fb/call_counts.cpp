/*
 * Keeps three process-wide counters that detail::countExecution, countOpen and countFetch bump.
 * callCounts reads them, and resetCallCounts zeroes them between jobs. Relaxed ordering keeps each
 * count exact. The three loads are separate, though, so a snapshot taken while queries run may
 * pair values from slightly different moments.
 */
#include "call_counts.h"
#include <atomic>

namespace fb {

namespace {
std::atomic<quint64> executions{0}, opens{0}, fetches{0};
} // namespace

CallCounts callCounts() {
    CallCounts c;
    c.executions = executions.load(std::memory_order_relaxed);
    c.opens = opens.load(std::memory_order_relaxed);
    c.fetches = fetches.load(std::memory_order_relaxed);
    return c;
}

void resetCallCounts() {
    executions.store(0, std::memory_order_relaxed);
    opens.store(0, std::memory_order_relaxed);
    fetches.store(0, std::memory_order_relaxed);
}

namespace detail {
void countExecution() {
    executions.fetch_add(1, std::memory_order_relaxed);
}
void countOpen() {
    opens.fetch_add(1, std::memory_order_relaxed);
}
void countFetch() {
    fetches.fetch_add(1, std::memory_order_relaxed);
}
} // namespace detail

} // namespace fb
