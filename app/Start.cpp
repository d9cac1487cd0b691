#include "app/Start.h"

#include "app/DesktopLook.h"
#include "app/OpenBoxes.h"
#include "app/ProgramIcon.h"
#include "app/Tfrm_client.h"
#include "app/VelnorApplication.h"
#include "errors/Exceptions.h"
#include "start/HeldMessages.h"
#include "start/SingleInstance.h"
#include "texts/Texts.h"

#include <QSessionManager>

#include <cstdio>

namespace Start {

namespace {

// A copy of this folder runs and did not come forward: the user is told why, on
// standard error and in the box, for which this start opens the display; it then
// ends with 1 without touching anything.
int sayAlreadyRunning(int& argc, char** argv, const QString& message) {
    std::fprintf(stderr, "velnor: %s\n", Texts::errorBoxText(message).toUtf8().constData());
    std::fflush(stderr);
    const std::unique_ptr<VelnorApplication> app = makeApplication(argc, argv);
    VelnorApplication::showErrorBox(message);
    return 1;
}

} // namespace

std::unique_ptr<VelnorApplication> makeApplication(int& argc, char** argv) {
    HeldMessages::hold();
    auto app = std::make_unique<VelnorApplication>(argc, argv);
    HeldMessages::release();
    return app;
}

std::optional<int> handOver(const SingleInstance& instance, int& argc, char** argv) {
    switch (instance.outcome()) {
    case SingleInstance::Outcome::Alone:
        std::fprintf(stderr, "velnor: %s\n", Texts::kRunningAlone);
        return std::nullopt;
    case SingleInstance::Outcome::First:
        return std::nullopt;
    case SingleInstance::Outcome::Forwarded:
    case SingleInstance::Outcome::Stopped:
        return 0;
    case SingleInstance::Outcome::Silent:
        return sayAlreadyRunning(argc, argv, QString::fromUtf8(Texts::kRunningAndSilent));
    case SingleInstance::Outcome::Ending:
        return sayAlreadyRunning(argc, argv, QString::fromUtf8(Texts::kStillEnding));
    case SingleInstance::Outcome::Elsewhere:
        return sayAlreadyRunning(argc, argv,
                                 Texts::runningOn(QString::fromLocal8Bit(instance.elsewhere())));
    }
    return std::nullopt;
}

void setUpApplication() {
    QCoreApplication::setApplicationName(QStringLiteral("velnor"));
    QCoreApplication::setApplicationVersion(QStringLiteral(VELNOR_FULL_VERSION));
    // The launcher's id, which Wayland compositors and docks match windows by.
    QGuiApplication::setDesktopFileName(QStringLiteral("org.velnor.Client"));
    QGuiApplication::setWindowIcon(programIcon());
    // The window is hidden, not closed, while it is in the tray.
    QGuiApplication::setQuitOnLastWindowClosed(false);
}

void takeDesktopFont() {
    // LXQt's general font and palette, which no platform theme of Qt 6 gives: the
    // window's text takes its size from the application font.
    DesktopLook::takeAtStart();
}

std::unique_ptr<Tfrm_client> buildWindow(const ClientEnvironment& environment,
                                         const QByteArray& appDir, SingleInstance& instance) {
    Desktop& desktop = environment.desktop;
    // A later start that comes while a box holds this copy's end meets that box.
    QObject::connect(&instance, &SingleInstance::endingAsked, &instance,
                     [&desktop](const QByteArray& id) { OpenBoxes::bringForward(desktop, id); });
    std::unique_ptr<Tfrm_client> window;
    if (!VelnorApplication::guarded(
            [&] { window = std::make_unique<Tfrm_client>(environment, appDir); },
            [&] { instance.ending(); }))
        return nullptr;
    return window;
}

void connectWindow(VelnorApplication& app, Tfrm_client& window, SingleInstance& instance) {
    QObject::connect(&app, &VelnorApplication::terminationRequested, &window, &Tfrm_client::close);
    QObject::connect(&instance, &SingleInstance::forwardAsked, &window, &Tfrm_client::comeForward);
    // A save is a moment the program wakes anyway: the meeting places are looked at.
    QObject::connect(&window, &Tfrm_client::optionsSaved, &instance, &SingleInstance::recheck);
    // Started at login by its autostart entry, the program is not also restarted by a
    // saved session: a login would start two copies, and the later one's hand-over
    // would bring the window forward out of the tray. The entry is read as the
    // session saves, since the desktop's own switch may have changed it.
    const auto restartHint = [&window](QSessionManager& manager) {
        manager.setRestartHint(window.startsAtLogin() ? QSessionManager::RestartNever
                                                      : QSessionManager::RestartIfRunning);
    };
    QObject::connect(&app, &QGuiApplication::saveStateRequest, &window, restartHint);
    QObject::connect(&app, &QGuiApplication::commitDataRequest, &window,
                     [&, restartHint](QSessionManager& manager) {
                         restartHint(manager);
                         // The session ends: what waits is written before the window and its icon
                         // go, which talk to a display that may already be going.
                         window.writeWaitingOptions();
                         app.markEndUnattended();
                         window.close();
                     });
}

void sayWhereAlone(const SingleInstance& instance) {
    if (instance.outcome() == SingleInstance::Outcome::Alone)
        VelnorApplication::openErrorBox(QString::fromUtf8(Texts::kRunningAloneBox));
}

int end(const VelnorApplication& app, Tfrm_client& window, SingleInstance& instance) {
    instance.ending();
    if (!app.endIsUnattended()) {
        VelnorApplication::guarded([&] { window.FormDestroy(); });
        return 0;
    }
    // Nobody waits at the screen for the session's end: the message goes where a
    // session keeps its programs' words, and the program still ends.
    try {
        window.FormDestroy();
    } catch (const Exception& e) {
        std::fprintf(stderr, "velnor: %s\n", Texts::errorBoxText(e.Message).toUtf8().constData());
    }
    return 0;
}

} // namespace Start
