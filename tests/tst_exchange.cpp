// The exchange on real loopback sockets: the request's bytes, every failure that
// loopback can produce, the time limits, the codes, redirections and bounds.
#include "errors/Exceptions.h"
#include "support/FakeResolver.h"
#include "support/FakeServer.h"
#include "update/TNMHTTP.h"

#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <arpa/inet.h>

namespace {

// Path and query only. The tests put a host in front, without a scheme, to form the address for
// Post.
const QByteArray kTarget = "/opdat?name=joe&pw=secret.&silent=1";

// Builds the whole request, so a comparison with it also fixes the order of the header lines. The
// cookie line must bring its own CRLF; left empty, it adds nothing. The length is fixed at 0, so
// this fits only requests without data. The Host line carries no port, although the servers listen
// on ports of their own.
QByteArray expectedRequest(const QByteArray& host, const QByteArray& target,
                           const QByteArray& cookieLine = {}) {
    return "POST " + target + " HTTP/1.0\r\n" + "Host: " + host + "\r\n" +
           "Accept: www/source, text/html, video/mpeg, image/jpeg, image/x-tiff\r\n"
           "Accept: image/x-rgb, image/x-xbm, image/gif, */*, application/postscript\r\n" +
           cookieLine +
           "Content-type: application/x-www-form-urlencoded\r\n"
           "Content-Length: 0\r\n"
           "\r\n";
}

// The result is in network byte order, as s_addr holds it, which is the form put into the
// resolver's table.
quint32 ip(const char* dotted) {
    in_addr a{};
    inet_pton(AF_INET, dotted, &a);
    return a.s_addr;
}

// Runs one Post and gives the exception's text, or "" for a normal return.
struct Outcome {
    QString error;
    // True when the exception was an EAbortError, false for an ESockError and for a normal return.
    bool abortClass = false;
    QStringList events;
    qint64 elapsedMs = 0;
};

// The signals are noted in the order they arrive. The connections hang on ctx, which is destroyed
// on return, before anything could write to an Outcome that is gone; so a test may call this again
// with the same http without old handlers firing.
Outcome post(TNMHTTP& http, const QByteArray& address) {
    Outcome o;
    QObject ctx;
    QObject::connect(&http, &TNMHTTP::OnAboutToSend, &ctx, [&] { o.events << "AboutToSend"; });
    QObject::connect(&http, &TNMHTTP::OnConnect, &ctx, [&] { o.events << "Connect"; });
    QObject::connect(&http, &TNMHTTP::OnSuccess, &ctx, [&] { o.events << "Success"; });
    QObject::connect(&http, &TNMHTTP::OnFailure, &ctx, [&] { o.events << "Failure"; });
    QObject::connect(&http, &TNMHTTP::OnStatus, &ctx,
                     [&](const QString& s) { o.events << "Status:" + s; });
    QElapsedTimer t;
    t.start();
    try {
        // Blocks until the exchange is over. A failure status from the server is not thrown but
        // shows as a Failure event, so tests must look at both error and events.
        http.Post(address, QByteArray());
    } catch (const EAbortError& e) {
        o.error = e.Message;
        o.abortClass = true;
    } catch (const ESockError& e) {
        o.error = e.Message;
    }
    // Reached after a caught exception too, so the time limits can be measured on failed
    // exchanges.
    o.elapsedMs = t.elapsed();
    return o;
}

} // namespace

// In these tests a FakeServer plays one script per connection, in the order of its list, while
// Post runs in the test's own thread. A repeated or redirected request opens a new connection, so
// request n of an exchange is received().value(n), counted from 0. The tests call
// waitForConnections before they read received().
class TestExchange : public QObject {
    Q_OBJECT

private slots:
    void requestIsExactToTheByte() {
        FakeServer server(
            {FakeServer::answer("HTTP/1.0 200 OK\r\n\r\nDNS: joe.example\nIP:1.2.3.4\n")});
        TNMHTTP http;
        http.Port = server.port();
        const Outcome o = post(http, "127.0.0.1" + kTarget);
        QCOMPARE(o.error, QString());
        QVERIFY(server.waitForConnections(1));
        // value() gives an empty array if nothing arrived, so the comparison fails instead of
        // reading past the end.
        QCOMPARE(server.received().value(0), expectedRequest("127.0.0.1", kTarget));
        QCOMPARE(http.Body, QByteArray("DNS: joe.example\nIP:1.2.3.4\n"));
        // Header keeps the status line and the closing blank line; Body starts right after it.
        QCOMPARE(http.Header, QByteArray("HTTP/1.0 200 OK\r\n\r\n"));
        // The exact list also shows that no Status text comes at the default ReportLevel.
        QCOMPARE(o.events, (QStringList{"AboutToSend", "Connect", "Success"}));
    }

