#include "desktop/RunningCopy.h"

#include "ground/Timings.h"

#include <QCryptographicHash>
#include <QSocketNotifier>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace {

// Abstract: the name lives in the kernel, not in a folder, so no file is left
// behind by a copy that crashed, and nobody can put one in its place.
sockaddr_un addressOf(const QByteArray& name, socklen_t* length) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::size_t n = std::min<std::size_t>(size_t(name.size()), sizeof address.sun_path - 1);
    std::memcpy(address.sun_path + 1, name.constData(), n);
    *length = socklen_t(offsetof(sockaddr_un, sun_path) + 1 + n);
    return address;
}

bool sameUser(int fd) {
    ucred peer{};
    socklen_t size = sizeof peer;
    return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && peer.uid == ::geteuid();
}

} // namespace

QByteArray RunningCopy::nameFor(const QByteArray& folder, unsigned uid) {
    return "velnor/" + QByteArray::number(uid) + '/' +
           QCryptographicHash::hash(folder, QCryptographicHash::Sha256).toHex();
}

RunningCopy::RunningCopy(const QByteArray& folder, QObject* parent) : QObject(parent) {
    socklen_t length = 0;
    const sockaddr_un address = addressOf(nameFor(folder, ::geteuid()), &length);
    const auto* named = reinterpret_cast<const sockaddr*>(&address);
    // The holder may be between its bind and its listen (a start at the same
    // moment), or ending: a few short tries settle which copy stays.
    for (int attempt = 0; attempt < 20; ++attempt) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (fd < 0)
            return;
        if (::bind(fd, named, length) == 0 && ::listen(fd, 8) == 0) {
            m_listener = fd;
            auto* notifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
            connect(notifier, &QSocketNotifier::activated, this, &RunningCopy::acceptAll);
            return;
        }
        const bool taken = errno == EADDRINUSE;
        ::close(fd);
        if (!taken)
            return;
        const int asker = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (asker < 0)
            return;
        if (::connect(asker, named, length) == 0) {
            // A copy of ours, now asked forward; or another user's process that took
            // the name, and then ours runs on its own.
            m_forwarded = sameUser(asker);
            ::close(asker);
            return;
        }
        ::close(asker);
        std::this_thread::sleep_for(std::chrono::milliseconds(Timings::kRunningCopyRetryMs));
    }
}

RunningCopy::~RunningCopy() {
    if (m_listener >= 0)
        ::close(m_listener);
}

void RunningCopy::acceptAll() {
    for (;;) {
        const int fd = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            return;
        const bool ours = sameUser(fd);
        ::close(fd);
        if (ours)
            emit forwardAsked();
    }
}
