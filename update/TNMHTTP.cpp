#include "update/TNMHTTP.h"

#include "errors/Exceptions.h"
#include "ground/BenchMoments.h"
#include "ground/Clock.h"
#include "texts/Texts.h"
#include "update/HostResolver.h"
#include "update/Redirection.h"
#include "update/SocketErrors.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QFile>
#include <QSocketNotifier>
#include <QTimer>

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <optional>

namespace {

// Closes the socket on every path out of an exchange.
class SocketGuard {
public:
    explicit SocketGuard(int fd) : m_fd(fd) {}
    ~SocketGuard() {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    // Two guards on one descriptor would close it twice, so copying is off.
    SocketGuard(const SocketGuard&) = delete;
    SocketGuard& operator=(const SocketGuard&) = delete;

private:
    int m_fd;
};

using Clock::nowMs;

} // namespace

TNMHTTP::TNMHTTP(QObject* parent) : QObject(parent) {}

TNMHTTP::~TNMHTTP() { Abort(); }

void TNMHTTP::setResolver(HostResolver* resolver) { m_resolver = resolver; }

// Zero or a negative TimeOut selects the default wait.
int TNMHTTP::timeOut() const { return TimeOut > 0 ? TimeOut : Timings::kWaitMs; }

int TNMHTTP::exchangeLimit() const {
    return exchangeLimitMs > 0 ? exchangeLimitMs : Timings::kExchangeLimitMs;
}

// Cuts a step's deadline to that of the whole exchange: with 2000 ms left overall, a 5000 ms wait
// ends after 2000 ms.
qint64 TNMHTTP::bounded(qint64 deadlineMs) const {
    return std::min(deadlineMs, m_exchangeDeadline);
}

// The parts go in as they are, so none may hold a line break; Redirection sees to that for values
// taken from a reply. Content-Length counts bytes, so the data "a=1" gives 3.
QByteArray TNMHTTP::buildRequest(const QByteArray& host, const QByteArray& target,
                                 const QByteArray& data, const QByteArray& cookie) {
    QByteArray r;
    r += "POST " + target + " HTTP/1.0\r\n";
    r += "Host: " + host + "\r\n";
    r += "Accept: www/source, text/html, video/mpeg, image/jpeg, image/x-tiff\r\n";
    r += "Accept: image/x-rgb, image/x-xbm, image/gif, */*, application/postscript\r\n";
    if (!cookie.isEmpty())
        r += "Cookie: " + cookie + "\r\n";
    r += "Content-type: application/x-www-form-urlencoded\r\n";
    r += "Content-Length: " + QByteArray::number(data.size()) + "\r\n";
    r += "\r\n";
    r += data;
    return r;
}

void TNMHTTP::Post(const QByteArray& address, const QByteArray& data) {
    if (m_busy)
        throw ESockError(QString::fromUtf8(Texts::kBusy));
    m_busy = true;
    m_aborted = false;
    struct BusyReset {
        bool& busy;
        ~BusyReset() { busy = false; }
    } busyReset{m_busy};

    QByteArray postData = data;
    if (OutputFileMode) {
        QFile f(QString::fromLocal8Bit(data));
        if (!f.open(QIODevice::ReadOnly))
            throw Exception(QString::fromUtf8(Texts::kUnableToRead) + f.fileName());
        postData = f.readAll();
    }

    const qsizetype slash = address.indexOf('/');
    Target target{slash < 0 ? address : address.left(slash), quint16(Port == 0 ? 80 : Port),
                  slash < 0 ? QByteArray("/") : address.mid(slash)};

    // However each wait goes, the whole exchange ends within its own bound, so a
    // server that paces its lines or repeats cannot hold the client for long.
    m_exchangeDeadline = nowMs() + exchangeLimit();

    for (int repeats = 0;; ++repeats) {
        ResponseReader reply = exchangeOnce(target, postData);
        const int code = reply.statusCode();
        if (Redirection::repeatsRequest(code)) {
            if (Redirection::storesCookie(code)) {
                const auto cookie = Redirection::cookieFromSetCookie(
                    ResponseReader::headerValue(reply.header(), "Set-Cookie"));
                if (cookie)
                    m_cookies.insert(target.host.toLower(), *cookie);
            }
            if (repeats >= kMaxRepeats)
                throw ESockError(QString::fromUtf8(Texts::kTooManyRedirections));
            if (Redirection::followsLocation(code)) {
                const auto location = Redirection::parseLocation(
                    ResponseReader::headerValue(reply.header(), "Location"));
                if (!location)
                    throw ESockError(QString::fromUtf8(Texts::kInvalidRedirection));
                if (!location->host.isEmpty()) {
                    target.host = location->host;
                    target.port = location->port.value_or(80);
                }
                target.path = location->path;
            }
            report(2, QString::fromUtf8(Texts::kRedirected));
            continue;
        }

        if (OutputFileMode) {
            QFile f(QString::fromLocal8Bit(Header));
            if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
                f.write(reply.header());
        } else {
            Header = reply.header();
        }
        if (InputFileMode) {
            QFile f(QString::fromLocal8Bit(Body));
            if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
                f.write(reply.body());
        } else {
            Body = reply.body();
        }
        if (Redirection::isSuccess(code))
            emit OnSuccess(CmdPOST);
        else
            emit OnFailure(CmdPOST);
        return;
    }
}

ResponseReader TNMHTTP::exchangeOnce(const Target& target, const QByteArray& data) {
    const QByteArray request =
        buildRequest(target.host, target.path, data, m_cookies.value(target.host.toLower()));
    emit OnAboutToSend();
    throwIfAborted();
    report(2, QString::fromUtf8(Texts::kResolvingHost));
    const quint32 address = resolve(target.host);
    benchMoment("resolved");
    report(2, QString::fromUtf8(Texts::kConnecting));
    const int fd = connectTo(address, target.port);
    SocketGuard guard(fd);
    benchMoment("connected");
    emit OnConnect();
    throwIfAborted();
    report(2, QString::fromUtf8(Texts::kSendingRequest));
    sendAll(fd, request);
    benchMoment("sent");
    report(2, QString::fromUtf8(Texts::kReadingReply));
    return readReply(fd);
}

quint32 TNMHTTP::resolve(const QByteArray& host) {
    in_addr direct{};
    if (inet_pton(AF_INET, host.constData(), &direct) == 1)
        return direct.s_addr;

    HostResolver* resolver = m_resolver;
    if (!resolver) {
        if (!m_systemResolver)
            m_systemResolver = std::make_unique<SystemHostResolver>();
        resolver = m_systemResolver.get();
    }
    bool answered = false;
    std::optional<quint32> result;
    QEventLoop loop;
    resolver->lookup(QString::fromLatin1(host), [&](std::optional<quint32> address) {
        answered = true;
        result = address;
        loop.quit();
    });
    if (!answered) {
        m_loop = &loop;
        QTimer timer;
        timer.setSingleShot(true);
        connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
        timer.start(int(std::max<qint64>(0, bounded(nowMs() + timeOut()) - nowMs())));
        loop.exec();
        m_loop = nullptr;
    }
    if (!answered)
        resolver->cancel();
    throwIfAborted();
    if (!answered)
        throw ESockError(QString::fromUtf8(Texts::kHostLookupTimedOut));
    if (!result)
        throw ESockError(QString::fromUtf8(Texts::kNullRemoteAddress));
    return *result;
}

int TNMHTTP::connectTo(quint32 address, quint16 port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        throw ESockError(SocketErrors::messageForErrno(errno));
    try {
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_port = htons(port);
        sa.sin_addr.s_addr = address;
        const qint64 deadline = nowMs() + timeOut();
        if (::connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
            const int err = errno;
            // Linux reports a refusal on loopback at once; it is the same refusal.
            if (err == ECONNREFUSED)
                throw ESockError(QString::fromUtf8(Texts::kConnectionFailed));
            if (err != EINPROGRESS && err != EINTR)
                throw ESockError(SocketErrors::messageForErrno(err));
            // A near peer (loopback, the local network) has often answered by now:
            // then no loop of waiting is needed, and the request leaves at once.
            pollfd ready{fd, POLLOUT, 0};
            if (::poll(&ready, 1, 0) != 1) {
                const Wait w = waitForSocket(fd, true, deadline);
                throwIfAborted();
                if (w == Wait::TimedOut)
                    throw ESockError(QString::fromUtf8(Texts::kConnectionTimedOut));
            }
            int soError = 0;
            socklen_t len = sizeof soError;
            if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &soError, &len) != 0 || soError != 0)
                throw ESockError(QString::fromUtf8(Texts::kConnectionFailed));
        }
    } catch (...) {
        ::close(fd);
        throw;
    }
    return fd;
}

