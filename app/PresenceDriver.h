// Carries out WindowPresence's actions on the window: it gathers the facts (what the
// window is, what the tray can do, whether a window manager runs), puts them to the
// core with the time, and shows, minimises or hides the window as the core says,
// asking again at every tick while the core waits.
#pragma once

#include "desktop/WindowPresence.h"

#include <QObject>
#include <QTimer>

class Desktop;
class QWidget;
class Tray;

class PresenceDriver : public QObject {
    Q_OBJECT
public:
    PresenceDriver(QWidget& window, Tray& tray, Desktop& desktop, int lateWindowManagerMs);

    // To the tray (Start Minimized); without a usable icon, minimised on the taskbar.
    void toTray();
    // The tray's icon asks for the window.
    void restoreAsked();
    // The tray's usable() or settling() may have changed.
    void trayChanged();
    // The window's state changed while it is mapped.
    void stateChanged();
    // The window is on screen as a normal window.
    void exposedNormally() {
        m_unanswered.stop();
        m_presence.exposedNormally();
    }
    // The window manager let the window go.
    void withdrawn();
    // The window manager wrote the window's states.
    void statesChanged();

private:
    WindowPresence::Facts facts() const;
    bool minimised() const;
    void carryOut(WindowPresence::Action action);

    QWidget& m_window;
    Tray& m_tray;
    Desktop& m_desktop;
    WindowPresence m_presence;
    QTimer m_tick;
    // Runs only after a show of ours, until the window is on screen.
    QTimer m_unanswered;
};
