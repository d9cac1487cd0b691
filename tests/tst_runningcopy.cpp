// One copy per program folder and user: a later start of the same folder (by any of
// its names) is told to end and the copy is asked forward; other folders and a copy
// that has gone leave each start on its own; a copy that does not answer, or runs
// on another display, is said within the bound, and a stop ends the wait at once.
// The copies meet only in a folder of the user's own, which no other user's process
// can reach or make first.
#include "desktop/RunningCopy.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QMutex>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <atomic>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

constexpr unsigned kStranger = 65534;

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
    int fds[2] = {-1, -1};
};

} // namespace

class TestRunningCopy : public QObject {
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
    // A start of `folder` on `display`, meeting in the runtime folder.
    std::unique_ptr<RunningCopy> start(const QString& folder,
                                       const QByteArray& display = "offscreen",
                                       const QByteArray& startupId = {},
                                       int answerMs = 3000) const {
        return std::make_unique<RunningCopy>(
            bytes(folder), RunningCopy::openMeetingFolder(bytes(m_runtime), bytes(m_home)),
            RunningCopy::Start{display, startupId}, m_stop.fds[0], answerMs);
    }

    // A copy that runs and answers, on a thread and event loop of its own, as the
    // copy in another process would.
    class LiveCopy {
    public:
        LiveCopy(const TestRunningCopy& test, const QString& folder,
                 const QByteArray& display = "offscreen") {
            m_context.moveToThread(&m_thread);
            m_thread.start();
            QMetaObject::invokeMethod(
                &m_context,
                [&] {
                    m_copy = test.start(folder, display).release();
                    QObject::connect(m_copy, &RunningCopy::forwardAsked, m_copy,
                                     [this](const QByteArray& id) {
                                         QMutexLocker lock(&m_mutex);
                                         m_ids << id;
                                     });
                },
                Qt::BlockingQueuedConnection);
        }
        ~LiveCopy() {
            QMetaObject::invokeMethod(
                &m_context, [this] { delete m_copy; }, Qt::BlockingQueuedConnection);
            m_thread.quit();
            m_thread.wait();
        }
        RunningCopy::Outcome outcome() const { return m_copy->outcome(); }
        QList<QByteArray> asked() {
            QMutexLocker lock(&m_mutex);
            return m_ids;
        }

    private:
        QThread m_thread;
        QObject m_context;
        RunningCopy* m_copy = nullptr;
        QMutex m_mutex;
        QList<QByteArray> m_ids;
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
    }

    void aLaterStartOfTheFolderAsksTheCopyForward() {
        LiveCopy first(*this, folder("a"));
        QCOMPARE(first.outcome(), RunningCopy::Outcome::First);
        QCOMPARE(start(folder("a"), "offscreen", "launcher-1_TIME42")->outcome(),
                 RunningCopy::Outcome::Forwarded);
        QCOMPARE(first.asked(), QList<QByteArray>{"launcher-1_TIME42"});
        QCOMPARE(start(folder("a"))->outcome(), RunningCopy::Outcome::Forwarded);
        QCOMPARE(first.asked(), (QList<QByteArray>{"launcher-1_TIME42", ""}));
    }

    void otherFoldersRunSideBySide() {
        LiveCopy a(*this, folder("a"));
        const auto b = start(folder("b"));
        const auto nested = start(folder("a/b"));
        QCOMPARE(a.outcome(), RunningCopy::Outcome::First);
        QCOMPARE(b->outcome(), RunningCopy::Outcome::First);
        QCOMPARE(nested->outcome(), RunningCopy::Outcome::First);
        QVERIFY(a.asked().isEmpty());
    }

    void aCopyThatEndedLeavesTheFolderFree() {
        start(folder("c"));
        // One that crashed leaves its socket behind, which the next copy takes over.
        const struct stat st = statOf(folder("c"));
        const QString socket = m_runtime + '/' +
                               QString::fromLatin1(RunningCopy::nameFor(st.st_dev, st.st_ino)) +
                               ".socket";
        const int left = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, bytes(socket).constData(), sizeof address.sun_path - 1);
        QVERIFY(::bind(left, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0);
        ::close(left);
        LiveCopy next(*this, folder("c"));
        QCOMPARE(next.outcome(), RunningCopy::Outcome::First);
        QCOMPARE(start(folder("c"))->outcome(), RunningCopy::Outcome::Forwarded);
        QCOMPARE(next.asked().size(), 1);
    }

