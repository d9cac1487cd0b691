// Tfrm_client: the one client window. It reads controls, calls the core and writes
// controls; the logic lives in update/ and settings/. The window, its parts and its
// handlers keep their contract names (see the glossary in docs/architecture.md);
// what this program adds follows Qt's style.
#pragma once

#include "app/StatusLine.h"
#include "app/UpdateCycle.h"
#include "ground/Timings.h"
#include "update/TNMHTTP.h"

#include <QMainWindow>

#include <memory>

class AutostartStore;
class HostResolver;
class InterfaceList;
class QAction;
class QCheckBox;
class GroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QTimer;
class Desktop;
class DesktopLook;
class NetworkNews;
class NetworkNewsSource;
class PendingSave;
class PresenceDriver;
struct Options;
class Tray;

// What the window needs from outside; main() gives the system's parts, tests their
// own. Every part is there, so the window never asks whether one is.
struct ClientEnvironment {
    ClientEnvironment(InterfaceList& interfaces, HostResolver& resolver, AutostartStore& autostart,
                      Desktop& desktop, NetworkNewsSource& network)
        : interfaces(interfaces), resolver(resolver), autostart(autostart), desktop(desktop),
          network(network) {}

    QByteArray updateHost;
    int port = 0;
    QString webHost;
    // The design's times (Timings.h); tests give shorter ones where a timer's length matters.
    int timeOut = Timings::kWaitMs;
    int exchangeLimitMs = Timings::kExchangeLimitMs;
    int cycleIntervalMs = Timings::kCycleIntervalMs; // Timer1
    int saveDelayMs = Timings::kSaveDelayMs;         // TimerSave
    int networkSettleMs = Timings::kNetworkSettleMs;
    int networkGapMs = Timings::kNetworkGapMs;
    int trayAnswerMs = Timings::kTrayAnswerMs;
    int lateWindowManagerMs = Timings::kLateWindowManagerMs;
    InterfaceList& interfaces;
    HostResolver& resolver;
    AutostartStore& autostart;
    Desktop& desktop;
    NetworkNewsSource& network;
};

class Tfrm_client;
extern Tfrm_client* frm_client;

// (contract name)
class Tfrm_client : public QMainWindow {
    Q_OBJECT
public:
    // `appDir`: the program's folder as the file system names it, with its trailing "/".
    Tfrm_client(const ClientEnvironment& environment, QByteArray appDir, QWidget* parent = nullptr);
    ~Tfrm_client() override;

    // Contract names from here to the handlers.
    QByteArray AppDir;

    TNMHTTP* NMHTTP1;
    QTimer* Timer1;
    GroupBox* GroupBox1;
    QLineEdit* EditName;
    QLabel* Label1;
    QLabel* Label2;
    QLineEdit* EditPassWord;
    GroupBox* GroupBox2;
    QLabel* LabelLocalIP;
    QLabel* LabelRemoteIP;
    // The tray icon: our StatusNotifierItem or our XEmbed icon, whichever the desktop shows.
    Tray* TrayIcon1;
    GroupBox* GroupBox3;
    StatusLine* LabelStatus;
    QCheckBox* CheckBoxStartMinimize;
    QMenu* File1;
    QAction* Update1;
    QAction* Exit1;
    QMenu* Help1;
    QAction* About1;
    QCheckBox* CheckBoxAutoRun;
    QTimer* TimerSave;
    QLabel* LabelDnsName;

    void Timer1Timer();
    void NMHTTP1Failure(TNMHTTP::CmdType cmd);
    void NMHTTP1Status(const QString& status);
    void FormActivate();
    // Saves once more; main() runs it when the event loop has ended.
    void FormDestroy();
    // What the save's countdown waits to write, written now: the end comes, and what
    // follows may wait on the display. No box, no status line.
    void writeWaitingOptions();
    // The autostart entry starts the program at the next login: "Load on startup"
    // ticked, an entry written for it, and the desktop's switch not off.
    bool startsAtLogin() const;
    void Exit1Click();
    void Update1Click();
    void About1Click();
    void TimerSaveTimer();
    void CheckBoxAutoRunClick();
    void CheckBoxStartMinimizeClick();
    void EditNameChange();
    void EditPassWordChange();
    void NMHTTP1Connect();
    void NMHTTP1Success(TNMHTTP::CmdType cmd);
    void NMHTTP1AboutToSend();

    // One cycle: true when it ran, false when the cycle's rules dropped it.
    bool UpdateDns(UpdateCycle::Asker asker = UpdateCycle::Asker::Menu);
    void ProbeLocalAddress();

    // Hides the program to the tray; without a tray host it stays minimised on the
    // taskbar, and goes to the tray as soon as one shows its icon.
    void hideToTray();
    void restoreFromTray();
    // A later start asked for the window: back from the tray, and with its open
    // boxes to where the user is; `startupId` is that start's launcher token.
    void comeForward(const QByteArray& startupId);

signals:
    // SaveOptions has written the file and the autostart entry.
    void optionsSaved();

protected:
    bool event(QEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;
    void changeEvent(QEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void showEvent(QShowEvent* e) override;

private:
    void LoadOptions();
    void SaveOptions();
    void UpdateAutoRun();
    void restartSaveCountdown();
    // The four controls as a save writes them.
    Options shownOptions() const;
    void centreOnDesktop();
    // The window's text at the application font's size, and the layout with it: at
    // the build, and whenever the desktop's font changes while the program runs.
    void takeTextSize();
    // One of the first activation's triggers, as the cycle's rules take it.
    void take(UpdateCycle::Trigger trigger);

    void setStatusText(const QString& text, UpdateCycle::Event event);

    ClientEnvironment m_env;
    // Every save goes through it, also the one at the program's last moment.
    std::unique_ptr<PendingSave> m_saves;
    NetworkNews* m_network = nullptr;
    // The first activation, the busy rule, the network's asks.
    UpdateCycle m_cycle;
    bool m_centred = false;
    // Where the window should be, carried out on it.
    PresenceDriver* m_presence = nullptr;
    // The desktop's font and palette, followed while the program runs.
    DesktopLook* m_look = nullptr;
};

// Writes LabelLocalIP from one entry unless it is a loopback entry.
struct InterfaceEntry;
void ShowInterfaceAddress(const InterfaceEntry& entry);
