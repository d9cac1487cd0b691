#include "Tfrm_client.h"

#include "BenchMoments.h"
#include "ClassicStyle.h"
#include "ClientSettings.h"
#include "Exceptions.h"
#include "GroupBox.h"
#include "IniFile.h"
#include "InterfaceList.h"
#include "LineStack.h"
#include "MenuKeys.h"
#include "NetworkFollower.h"
#include "ProgramIcon.h"
#include "ReplyLines.h"
#include "RequestAddress.h"
#include "SingleLineEdit.h"
#include "StatusLine.h"
#include "Texts.h"
#include "TrayPresence.h"
#include "VelnorApplication.h"
#include "X11Desktop.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDateTime>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QWindow>

#include <algorithm>

Tfrm_client* frm_client = nullptr;

Tfrm_client::Tfrm_client(const ClientEnvironment& environment, QByteArray appDir, QWidget* parent)
    : QMainWindow(parent), m_env(environment) {
    frm_client = this;
    setWindowTitle(QLatin1String(Texts::kCaption));
    setWindowIcon(programIcon());
    // Single fixed border: close box and minimise button, never maximise.
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);

    // The user's text size, in the designed face. The layout was drawn for a
    // 13-pixel text height; whatever font stands in scales every position and size
    // with it, so proportions stay the design's at any size.
    const QFont font = ClassicStyle::windowFont();
    setFont(font);
    const QFontMetrics fm(font);
    m_scale = fm.height() / 13.0;
    // A face wider for its height than the designed one would cut the check boxes'
    // captions: then the layout grows until each fits the room its column gives
    // (126 design pixels, of which 15 are the box and its gap, a few the margins).
    for (const char* caption : {"Start Minimized", "Load on startup"})
        m_scale = std::max(m_scale, (fm.horizontalAdvance(QLatin1String(caption)) + 6) / 111.0);
    // The application's style sizes the check boxes by it.
    setProperty(ClassicStyle::kScaleProperty, m_scale);

    NMHTTP1 = new TNMHTTP(this);
    NMHTTP1->Port = m_env.port;
    NMHTTP1->setResolver(&m_env.resolver);
    connect(NMHTTP1, &TNMHTTP::OnConnect, this, &Tfrm_client::NMHTTP1Connect);
    connect(NMHTTP1, &TNMHTTP::OnStatus, this, &Tfrm_client::NMHTTP1Status);
    connect(NMHTTP1, &TNMHTTP::OnAboutToSend, this, &Tfrm_client::NMHTTP1AboutToSend);
    connect(NMHTTP1, &TNMHTTP::OnSuccess, this, &Tfrm_client::NMHTTP1Success);
    connect(NMHTTP1, &TNMHTTP::OnFailure, this, &Tfrm_client::NMHTTP1Failure);

    Timer1 = new QTimer(this);
    Timer1->setInterval(m_env.cycleIntervalMs);
    connect(Timer1, &QTimer::timeout, this, &Tfrm_client::Timer1Timer);
    Timer1->start();

    // The network under the machine changed (an address, a resume): a cycle as if
    // Timer1 had fired, once the first activation has run its own.
    m_network = new NetworkFollower(this, NetworkFollower::kSettleMs, m_env.networkGapMs);
    connect(m_network, &NetworkFollower::cycleWanted, this, [this] {
        if (Activated)
            Timer1Timer();
    });
    benchMoment("network");

    TimerSave = new QTimer(this);
    TimerSave->setInterval(m_env.saveDelayMs);
    connect(TimerSave, &QTimer::timeout, this, &Tfrm_client::TimerSaveTimer);

    buildControls();
    buildMenu();
    benchMoment("controls");

    TrayIcon1 = new TrayPresence(windowIcon(), QLatin1String(Texts::kCaption), this);
    connect(TrayIcon1, &TrayPresence::restoreRequested, this, &Tfrm_client::restoreFromTray);
    connect(TrayIcon1, &TrayPresence::changed, this, &Tfrm_client::trayChanged);
    benchMoment("tray");

    AppDir = std::move(appDir);
    try {
        LoadOptions();
        benchMoment("options");
        // Hiding at the first activation wants the icon there by then.
        if (CheckBoxStartMinimize->isChecked())
            TrayIcon1->releaseQtIcon();
    } catch (...) {
        // A window that was never built is no window: nothing may reach it later.
        frm_client = nullptr;
        throw;
    }
}

