/*
 * Passes the questions about windows and the X server straight on to the X11 helpers, after the
 * constructor has told them which screen to use. The one thing held between calls is the native
 * event filter from followWithdrawal(), which the destructor takes off the application again.
 */
#include "desktop/SystemDesktop.h"

#include "desktop/TrayPresence.h"
#include "desktop/x11/X11.h"
#include "desktop/x11/X11Desktop.h"

#include <QAbstractNativeEventFilter>
#include <QGuiApplication>

SystemDesktop::SystemDesktop(int screen) { X11::useScreen(screen); }

SystemDesktop::~SystemDesktop() {
    // qApp is null once the application object has gone, and then there is nothing to take the
    // filter from.
    if (m_withdrawal && qApp)
        qApp->removeNativeEventFilter(m_withdrawal.get());
}

void SystemDesktop::followWithdrawal(std::function<unsigned long()> window,
                                     std::function<void()> withdrawn,
                                     std::function<void()> statesChanged) {
    // Off X11 the callbacks are dropped and never run.
    if (X11::display() != X11::Display::X11 || !qApp)
        return;
    // A second call replaces the first watch: the old filter leaves the application before the
    // assignment below destroys it.
    if (m_withdrawal)
        qApp->removeNativeEventFilter(m_withdrawal.get());
    m_withdrawal = X11Desktop::withdrawalWatch(std::move(window), std::move(withdrawn),
                                               std::move(statesChanged));
    // The application does not own the filter, so m_withdrawal must keep it alive while it is
    // installed.
    qApp->installNativeEventFilter(m_withdrawal.get());
}

Tray* SystemDesktop::makeTray(const QIcon& icon, const QString& toolTip, int answerMs,
                              QObject* parent) {
    // No pointer to the tray is kept here.
    return new TrayPresence(icon, toolTip, parent, answerMs);
}

bool SystemDesktop::windowManagerRunning() { return X11Desktop::windowManagerRunning(); }

bool SystemDesktop::restoresOnANewSurface() { return X11::display() == X11::Display::Wayland; }

bool SystemDesktop::minimised(unsigned long window) { return X11Desktop::minimised(window); }

void SystemDesktop::mapNormallyNext(unsigned long window) { X11Desktop::mapNormallyNext(window); }

void SystemDesktop::bringToUser(unsigned long window, const QByteArray& startupId) {
    X11Desktop::bringToUser(window, startupId);
}

QByteArray SystemDesktop::xsettings() { return X11Desktop::xsettings(); }
