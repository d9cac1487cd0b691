#include "app/Tfrm_client.h"

#include "app/AboutBox.h"
#include "app/Centring.h"
#include "app/ClassicStyle.h"
#include "app/ClientLayout.h"
#include "app/DesktopLook.h"
#include "app/OpenBoxes.h"
#include "app/PresenceDriver.h"
#include "app/ProgramIcon.h"
#include "app/StatusLine.h"
#include "app/VelnorApplication.h"
#include "desktop/Desktop.h"
#include "errors/Exceptions.h"
#include "ground/BenchMoments.h"
#include "network/NetworkNews.h"
#include "settings/AutostartStore.h"
#include "settings/ClientSettings.h"
#include "settings/PendingSave.h"
#include "start/TerminationSignals.h"
#include "texts/Texts.h"
#include "update/InterfaceList.h"
#include "update/ReplyLines.h"
#include "update/RequestAddress.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDateTime>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QSignalBlocker>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <utility>

Tfrm_client* frm_client = nullptr;

Tfrm_client::Tfrm_client(const ClientEnvironment& environment, QByteArray appDir, QWidget* parent)
    : QMainWindow(parent), m_env(environment) {
    frm_client = this;
    setWindowTitle(QString::fromUtf8(Texts::kCaption));
    setWindowIcon(programIcon());
    // Single fixed border: close box and minimise button, never maximise.
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);

    // The user's text size, in the designed face; the application's style sizes
    // the check boxes by the layout's scale.
    const QFont font = ClassicStyle::windowFont();
    setFont(font);
    const double scale = ClientLayout::scaleFor(font);
    setProperty(ClassicStyle::kScaleProperty, scale);
    m_look = new DesktopLook(m_env.desktop, this);
    connect(m_look, &DesktopLook::fontChanged, this, &Tfrm_client::takeTextSize);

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
    m_network = m_env.network.follow(m_env.networkSettleMs, m_env.networkGapMs, this);
    m_network->setCycleStarter([this] { return UpdateDns(UpdateCycle::Asker::Network); });
    benchMoment("network");

    TimerSave = new QTimer(this);
    TimerSave->setInterval(m_env.saveDelayMs);
    connect(TimerSave, &QTimer::timeout, this, &Tfrm_client::TimerSaveTimer);

    ClientLayout::build(*this, scale);
    benchMoment("controls");

    TrayIcon1 = m_env.desktop.makeTray(trayIcon(), QString::fromUtf8(Texts::kCaption),
                                       m_env.trayAnswerMs, this);
    m_presence = new PresenceDriver(*this, *TrayIcon1, m_env.desktop, m_env.lateWindowManagerMs);
    OpenBoxes::keepKeysWithTheBox(this);
    connect(TrayIcon1, &Tray::restoreRequested, this, &Tfrm_client::restoreFromTray);
    connect(TrayIcon1, &Tray::changed, m_presence, &PresenceDriver::trayChanged);
    benchMoment("tray");

    AppDir = std::move(appDir);
    m_saves = std::make_unique<PendingSave>(m_env.autostart);
    try {
        LoadOptions();
        benchMoment("options");
        // Hiding at the first activation wants the icon there by then.
        if (CheckBoxStartMinimize->isChecked())
            TrayIcon1->releaseXEmbedIcon();
        // A signal, or a display that dies, must not lose a change whose countdown
        // still runs.
        setLastWords([saves = m_saves.get()] { saves->writeWaiting(); });
    } catch (...) {
        // A window that was never built is no window: nothing may reach it later.
        frm_client = nullptr;
        throw;
    }
}

Tfrm_client::~Tfrm_client() {
    setLastWords({});
    NMHTTP1->Abort();
    if (frm_client == this)
        frm_client = nullptr;
}

// ---- the update cycle ----

void Tfrm_client::Timer1Timer() { UpdateDns(UpdateCycle::Asker::Timer); }

void Tfrm_client::Update1Click() { UpdateDns(UpdateCycle::Asker::Menu); }

