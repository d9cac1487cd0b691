// When a change of the network asks for an extra update: a burst of changes gives one,
// a moment after the burst settles, and extra updates come at most once in a while.
// Time is passed in, so the rule is a table with no clock.
#pragma once

#include <QtGlobal>

#include <optional>

class ChangeCoalescer {
public:
    ChangeCoalescer(qint64 settleMs, qint64 minGapMs)
        : m_settleMs(settleMs), m_minGapMs(minGapMs) {}

    // Something changed at `nowMs`: the extra update waits until the changes have
    // been quiet for the settling time, and until the gap since the last one is over.
    void changed(qint64 nowMs);
    // When the extra update is due, if one is.
    std::optional<qint64> due() const { return m_due; }
    // The update is due now.
    bool ready(qint64 nowMs) const { return m_due && nowMs >= *m_due; }
    // Called when the time has come: true when the update is due now, and then it
    // counts: the next one waits for the gap.
    bool fire(qint64 nowMs);
    // The due update sends nothing after all: it is gone, and does not count.
    void drop() { m_due.reset(); }

private:
    qint64 m_settleMs;
    qint64 m_minGapMs;
    std::optional<qint64> m_due;
    std::optional<qint64> m_lastFired;
};
