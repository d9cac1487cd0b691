/*
 * Plays scripted TCP conversations on one background thread, one connection at a time. The
 * constructor opens the listening socket and starts the thread; run() accepts, picks the script by
 * the connection's index and has play() carry out its steps. What the client sends gathers in a
 * buffer local to run() and is copied to m_received under m_mutex, while the flags and counters
 * shared with the test's thread are atomic. StalledListener needs no thread: it never accepts, and
 * fills its queue with sockets of its own.
 */
#include "FakeServer.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

int msSince(Clock::time_point t) {
    return int(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t).count());
}

// Drains what the client sent; false once the client has closed or reset.
bool drain(int fd, QByteArray& received) {
    char buf[4096];
    for (;;) {
        const ssize_t n = ::recv(fd, buf, sizeof buf, MSG_DONTWAIT);
        if (n > 0) {
            received.append(buf, n);
            continue;
        }
        if (n == 0)
            return false;
        // Nothing more to read for now still means an open connection; after an interrupted call
        // the next drain picks up the rest.
        return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
    }
}

bool sendAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        // Without MSG_NOSIGNAL, a client that has already closed would end the whole test process
        // with SIGPIPE.
        const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= size_t(n);
    }
    return true;
}

void sleepUnlessClosed(int fd, int ms, QByteArray& received) {
    const auto start = Clock::now();
    while (msSince(start) < ms) {
        // Waits in slices, 50 ms as about 20, 20 and 10. The lower bound matters: time may run out
        // after the loop's check, and a negative timeout would make poll wait without end.
        pollfd p{fd, POLLIN, 0};
        ::poll(&p, 1, std::max(1, std::min(20, ms - msSince(start))));
        if ((p.revents & (POLLIN | POLLHUP | POLLERR)) && !drain(fd, received))
            return;
    }
}

} // namespace

FakeServer::FakeServer(QList<Script> scripts, const char* address, int backlog)
    : m_scripts(std::move(scripts)) {
    m_listenFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int one = 1;
    ::setsockopt(m_listenFd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    // The port stays 0, so the kernel picks a free one, which getsockname reads back below.
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    ::inet_pton(AF_INET, address, &sa.sin_addr);
    ::bind(m_listenFd, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
    ::listen(m_listenFd, backlog);
    socklen_t len = sizeof sa;
    ::getsockname(m_listenFd, reinterpret_cast<sockaddr*>(&sa), &len);
    m_port = ntohs(sa.sin_port);
    m_thread = std::thread([this] { run(); });
}

FakeServer::~FakeServer() {
    // run() sees this within its 20 ms poll and play() between steps, so a long Pause or Hold can
    // delay the join.
    m_stop = true;
    m_thread.join();
    ::close(m_listenFd);
}

QList<QByteArray> FakeServer::received() const {
    std::lock_guard lock(m_mutex);
    return m_received;
}

bool FakeServer::waitForConnections(int n, int timeoutMs) const {
    const auto start = Clock::now();
    // Counts finished connections, not accepted ones: by then the received bytes are stored and
    // the socket is closed.
    while (m_finished < n && msSince(start) < timeoutMs)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return m_finished >= n;
}

void FakeServer::run() {
    while (!m_stop) {
        pollfd p{m_listenFd, POLLIN, 0};
        if (::poll(&p, 1, 20) <= 0)
            continue;
        const int fd = ::accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        const int index = m_connections++;
        {
            std::lock_guard lock(m_mutex);
            m_received.append(QByteArray());
        }
        QByteArray received;
        if (index < m_scripts.size())
            play(fd, m_scripts[index], received);
        else if (m_repeatLast && !m_scripts.isEmpty())
            play(fd, m_scripts.last(), received);
        // Closing with unread bytes would make Linux send a reset, which can cost the client the
        // end of the reply.
        drain(fd, received);
        ::close(fd);
        {
            std::lock_guard lock(m_mutex);
            m_received[index] = m_recording ? received : QByteArray();
        }
        ++m_finished;
    }
}

void FakeServer::play(int fd, const Script& script, QByteArray& received) {
    for (const Step& step : script) {
        if (m_stop)
            return;
        switch (step.kind) {
        case Step::Kind::ReadRequest: {
            const auto start = Clock::now();
            // Searches all that the connection has sent so far, so a second ReadRequest finds the
            // first header's end and passes at once. After 10 s the script goes on without a full
            // request.
            while (!received.contains("\r\n\r\n") && msSince(start) < 10000) {
                pollfd p{fd, POLLIN, 0};
                ::poll(&p, 1, 20);
                if ((p.revents & (POLLIN | POLLHUP | POLLERR)) && !drain(fd, received))
                    return;
            }
            if (m_recording) {
                std::lock_guard lock(m_mutex);
                // Connections are played one by one, so the last entry is this one's. Storing it
                // here lets a test see the request while later steps still run.
                m_received.last() = received;
            }
            break;
        }
        case Step::Kind::Send:
            if (!sendAll(fd, step.bytes.constData(), size_t(step.bytes.size())))
                return;
            break;
        case Step::Kind::Drip:
            for (char c : step.bytes) {
                if (!sendAll(fd, &c, 1))
                    return;
                sleepUnlessClosed(fd, step.ms, received);
            }
            break;
        case Step::Kind::Pause:
            // Unlike Hold, this neither reads nor notices a close.
            std::this_thread::sleep_for(std::chrono::milliseconds(step.ms));
            break;
        case Step::Kind::Hold:
            sleepUnlessClosed(fd, step.ms, received);
            break;
        case Step::Kind::Flood: {
            const auto start = Clock::now();
            // A client that stops reading fills the socket's buffer; the short poll and the
            // non-blocking send keep the time limit and m_stop in force even then.
            while (msSince(start) < step.ms && !m_stop) {
                pollfd p{fd, POLLOUT, 0};
                ::poll(&p, 1, 20);
                if (p.revents & (POLLERR | POLLHUP))
                    return;
                if ((p.revents & POLLOUT) &&
                    ::send(fd, step.bytes.constData(), size_t(step.bytes.size()),
                           MSG_NOSIGNAL | MSG_DONTWAIT) < 0 &&
                    errno != EAGAIN)
                    return;
            }
            break;
        }
        case Step::Kind::Reset: {
            // Lingering for zero seconds turns the close in run() into a reset and discards unsent
            // data.
            const linger l{1, 0};
            ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &l, sizeof l);
            return;
        }
        }
    }
}

StalledListener::StalledListener() {
    m_listenFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(m_listenFd, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
    ::listen(m_listenFd, 0);
    socklen_t len = sizeof sa;
    ::getsockname(m_listenFd, reinterpret_cast<sockaddr*>(&sa), &len);
    m_port = ntohs(sa.sin_port);
    // Connect until one attempt no longer completes: from then on the queue is full
    // and the kernel drops further handshakes.
    for (int i = 0; i < 16 && !m_ready; ++i) {
        // Non-blocking, so that connect returns at once and the poll below decides: no answer
        // within 200 ms means a full queue. The fillers stay open until the destructor to keep it
        // full.
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        m_fillers.append(fd);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0)
            continue;
        pollfd p{fd, POLLOUT, 0};
        if (::poll(&p, 1, 200) == 0)
            m_ready = true;
    }
}

StalledListener::~StalledListener() {
    for (int fd : m_fillers)
        ::close(fd);
    ::close(m_listenFd);
}
