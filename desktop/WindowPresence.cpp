#include "desktop/WindowPresence.h"

using Action = WindowPresence::Action;

Action WindowPresence::toTray(const Facts& facts, int64_t nowMs) {
    m_wish = Wish::Tray;
    m_restoring = false;
    if (facts.trayUsable) {
        m_waitUntil = -1;
        return Action::Hide;
    }
    // Without an icon the user could never get back: the taskbar until one shows.
    // With no window manager yet (a login race) nobody takes the minimise, so it is
    // sent again when one comes, within a bound.
    if (!facts.windowManager)
        m_waitUntil = nowMs + m_lateWindowManagerMs;
    return facts.shown == Shown::Minimised ? Action::None : Action::Minimise;
}

Action WindowPresence::restoreAsked(const Facts&) {
    m_wish = Wish::Screen;
    m_restoring = true;
    m_reshows = 0;
    m_waitUntil = -1;
    return Action::Show;
}

Action WindowPresence::trayChanged(const Facts& facts) {
    if (m_wish != Wish::Tray)
        return Action::None;
    if (facts.shown != Shown::Hidden && facts.trayUsable) {
        m_waitUntil = -1;
        return Action::Hide;
    }
    // The icon went while the window was in the tray: back where the user finds it.
    if (facts.shown == Shown::Hidden && !facts.trayUsable && !facts.traySettling)
        return Action::Minimise;
    return Action::None;
}

Action WindowPresence::stateReported(const Facts& facts) {
    if (facts.shown == Shown::Hidden)
        return Action::None;
    if (facts.shown == Shown::Minimised && m_restoring) {
        // The user asked for the window and the window manager mapped it minimised (a
        // stale hint taken at its word): shown again, never turned into a hide. A
        // window manager that insists leaves it on the taskbar, still reachable.
        if (m_reshows < kReshows) {
            ++m_reshows;
            return Action::Show;
        }
        m_restoring = false;
        return Action::None;
    }
    if (facts.shown == Shown::Minimised) {
        m_wish = Wish::Tray;
        return facts.trayUsable ? Action::Hide : Action::None;
    }
    // Back from the taskbar, unless it is our own minimise that nobody has taken yet.
    if (!waiting())
        m_wish = Wish::Screen;
    return Action::None;
}

Action WindowPresence::tick(const Facts& facts, int64_t nowMs) {
    if (!waiting())
        return Action::None;
    // Bounded: a desktop without any window manager keeps the window shown.
    if (m_wish != Wish::Tray || facts.shown == Shown::Hidden || nowMs >= m_waitUntil) {
        m_waitUntil = -1;
        return Action::None;
    }
    if (facts.trayUsable) {
        m_waitUntil = -1;
        return Action::Hide;
    }
    if (facts.windowManager) {
        m_waitUntil = -1;
        return Action::Minimise;
    }
    return Action::Wait;
}