    void hostNameIsLookedUpThroughTheResolver() {
        FakeServer server({FakeServer::answer("HTTP/1.0 200 OK\r\n\r\n")});
        FakeResolver resolver;
        resolver.table.insert("update.velnor.example", ip("127.0.0.1"));
        TNMHTTP http;
        http.setResolver(&resolver);
        http.Port = server.port();
        const Outcome o = post(http, "update.velnor.example" + kTarget);
        QCOMPARE(o.error, QString());
        // Asked once, and with the bare name: neither the path nor the query goes to the resolver.
        QCOMPARE(resolver.asked, QStringList{"update.velnor.example"});
        QVERIFY(server.waitForConnections(1));
        // The Host line keeps the name, not the address it was resolved to.
        QCOMPARE(server.received().value(0), expectedRequest("update.velnor.example", kTarget));
    }

    void dottedAddressNeedsNoLookup() {
        FakeServer server({FakeServer::answer("HTTP/1.0 200 OK\r\n\r\n")});
        FakeResolver resolver;
        TNMHTTP http;
        http.setResolver(&resolver);
        http.Port = server.port();
        QCOMPARE(post(http, "127.0.0.1" + kTarget).error, QString());
        // The resolver's table is empty, but what counts is that it was never asked at all.
        QVERIFY(resolver.asked.isEmpty());
    }

    // clang-format off
    void progressTextsFollowTheReportLevel_data() {
        QTest::addColumn<int>("level");
        QTest::addColumn<bool>("texts");
        QTest::newRow("level 1: none") << 1 << false;
        QTest::newRow("level 2: all") << 2 << true;
    }
    // clang-format on
    void progressTextsFollowTheReportLevel() {
        QFETCH(int, level);
        QFETCH(bool, texts);
        FakeServer server({FakeServer::answer("HTTP/1.0 200 OK\r\n\r\n")});
        TNMHTTP http;
        http.Port = server.port();
        http.ReportLevel = level;
        const Outcome o = post(http, "127.0.0.1" + kTarget);
        QCOMPARE(o.events.filter("Status:").isEmpty(), !texts);
        // Whatever texts are sent, they lie between these two events, so a listener can rely on
        // AboutToSend as the start and on Success as the end.
        QCOMPARE(o.events.first(), QString("AboutToSend"));
        QCOMPARE(o.events.last(), QString("Success"));
    }

    // clang-format off
    void statusCodes_data() {
        QTest::addColumn<QByteArray>("statusLine");
        QTest::addColumn<QString>("event");
        QTest::newRow("200") << QByteArray("HTTP/1.0 200 OK") << "Success";
        // 298 is the last code before 299, which repeats the request and has a test of its own.
        QTest::newRow("298") << QByteArray("HTTP/1.0 298 X") << "Success";
        QTest::newRow("400") << QByteArray("HTTP/1.0 400 Bad") << "Failure";
        QTest::newRow("404") << QByteArray("HTTP/1.0 404 Not Found") << "Failure";
        QTest::newRow("503") << QByteArray("HTTP/1.1 503 Busy") << "Failure";
        // A minus sign is read as part of a number, so this counts as a readable code, and one
        // below the failing range.
        QTest::newRow("negative code") << QByteArray("HTTP/1.0 -5 X") << "Success";
        // Without a readable code nothing confirmed the update.
        QTest::newRow("no code") << QByteArray("HTTP/1.0") << "Failure";
        // The last two characters are letters, not zeros.
        QTest::newRow("2OO") << QByteArray("HTTP/1.0 2OO OK") << "Failure";
        // The second blank leaves the place of the code empty; the 404 after it is not looked for.
        QTest::newRow("double blank") << QByteArray("HTTP/1.0  404 X") << "Failure";
        QTest::newRow("garbage") << QByteArray("\x01\x02\xff garbage") << "Failure";
    }
    // clang-format on
    void statusCodes() {
        QFETCH(QByteArray, statusLine);
        QFETCH(QString, event);
        FakeServer server({FakeServer::answer(statusLine + "\r\n\r\nbody")});
        TNMHTTP http;
        http.Port = server.port();
        const Outcome o = post(http, "127.0.0.1" + kTarget);
        QCOMPARE(o.error, QString());
        QCOMPARE(o.events.last(), event);
        // The body is kept for a Failure as well, not only for a Success.
        QCOMPARE(http.Body, QByteArray("body"));
    }

