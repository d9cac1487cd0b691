// Following the network: when a change of it asks for an extra update. The rule is a
// table on passed-in time; the real notifications are the namespace test's.
#include "network/AddressWatch.h"
#include "network/BusRetry.h"
#include "network/ChangeCoalescer.h"
#include "network/ResumeFilter.h"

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

    // A firing that sends nothing (the set came back) leaves the minute unused: the
    // next change is reported after the settling time alone.
    void aDroppedFiringLeavesTheGap() {
        ChangeCoalescer c(3000, 60000);
        c.changed(1000);
        QVERIFY(!c.ready(3999));
        QVERIFY(c.ready(4000));
        c.drop();
        QVERIFY(!c.due());
        QVERIFY(!c.ready(4000));
        c.changed(10000);
        QCOMPARE(c.due(), std::optional<qint64>(13000));
        QVERIFY(c.fire(13000));
        c.changed(20000);
        QCOMPARE(c.due(), std::optional<qint64>(73000));
    }

    // A due firing that waits (an exchange under way) stays due until it is taken.
    void aDueFiringWaitsUntilTaken() {
        ChangeCoalescer c(3000, 60000);
        c.changed(1000);
        QVERIFY(c.ready(4000));
        QVERIFY(c.ready(9000));
        QVERIFY(c.fire(9000));
        c.changed(10000);
        QCOMPARE(c.due(), std::optional<qint64>(69000));
    }

    // Each row: what the bus delivered, in order, and whether the last message, a
    // PrepareForSleep, counts as a resume. "owner NAME" is the answer to
    // GetNameOwner; "changed SENDER NAME NEW" a NameOwnerChanged; "sleep SENDER
    // BOOL" the PrepareForSleep.
    // clang-format off
    void onlyTheLoginManagerResumes_data() {
        QTest::addColumn<QStringList>("events");
        QTest::addColumn<bool>("resumed");
        QTest::newRow("the owner wakes up") << QStringList{"owner :1.5", "sleep :1.5 false"} << true;
        QTest::newRow("the owner goes to sleep") << QStringList{"owner :1.5", "sleep :1.5 true"} << false;
        QTest::newRow("a stranger, broadcast or to us") << QStringList{"owner :1.5", "sleep :1.9 false"} << false;
        QTest::newRow("nobody owns the name") << QStringList{"owner ", "sleep :1.9 false"} << false;
        QTest::newRow("no answer yet") << QStringList{"sleep :1.5 false"} << false;
        QTest::newRow("a stranger naming the well-known name") << QStringList{"owner :1.5", "sleep org.freedesktop.login1 false"} << false;
        QTest::newRow("a new owner, told by the bus") << QStringList{"owner :1.5", "changed org.freedesktop.DBus org.freedesktop.login1 :1.7", "sleep :1.7 false"} << true;
        QTest::newRow("the old owner after the change") << QStringList{"owner :1.5", "changed org.freedesktop.DBus org.freedesktop.login1 :1.7", "sleep :1.5 false"} << false;
        QTest::newRow("the owner went") << QStringList{"owner :1.5", "changed org.freedesktop.DBus org.freedesktop.login1 ", "sleep :1.5 false"} << false;
        QTest::newRow("a change told by a peer is no change") << QStringList{"owner :1.5", "changed :1.9 org.freedesktop.login1 :1.9", "sleep :1.9 false"} << false;
        QTest::newRow("a change of another name") << QStringList{"owner :1.5", "changed org.freedesktop.DBus org.example.Other :1.9", "sleep :1.5 false"} << true;
        QTest::newRow("the owner came after none") << QStringList{"owner ", "changed org.freedesktop.DBus org.freedesktop.login1 :1.3", "sleep :1.3 false"} << true;
    }
    // clang-format on
    void onlyTheLoginManagerResumes() {
        QFETCH(QStringList, events);
        QFETCH(bool, resumed);
        ResumeFilter filter;
        bool last = false;
        for (const QString& event : events) {
            const QStringList f = event.split(QLatin1Char(' '));
            if (f[0] == QLatin1String("owner"))
                filter.ownerAnswered(f[1].toStdString());
            else if (f[0] == QLatin1String("changed"))
                filter.ownerChanged(f[1].toStdString(), f[2].toStdString(), f[3].toStdString());
            else
                last = filter.resumed(f[1].toStdString(), f[2] == QLatin1String("true"));
        }
        QCOMPARE(last, resumed);
    }

    // Each row: how the tries of the bus ended, in order ("refused", "norules",
    // "listened"), and the pauses that followed them, with a first pause of 1 s and a
    // longest of 60 s.
    // clang-format off
    void busRetry_data() {
        QTest::addColumn<QStringList>("tries");
        QTest::addColumn<QList<int>>("pauses");
        QTest::newRow("refused again and again: doubled up to the longest") << QStringList(9, "refused") << QList<int>{1000, 2000, 4000, 8000, 16000, 32000, 60000, 60000, 60000};
        QTest::newRow("a bus that refuses the rules backs off the same") << QStringList(8, "norules") << QList<int>{1000, 2000, 4000, 8000, 16000, 32000, 60000, 60000};
        QTest::newRow("taken in then refused the rules: no fresh start") << QStringList{"refused", "refused", "norules", "norules"} << QList<int>{1000, 2000, 4000, 8000};
        QTest::newRow("followed, then gone: afresh") << QStringList{"refused", "refused", "refused", "listened", "refused"} << QList<int>{1000, 2000, 4000, 1000, 2000};
        QTest::newRow("followed at once, gone each time") << QStringList{"listened", "listened", "listened"} << QList<int>{1000, 1000, 1000};
    }
    // clang-format on
    void busRetry() {
        QFETCH(QStringList, tries);
        QFETCH(QList<int>, pauses);
        BusRetry retry(1000, 60000);
        QList<int> got;
        for (const QString& t : tries)
            got << retry.after(t == "listened"  ? BusRetry::Try::Listened
                               : t == "norules" ? BusRetry::Try::NoRules
                                                : BusRetry::Try::Refused);
        QCOMPARE(got, pauses);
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
