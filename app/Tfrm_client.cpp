#include "app/Tfrm_client.h"

#include "app/Centring.h"
#include "app/ClassicStyle.h"
#include "app/GroupBox.h"
#include "app/LineStack.h"
#include "app/MenuKeys.h"
#include "app/ProgramIcon.h"
#include "app/SingleLineEdit.h"
#include "app/StatusLine.h"
#include "app/VelnorApplication.h"
#include "desktop/Desktop.h"
#include "errors/Exceptions.h"
#include "ground/BenchMoments.h"
#include "ground/Clock.h"
#include "settings/ClientSettings.h"
#include "settings/IniFile.h"
#include "texts/Texts.h"
#include "update/InterfaceList.h"
#include "update/ReplyLines.h"
#include "update/RequestAddress.h"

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
    : QMainWindow(parent), m_env(environment), m_presence(environment.lateWindowManagerMs) {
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
    for (const char* caption : {Texts::kStartMinimized, Texts::kLoadOnStartup})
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
    m_network = m_env.desktop.followNetwork(m_env.networkSettleMs, m_env.networkGapMs, this);
    connect(m_network, &NetworkNews::cycleWanted, this, [this] {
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

    TrayIcon1 = m_env.desktop.makeTray(trayIcon(), QLatin1String(Texts::kCaption),
                                       m_env.trayAnswerMs, this);
    m_presenceTick = new QTimer(this);
    m_presenceTick->setInterval(Timings::kPresenceTickMs);
    connect(m_presenceTick, &QTimer::timeout, this,
            [this] { carryOut(m_presence.tick(presenceFacts(), Clock::nowMs())); });
    connect(TrayIcon1, &Tray::restoreRequested, this, &Tfrm_client::restoreFromTray);
    connect(TrayIcon1, &Tray::changed, this, &Tfrm_client::trayChanged);
    benchMoment("tray");

    AppDir = std::move(appDir);
    try {
        LoadOptions();
        benchMoment("options");
        // Hiding at the first activation wants the icon there by then.
        if (CheckBoxStartMinimize->isChecked())
            TrayIcon1->releaseXEmbedIcon();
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

    GroupBox1 = new GroupBox(QLatin1String(Texts::kUserInformation), central);
    place(GroupBox1, 0, 0, 263, 79);
    Label1 = new QLabel(QLatin1String(Texts::kUserName), GroupBox1);
    Label1->move(s(7), s(16));
    Label1->adjustSize();
    Label2 = new QLabel(QLatin1String(Texts::kPassword), GroupBox1);
    Label2->move(s(135), s(16));
    Label2->adjustSize();
    // No more than the options file gives back, so nothing typed is cut off later.
    EditName = new SingleLineEdit(IniFile::kMaxValue, GroupBox1);
    place(EditName, 7, 32, 121, 21);
    EditPassWord = new SingleLineEdit(IniFile::kMaxValue, GroupBox1);
    place(EditPassWord, 135, 32, 121, 21);
    EditPassWord->setEchoMode(QLineEdit::Password);
    CheckBoxStartMinimize = new QCheckBox(QLatin1String(Texts::kStartMinimized), GroupBox1);
    place(CheckBoxStartMinimize, 7, 56, 97, 17);
    CheckBoxAutoRun = new QCheckBox(QLatin1String(Texts::kLoadOnStartup), GroupBox1);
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

    GroupBox2 = new GroupBox(QLatin1String(Texts::kConnectionInformation), central);
    place(GroupBox2, 0, 79, 263, 73);
    // Inside the frame: below its caption, clear of its edges.
    auto* stack = new LineStack(GroupBox2, s(13));
    stack->setContentsMargins(s(2), s(15), s(2), s(2));
    LabelDnsName = new QLabel(QLatin1String(Texts::kDnsNameLine), GroupBox2);
    LabelDnsName->setWordWrap(true);
    LabelRemoteIP = new QLabel(QLatin1String(Texts::kRemoteIpLine), GroupBox2);
    LabelRemoteIP->setWordWrap(true);
    LabelLocalIP = new QLabel(QLatin1String(Texts::kLocalIpLine), GroupBox2);
    for (QLabel* l : {LabelDnsName, LabelRemoteIP, LabelLocalIP}) {
        l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        stack->addWidget(l);
    }

    GroupBox3 = new GroupBox(QLatin1String(Texts::kStatus), central);
    place(GroupBox3, 0, 152, 263, 38);
    LabelStatus = new StatusLine(GroupBox3);
    place(LabelStatus, 2, 15, 259, 21);

    // Replies, error texts and file paths come from outside: shown as their
    // characters, never read as markup that could fetch or hide anything.
    for (QLabel* l : {Label1, Label2, LabelDnsName, LabelRemoteIP, LabelLocalIP,
                      static_cast<QLabel*>(LabelStatus)})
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
    File1 = menuBar()->addMenu(QLatin1String(Texts::kFileMenu));
    Update1 = File1->addAction(QLatin1String(Texts::kUpdateItem));
    Exit1 = File1->addAction(QLatin1String(Texts::kExitItem));
    Help1 = menuBar()->addMenu(QLatin1String(Texts::kHelpMenu));
    About1 = Help1->addAction(QLatin1String(Texts::kAboutItem));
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
        NetworkNews* network;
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
    LabelStatus->setStatus(text, progress == Progress::Outcome && isActiveWindow());
}

void Tfrm_client::NMHTTP1AboutToSend() {
    setStatusText(QLatin1String(Texts::kCommunicating), Progress::Step);
}

void Tfrm_client::NMHTTP1Connect() {
    setStatusText(QLatin1String(Texts::kConnectingDots), Progress::Step);
}

void Tfrm_client::NMHTTP1Status(const QString& status) { setStatusText(status); }

void Tfrm_client::NMHTTP1Success(TNMHTTP::CmdType) {
    setStatusText(Texts::updated(QDateTime::currentDateTime(), QLocale::system()));
}

void Tfrm_client::NMHTTP1Failure(TNMHTTP::CmdType) { setStatusText(QLatin1String(Texts::kFailed)); }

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
    setStatusText(QLatin1String(Texts::kConfigurationSaved));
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
    // The XEmbed icon comes once the first request has left: this runs in the first wait
    // of the exchange (or when it has ended), not before the request.
    QTimer::singleShot(0, TrayIcon1, &Tray::releaseXEmbedIcon);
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
    auto* box = new QMessageBox(QMessageBox::Information, QLatin1String(Texts::kInformation),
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
        centreIn(box, screen->geometry());
    };
    centre();
    QTimer::singleShot(Timings::kCentreAgainMs, box, centre);
}

WindowPresence::Facts Tfrm_client::presenceFacts() const {
    WindowPresence::Facts facts;
    facts.trayUsable = TrayIcon1->usable();
    facts.traySettling = TrayIcon1->settling();
    facts.windowManager = m_env.desktop.windowManagerRunning();
    facts.shown = !isVisible()    ? WindowPresence::Shown::Hidden
                  : isMinimized() ? WindowPresence::Shown::Minimised
                                  : WindowPresence::Shown::Normal;
    return facts;
}

void Tfrm_client::carryOut(WindowPresence::Action action) {
    switch (action) {
    case WindowPresence::Action::None:
    case WindowPresence::Action::Wait:
        break;
    case WindowPresence::Action::Show:
        // A Wayland client cannot take its window back from the compositor's
        // minimised state; a new surface comes back on screen.
        if (isMinimized() && QGuiApplication::platformName().startsWith(QLatin1String("wayland")))
            hide();
        setWindowState(windowState() & ~Qt::WindowMinimized);
        if (windowHandle())
            m_env.desktop.mapNormallyNext(winId());
        showNormal();
        raise();
        activateWindow();
        break;
    case WindowPresence::Action::Minimise:
        // Qt may still take the window for minimised (a request nobody took): out
        // of that state, then in again, so that the request is sent.
        setWindowState(windowState() & ~Qt::WindowMinimized);
        showMinimized();
        break;
    case WindowPresence::Action::Hide:
        hide();
        break;
    }
    if (m_presence.waiting() && !m_presenceTick->isActive())
        m_presenceTick->start();
    else if (!m_presence.waiting())
        m_presenceTick->stop();
}

void Tfrm_client::hideToTray() { carryOut(m_presence.toTray(presenceFacts(), Clock::nowMs())); }

void Tfrm_client::restoreFromTray() { carryOut(m_presence.restoreAsked(presenceFacts())); }

void Tfrm_client::trayChanged() { carryOut(m_presence.trayChanged(presenceFacts())); }

void Tfrm_client::changeEvent(QEvent* e) {
    QMainWindow::changeEvent(e);
    if (e->type() != QEvent::WindowStateChange || !isVisible())
        return;
    const WindowPresence::Action action = m_presence.stateReported(presenceFacts());
    if (action == WindowPresence::Action::Hide)
        // Not inside the state change itself: once it has run, and only if the
        // window is still minimised then.
        QTimer::singleShot(0, this, [this] {
            if (isVisible() && isMinimized())
                carryOut(WindowPresence::Action::Hide);
        });
    else
        carryOut(action);
}

bool Tfrm_client::eventFilter(QObject* watched, QEvent* e) {
    // A restore is over once the window is on screen as a normal window.
    if (e->type() == QEvent::Expose && watched == windowHandle() && windowHandle()->isExposed() &&
        !isMinimized())
        m_presence.exposedNormally();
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
        QTimer::singleShot(Timings::kCentreAgainMs, this, &Tfrm_client::centreOnDesktop);
        // Not every desktop hands a new window the focus (no window manager, focus
        // stealing prevention, a compositor without a seat): the first activation
        // work also starts once the window is on screen, or a little after the
        // first show if the platform never says so. Whichever comes first runs it.
        if (isMinimized())
            QTimer::singleShot(0, this, &Tfrm_client::FormActivate);
        else
            QTimer::singleShot(Timings::kFirstActivationLatestMs, this, &Tfrm_client::FormActivate);
    }
}

void Tfrm_client::centreOnDesktop() {
    // A window manager may take a move of a minimised window as a wish to see it.
    if (isMinimized() || !isVisible())
        return;
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    centreIn(this, screen->virtualGeometry());
}