    void code299RepeatsTheRequestUnchanged() {
        FakeServer server({FakeServer::answer("HTTP/1.0 299 Again\r\n\r\n"),
                           FakeServer::answer("HTTP/1.0 200 OK\r\n\r\nsecond")});
        TNMHTTP http;
        http.Port = server.port();
        const Outcome o = post(http, "127.0.0.1" + kTarget);
        QCOMPARE(o.error, QString());
        QCOMPARE(http.Body, QByteArray("second"));
        QVERIFY(server.waitForConnections(2));
        // Comparing the two requests with each other would also pass if both were missing, so the
        // wait for two connections has to come first.
        QCOMPARE(server.received().value(1), server.received().value(0));
        // The 299 reply itself raises no event; only the reply that ends the exchange does.
        QCOMPARE(o.events.count("Success"), 1);
        QCOMPARE(o.events.count("Failure"), 0);
    }

    // Only 300 to 398 set the cookie; 299 and 399 repeat without one.
    // clang-format off
    void cookieIsStoredOnlyByTheRedirectCodes_data() {
        QTest::addColumn<int>("code");
        QTest::addColumn<bool>("stored");
        QTest::newRow("299") << 299 << false;
        // Without a Location, 303 and 398 ask for the same target again, which is why the check
        // below expects kTarget in every row.
        QTest::newRow("303") << 303 << true;
        QTest::newRow("398") << 398 << true;
        QTest::newRow("399") << 399 << false;
    }
    // clang-format on
    void cookieIsStoredOnlyByTheRedirectCodes() {
        QFETCH(int, code);
        QFETCH(bool, stored);
        FakeServer server({FakeServer::answer("HTTP/1.0 " + QByteArray::number(code) +
                                              " X\r\nSet-Cookie: c=1\r\n\r\n"),
                           FakeServer::answer("HTTP/1.0 200 OK\r\n\r\n")});
        TNMHTTP http;
        http.Port = server.port();
        QCOMPARE(post(http, "127.0.0.1" + kTarget).error, QString());
        QVERIFY(server.waitForConnections(2));
        QCOMPARE(server.received().value(1),
                 expectedRequest("127.0.0.1", kTarget, stored ? "Cookie: c=1\r\n" : ""));
    }

    // Nothing a reply sets can add a line to a later request, in this exchange or the next.
    // clang-format off
    void cookieWithAControlByteIsNotStored_data() {
        QTest::addColumn<QByteArray>("setCookie");
        QTest::newRow("bare CR") << QByteArray("track=1\rX-Evil: injected");
        // QByteArrayLiteral takes the length from the literal. The plain constructor would stop at
        // the NUL, and the row would test nothing but track=1.
        QTest::newRow("NUL") << QByteArrayLiteral("track=1\0X-Evil: injected");
        QTest::newRow("tab") << QByteArray("track=1\tx");
        QTest::newRow("escape") << QByteArray("track=\x1b[2J");
    }
    // clang-format on
    void cookieWithAControlByteIsNotStored() {
        QFETCH(QByteArray, setCookie);
        FakeServer server({FakeServer::answer("HTTP/1.0 302 Found\r\nSet-Cookie: " + setCookie +
                                              "\r\nLocation: /next\r\n\r\n"),
                           FakeServer::answer("HTTP/1.0 200 OK\r\n\r\n"),
                           FakeServer::answer("HTTP/1.0 200 OK\r\n\r\n")});
        TNMHTTP http;
        http.Port = server.port();
        QCOMPARE(post(http, "127.0.0.1" + kTarget).error, QString());
        // A second Post on the same object, because a stored cookie would outlive the exchange and
        // show up only here. It starts from its own address again, not from /next.
        QCOMPARE(post(http, "127.0.0.1" + kTarget).error, QString());
        QVERIFY(server.waitForConnections(3));
        // The redirection is still followed; only the cookie is dropped.
        QCOMPARE(server.received().value(1), expectedRequest("127.0.0.1", "/next"));
        QCOMPARE(server.received().value(2), expectedRequest("127.0.0.1", kTarget));
    }

