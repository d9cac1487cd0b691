// Tfrm_client: the one client window. It reads controls, calls the core and writes
// controls; the logic lives in update/ and settings/. The window, its parts and its
// handlers keep their contract names (see the glossary in docs/architecture.md);
// what this program adds follows Qt's style.
#pragma once

#include "app/StatusLine.h"
#include "desktop/WindowPresence.h"
#include "ground/Timings.h"
#include "update/TNMHTTP.h"

#include <QMainWindow>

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
class NetworkNews;
class Tray;

// What the window needs from outside; main() gives the system's parts, tests their
// own. Every part is there, so the window never asks whether one is.
struct ClientEnvironment {
    ClientEnvironment(InterfaceList& interfaces, HostResolver& resolver, AutostartStore& autostart,
                      Desktop& desktop)
        : interfaces(interfaces), resolver(resolver), autostart(autostart), desktop(desktop) {}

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

    void UpdateDns();
    void ProbeLocalAddress();

    // Hides the program to the tray; without a tray host it stays minimised on the
    // taskbar, and goes to the tray as soon as one shows its icon.
    void hideToTray();
    void restoreFromTray();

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
    void buildControls();
    void buildMenu();
    void restartSaveCountdown();
    void centreOnDesktop();
    void trayChanged();
    // What the window is and what the tray can do, for the presence's decisions.
    WindowPresence::Facts presenceFacts() const;
    void carryOut(WindowPresence::Action action);

    // An outcome (a result, an error, a save) or a passing step of the exchange.
    enum class Progress { Outcome, Step };
    void setStatusText(const QString& text, Progress progress = Progress::Outcome);

    ClientEnvironment m_env;
    NetworkNews* m_network = nullptr;
    // The first activation has been handled (or is running): its work runs once.
    bool Activated = false;
    bool m_centred = false;
    // Where the window should be; it asks for ticks while it waits for a window manager.
    WindowPresence m_presence;
    QTimer* m_presenceTick = nullptr;
    double m_scale = 1.0;
};

// Writes LabelLocalIP from one entry unless it is a loopback entry.
struct InterfaceEntry;
void ShowInterfaceAddress(const InterfaceEntry& entry);
