// The desktop that the program runs on: our tray presence on the session bus and
// the X server, and the X server's answers.
#pragma once

#include "desktop/Desktop.h"

#include <memory>

class QAbstractNativeEventFilter;

class SystemDesktop : public Desktop {
public:
    // `screen`: the X screen that the start's display names.
    explicit SystemDesktop(int screen = 0);
    ~SystemDesktop() override;
    Tray* makeTray(const QIcon& icon, const QString& toolTip, int answerMs,
                   QObject* parent) override;
    bool windowManagerRunning() override;
    bool restoresOnANewSurface() override;
    bool minimised(unsigned long window) override;
    void mapNormallyNext(unsigned long window) override;
    void bringToUser(unsigned long window, const QByteArray& startupId) override;
    QByteArray xsettings() override;
    void followWithdrawal(std::function<unsigned long()> window, std::function<void()> withdrawn,
                          std::function<void()> statesChanged) override;

private:
    std::unique_ptr<QAbstractNativeEventFilter> m_withdrawal;
};
