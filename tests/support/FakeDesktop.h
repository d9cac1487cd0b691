// A desktop that a test sets up: a tray whose icon is shown or not as the test says,
// and a window manager that runs or not. Nothing
// here talks to a bus, the kernel or an X server.
#pragma once

#include "desktop/Desktop.h"

#include <QList>
#include <QPair>
#include <QPointer>

class FakeTray : public Tray {
public:
    FakeTray(const QIcon& icon, const QString& toolTip, QObject* parent)
        : Tray(parent), m_icon(icon), m_toolTip(toolTip) {}

    bool usable() const override { return m_usable; }
    bool settling() const override { return m_settling; }
    void releaseXEmbedIcon() override { released = true; }
    void withdraw() override { withdrawn = true; }
    QIcon icon() const override { return m_icon; }
    QString toolTip() const override { return m_toolTip; }

    // The test's facts: an icon shown (or not), the choice still open (or not).
    void set(bool usable, bool settling = false) {
        m_usable = usable;
        m_settling = settling;
        emit changed();
    }
    // The user's double click on the icon.
    void activate() { emit restoreRequested(); }

    bool released = false;
    bool withdrawn = false;

private:
    QIcon m_icon;
    QString m_toolTip;
    bool m_usable = false;
    bool m_settling = false;
};

class FakeDesktop : public Desktop {
public:
    Tray* makeTray(const QIcon& icon, const QString& toolTip, int answerMs,
                   QObject* parent) override {
        trayAnswerMs = answerMs;
        tray = new FakeTray(icon, toolTip, parent);
        return tray;
    }
    bool windowManagerRunning() override { return windowManager; }
    bool restoresOnANewSurface() override { return newSurface; }
    bool minimised(unsigned long) override { return !elsewhere; }
    void mapNormallyNext(unsigned long) override { ++normalMaps; }
    void bringToUser(unsigned long window, const QByteArray& startupId) override {
        broughtToUser << qMakePair(window, startupId);
    }
    QByteArray xsettings() override { return xsettingsBytes; }
    void followWithdrawal(std::function<unsigned long()>, std::function<void()> withdrawn,
                          std::function<void()> statesChanged) override {
        m_withdrawn = std::move(withdrawn);
        m_statesChanged = std::move(statesChanged);
    }
    // The window manager writes the window's states: `elsewhere` as they say now.
    void writeStates(bool nowElsewhere) {
        elsewhere = nowElsewhere;
        if (m_statesChanged)
            m_statesChanged();
    }
    // The window manager lets the window go.
    void withdraw() {
        if (m_withdrawn)
            m_withdrawn();
    }

    std::function<void()> m_withdrawn;
    std::function<void()> m_statesChanged;
    QPointer<FakeTray> tray;
    int trayAnswerMs = 0;
    bool windowManager = true;
    bool newSurface = false;
    // The window that Qt takes for minimised is only on another workspace.
    bool elsewhere = false;
    int normalMaps = 0;
    QList<QPair<unsigned long, QByteArray>> broughtToUser;
    // The desktop's XSETTINGS as the test publishes them.
    QByteArray xsettingsBytes;
};