Tfrm_client::~Tfrm_client() {
    NMHTTP1->Abort();
    if (frm_client == this)
        frm_client = nullptr;
}

void Tfrm_client::buildControls() {
    auto s = [this](int v) { return qRound(v * m_scale); };
    auto place = [&](QWidget* w, int left, int top, int width, int height) {
        w->setGeometry(s(left), s(top), s(width), s(height));
    };

    auto* central = new QWidget(this);
    central->setFixedSize(s(263), s(190));
    setCentralWidget(central);

    GroupBox1 = new GroupBox(QStringLiteral("User Information"), central);
    place(GroupBox1, 0, 0, 263, 79);
    Label1 = new QLabel(QStringLiteral("User Name"), GroupBox1);
    Label1->move(s(7), s(16));
    Label1->adjustSize();
    Label2 = new QLabel(QStringLiteral("Password"), GroupBox1);
    Label2->move(s(135), s(16));
    Label2->adjustSize();
    // No more than the options file gives back, so nothing typed is cut off later.
    EditName = new SingleLineEdit(IniFile::kMaxValue, GroupBox1);
    place(EditName, 7, 32, 121, 21);
    EditPassWord = new SingleLineEdit(IniFile::kMaxValue, GroupBox1);
    place(EditPassWord, 135, 32, 121, 21);
    EditPassWord->setEchoMode(QLineEdit::Password);
    CheckBoxStartMinimize = new QCheckBox(QStringLiteral("Start Minimized"), GroupBox1);
    place(CheckBoxStartMinimize, 7, 56, 97, 17);
    CheckBoxAutoRun = new QCheckBox(QStringLiteral("Load on startup"), GroupBox1);
    place(CheckBoxAutoRun, 135, 56, 106, 17);
    // The designed widths fit the designed face; another face may need more, and
    // the row has room up to the next column and the group's edge.
    CheckBoxStartMinimize->resize(
        std::clamp(CheckBoxStartMinimize->sizeHint().width(), s(97), s(135) - s(7) - 1),
        CheckBoxStartMinimize->height());
    CheckBoxAutoRun->resize(
        std::clamp(CheckBoxAutoRun->sizeHint().width(), s(106), s(263) - s(135) - 1),
        CheckBoxAutoRun->height());
    // A screen reader names each edit by its caption.
    Label1->setBuddy(EditName);
    Label2->setBuddy(EditPassWord);

    GroupBox2 = new GroupBox(QStringLiteral("Connection Information"), central);
    place(GroupBox2, 0, 79, 263, 73);
    // Inside the frame: below its caption, clear of its edges.
    auto* stack = new LineStack(GroupBox2, s(13));
    stack->setContentsMargins(s(2), s(15), s(2), s(2));
    LabelDnsName = new QLabel(QStringLiteral("dns Name :"), GroupBox2);
    LabelDnsName->setWordWrap(true);
    LabelRemoteIP = new QLabel(QStringLiteral("Remote IP:"), GroupBox2);
    LabelRemoteIP->setWordWrap(true);
    LabelLocalIP = new QLabel(QStringLiteral("Local IP :"), GroupBox2);
    for (QLabel* l : {LabelDnsName, LabelRemoteIP, LabelLocalIP}) {
        l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        stack->addWidget(l);
    }

    GroupBox3 = new GroupBox(QStringLiteral("Status"), central);
    place(GroupBox3, 0, 152, 263, 38);
    LabelStatus = new StatusLine(GroupBox3);
    place(LabelStatus, 2, 15, 259, 21);

    // Replies, error texts and file paths come from outside: shown as their
    // characters, never read as markup that could fetch or hide anything.
    for (QLabel* l : {Label1, Label2, LabelDnsName, LabelRemoteIP, LabelLocalIP, LabelStatus})
        l->setTextFormat(Qt::PlainText);

    setTabOrder(EditName, EditPassWord);
    setTabOrder(EditPassWord, CheckBoxStartMinimize);
    setTabOrder(CheckBoxStartMinimize, CheckBoxAutoRun);
    EditName->setFocus();

    connect(EditName, &QLineEdit::textChanged, this, &Tfrm_client::EditNameChange);
    connect(EditPassWord, &QLineEdit::textChanged, this, &Tfrm_client::EditPassWordChange);
    connect(CheckBoxStartMinimize, &QCheckBox::toggled, this,
            &Tfrm_client::CheckBoxStartMinimizeClick);
    connect(CheckBoxAutoRun, &QCheckBox::toggled, this, &Tfrm_client::CheckBoxAutoRunClick);
}

