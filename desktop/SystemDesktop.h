// The desktop that the program runs on: our tray presence on the session bus and
// the X server, the kernel's and the login manager's news, the X server's answers.
#pragma once

#include "desktop/Desktop.h"

class SystemDesktop : public Desktop {
public:
    // `screen`: the X screen that the start's display names.
    explicit SystemDesktop(int screen = 0);
    Tray* makeTray(const QIcon& icon, const QString& toolTip, int answerMs,
                   QObject* parent) override;
    NetworkNews* followNetwork(int settleMs, int minGapMs, QObject* parent) override;
    bool windowManagerRunning() override;
    bool restoresOnANewSurface() override;
    void mapNormallyNext(unsigned long window) override;
    void bringToUser(unsigned long window, const QByteArray& startupId) override;
};
