// Hostile servers against the real window: one row a server behaviour, each with
// the status text and the display lines that the user sees. For the endless rows
// the peak resident memory is measured.
#include "app/Tfrm_client.h"
#include "app/VelnorApplication.h"
#include "support/FakeServer.h"
#include "support/ProcStatus.h"
#include "support/WindowFixture.h"
#include "update/ReplyLines.h"

#include <QAccessible>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

// Starts a new peak: from here VmHWM counts from the present resident size.
void resetPeak() {
    QFile f("/proc/self/clear_refs");
    if (f.open(QIODevice::WriteOnly))
        f.write("5");
}

QByteArray code(const char* statusLine, const QByteArray& rest = {}) {
    return QByteArray(statusLine) + "\r\n" + rest;
}

} // namespace

class TestHostile : public QObject {
    Q_OBJECT

private slots:
    // clang-format off
    void hostileServers_data() {
        // One script per connection to the update host; where `otherHost` is given, a
        // second server on 127.0.0.2 answers with it, and "@OTHER@" in the scripts
        // stands for its address and port.
        QTest::addColumn<QList<Script>>("scripts");
        QTest::addColumn<QByteArray>("otherHost");
        QTest::addColumn<int>("timeOut");
        QTest::addColumn<QString>("status"); // "Updated" stands for "Updated " and the time
        QTest::addColumn<QString>("dns");
        QTest::addColumn<QString>("remote");

        const QString na = "Dns Name: N/A", rna = "Remote: N/A";
        auto answer = [](const QByteArray& bytes) { return QList<Script>{FakeServer::answer(bytes)}; };
        auto play = [](const Script& script) { return QList<Script>{script}; };
        const QByteArray none;
        // Nothing readable as a status code: nothing confirmed the update.
        QTest::newRow("no status line, body only") << answer("DNS: a\nIP:b\n") << none << 2000 << "Failed" << na << rna;
        QTest::newRow("garbage and binary") << answer(QByteArrayLiteral("\x00\xff\x13garbage\n\x01\x02\xfe")) << none << 2000 << "Failed" << na << rna;
        QTest::newRow("NUL in the status line") << answer(QByteArrayLiteral("HTTP/1.0 404\0 X\r\n\r\nDNS: a\nIP:b\n")) << none << 2000 << "Failed" << "Dns Name: a" << "Remote: b";
        QTest::newRow("NUL in a header") << answer(QByteArrayLiteral("HTTP/1.0 404 X\r\nX-\0: y\r\n\r\nDNS: a\nIP:b\n")) << none << 2000 << "Failed" << "Dns Name: a" << "Remote: b";
        QTest::newRow("status line without a code") << answer(code("HTTP/1.0", "\r\nDNS: a\nIP:b\n")) << none << 2000 << "Failed" << "Dns Name: a" << "Remote: b";
        QTest::newRow("code 2OO") << answer(code("HTTP/1.0 2OO OK", "\r\nDNS: a\nIP:b\n")) << none << 2000 << "Failed" << "Dns Name: a" << "Remote: b";
        QTest::newRow("header line without a colon") << answer(code("HTTP/1.0 200 OK", "no colon here\r\n\r\nDNS: a\nIP:b\n")) << none << 2000 << "Updated" << "Dns Name: a" << "Remote: b";
        QTest::newRow("huge Content-Length") << answer(code("HTTP/1.0 200 OK", "Content-Length: 99999999999999999999\r\n\r\nDNS: a\nIP:b\n")) << none << 2000 << "Updated" << "Dns Name: a" << "Remote: b";
        QTest::newRow("negative Content-Length") << answer(code("HTTP/1.0 200 OK", "Content-Length: -1\r\n\r\nDNS: a\nIP:b\n")) << none << 2000 << "Updated" << "Dns Name: a" << "Remote: b";
        QTest::newRow("close in the middle of a line") << play(Script{Step::readRequest(), Step::send("HTTP/1.0 200 OK\r\nX-Ha")}) << none << 2000 << "Updated" << na << rna;
        QTest::newRow("reset in the headers") << play(Script{Step::readRequest(), Step::send("HTTP/1.0 200 OK\r\nX-A: 1\r\n"), Step::pause(50), Step::reset()}) << none << 2000 << "10054:Connection reset by peer" << na << rna;
        QTest::newRow("reset in the body") << play(Script{Step::readRequest(), Step::send("HTTP/1.0 200 OK\r\n\r\nDNS: a\n"), Step::pause(50), Step::reset()}) << none << 2000 << "10054:Connection reset by peer" << na << rna;
        QTest::newRow("drip of the status line, 1 byte/s") << play(Script{Step::readRequest(), Step::drip("HTTP/1.0 200 OK\r\n\r\n", 1000)}) << none << 5000 << QStringLiteral("Socket readln aborted") << na << rna;
        QTest::newRow("drip of a header line, 1 byte/s") << play(Script{Step::readRequest(), Step::send("HTTP/1.0 200 OK\r\n"), Step::drip("X-Slow: abcdef\r\n\r\n", 1000)}) << none << 5000 << QStringLiteral("Socket readln aborted") << na << rna;
        QTest::newRow("drip of the body, 1 byte/s") << play(Script{Step::readRequest(), Step::send("HTTP/1.0 200 OK\r\n\r\n"), Step::drip("DNS: slowly\nIP:b\n", 1000)}) << none << 5000 << QStringLiteral("Socket capture aborted") << na << rna;
        QTest::newRow("endless header line") << play(Script{Step::readRequest(), Step::send("HTTP/1.0 200 OK\r\nX: "), Step::flood(QByteArray(4096, 'h'), 6000)}) << none << 5000 << "Reply line too long" << na << rna;
        QTest::newRow("endless headers, each in time") << play(Script{Step::readRequest(), Step::send("HTTP/1.0 200 OK\r\n"), Step::flood("X-A: 1\r\n", 6000)}) << none << 5000 << "Reply header too large" << na << rna;
        QTest::newRow("endless body") << play(Script{Step::readRequest(), Step::send("HTTP/1.0 200 OK\r\n\r\nDNS: a\n"), Step::flood(QByteArray(64 * 1024, 'b'), 6000)}) << none << 2000 << QStringLiteral("Socket capture aborted") << na << rna;
        const QList<Script> loop(8, FakeServer::answer("HTTP/1.0 302 Found\r\nLocation: /opdat\r\n\r\n"));
        QTest::newRow("redirection loop") << loop << none << 2000 << QStringLiteral("Too many redirections") << na << rna;
        QTest::newRow("redirection to another host with a cookie")
            << answer("HTTP/1.0 302 Found\r\nSet-Cookie: session=credential\r\nLocation: http://@OTHER@/opdat\r\n\r\n")
            << QByteArray("HTTP/1.0 200 OK\r\n\r\nDNS: other\n") << 2000 << "Updated" << "Dns Name: other" << "Remote: N/A";
    }
    // clang-format on
    void hostileServers() {
        QFETCH(QList<Script>, scripts);
        QFETCH(QByteArray, otherHost);
        QFETCH(int, timeOut);
        QFETCH(QString, status);
        QFETCH(QString, dns);
        QFETCH(QString, remote);

        std::unique_ptr<FakeServer> other;
        if (!otherHost.isEmpty()) {
            other = std::make_unique<FakeServer>(QList<Script>{FakeServer::answer(otherHost)},
                                                 "127.0.0.2");
            const QByteArray where = "127.0.0.2:" + QByteArray::number(other->port());
            for (Script& script : scripts)
                for (Step& step : script)
                    step.bytes.replace("@OTHER@", where);
        }
        FakeServer server(scripts);

        WindowFixture around;
        Tfrm_client& w = around.open(server.port(), timeOut);

        const qint64 before = procStatusKiB("VmRSS:");
        resetPeak();
        QElapsedTimer t;
        t.start();
        w.UpdateDns();
        const qint64 elapsed = t.elapsed();
        const qint64 peakGrowth = procStatusKiB("VmHWM:") - before;

        const QString shown = w.LabelStatus->text();
        if (status == "Updated")
            QVERIFY2(QRegularExpression("^Updated \\S").match(shown).hasMatch(), qPrintable(shown));
        else
            QCOMPARE(shown, status);
        QCOMPARE(w.LabelDnsName->text(), dns);
        QCOMPARE(w.LabelRemoteIP->text(), remote);
        // Whatever the server sends, the exchange ends within its limits...
        QVERIFY2(elapsed < 3 * timeOut, qPrintable(QString::number(elapsed)));
        // ...and never grows our memory by more than its bounds allow. (AddressSanitizer
        // keeps freed memory in quarantine, so its builds measure only its own.)
#ifndef __SANITIZE_ADDRESS__
        QVERIFY2(peakGrowth < 16 * 1024, qPrintable(QString::number(peakGrowth)));
#endif
        if (other) {
            QVERIFY(other->waitForConnections(1));
            QVERIFY(!other->received().value(0).contains("Cookie"));
        }
        qInfo("| %s | %s | %s | %s | %lld ms | %lld KiB |", QTest::currentDataTag(),
              qPrintable(shown.startsWith("Updated ") ? "Updated <date time>" : shown),
              qPrintable(w.LabelDnsName->text()), qPrintable(w.LabelRemoteIP->text()), elapsed,
              peakGrowth);
    }

