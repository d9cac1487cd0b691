#include "SystemDesktop.h"

#include "NetworkFollower.h"
#include "TrayPresence.h"
#include "X11Desktop.h"

Tray* SystemDesktop::makeTray(const QIcon& icon, const QString& toolTip, int answerMs,
                              QObject* parent) {
    return new TrayPresence(icon, toolTip, parent, answerMs);
}

NetworkNews* SystemDesktop::followNetwork(int settleMs, int minGapMs, QObject* parent) {
    return new NetworkFollower(parent, settleMs, minGapMs);
}

bool SystemDesktop::windowManagerRunning() { return X11Desktop::windowManagerRunning(); }

void SystemDesktop::mapNormallyNext(unsigned long window) { X11Desktop::mapNormallyNext(window); }
