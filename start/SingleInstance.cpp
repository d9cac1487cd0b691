#include "start/SingleInstance.h"

#include "ground/Clock.h"
#include "start/OneLine.h"

#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <poll.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <utility>

namespace {

// A request or an answer is a few short lines; more is no copy of ours.
constexpr qsizetype kLongestMessage = 4096;
// Starts at one moment (a login that runs the entry twice, a user clicking on)
// wait on the copy side by side; more are turned away, and they ask again.
constexpr int kMostCallers = 32;

bool ownFolder(const struct stat& st) { return S_ISDIR(st.st_mode) && st.st_uid == ::geteuid(); }

// Only the user may enter it: owned by the user, mode 0700.
bool isPrivate(int fd) {
    struct stat st {};
    return ::fstat(fd, &st) == 0 && ownFolder(st) && (st.st_mode & 07777) == 0700;
}

// A folder of the user's own that nobody else may write into: the folder itself,
// opened without following a link at the last step; made 0700 where missing.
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

// The meeting folder inside a folder of the user's own: made where missing, and
// private to the user whatever it was.
int openMeetingFolder(int at, const char* name) {
    const int fd = openOwnFolder(at, name, true);
    if (fd >= 0 && !isPrivate(fd))
        ::fchmod(fd, 0700);
    if (fd >= 0 && !isPrivate(fd)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Root's or the user's, and writable by nobody else.
bool keptByTheUser(const struct stat& st) {
    return S_ISDIR(st.st_mode) && (st.st_uid == 0 || st.st_uid == ::geteuid()) &&
           !(st.st_mode & (S_IWGRP | S_IWOTH));
}

// A folder on the way to another: kept by the user, or sticky (as /tmp is), where
// others may add names but never move or remove what is not theirs.
bool onASafeWay(const struct stat& st) {
    return S_ISDIR(st.st_mode) && (st.st_uid == 0 || st.st_uid == ::geteuid()) &&
           (!(st.st_mode & (S_IWGRP | S_IWOTH)) || (st.st_mode & S_ISVTX));
}

// The folder that `path` names through its links, where nobody but the user and root
// could have put it there or could change the way to it: every folder from the root
// down is root's or the user's and writable by nobody else (the rule OpenSSH holds
// its files to) or sticky, and the last is the user's own and writable by nobody else.
int openByASafeWay(const QByteArray& path) {
    char resolved[PATH_MAX];
    if (!::realpath(path.constData(), resolved))
        return -1;
    int fd = ::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0 || !onASafeWay(st)) {
        if (fd >= 0)
            ::close(fd);
        return -1;
    }
    for (const QByteArray& step : QByteArray(resolved).split('/')) {
        if (step.isEmpty())
            continue;
        // No link on the way now: one that came since is somebody's doing.
        const int next =
            ::openat(fd, step.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        ::close(fd);
        fd = next;
        if (fd < 0 || ::fstat(fd, &st) != 0 || !onASafeWay(st)) {
            if (fd >= 0)
                ::close(fd);
            return -1;
        }
    }
    if (!ownFolder(st) || (st.st_mode & (S_IWGRP | S_IWOTH))) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// `name` in `at` is a link of the user's own.
bool ownLinkAt(int at, const char* name) {
    struct stat st {};
    return ::fstatat(at, name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode) &&
           st.st_uid == ::geteuid();
}

// The place of one kind from its base folder; its folder -1 where it cannot be had.
SingleInstance::Place seekPlace(SingleInstance::Place::Kind kind, const QByteArray& base) {
    using Kind = SingleInstance::Place::Kind;
    SingleInstance::Place place{kind, base, {}, -1};
    if (!base.startsWith('/'))
        return place;
    if (kind == Kind::Runtime) {
        place.path = base + "/velnor";
        const int runtime = ::open(base.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (runtime < 0)
            return place;
        if (isPrivate(runtime))
            place.folder = openMeetingFolder(runtime, "velnor");
        ::close(runtime);
    } else if (kind == Kind::Home) {
        // The home or its cache may be a link (a cache moved to another disk), where
        // the way to what it names is the user's alone.
        int home = openOwnFolder(AT_FDCWD, base.constData(), false);
        if (home < 0)
            home = openByASafeWay(base);
        int cache = home < 0 ? -1 : openOwnFolder(home, ".cache", true);
        if (cache < 0 && home >= 0 && ownLinkAt(home, ".cache"))
            cache = openByASafeWay(base + "/.cache");
        place.folder = cache < 0 ? -1 : openMeetingFolder(cache, "velnor");
        for (const int fd : {home, cache})
            if (fd >= 0)
                ::close(fd);
        place.path = base + "/.cache/velnor";
    } else {
        // The system's shared folder, there for every user at every moment (no login,
        // no home): a folder named for the user, which only the user may have made.
        // Another user who made it first keeps this place from the user, and the
        // others still serve; the sticky bit keeps anyone else from moving it.
        const QByteArray name = "velnor-" + QByteArray::number(::geteuid());
        const int shared = ::open(base.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        struct stat st {};
        if (shared >= 0 && ::fstat(shared, &st) == 0 &&
            ((st.st_mode & S_ISVTX) || keptByTheUser(st)))
            place.folder = openMeetingFolder(shared, name.constData());
        if (shared >= 0)
            ::close(shared);
        place.path = base + '/' + name;
    }
    return place;
}

// The folder above `path`.
QByteArray parentOf(const QByteArray& path) {
    const qsizetype slash = path.lastIndexOf('/');
    return slash <= 0 ? QByteArray("/") : path.left(slash);
}

// The socket's address in a meeting folder: its path where it fits, otherwise
// through the folder's descriptor (where /proc is there); false where neither.
bool addressIn(const SingleInstance::Place& place, const QByteArray& name, sockaddr_un* address,
               socklen_t* length) {
    *address = sockaddr_un{};
    address->sun_family = AF_UNIX;
    const QByteArray path = place.path + '/' + name;
    if (size_t(path.size()) < sizeof address->sun_path) {
        std::memcpy(address->sun_path, path.constData(), size_t(path.size()));
    } else {
        const int n = std::snprintf(address->sun_path, sizeof address->sun_path,
                                    "/proc/self/fd/%d/%s", place.folder, name.constData());
        if (n < 0 || size_t(n) >= sizeof address->sun_path)
            return false;
    }
    *length = socklen_t(offsetof(sockaddr_un, sun_path) + std::strlen(address->sun_path) + 1);
    return true;
}

bool sameUser(int fd) {
    ucred peer{};
    socklen_t size = sizeof peer;
    return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && peer.uid == ::geteuid();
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

// The lock file of a program folder in a meeting folder: a plain file of the user's
// own. A link or a folder in its place (nothing of a live copy's: its lock is a
// file) is taken away once, so that the place still serves.
int openLock(int folder, const QByteArray& name) {
    for (int attempt = 0; attempt < 2; ++attempt) {
        const int fd =
            ::openat(folder, name.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
        struct stat st {};
        if (fd >= 0 && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid())
            return fd;
        if (fd >= 0) {
            ::close(fd);
            return -1;
        }
        if (errno == ELOOP)
            ::unlinkat(folder, name.constData(), 0);
        else if (errno == EISDIR)
            ::unlinkat(folder, name.constData(), AT_REMOVEDIR);
        else
            return -1;
    }
    return -1;
}

ino_t inodeAt(int folder, const QByteArray& name) {
    struct stat st {};
    return ::fstatat(folder, name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 ? st.st_ino : 0;
}

ino_t inodeOf(int fd) {
    struct stat st {};
    return ::fstat(fd, &st) == 0 ? st.st_ino : 0;
}

// What a copy answered.
enum class Answer { Shown, Elsewhere, Ending, Silent, Closed, Stopped };

} // namespace

// One later start on the line: its request within the bound, then the answer, and
// gone. A caller that says nothing holds nothing but itself, and only until then;
// one told that the copy is ending is held until the copy's end closes it.
class SingleInstance::Caller : public QObject {
public:
    Caller(int fd, SingleInstance* copy) : QObject(copy), m_fd(fd), m_copy(copy) {
        ++m_copy->m_callers;
        m_notifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
        connect(m_notifier, &QSocketNotifier::activated, this, &Caller::read);
        m_timer.setSingleShot(true);
        connect(&m_timer, &QTimer::timeout, this, &Caller::end);
        m_timer.start(Timings::kRunningCopyAnswerMs);
    }
    ~Caller() override {
        ::close(m_fd);
        --m_copy->m_callers;
    }
    void reply(const QByteArray& answer) {
        [[maybe_unused]] const ssize_t sent =
            ::send(m_fd, answer.constData(), size_t(answer.size()), MSG_NOSIGNAL);
    }
    // Told that the copy ends: the line stays open until it does.
    void holdUntilTheEnd() {
        m_notifier->setEnabled(false);
        m_timer.stop();
    }
    void end() {
        if (!m_ended) {
            m_ended = true;
            deleteLater();
        }
    }
    QByteArray request() const { return m_request; }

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
                m_notifier->setEnabled(false);
                return m_copy->answer(this, m_request);
            }
        }
    }

    int m_fd;
    SingleInstance* m_copy;
    QSocketNotifier* m_notifier;
    QTimer m_timer;
    QByteArray m_request;
    bool m_ended = false;
};

QByteArray SingleInstance::nameFor(unsigned long long device, unsigned long long inode) {
    return "velnor-" + QByteArray::number(device, 16) + '-' + QByteArray::number(inode, 16);
}

std::vector<SingleInstance::Place> SingleInstance::seekPlaces(const QByteArray& runtimeDir,
                                                              const QByteArray& home,
                                                              const QByteArray& shared) {
    std::vector<Place> places;
    for (const auto& [kind, base] :
         {std::pair{Place::Kind::Runtime, runtimeDir}, std::pair{Place::Kind::Home, home},
          std::pair{Place::Kind::Shared, shared}})
        if (!base.isEmpty())
            places.push_back(seekPlace(kind, base));
    return places;
}

std::vector<SingleInstance::Place> SingleInstance::openPlaces(const QByteArray& runtimeDir,
                                                              const QByteArray& home,
                                                              const QByteArray& shared) {
    std::vector<Place> places = seekPlaces(runtimeDir, home, shared);
    std::erase_if(places, [](const Place& p) { return p.folder < 0; });
    return places;
}

std::vector<SingleInstance::Place> SingleInstance::placesOf(uid_t uid) {
    QByteArray home;
    passwd entry{};
    passwd* found = nullptr;
    char buffer[4096];
    if (::getpwuid_r(uid, &entry, buffer, sizeof buffer, &found) == 0 && found && found->pw_dir)
        home = found->pw_dir;
    return seekPlaces("/run/user/" + QByteArray::number(uid), home, "/tmp");
}

SingleInstance::SingleInstance(const QByteArray& folder, std::vector<Place> places,
                               const Self& self, int stop, int answerMs, int endingMs,
                               QObject* parent)
    : QObject(parent), m_self{oneLine(self.display), oneLine(self.startupId)} {
    struct stat st {};
    if (::stat(folder.isEmpty() ? "." : folder.constData(), &st) == 0) {
        m_name = nameFor(st.st_dev, st.st_ino);
        for (Place& place : places) {
            // One that cannot be had now is taken by the copy once it can.
            if (place.folder < 0) {
                m_missing.push_back(place);
                continue;
            }
            const int lock = openLock(place.folder, m_name + ".lock");
            if (lock < 0) {
                ::close(place.folder);
                continue;
            }
            m_places.push_back(place);
            m_locks.push_back(lock);
        }
    } else {
        for (const Place& place : places)
            if (place.folder >= 0)
                ::close(place.folder);
    }
    if (!m_places.empty())
        ask(stop, answerMs, endingMs);
    // What a start that did not become the copy held, it lets go.
    for (const int fd : m_locks)
        ::close(fd);
    for (const Place& place : m_places)
        ::close(place.folder);
    m_locks.clear();
    m_places.clear();
}

SingleInstance::~SingleInstance() {
    for (Held& held : m_held)
        release(held);
    // The callers (and the notice's notifier), while the count they keep is still there.
    const QObjectList parts = children();
    qDeleteAll(parts);
    if (m_inotify >= 0)
        ::close(m_inotify);
}

namespace {

// Asks the copy that holds the lock of `place` once; `fd` stays open where the copy
// said that it is ending, for its end to be waited for.
Answer askOnce(const SingleInstance::Place& place, const QByteArray& name,
               const QByteArray& request, int stop, qint64 deadline, QByteArray* elsewhere,
               int* endingLine) {
    sockaddr_un address{};
    socklen_t length = 0;
    if (!addressIn(place, name + ".socket", &address, &length))
        return Answer::Closed;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return Answer::Closed;
    QByteArray answer;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), length) == 0 && sameUser(fd) &&
        ::send(fd, request.constData(), size_t(request.size()), MSG_NOSIGNAL) == request.size()) {
        // The copy's answer, one line; its end without one means that it is ending
        // or between its lock and its listen, and the lock is tried again.
        for (;;) {
            const int ready = waitFor(fd, stop, deadline - Clock::nowMs());
            if (ready <= 0) {
                ::close(fd);
                return ready < 0 ? Answer::Stopped : Answer::Silent;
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
    if (answer == "ending\n") {
        *endingLine = fd;
        return Answer::Ending;
    }
    ::close(fd);
    if (answer == "shown\n")
        return Answer::Shown;
    if (answer.startsWith("elsewhere=") && answer.endsWith('\n')) {
        *elsewhere = valueOf(answer, "elsewhere");
        return Answer::Elsewhere;
    }
    return Answer::Closed;
}

// What a start makes of the copy's answer where it ends the asking; nothing where
// the start goes on (the copy is ending, or nobody answered).
std::optional<SingleInstance::Outcome> outcomeOf(Answer answer, bool ending) {
    using Outcome = SingleInstance::Outcome;
    switch (answer) {
    case Answer::Shown:
        return Outcome::Forwarded;
    case Answer::Elsewhere:
        return Outcome::Elsewhere;
    case Answer::Stopped:
        return Outcome::Stopped;
    case Answer::Silent:
        return ending ? Outcome::Ending : Outcome::Silent;
    case Answer::Ending:
    case Answer::Closed:
        break;
    }
    return std::nullopt;
}

// The end of a copy that said it is ending, waited for on its line until `until`:
// nothing once it has ended, so that the start takes its place.
std::optional<SingleInstance::Outcome> waitForTheEnd(int line, int stop, qint64 until) {
    const int ended = waitFor(line, stop, until - Clock::nowMs());
    ::close(line);
    if (ended > 0)
        return std::nullopt;
    return ended < 0 ? SingleInstance::Outcome::Stopped : SingleInstance::Outcome::Ending;
}

} // namespace

void SingleInstance::ask(int stop, int answerMs, int endingMs) {
    const QByteArray request =
        "display=" + m_self.display + "\nstartup=" + m_self.startupId + "\n\n";
    qint64 deadline = Clock::nowMs() + answerMs;
    bool ending = false; // the copy said it is ending: its end is waited for
    for (;;) {
        // Every place's lock, or the first one that a copy holds. A place whose
        // lock cannot be taken at all (no locks on its file system) serves nobody.
        std::size_t holder = 0;
        while (holder < m_locks.size()) {
            if (::flock(m_locks[holder], LOCK_EX | LOCK_NB) == 0) {
                ++holder;
            } else if (errno == EWOULDBLOCK) {
                break;
            } else {
                ::close(m_locks[holder]);
                ::close(m_places[holder].folder);
                m_locks.erase(m_locks.begin() + std::ptrdiff_t(holder));
                m_places.erase(m_places.begin() + std::ptrdiff_t(holder));
            }
        }
        if (m_locks.empty()) {
            m_outcome = Outcome::Alone;
            return;
        }
        if (holder == m_locks.size())
            return askWithoutItsLock(stop, request, deadline, endingMs);
        for (std::size_t i = 0; i < holder; ++i)
            ::flock(m_locks[i], LOCK_UN);
        int endingLine = -1;
        const Answer answer =
            askOnce(m_places[holder], m_name, request, stop, deadline, &m_elsewhere, &endingLine);
        if (const std::optional<Outcome> said = outcomeOf(answer, ending)) {
            m_outcome = *said;
            return;
        }
        if (answer == Answer::Ending) {
            // Its box is on its way to the user; once it is answered the copy ends,
            // its line closes, and this start takes the folder.
            if (!ending)
                deadline = std::max(deadline, Clock::nowMs() + endingMs);
            ending = true;
            if (const std::optional<Outcome> said = waitForTheEnd(endingLine, stop, deadline)) {
                m_outcome = *said;
                return;
            }
            continue;
        }
        // The holder is between its lock and its listen, its line is full, or it is
        // ending: asked again shortly, within the bound.
        const qint64 left = deadline - Clock::nowMs();
        const int waited = waitFor(-1, stop, std::min<qint64>(left, Timings::kRunningCopyRetryMs));
        if (waited < 0 || left <= 0) {
            m_outcome = waited < 0 ? Outcome::Stopped : ending ? Outcome::Ending : Outcome::Silent;
            return;
        }
    }
}

void SingleInstance::askWithoutItsLock(int stop, const QByteArray& request, qint64 deadline,
                                       int endingMs) {
    // Every lock is this start's: a copy whose lock files a cleaner removed may
    // still listen beside them, and is asked before this start takes its place. A
    // socket that nobody listens on any more (a copy that crashed) refuses at once.
    for (const Place& place : m_places) {
        struct stat st {};
        if (::fstatat(place.folder, (m_name + ".socket").constData(), &st, AT_SYMLINK_NOFOLLOW) !=
                0 ||
            !S_ISSOCK(st.st_mode))
            continue;
        int endingLine = -1;
        const Answer answer =
            askOnce(place, m_name, request, stop, deadline, &m_elsewhere, &endingLine);
        if (const std::optional<Outcome> said = outcomeOf(answer, false)) {
            m_outcome = *said;
            return;
        }
        if (answer == Answer::Ending) {
            if (const std::optional<Outcome> said = waitForTheEnd(
                    endingLine, stop, std::max(deadline, Clock::nowMs() + endingMs))) {
                m_outcome = *said;
                return;
            }
        }
    }
    becomeFirst();
}

bool SingleInstance::listenIn(Held& held) {
    const QByteArray socketName = m_name + ".socket";
    // What a copy that crashed left behind: nobody else can be listening there now.
    ::unlinkat(held.place.folder, socketName.constData(), 0);
    sockaddr_un address{};
    socklen_t length = 0;
    if (!addressIn(held.place, socketName, &address, &length))
        return false;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return false;
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), length) != 0 ||
        ::listen(fd, kMostCallers) != 0) {
        ::close(fd);
        return false;
    }
    held.listener = fd;
    held.socketInode = inodeAt(held.place.folder, socketName);
    return true;
}

void SingleInstance::release(Held& held) {
    delete held.notifier;
    held.notifier = nullptr;
    if (held.listener >= 0) {
        ::close(held.listener);
        // Only the socket this copy made: one that another copy made since in its
        // place stays that copy's.
        const QByteArray socketName = m_name + ".socket";
        if (held.socketInode && inodeAt(held.place.folder, socketName) == held.socketInode)
            ::unlinkat(held.place.folder, socketName.constData(), 0);
    }
    for (const int fd : {held.lock, held.place.folder})
        if (fd >= 0)
            ::close(fd);
    held = Held{};
}

void SingleInstance::becomeFirst() {
    m_outcome = Outcome::First;
    for (std::size_t i = 0; i < m_places.size(); ++i) {
        Held held{m_places[i], m_locks[i]};
        // A place whose socket cannot be made is let go: a lock held where nobody
        // listens would have every later start wait and call this copy silent.
        if (!listenIn(held)) {
            ::flock(held.lock, LOCK_UN);
            continue;
        }
        m_held.push_back(held);
        m_locks[i] = -1;
        m_places[i].folder = -1;
    }
    std::erase(m_locks, -1);
    std::erase_if(m_places, [](const Place& p) { return p.folder < 0; });
    if (m_held.empty())
        m_outcome = Outcome::Alone;
}

void SingleInstance::serve() {
    if (m_outcome != Outcome::First && m_outcome != Outcome::Alone)
        return;
    m_serving = true;
    // A cleaner that removes the folder (rm -r) takes its files first: the copy
    // waits until it is through, so that its rmdir is not met by files made anew.
    m_remake.setSingleShot(true);
    m_remake.setInterval(Timings::kRunningCopyRemakeMs);
    connect(&m_remake, &QTimer::timeout, this, &SingleInstance::remakeWhatWasRemoved);
    m_inotify = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (m_inotify >= 0) {
        auto* notifier = new QSocketNotifier(m_inotify, QSocketNotifier::Read, this);
        connect(notifier, &QSocketNotifier::activated, this, [this] {
            char events[4096];
            while (::read(m_inotify, events, sizeof events) > 0) {
            }
            m_remake.start();
        });
    }
    for (Held& held : m_held)
        watch(held);
    for (const Place& place : m_missing)
        watchForTheArrival(place);
}

void SingleInstance::recheck() {
    if (m_serving)
        m_remake.start();
}

void SingleInstance::watchForTheArrival(const Place& place) {
    // The runtime folder is made at a login, after a copy started before it (cron,
    // su) or after the last session's end took it: the kernel says when one comes.
    if (m_inotify >= 0 && place.kind == Place::Kind::Runtime)
        ::inotify_add_watch(m_inotify, parentOf(place.base).constData(),
                            IN_CREATE | IN_MOVED_TO | IN_ONLYDIR);
}

void SingleInstance::watch(Held& held) {
    held.notifier = new QSocketNotifier(held.listener, QSocketNotifier::Read, this);
    const int listener = held.listener;
    connect(held.notifier, &QSocketNotifier::activated, this, [this, listener] {
        for (Held& h : m_held)
            if (h.listener == listener)
                acceptAll(h);
        // A moment the copy wakes anyway: its places are looked at again, for a
        // removed lock that no notice told of (no watch could be had) or a place
        // that came since.
        m_remake.start();
    });
    if (m_inotify < 0)
        return;
    // A removed, renamed or replaced file changes its link count or goes: the
    // kernel says so for these two files alone, so nothing else wakes the copy.
    constexpr uint32_t kGone = IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF;
    for (const char* end : {".lock", ".socket"})
        ::inotify_add_watch(m_inotify, (held.place.path + '/' + m_name + end).constData(), kGone);
    ::inotify_add_watch(m_inotify, held.place.path.constData(), IN_DELETE_SELF | IN_MOVE_SELF);
}

bool SingleInstance::take(Held& held, const Place& place) {
    held.place = place;
    held.lock = openLock(held.place.folder, m_name + ".lock");
    if (held.lock < 0 || ::flock(held.lock, LOCK_EX | LOCK_NB) != 0 || !listenIn(held)) {
        release(held);
        return false;
    }
    watch(held);
    return true;
}

void SingleInstance::remakeWhatWasRemoved() {
    for (Held& held : m_held) {
        struct stat folder {};
        struct stat named {};
        // Still there, and still where its path leads (a runtime folder unmounted
        // and mounted anew leaves the old one to this copy alone).
        const bool intact = ::fstat(held.place.folder, &folder) == 0 && folder.st_nlink > 0 &&
                            ::stat(held.place.path.constData(), &named) == 0 &&
                            named.st_dev == folder.st_dev && named.st_ino == folder.st_ino &&
                            inodeAt(held.place.folder, m_name + ".lock") == inodeOf(held.lock) &&
                            inodeAt(held.place.folder, m_name + ".socket") == held.socketInode;
        if (intact)
            continue;
        const Place gone{held.place.kind, held.place.base, held.place.path, -1};
        release(held);
        // Made anew and taken again; where a start took it in the meantime, that
        // start has asked this copy through another place, or runs on its own.
        const Place place = seekPlace(gone.kind, gone.base);
        if (place.folder < 0 || !take(held, place)) {
            m_missing.push_back(gone);
            watchForTheArrival(gone);
        }
    }
    std::erase_if(m_held, [](const Held& h) { return h.lock < 0; });
    // The places that were not there, where they have come.
    std::vector<Place> missing = std::exchange(m_missing, {});
    for (Place& wanted : missing) {
        Place place = seekPlace(wanted.kind, wanted.base);
        Held held;
        if (place.folder >= 0 && take(held, place)) {
            m_held.push_back(held);
            m_outcome = Outcome::First;
        } else {
            m_missing.push_back(wanted);
        }
    }
}

void SingleInstance::acceptAll(Held& held) {
    for (;;) {
        const int fd = ::accept4(held.listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0)
            return;
        if (!sameUser(fd) || m_callers >= kMostCallers)
            ::close(fd);
        else
            new Caller(fd, this);
    }
}

void SingleInstance::answer(Caller* caller, const QByteArray& request) {
    if (valueOf(request, "display") != m_self.display) {
        caller->reply("elsewhere=" + m_self.display + '\n');
        return caller->end();
    }
    const QByteArray startupId = valueOf(request, "startup");
    switch (m_state) {
    case State::Starting:
        // Not before the window is there to come forward, nor where it never comes.
        m_waiting.push_back(caller);
        return;
    case State::Serving:
        // Asked forward before the start is told, which then ends at once.
        emit forwardAsked(startupId);
        caller->reply("shown\n");
        caller->end();
        return;
    case State::Ending:
        emit endingAsked(startupId);
        caller->reply("ending\n");
        caller->holdUntilTheEnd();
        return;
    }
}

void SingleInstance::windowReady() {
    m_state = State::Serving;
    const std::vector<QPointer<Caller>> waiting = std::exchange(m_waiting, {});
    for (Caller* caller : waiting)
        if (caller)
            answer(caller, caller->request());
}

void SingleInstance::ending() {
    m_state = State::Ending;
    const std::vector<QPointer<Caller>> waiting = std::exchange(m_waiting, {});
    for (Caller* caller : waiting)
        if (caller)
            answer(caller, caller->request());
}