    // clang-format off
    void locationReachesTheRequestLineOnlyAsCleanBytes_data() {
        QTest::addColumn<QByteArray>("location");
        QTest::addColumn<QByteArray>("target");
        QTest::newRow("blank") << QByteArray("/a b") << QByteArray("/a%20b");
        // The CR becomes %0D and the blank %20, while the colon stays, so the text remains one
        // target on one line.
        QTest::newRow("bare CR") << QByteArray("/a\rX-Injected: 1") << QByteArray("/a%0DX-Injected:%201");
        QTest::newRow("NUL") << QByteArrayLiteral("/a\0b") << QByteArray("/a%00b");
        // The byte is escaped as it stands. Taken as a Latin-1 letter and turned into UTF-8, it
        // would give %C3%A9 instead.
        QTest::newRow("high byte") << QByteArray("/caf\xe9") << QByteArray("/caf%E9");
    }
    // clang-format on
    void locationReachesTheRequestLineOnlyAsCleanBytes() {
        QFETCH(QByteArray, location);
        QFETCH(QByteArray, target);
        FakeServer server(
            {FakeServer::answer("HTTP/1.0 301 Moved\r\nLocation: " + location + "\r\n\r\n"),
             FakeServer::answer("HTTP/1.0 200 OK\r\n\r\n")});
        TNMHTTP http;
        http.Port = server.port();
        QCOMPARE(post(http, "127.0.0.1" + kTarget).error, QString());
        QVERIFY(server.waitForConnections(2));
        QCOMPARE(server.received().value(1), expectedRequest("127.0.0.1", target));
    }

    // Every line within the per-wait limit, yet the whole exchange has its own end.
    // clang-format off
    void pacedRepliesEndWithinTheWholeExchangesBound_data() {
        QTest::addColumn<Script>("script");
        QTest::addColumn<int>("timeOut");
        QTest::addColumn<QString>("error");
        Script headers{Step::readRequest(), Step::send("HTTP/1.0 200 OK\r\n")};
        // Forty pauses of 150 ms make 6 s. Each is well under the row's 400 ms limit, so only the
        // limit of the whole exchange can end it.
        for (int i = 0; i < 40; ++i)
            headers << Step::pause(150) << Step::send("X-Slow: 1\r\n");
        QTest::newRow("header lines") << headers << 400 << QStringLiteral("Socket readln aborted");
        // The body has one time limit for all of it, so this row sets that to 5000 ms to keep it
        // out of the way of the 1000 ms for the exchange.
        QTest::newRow("body") << Script{Step::readRequest(), Step::send("HTTP/1.0 200 OK\r\n\r\n"), Step::drip(QByteArray(40, 'b'), 150)}
                              << 5000 << QStringLiteral("Socket capture aborted");
    }
    // clang-format on
    void pacedRepliesEndWithinTheWholeExchangesBound() {
        QFETCH(Script, script);
        QFETCH(int, timeOut);
        QFETCH(QString, error);
        FakeServer server({script});
        TNMHTTP http;
        http.Port = server.port();
        http.TimeOut = timeOut;
        // Shortened for the test; it must stay below both the script's 6 s and the 5000 ms of the
        // body row.
        http.exchangeLimitMs = 1000;
        const Outcome o = post(http, "127.0.0.1" + kTarget);
        QCOMPARE(o.error, error);
        QVERIFY(o.abortClass);
        // At least 900 ms shows that the 400 ms limit did not end it, and under 3000 ms that
        // neither the body's limit nor the end of the script did.
        QVERIFY2(o.elapsedMs >= 900 && o.elapsedMs < 3000,
                 qPrintable(QString::number(o.elapsedMs)));
    }

    // The replies come after about 300 and 600 ms. The third would come at 900 ms, but the 700 ms
    // are used up while its status line is awaited, so the error is the one for reading a line. If
    // every repeat got a new allowance, all five would be served.
    void repeatsShareTheWholeExchangesBound() {
        // Each repeat answers at once after a pause under the per-wait limit.
        QList<Script> scripts;
        for (int i = 0; i < 5; ++i)
            scripts << Script{Step::readRequest(), Step::pause(300),
                              Step::send("HTTP/1.0 303 Again\r\n\r\n")};
        FakeServer server(scripts);
        TNMHTTP http;
        http.Port = server.port();
        http.TimeOut = 400;
        http.exchangeLimitMs = 700;
        const Outcome o = post(http, "127.0.0.1" + kTarget);
        QCOMPARE(o.error, QStringLiteral("Socket readln aborted"));
        QVERIFY2(o.elapsedMs < 1500, qPrintable(QString::number(o.elapsedMs)));
    }

