// The program's entry, called by the launcher once it has caught the termination
// signals: builds the one client window and runs the event loop.
#include "AutostartStore.h"
#include "BenchMoments.h"
#include "BuildConfig.h"
#include "CaretRest.h"
#include "CommandLine.h"
#include "Exceptions.h"
#include "HostResolver.h"
#include "InterfaceList.h"
#include "ProgramIcon.h"
#include "Texts.h"
#include "Tfrm_client.h"
#include "VelnorApplication.h"

#include <QIcon>

#include <climits>
#include <cstdio>
#include <memory>
#include <unistd.h>

namespace {

// The folder of the running executable with its "/", as the bytes of its real path,
// whatever their encoding. Where the system cannot tell, the part of the first
// argument up to its last "/"; without one, empty, so that files are looked for in
// the current directory.
QByteArray programFolder(const char* argv0) {
    QByteArray path(PATH_MAX, '\0');
    const ssize_t n = ::readlink("/proc/self/exe", path.data(), size_t(path.size()));
    if (n > 0 && n < path.size())
        path.truncate(n);
    else
        path = argv0 ? QByteArray(argv0) : QByteArray();
    return path.left(path.lastIndexOf('/') + 1);
}

} // namespace

// `signalFd`: the end of the launcher's signal pair to read.
extern "C" __attribute__((visibility("default"))) int velnorMain(int argc, char** argv,
                                                                 int signalFd) {
    // A signal that came since the launcher started waits in the pair: the event
    // loop ends the program with the options saved, however early it came.
    VelnorApplication::useTerminationSignals(signalFd);
    benchMoment("main");
    // Answered before Qt is asked for a display, so they work without one.
    switch (CommandLine::requestOf(argc, argv)) {
    case CommandLine::Request::Help:
        std::fputs(CommandLine::helpText().c_str(), stdout);
        return 0;
    case CommandLine::Request::Version:
        std::fputs(CommandLine::versionText().c_str(), stdout);
        return 0;
    case CommandLine::Request::Run:
        break;
    }
    // Under Wayland a window cannot see its minimise button's effect or place itself;
    // where XWayland is there too, the X11 platform does both. Qt tries the list in
    // order, so an X display that cannot be reached leaves the program on Wayland.
    // A user's own choice of platform wins.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM") && qEnvironmentVariableIsSet("DISPLAY") &&
        qEnvironmentVariableIsSet("WAYLAND_DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "xcb;wayland");
    VelnorApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("velnor"));
    QCoreApplication::setApplicationVersion(QStringLiteral(VELNOR_VERSION));
    // The launcher's id, which Wayland compositors and docks match windows by.
    QGuiApplication::setDesktopFileName(QStringLiteral("org.velnor.Client"));
    QGuiApplication::setWindowIcon(programIcon());
    // The window is hidden, not closed, while it is in the tray.
    QGuiApplication::setQuitOnLastWindowClosed(false);
    benchMoment("application");

    const QByteArray appDir = programFolder(argc > 0 ? argv[0] : nullptr);

    SystemInterfaceList interfaces;
    SystemHostResolver resolver;
    // The machine-wide folder where this user may change it, the user's own otherwise.
    XdgAutostartStore autostart(VELNOR_AUTOSTART_DIR,
                                Autostart::userFolder(qgetenv("XDG_CONFIG_HOME"), qgetenv("HOME")));
    ClientEnvironment env(interfaces, resolver, autostart);
    env.updateHost = VELNOR_UPDATE_HOST;
    env.port = VELNOR_UPDATE_PORT;
    env.networkGapMs = VELNOR_NETWORK_GAP_MS;
    env.webHost = QStringLiteral("www.velnor.example");

    // The caret blinks from a key or click until 5 s after the last one.
    CaretRest caret(5000);

    std::unique_ptr<Tfrm_client> window;
    // An error while the window is built shows the box and ends the program.
    if (!VelnorApplication::guarded([&] { window = std::make_unique<Tfrm_client>(env, appDir); }))
        return 0;
    benchMoment("window");
    QObject::connect(&app, &VelnorApplication::terminationRequested, window.get(),
                     &Tfrm_client::close);
    QObject::connect(&app, &QGuiApplication::commitDataRequest, window.get(), [&] {
        app.markEndUnattended();
        window->close();
    });
    window->show();
    benchMoment("shown");
    app.exec();
    if (!app.endIsUnattended()) {
        VelnorApplication::guarded([&] { window->FormDestroy(); });
        return 0;
    }
    // Nobody waits at the screen for the session's end: the message goes where a
    // session keeps its programs' words, and the program still ends.
    try {
        window->FormDestroy();
    } catch (const Exception& e) {
        std::fprintf(stderr, "velnor: %s\n", qPrintable(Texts::errorBoxText(e.Message)));
    }
    return 0;
}
