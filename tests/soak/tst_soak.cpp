// Thousands of update cycles against the loopback fake with every kind of reply and
// failure in turn: open descriptors and resident memory must stay flat. Outside the
// default run:  scripts/test.sh soak
#include "app/Tfrm_client.h"
#include "app/VelnorApplication.h"
#include "support/FakeServer.h"
#include "support/ProcStatus.h"
#include "support/WindowFixture.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>

namespace {

int openDescriptors() {
    return int(QDir("/proc/self/fd").entryList(QDir::NoDotAndDotDot | QDir::AllEntries).size());
}

enum class Kind { Ok, NotFound, Empty, Reset, Stall, KeptOpen, Redirect, Refused, Count };

// Redirect and Refused have no script here: the first takes two connections and the second none,
// so cyclesStayFlat() deals with them itself.
Script scriptFor(Kind k) {
    switch (k) {
    case Kind::Ok:
        return FakeServer::answer("HTTP/1.0 200 OK\r\n\r\nDNS: soak.example\nIP:127.0.0.1\n");
    case Kind::NotFound:
        return FakeServer::answer("HTTP/1.0 404 Not Found\r\n\r\nnot here\n");
    case Kind::Empty:
        return {Step::readRequest()};
    case Kind::Reset:
        return {Step::readRequest(), Step::send("HTTP/1.0 200 OK\r\n"), Step::reset()};
    case Kind::Stall:
        return {Step::readRequest(), Step::send("HTTP/1.0 2"), Step::hold(1000)};
    case Kind::KeptOpen:
        return {Step::readRequest(), Step::send("HTTP/1.0 200 OK\r\n\r\nDNS: a\n"),
                Step::hold(1000)};
    default:
        return {};
    }
}

} // namespace

class TestSoak : public QObject {
    Q_OBJECT

private slots:
    void cyclesStayFlat() {
        // An unset, unparsable, zero or negative count gives the 3000.
        const int cycles = qEnvironmentVariableIntValue("VELNOR_SOAK_CYCLES") > 0
                               ? qEnvironmentVariableIntValue("VELNOR_SOAK_CYCLES")
                               : 3000;
        const int kinds = int(Kind::Count);
        QList<Script> scripts;
        for (int i = 0; i < cycles; ++i) {
            const Kind k = Kind(i % kinds);
            // FakeServer plays script n on connection n, so the list must match the connections in
            // number and order. A redirect's connection closes after its reply and the follow-up
            // needs a script of its own, while a refused cycle never reaches this server. One
            // round of the eight kinds thus takes eight scripts: six single ones and two for the
            // redirect.
            if (k == Kind::Redirect)
                scripts << FakeServer::answer(
                               "HTTP/1.0 302 Found\r\nLocation: /opdat?again=1\r\n\r\n")
                        << scriptFor(Kind::Ok);
            else if (k != Kind::Refused)
                scripts << scriptFor(k);
        }
        FakeServer server(scripts);
        server.setRecording(false);
        quint16 closedPort;
        {
            // The probe's port has no listener once this block ends, so connections to it are
            // refused. It differs from the port that `server` already holds.
            FakeServer probe({});
            closedPort = probe.port();
        }

        WindowFixture around;
        around.interfaces.list = std::vector{FakeInterfaceList::entry("192.0.2.9")};
        Tfrm_client& w = around.open(server.port(), 50);

        // What the first cycles set up once stays out of the comparison: 3000 cycles warm up for
        // 200, 500 cycles for 50.
        const int warmUp = std::min(cycles / 10, 200);
        int baseFds = 0;
        qint64 baseRss = 0;
        QHash<QString, int> outcomes;
        for (int i = 0; i < cycles; ++i) {
            if (i == warmUp) {
                baseFds = openDescriptors();
                baseRss = procStatusKiB("VmRSS:");
            }
            // The same i % kinds as in the script list, set before the call, keeps cycle and
            // script in step.
            w.NMHTTP1->Port = Kind(i % kinds) == Kind::Refused ? closedPort : server.port();
            w.UpdateDns();
            // Texts that begin with "Updated " count as one outcome whatever follows; others count
            // by their whole text.
            outcomes[w.LabelStatus->text().startsWith("Updated ") ? "Updated"
                                                                  : w.LabelStatus->text()]++;
        }
        const int fds = openDescriptors();
        const qint64 rss = procStatusKiB("VmRSS:");
        qInfo("%d cycles; descriptors %d -> %d; resident %lld KiB -> %lld KiB", cycles, baseFds,
              fds, baseRss, rss);
        for (auto it = outcomes.cbegin(); it != outcomes.cend(); ++it)
            qInfo("  %6d x %s", it.value(), qPrintable(it.key()));
        QCOMPARE(fds, baseFds);
        // Under memcheck the resident size is valgrind's own; its leak report counts there.
        if (!qgetenv("LD_PRELOAD").contains("vgpreload"))
            QVERIFY2(rss - baseRss < 2048, "resident memory grew by 2 MiB or more");
        // The eight kinds must end in six different texts, so some share one. A run of fewer than
        // six cycles cannot pass, as each adds at most one.
        QCOMPARE(outcomes.size(), 6);
    }
};

int main(int argc, char** argv) {
    VelnorApplication app(argc, argv);
    TestSoak t;
    return QTest::qExec(&t, argc, argv);
}
#include "tst_soak.moc"
