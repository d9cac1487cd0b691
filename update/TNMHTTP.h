// TNMHTTP: the HTTP/1.0 client of the update cycle, on non-blocking POSIX sockets
// driven by the Qt event loop. Post() returns when the exchange has ended while the
// event loop keeps dispatching, so the window stays alive during every wait. The
// class, its properties (TimeOut, ReportLevel, InputFileMode...) and its events are
// contract names; exchangeLimitMs and the rest are this program's own.
#pragma once

#include "ground/Timings.h"
#include "update/ResponseReader.h"

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QString>

#include <memory>

class HostResolver;
class QEventLoop;

class TNMHTTP : public QObject {
    Q_OBJECT
public:
    enum CmdType { CmdPOST };
    Q_ENUM(CmdType)

    explicit TNMHTTP(QObject* parent = nullptr);
    ~TNMHTTP() override;

    // Milliseconds each wait may take (lookup, connection, each line, the body).
    int TimeOut = Timings::kWaitMs;
    // Milliseconds the whole exchange may take, repeats included (not one of the
    // component's own properties: a bound of this program's).
    int exchangeLimitMs = Timings::kExchangeLimitMs;
    // 0 means 80.
    int Port = 0;
    // Progress texts of this level or below reach OnStatus.
    int ReportLevel = 0;
    // When true, the reply body is written to the file named by Body.
    bool InputFileMode = false;
    // When true, the post data names a file to send, and the header block is
    // written to the file named by Header.
    bool OutputFileMode = false;
    QByteArray Body = "Default.htm";
    QByteArray Header = "Head.txt";

    // Not owned; nullptr selects the system resolver.
    void setResolver(HostResolver* resolver);

    // One POST exchange to `address` ("host/target"). A reply of any code is a
    // normal return; every failure raises ESockError or EAbortError.
    void Post(const QByteArray& address, const QByteArray& data);
    // Ends a running exchange at once: Post raises EAbortError.
    void Abort();
    bool busy() const { return m_busy; }

    // The request exactly as it goes on the wire.
    static QByteArray buildRequest(const QByteArray& host, const QByteArray& target,
                                   const QByteArray& data, const QByteArray& cookie);

    static constexpr int kMaxRepeats = 5;

signals:
    void OnAboutToSend();
    void OnConnect();
    void OnStatus(const QString& status);
    void OnSuccess(TNMHTTP::CmdType cmd);
    void OnFailure(TNMHTTP::CmdType cmd);

private:
    enum class Wait { Ready, TimedOut, Aborted };
    struct Target {
        QByteArray host;
        quint16 port;
        QByteArray path;
    };

    ResponseReader exchangeOnce(const Target& target, const QByteArray& data);
    quint32 resolve(const QByteArray& host);
    int connectTo(quint32 address, quint16 port);
    void sendAll(int fd, const QByteArray& bytes);
    ResponseReader readReply(int fd);
    Wait waitForSocket(int fd, bool forWrite, qint64 deadlineMs);
    void report(int level, const QString& text);
    void throwIfAborted() const;
    int timeOut() const;
    int exchangeLimit() const;
    // The earlier of a wait's own deadline and the whole exchange's.
    qint64 bounded(qint64 deadlineMs) const;

    HostResolver* m_resolver = nullptr;
    std::unique_ptr<HostResolver> m_systemResolver;
    ResponseReader::Limits m_limits;
    QHash<QByteArray, QByteArray>
        m_cookies; // by lower-case host: a cookie goes back only where it came from
    qint64 m_exchangeDeadline = 0;
    QEventLoop* m_loop = nullptr;
    bool m_busy = false;
    bool m_aborted = false;
};