void Tfrm_client::buildMenu() {
    menuBar()->setFocusPolicy(Qt::NoFocus);
    File1 = menuBar()->addMenu(QStringLiteral("File"));
    Update1 = File1->addAction(QStringLiteral("Update"));
    Exit1 = File1->addAction(QStringLiteral("Exit"));
    Help1 = menuBar()->addMenu(QStringLiteral("Help"));
    About1 = Help1->addAction(QStringLiteral("About"));
    connect(Update1, &QAction::triggered, this, &Tfrm_client::Update1Click);
    connect(Exit1, &QAction::triggered, this, &Tfrm_client::Exit1Click);
    connect(About1, &QAction::triggered, this, &Tfrm_client::About1Click);
    // The captions carry no access character, so the menus' keys are set here;
    // in an edit they come first, so no letter is typed instead.
    MenuKeys::attach(menuBar(), File1,
                     {QKeySequence(Qt::ALT | Qt::Key_F), QKeySequence(Qt::Key_F10)});
    MenuKeys::attach(menuBar(), Help1, {QKeySequence(Qt::ALT | Qt::Key_H)});
    // The client area stays 263 x 190 below the menu bar; the window cannot be resized.
    setFixedSize(qRound(263 * m_scale), menuBar()->sizeHint().height() + qRound(190 * m_scale));
}

// ---- the update cycle ----

void Tfrm_client::Timer1Timer() { UpdateDns(); }

void Tfrm_client::Update1Click() { UpdateDns(); }

void Tfrm_client::UpdateDns() {
    // One exchange at a time: a cycle asked for while one waits is dropped; the
    // running one already brings the news, and the timer brings the next.
    if (NMHTTP1->busy())
        return;
    ProbeLocalAddress();
    NMHTTP1->TimeOut = m_env.timeOut;
    NMHTTP1->exchangeLimitMs = m_env.exchangeLimitMs;
    NMHTTP1->InputFileMode = false;
    NMHTTP1->OutputFileMode = false;
    NMHTTP1->ReportLevel = 1;
    const QByteArray address =
        composeRequestAddress(m_env.updateHost, EditName->text(), EditPassWord->text());
    // The follower learns which addresses this request reports, and when a change
    // that came meanwhile may have its own cycle.
    m_network->exchangeStarted();
    struct Ended {
        NetworkFollower* network;
        ~Ended() { network->exchangeEnded(); }
    } ended{m_network};
    try {
        NMHTTP1->Post(address, QByteArray());
        const ReplyLines lines = replyLinesFromBody(NMHTTP1->Body);
        LabelDnsName->setText(lines.dnsName);
        LabelRemoteIP->setText(lines.remoteIp);
    } catch (const Exception& e) {
        setStatusText(e.Message);
        const ReplyLines lines = failedReplyLines();
        LabelDnsName->setText(lines.dnsName);
        LabelRemoteIP->setText(lines.remoteIp);
    }
}

