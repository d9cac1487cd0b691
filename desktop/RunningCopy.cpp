#include "desktop/RunningCopy.h"

#include "ground/Clock.h"

#include <QGuiApplication>
#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// A request or an answer is a few short lines; more is no copy of ours.
constexpr qsizetype kLongestMessage = 4096;
// Starts at one moment (a login that runs the entry twice, a user clicking on)
// wait on the copy side by side; more are turned away, and they ask again.
constexpr int kMostCallers = 32;

bool ownFolder(const struct stat& st) { return S_ISDIR(st.st_mode) && st.st_uid == ::geteuid(); }

// A folder of the user's own that nobody else may write into: the folder itself,
// opened without following a link at the last step.
int openOwnFolder(int at, const char* name, bool make) {
    // The umask may have taken the owner's own bits from a folder just made; only
    // the user can write where it was made, so it is still the one made.
    if (make && ::mkdirat(at, name, 0700) == 0)
        ::fchmodat(at, name, 0700, 0);
    const int fd = ::openat(at, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return -1;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !ownFolder(st) || (st.st_mode & (S_IWGRP | S_IWOTH))) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Only the user may enter it: owned by the user, mode 0700.
bool isPrivate(int fd) {
    struct stat st {};
    return ::fstat(fd, &st) == 0 && ownFolder(st) && (st.st_mode & 07777) == 0700;
}

// The socket's address through the meeting folder's descriptor: whatever its path,
// and however long, the name is found in the folder that was checked.
sockaddr_un addressIn(int folder, const QByteArray& name, socklen_t* length) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "/proc/self/fd/%d/%s", folder,
                  name.constData());
    *length = socklen_t(offsetof(sockaddr_un, sun_path) + std::strlen(address.sun_path) + 1);
    return address;
}

bool sameUser(int fd) {
    ucred peer{};
    socklen_t size = sizeof peer;
    return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && peer.uid == ::geteuid();
}

// A value of one line: whatever would end or break the line goes.
QByteArray oneLine(const QByteArray& value) {
    QByteArray line;
    for (const char c : value.left(1024))
        if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7f)
            line += c;
    return line;
}

// The value of `key` in lines of "key=value".
QByteArray valueOf(const QByteArray& message, const QByteArray& key) {
    for (const QByteArray& line : message.split('\n'))
        if (line.startsWith(key + '='))
            return line.mid(key.size() + 1);
    return {};
}

// Waits for `fd` (or only the stop, with -1) at most `ms`: 1 when `fd` is
// readable or closed, 0 when the time is over, -1 when the stop came.
int waitFor(int fd, int stop, qint64 ms) {
    pollfd fds[2] = {{stop, POLLIN, 0}, {fd, POLLIN, 0}};
    // A signal breaks the wait (its handler restarts no poll): the stop, which its
    // handler has written, is looked at again.
    const qint64 until = Clock::nowMs() + ms;
    int n = 0;
    do
        n = ::poll(fds, fd >= 0 ? 2 : 1, int(std::max<qint64>(until - Clock::nowMs(), 0)));
    while (n < 0 && errno == EINTR);
    if (n > 0 && fds[0].revents)
        return -1;
    return n > 0 ? 1 : 0;
}

} // namespace

// One later start on the line: its request within the bound, then the answer, and
// gone. A caller that says nothing holds nothing but itself, and only until then.
class RunningCopy::Caller : public QObject {
public:
    Caller(int fd, RunningCopy* copy) : QObject(copy), m_fd(fd), m_copy(copy) {
        ++m_copy->m_callers;
        auto* notifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
        connect(notifier, &QSocketNotifier::activated, this, &Caller::read);
        QTimer::singleShot(Timings::kRunningCopyAnswerMs, this, &Caller::end);
    }
    ~Caller() override {
        ::close(m_fd);
        --m_copy->m_callers;
    }

private:
    void read() {
        char buffer[512];
        for (;;) {
            const ssize_t n = ::read(m_fd, buffer, sizeof buffer);
            if (n < 0 && errno == EAGAIN)
                return;
            if (n <= 0 || m_request.size() + n > kLongestMessage)
                return end();
            m_request.append(buffer, n);
            if (m_request.contains("\n\n")) {
                const QByteArray answer = m_copy->answerTo(m_request);
                [[maybe_unused]] const ssize_t sent =
                    ::send(m_fd, answer.constData(), size_t(answer.size()), MSG_NOSIGNAL);
                return end();
            }
        }
    }
    void end() {
        if (!m_ended) {
            m_ended = true;
            deleteLater();
        }
    }

    int m_fd;
    RunningCopy* m_copy;
    QByteArray m_request;
    bool m_ended = false;
};

QByteArray RunningCopy::nameFor(unsigned long long device, unsigned long long inode) {
    return "velnor-" + QByteArray::number(device, 16) + '-' + QByteArray::number(inode, 16);
}

int RunningCopy::openMeetingFolder(const QByteArray& runtimeDir, const QByteArray& home) {
    if (runtimeDir.startsWith('/')) {
        const int fd = ::open(runtimeDir.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd >= 0 && isPrivate(fd))
            return fd;
        if (fd >= 0)
            ::close(fd);
    }
    // Never a shared folder such as /tmp, where another user could make it first.
    if (!home.startsWith('/'))
        return -1;
    const int homeFd = openOwnFolder(AT_FDCWD, home.constData(), false);
    const int cache = homeFd < 0 ? -1 : openOwnFolder(homeFd, ".cache", true);
    const int folder = cache < 0 ? -1 : openOwnFolder(cache, "velnor", true);
    for (const int fd : {homeFd, cache})
        if (fd >= 0)
            ::close(fd);
    if (folder >= 0 && !isPrivate(folder))
        ::fchmod(folder, 0700);
    if (folder >= 0 && !isPrivate(folder)) {
        ::close(folder);
        return -1;
    }
    return folder;
}

