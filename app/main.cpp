// The entry point: catches the termination signals, builds the one client window and
// runs the event loop.
#include "BuildConfig.h"
#include "app/CaretRest.h"
#include "app/CommandLine.h"
#include "app/ProgramIcon.h"
#include "app/TerminationSignals.h"
#include "app/Tfrm_client.h"
#include "app/VelnorApplication.h"
#include "desktop/LxqtFont.h"
#include "desktop/RunningCopy.h"
#include "desktop/SystemDesktop.h"
#include "errors/Exceptions.h"
#include "ground/BenchMoments.h"
#include "ground/Timings.h"
#include "settings/AutostartStore.h"
#include "texts/Texts.h"
#include "update/HostResolver.h"
#include "update/InterfaceList.h"

#include <QIcon>
#include <QList>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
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

// While the application object opens the display, Qt's words are held back: where
// no display can be opened, Qt ends the program with a fatal message and a core
// dump. Instead the user reads one line, and the program ends with 1.
struct HeldMessage {
    QtMsgType type;
    std::string file, function, category;
    int line;
    QString text;
};
QList<HeldMessage>* g_held = nullptr;

void holdWhileOpening(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (type != QtFatalMsg) {
        g_held->append({type, context.file ? context.file : "",
                        context.function ? context.function : "",
                        context.category ? context.category : "", context.line, text});
        return;
    }
    bool display = false;
    for (const HeldMessage& m : *g_held)
        display = display || m.text.contains(QLatin1String("connect to display")) ||
                  m.text.contains(QLatin1String("wl_display"));
    const QString firstLine = text.section(QLatin1Char('\n'), 0, 0);
    std::fprintf(stderr, "velnor: %s\n", display ? Texts::kNoDisplay : qPrintable(firstLine));
    std::fflush(stderr);
    std::_Exit(1);
}

// Qt's held words, as Qt would have written them.
void releaseHeldMessages() {
    qInstallMessageHandler(nullptr);
    for (const HeldMessage& m : *g_held) {
        const QMessageLogContext context(m.file.c_str(), m.line, m.function.c_str(),
                                         m.category.c_str());
        qt_message_output(m.type, context, m.text);
    }
    delete g_held;
    g_held = nullptr;
}

// The text of --help or --version on standard output: 0, or 1 where it could not
// be written (a full disk, a closed output).
int answer(const std::string& text) {
    if (std::fputs(text.c_str(), stdout) < 0 || std::fflush(stdout) != 0) {
        std::fprintf(stderr, "velnor: cannot write the answer: %s\n", std::strerror(errno));
        return 1;
    }
    return 0;
}

// A copy of this folder runs and did not come forward: the user is told where it
// is, or that it does not answer, in the box and on standard error, and this start
// ends with 1 without touching anything.
int sayAlreadyRunning(const QString& message) {
    std::fprintf(stderr, "velnor: %s\n", qPrintable(Texts::errorBoxText(message)));
    std::fflush(stderr);
    VelnorApplication::showErrorBox(message);
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    // First of all: a signal from here on waits in the pair, and the event loop ends
    // the program with the options saved, however early it came. One before this
    // line ends the process by the system's default, before any file was opened.
    const int terminated = catchTerminationSignals();
    benchMoment("main");
    // Answered before Qt is asked for a display, so they work without one.
    switch (CommandLine::requestOf(argc, argv)) {
    case CommandLine::Request::Help:
        return answer(CommandLine::helpText());
    case CommandLine::Request::Version:
        return answer(CommandLine::versionText());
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
    // The launcher's token for this start, which Qt takes out of the environment: a
    // copy already running needs it to come forward as this start's window would.
    const QByteArray startupId = qgetenv("DESKTOP_STARTUP_ID");
    g_held = new QList<HeldMessage>;
    qInstallMessageHandler(holdWhileOpening);
    VelnorApplication app(argc, argv);
    releaseHeldMessages();
    // The toolkit has taken its own options: any other is a mistake, said before
    // anything is read or shown.
    if (const std::string option = CommandLine::unknownOption(argc, argv); !option.empty()) {
        std::fputs(CommandLine::unknownOptionText(option).c_str(), stderr);
        return 2;
    }
    QCoreApplication::setApplicationName(QStringLiteral("velnor"));
    QCoreApplication::setApplicationVersion(QStringLiteral(VELNOR_VERSION));
    // The launcher's id, which Wayland compositors and docks match windows by.
    QGuiApplication::setDesktopFileName(QStringLiteral("org.velnor.Client"));
    QGuiApplication::setWindowIcon(programIcon());
    // The window is hidden, not closed, while it is in the tray.
    QGuiApplication::setQuitOnLastWindowClosed(false);
    benchMoment("application");

    const QByteArray appDir = programFolder(argc > 0 ? argv[0] : nullptr);
    // One copy per program folder and user: a later start brings the running copy's
    // window forward and ends before it has read or written anything.
    RunningCopy copy(appDir,
                     RunningCopy::openMeetingFolder(qgetenv("XDG_RUNTIME_DIR"), qgetenv("HOME")),
                     {RunningCopy::thisDisplay(), startupId}, terminated);
    switch (copy.outcome()) {
    case RunningCopy::Outcome::Alone:
    case RunningCopy::Outcome::First:
        break;
    case RunningCopy::Outcome::Forwarded:
    case RunningCopy::Outcome::Stopped:
        return 0;
    case RunningCopy::Outcome::Silent:
    case RunningCopy::Outcome::Elsewhere:
        return sayAlreadyRunning(copy.outcome() == RunningCopy::Outcome::Silent
                                     ? QLatin1String(Texts::kRunningAndSilent)
                                     : Texts::runningOn(QString::fromLocal8Bit(copy.elsewhere())));
    }

    // LXQt's general font, which no platform theme of Qt 6 gives: the window's text
    // takes its size from the application font.
    if (const std::optional<QFont> font =
            LxqtFont::generalFont(qgetenv("XDG_CURRENT_DESKTOP"), qgetenv("XDG_CONFIG_HOME"),
                                  qgetenv("HOME"), qgetenv("XDG_CONFIG_DIRS")))
        QApplication::setFont(*font);

    SystemInterfaceList interfaces;
    SystemHostResolver resolver;
    // The machine-wide folder where this user may change it, the user's own otherwise.
    XdgAutostartStore autostart(VELNOR_AUTOSTART_DIR,
                                Autostart::userFolder(qgetenv("XDG_CONFIG_HOME"), qgetenv("HOME")));
    SystemDesktop desktop;
    ClientEnvironment env(interfaces, resolver, autostart, desktop);
    env.updateHost = VELNOR_UPDATE_HOST;
    env.port = VELNOR_UPDATE_PORT;
#ifdef VELNOR_NETWORK_GAP_MS
    env.networkGapMs = VELNOR_NETWORK_GAP_MS;
#endif
    env.webHost = QStringLiteral("www.velnor.example");

    // The caret blinks from a key or click until 5 s after the last one.
    CaretRest caret(Timings::kCaretBlinkMs);

    std::unique_ptr<Tfrm_client> window;
    // An error while the window is built shows the box and ends the program.
    if (!VelnorApplication::guarded([&] { window = std::make_unique<Tfrm_client>(env, appDir); }))
        return 0;
    benchMoment("window");
    QObject::connect(&app, &VelnorApplication::terminationRequested, window.get(),
                     &Tfrm_client::close);
    QObject::connect(&copy, &RunningCopy::forwardAsked, window.get(), &Tfrm_client::comeForward);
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