    void fileModesTakeTheBodyAndTheDataFromFiles() {
        QTemporaryDir dir;
        const QString bodyFile = dir.filePath("body.out"), headerFile = dir.filePath("head.out"),
                      dataFile = dir.filePath("post.in");
        QFile in(dataFile);
        QVERIFY(in.open(QIODevice::WriteOnly));
        in.write("a=1");
        // Closing writes the buffered bytes out, so Post finds the whole file.
        in.close();
        FakeServer server({{Step::readRequest(), Step::pause(100),
                            Step::send("HTTP/1.0 200 OK\r\n\r\nfrom file")}});
        TNMHTTP http;
        http.Port = server.port();
        http.InputFileMode = true;
        http.OutputFileMode = true;
        // With OutputFileMode, Body and Header hold file names when Post is called, and the reply
        // goes into those files.
        http.Body = QFile::encodeName(bodyFile);
        http.Header = QFile::encodeName(headerFile);
        // Called directly, since post() can only send empty data. With InputFileMode the second
        // argument is a file name too.
        http.Post("127.0.0.1/x", QFile::encodeName(dataFile));
        QFile body(bodyFile), header(headerFile);
        QVERIFY(body.open(QIODevice::ReadOnly) && header.open(QIODevice::ReadOnly));
        QCOMPARE(body.readAll(), QByteArray("from file"));
        QCOMPARE(header.readAll(), QByteArray("HTTP/1.0 200 OK\r\n\r\n"));
        QVERIFY(server.waitForConnections(1));
        // The length is that of the file's content, three bytes for a=1, not that of its name.
        QVERIFY(server.received().value(0).endsWith("Content-Length: 3\r\n\r\na=1"));
    }

    void closeWithoutAnythingIsAnEmptyFailure() {
        // The script ends after reading, so the connection closes without a byte of reply. That
        // raises no exception; it is a reply without a code and ends in Failure.
        FakeServer server({{Step::readRequest()}});
        TNMHTTP http;
        http.Port = server.port();
        const Outcome o = post(http, "127.0.0.1" + kTarget);
        QCOMPARE(o.error, QString());
        QCOMPARE(o.events.last(), QString("Failure"));
        QCOMPARE(http.Body, QByteArray());
        QCOMPARE(http.Header, QByteArray());
    }

    // clang-format off
    void failures_data() {
        QTest::addColumn<Script>("script");
        QTest::addColumn<QString>("error");
        QTest::addColumn<bool>("abortClass");
        // The stalls hold for 3000 against the 400 ms TimeOut set below, so the client gives up
        // first.
        QTest::newRow("status line stalls") << Script{Step::readRequest(), Step::send("HTTP/1.0 200"), Step::hold(3000)}
                                            << QStringLiteral("Socket readln aborted") << true;
        QTest::newRow("header line stalls") << Script{Step::readRequest(), Step::send("HTTP/1.0 200 OK\r\nX-A: 1"), Step::hold(3000)}
                                            << QStringLiteral("Socket readln aborted") << true;
        // The text looks complete, but without a length only the server's close marks the end of
        // the body, so the wait runs into the limit and the body is not handed over.
        QTest::newRow("open after whole body") << Script{Step::readRequest(), Step::send("HTTP/1.0 200 OK\r\n\r\nDNS: a\nIP:b\n"), Step::hold(3000)}
                                               << QStringLiteral("Socket capture aborted") << true;
        // The pause lets the client read the part already sent, so that the reset meets it in the
        // middle of a line.
        QTest::newRow("reset in headers") << Script{Step::readRequest(), Step::send("HTTP/1.0 200 OK\r\nX-A"), Step::pause(50), Step::reset()}
                                          << "10054:Connection reset by peer" << false;
        QTest::newRow("reset in body") << Script{Step::readRequest(), Step::send("HTTP/1.0 200 OK\r\n\r\nDNS"), Step::pause(50), Step::reset()}
                                       << "10054:Connection reset by peer" << false;
        // Lines and headers have a bound on their size, which is hit before the time limit; hence
        // the plain error and not the abort class.
        QTest::newRow("endless header line") << Script{Step::readRequest(), Step::send("HTTP/1.0 200 OK\r\nX: "), Step::flood("a", 3000)}
                                             << "Reply line too long" << false;
        QTest::newRow("endless headers") << Script{Step::readRequest(), Step::send("HTTP/1.0 200 OK\r\n"), Step::flood("X-A: 1\r\n", 3000)}
                                         << "Reply header too large" << false;
        // A body has no such error: bytes beyond its bound are dropped while reading goes on, so
        // only the time limit ends it.
        QTest::newRow("endless body") << Script{Step::readRequest(), Step::send("HTTP/1.0 200 OK\r\n\r\n"), Step::flood(QByteArray(4096, 'b'), 3000)}
                                      << QStringLiteral("Socket capture aborted") << true;
    }
    // clang-format on
    void failures() {
        QFETCH(Script, script);
        QFETCH(QString, error);
        QFETCH(bool, abortClass);
        FakeServer server({script});
        TNMHTTP http;
        http.Port = server.port();
        http.TimeOut = 400;
        const QByteArray bodyBefore = http.Body;
        const Outcome o = post(http, "127.0.0.1" + kTarget);
        QCOMPARE(o.error, error);
        QCOMPARE(o.abortClass, abortClass);
        // The rows that break off within the body have already received part of it. None of it may
        // show in Body, where a caller could take it for a full answer.
        QCOMPARE(http.Body, bodyBefore);
        QVERIFY(!o.events.contains("Success"));
        // The connection is closed before Post raises: the server sees the close.
        QVERIFY(server.waitForConnections(1, 4000));
    }