void Tfrm_client::setStatusText(const QString& text, Progress progress) {
    // Spoken to the user who is at the window (who asked for an update or changed
    // a setting), not in the middle of their work elsewhere every ten minutes; the
    // passing steps of an exchange are not worth their breath.
    static_cast<StatusLine*>(LabelStatus)
        ->setStatus(text, progress == Progress::Outcome && isActiveWindow());
}

void Tfrm_client::NMHTTP1AboutToSend() {
    setStatusText(QStringLiteral("Communicating"), Progress::Step);
}

void Tfrm_client::NMHTTP1Connect() {
    setStatusText(QStringLiteral("Connecting..."), Progress::Step);
}

void Tfrm_client::NMHTTP1Status(const QString& status) { setStatusText(status); }

void Tfrm_client::NMHTTP1Success(TNMHTTP::CmdType) {
    setStatusText(Texts::updated(QDateTime::currentDateTime(), QLocale::system()));
}

void Tfrm_client::NMHTTP1Failure(TNMHTTP::CmdType) { setStatusText(QStringLiteral("Failed")); }

void Tfrm_client::ProbeLocalAddress() {
    const auto entries = m_env.interfaces.entries();
    if (!entries)
        return;
    for (const InterfaceEntry& e : *entries)
        ShowInterfaceAddress(e);
}

void ShowInterfaceAddress(const InterfaceEntry& entry) {
    if (entry.loopback || !frm_client)
        return;
    frm_client->LabelLocalIP->setText(localAddressText(entry));
}

// ---- the options ----

void Tfrm_client::LoadOptions() {
    const Options o = ClientSettings::load(AppDir);
    EditName->setText(o.userName);
    EditPassWord->setText(o.password);
    CheckBoxStartMinimize->setChecked(o.startMinimized);
    CheckBoxAutoRun->setChecked(o.autoRun);
    UpdateAutoRun();
}

void Tfrm_client::SaveOptions() {
    Options o;
    o.userName = EditName->text();
    o.password = EditPassWord->text();
    o.startMinimized = CheckBoxStartMinimize->isChecked();
    o.autoRun = CheckBoxAutoRun->isChecked();
    // The file, then the entry that follows it; a failed write stops before both.
    ClientSettings::save(AppDir, o, m_env.autostart);
    setStatusText(QStringLiteral("Configuration Saved"));
    emit optionsSaved();
}

void Tfrm_client::UpdateAutoRun() {
    ClientSettings::refreshAutostart(m_env.autostart, CheckBoxAutoRun->isChecked(), AppDir);
}

void Tfrm_client::restartSaveCountdown() {
    TimerSave->stop();
    TimerSave->start();
}

void Tfrm_client::EditNameChange() { restartSaveCountdown(); }
void Tfrm_client::EditPassWordChange() { restartSaveCountdown(); }
void Tfrm_client::CheckBoxStartMinimizeClick() { restartSaveCountdown(); }
void Tfrm_client::CheckBoxAutoRunClick() { restartSaveCountdown(); }

void Tfrm_client::TimerSaveTimer() {
    TimerSave->stop();
    // Met here, in the handler: no exception crosses Qt's signal machinery. The
    // status line keeps its text; the timer stays off until the next change.
    try {
        SaveOptions();
    } catch (const Exception& e) {
        VelnorApplication::openErrorBox(e.Message);
    }
}

void Tfrm_client::FormDestroy() {
    TimerSave->stop();
    SaveOptions();
}

// ---- the window shell ----