    // What a reply's body holds is shown as its characters: never fetched, decoded
    // or hidden as markup, and never a reason to grow memory or wait.
    // clang-format off
    void replyBodiesShowAsTheirCharacters_data() {
        QTest::addColumn<QByteArray>("body");
        QTemporaryDir* images = new QTemporaryDir; // lives as long as the test
        images->setAutoRemove(true);
        const QByteArray picture = QFile::encodeName(images->filePath("big.png"));
        QImage(300, 300, QImage::Format_RGB32).save(QFile::decodeName(picture));
        connect(this, &QObject::destroyed, [images] { delete images; });
        QTest::newRow("img of /dev/zero") << QByteArray("DNS: <img src=/dev/zero>\nIP:<img src=\"/dev/zero\">\n");
        QTest::newRow("img of a file") << "DNS: <img src=\"" + picture + "\">\nIP:<img src=" + picture + ">\n";
        QTest::newRow("bold") << QByteArray("DNS: <b>bold</b>\nIP:<i>x</i>\n");
        QTest::newRow("entities") << QByteArray("DNS: &lt;b&gt; &amp; &#65;\nIP:&nbsp;\n");
        QTest::newRow("short error page") << QByteArray("<html><head><title>404 Not Found</title></head>\n<body><h1>Not Found</h1></body></html>\n");
        QTest::newRow("250 angle brackets") << "DNS: " + QByteArray(250, '<') + "\n";
    }
    // clang-format on
    void replyBodiesShowAsTheirCharacters() {
        QFETCH(QByteArray, body);
        FakeServer server({FakeServer::answer("HTTP/1.0 404 Not Found\r\n\r\n" + body)});
        WindowFixture around;
        // Not shown: a shown window's own first activation would run a cycle of its
        // own, after this one when this one is quick, and take the server's next turn.
        Tfrm_client& w = around.open(server.port(), 2000);

        // Used only where the memory bound is checked (not under AddressSanitizer).
        [[maybe_unused]] const qint64 before = procStatusKiB("VmRSS:");
        resetPeak();
        QElapsedTimer t;
        t.start();
        w.UpdateDns();
        QCoreApplication::processEvents();
        const qint64 elapsed = t.elapsed();

        const ReplyLines expected = replyLinesFromBody(body);
        QCOMPARE(w.LabelStatus->text(), QString("Failed"));
        for (const auto& [label, text] : {std::pair{w.LabelDnsName, expected.dnsName},
                                          std::pair{w.LabelRemoteIP, expected.remoteIp}}) {
            QCOMPARE(label->text(), text);
            // What a screen reader reads is what the label shows: the raw characters.
            QAccessibleInterface* a = QAccessible::queryAccessibleInterface(label);
            QVERIFY(a);
            QCOMPARE(a->text(QAccessible::Name), text);
            // No picture was laid out: the line is a few lines of text high at most.
            QVERIFY2(label->sizeHint().height() < 6 * label->fontMetrics().height(),
                     qPrintable(QString::number(label->sizeHint().height())));
        }
        QVERIFY2(elapsed < 2000, qPrintable(QString::number(elapsed)));
#ifndef __SANITIZE_ADDRESS__
        const qint64 peakGrowth = procStatusKiB("VmHWM:") - before;
        QVERIFY2(peakGrowth < 16 * 1024, qPrintable(QString::number(peakGrowth)));
#endif
    }

    // Every label of the window takes its text as plain characters, so a status
    // text that holds a path or a server's words shows as it stands.
    void everyLabelIsPlainText() {
        WindowFixture around;
        Tfrm_client& w = around.open();
        const QList<QLabel*> labels = w.findChildren<QLabel*>();
        QCOMPARE(labels.size(), 6);
        for (QLabel* l : labels) {
            QCOMPARE(l->textFormat(), Qt::PlainText);
            // The two captions name their edits and keep fixed texts.
            if (l->buddy())
                continue;
            l->setText("<b>x</b> &amp;");
            QAccessibleInterface* a = QAccessible::queryAccessibleInterface(l);
            QVERIFY(a);
            QCOMPARE(a->text(QAccessible::Name), QString("<b>x</b> &amp;"));
        }
    }
};

int main(int argc, char** argv) {
    VelnorApplication app(argc, argv);
    TestHostile t;
    return QTest::qExec(&t, argc, argv);
}
#include "tst_hostile.moc"
