// The pieces of the exchange that need no socket: the response reader, the status
// code and what it asks for, the request address, the reply lines and the socket
// error texts.
#include "update/Redirection.h"
#include "update/ReplyLines.h"
#include "update/RequestAddress.h"
#include "update/ResponseReader.h"
#include "update/SocketErrors.h"

#include <QTest>
#include <QUrlQuery>

#include <cerrno>

// Checks the parsing and wording parts of the exchange with fixed bytes and texts, so no
// connection is opened. Qt Test runs the private slots one after another; a slot whose name ends
// in _data fills a table first, and the slot of the same name then runs once for each row. The
// values streamed into a row must follow the order and types of the addColumn calls, and QFETCH
// looks a column up by its name. The slots share no state: each builds its own reader or calls a
// free or static function.
class TestWire : public QObject {
    Q_OBJECT

private slots:
    // Feeding the reply whole gives the reference result; pieces of 1 to 11 bytes must then give
    // the same. The small sizes split CR from LF and cut through the blank line, where a reader
    // that looks only at the current piece would go wrong.
    void readerGivesTheSameResultForEveryChunking() {
        const QByteArray reply =
            "HTTP/1.0 404 Not Found\r\nContent-Type: text/plain\r\nX: y\r\n\r\nDNS: a\nIP:b\n";
        ResponseReader whole;
        whole.feed(reply);
        whole.finish();
        QCOMPARE(whole.statusCode(), 404);
        // The header keeps its line ends and the closing blank line: the + 4 takes in the CR LF CR
        // LF that indexOf finds.
        QCOMPARE(whole.header(), reply.left(reply.indexOf("\r\n\r\n") + 4));
        QCOMPARE(whole.body(), QByteArray("DNS: a\nIP:b\n"));
        for (int chunk = 1; chunk < 12; ++chunk) {
            ResponseReader r;
            for (qsizetype i = 0; i < reply.size(); i += chunk)
                r.feed(reply.mid(i, chunk));
            r.finish();
            QCOMPARE(r.header(), whole.header());
            QCOMPARE(r.body(), whole.body());
            QCOMPARE(r.statusCode(), 404);
            // Four lines are the status line, two header lines and the blank line. The two body
            // lines are not counted.
            QCOMPARE(r.linesDone(), 4);
        }
    }

    // A bare LF ends a line and an empty one ends the headers, although the status line came with
    // CR LF or LF alone. The body's own CR LF must come through unchanged.
    void readerEndsHeadersAtALoneLineFeed() {
        ResponseReader r;
        r.feed("HTTP/1.0 200 OK\nA: 1\n\nbody\r\n");
        // Checked before finish(), because finish() moves the state on to Complete.
        QCOMPARE(r.state(), ResponseReader::State::Body);
        r.finish();
        QCOMPARE(r.body(), QByteArray("body\r\n"));
    }

    // A close before the blank line is not a failure: the unfinished line is kept in the header as
    // it came, and the body stays empty.
    void closeInTheMiddleOfALine() {
        ResponseReader r;
        r.feed("HTTP/1.0 200 OK\r\nX-Half");
        r.finish();
        QCOMPARE(r.state(), ResponseReader::State::Complete);
        QCOMPARE(r.header(), QByteArray("HTTP/1.0 200 OK\r\nX-Half"));
        QCOMPARE(r.body(), QByteArray());
    }

