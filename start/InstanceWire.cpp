/*
 * Turns the talk between a later start and the running copy into bytes and back, and carries one
 * asking from address to answer. askOnce finds the socket through addressIn, connects, checks the
 * peer with sameUser and sends the request, then takes turns between waitFor and read until a
 * newline comes, and answerOf judges what arrived. Nothing is kept between calls, so the
 * descriptors and the deadline belong to the caller's bookkeeping.
 */
#include "start/InstanceWire.h"

#include "ground/Clock.h"

#include <QList>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <poll.h>
#include <unistd.h>

namespace InstanceWire {

namespace {

constexpr char kDisplay[] = "display";
constexpr char kStartup[] = "startup";
constexpr char kShown[] = "shown\n";
constexpr char kEnding[] = "ending\n";
constexpr char kElsewhere[] = "elsewhere";

// The value of `key` in lines of "key=value".
QByteArray valueOf(const QByteArray& message, const QByteArray& key) {
    // The first matching line wins, and the "=" is part of the match: "display=:0" gives ":0". A
    // missing key and an empty value both come back empty.
    for (const QByteArray& line : message.split('\n'))
        if (line.startsWith(key + '='))
            return line.mid(key.size() + 1);
    return {};
}

} // namespace

// Neither value may hold a newline, which would end its line early; an empty startup id still
// gives a whole request.
QByteArray request(const QByteArray& display, const QByteArray& startupId) {
    return QByteArray(kDisplay) + '=' + display + '\n' + kStartup + '=' + startupId + "\n\n";
}

bool isWholeRequest(const QByteArray& bytes) { return bytes.contains("\n\n"); }
QByteArray displayOf(const QByteArray& request) { return valueOf(request, kDisplay); }
QByteArray startupIdOf(const QByteArray& request) { return valueOf(request, kStartup); }

QByteArray shown() { return kShown; }
QByteArray ending() { return kEnding; }
QByteArray elsewhere(const QByteArray& display) {
    return QByteArray(kElsewhere) + '=' + display + '\n';
}

Answer answerOf(const QByteArray& bytes, QByteArray* elsewhere) {
    // Compared with its newline, so a line cut short ("show") ends as Closed.
    if (bytes == kShown)
        return Answer::Shown;
    if (bytes == kEnding)
        return Answer::Ending;
    if (bytes.startsWith(QByteArray(kElsewhere) + '=') && bytes.endsWith('\n')) {
        *elsewhere = valueOf(bytes, kElsewhere);
        return Answer::Elsewhere;
    }
    return Answer::Closed;
}

bool sameUser(int fd) {
    ucred peer{};
    socklen_t size = sizeof peer;
    return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && peer.uid == ::geteuid();
}

bool addressIn(const MeetingPlaces::Place& place, const QByteArray& name, sockaddr_un* address,
               socklen_t* length) {
    *address = sockaddr_un{};
    address->sun_family = AF_UNIX;
    const QByteArray path = place.path + '/' + name;
    // Strictly less, to leave room for the closing zero that the cleared address already holds.
    if (size_t(path.size()) < sizeof address->sun_path) {
        std::memcpy(address->sun_path, path.constData(), size_t(path.size()));
    } else {
        // This path leads through the open descriptor, so the place's folder must stay open until
        // the bind or connect is done.
        const int n = std::snprintf(address->sun_path, sizeof address->sun_path,
                                    "/proc/self/fd/%d/%s", place.folder.get(), name.constData());
        if (n < 0 || size_t(n) >= sizeof address->sun_path)
            return false;
    }
    *length = socklen_t(offsetof(sockaddr_un, sun_path) + std::strlen(address->sun_path) + 1);
    return true;
}

int waitFor(int fd, int stop, qint64 ms) {
    pollfd fds[2] = {{stop, POLLIN, 0}, {fd, POLLIN, 0}};
    // A signal breaks the wait (its handler restarts no poll): the stop, which its
    // handler has written, is looked at again.
    const qint64 until = Clock::nowMs() + ms;
    int n = 0;
    // The time left is reckoned anew after each signal, and never below 0, since a negative
    // timeout would make poll wait without end.
    do
        n = ::poll(fds, fd >= 0 ? 2 : 1, int(std::max<qint64>(until - Clock::nowMs(), 0)));
    while (n < 0 && errno == EINTR);
    // The stop goes first: it wins even when `fd` is ready too.
    if (n > 0 && fds[0].revents)
        return -1;
    return n > 0 ? 1 : 0;
}

Answer askOnce(const MeetingPlaces::Place& place, const QByteArray& name, const QByteArray& request,
               int stop, qint64 deadline, QByteArray* elsewhere, int* endingLine) {
    sockaddr_un address{};
    socklen_t length = 0;
    if (!addressIn(place, name + ".socket", &address, &length))
        return Answer::Closed;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return Answer::Closed;
    QByteArray answer;
    // The peer is checked before anything is sent. A failed step or a partial send leaves the
    // answer empty, which decodes as Closed.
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
            // What came before the end is still decoded below.
            if (n <= 0 || answer.size() + n > kLongestMessage)
                break;
            answer.append(buffer, n);
            if (answer.contains('\n'))
                break;
        }
    }
    const Answer said = answerOf(answer, elsewhere);
    // The caller now owns this descriptor and must close it; every other outcome leaves
    // `*endingLine` untouched.
    if (said == Answer::Ending)
        *endingLine = fd;
    else
        ::close(fd);
    return said;
}

} // namespace InstanceWire