bool Tfrm_client::UpdateDns(UpdateCycle::Asker asker) {
    if (!m_cycle.ask(asker))
        return false;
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
        UpdateCycle& cycle;
        NetworkNews* network;
        ~Ended() {
            cycle.ended();
            network->exchangeEnded();
        }
    } ended{m_cycle, m_network};
    try {
        NMHTTP1->Post(address, QByteArray());
        const ReplyLines lines = replyLinesFromBody(NMHTTP1->Body);
        LabelDnsName->setText(lines.dnsName);
        LabelRemoteIP->setText(lines.remoteIp);
    } catch (const Exception& e) {
        setStatusText(e.Message, UpdateCycle::Event::Raised);
        const ReplyLines lines = failedReplyLines();
        LabelDnsName->setText(lines.dnsName);
        LabelRemoteIP->setText(lines.remoteIp);
    }
    return true;
}

void Tfrm_client::setStatusText(const QString& text, UpdateCycle::Event event) {
    LabelStatus->setStatus(text, UpdateCycle::spoken(event, isActiveWindow()));
}

void Tfrm_client::NMHTTP1AboutToSend() {
    setStatusText(QString::fromUtf8(Texts::kCommunicating), UpdateCycle::Event::AboutToSend);
}

void Tfrm_client::NMHTTP1Connect() {
    setStatusText(QString::fromUtf8(Texts::kConnectingDots), UpdateCycle::Event::Connected);
}

void Tfrm_client::NMHTTP1Status(const QString& status) {
    setStatusText(status, UpdateCycle::Event::Status);
}

void Tfrm_client::NMHTTP1Success(TNMHTTP::CmdType) {
    setStatusText(Texts::updated(QDateTime::currentDateTime(), QLocale::system()),
                  UpdateCycle::Event::Succeeded);
}

void Tfrm_client::NMHTTP1Failure(TNMHTTP::CmdType) {
    setStatusText(QString::fromUtf8(Texts::kFailed), UpdateCycle::Event::Failed);
}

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
    // The desktop's own switch, where the user turned the program off with it, is
    // the user's word: the box follows it, and the file with it a second later.
    const bool switchedOff = o.autoRun && m_env.autostart.switchedOff(AppDir);
    CheckBoxAutoRun->setChecked(o.autoRun && !switchedOff);
    m_saves->loaded(shownOptions());
    UpdateAutoRun();
    if (switchedOff)
        restartSaveCountdown();
}

Options Tfrm_client::shownOptions() const {
    Options o;
    o.userName = EditName->text();
    o.password = EditPassWord->text();
    o.startMinimized = CheckBoxStartMinimize->isChecked();
    o.autoRun = CheckBoxAutoRun->isChecked();
    return o;
}

void Tfrm_client::SaveOptions() {
    // The file, then the entry that follows it; a failed write stops before both.
    const Options saved = m_saves->save(AppDir, shownOptions());
    // The desktop's switch turned the program off since the last save.
    if (saved.autoRun != CheckBoxAutoRun->isChecked()) {
        const QSignalBlocker noNewCountdown(CheckBoxAutoRun);
        CheckBoxAutoRun->setChecked(saved.autoRun);
    }
    setStatusText(QString::fromUtf8(Texts::kConfigurationSaved), UpdateCycle::Event::Saved);
    emit optionsSaved();
}

void Tfrm_client::writeWaitingOptions() { m_saves->writeWaiting(); }

bool Tfrm_client::startsAtLogin() const {
    return CheckBoxAutoRun->isChecked() && m_env.autostart.available() &&
           !m_env.autostart.switchedOff(AppDir);
}

void Tfrm_client::UpdateAutoRun() {
    ClientSettings::refreshAutostart(m_env.autostart, CheckBoxAutoRun->isChecked(), AppDir);
}