    // clang-format off
    void readerBounds_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("error");
        // The bound of 8192 bytes includes the line end: 8190 letters and CR LF just fit.
        QTest::newRow("status line at the bound") << QByteArray(8 * 1024 - 2, 'a') + "\r\n" << QString();
        // 8193 bytes with no line end must fail at once; waiting for the LF would let the line
        // grow without limit.
        QTest::newRow("status line over") << QByteArray(8 * 1024 + 1, 'a') << QStringLiteral("Reply line too long");
        // The status line and the closing blank line do not count towards the 200 header lines.
        QTest::newRow("200 header lines") << "S 200\r\n" + QByteArray("A: 1\r\n").repeated(200) + "\r\n" << QString();
        QTest::newRow("201 header lines") << "S 200\r\n" + QByteArray("A: 1\r\n").repeated(201) << QStringLiteral("Reply header too large");
        // Each line has 8002 bytes, below the line bound, and nine lines are far below 200, so
        // only the total can fail: eight lines make 64016 bytes, the ninth 72016 + 2 = 72018, past
        // 65536.
        QTest::newRow("64 KiB header block") << "S 200\r\n" + (QByteArray(8000, 'h') + "\r\n").repeated(9) << QStringLiteral("Reply header too large");
    }
    // clang-format on
    void readerBounds() {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, error);
        ResponseReader r;
        // There is no finish() here, so a bound has to be noticed while feeding. An error text and
        // the Failed state must come together or not at all.
        r.feed(bytes);
        QCOMPARE(r.error(), error);
        QCOMPARE(r.state() == ResponseReader::State::Failed, !error.isEmpty());
    }

    // 100 pieces of 4096 bytes make 409600. The first 16 fill the 65536 bytes that are kept; the
    // other 84 only raise the count, and the reader does not fail.
    void bodyPastTheBoundIsCountedNotKept() {
        ResponseReader r;
        r.feed("HTTP/1.0 200 OK\r\n\r\n");
        for (int i = 0; i < 100; ++i)
            r.feed(QByteArray(4096, 'b'));
        r.finish();
        QCOMPARE(r.body().size(), 64 * 1024);
        QCOMPARE(r.bodyBytesSeen(), 100 * 4096);
    }

    // clang-format off
    void statusCode_data() {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<int>("code");
        QTest::newRow("plain") << QByteArray("HTTP/1.0 200 OK\r\n") << 200;
        QTest::newRow("no reason") << QByteArray("HTTP/1.0 404\r\n") << 404;
        QTest::newRow("lf only") << QByteArray("HTTP/1.0 301\n") << 301;
        QTest::newRow("empty") << QByteArray() << 0;
        QTest::newRow("one word") << QByteArray("HTTP/1.0\r\n") << 0;
        // These are capital letters O, not zeros. A code that is not wholly a number gives 0
        // rather than its leading digit 2.
        QTest::newRow("letters") << QByteArray("HTTP/1.0 2OO OK\r\n") << 0;
        // The code is expected straight after the first blank, so a second blank leaves nothing to
        // read there.
        QTest::newRow("two blanks") << QByteArray("HTTP/1.0  200 OK\r\n") << 0;
        QTest::newRow("tab") << QByteArray("HTTP/1.0\t200 OK\r\n") << 0;
        // An octal escape takes at most three digits, so this is a 2, a NUL and an ordinary 0. The
        // explicit length is needed because the constructor would otherwise stop at the NUL.
        QTest::newRow("nul") << QByteArray("HTTP/1.0 2\0000 OK\r\n", 18) << 0;
        // A number too large for an int gives 0, the same as no code, and not a wrapped value.
        QTest::newRow("huge") << QByteArray("HTTP/1.0 99999999999 OK\r\n") << 0;
        // A sign is accepted here; the table for whatACodeAsksFor shows that -5 then counts as a
        // success.
        QTest::newRow("negative") << QByteArray("HTTP/1.0 -5 OK\r\n") << -5;
    }
    // clang-format on
    void statusCode() {
        QFETCH(QByteArray, line);
        QFETCH(int, code);
        QCOMPARE(ResponseReader::parseStatusCode(line), code);
    }

    // clang-format off
    void whatACodeAsksFor_data() {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("rules"); // S success, F failure, R repeat, L Location, C cookie
        QTest::newRow("no code") << 0 << "F";
        QTest::newRow("negative") << -5 << "S";
        QTest::newRow("200") << 200 << "S";
        QTest::newRow("298") << 298 << "S";
        // The ranges do not start at the round hundreds: 299 already repeats the request, and like
        // 399 it takes neither Location nor cookie.
        QTest::newRow("299") << 299 << "R";
        QTest::newRow("300") << 300 << "RLC";
        QTest::newRow("302") << 302 << "RLC";
        // From 303 on the cookie is still stored but Location is no longer followed, so the
        // request is repeated without a new target.
        QTest::newRow("303") << 303 << "RC";
        QTest::newRow("398") << 398 << "RC";
        QTest::newRow("399") << 399 << "R";
        QTest::newRow("400") << 400 << "F";
        QTest::newRow("503") << 503 << "F";
    }
    // clang-format on
    void whatACodeAsksFor() {
        QFETCH(int, code);
        QFETCH(QString, rules);
        // The letters are added in the fixed order S, F, R, L, C, so the rules in the table must
        // be written in that order: "RLC", not "RCL".
        QString got;
        if (Redirection::isSuccess(code))
            got += 'S';
        // A failure is what the exchange ends on that is neither a success nor a repeat.
        if (!Redirection::isSuccess(code) && !Redirection::repeatsRequest(code))
            got += 'F';
        if (Redirection::repeatsRequest(code))
            got += 'R';
        if (Redirection::followsLocation(code))
            got += 'L';
        if (Redirection::storesCookie(code))
            got += 'C';
        QCOMPARE(got, rules);
    }

    // clang-format off
    void location_data() {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<bool>("usable");
        QTest::addColumn<QByteArray>("host");
        QTest::addColumn<int>("port"); // 0: none given
        QTest::addColumn<QByteArray>("path");
        QTest::newRow("path") << QByteArray("/a?b=1") << true << QByteArray() << 0 << QByteArray("/a?b=1");
        QTest::newRow("absolute") << QByteArray("http://h.example/x") << true << QByteArray("h.example") << 0 << QByteArray("/x");
        // The scheme is matched without regard to case, and a missing path becomes "/".
        QTest::newRow("scheme in capitals") << QByteArray("HTTP://h.example:8080") << true << QByteArray("h.example") << 8080 << QByteArray("/");
        QTest::newRow("blank in the path") << QByteArray("http://h/a b") << true << QByteArray("h") << 0 << QByteArray("/a%20b");
        // Escaped, the CR LF stays part of the path; sent raw, it would end the request line and
        // make "X: 1" a header of its own.
        QTest::newRow("CR LF in the path") << QByteArray("/a\r\nX: 1") << true << QByteArray() << 0 << QByteArray("/a%0D%0AX:%201");
        QTest::newRow("DEL and high bytes") << QByteArray("/\x7f\xc3\xa9") << true << QByteArray() << 0 << QByteArray("/%7F%C3%A9");
        // A percent sign is left alone, so a path that is already escaped does not turn into
        // "/a%2520b".
        QTest::newRow("percent stays") << QByteArray("/a%20b") << true << QByteArray() << 0 << QByteArray("/a%20b");
        QTest::newRow("https") << QByteArray("https://h/x") << false << QByteArray() << 0 << QByteArray();
        QTest::newRow("user information") << QByteArray("http://u@h/x") << false << QByteArray() << 0 << QByteArray();
        // Unlike in the path, a blank or control character in the host is not escaped: the whole
        // address is refused.
        QTest::newRow("blank in the host") << QByteArray("http://h x/") << false << QByteArray() << 0 << QByteArray();
        QTest::newRow("CR in the host") << QByteArray("http://h\rX:1/") << false << QByteArray() << 0 << QByteArray();
        QTest::newRow("port 0") << QByteArray("http://h:0/") << false << QByteArray() << 0 << QByteArray();
        // 65535 is the largest TCP port, so 65536 must be refused and not wrapped to 0.
        QTest::newRow("port too big") << QByteArray("http://h:65536/") << false << QByteArray() << 0 << QByteArray();
        QTest::newRow("port with a sign") << QByteArray("http://h:+80/") << false << QByteArray() << 0 << QByteArray();
        QTest::newRow("relative") << QByteArray("elsewhere") << false << QByteArray() << 0 << QByteArray();
        QTest::newRow("empty") << QByteArray() << false << QByteArray() << 0 << QByteArray();
    }
    // clang-format on
    void location() {
        QFETCH(QByteArray, value);
        QFETCH(bool, usable);
        QFETCH(QByteArray, host);
        QFETCH(int, port);
        QFETCH(QByteArray, path);
        const auto l = Redirection::parseLocation(value);
        QCOMPARE(l.has_value(), usable);
        // The optional is empty for an unusable address and must not be dereferenced; the host,
        // port and path columns of such rows are not compared.
        if (!l)
            return;
        QCOMPARE(l->host, host);
        // 0 can stand for "none given" because an address with port 0 is itself refused.
        QCOMPARE(int(l->port.value_or(0)), port);
        QCOMPARE(l->path, path);
    }

    // clang-format off
    void cookie_data() {
        QTest::addColumn<QByteArray>("setCookie");
        QTest::addColumn<QByteArray>("cookie"); // empty: none is kept
        QTest::newRow("attributes dropped") << QByteArray("s=abc; Path=/; HttpOnly") << QByteArray("s=abc");
        QTest::newRow("blanks trimmed") << QByteArray("  s=abc  ") << QByteArray("s=abc");
        QTest::newRow("empty") << QByteArray() << QByteArray();
        QTest::newRow("only attributes") << QByteArray("; Path=/") << QByteArray();
        // A control character in the part before the semicolon drops the whole cookie; it is not
        // cut at that character.
        QTest::newRow("bare CR") << QByteArray("track=1\rX-Evil: injected") << QByteArray();
        QTest::newRow("LF") << QByteArray("a=1\nb") << QByteArray();
        // QByteArrayLiteral takes its length from the literal, so the bytes after the NUL are part
        // of the test.
        QTest::newRow("NUL") << QByteArrayLiteral("a=1\0b") << QByteArray();
        QTest::newRow("DEL") << QByteArray("a=\x7f") << QByteArray();
        // The attributes are cut off first, so a CR among them does not cost the cookie.
        QTest::newRow("CR after the semicolon") << QByteArray("a=1; x\ry") << QByteArray("a=1");
    }
    // clang-format on
    void cookie() {
        QFETCH(QByteArray, setCookie);
        QFETCH(QByteArray, cookie);
        // No cookie and an empty one look the same after value_or, which is why the table can use
        // an empty array for "none".
        QCOMPARE(Redirection::cookieFromSetCookie(setCookie).value_or(QByteArray()), cookie);
    }

    // Names match in either case, blanks around the value go, a line without a colon is passed
    // over, and a missing header gives an empty value.
    void headerValue() {
        const QByteArray h =
            "HTTP/1.0 302 X\r\nlocation:  /a \r\nNo colon here\r\nSet-Cookie: a=b; Path=/\r\n\r\n";
        QCOMPARE(ResponseReader::headerValue(h, "Location"), QByteArray("/a"));
        QCOMPARE(ResponseReader::headerValue(h, "set-cookie"), QByteArray("a=b; Path=/"));
        QCOMPARE(ResponseReader::headerValue(h, "Missing"), QByteArray());
    }

    // clang-format off
    void requestAddress_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QByteArray>("address");
        QTest::newRow("plain") << "joe" << "secret" << QByteArray("h.example/opdat?name=joe&pw=secret.&silent=1");
        QTest::newRow("empty") << "" << "" << QByteArray("h.example/opdat?name=&pw=.&silent=1");
        QTest::newRow("blank and ampersand") << "a b" << "x&y" << QByteArray("h.example/opdat?name=a%20b&pw=x%26y.&silent=1");
        QTest::newRow("unreserved stay") << "A-z_0.9~" << "-._~" << QByteArray("h.example/opdat?name=A-z_0.9~&pw=-._~.&silent=1");
        // Characters that would divide the query are escaped, so "&silent=0" typed as a password
        // stays inside pw and adds no parameter.
        QTest::newRow("query characters") << "=?#/+%" << "&silent=0" << QByteArray("h.example/opdat?name=%3D%3F%23%2F%2B%25&pw=%26silent%3D0.&silent=1");
        // Escaping works on the UTF-8 bytes: two for the first letter outside ASCII, three for the
        // euro sign.
        QTest::newRow("utf-8") << QString::fromUtf8("jø") << QString::fromUtf8("€") << QByteArray("h.example/opdat?name=j%C3%B8&pw=%E2%82%AC.&silent=1");
    }
    // clang-format on
    void requestAddress() {
        QFETCH(QString, name);
        QFETCH(QString, password);
        QFETCH(QByteArray, address);
        const QByteArray composed = composeRequestAddress("h.example", name, password);
        QCOMPARE(composed, address);
        // Exactly three parameters, carrying the original texts.
        const QUrlQuery q(QString::fromLatin1(composed.mid(composed.indexOf('?') + 1)));
        QCOMPARE(q.queryItems().size(), 3);
        // FullyDecoded is needed to get the typed text back; the default decoding may leave some
        // escapes, such as %25, in place.
        QCOMPARE(q.queryItemValue("name", QUrl::FullyDecoded), name);
        QCOMPARE(q.queryItemValue("pw", QUrl::FullyDecoded), password + '.');
        QCOMPARE(q.queryItemValue("silent"), QString("1"));
    }

    void longInputsAreNotCut() {
        const QString name(500, 'n');
        // In order: the host, "/opdat?name=", the name, "&pw=", the password, its dot and
        // "&silent=1", 528 bytes in all.
        QCOMPARE(composeRequestAddress("h", name, "p").size(), 1 + 12 + 500 + 4 + 1 + 1 + 9);
    }

    // clang-format off
    void replyLines_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("dns");
        QTest::addColumn<QString>("remote");
        QTest::newRow("two lines") << QByteArray("DNS: joe.example\nIP:1.2.3.4\n") << "Dns Name: joe.example" << "Remote: 1.2.3.4";
        QTest::newRow("empty") << QByteArray() << "Dns Name: N/A" << "Remote: N/A";
        QTest::newRow("line feeds only") << QByteArray("\n\n\n") << "Dns Name: N/A" << "Remote: N/A";
        // "N/A" stands for a line that is not there; a line that is there but too short gives an
        // empty text, as the short rows show.
        QTest::newRow("one line") << QByteArray("DNS: joe") << "Dns Name: joe" << "Remote: N/A";
        QTest::newRow("leading and inner empty lines") << QByteArray("\n\nDNS: a\n\n\nIP:b") << "Dns Name: a" << "Remote: b";
        QTest::newRow("short lines") << QByteArray("12345\n123\n") << "Dns Name: " << "Remote: ";
        QTest::newRow("shorter lines") << QByteArray("12\n1\n") << "Dns Name: " << "Remote: ";
        // Lines are split at LF only, so the CR remains in the shown text.
        QTest::newRow("crlf stays") << QByteArray("DNS: a\r\nIP:b\r\n") << "Dns Name: a\r" << "Remote: b\r";
        QTest::newRow("third line ignored") << QByteArray("DNS: a\nIP:b\nthird\n") << "Dns Name: a" << "Remote: b";
        QTest::newRow("nul ends the text") << QByteArray("DNS: a\0\nIP:b\n", 13) << "Dns Name: a" << "Remote: N/A";
        QTest::newRow("nul at start") << QByteArray("\0DNS: a\n", 8) << "Dns Name: N/A" << "Remote: N/A";
        // 5 + 250 bytes use up the 255, so the line feed and the second line are lost.
        QTest::newRow("cut at 255 bytes") << QByteArray("DNS: ") + QByteArray(250, 'a') + "\nIP:b\n" << "Dns Name: " + QString(250, 'a') << "Remote: N/A";
        // The first line and its LF take 246 bytes, leaving 9: "IP:123456".
        QTest::newRow("second line cut") << QByteArray("DNS: ") + QByteArray(240, 'a') + "\nIP:1234567890\n" << "Dns Name: " + QString(240, 'a') << "Remote: 123456";
        // The prefixes are cut by length, five and three characters, without looking at what they
        // say, so an error page loses its beginnings too.
        QTest::newRow("404 page") << QByteArray("<h1>Not Found</h1>\nThe page is gone\n") << "Dns Name: ot Found</h1>" << "Remote:  page is gone";
    }
    // clang-format on
    void replyLines() {
        QFETCH(QByteArray, body);
        QFETCH(QString, dns);
        QFETCH(QString, remote);
        const ReplyLines lines = replyLinesFromBody(body);
        QCOMPARE(lines.dnsName, dns);
        QCOMPARE(lines.remoteIp, remote);
    }

    // clang-format off
    void socketErrorTexts_data() {
        // The rows use the errno names because their values differ between systems; the expected
        // texts carry the Winsock numbers.
        QTest::addColumn<int>("errnoValue");
        QTest::addColumn<QString>("text");
        QTest::newRow("reset") << ECONNRESET << "10054:Connection reset by peer";
        QTest::newRow("unreachable") << ENETUNREACH << "10051:Network is unreachable";
        QTest::newRow("host unreachable") << EHOSTUNREACH << "10065:No route to Host";
        QTest::newRow("refused") << ECONNREFUSED << "10061:Connection refused";
        QTest::newRow("timed out") << ETIMEDOUT << "10060:Connection timed out";
        QTest::newRow("addr not avail") << EADDRNOTAVAIL << "10049:Can't assign requested address";
        QTest::newRow("no buffers") << ENOBUFS << "10055:No buffer space available";
        QTest::newRow("files") << EMFILE << "10024:Too many open files";
        // Without a Winsock counterpart the errno value itself is shown, here 2 for ENOENT.
        QTest::newRow("no counterpart") << ENOENT << "Unknown Error No. 2";
    }
    // clang-format on
    void socketErrorTexts() {
        QFETCH(int, errnoValue);
        QFETCH(QString, text);
        QCOMPARE(SocketErrors::messageForErrno(errnoValue), text);
    }

    void winsockNumbers() {
        QCOMPARE(SocketErrors::message(11004),
                 QString("11004:Valid name, no data record of requested type"));
        QCOMPARE(SocketErrors::message(10099), QString("Unknown Error No. 10099"));
    }
};

// Runs the slots under a QCoreApplication, so no display is needed. The .moc include below belongs
// to it: a Q_OBJECT class defined in a .cpp file needs its generated code there.
QTEST_GUILESS_MAIN(TestWire)
#include "tst_wire.moc"
