// Following the network: when a change of it asks for an extra update. The rule is a
// table on passed-in time; the real notifications are the namespace test's.
#include "AddressWatch.h"
#include "ChangeCoalescer.h"

#include <QTest>

#include <netinet/in.h>

class TestNetwork : public QObject {
    Q_OBJECT

private slots:
    // Each row: changes at these moments, then the moments at which an update fires
    // when the clock is looked at every 100 ms up to 200 s.
    // clang-format off
    void coalescing_data() {
        QTest::addColumn<QList<qint64>>("changes");
        QTest::addColumn<QList<qint64>>("fired");
        QTest::newRow("one change") << QList<qint64>{1000} << QList<qint64>{4000};
        QTest::newRow("a burst gives one, after it settles") << QList<qint64>{1000, 1500, 2000, 2900} << QList<qint64>{5900};
        QTest::newRow("a second change within the minute waits for it") << QList<qint64>{1000, 10000} << QList<qint64>{4000, 64000};
        QTest::newRow("a change after the minute is quick again") << QList<qint64>{1000, 70000} << QList<qint64>{4000, 73000};
        QTest::newRow("100 flaps give one") << [] { QList<qint64> l; for (int i = 0; i < 100; ++i) l << 1000 + 20 * i; return l; }()
                                           << QList<qint64>{6000};
        QTest::newRow("flaps after one update give one more") << QList<qint64>{1000, 20000, 20020, 20040} << QList<qint64>{4000, 64000};
        QTest::newRow("nothing changes") << QList<qint64>{} << QList<qint64>{};
    }
    // clang-format on
    void coalescing() {
        QFETCH(QList<qint64>, changes);
        QFETCH(QList<qint64>, fired);
        ChangeCoalescer c(3000, 60000);
        QList<qint64> got;
        qsizetype next = 0;
        for (qint64 now = 0; now <= 200000; now += 10) {
            while (next < changes.size() && changes[next] <= now)
                c.changed(changes[next++]);
            if (now % 100 == 0 && c.due() && *c.due() <= now && c.fire(now))
                got << now;
        }
        QCOMPARE(got, fired);
    }

    void notDueBeforeItsTime() {
        ChangeCoalescer c(3000, 60000);
        QVERIFY(!c.fire(0));
        c.changed(1000);
        QCOMPARE(c.due(), std::optional<qint64>(4000));
        QVERIFY(!c.fire(3999));
        QVERIFY(c.fire(4000));
        QVERIFY(!c.due());
        QVERIFY(!c.fire(5000));
    }

    // The set leaves out loopback and interfaces that are down; on any machine here
    // that is whatever the system lists as up and not loopback.
    void currentAddressesLeaveOutLoopback() {
        const AddressWatch::Addresses set = AddressWatch::current();
        QVERIFY(!set.contains(htonl(INADDR_LOOPBACK)));
        AddressWatch watch;
        QVERIFY(watch.watching());
    }
};

QTEST_GUILESS_MAIN(TestNetwork)
#include "tst_network.moc"
