#include "desktop/WindowPresence.h"

using Action = WindowPresence::Action;

Action WindowPresence::minimise(bool afresh) {
    m_minimising = true;
    if (afresh)
        m_reminimises = 0;
    return Action::Minimise;
}

Action WindowPresence::hide() {
    m_minimising = false;
    m_waitUntil = -1;
    m_settling = Action::None;
    return Action::Hide;
}

Action WindowPresence::toTray(const Facts& facts, int64_t nowMs) {
    m_wish = Wish::Tray;
    m_restoring = false;
    if (facts.trayUsable)
        return hide();
    // Without an icon the user could never get back: the taskbar until one shows.
    // With no window manager yet (a login race) nobody takes the minimise, so it is
    // sent again when one comes, within a bound.
    if (!facts.windowManager)
        m_waitUntil = nowMs + m_lateWindowManagerMs;
    return facts.shown == Shown::Minimised ? Action::None : minimise(true);
}

Action WindowPresence::restoreAsked(const Facts& facts) {
    m_wish = Wish::Screen;
    // A window on screen already is only raised: no restore waits for its map, and
    // the next minimise is the user's own, never undone as a stale hint.
    m_restoring = facts.shown != Shown::Normal;
    m_reshows = 0;
    m_remaps = 0;
    m_minimising = false;
    m_waitUntil = -1;
    m_settling = Action::None;
    return Action::Show;
}

Action WindowPresence::withdrawn(const Facts& facts) {
    if (facts.mapAwaited)
        return Action::None;
    if (m_wish == Wish::Screen) {
        m_restoring = true;
        m_reshows = 0;
        return Action::Show;
    }
    if (facts.trayUsable)
        return hide();
    return minimise(true);
}

Action WindowPresence::trayChanged(const Facts& facts) {
    if (m_wish != Wish::Tray)
        return Action::None;
    if (facts.shown != Shown::Hidden && facts.trayUsable)
        return hide();
    // The icon went while the window was in the tray: back where the user finds it.
    if (facts.shown == Shown::Hidden && !facts.trayUsable && !facts.traySettling)
        return minimise(true);
    return Action::None;
}

Action WindowPresence::stateReported(const Facts& facts) {
    m_settling = Action::None;
    m_elsewhere = facts.shown != Shown::Hidden && facts.elsewhere;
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
        m_minimising = false;
        m_wish = Wish::Tray;
        return facts.trayUsable ? settleOn(Action::Hide) : Action::None;
    }
    // Our minimise mapped as a normal window: a window manager that was still taking
    // the window out of the tray when it came maps it as it had it. Sent again, a few
    // times; one that insists leaves the window on screen, where the user has it.
    if (m_minimising && m_wish == Wish::Tray && facts.windowManager && !waiting()) {
        if (m_reminimises < kReshows) {
            ++m_reminimises;
            minimise(false);
            return settleOn(Action::Minimise);
        }
        m_minimising = false;
    }
    // Back from the taskbar, unless it is our own minimise that nobody has taken yet.
    if (!waiting())
        m_wish = Wish::Screen;
    return Action::None;
}

Action WindowPresence::settleOn(Action action) {
    m_settling = action;
    return Action::Settle;
}

Action WindowPresence::settled(const Facts& facts) {
    const Action decided = m_settling;
    m_settling = Action::None;
    if (decided == Action::Hide && facts.shown == Shown::Minimised)
        return trayChanged(facts);
    // A minimise sent again only if the window is still normal then.
    if (decided == Action::Minimise && facts.shown == Shown::Normal)
        return Action::Minimise;
    return Action::None;
}

Action WindowPresence::statesWritten(const Facts& facts) {
    if (m_elsewhere && facts.shown == Shown::Minimised)
        return stateReported(facts);
    return Action::None;
}

Action WindowPresence::showUnanswered(const Facts& facts) {
    // Only where the user has the window on screen, and a few times: a window
    // manager that never maps it leaves it where it is.
    if (m_wish != Wish::Screen || facts.shown != Shown::Normal || m_remaps >= kReshows)
        return Action::None;
    ++m_remaps;
    m_restoring = true;
    return Action::Remap;
}

Action WindowPresence::tick(const Facts& facts, int64_t nowMs) {
    if (!waiting())
        return Action::None;
    // Bounded: a desktop without any window manager keeps the window shown.
    if (m_wish != Wish::Tray || facts.shown == Shown::Hidden || nowMs >= m_waitUntil) {
        m_waitUntil = -1;
        return Action::None;
    }
    if (facts.trayUsable)
        return hide();
    if (facts.windowManager) {
        m_waitUntil = -1;
        return minimise(true);
    }
    return Action::Wait;
}