    void refusedConnectionFails() {
        // A port that was just free: the kernel refuses at once on loopback.
        quint16 port;
        {
            // The probe lives only in this block; when it is destroyed, its port is closed and
            // nothing listens there for the Post below.
            FakeServer probe({});
            port = probe.port();
        }
        TNMHTTP http;
        http.Port = port;
        const Outcome o = post(http, "127.0.0.1" + kTarget);
        QCOMPARE(o.error, QStringLiteral("Connection Failed"));
        // Neither Connect nor Failure is sent: when no connection comes about, the exception is
        // the only report.
        QCOMPARE(o.events, QStringList{"AboutToSend"});
    }

    void connectionThatNeverCompletesTimesOut() {
        StalledListener stalled;
        // Without a listener that leaves handshakes open there is nothing to time out, so the test
        // is skipped rather than failed.
        if (!stalled.ready())
            QSKIP("this kernel completes every loopback handshake");
        TNMHTTP http;
        http.Port = stalled.port();
        http.TimeOut = 300;
        const Outcome o = post(http, "127.0.0.1" + kTarget);
        QCOMPARE(o.error, QStringLiteral("Connection Timed out"));
        // Fifty milliseconds below the limit, to allow for coarse timers, yet long enough to tell
        // a real wait from an immediate refusal.
        QVERIFY(o.elapsedMs >= 250);
    }

    // clang-format off
    void lookupFailures_data() {
        QTest::addColumn<bool>("silent");
        QTest::addColumn<QString>("error");
        // The name is in neither the table nor the silent set, so the resolver answers that there
        // is none. The silent name gets no answer, and TimeOut ends the lookup.
        QTest::newRow("no such name") << false << QStringLiteral("Null Remote Address");
        QTest::newRow("no answer") << true << QStringLiteral("Host Lookup Timed Out");
    }
    // clang-format on
    void lookupFailures() {
        QFETCH(bool, silent);
        QFETCH(QString, error);
        FakeResolver resolver;
        if (silent)
            resolver.silent.insert("slow.velnor.example");
        TNMHTTP http;
        http.setResolver(&resolver);
        http.TimeOut = 200;
        const Outcome o =
            post(http, QByteArray(silent ? "slow" : "nowhere") + ".velnor.example" + kTarget);
        QCOMPARE(o.error, error);
        // A lookup that times out is an ordinary socket error, unlike a time limit hit while
        // reading the reply.
        QCOMPARE(o.abortClass, false);
    }