void Tfrm_client::FormActivate() {
    // The platform reports activation every time the window gains the focus, also
    // while the first cycle still waits: the mark goes up before the cycle, so the
    // first-activation work runs once.
    if (Activated)
        return;
    Activated = true;
    benchMoment("activation");
    if (CheckBoxStartMinimize->isChecked())
        hideToTray();
    // Qt's icon comes once the first request has left: this runs in the first wait
    // of the exchange (or when it has ended), not before the request.
    QTimer::singleShot(0, TrayIcon1, &TrayPresence::releaseQtIcon);
    UpdateDns();
}

bool Tfrm_client::event(QEvent* e) {
#ifdef VELNOR_BENCH_MOMENTS
    // The floor's moment: the first activation or paint, whichever comes first.
    static bool painted = false;
    if (!painted && (e->type() == QEvent::WindowActivate || e->type() == QEvent::Paint)) {
        painted = true;
        benchMoment("painted");
        // Queued behind the rest of that first paint, as the first activation is.
        QTimer::singleShot(0, [] { benchMoment("drawn"); });
    }
#endif
    if (e->type() == QEvent::WindowActivate)
        QTimer::singleShot(0, this, &Tfrm_client::FormActivate);
    return QMainWindow::event(e);
}

void Tfrm_client::Exit1Click() { close(); }

void Tfrm_client::closeEvent(QCloseEvent* e) {
    e->accept();
    // An exchange still waiting ends at once, so the program never hangs on its way out.
    NMHTTP1->Abort();
    TrayIcon1->withdraw();
    QCoreApplication::quit();
}

void Tfrm_client::About1Click() {
    // Modal to the window but without an event loop of its own: an exchange that
    // waits meanwhile ends on time, and the timers and the menu go on.
    auto* box = new QMessageBox(QMessageBox::Information, QStringLiteral("Information"),
                                Texts::aboutText(m_env.webHost), QMessageBox::Ok, this);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setTextFormat(Qt::PlainText);
    box->setDefaultButton(QMessageBox::Ok);
    box->setEscapeButton(QMessageBox::Ok);
    box->button(QMessageBox::Ok)->setIcon(QIcon());
    box->setWindowModality(Qt::WindowModal);
    box->show();
    // On the screen, not on the work area or the window.
    auto centre = [box] {
        const QScreen* screen = box->screen() ? box->screen() : QGuiApplication::primaryScreen();
        if (!screen)
            return;
        const QRect area = screen->geometry();
        const QSize outer = box->frameGeometry().size();
        box->move(area.left() + std::max(0, (area.width() - outer.width()) / 2),
                  area.top() + std::max(0, (area.height() - outer.height()) / 2));
    };
    centre();
    QTimer::singleShot(50, box, centre);
}

void Tfrm_client::hideToTray() {
    m_wantsTray = true;
    if (TrayIcon1->usable()) {
        hide();
        return;
    }
    // Without a tray icon the user could never get back: stay on the taskbar, and go
    // to the tray once an icon shows. This runs once the window is on screen, when
    // every window manager takes the request; none may run yet (a login race), and
    // then the request is sent again when one does.
    if (!isMinimized())
        showMinimized();
    if (!X11Desktop::windowManagerRunning())
        watchForALateWindowManager();
}

void Tfrm_client::watchForALateWindowManager() {
    if (!m_lateWindowManager) {
        m_lateWindowManager = new QTimer(this);
        m_lateWindowManager->setInterval(500);
        connect(m_lateWindowManager, &QTimer::timeout, this, [this] {
            // Bounded: a desktop without any window manager keeps the window shown.
            if (!m_wantsTray || !isVisible() || ++m_lateWindowManagerTicks > 120) {
                m_lateWindowManager->stop();
                return;
            }
            if (TrayIcon1->usable()) {
                m_lateWindowManager->stop();
                hide();
            } else if (X11Desktop::windowManagerRunning()) {
                m_lateWindowManager->stop();
                // Qt still takes the window for minimised: out of that state, then in again.
                setWindowState(windowState() & ~Qt::WindowMinimized);
                showMinimized();
            }
        });
    }
    m_lateWindowManagerTicks = 0;
    m_lateWindowManager->start();
}

