// A loopback stand-in for the update service: answers "/opdat" as the service does,
// so that the client can be run and tested without reaching any real host.
//
//   velnor-demo-service [--port N] [--record FILE] [--delay MS]
//
// --record appends every request's exact bytes to FILE (for tests); the console
// shows each request with the password left out. --delay holds each reply back for
// MS milliseconds, as a slow service would.
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTextStream>
#include <QTimer>
#include <QUrlQuery>

#include <cstdio>
#include <ctime>

namespace {

// Accepts connections on the loopback address, gathers each one's bytes until the blank line, logs
// the request and answers it once before closing. main() sets up the server and its handlers,
// reply() chooses the answer from the request line alone, and withoutPassword() prepares that line
// for the console. A wrong method or path gets 404, a missing or empty name 401, and otherwise the
// name and the caller's address come back. Each connection has its own buffer, which lives as long
// as its socket.
QByteArray reply(const QByteArray& request, const QHostAddress& peer) {
    const qsizetype lineEnd = request.indexOf("\r\n");
    const QList<QByteArray> words = request.left(lineEnd).split(' ');
    const QByteArray target = words.value(1);
    if (words.value(0) != "POST" || !target.startsWith("/opdat"))
        return "HTTP/1.0 404 Not Found\r\nContent-Type: text/plain\r\n\r\nNo such page\n";
    const qsizetype q = target.indexOf('?');
    const QUrlQuery query(QString::fromLatin1(q < 0 ? QByteArray() : target.mid(q + 1)));
    const QString name = query.queryItemValue(QStringLiteral("name"), QUrl::FullyDecoded);
    if (name.isEmpty())
        return "HTTP/1.0 401 Unauthorized\r\nContent-Type: text/plain\r\n\r\n"
               "Err: no user name given\nIP:unknown\n";
    // The DNS name behind a five-character prefix, the caller's address behind three.
    return "HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\nDNS: " + name.toUtf8() +
           ".demo.velnor.example\nIP:" + QHostAddress(peer.toIPv4Address()).toString().toLatin1() +
           "\n";
}

QByteArray withoutPassword(const QByteArray& requestLine) {
    QByteArray line = requestLine;
    const qsizetype pw = line.indexOf("&pw=");
    if (pw >= 0) {
        // The value ends at the next "&" or, when pw comes last, at the blank before the HTTP
        // version. The 4 is the length of "&pw=", so "&pw=secret.&silent=1" becomes
        // "&pw=***&silent=1".
        const qsizetype end = line.indexOf('&', pw + 4);
        line.replace(pw + 4, (end < 0 ? line.indexOf(' ', pw) : end) - pw - 4, "***");
    }
    return line;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addOption({"port", "TCP port on 127.0.0.1 (0 picks one).", "port", "8080"});
    parser.addOption({"record", "Append each request's bytes to this file.", "file"});
    parser.addOption(
        {"timestamps", "Print the wall-clock time (ns) at which each request arrives."});
    parser.addOption({"delay", "Hold each reply back this many milliseconds.", "ms", "0"});
    parser.process(app);

    QTcpServer server;
    // A port that is not a number converts to 0, and the system then picks a free one.
    if (!server.listen(QHostAddress::LocalHost, quint16(parser.value("port").toUInt()))) {
        std::fprintf(stderr, "cannot listen: %s\n", qPrintable(server.errorString()));
        return 1;
    }
    // Prints the port really in use, which a caller that asked for 0 can learn only from this
    // line. Without the flush it could sit in the buffer when stdout is a pipe.
    std::printf("listening on 127.0.0.1:%u\n", unsigned(server.serverPort()));
    std::fflush(stdout);
    const QString record = parser.value("record");
    const bool timestamps = parser.isSet("timestamps");
    const int delayMs = parser.value("delay").toInt();

    QObject::connect(&server, &QTcpServer::newConnection, [&] {
        // One signal can stand for several waiting connections, so the queue is emptied each time.
        while (QTcpSocket* socket = server.nextPendingConnection()) {
            QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            QObject::connect(
                socket, &QTcpSocket::readyRead, socket, [socket, record, timestamps, delayMs] {
                    // The property holds only a pointer to the buffer. It is set further down,
                    // after this handler is connected, but in time: readyRead comes from the event
                    // loop, not during this setup.
                    QByteArray& buffer =
                        *static_cast<QByteArray*>(socket->property("buf").value<void*>());
                    buffer += socket->readAll();
                    const qsizetype end = buffer.indexOf("\r\n\r\n");
                    // A request may arrive in several pieces, so nothing happens until the blank
                    // line is there. Once "done" is set, later bytes cause no second answer.
                    if (end < 0 || socket->property("done").toBool())
                        return;
                    socket->setProperty("done", true);
                    if (timestamps) {
                        timespec t{};
                        clock_gettime(CLOCK_REALTIME, &t);
                        // The seconds are widened before the multiplication, since nanoseconds
                        // since 1970 do not fit in 32 bits.
                        std::printf("request %lld\n",
                                    static_cast<long long>(t.tv_sec) * 1000000000LL + t.tv_nsec);
                    }
                    // Takes the request up to and including the blank line; whatever follows it is
                    // not recorded.
                    const QByteArray request = buffer.left(end + 4);
                    if (!record.isEmpty()) {
                        // Opened anew for each request and closed at the end of the block, so the
                        // bytes are in the file before the answer goes out.
                        QFile f(record);
                        if (f.open(QIODevice::Append))
                            f.write(request);
                    }
                    std::printf("%s\n",
                                withoutPassword(request.left(request.indexOf("\r\n"))).constData());
                    std::fflush(stdout);
                    const QByteArray answer = reply(request, socket->peerAddress());
                    // The socket as context cancels the timer if the client leaves during the
                    // delay and the socket is deleted. The answer is captured by copy because this
                    // handler has returned by then.
                    QTimer::singleShot(delayMs, socket, [socket, answer] {
                        socket->write(answer);
                        // Closes only after the pending bytes are written. The reply has no
                        // Content-Length, so the close is what marks its end.
                        socket->disconnectFromHost();
                    });
                });
            auto* buffer = new QByteArray;
            socket->setProperty("buf", QVariant::fromValue(static_cast<void*>(buffer)));
            // Frees the buffer when the socket is destroyed, after which no handler can reach it
            // through the property.
            QObject::connect(socket, &QObject::destroyed, [buffer] { delete buffer; });
        }
    });
    return app.exec();
}
