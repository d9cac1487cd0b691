#include "desktop/SystemDesktop.h"

#include "desktop/TrayPresence.h"
#include "desktop/X11.h"
#include "desktop/X11Desktop.h"
#include "network/NetworkFollower.h"

SystemDesktop::SystemDesktop(int screen) { X11::useScreen(screen); }

Tray* SystemDesktop::makeTray(const QIcon& icon, const QString& toolTip, int answerMs,
                              QObject* parent) {
    return new TrayPresence(icon, toolTip, parent, answerMs);
}

NetworkNews* SystemDesktop::followNetwork(int settleMs, int minGapMs, QObject* parent) {
    return new NetworkFollower(parent, settleMs, minGapMs);
}

bool SystemDesktop::windowManagerRunning() { return X11Desktop::windowManagerRunning(); }

bool SystemDesktop::restoresOnANewSurface() { return X11::display() == X11::Display::Wayland; }

void SystemDesktop::mapNormallyNext(unsigned long window) { X11Desktop::mapNormallyNext(window); }

void SystemDesktop::bringToUser(unsigned long window, const QByteArray& startupId) {
    X11Desktop::bringToUser(window, startupId);
}