void Tfrm_client::restoreFromTray() {
    m_wantsTray = false;
    m_restoring = true;
    if (m_lateWindowManager)
        m_lateWindowManager->stop();
    // A Wayland client cannot take its window back from the compositor's minimised
    // state; a new surface comes back on screen.
    if (isMinimized() && QGuiApplication::platformName().startsWith(QLatin1String("wayland")))
        hide();
    setWindowState(windowState() & ~Qt::WindowMinimized);
    if (windowHandle())
        X11Desktop::mapNormallyNext(winId());
    show();
    raise();
    activateWindow();
}

void Tfrm_client::trayChanged() {
    if (!m_wantsTray)
        return;
    if (isVisible() && TrayIcon1->usable()) {
        hide();
    } else if (!isVisible() && !TrayIcon1->usable() && !TrayIcon1->settling()) {
        // The icon went while the window was in the tray: back where the user finds it.
        showMinimized();
    }
}

void Tfrm_client::changeEvent(QEvent* e) {
    QMainWindow::changeEvent(e);
    if (e->type() != QEvent::WindowStateChange || !isVisible())
        return;
    if (isMinimized() && m_restoring) {
        // The user asked for the window, and the window manager mapped it minimised
        // (a hint it took at its word): once more as a normal window, never to the tray.
        m_restoring = false;
        setWindowState(windowState() & ~Qt::WindowMinimized);
        X11Desktop::mapNormallyNext(winId());
        showNormal();
        raise();
        activateWindow();
        return;
    }
    if (isMinimized()) {
        m_wantsTray = true;
        if (TrayIcon1->usable())
            QTimer::singleShot(0, this, [this] {
                if (isMinimized())
                    hide();
            });
    } else if (!m_lateWindowManager || !m_lateWindowManager->isActive()) {
        // Back from the taskbar.
        m_wantsTray = false;
    }
}

bool Tfrm_client::eventFilter(QObject* watched, QEvent* e) {
    // A restore is over once the window is on screen as a normal window.
    if (e->type() == QEvent::Expose && m_restoring && watched == windowHandle() &&
        windowHandle()->isExposed() && !isMinimized())
        m_restoring = false;
    // The window's own platform window: on screen, whether or not it has the focus.
    if (e->type() == QEvent::Expose && !Activated && watched == windowHandle() &&
        windowHandle()->isExposed())
        QTimer::singleShot(0, this, &Tfrm_client::FormActivate);
    return QMainWindow::eventFilter(watched, e);
}

void Tfrm_client::showEvent(QShowEvent* e) {
    QMainWindow::showEvent(e);
    if (!m_centred) {
        m_centred = true;
        if (windowHandle())
            windowHandle()->installEventFilter(this);
        centreOnDesktop();
        // The frame's size is known only once the window manager has framed it.
        QTimer::singleShot(50, this, &Tfrm_client::centreOnDesktop);
        // Not every desktop hands a new window the focus (no window manager, focus
        // stealing prevention, a compositor without a seat): the first activation
        // work also starts once the window is on screen, or a little after the
        // first show if the platform never says so. Whichever comes first runs it.
        if (isMinimized())
            QTimer::singleShot(0, this, &Tfrm_client::FormActivate);
        else
            QTimer::singleShot(1000, this, &Tfrm_client::FormActivate);
    }
}

void Tfrm_client::centreOnDesktop() {
    // A window manager may take a move of a minimised window as a wish to see it.
    if (isMinimized() || !isVisible())
        return;
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect desktop = screen->virtualGeometry();
    const QSize outer = frameGeometry().size();
    const int left = std::max(0, (desktop.width() - outer.width()) / 2);
    const int top = std::max(0, (desktop.height() - outer.height()) / 2);
    move(desktop.left() + left, desktop.top() + top);
}
