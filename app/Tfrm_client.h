// Tfrm_client: the one client window. It reads controls, calls the core and writes
// controls; the logic lives in update/ and settings/. The window, its parts and its
// handlers keep their contract names (see the glossary in docs/architecture.md);
// what this program adds follows Qt's style.
#pragma once

#include "TNMHTTP.h"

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
class NetworkFollower;
class TrayPresence;

// What the window needs from outside; main() gives the system's parts, tests their
// own. Every part is there, so the window never asks whether one is.
struct ClientEnvironment {
    ClientEnvironment(InterfaceList& interfaces, HostResolver& resolver, AutostartStore& autostart)
        : interfaces(interfaces), resolver(resolver), autostart(autostart) {}

    QByteArray updateHost;
    int port = 0;
    QString webHost;
    // The design's times; tests give shorter ones where a timer's length matters.
    int timeOut = 5000;           // each wait of the exchange
    int exchangeLimitMs = 60000;  // the whole exchange, repeats included
    int cycleIntervalMs = 600000; // Timer1
    int saveDelayMs = 1000;       // TimerSave
    int networkGapMs = 60000;     // at least this between two cycles that network changes ask for
    InterfaceList& interfaces;
    HostResolver& resolver;
    AutostartStore& autostart;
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
    // The tray icon: Qt's or our StatusNotifierItem, whichever the desktop shows.
    TrayPresence* TrayIcon1;
    GroupBox* GroupBox3;
    QLabel* LabelStatus; // a StatusLine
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
    void watchForALateWindowManager();

    // An outcome (a result, an error, a save) or a passing step of the exchange.
    enum class Progress { Outcome, Step };
    void setStatusText(const QString& text, Progress progress = Progress::Outcome);

    ClientEnvironment m_env;
    NetworkFollower* m_network = nullptr;
    // The first activation has been handled (or is running): its work runs once.
    bool Activated = false;
    bool m_centred = false;
    // The user (or Start Minimized) asked for the tray, and has not asked back.
    bool m_wantsTray = false;
    // The user asked for the window back, and it has not been on screen since.
    bool m_restoring = false;
    // A minimise sent while no window manager runs: repeated once one does.
    QTimer* m_lateWindowManager = nullptr;
    int m_lateWindowManagerTicks = 0; // its checks so far, bounded
    double m_scale = 1.0;
};

// Writes LabelLocalIP from one entry unless it is a loopback entry.
struct InterfaceEntry;
void ShowInterfaceAddress(const InterfaceEntry& entry);
