// The entry point: the start's steps in the order that carries the program's
// behaviour. Why each stands where it stands:
//  1. The termination signals first of all: from here on a signal ends the program
//     with the options saved, however early it comes. One before this line ends the
//     process by the system's default, before any file was opened.
//  2. The command line before anything is read, shown or opened: --help and
//     --version work without a display, and a mistake is said the same everywhere.
//  3. The platform and display next, from the environment and the toolkit's options,
//     and the launcher's startup token before the toolkit takes it out of the
//     environment: the single instance needs both.
//  4. The single instance before the application object: a later start that hands
//     over to the running copy never opens a display, and never reads or writes
//     Options.ini or the autostart entry. Meeting the copy is the one step that
//     waits on another process, within its bounds.
//  5. The application object, with the toolkit's words held while it opens the
//     display, so that a missing display is one line and not a core dump.
//  6. The desktop's font before the window, whose layout takes its size.
//  7. The window, built under a guard; then joined to the signals and later starts,
//     shown, and only then announced to later starts (and a copy that found no place
//     to meet them in says so over it); then the event loop.
//  8. The end: later starts wait for it, the options are saved once more.
#include "BuildConfig.h"
#include "app/CaretRest.h"
#include "app/Start.h"
#include "app/Tfrm_client.h"
#include "app/VelnorApplication.h"
#include "desktop/SystemDesktop.h"
#include "ground/BenchMoments.h"
#include "ground/Timings.h"
#include "network/NetworkFollower.h"
#include "settings/AutostartStore.h"
#include "start/FirstSteps.h"
#include "start/SingleInstance.h"
#include "start/TerminationSignals.h"
#include "update/HostResolver.h"
#include "update/InterfaceList.h"

#include <unistd.h>

namespace {

// The system's parts of the window's environment, with the values of this build.
struct SystemParts {
    explicit SystemParts(int screen)
        : autostart(VELNOR_AUTOSTART_DIR, // where this user may change it; the user's own otherwise
                    Autostart::userFolder(qgetenv("XDG_CONFIG_HOME"), qgetenv("HOME"))),
          desktop(screen), environment(interfaces, resolver, autostart, desktop, network) {
        environment.updateHost = VELNOR_UPDATE_HOST;
        environment.port = VELNOR_UPDATE_PORT;
#ifdef VELNOR_NETWORK_GAP_MS
        environment.networkGapMs = VELNOR_NETWORK_GAP_MS;
#endif
        environment.webHost = QStringLiteral("www.velnor.example");
    }
    SystemInterfaceList interfaces;
    SystemHostResolver resolver;
    XdgAutostartStore autostart;
    SystemDesktop desktop;
    SystemNetworkNews network;
    ClientEnvironment environment;
};

} // namespace

int main(int argc, char** argv) {
    const int stop = catchTerminationSignals();
    benchMoment("main");
    if (const std::optional<int> answered = Start::answerCommandLine(argc, argv))
        return *answered;
    const PlatformChoice platform = Start::choosePlatform(argc, argv);
    const QByteArray startupId = qgetenv("DESKTOP_STARTUP_ID");
    const QByteArray appDir = Start::programFolder(argc > 0 ? argv[0] : nullptr);
    SingleInstance instance(appDir, MeetingPlaces::placesOf(::geteuid()),
                            {platform.display, startupId}, stop);
    instance.meetTheCopy();
    if (const std::optional<int> handedOver = Start::handOver(instance, argc, argv))
        return *handedOver;
    const std::unique_ptr<VelnorApplication> app = Start::makeApplication(argc, argv);
    Start::setUpApplication();
    instance.serve();
    benchMoment("application");
    Start::takeDesktopFont();
    SystemParts system(platform.screen);
    // The caret blinks from a key or click until 5 s after the last one.
    CaretRest caret(Timings::kCaretBlinkMs);
    const std::unique_ptr<Tfrm_client> window =
        Start::buildWindow(system.environment, appDir, instance);
    if (!window)
        return 0;
    benchMoment("window");
    Start::connectWindow(*app, *window, instance);
    window->show();
    instance.windowReady();
    Start::sayWhereAlone(instance);
    benchMoment("shown");
    app->exec();
    return Start::end(*app, *window, instance);
}
