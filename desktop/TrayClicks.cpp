/*
 * Remembers one unpaired press and the last Activate, so that a later click can be paired or
 * swallowed.
 */
#include "desktop/TrayClicks.h"

bool TrayClicks::activated(Kind kind, std::int64_t nowMs) {
    if (kind == Kind::Activate) {
        const bool again = m_activated && nowMs - m_activatedAt <= m_intervalMs;
        m_activated = true;
        // Stamped even when swallowed, so with 400 ms, Activates at 0, 300 and 600 restore once.
        m_activatedAt = nowMs;
        m_pending = false;
        return !again;
    }
    if (kind == Kind::DoubleClick) {
        m_pending = false;
        return true;
    }
    if (kind == Kind::Other) {
        m_pending = false;
        return false;
    }
    if (m_pending && m_pendingKind == kind && nowMs - m_pendingAt <= m_intervalMs) {
        m_pending = false;
        return true;
    }
    m_pending = true;
    m_pendingKind = kind;
    m_pendingAt = nowMs;
    return false;
}