    void linesEachWithinTheLimitNeverTimeOut() {
        // 8 header lines of 150 ms each: 1.2 s in all against a 400 ms limit.
        Script s{Step::readRequest(), Step::send("HTTP/1.0 200 OK\r\n")};
        for (int i = 0; i < 8; ++i)
            s << Step::pause(150) << Step::send("X-Line: " + QByteArray::number(i) + "\r\n");
        s << Step::send("\r\nDNS: a\n");
        FakeServer server({s});
        TNMHTTP http;
        http.Port = server.port();
        http.TimeOut = 400;
        const Outcome o = post(http, "127.0.0.1" + kTarget);
        QCOMPARE(o.error, QString());
        // Far beyond the 400 ms, which shows that the limit starts again with each line.
        QVERIFY(o.elapsedMs >= 1000);
        QCOMPARE(http.Body, QByteArray("DNS: a\n"));
        // The status line, the eight X-Line headers and the closing blank line: 1 + 8 + 1 = 10.
        QCOMPARE(http.Header.count('\n'), 10);
    }

    void dripOfTheStatusLineTimesOut() {
        // The status line with its CRLF is 17 bytes, about 1.7 s at 100 ms a byte. The 500 ms
        // count for the whole line, and an arriving byte does not extend them.
        FakeServer server({{Step::readRequest(), Step::drip("HTTP/1.0 200 OK\r\n\r\n", 100)}});
        TNMHTTP http;
        http.Port = server.port();
        http.TimeOut = 500;
        QCOMPARE(post(http, "127.0.0.1" + kTarget).error, QStringLiteral("Socket readln aborted"));
    }

    void dripOfTheBodyTimesOutFromTheBodysStart() {
        FakeServer server({{Step::readRequest(), Step::send("HTTP/1.0 200 OK\r\n\r\n"),
                            Step::drip("DNS: slowly\n", 100)}});
        TNMHTTP http;
        http.Port = server.port();
        http.TimeOut = 500;
        const Outcome o = post(http, "127.0.0.1" + kTarget);
        QCOMPARE(o.error, QStringLiteral("Socket capture aborted"));
        QVERIFY(o.elapsedMs < 1000);
    }

    void bodyIsKeptUpToTheBound() {
        const QByteArray big(200 * 1024, 'x');
        FakeServer server(
            {FakeServer::answer("HTTP/1.0 200 OK\r\nContent-Length: -5\r\n\r\n" + big)});
        TNMHTTP http;
        http.Port = server.port();
        QCOMPARE(post(http, "127.0.0.1" + kTarget).error, QString());
        // The first 64 KiB of the 200 are kept, and the rest is dropped without an error.
        QCOMPARE(http.Body.size(), 64 * 1024);
    }

    // clang-format off
    void redirections_data() {
        QTest::addColumn<int>("code");
        QTest::newRow("300") << 300;
        QTest::newRow("301") << 301;
        QTest::newRow("302") << 302;
    }
    // clang-format on
    void redirections() {
        QFETCH(int, code);
        FakeServer server(
            {FakeServer::answer(
                 "HTTP/1.0 " + QByteArray::number(code) +
                 " Moved\r\nLocation: /elsewhere?x=1\r\nSet-Cookie: s=abc; Path=/\r\n\r\n"),
             FakeServer::answer("HTTP/1.0 200 OK\r\n\r\nDNS: moved\n")});
        TNMHTTP http;
        http.Port = server.port();
        const Outcome o = post(http, "127.0.0.1" + kTarget);
        QCOMPARE(o.error, QString());
        QCOMPARE(http.Body, QByteArray("DNS: moved\n"));
        QVERIFY(server.waitForConnections(2));
        // The new target replaces the old one with its query. Of the cookie only the part before
        // the semicolon is sent back; Path=/ is an attribute and stays out.
        QCOMPARE(server.received().value(1),
                 expectedRequest("127.0.0.1", "/elsewhere?x=1", "Cookie: s=abc\r\n"));
    }