void TNMHTTP::sendAll(int fd, const QByteArray& bytes) {
    qsizetype sent = 0;
    qint64 deadline = nowMs() + timeOut();
    while (sent < bytes.size()) {
        const ssize_t n =
            ::send(fd, bytes.constData() + sent, size_t(bytes.size() - sent), MSG_NOSIGNAL);
        if (n > 0) {
            sent += n;
            deadline = nowMs() + timeOut();
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)
            throw ESockError(SocketErrors::messageForErrno(errno));
        const Wait w = waitForSocket(fd, true, deadline);
        throwIfAborted();
        if (w == Wait::TimedOut)
            throw EAbortError(QString::fromUtf8(Texts::kSendAborted));
    }
}

ResponseReader TNMHTTP::readReply(int fd) {
    ResponseReader reader(m_limits);
    qint64 lineDeadline = nowMs() + timeOut();
    qint64 bodyDeadline = 0;
    char buffer[16 * 1024];

    auto timedOut = [&] {
        throw EAbortError(reader.readingLine() ? QString::fromUtf8(Texts::kReadlnAborted)
                                               : QString::fromUtf8(Texts::kCaptureAborted));
    };

    while (reader.state() != ResponseReader::State::Complete) {
        const qint64 deadline = bounded(reader.readingLine() ? lineDeadline : bodyDeadline);
        if (nowMs() >= deadline)
            timedOut();
        const Wait w = waitForSocket(fd, false, deadline);
        throwIfAborted();
        if (w == Wait::TimedOut)
            timedOut();

        // A bounded number of reads per wake-up, so that a fast endless sender
        // cannot keep us from the time limit or from the window's events.
        for (int reads = 0; reads < 8; ++reads) {
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
                break;
            if (n == 0 || (n < 0 && errno == ENOTCONN)) {
                reader.finish();
                break;
            }
            if (n < 0)
                throw ESockError(SocketErrors::messageForErrno(errno));
            const int linesBefore = reader.linesDone();
            const bool wasLine = reader.readingLine();
            reader.feed(buffer, n);
            if (reader.state() == ResponseReader::State::Failed)
                throw ESockError(reader.error());
            if (reader.linesDone() != linesBefore)
                lineDeadline = nowMs() + timeOut();
            if (wasLine && reader.state() == ResponseReader::State::Body)
                bodyDeadline = nowMs() + timeOut();
        }
    }
    return reader;
}

