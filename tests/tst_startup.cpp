// The process's start, before any application object: the command line as the
// toolkit reads it, the platform and display a start runs on, the bound on a
// termination signal's way out, and the single instance. One copy per program
// folder and user: a later start of the same folder (by any of its names, from
// either meeting place) is told to end and the copy is asked forward; other folders
// and a copy that has gone leave each start on its own; a copy that does not answer,
// runs on another display or is ending is said within the bound, and a stop ends the
// wait at once. The copies meet only in folders of the user's own, which no other
// user's process can reach or make first, and a lock or socket removed from under
// the copy is made anew.
#include "start/CommandLine.h"
#include "start/InstanceWire.h"
#include "start/PlatformChoice.h"
#include "start/SingleInstance.h"
#include "start/TerminationSignals.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMutex>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

// A forked child that ends by exit() runs the leak check of a sanitizer build over
// the whole test's heap, which is not the child's to answer for.
volatile int g_noLeakCheck = 0;
extern "C" int __lsan_is_turned_off() { return g_noLeakCheck; }

namespace {

constexpr unsigned kStranger = 65534;

// The wait status of a forked child, once it has ended; nothing where it did not
// end within 20 s (it is then killed).
std::optional<int> exitOfChild(pid_t child) {
    int status = -1;
    pid_t ended = 0;
    QElapsedTimer waited;
    waited.start();
    while ((ended = ::waitpid(child, &status, WNOHANG)) == 0 && waited.elapsed() < 20000)
        QThread::msleep(20);
    if (ended == child)
        return status;
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    return std::nullopt;
}

using Outcome = SingleInstance::Outcome;

QByteArray bytes(const QString& path) { return QFile::encodeName(path); }

struct stat statOf(const QString& path) {
    struct stat st {};
    ::stat(bytes(path).constData(), &st);
    return st;
}

bool sameFolder(int fd, const QString& path) {
    struct stat a {};
    const struct stat b = statOf(path);
    return fd >= 0 && ::fstat(fd, &a) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Runs `work` as another user (root only) in a child, which says by its exit code
// whether the work was done: true for 0. Only system calls there: the parent has
// threads.
template <typename Work> bool asStranger(const Work& work) {
    const pid_t child = ::fork();
    if (child == 0) {
        if (::setresgid(kStranger, kStranger, kStranger) != 0 ||
            ::setresuid(kStranger, kStranger, kStranger) != 0)
            ::_exit(3);
        ::_exit(work() ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A stop descriptor that the test makes readable, as a termination signal does.
struct Stop {
    Stop() { [[maybe_unused]] const int made = ::pipe2(fds, O_CLOEXEC | O_NONBLOCK); }
    ~Stop() {
        ::close(fds[0]);
        ::close(fds[1]);
    }
    void signal() const { [[maybe_unused]] const ssize_t n = ::write(fds[1], "t", 1); }
    void drain() const {
        char buffer[8];
        while (::read(fds[0], buffer, sizeof buffer) > 0) {
        }
    }
    int fds[2] = {-1, -1};
};

bool connectsByPath(const QByteArray& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.constData(), sizeof address.sun_path - 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    const bool connected =
        ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return connected;
}

// Connects to the socket at `path`, asks as a later start does, and says whether the
// copy answered that it came forward (within a second). Only system calls: it runs
// in a forked child.
bool asksForward(const QByteArray& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.constData(), sizeof address.sun_path - 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
        return false;
    const char request[] = "display=offscreen\nstartup=\n\n";
    if (::write(fd, request, sizeof request - 1) != ssize_t(sizeof request - 1))
        return false;
    pollfd ready{fd, POLLIN, 0};
    char answer[64] = {};
    const bool said = ::poll(&ready, 1, 1000) == 1 && ::read(fd, answer, sizeof answer - 1) > 0 &&
                      std::strncmp(answer, "shown", 5) == 0;
    ::close(fd);
    return said;
}

// The arguments of one row, split at blanks, with "\n" standing for a line break.
std::vector<QByteArray> wordsOf(const QString& line) {
    std::vector<QByteArray> words{"velnor"};
    for (const QString& w : line.split(' ', Qt::SkipEmptyParts))
        words.push_back(QString(w).replace(QLatin1String("\\n"), QLatin1String("\n")).toUtf8());
    return words;
}
std::vector<const char*> argvOf(const std::vector<QByteArray>& words) {
    std::vector<const char*> argv;
    for (const QByteArray& w : words)
        argv.push_back(w.constData());
    return argv;
}

const char* const kOutcomeNames[] = {"alone",  "first",  "forwarded", "elsewhere",
                                     "silent", "ending", "stopped"};

// A later start in a process of its own, as the program's second copy is: the test
// runs itself with these words in its environment, and the start's outcome is the
// process's exit code. A lock that one process holds twice, or a place one process
// alone finds, would pass in the test's own process.
constexpr char kLaterStartFolder[] = "VELNOR_TEST_LATER_START_FOLDER";
constexpr char kLaterStartRuntime[] = "VELNOR_TEST_LATER_START_RUNTIME";
constexpr char kLaterStartHome[] = "VELNOR_TEST_LATER_START_HOME";

int laterStartInThisProcess() {
    const int stop[2] = {-1, -1};
    SingleInstance later(
        qgetenv(kLaterStartFolder),
        MeetingPlaces::openPlaces(qgetenv(kLaterStartRuntime), qgetenv(kLaterStartHome)),
        SingleInstance::Self{"offscreen", {}}, stop[0], 3000, 3000);
    later.meetTheCopy();
    return int(later.outcome());
}

} // namespace

class TestStartup : public QObject {
    Q_OBJECT

    QTemporaryDir m_top;
    QString m_runtime; // the user's runtime folder, 0700
    QString m_home;
    Stop m_stop;

    QString folder(const char* name) const {
        const QString path = m_top.path() + "/programs/" + QLatin1String(name);
        QDir().mkpath(path);
        return path + '/';
    }
    // Where the copies meet: "both" places, only the "runtime" folder's, only the "home"'s.
    std::vector<SingleInstance::Place> places(const QString& which = QStringLiteral("both")) const {
        return MeetingPlaces::seekPlaces(
            which == QLatin1String("home") ? QByteArray() : bytes(m_runtime),
            which == QLatin1String("runtime") ? QByteArray() : bytes(m_home));
    }
    // A start of `folder` on `display`.
    std::unique_ptr<SingleInstance> start(const QString& folder,
                                          const QByteArray& display = "offscreen",
                                          const QByteArray& startupId = {}, int answerMs = 3000,
                                          const QString& where = QStringLiteral("both"),
                                          int endingMs = 3000) const {
        auto instance = std::make_unique<SingleInstance>(bytes(folder), places(where),
                                                         SingleInstance::Self{display, startupId},
                                                         m_stop.fds[0], answerMs, endingMs);
        instance->meetTheCopy();
        return instance;
    }
    QByteArray lockOf(const QString& folder, const QString& where) const {
        const struct stat st = statOf(folder);
        return bytes(where) + '/' + MeetingPlaces::nameFor(st.st_dev, st.st_ino) + ".lock";
    }
    QByteArray socketOf(const QString& folder, const QString& where) const {
        const struct stat st = statOf(folder);
        return bytes(where) + '/' + MeetingPlaces::nameFor(st.st_dev, st.st_ino) + ".socket";
    }
    QString runtimePlace() const { return m_runtime + "/velnor"; }
    QString homePlace() const { return m_home + "/.cache/velnor"; }

    // A copy that runs and answers, on a thread and event loop of its own, as the
    // copy in another process would: it serves at once, and its window is up unless
    // `windowUp` is false.
    class LiveCopy {
    public:
        LiveCopy(const TestStartup& test, const QString& folder,
                 const QByteArray& display = "offscreen", const QString& where = "both",
                 bool windowUp = true) {
            m_context.moveToThread(&m_thread);
            m_thread.start();
            run([&] {
                m_copy = test.start(folder, display, {}, 3000, where).release();
                m_copy->serve();
                if (windowUp)
                    m_copy->windowReady();
                QObject::connect(m_copy, &SingleInstance::forwardAsked, m_copy,
                                 [this](const QByteArray& id) {
                                     QMutexLocker lock(&m_mutex);
                                     m_ids << id;
                                 });
                QObject::connect(m_copy, &SingleInstance::endingAsked, m_copy,
                                 [this](const QByteArray&) { ++m_endingAsked; });
            });
        }
        ~LiveCopy() { end(); }
        void end() {
            if (!m_thread.isRunning())
                return;
            run([this] { delete m_copy; });
            m_thread.quit();
            m_thread.wait();
        }
        template <typename Work> void run(const Work& work) {
            QMetaObject::invokeMethod(&m_context, work, Qt::BlockingQueuedConnection);
        }
        Outcome outcome() const { return m_copy->outcome(); }
        QList<QByteArray> asked() {
            QMutexLocker lock(&m_mutex);
            return m_ids;
        }
        int endingAsked() const { return m_endingAsked; }
        SingleInstance* copy() const { return m_copy; }

    private:
        QThread m_thread;
        QObject m_context;
        SingleInstance* m_copy = nullptr;
        QMutex m_mutex;
        QList<QByteArray> m_ids;
        std::atomic<int> m_endingAsked{0};
    };

private slots:
    void init() {
        m_runtime = m_top.path() + "/runtime";
        m_home = m_top.path() + "/home";
        QDir(m_top.path()).removeRecursively();
        QDir().mkpath(m_runtime);
        QDir().mkpath(m_home);
        ::chmod(bytes(m_runtime).constData(), 0700);
        ::chmod(bytes(m_home).constData(), 0700);
        m_stop.drain();
    }

    // The command line as the toolkit reads it: its options and their values are
    // its own; any other word is a mistake, named in one line.
    // clang-format off
    void commandLineMistakes_data() {
        QTest::addColumn<QString>("arguments");
        QTest::addColumn<QString>("said"); // empty: none
        QTest::newRow("nothing") << "" << "";
        QTest::newRow("an unknown option") << "--bogus" << "velnor: unknown option '--bogus'; see velnor --help\n";
        QTest::newRow("an unknown short option") << "-V" << "velnor: unknown option '-V'; see velnor --help\n";
        QTest::newRow("an argument") << "foo" << "velnor: unexpected argument 'foo'; see velnor --help\n";
        QTest::newRow("a lone dash") << "-" << "velnor: unexpected argument '-'; see velnor --help\n";
        QTest::newRow("an argument after --") << "-- --bogus" << "velnor: unexpected argument '--bogus'; see velnor --help\n";
        QTest::newRow("-- alone") << "--" << "";
        QTest::newRow("Qt's display") << "-display :1" << "";
        QTest::newRow("Qt's display, two dashes") << "--display :1" << "";
        QTest::newRow("Qt's display takes any value") << "-display -x" << "";
        QTest::newRow("Qt's display without its value") << "-display" << "velnor: a value is missing after '-display'; see velnor --help\n";
        QTest::newRow("Qt's platform, then an unknown option") << "-platform offscreen --bogus" << "velnor: unknown option '--bogus'; see velnor --help\n";
        QTest::newRow("Qt's style, joined") << "-style=fusion -reverse -widgetcount" << "";
        QTest::newRow("Qt's window options") << "-qwindowgeometry 10x10 -qwindowtitle t -name n -session s" << "";
        QTest::newRow("a line break stays one line") << "--bad\\nline" << "velnor: unknown option '--bad?line'; see velnor --help\n";
    }
    // clang-format on
    void commandLineMistakes() {
        QFETCH(QString, arguments);
        QFETCH(QString, said);
        const std::vector<QByteArray> words = wordsOf(arguments);
        const std::vector<const char*> argv = argvOf(words);
        const CommandLine::Mistake mistake =
            CommandLine::firstMistake(int(argv.size()), argv.data());
        QCOMPARE(QString::fromStdString(CommandLine::mistakeText(mistake)), said);
        QCOMPARE(mistake.kind == CommandLine::Mistake::Kind::None, said.isEmpty());
    }

    // clang-format off
    void commandLineRequests_data() {
        QTest::addColumn<QString>("arguments");
        QTest::addColumn<int>("request");
        using R = CommandLine::Request;
        QTest::newRow("nothing") << "" << int(R::Run);
        QTest::newRow("--help") << "--help" << int(R::Help);
        QTest::newRow("-h") << "-h" << int(R::Help);
        QTest::newRow("--version") << "--version" << int(R::Version);
        QTest::newRow("-v") << "-v" << int(R::Version);
        QTest::newRow("the first decides") << "--bogus -v --help" << int(R::Version);
        QTest::newRow("not after --") << "-- --help" << int(R::Run);
    }
    // clang-format on
    void commandLineRequests() {
        QFETCH(QString, arguments);
        QFETCH(int, request);
        const std::vector<QByteArray> words = wordsOf(arguments);
        const std::vector<const char*> argv = argvOf(words);
        QCOMPARE(int(CommandLine::requestOf(int(argv.size()), argv.data())), request);
    }

    // clang-format off
    void toolkitValues_data() {
        QTest::addColumn<QString>("arguments");
        QTest::addColumn<QString>("display"); // "-": none
        QTest::newRow("none") << "-reverse" << "-";
        QTest::newRow("one") << "-display :141" << ":141";
        QTest::newRow("two dashes") << "--display :142" << ":142";
        QTest::newRow("the last one, as Qt takes it") << "-display :1 -display :2" << ":2";
        QTest::newRow("another option's value is not one") << "-name -display" << "-";
    }
    // clang-format on
    void toolkitValues() {
        QFETCH(QString, arguments);
        QFETCH(QString, display);
        const std::vector<QByteArray> words = wordsOf(arguments);
        const std::vector<const char*> argv = argvOf(words);
        const std::optional<std::string> value =
            CommandLine::toolkitValue(int(argv.size()), argv.data(), "display");
        QCOMPARE(value ? QString::fromStdString(*value) : QStringLiteral("-"), display);
    }

    // The platform and the display, as the copies of a folder compare them.
    // clang-format off
    void platformChoice_data() {
        QTest::addColumn<QByteArray>("qpa");
        QTest::addColumn<QByteArray>("display");
        QTest::addColumn<QByteArray>("wayland");
        QTest::addColumn<QByteArray>("platformOption");
        QTest::addColumn<QByteArray>("displayOption");
        QTest::addColumn<QByteArray>("list");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<int>("screen");
        using K = PlatformChoice::Kind;
        QTest::newRow("X11") << QByteArray() << QByteArray(":0") << QByteArray() << QByteArray() << QByteArray() << QByteArray() << int(K::X11) << QByteArray(":0") << 0;
        QTest::newRow("a screen of X11") << QByteArray() << QByteArray(":0.1") << QByteArray() << QByteArray() << QByteArray() << QByteArray() << int(K::X11) << QByteArray(":0") << 1;
        QTest::newRow("the local host named") << QByteArray() << QByteArray("unix:5.0") << QByteArray() << QByteArray() << QByteArray() << QByteArray() << int(K::X11) << QByteArray(":5") << 0;
        QTest::newRow("XWayland: X11 first") << QByteArray() << QByteArray(":0") << QByteArray("wayland-1") << QByteArray() << QByteArray() << QByteArray("xcb;wayland") << int(K::X11) << QByteArray(":0") << 0;
        QTest::newRow("Wayland alone") << QByteArray() << QByteArray() << QByteArray("wayland-1") << QByteArray() << QByteArray() << QByteArray() << int(K::Wayland) << QByteArray("wayland-1") << 0;
        QTest::newRow("the user's Wayland") << QByteArray("wayland") << QByteArray(":0") << QByteArray("w") << QByteArray() << QByteArray() << QByteArray() << int(K::Wayland) << QByteArray("w") << 0;
        QTest::newRow("Wayland's options") << QByteArray("wayland:foo;xcb") << QByteArray() << QByteArray() << QByteArray() << QByteArray() << QByteArray() << int(K::Wayland) << QByteArray("wayland-0") << 0;
        QTest::newRow("offscreen") << QByteArray("offscreen") << QByteArray(":0") << QByteArray() << QByteArray() << QByteArray() << QByteArray() << int(K::Other) << QByteArray("offscreen") << 0;
        QTest::newRow("-platform over the environment") << QByteArray("xcb") << QByteArray(":0") << QByteArray() << QByteArray("offscreen") << QByteArray() << QByteArray() << int(K::Other) << QByteArray("offscreen") << 0;
        QTest::newRow("-display over DISPLAY") << QByteArray() << QByteArray(":140") << QByteArray() << QByteArray() << QByteArray(":141.2") << QByteArray() << int(K::X11) << QByteArray(":141") << 2;
        QTest::newRow("no display") << QByteArray() << QByteArray() << QByteArray() << QByteArray() << QByteArray() << QByteArray() << int(K::X11) << QByteArray() << 0;
        QTest::newRow("a line break stays out") << QByteArray() << QByteArray(":0\nx") << QByteArray() << QByteArray() << QByteArray() << QByteArray() << int(K::X11) << QByteArray(":0x") << 0;
    }
    // clang-format on
    void platformChoice() {
        QFETCH(QByteArray, qpa);
        QFETCH(QByteArray, display);
        QFETCH(QByteArray, wayland);
        QFETCH(QByteArray, platformOption);
        QFETCH(QByteArray, displayOption);
        QFETCH(QByteArray, list);
        QFETCH(int, kind);
        QFETCH(QByteArray, name);
        QFETCH(int, screen);
        const PlatformChoice choice =
            PlatformChoice::choose({qpa, display, wayland}, platformOption, displayOption);
        QCOMPARE(choice.platformList, list);
        QCOMPARE(int(choice.kind), kind);
        QCOMPARE(choice.display, name);
        QCOMPARE(choice.screen, screen);
    }

    // A termination signal whose event loop never comes (an X server stopped or
    // grabbed holds it) still ends the process with 0, and without reading the pair.
    void aSignalEndsTheProcessWithinItsBound() {
        const pid_t child = ::fork();
        if (child == 0) {
            if (catchTerminationSignals() < 0)
                ::_exit(3);
            ::kill(::getpid(), SIGTERM);
            for (;;)
                ::pause();
        }
        const std::optional<int> status = exitOfChild(child);
        QVERIFY2(status, "the child did not end within 20 s");
        QVERIFY(WIFEXITED(*status));
        QCOMPARE(WEXITSTATUS(*status), 0);
    }

    // The last words (the options whose countdown still runs) come first: on a
    // signal, before the event loop hears of it, also where the loop is never
    // reached; at an exit that the toolkit makes itself; never once cleared.
    // clang-format off
    void theLastWordsComeFirst_data() {
        QTest::addColumn<QString>("end");     // "signal" or "exit"
        QTest::addColumn<bool>("cleared");
        QTest::addColumn<int>("code");
        QTest::addColumn<QByteArray>("said"); // what the words wrote
        QTest::newRow("a signal, the event loop never reached") << "signal" << false << 0 << QByteArray("before the loop");
        QTest::newRow("the toolkit's own exit") << "exit" << false << 1 << QByteArray("before the loop");
        QTest::newRow("a signal, the words cleared") << "signal" << true << 0 << QByteArray();
        QTest::newRow("the toolkit's own exit, the words cleared") << "exit" << true << 1 << QByteArray();
    }
    // clang-format on
    void theLastWordsComeFirst() {
        QFETCH(QString, end);
        QFETCH(bool, cleared);
        QFETCH(int, code);
        QFETCH(QByteArray, said);
        QTemporaryDir dir;
        const QByteArray marker = bytes(dir.filePath("said"));
        const bool bySignal = end == QLatin1String("signal");
        const pid_t child = ::fork();
        if (child == 0) {
            static int loop = -1;
            static const char* path = nullptr;
            path = marker.constData();
            loop = catchTerminationSignals();
            if (loop < 0)
                ::_exit(3);
            setLastWords([] {
                // The event loop's end holds no byte yet: nothing could have told it.
                pollfd p{loop, POLLIN, 0};
                const char* text = ::poll(&p, 1, 0) == 0 ? "before the loop" : "after the loop";
                const int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
                [[maybe_unused]] const ssize_t n = ::write(fd, text, std::strlen(text));
                ::close(fd);
            });
            if (cleared)
                setLastWords({});
            if (!bySignal) {
                g_noLeakCheck = 1;
                std::exit(1);
            }
            ::kill(::getpid(), SIGTERM);
            for (;;)
                ::pause();
        }
        const std::optional<int> status = exitOfChild(child);
        QVERIFY2(status, "the child did not end within 20 s");
        QVERIFY(WIFEXITED(*status));
        QCOMPARE(WEXITSTATUS(*status), code);
        QFile written(QFile::decodeName(marker));
        QCOMPARE(written.open(QIODevice::ReadOnly) ? written.readAll() : QByteArray(), said);
    }

    void aLaterStartOfTheFolderAsksTheCopyForward() {
        LiveCopy first(*this, folder("a"));
        QCOMPARE(first.outcome(), Outcome::First);
        QCOMPARE(start(folder("a"), "offscreen", "launcher-1_TIME42")->outcome(),
                 Outcome::Forwarded);
        QCOMPARE(first.asked(), QList<QByteArray>{"launcher-1_TIME42"});
        QCOMPARE(start(folder("a"))->outcome(), Outcome::Forwarded);
        QCOMPARE(first.asked(), (QList<QByteArray>{"launcher-1_TIME42", ""}));
    }

    void otherFoldersRunSideBySide() {
        LiveCopy a(*this, folder("a"));
        const auto b = start(folder("b"));
        const auto nested = start(folder("a/b"));
        QCOMPARE(a.outcome(), Outcome::First);
        QCOMPARE(b->outcome(), Outcome::First);
        QCOMPARE(nested->outcome(), Outcome::First);
        QVERIFY(a.asked().isEmpty());
    }

    void aCopyThatEndedLeavesTheFolderFree() {
        start(folder("c"));
        // One that crashed leaves its socket behind, which the next copy takes over.
        const int left = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray socket = socketOf(folder("c"), runtimePlace());
        std::strncpy(address.sun_path, socket.constData(), sizeof address.sun_path - 1);
        QVERIFY(::bind(left, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0);
        ::close(left);
        LiveCopy next(*this, folder("c"));
        QCOMPARE(next.outcome(), Outcome::First);
        QCOMPARE(start(folder("c"))->outcome(), Outcome::Forwarded);
        QCOMPARE(next.asked().size(), 1);
    }

    // The folder is known by what it is, not by the path that names it.
    // clang-format off
    void theFolderIsKnownByItsIdentity_data() {
        QTest::addColumn<QString>("how");
        QTest::newRow("the same path") << "same";
        QTest::newRow("through a symlink") << "symlink";
        QTest::newRow("after the running copy's folder was renamed") << "rename";
        QTest::newRow("through a bind mount") << "bind";
    }
    // clang-format on
    void theFolderIsKnownByItsIdentity() {
        QFETCH(QString, how);
        const QString original = folder("d");
        LiveCopy first(*this, original);
        QString other = original;
        const QString elsewhere = m_top.path() + "/elsewhere";
        if (how == QLatin1String("symlink")) {
            QVERIFY(QFile::link(original, elsewhere));
            other = elsewhere + '/';
        } else if (how == QLatin1String("rename")) {
            QVERIFY(QDir().rename(original, elsewhere));
            other = elsewhere + '/';
        } else if (how == QLatin1String("bind")) {
            QDir().mkpath(elsewhere);
            if (::mount(bytes(original).constData(), bytes(elsewhere).constData(), nullptr, MS_BIND,
                        nullptr) != 0)
                QSKIP("a bind mount needs root");
            other = elsewhere + '/';
        }
        const Outcome outcome = start(other)->outcome();
        if (how == QLatin1String("bind"))
            ::umount2(bytes(elsewhere).constData(), MNT_DETACH);
        QCOMPARE(outcome, Outcome::Forwarded);
        QCOMPARE(first.asked().size(), 1);
    }

    // A start that reaches only one of the meeting places (no runtime folder under
    // su or cron, no home of its own) still meets the copy that holds both, and a copy
    // that could hold only one is met from both.
    // clang-format off
    void eitherPlaceMeetsTheCopy_data() {
        QTest::addColumn<QString>("copy");
        QTest::addColumn<QString>("later");
        QTest::newRow("the copy in both, a start with the runtime folder alone") << "both" << "runtime";
        QTest::newRow("the copy in both, a start with the home alone") << "both" << "home";
        QTest::newRow("the copy in the runtime folder alone, a start with both") << "runtime" << "both";
        QTest::newRow("the copy in the home alone, a start with both") << "home" << "both";
    }
    // clang-format on
    void eitherPlaceMeetsTheCopy() {
        QFETCH(QString, copy);
        QFETCH(QString, later);
        LiveCopy first(*this, folder("j"), "offscreen", copy);
        QCOMPARE(first.outcome(), Outcome::First);
        QCOMPARE(start(folder("j"), "offscreen", {}, 3000, later)->outcome(), Outcome::Forwarded);
        QCOMPARE(first.asked().size(), 1);
    }

    // The system's shared folder, there for every user at every moment: a folder
    // there is a place only where the user made it, private, and the shared folder is
    // sticky or the user's alone.
    // clang-format off
    void theSharedPlace_data() {
        QTest::addColumn<QString>("shape");
        QTest::addColumn<bool>("found");
        QTest::newRow("sticky and open to all, as /tmp is") << "sticky" << true;
        QTest::newRow("the user's own folder") << "own" << true;
        QTest::newRow("open to all, not sticky") << "open" << false;
        QTest::newRow("the user's folder there too open: made private") << "loose" << true;
        QTest::newRow("a link in the folder's place") << "link" << false;
        QTest::newRow("another user made the folder first") << "stranger's" << false;
    }
    // clang-format on
    void theSharedPlace() {
        QFETCH(QString, shape);
        QFETCH(bool, found);
        if (shape == QLatin1String("stranger's") && ::geteuid() != 0)
            QSKIP("another user's folder is made by root");
        const QString shared = m_top.path() + "/shared";
        const QString made = shared + "/velnor-" + QString::number(::geteuid());
        QDir().mkpath(shared);
        const bool sticky = shape != QLatin1String("own") && shape != QLatin1String("open");
        ::chmod(bytes(shared).constData(), shape == QLatin1String("own") ? 0700
                                           : sticky                      ? 01777
                                                                         : 0777);
        if (shape == QLatin1String("loose")) {
            QDir().mkpath(made);
            ::chmod(bytes(made).constData(), 0755);
        } else if (shape == QLatin1String("link")) {
            QDir().mkpath(m_top.path() + "/elsewhere");
            QVERIFY(QFile::link(m_top.path() + "/elsewhere", made));
        } else if (shape == QLatin1String("stranger's")) {
            QDir().mkpath(made);
            QVERIFY(::chown(bytes(made).constData(), kStranger, kStranger) == 0);
        }
        const std::vector<SingleInstance::Place> places =
            MeetingPlaces::openPlaces({}, {}, bytes(shared));
        QCOMPARE(places.size() == 1, found);
        if (!found)
            return;
        QVERIFY(sameFolder(places[0].folder.get(), made));
        QCOMPARE(QString::fromUtf8(places[0].path), made);
        QCOMPARE(statOf(made).st_mode & 07777, mode_t(0700));
        QCOMPARE(statOf(made).st_uid, ::geteuid());
    }

    // A copy that started before the runtime folder existed (from cron, or su) takes
    // it once it comes, by the kernel's notice: a later start that has the runtime
    // folder alone meets it there.
    void aRuntimeFolderThatComesLaterIsTaken() {
        QVERIFY(QDir(m_runtime).removeRecursively());
        const QString program = folder("t");
        LiveCopy first(*this, program, "offscreen", "both");
        QCOMPARE(first.outcome(), Outcome::First);
        QVERIFY(QDir().mkpath(m_runtime));
        ::chmod(bytes(m_runtime).constData(), 0700);
        QTRY_VERIFY(QFile::exists(QString::fromUtf8(socketOf(program, runtimePlace()))));
        QCOMPARE(start(program, "offscreen", {}, 3000, "runtime")->outcome(), Outcome::Forwarded);
        QCOMPARE(first.asked().size(), 1);
    }

    // Where no notice can be had (the user's inotify instances used up), a removed
    // lock or folder is taken back at the moments the copy wakes anyway: a later
    // start's call, and the program's own save.
    void withoutNoticesARemovedPlaceIsTakenBackWhenTheCopyWakes() {
        if (::geteuid() == 0)
            QSKIP("using up root's inotify instances would starve the tests beside this one; "
                  "the suite runs this as a throwaway user");
        std::vector<int> used;
        for (int fd; used.size() < 100000 && (fd = ::inotify_init1(IN_CLOEXEC)) >= 0;)
            used.push_back(fd);
        const QString program = folder("w");
        LiveCopy first(*this, program, "offscreen", "both");
        for (const int fd : used)
            ::close(fd);
        QCOMPARE(first.outcome(), Outcome::First);
        // The lock: a later start meets the copy at its socket, and the copy's lock is
        // there again after that call.
        QVERIFY(QFile::remove(QString::fromUtf8(lockOf(program, runtimePlace()))));
        QCOMPARE(start(program, "offscreen", {}, 3000, "runtime")->outcome(), Outcome::Forwarded);
        QTRY_VERIFY(QFile::exists(QString::fromUtf8(lockOf(program, runtimePlace()))));
        QCOMPARE(start(program, "offscreen", {}, 3000, "runtime")->outcome(), Outcome::Forwarded);
        // The home's whole folder: a start meets the copy in the other place, and the
        // copy makes the folder anew.
        QVERIFY(QDir(homePlace()).removeRecursively());
        QCOMPARE(start(program, "offscreen", {}, 3000, "both")->outcome(), Outcome::Forwarded);
        QTRY_VERIFY(QFile::exists(QString::fromUtf8(socketOf(program, homePlace()))));
        QCOMPARE(start(program, "offscreen", {}, 3000, "home")->outcome(), Outcome::Forwarded);
        // The program's own save: nobody called, the folder is back all the same.
        QVERIFY(QDir(homePlace()).removeRecursively());
        first.run([&] { first.copy()->recheck(); });
        QTRY_VERIFY(QFile::exists(QString::fromUtf8(socketOf(program, homePlace()))));
        QCOMPARE(first.asked().size(), 4);
    }

    // The wire's messages, each with its one encoder and decoder: what a later start
    // sends is read back as it was sent, and an answer is one of the three or nothing.
    void theRequestReadsBackAsSent() {
        const QByteArray request = InstanceWire::request(":7", "launcher-1_TIME2");
        QCOMPARE(request, QByteArray("display=:7\nstartup=launcher-1_TIME2\n\n"));
        QVERIFY(InstanceWire::isWholeRequest(request));
        QVERIFY(!InstanceWire::isWholeRequest(request.chopped(1)));
        QCOMPARE(InstanceWire::displayOf(request), QByteArray(":7"));
        QCOMPARE(InstanceWire::startupIdOf(request), QByteArray("launcher-1_TIME2"));
        QCOMPARE(InstanceWire::startupIdOf(InstanceWire::request(":7", {})), QByteArray());
    }
    // clang-format off
    void theAnswers_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("answer");
        QTest::addColumn<QByteArray>("elsewhere");
        using A = InstanceWire::Answer;
        QTest::newRow("shown") << InstanceWire::shown() << int(A::Shown) << QByteArray();
        QTest::newRow("ending") << InstanceWire::ending() << int(A::Ending) << QByteArray();
        QTest::newRow("elsewhere") << InstanceWire::elsewhere(":2") << int(A::Elsewhere) << QByteArray(":2");
        QTest::newRow("shown, its line not ended") << QByteArray("shown") << int(A::Closed) << QByteArray();
        QTest::newRow("elsewhere, its line not ended") << QByteArray("elsewhere=:2") << int(A::Closed) << QByteArray();
        QTest::newRow("shown, then more") << QByteArray("shown\nmore") << int(A::Closed) << QByteArray();
        QTest::newRow("nothing") << QByteArray() << int(A::Closed) << QByteArray();
        QTest::newRow("another word") << QByteArray("forward\n") << int(A::Closed) << QByteArray();
    }
    // clang-format on
    void theAnswers() {
        QFETCH(QByteArray, bytes);
        QFETCH(int, answer);
        QFETCH(QByteArray, elsewhere);
        QByteArray said;
        QCOMPARE(int(InstanceWire::answerOf(bytes, &said)), answer);
        QCOMPARE(said, elsewhere);
    }

    // The same from a process of its own, as a second copy of the program starts.
    void aStartInAnotherProcessMeetsTheCopy_data() { eitherPlaceMeetsTheCopy_data(); }
    void aStartInAnotherProcessMeetsTheCopy() {
        QFETCH(QString, copy);
        QFETCH(QString, later);
        const QString program = folder("p");
        LiveCopy first(*this, program, "offscreen", copy);
        QCOMPARE(first.outcome(), Outcome::First);
        QProcess start;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(kLaterStartFolder, program);
        environment.insert(kLaterStartRuntime,
                           later == QLatin1String("home") ? QString() : m_runtime);
        environment.insert(kLaterStartHome, later == QLatin1String("runtime") ? QString() : m_home);
        start.setProcessEnvironment(environment);
        start.setProcessChannelMode(QProcess::ForwardedChannels);
        start.start(QCoreApplication::applicationFilePath(), {});
        QVERIFY2(start.waitForFinished(20000), "the later start did not end within 20 s");
        QCOMPARE(start.exitStatus(), QProcess::NormalExit);
        const int code = start.exitCode();
        const QByteArray outcome(
            code >= 0 && code < int(std::size(kOutcomeNames)) ? kOutcomeNames[code] : "no outcome");
        QCOMPARE(outcome, QByteArray("forwarded"));
        QCOMPARE(first.asked().size(), 1);
    }

    // A cleaner takes the lock, the socket or the whole meeting folder from under a
    // live copy: the copy makes them anew, a later start meets it, and nobody is said
    // not to answer.
    // clang-format off
    void whatACleanerRemovesIsMadeAnew_data() {
        QTest::addColumn<QString>("where");   // the places the copy and the starts have
        QTest::addColumn<QString>("removed"); // "lock", "socket", "folder" (of the first place)
        QTest::newRow("the lock, one place") << "runtime" << "lock";
        QTest::newRow("the socket, one place") << "runtime" << "socket";
        QTest::newRow("the folder, one place") << "runtime" << "folder";
        QTest::newRow("the home's folder, one place") << "home" << "folder";
        QTest::newRow("the lock, both places") << "both" << "lock";
        QTest::newRow("the folder, both places") << "both" << "folder";
    }
    // clang-format on
    void whatACleanerRemovesIsMadeAnew() {
        QFETCH(QString, where);
        QFETCH(QString, removed);
        const QString program = folder("k");
        LiveCopy first(*this, program, "offscreen", where);
        QCOMPARE(first.outcome(), Outcome::First);
        const QString place = where == QLatin1String("home") ? homePlace() : runtimePlace();
        if (removed == QLatin1String("lock"))
            QVERIFY(QFile::remove(QString::fromUtf8(lockOf(program, place))));
        else if (removed == QLatin1String("socket"))
            QVERIFY(QFile::remove(QString::fromUtf8(socketOf(program, place))));
        else
            QVERIFY(QDir(place).removeRecursively());
        QTRY_VERIFY(QFile::exists(QString::fromUtf8(lockOf(program, place))) &&
                    QFile::exists(QString::fromUtf8(socketOf(program, place))));
        for (int i = 0; i < 3; ++i)
            QCOMPARE(start(program, "offscreen", {}, 3000, where)->outcome(), Outcome::Forwarded);
        QCOMPARE(first.asked().size(), 3);
        // The copy's end takes what it made, and only that.
        first.end();
        QVERIFY(!QFile::exists(QString::fromUtf8(socketOf(program, place))));
    }

    // A start that comes the moment the lock went, before the copy has made it anew,
    // finds the copy at its socket.
    void aStartRightAfterTheLockWentMeetsTheCopy() {
        const QString program = folder("r");
        LiveCopy first(*this, program, "offscreen", "runtime");
        QVERIFY(QFile::remove(QString::fromUtf8(lockOf(program, runtimePlace()))));
        QCOMPARE(start(program, "offscreen", {}, 3000, "runtime")->outcome(), Outcome::Forwarded);
        QCOMPARE(first.asked().size(), 1);
    }

    // A copy that ends removes its own socket, never one that another copy made in
    // its place since.
    void aCopyRemovesOnlyItsOwnSocket() {
        const QString program = folder("l");
        auto copy = start(program, "offscreen", {}, 3000, "runtime");
        QCOMPARE(copy->outcome(), Outcome::First);
        const QByteArray socket = socketOf(program, runtimePlace());
        QVERIFY(::unlink(socket.constData()) == 0);
        const int other = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, socket.constData(), sizeof address.sun_path - 1);
        QVERIFY(::bind(other, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0);
        copy.reset();
        QVERIFY(QFile::exists(QString::fromUtf8(socket)));
        ::close(other);
    }

    // A link or a folder where the lock should be is no lock of a copy's: the place
    // still serves.
    // clang-format off
    void somethingPlantedInTheLocksPlace_data() {
        QTest::addColumn<QString>("planted");
        QTest::newRow("a symlink") << "link";
        QTest::newRow("a folder") << "folder";
    }
    // clang-format on
    void somethingPlantedInTheLocksPlace() {
        QFETCH(QString, planted);
        const QString program = folder("m");
        QDir().mkpath(runtimePlace());
        ::chmod(bytes(runtimePlace()).constData(), 0700);
        const QString lock = QString::fromUtf8(lockOf(program, runtimePlace()));
        if (planted == QLatin1String("link"))
            QVERIFY(QFile::link(m_top.path() + "/elsewhere", lock));
        else
            QVERIFY(QDir().mkpath(lock));
        LiveCopy first(*this, program, "offscreen", "runtime");
        QCOMPARE(first.outcome(), Outcome::First);
        QCOMPARE(start(program, "offscreen", {}, 3000, "runtime")->outcome(), Outcome::Forwarded);
        QVERIFY(!QFile::exists(m_top.path() + "/elsewhere"));
    }

    void withoutAPlaceTheCopyRunsAlone() {
        const auto alone = std::make_unique<SingleInstance>(
            bytes(folder("n")), std::vector<SingleInstance::Place>{},
            SingleInstance::Self{"offscreen", {}}, m_stop.fds[0]);
        alone->meetTheCopy();
        QCOMPARE(alone->outcome(), Outcome::Alone);
    }

    // The socket is a file in the meeting folder, reached by its path: no /proc.
    void theSocketIsReachedByItsPath() {
        const QString program = folder("o");
        LiveCopy first(*this, program);
        QVERIFY(connectsByPath(socketOf(program, runtimePlace())));
        QVERIFY(connectsByPath(socketOf(program, homePlace())));
    }

    // A copy that holds the folder but does not answer (stopped, or busy in a long
    // call: here its event loop does not run) is said, never joined.
    void aCopyThatDoesNotAnswerIsSaid() {
        const auto frozen = start(folder("e"));
        QCOMPARE(frozen->outcome(), Outcome::First);
        QCOMPARE(start(folder("e"), "offscreen", {}, 300)->outcome(), Outcome::Silent);
        // Nor does a later start take the folder from it while it is frozen.
        QCOMPARE(start(folder("e"), "offscreen", {}, 100)->outcome(), Outcome::Silent);
    }

    // A later start while the copy builds its window waits for the window; one while
    // the copy ends (its last box, a window that could not be built) waits for its
    // end and then runs as the first copy, or says within its bound that it could not.
    void aCopyBuildingItsWindowAnswersOnceItIsUp() {
        LiveCopy first(*this, folder("p"), "offscreen", "both", false);
        std::thread ready([&] {
            QThread::msleep(200);
            first.run([&] { first.copy()->windowReady(); });
        });
        const Outcome outcome = start(folder("p"))->outcome();
        ready.join();
        QCOMPARE(outcome, Outcome::Forwarded);
        QCOMPARE(first.asked().size(), 1);
    }
    // clang-format off
    void aCopyThatEndsIsWaitedFor_data() {
        QTest::addColumn<bool>("built"); // its window was up, or its building failed
        QTest::addColumn<bool>("ends");  // it ends within the later start's bound
        QTest::newRow("the last box answered") << true << true;
        QTest::newRow("the box of a window that could not be built, answered") << false << true;
        QTest::newRow("the last box left waiting") << true << false;
    }
    // clang-format on
    void aCopyThatEndsIsWaitedFor() {
        QFETCH(bool, built);
        QFETCH(bool, ends);
        auto first = std::make_unique<LiveCopy>(*this, folder("q"), "offscreen", "both", built);
        first->run([&] { first->copy()->ending(); });
        std::thread answered;
        if (ends)
            answered = std::thread([&] {
                // The user answers the box once it has come to them.
                for (int i = 0; i < 300 && first->endingAsked() == 0; ++i)
                    QThread::msleep(10);
                first.reset();
            });
        const auto later = start(folder("q"), "offscreen", {}, 3000, "both", 1500);
        if (answered.joinable())
            answered.join();
        QCOMPARE(later->outcome(), ends ? Outcome::First : Outcome::Ending);
        if (first)
            QCOMPARE(first->endingAsked(), 1);
    }

    void aStopEndsTheWaitAtOnce() {
        const auto frozen = start(folder("f"));
        // A stop that came before the wait, and one that comes during it.
        m_stop.signal();
        QCOMPARE(start(folder("f"), "offscreen", {}, 60000)->outcome(), Outcome::Stopped);
        m_stop.drain();
        std::thread later([this] {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            m_stop.signal();
        });
        const Outcome outcome = start(folder("f"), "offscreen", {}, 60000)->outcome();
        later.join();
        m_stop.drain();
        QCOMPARE(outcome, Outcome::Stopped);
    }

    void aCopyOnAnotherDisplayIsSaid() {
        LiveCopy first(*this, folder("g"), ":0");
        const auto second = start(folder("g"), ":1");
        QCOMPARE(second->outcome(), Outcome::Elsewhere);
        QCOMPARE(second->elsewhere(), QByteArray(":0"));
        QVERIFY(first.asked().isEmpty());
        QCOMPARE(start(folder("g"), ":0")->outcome(), Outcome::Forwarded);
    }

    // Starts at one moment all meet the one copy.
    void tenStartsAtOnceMeetOneCopy() {
        LiveCopy first(*this, folder("h"));
        std::vector<std::thread> starts;
        std::atomic<int> forwarded{0};
        for (int i = 0; i < 10; ++i)
            starts.emplace_back([&] {
                if (start(folder("h"))->outcome() == Outcome::Forwarded)
                    ++forwarded;
            });
        for (std::thread& t : starts)
            t.join();
        QCOMPARE(forwarded.load(), 10);
        QCOMPARE(first.asked().size(), 10);
    }

    void nameDependsOnTheFolderAlone() {
        QCOMPARE(MeetingPlaces::nameFor(1, 2), MeetingPlaces::nameFor(1, 2));
        QVERIFY(MeetingPlaces::nameFor(1, 2) != MeetingPlaces::nameFor(1, 3));
        QVERIFY(MeetingPlaces::nameFor(1, 2) != MeetingPlaces::nameFor(2, 2));
        QVERIFY(MeetingPlaces::nameFor(~0ull, ~0ull).size() < 64);
    }

    // Where the copies meet: the runtime folder where it is the user's own and 0700,
    // and a folder of that kind under the user's own home; never anyone else's.
    // clang-format off
    void theMeetingPlaces_data() {
        // runtime: "good", "open" (0755), "missing", "relative", "stranger's", "loose"
        // (its velnor folder 0755); home: "good", "missing", "open" (0777), "relative",
        // "link" (.cache/velnor a link), "loose" (velnor 0755), "stranger's velnor"
        QTest::addColumn<QString>("runtime");
        QTest::addColumn<QString>("home");
        QTest::addColumn<QString>("expected"); // "both", "runtime", "home", "none"
        QTest::newRow("both") << "good" << "good" << "both";
        QTest::newRow("no home: the runtime folder") << "good" << "missing" << "runtime";
        QTest::newRow("the runtime's folder too open: made private") << "loose" << "missing" << "runtime";
        QTest::newRow("no runtime folder: the home's") << "missing" << "good" << "home";
        QTest::newRow("a runtime folder open to others: the home's") << "open" << "good" << "home";
        QTest::newRow("a relative runtime folder: the home's") << "relative" << "good" << "home";
        QTest::newRow("another user's runtime folder: the home's") << "stranger's" << "good" << "home";
        QTest::newRow("a home anyone may write: none") << "missing" << "open" << "none";
        QTest::newRow("a relative home: none") << "missing" << "relative" << "none";
        QTest::newRow("a link in the home's place: none") << "missing" << "link" << "none";
        QTest::newRow("the home's folder too open: made private") << "missing" << "loose" << "home";
        QTest::newRow("another user's folder in the home: none") << "missing" << "stranger's velnor" << "none";
        QTest::newRow("the cache a link to a folder of the user's: the home's") << "missing" << "cache link" << "home";
        QTest::newRow("the cache a link into a folder others may write: none") << "missing" << "cache link, open way" << "none";
        QTest::newRow("the cache a link to another user's folder: none") << "missing" << "cache link, stranger's" << "none";
    }
    // clang-format on
    void theMeetingPlaces() {
        QFETCH(QString, runtime);
        QFETCH(QString, home);
        QFETCH(QString, expected);
        const bool root = ::geteuid() == 0;
        if ((runtime == QLatin1String("stranger's") || home == QLatin1String("stranger's velnor") ||
             home == QLatin1String("cache link, stranger's")) &&
            !root)
            QSKIP("another user's folder is made by root");
        QByteArray runtimeDir = bytes(m_runtime);
        if (runtime == QLatin1String("open")) {
            ::chmod(runtimeDir.constData(), 0755);
        } else if (runtime == QLatin1String("missing")) {
            runtimeDir.clear();
        } else if (runtime == QLatin1String("relative")) {
            runtimeDir = "runtime";
        } else if (runtime == QLatin1String("stranger's")) {
            QVERIFY(::chown(runtimeDir.constData(), kStranger, kStranger) == 0);
        } else if (runtime == QLatin1String("loose")) {
            QDir().mkpath(runtimePlace());
            ::chmod(bytes(runtimePlace()).constData(), 0755);
        }
        QByteArray homeDir = bytes(m_home);
        const QString made = homePlace();
        if (home == QLatin1String("missing")) {
            homeDir.clear();
        } else if (home == QLatin1String("open")) {
            ::chmod(homeDir.constData(), 0777);
        } else if (home == QLatin1String("relative")) {
            homeDir = "home";
        } else if (home == QLatin1String("link")) {
            QDir().mkpath(m_home + "/.cache");
            QDir().mkpath(m_top.path() + "/planted");
            ::chmod(bytes(m_top.path() + "/planted").constData(), 0700);
            QVERIFY(QFile::link(m_top.path() + "/planted", made));
        } else if (home.startsWith(QLatin1String("cache link"))) {
            // A cache moved elsewhere, its link in the home's place (a folder of the
            // user's, one others may write into on the way, another user's).
            const QString way = m_top.path() + "/disk";
            const QString target = way + "/cache";
            QDir().mkpath(target);
            ::chmod(bytes(way).constData(), home.endsWith(QLatin1String("open way")) ? 0777 : 0700);
            ::chmod(bytes(target).constData(), 0700);
            if (home.endsWith(QLatin1String("stranger's")))
                QVERIFY(::chown(bytes(target).constData(), kStranger, kStranger) == 0);
            QVERIFY(QFile::link(target, m_home + "/.cache"));
        } else if (home == QLatin1String("loose")) {
            QDir().mkpath(made);
            ::chmod(bytes(made).constData(), 0755);
        } else if (home == QLatin1String("stranger's velnor")) {
            QDir().mkpath(made);
            ::chmod(bytes(made).constData(), 0700);
            QVERIFY(::chown(bytes(made).constData(), kStranger, kStranger) == 0);
        }
        // Under the strictest umask too, the folders made are the user's to use.
        const mode_t umask = ::umask(0777);
        const std::vector<SingleInstance::Place> found =
            MeetingPlaces::openPlaces(runtimeDir, homeDir);
        ::umask(umask);
        QStringList wanted;
        if (expected == QLatin1String("both") || expected == QLatin1String("runtime"))
            wanted << runtimePlace();
        if (expected == QLatin1String("both") || expected == QLatin1String("home"))
            wanted << made;
        QCOMPARE(int(found.size()), int(wanted.size()));
        for (std::size_t i = 0; i < found.size(); ++i) {
            const QString where = wanted.value(int(i));
            QVERIFY2(sameFolder(found[i].folder.get(), where), qPrintable(where));
            QCOMPARE(QString::fromUtf8(found[i].path), where);
            const struct stat st = statOf(where);
            QCOMPARE(st.st_mode & 07777, mode_t(0700));
            QCOMPARE(st.st_uid, ::geteuid());
        }
    }

    // Another user's process can neither hold a name that keeps our start from
    // running (such as the abstract name this program once used, filled up), nor
    // reach the copy's lock or socket to call it forward or take its place.
    void anotherUsersProcessReachesNothing() {
        if (::geteuid() != 0)
            QSKIP("needs root, to be another user for a moment");
        const QString program = folder("i");
        // The abstract name that a start once met its copy by, held and filled.
        const QByteArray taken =
            QCryptographicHash::hash(bytes(program), QCryptographicHash::Sha256).toHex();
        int ready[2];
        QVERIFY(::pipe(ready) == 0);
        const pid_t squatter = ::fork();
        if (squatter == 0) {
            if (::setresgid(kStranger, kStranger, kStranger) != 0 ||
                ::setresuid(kStranger, kStranger, kStranger) != 0)
                ::_exit(3);
            const QByteArray name = "velnor/0/" + taken;
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            std::memcpy(address.sun_path + 1, name.constData(), size_t(name.size()));
            const socklen_t length = socklen_t(offsetof(sockaddr_un, sun_path) + 1 + name.size());
            const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
            if (::bind(fd, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
                ::listen(fd, 0) != 0)
                ::_exit(2);
            const int filler = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0);
            ::connect(filler, reinterpret_cast<sockaddr*>(&address), length);
            [[maybe_unused]] const ssize_t n = ::write(ready[1], "r", 1);
            ::pause();
            ::_exit(0);
        }
        ::close(ready[1]);
        char byte = 0;
        QCOMPARE(::read(ready[0], &byte, 1), ssize_t(1));
        ::close(ready[0]);
        LiveCopy ours(*this, program);
        ::kill(squatter, SIGKILL);
        ::waitpid(squatter, nullptr, 0);
        QCOMPARE(ours.outcome(), Outcome::First);

        // The meeting folders are closed to the stranger: no lock of its own in our
        // place, no call to our copy.
        for (const QString& place : {runtimePlace(), homePlace()}) {
            const QByteArray lock = lockOf(program, place);
            const QByteArray socket = socketOf(program, place);
            QVERIFY(!asStranger([&] { return ::open(lock.constData(), O_RDONLY) >= 0; }));
            QVERIFY(!asStranger([&] { return connectsByPath(socket); }));
        }
        QVERIFY(ours.asked().isEmpty());

        // Where the way to the socket was opened to others by a mistake (a chmod), the
        // copy still hears no stranger: it knows its caller by the kernel's word.
        const QByteArray socket = socketOf(program, runtimePlace());
        for (const QString& way : {m_top.path(), m_runtime, runtimePlace()})
            ::chmod(bytes(way).constData(), 0711);
        ::chmod(socket.constData(), 0777);
        const bool answered = asStranger([&] { return asksForward(socket); });
        for (const QString& way : {m_top.path(), m_runtime, runtimePlace()})
            ::chmod(bytes(way).constData(), 0700);
        QVERIFY2(!answered, "the copy answered another user's call");
        QVERIFY(ours.asked().isEmpty());
        QCOMPARE(start(program)->outcome(), Outcome::Forwarded);
    }
};

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsSet(kLaterStartFolder))
        return laterStartInThisProcess();
    QCoreApplication app(argc, argv);
    TestStartup test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_startup.moc"
