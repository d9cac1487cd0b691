/*
 * Keeps one due time that each change sets anew and a successful fire clears, noting when it
 * fired.
 */
#include "update/ChangeCoalescer.h"

#include <algorithm>

void ChangeCoalescer::changed(qint64 nowMs) {
    qint64 due = nowMs + m_settleMs;
    if (m_lastFired)
        due = std::max(due, *m_lastFired + m_minGapMs);
    m_due = due;
}

bool ChangeCoalescer::fire(qint64 nowMs) {
    if (!m_due || nowMs < *m_due)
        return false;
    m_due.reset();
    m_lastFired = nowMs;
    return true;
}
