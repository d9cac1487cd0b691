#include "app/PresenceDriver.h"

#include "app/OpenBoxes.h"
#include "desktop/Desktop.h"
#include "ground/Clock.h"
#include "ground/Timings.h"

#include <QPointer>
#include <QWidget>
#include <QWindow>

PresenceDriver::PresenceDriver(QWidget& window, Tray& tray, Desktop& desktop,
                               int lateWindowManagerMs)
    : QObject(&window), m_window(window), m_tray(tray), m_desktop(desktop),
      m_presence(lateWindowManagerMs) {
    m_tick.setInterval(Timings::kPresenceTickMs);
    // Asked at the moment, so that the window gets no platform window before its time.
    // The desktop may outlive the window (a box of the start's after it): its notices
    // then reach nobody.
    const QPointer<PresenceDriver> self(this);
    desktop.followWithdrawal(
        [self] { return self && self->m_window.windowHandle() ? self->m_window.winId() : 0UL; },
        [self] {
            if (self)
                self->withdrawn();
        },
        [self] {
            if (self)
                self->statesChanged();
        });
    connect(&m_tick, &QTimer::timeout, this,
            [this] { carryOut(m_presence.tick(facts(), Clock::nowMs())); });
    m_unanswered.setSingleShot(true);
    m_unanswered.setInterval(Timings::kShowUnansweredMs);
    connect(&m_unanswered, &QTimer::timeout, this, [this] {
        const QWindow* handle = m_window.windowHandle();
        if (m_window.isVisible() && !m_window.isMinimized() && !(handle && handle->isExposed()))
            carryOut(m_presence.showUnanswered(facts()));
    });
}

void PresenceDriver::toTray() { carryOut(m_presence.toTray(facts(), Clock::nowMs())); }

void PresenceDriver::restoreAsked() { carryOut(m_presence.restoreAsked(facts())); }

void PresenceDriver::trayChanged() { carryOut(m_presence.trayChanged(facts())); }

void PresenceDriver::withdrawn() {
    // After the program's own hide the window is hidden already: nothing to do.
    if (!m_window.isVisible())
        return;
    const WindowPresence::Action action = m_presence.withdrawn(facts());
    if (action == WindowPresence::Action::None)
        return;
    // The window manager let go of a window that Qt still takes for shown: Qt hides
    // it too, so that the next show maps it anew and the window manager takes it in.
    m_window.hide();
    carryOut(action);
}

void PresenceDriver::statesChanged() { carryOut(m_presence.statesWritten(facts())); }

void PresenceDriver::stateChanged() { carryOut(m_presence.stateReported(facts())); }

WindowPresence::Facts PresenceDriver::facts() const {
    WindowPresence::Facts facts;
    facts.trayUsable = m_tray.usable();
    facts.traySettling = m_tray.settling();
    facts.windowManager = m_desktop.windowManagerRunning();
    facts.mapAwaited = m_unanswered.isActive();
    // The desktop is asked once: each answer is a few trips to the X server.
    const bool visible = m_window.isVisible();
    const bool minimisedIndeed = visible && minimised();
    facts.elsewhere = visible && m_window.isMinimized() && !minimisedIndeed;
    facts.shown = !visible          ? WindowPresence::Shown::Hidden
                  : minimisedIndeed ? WindowPresence::Shown::Minimised
                                    : WindowPresence::Shown::Normal;
    return facts;
}

bool PresenceDriver::minimised() const {
    // Qt's word, unless the desktop says the window is only on another workspace: a
    // switch of workspace is no wish to see the window in the tray.
    return m_window.isMinimized() &&
           (!m_window.windowHandle() || m_desktop.minimised(m_window.winId()));
}

void PresenceDriver::carryOut(WindowPresence::Action action) {
    QWidget& w = m_window;
    switch (action) {
    case WindowPresence::Action::None:
        break;
    case WindowPresence::Action::Wait:
        // Asked again at every tick until the wait is over.
        m_tick.start();
        break;
    case WindowPresence::Action::Settle:
        // Not inside the state change itself: once it has run.
        QTimer::singleShot(0, this, [this] { carryOut(m_presence.settled(facts())); });
        break;
    case WindowPresence::Action::Remap:
    case WindowPresence::Action::Show: {
        // Only a map of ours waits for its answer: a window out of sight (in the
        // tray), or one mapped anew. One that the toolkit has on screen or
        // minimised is the window manager's to show.
        const bool mapping = !w.isVisible() || action == WindowPresence::Action::Remap;
        if (action == WindowPresence::Action::Remap ||
            (w.isMinimized() && m_desktop.restoresOnANewSurface()))
            w.hide();
        w.setWindowState(w.windowState() & ~Qt::WindowMinimized);
        if (w.windowHandle())
            m_desktop.mapNormallyNext(w.winId());
        w.showNormal();
        w.raise();
        // Not the window under an open box: its activation, late with the map, would
        // reach the window manager after the box's.
        OpenBoxes::activate(w);
        if (mapping)
            m_unanswered.start();
        break;
    }
    case WindowPresence::Action::Minimise:
        // Qt may still take the window for minimised (a request nobody took): out
        // of that state, then in again, so that the request is sent.
        m_unanswered.stop();
        w.setWindowState(w.windowState() & ~Qt::WindowMinimized);
        w.showMinimized();
        break;
    case WindowPresence::Action::Hide:
        m_unanswered.stop();
        OpenBoxes::withdrawWith(&w);
        w.hide();
        break;
    }
    if (!m_presence.waiting())
        m_tick.stop();
    else if (!m_tick.isActive())
        m_tick.start();
}