    void absoluteRedirectionToAnotherHostCarriesNoCookie() {
        // Started first, because its port has to go into the Location that the other server sends.
        // The second loopback address makes it a different host.
        FakeServer other({FakeServer::answer("HTTP/1.0 200 OK\r\n\r\nDNS: other\n")}, "127.0.0.2");
        const QByteArray location =
            "http://127.0.0.2:" + QByteArray::number(other.port()) + "/there";
        FakeServer first(
            {FakeServer::answer("HTTP/1.0 302 Found\r\nSet-Cookie: token=secret\r\nLocation: " +
                                location + "\r\n\r\n")});
        TNMHTTP http;
        http.Port = first.port();
        const Outcome o = post(http, "127.0.0.1" + kTarget);
        QCOMPARE(o.error, QString());
        QVERIFY(other.waitForConnections(1));
        // The cookie came in the very reply that redirects here, and still must not reach this
        // host. The Host line leaves out the port, even one given in the Location.
        QCOMPARE(other.received().value(0), expectedRequest("127.0.0.2", "/there"));
        // The cookie still goes back to the host that set it.
        FakeServer again({FakeServer::answer("HTTP/1.0 200 OK\r\n\r\n")});
        // Another port than the one the cookie came from: the cookie belongs to the host alone.
        http.Port = again.port();
        QCOMPARE(post(http, "127.0.0.1" + kTarget).error, QString());
        QVERIFY(again.waitForConnections(1));
        QCOMPARE(again.received().value(0),
                 expectedRequest("127.0.0.1", kTarget, "Cookie: token=secret\r\n"));
    }

    void redirectionLoopEnds() {
        QList<Script> scripts;
        // The list needs at least kMaxRepeats + 1 scripts, or the server would run out of replies
        // before the client gives up.
        for (int i = 0; i < 10; ++i)
            scripts << FakeServer::answer("HTTP/1.0 301 Moved\r\nLocation: /opdat\r\n\r\n");
        FakeServer server(scripts);
        TNMHTTP http;
        http.Port = server.port();
        const Outcome o = post(http, "127.0.0.1" + kTarget);
        QCOMPARE(o.error, QStringLiteral("Too many redirections"));
        QVERIFY(server.waitForConnections(TNMHTTP::kMaxRepeats + 1));
        // The first request plus kMaxRepeats repeats. The reply to the last of them asks for one
        // more, and that raises the error without another connection.
        QCOMPARE(server.connections(), TNMHTTP::kMaxRepeats + 1);
    }

    // clang-format off
    void redirectionWithoutUsableLocationFails_data() {
        QTest::addColumn<QByteArray>("location");
        // No Location at all. This is an error for 302, whereas 303 without one repeats the
        // request.
        QTest::newRow("missing") << QByteArray();
        QTest::newRow("https") << QByteArray("Location: https://127.0.0.1/x\r\n");
        QTest::newRow("credentials") << QByteArray("Location: http://user@127.0.0.1/x\r\n");
    }
    // clang-format on
    void redirectionWithoutUsableLocationFails() {
        QFETCH(QByteArray, location);
        // The rows bring their own CRLF, so the empty one leaves just the blank line that ends the
        // headers.
        FakeServer server({FakeServer::answer("HTTP/1.0 302 Found\r\n" + location + "\r\n")});
        TNMHTTP http;
        http.Port = server.port();
        QCOMPARE(post(http, "127.0.0.1" + kTarget).error, QStringLiteral("Invalid redirection"));
    }

    void abortEndsAWaitingExchangeAtOnce() {
        FakeServer server({{Step::readRequest(), Step::hold(5000)}});
        TNMHTTP http;
        http.Port = server.port();
        // Fires while Post is still blocking, which works because Post keeps the event loop
        // running as it waits.
        QTimer::singleShot(200, &http, [&] { http.Abort(); });
        const Outcome o = post(http, "127.0.0.1" + kTarget);
        QCOMPARE(o.error, QStringLiteral("Update aborted"));
        QVERIFY(o.abortClass);
        // Well before the server's hold of 5000 is over, so it was the abort that ended the wait.
        QVERIFY(o.elapsedMs < 2000);
        QVERIFY(!http.busy());
    }

    void eventLoopRunsDuringTheWait() {
        FakeServer server(
            {{Step::readRequest(), Step::pause(300), Step::send("HTTP/1.0 200 OK\r\n\r\n")}});
        TNMHTTP http;
        http.Port = server.port();
        int ticks = 0;
        QTimer timer;
        QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
        timer.start(20);
        QCOMPARE(post(http, "127.0.0.1" + kTarget).error, QString());
        // Fifteen ticks would fit into the 300 ms pause. Five are enough to show that the loop
        // ran, even on a loaded machine.
        QVERIFY2(ticks >= 5, qPrintable(QString::number(ticks)));
    }
};

// Makes a QCoreApplication, which the timers and the waits inside Post need for their event loop,
// but no GUI.
QTEST_GUILESS_MAIN(TestExchange)
#include "tst_exchange.moc"
