// One copy per program folder and user: a second start of the same folder is told to
// end and the first is asked forward; other folders, a copy that has gone, and other
// users' processes leave each start on its own.
#include "desktop/RunningCopy.h"

#include <QSignalSpy>
#include <QTest>

#include <csignal>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

namespace {

// A folder name of this run's own, so that no real copy of the program is met.
QByteArray folder(const char* name) {
    return "/velnor-test-" + QByteArray::number(::getpid()) + '/' + name + '/';
}

// A process of another user (uid 65534) that, for `folder` and this user's name,
// either holds the name (`holds`) or connects to it once; -1 where that cannot be
// arranged (not root). The child says "ready" through the pipe once it has done so.
pid_t otherUser(const QByteArray& name, bool holds) {
    if (::geteuid() != 0)
        return -1;
    int ready[2];
    if (::pipe(ready) != 0)
        return -1;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path + 1, name.constData(), size_t(name.size()));
    const socklen_t length = socklen_t(offsetof(sockaddr_un, sun_path) + 1 + name.size());
    const pid_t child = ::fork();
    if (child == 0) {
        // Only system calls from here on: the parent has threads.
        if (::setresgid(65534, 65534, 65534) != 0 || ::setresuid(65534, 65534, 65534) != 0)
            ::_exit(1);
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        const auto* named = reinterpret_cast<const sockaddr*>(&address);
        const bool done = holds ? ::bind(fd, named, length) == 0 && ::listen(fd, 8) == 0
                                : ::connect(fd, named, length) == 0;
        if (!done)
            ::_exit(2);
        [[maybe_unused]] const ssize_t n = ::write(ready[1], "r", 1);
        ::pause();
        ::_exit(0);
    }
    ::close(ready[1]);
    char byte = 0;
    const bool ok = child > 0 && ::read(ready[0], &byte, 1) == 1;
    ::close(ready[0]);
    if (!ok && child > 0) {
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
    }
    return ok ? child : -1;
}

void end(pid_t child) {
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
}

} // namespace

class TestRunningCopy : public QObject {
    Q_OBJECT
private slots:
    void aSecondStartOfTheFolderAsksTheFirstForward() {
        RunningCopy first(folder("a"));
        QSignalSpy asked(&first, &RunningCopy::forwardAsked);
        QVERIFY(!first.forwarded());
        RunningCopy second(folder("a"));
        QVERIFY(second.forwarded());
        QTRY_COMPARE(asked.count(), 1);
        RunningCopy third(folder("a"));
        QVERIFY(third.forwarded());
        QTRY_COMPARE(asked.count(), 2);
    }

    void otherFoldersRunSideBySide() {
        RunningCopy a(folder("a"));
        QSignalSpy asked(&a, &RunningCopy::forwardAsked);
        RunningCopy b(folder("b"));
        RunningCopy nested(folder("a") + "b/");
        QVERIFY(!a.forwarded());
        QVERIFY(!b.forwarded());
        QVERIFY(!nested.forwarded());
        QTest::qWait(100);
        QCOMPARE(asked.count(), 0);
    }

    void aCopyThatEndedLeavesTheFolderFree() {
        { RunningCopy gone(folder("c")); }
        RunningCopy next(folder("c"));
        QVERIFY(!next.forwarded());
        RunningCopy after(folder("c"));
        QVERIFY(after.forwarded());
    }

    void nameDependsOnFolderAndUser() {
        QCOMPARE(RunningCopy::nameFor("/p/", 1000), RunningCopy::nameFor("/p/", 1000));
        QVERIFY(RunningCopy::nameFor("/p/", 1000) != RunningCopy::nameFor("/p/", 1001));
        QVERIFY(RunningCopy::nameFor("/p/", 1000) != RunningCopy::nameFor("/q/", 1000));
        // It fits an abstract socket's name, whatever the folder.
        QVERIFY(RunningCopy::nameFor(QByteArray(4096, 'x'), 4294967295u).size() < 107);
    }

    // Another user's process that took our name first cannot keep our copy from
    // running: it is no copy of ours, and this start goes on on its own.
    void anotherUsersNameHolderIsNoCopyOfOurs() {
        const pid_t squatter = otherUser(RunningCopy::nameFor(folder("d"), ::geteuid()), true);
        if (squatter < 0)
            QSKIP("needs root, to be another user for a moment");
        RunningCopy ours(folder("d"));
        end(squatter);
        QVERIFY(!ours.forwarded());
    }

    // Nor can another user's process call our window forward.
    void anotherUsersCallIsNotHeard() {
        RunningCopy ours(folder("e"));
        QSignalSpy asked(&ours, &RunningCopy::forwardAsked);
        const pid_t caller = otherUser(RunningCopy::nameFor(folder("e"), ::geteuid()), false);
        if (caller < 0)
            QSKIP("needs root, to be another user for a moment");
        QTest::qWait(200);
        end(caller);
        QCOMPARE(asked.count(), 0);
        // A call of our own is still heard after it.
        RunningCopy second(folder("e"));
        QVERIFY(second.forwarded());
        QTRY_COMPARE(asked.count(), 1);
    }
};

QTEST_GUILESS_MAIN(TestRunningCopy)
#include "tst_runningcopy.moc"