void Tfrm_client::restartSaveCountdown() {
    TimerSave->stop();
    TimerSave->start();
    m_saves->waitWith(AppDir, shownOptions());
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

// The platform reports activation every time the window gains the focus, also while
// the first cycle still waits; the work runs for the first of all the triggers.
void Tfrm_client::FormActivate() { take(UpdateCycle::Trigger::Activated); }

void Tfrm_client::take(UpdateCycle::Trigger trigger) {
    switch (m_cycle.trigger(trigger)) {
    case UpdateCycle::Step::None:
        break;
    case UpdateCycle::Step::ArmLatest:
        QTimer::singleShot(Timings::kFirstActivationLatestMs, this,
                           [this] { take(UpdateCycle::Trigger::Latest); });
        break;
    case UpdateCycle::Step::FirstActivation:
        benchMoment("activation");
        if (CheckBoxStartMinimize->isChecked())
            hideToTray();
        // The XEmbed icon comes once the first request has left: this runs in the
        // first wait of the exchange (or when it has ended), not before the request.
        QTimer::singleShot(0, TrayIcon1, &Tray::releaseXEmbedIcon);
        UpdateDns(UpdateCycle::Asker::FirstActivation);
        break;
    }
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
    // The desktop's settings changed (the toolkit's notice), or the application's font
    // did (ours, from them, or the toolkit's own, as on KDE).
    if (e->type() == QEvent::ThemeChange && m_look)
        m_look->themeChanged();
    if (e->type() == QEvent::ApplicationFontChange)
        takeTextSize();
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

void Tfrm_client::About1Click() { openAboutBox(this, m_env.webHost); }

void Tfrm_client::hideToTray() { m_presence->toTray(); }

void Tfrm_client::restoreFromTray() {
    m_presence->restoreAsked();
    // Its open boxes with it and above it, also where the window manager minimised
    // them with the window: a modal box left behind would keep the window from input.
    OpenBoxes::bringForward(m_env.desktop, {}, this);
}

void Tfrm_client::comeForward(const QByteArray& startupId) {
    m_presence->restoreAsked();
    m_env.desktop.bringToUser(winId(), startupId);
    OpenBoxes::bringForward(m_env.desktop, startupId, this);
}

void Tfrm_client::changeEvent(QEvent* e) {
    QMainWindow::changeEvent(e);
    if (e->type() == QEvent::WindowStateChange)
        m_presence->stateChanged();
}

bool Tfrm_client::eventFilter(QObject* watched, QEvent* e) {
    // The window's own platform window on screen, whether or not it has the focus: a
    // restore is over once it is there as a normal window.
    if (e->type() == QEvent::Expose && watched == windowHandle() && windowHandle()->isExposed()) {
        if (!isMinimized()) {
            m_presence->exposedNormally();
            // Whatever brought it back (the icon, a later start, the taskbar after the
            // tray went), the boxes that went to the tray with it come back over it.
            OpenBoxes::showWithdrawn();
        }
        if (!m_cycle.started())
            QTimer::singleShot(0, this, [this] { take(UpdateCycle::Trigger::Exposed); });
    }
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
        // first show if the platform never says so.
        if (isMinimized())
            QTimer::singleShot(0, this, [this] { take(UpdateCycle::Trigger::ShownMinimised); });
        else
            take(UpdateCycle::Trigger::ShownNormally);
    }
}

void Tfrm_client::takeTextSize() {
    const QFont font = ClassicStyle::windowFont();
    // Nothing to lay out before the controls are made.
    if (!centralWidget() || font == this->font())
        return;
    setFont(font);
    const double scale = ClientLayout::scaleFor(font);
    setProperty(ClassicStyle::kScaleProperty, scale);
    ClientLayout::place(*this, scale);
    // Where it was, as far as the screen lets the new size stay whole on it.
    const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    if (!screen || !isVisible())
        return;
    const QRect room = screen->availableGeometry();
    const QRect frame = frameGeometry();
    const int x = std::clamp(frame.left(), room.left(),
                             std::max(room.left(), room.right() - frame.width() + 1));
    const int y = std::clamp(frame.top(), room.top(),
                             std::max(room.top(), room.bottom() - frame.height() + 1));
    if (QPoint(x, y) != frame.topLeft())
        move(x, y);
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