TNMHTTP::Wait TNMHTTP::waitForSocket(int fd, bool forWrite, qint64 deadlineMs) {
    QEventLoop loop;
    QSocketNotifier notifier(fd, forWrite ? QSocketNotifier::Write : QSocketNotifier::Read);
    bool ready = false;
    connect(&notifier, &QSocketNotifier::activated, &loop, [&] {
        ready = true;
        // The notifier signals for as long as the socket stays ready, so it is switched off after
        // the first time.
        notifier.setEnabled(false);
        loop.quit();
    });
    m_loop = &loop;
    QTimer timer;
    timer.setSingleShot(true);
    timer.setTimerType(Qt::PreciseTimer);
    connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    // A deadline already past gives 0, and the timer then fires as soon as the loop runs.
    timer.start(int(std::max<qint64>(0, bounded(deadlineMs) - nowMs())));
    // An earlier Abort() could not quit this loop, so starting it would wait for the socket or the
    // timer.
    if (!m_aborted)
        loop.exec();
    // The loop lives in this frame; a pointer left behind would let a later Abort() use a dead
    // object.
    m_loop = nullptr;
    // An abort wins even if the socket became ready at the same time.
    if (m_aborted)
        return Wait::Aborted;
    return ready ? Wait::Ready : Wait::TimedOut;
}

// Only signals the stop: the flag is set first, then a lookup is cancelled and the current loop
// quits, and Post() throws from its own frame. Without an exchange under way it does nothing, and
// Post() clears the flag at its start, so an abort does not carry over.
void TNMHTTP::Abort() {
    if (!m_busy)
        return;
    m_aborted = true;
    if (m_resolver)
        m_resolver->cancel();
    if (m_systemResolver)
        m_systemResolver->cancel();
    if (m_loop)
        m_loop->quit();
}

void TNMHTTP::throwIfAborted() const {
    if (m_aborted)
        throw EAbortError(QString::fromUtf8(Texts::kUpdateAborted));
}

void TNMHTTP::report(int level, const QString& text) {
    // The calls here pass level 2, so their texts appear only when ReportLevel is at least 2.
    if (level <= ReportLevel)
        emit OnStatus(text);
}
