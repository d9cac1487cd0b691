// The serving side of the single instance: the copy that holds the places hears
// later starts on its sockets, answers them, and makes anew what a cleaner removes
// (by the kernel's notice, or at the next moment it wakes anyway), and takes a place
// that comes later. The asking side is SingleInstance.cpp, the wire InstanceWire.
#include "start/SingleInstance.h"

#include "start/InstanceWire.h"

#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>

#include <cerrno>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

using MeetingPlaces::inodeAt;
using MeetingPlaces::inodeOf;
using MeetingPlaces::openLock;
using MeetingPlaces::parentOf;
using MeetingPlaces::seekPlace;

namespace {

// Starts at one moment (a login that runs the entry twice, a user clicking on)
// wait on the copy side by side; more are turned away, and they ask again.
constexpr int kMostCallers = 32;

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
            if (n <= 0 || m_request.size() + n > InstanceWire::kLongestMessage)
                return end();
            m_request.append(buffer, n);
            if (InstanceWire::isWholeRequest(m_request)) {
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

bool SingleInstance::listenIn(Held& held) {
    const QByteArray socketName = m_name + ".socket";
    // What a copy that crashed left behind: nobody else can be listening there now.
    ::unlinkat(held.place.folder.get(), socketName.constData(), 0);
    sockaddr_un address{};
    socklen_t length = 0;
    if (!InstanceWire::addressIn(held.place, socketName, &address, &length))
        return false;
    Descriptor fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!fd.valid() || ::bind(fd.get(), reinterpret_cast<const sockaddr*>(&address), length) != 0 ||
        ::listen(fd.get(), kMostCallers) != 0)
        return false;
    held.listener = std::move(fd);
    held.socketInode = inodeAt(held.place.folder.get(), socketName);
    return true;
}

void SingleInstance::release(Held& held) {
    delete held.notifier;
    held.notifier = nullptr;
    if (held.listener.valid()) {
        held.listener.reset();
        // Only the socket this copy made: one that another copy made since in its
        // place stays that copy's.
        const QByteArray socketName = m_name + ".socket";
        const int folder = held.place.folder.get();
        if (held.socketInode && inodeAt(folder, socketName) == held.socketInode)
            ::unlinkat(folder, socketName.constData(), 0);
    }
    held = Held{};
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
    held.notifier = new QSocketNotifier(held.listener.get(), QSocketNotifier::Read, this);
    const int listener = held.listener.get();
    connect(held.notifier, &QSocketNotifier::activated, this, [this, listener] {
        for (Held& h : m_held)
            if (h.listener.get() == listener)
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

bool SingleInstance::take(Held& held, Place place) {
    held.place = std::move(place);
    held.lock = openLock(held.place.folder.get(), m_name + ".lock");
    if (!held.lock.valid() || ::flock(held.lock.get(), LOCK_EX | LOCK_NB) != 0 || !listenIn(held)) {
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
        const int at = held.place.folder.get();
        const bool intact = ::fstat(at, &folder) == 0 && folder.st_nlink > 0 &&
                            ::stat(held.place.path.constData(), &named) == 0 &&
                            named.st_dev == folder.st_dev && named.st_ino == folder.st_ino &&
                            inodeAt(at, m_name + ".lock") == inodeOf(held.lock.get()) &&
                            inodeAt(at, m_name + ".socket") == held.socketInode;
        if (intact)
            continue;
        Place gone{held.place.kind, held.place.base, held.place.path, {}};
        release(held);
        // Made anew and taken again; where a start took it in the meantime, that
        // start has asked this copy through another place, or runs on its own.
        Place place = seekPlace(gone.kind, gone.base);
        if (!place.folder.valid() || !take(held, std::move(place))) {
            watchForTheArrival(gone);
            m_missing.push_back(std::move(gone));
        }
    }
    std::erase_if(m_held, [](const Held& h) { return !h.lock.valid(); });
    // The places that were not there, where they have come.
    for (Place& wanted : std::exchange(m_missing, {})) {
        Place place = seekPlace(wanted.kind, wanted.base);
        Held held;
        if (place.folder.valid() && take(held, std::move(place))) {
            m_held.push_back(std::move(held));
            m_outcome = Outcome::First;
        } else {
            m_missing.push_back(std::move(wanted));
        }
    }
}

void SingleInstance::acceptAll(Held& held) {
    for (;;) {
        const int fd =
            ::accept4(held.listener.get(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0)
            return;
        if (!InstanceWire::sameUser(fd) || m_callers >= kMostCallers)
            ::close(fd);
        else
            new Caller(fd, this);
    }
}

void SingleInstance::answer(Caller* caller, const QByteArray& request) {
    if (InstanceWire::displayOf(request) != m_self.display) {
        caller->reply(InstanceWire::elsewhere(m_self.display));
        return caller->end();
    }
    const QByteArray startupId = InstanceWire::startupIdOf(request);
    switch (m_state) {
    case State::Starting:
        // Not before the window is there to come forward, nor where it never comes.
        m_waiting.push_back(caller);
        return;
    case State::Serving:
        // Asked forward before the start is told, which then ends at once.
        emit forwardAsked(startupId);
        caller->reply(InstanceWire::shown());
        caller->end();
        return;
    case State::Ending:
        emit endingAsked(startupId);
        caller->reply(InstanceWire::ending());
        caller->holdUntilTheEnd();
        return;
    }
}

void SingleInstance::windowReady() { answerTheWaiting(State::Serving); }

void SingleInstance::ending() { answerTheWaiting(State::Ending); }

void SingleInstance::answerTheWaiting(State state) {
    m_state = state;
    const std::vector<QPointer<Caller>> waiting = std::exchange(m_waiting, {});
    for (Caller* caller : waiting)
        if (caller)
            answer(caller, caller->request());
}