QByteArray RunningCopy::thisDisplay() {
    const QString platform = QGuiApplication::platformName();
    if (platform == QLatin1String("xcb")) {
        // ":0.0", "unix:0" and ":0" are one display: the host "unix" is the local
        // one, and the screen after the dot is a part of it.
        QByteArray display = qgetenv("DISPLAY");
        const qsizetype colon = display.lastIndexOf(':');
        if (colon >= 0) {
            const qsizetype dot = display.indexOf('.', colon);
            if (dot >= 0)
                display.truncate(dot);
            if (display.left(colon) == "unix")
                display.remove(0, colon);
        }
        return oneLine(display);
    }
    if (platform.startsWith(QLatin1String("wayland"))) {
        const QByteArray display = qgetenv("WAYLAND_DISPLAY");
        return oneLine(display.isEmpty() ? QByteArrayLiteral("wayland-0") : display);
    }
    return oneLine(platform.toUtf8());
}

RunningCopy::RunningCopy(const QByteArray& folder, int meetingFolder, const Start& self, int stop,
                         int answerMs, QObject* parent)
    : QObject(parent), m_self{oneLine(self.display), oneLine(self.startupId)},
      m_folder(meetingFolder) {
    struct stat st {};
    if (m_folder < 0 || ::stat(folder.isEmpty() ? "." : folder.constData(), &st) != 0)
        return;
    m_name = nameFor(st.st_dev, st.st_ino);
    m_lock = ::openat(m_folder, (m_name + ".lock").constData(),
                      O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (m_lock >= 0)
        ask(stop, answerMs);
}

RunningCopy::~RunningCopy() {
    // The callers first, while the count they keep is still there.
    const QObjectList parts = children();
    qDeleteAll(parts);
    // The socket goes while the lock is still held, so that it is never a later
    // holder's that goes.
    if (m_listener >= 0) {
        ::close(m_listener);
        ::unlinkat(m_folder, (m_name + ".socket").constData(), 0);
    }
    for (const int fd : {m_lock, m_folder})
        if (fd >= 0)
            ::close(fd);
}

bool RunningCopy::tryToHold() {
    if (::flock(m_lock, LOCK_EX | LOCK_NB) != 0)
        return false;
    m_outcome = Outcome::First;
    const QByteArray socketName = m_name + ".socket";
    // What a copy that crashed left behind: nobody else can be listening there now.
    ::unlinkat(m_folder, socketName.constData(), 0);
    socklen_t length = 0;
    const sockaddr_un address = addressIn(m_folder, socketName, &length);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return true;
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), length) != 0 ||
        ::listen(fd, kMostCallers) != 0) {
        ::close(fd);
        return true;
    }
    m_listener = fd;
    auto* notifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, this, &RunningCopy::acceptAll);
    return true;
}

void RunningCopy::ask(int stop, int answerMs) {
    socklen_t length = 0;
    const sockaddr_un address = addressIn(m_folder, m_name + ".socket", &length);
    const QByteArray request =
        "display=" + m_self.display + "\nstartup=" + m_self.startupId + "\n\n";
    const qint64 deadline = Clock::nowMs() + answerMs;
    for (;;) {
        if (tryToHold())
            return;
        if (errno != EWOULDBLOCK) {
            m_outcome = Outcome::Alone;
            return;
        }
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (fd < 0) {
            m_outcome = Outcome::Alone;
            return;
        }
        QByteArray answer;
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), length) == 0 &&
            sameUser(fd) &&
            ::send(fd, request.constData(), size_t(request.size()), MSG_NOSIGNAL) ==
                request.size()) {
            // The copy's answer, one line; its end without one means that it is
            // ending, and the lock is tried again.
            for (;;) {
                const int ready = waitFor(fd, stop, deadline - Clock::nowMs());
                if (ready <= 0) {
                    ::close(fd);
                    m_outcome = ready < 0 ? Outcome::Stopped : Outcome::Silent;
                    return;
                }
                char buffer[512];
                const ssize_t n = ::read(fd, buffer, sizeof buffer);
                if (n < 0 && errno == EAGAIN)
                    continue;
                if (n <= 0 || answer.size() + n > kLongestMessage)
                    break;
                answer.append(buffer, n);
                if (answer.contains('\n'))
                    break;
            }
        }
        ::close(fd);
        if (answer.startsWith("shown\n")) {
            m_outcome = Outcome::Forwarded;
            return;
        }
        if (answer.startsWith("elsewhere=") && answer.endsWith('\n')) {
            m_outcome = Outcome::Elsewhere;
            m_elsewhere = valueOf(answer, "elsewhere");
            return;
        }
        // The holder is between its lock and its listen, its line is full, or it is
        // ending: asked again shortly, within the bound.
        const qint64 left = deadline - Clock::nowMs();
        const int waited = waitFor(-1, stop, std::min<qint64>(left, Timings::kRunningCopyRetryMs));
        if (waited < 0 || left <= 0) {
            m_outcome = waited < 0 ? Outcome::Stopped : Outcome::Silent;
            return;
        }
    }
}

void RunningCopy::acceptAll() {
    for (;;) {
        const int fd = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0)
            return;
        if (!sameUser(fd) || m_callers >= kMostCallers)
            ::close(fd);
        else
            new Caller(fd, this);
    }
}

QByteArray RunningCopy::answerTo(const QByteArray& request) {
    if (valueOf(request, "display") != m_self.display)
        return "elsewhere=" + m_self.display + '\n';
    emit forwardAsked(valueOf(request, "startup"));
    return "shown\n";
}