    // The folder is known by what it is, not by the path that names it.
    void theFolderIsKnownByItsIdentity_data() {
        QTest::addColumn<QString>("how");
        QTest::newRow("the same path") << "same";
        QTest::newRow("through a symlink") << "symlink";
        QTest::newRow("after the running copy's folder was renamed") << "rename";
        QTest::newRow("through a bind mount") << "bind";
    }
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
        const RunningCopy::Outcome outcome = start(other)->outcome();
        if (how == QLatin1String("bind"))
            ::umount2(bytes(elsewhere).constData(), MNT_DETACH);
        QCOMPARE(outcome, RunningCopy::Outcome::Forwarded);
        QCOMPARE(first.asked().size(), 1);
    }

    // A copy that holds the folder but does not answer (stopped, or busy in a long
    // call: here its event loop does not run) is said, never joined.
    void aCopyThatDoesNotAnswerIsSaid() {
        const auto frozen = start(folder("e"));
        QCOMPARE(frozen->outcome(), RunningCopy::Outcome::First);
        QCOMPARE(start(folder("e"), "offscreen", {}, 300)->outcome(), RunningCopy::Outcome::Silent);
        // Nor does a later start take the folder from it while it is frozen.
        QCOMPARE(start(folder("e"), "offscreen", {}, 100)->outcome(), RunningCopy::Outcome::Silent);
    }

    void aStopEndsTheWaitAtOnce() {
        const auto frozen = start(folder("f"));
        // A stop that came before the wait, and one that comes during it.
        m_stop.signal();
        QCOMPARE(start(folder("f"), "offscreen", {}, 60000)->outcome(),
                 RunningCopy::Outcome::Stopped);
        char drain[8];
        while (::read(m_stop.fds[0], drain, sizeof drain) > 0) {
        }
        std::thread later([this] {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            m_stop.signal();
        });
        const RunningCopy::Outcome outcome = start(folder("f"), "offscreen", {}, 60000)->outcome();
        later.join();
        while (::read(m_stop.fds[0], drain, sizeof drain) > 0) {
        }
        QCOMPARE(outcome, RunningCopy::Outcome::Stopped);
    }

    void aCopyOnAnotherDisplayIsSaid() {
        LiveCopy first(*this, folder("g"), ":0");
        const auto second = start(folder("g"), ":1");
        QCOMPARE(second->outcome(), RunningCopy::Outcome::Elsewhere);
        QCOMPARE(second->elsewhere(), QByteArray(":0"));
        QVERIFY(first.asked().isEmpty());
        QCOMPARE(start(folder("g"), ":0")->outcome(), RunningCopy::Outcome::Forwarded);
    }

    // Starts at one moment all meet the one copy.
    void tenStartsAtOnceMeetOneCopy() {
        LiveCopy first(*this, folder("h"));
        std::vector<std::thread> starts;
        std::atomic<int> forwarded{0};
        for (int i = 0; i < 10; ++i)
            starts.emplace_back([&] {
                if (start(folder("h"))->outcome() == RunningCopy::Outcome::Forwarded)
                    ++forwarded;
            });
        for (std::thread& t : starts)
            t.join();
        QCOMPARE(forwarded.load(), 10);
        QCOMPARE(first.asked().size(), 10);
    }

    void nameDependsOnTheFolderAlone() {
        QCOMPARE(RunningCopy::nameFor(1, 2), RunningCopy::nameFor(1, 2));
        QVERIFY(RunningCopy::nameFor(1, 2) != RunningCopy::nameFor(1, 3));
        QVERIFY(RunningCopy::nameFor(1, 2) != RunningCopy::nameFor(2, 2));
        QVERIFY(RunningCopy::nameFor(~0ull, ~0ull).size() < 64);
    }

    // Where the copies meet: the runtime folder where it is the user's own and 0700,
    // otherwise a folder of that kind under the user's own home; never anyone else's.
    void theMeetingFolder_data() {
        QTest::addColumn<QString>(
            "runtime"); // "good", "open" (0755), "missing", "relative", "stranger's"
        QTest::addColumn<QString>(
            "home"); // "good", "open" (0777), "relative", "link" (.cache/velnor a link), "loose"
                     // (velnor 0755), "stranger's velnor"
        QTest::addColumn<QString>("expected"); // "runtime", "home", "none"
        QTest::newRow("the runtime folder") << "good"
                                            << "good"
                                            << "runtime";
        QTest::newRow("no runtime folder: the home's") << "missing"
                                                       << "good"
                                                       << "home";
        QTest::newRow("a runtime folder open to others: the home's") << "open"
                                                                     << "good"
                                                                     << "home";
        QTest::newRow("a relative runtime folder: the home's") << "relative"
                                                               << "good"
                                                               << "home";
        QTest::newRow("another user's runtime folder: the home's") << "stranger's"
                                                                   << "good"
                                                                   << "home";
        QTest::newRow("a home anyone may write: none") << "missing"
                                                       << "open"
                                                       << "none";
        QTest::newRow("a relative home: none") << "missing"
                                               << "relative"
                                               << "none";
        QTest::newRow("a link in the home's place: none") << "missing"
                                                          << "link"
                                                          << "none";
        QTest::newRow("the home's folder too open: made private") << "missing"
                                                                  << "loose"
                                                                  << "home";
        QTest::newRow("another user's folder in the home: none") << "missing"
                                                                 << "stranger's velnor"
                                                                 << "none";
    }
    void theMeetingFolder() {
        QFETCH(QString, runtime);
        QFETCH(QString, home);
        QFETCH(QString, expected);
        const bool root = ::geteuid() == 0;
        if ((runtime == QLatin1String("stranger's") ||
             home == QLatin1String("stranger's velnor")) &&
            !root)
            QSKIP("another user's folder is made by root");
        QByteArray runtimeDir = bytes(m_runtime);
        if (runtime == QLatin1String("open"))
            ::chmod(runtimeDir.constData(), 0755);
        else if (runtime == QLatin1String("missing"))
            runtimeDir.clear();
        else if (runtime == QLatin1String("relative"))
            runtimeDir = "runtime";
        else if (runtime == QLatin1String("stranger's"))
            QVERIFY(::chown(runtimeDir.constData(), kStranger, kStranger) == 0);
        QByteArray homeDir = bytes(m_home);
        const QString made = m_home + "/.cache/velnor";
        if (home == QLatin1String("open")) {
            ::chmod(homeDir.constData(), 0777);
        } else if (home == QLatin1String("relative")) {
            homeDir = "home";
        } else if (home == QLatin1String("link")) {
            QDir().mkpath(m_home + "/.cache");
            QDir().mkpath(m_top.path() + "/planted");
            ::chmod(bytes(m_top.path() + "/planted").constData(), 0700);
            QVERIFY(QFile::link(m_top.path() + "/planted", made));
        } else if (home == QLatin1String("loose")) {
            QDir().mkpath(made);
            ::chmod(bytes(made).constData(), 0755);
        } else if (home == QLatin1String("stranger's velnor")) {
            QDir().mkpath(made);
            ::chmod(bytes(made).constData(), 0700);
            QVERIFY(::chown(bytes(made).constData(), kStranger, kStranger) == 0);
        }
        // Under the strictest umask too, the folder made is the user's to use.
        const mode_t umask = ::umask(0777);
        const int fd = RunningCopy::openMeetingFolder(runtimeDir, homeDir);
        ::umask(umask);
        if (expected == QLatin1String("none")) {
            QCOMPARE(fd, -1);
            return;
        }
        const QString where = expected == QLatin1String("runtime") ? m_runtime : made;
        QVERIFY2(sameFolder(fd, where), qPrintable(where));
        ::close(fd);
        const struct stat st = statOf(where);
        QCOMPARE(st.st_mode & 07777, mode_t(0700));
        QCOMPARE(st.st_uid, ::geteuid());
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
        QCOMPARE(ours.outcome(), RunningCopy::Outcome::First);

        // The meeting folder is closed to the stranger: no lock of its own in our
        // place, no call to our copy.
        const struct stat st = statOf(program);
        const QByteArray name = RunningCopy::nameFor(st.st_dev, st.st_ino);
        const QByteArray lock = bytes(m_runtime) + '/' + name + ".lock";
        const QByteArray socket = bytes(m_runtime) + '/' + name + ".socket";
        QVERIFY(!asStranger([&] { return ::open(lock.constData(), O_RDONLY) >= 0; }));
        QVERIFY(!asStranger([&] {
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            std::strncpy(address.sun_path, socket.constData(), sizeof address.sun_path - 1);
            const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
            return ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        }));
        QVERIFY(ours.asked().isEmpty());
        QCOMPARE(start(program)->outcome(), RunningCopy::Outcome::Forwarded);
    }
};

QTEST_GUILESS_MAIN(TestRunningCopy)
#include "tst_runningcopy.moc"
