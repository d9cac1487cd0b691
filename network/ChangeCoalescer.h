// When a change of the network asks for an extra update: a burst of changes gives one,
// a moment after the burst settles, and extra updates come at most once in a while.
// Time is passed in, so the rule is a table with no clock.
#pragma once

#include <cstdint>

#include <optional>

class ChangeCoalescer {
public:
    ChangeCoalescer(std::int64_t settleMs, std::int64_t minGapMs)
        : m_settleMs(settleMs), m_minGapMs(minGapMs) {}

    // Something changed at `nowMs`: the extra update waits until the changes have
    // been quiet for the settling time, and until the gap since the last one is over.
    void changed(std::int64_t nowMs);
    // When the extra update is due, if one is.
    std::optional<std::int64_t> due() const { return m_due; }
    // The update is due now.
    bool ready(std::int64_t nowMs) const { return m_due && nowMs >= *m_due; }
    // Called when the time has come: true when the update is due now, and then it
    // counts: the next one waits for the gap.
    bool fire(std::int64_t nowMs);
    // The due update sends nothing after all: it is gone, and does not count.
    void drop() { m_due.reset(); }

private:
    std::int64_t m_settleMs;
    std::int64_t m_minGapMs;
    std::optional<std::int64_t> m_due;
    std::optional<std::int64_t> m_lastFired;
};
