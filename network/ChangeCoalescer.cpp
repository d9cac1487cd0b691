/*
 * Changes move a single due time, and firing it starts the gap.
 */
#include "network/ChangeCoalescer.h"

#include <algorithm>

void ChangeCoalescer::changed(std::int64_t nowMs) {
    std::int64_t due = nowMs + m_settleMs;
    // With 3000 and 60000, after firing at 10000, a change at 20000 is due at 70000.
    if (m_lastFired)
        due = std::max(due, *m_lastFired + m_minGapMs);
    m_due = due;
}

bool ChangeCoalescer::fire(std::int64_t nowMs) {
    if (!m_due || nowMs < *m_due)
        return false;
    m_due.reset();
    m_lastFired = nowMs;
    return true;
}
