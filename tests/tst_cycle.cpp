// The update cycle's rules, one row per order of events: the first activation's
// triggers in the orders desktops send them, cycles asked for by the timer, the menu
// and the network's news while another waits or before the first, and what the
// status line tells a screen reader.
#include "app/UpdateCycle.h"

#include <QStringList>
#include <QTest>

namespace {

// Turns a word from a test row into a trigger. A word that is not listed reaches qFatal, which
// ends the whole run, so a misspelt row can't pass unnoticed, and no return is needed after it.
UpdateCycle::Trigger triggerNamed(const QString& name) {
    using T = UpdateCycle::Trigger;
    if (name == "Activated")
        return T::Activated;
    if (name == "Exposed")
        return T::Exposed;
    if (name == "ShownMinimised")
        return T::ShownMinimised;
    if (name == "ShownNormally")
        return T::ShownNormally;
    if (name == "Latest")
        return T::Latest;
    qFatal("no trigger %s", qPrintable(name));
}

// The same for askers. Note that the rows write First for FirstActivation.
UpdateCycle::Asker askerNamed(const QString& name) {
    using A = UpdateCycle::Asker;
    if (name == "First")
        return A::FirstActivation;
    if (name == "Timer")
        return A::Timer;
    if (name == "Menu")
        return A::Menu;
    if (name == "Network")
        return A::Network;
    qFatal("no asker %s", qPrintable(name));
}

} // namespace

class CycleTest : public QObject {
    Q_OBJECT
private slots:
    // clang-format off
    void firstActivation_data() {
        QTest::addColumn<QString>("triggers");
        QTest::addColumn<QString>("steps"); // W the work runs, A the latest start armed, - nothing
        QTest::newRow("the platform's activation") << "Activated" << "W";
        QTest::newRow("the first expose, no focus") << "Exposed" << "W";
        QTest::newRow("shown minimised") << "ShownMinimised" << "W";
        // ShownNormally only arms the latest start (A), Activated then runs the work (W), and when
        // the armed start comes due, the work is already done, so it gives nothing (-).
        QTest::newRow("shown normally, then the focus") << "ShownNormally Activated Latest" << "AW-";
        QTest::newRow("shown normally, then exposed and focused") << "ShownNormally Exposed Activated Latest" << "AW--";
        // Here the armed start is the only thing that still brings the work about.
        QTest::newRow("shown normally, the platform never tells") << "ShownNormally Latest" << "AW";
        // Once the work has run, showing the window no longer arms anything.
        QTest::newRow("the focus before the show") << "Activated ShownNormally Latest" << "W--";
        QTest::newRow("the focus again and again") << "Activated Activated Exposed Activated" << "W---";
        QTest::newRow("minimised, exposed later on a restore") << "ShownMinimised Exposed Activated" << "W--";
    }
    // clang-format on
    void firstActivation() {
        QFETCH(QString, triggers);
        QFETCH(QString, steps);
        UpdateCycle cycle;
        QString got;
        // The words are parted by exactly one blank; a second one would give an empty word and end
        // in qFatal.
        for (const QString& t : triggers.split(' ')) {
            switch (cycle.trigger(triggerNamed(t))) {
            case UpdateCycle::Step::None:
                got += '-';
                break;
            case UpdateCycle::Step::ArmLatest:
                got += 'A';
                break;
            case UpdateCycle::Step::FirstActivation:
                got += 'W';
                break;
            }
        }
        QCOMPARE(got, steps);
        // Every row has one W, so the cycle must count as started whatever the order was.
        QVERIFY(cycle.started());
    }

    // clang-format off
    void asks_data() {
        QTest::addColumn<QString>("events"); // an asker, or End: the running cycle has ended
        // y it starts, n it is dropped, . an end (! where no cycle was running to end)
        QTest::addColumn<QString>("answers");
        QTest::newRow("the news before the first activation") << "Network First End Network End" << "ny.y.";
        QTest::newRow("asked while one waits") << "First Timer Menu Network End Menu" << "ynnn.y";
        QTest::newRow("the menu's cycle waits when the first activation comes") << "Menu First End Network" << "yn.y";
        QTest::newRow("the timer's cycle before the first activation") << "Timer End Network" << "y.n";
        QTest::newRow("each after the other's end") << "First End Timer End Network End Menu End" << "y.y.y.y.";
        QTest::newRow("the news while the first cycle waits") << "First Network End Network" << "yn.y";
    }
    // clang-format on
    void asks() {
        QFETCH(QString, events);
        QFETCH(QString, answers);
        UpdateCycle cycle;
        QString got;
        for (const QString& e : events.split(' ')) {
            // An end with nothing running is marked and compared with the rest, so that
            // an ask refused before it is what the row names.
            if (e == "End") {
                got += cycle.running() ? '.' : '!';
                if (cycle.running())
                    cycle.ended();
            } else {
                got += cycle.ask(askerNamed(e)) ? 'y' : 'n';
            }
        }
        QCOMPARE(got, answers);
    }

    // clang-format off
    void spoken_data() {
        using E = UpdateCycle::Event;
        QTest::addColumn<E>("event");
        QTest::addColumn<bool>("active");
        QTest::addColumn<bool>("spoken");
        QTest::newRow("about to send, at the window") << E::AboutToSend << true << false;
        QTest::newRow("connected, at the window") << E::Connected << true << false;
        QTest::newRow("the exchange's status, at the window") << E::Status << true << true;
        QTest::newRow("updated, at the window") << E::Succeeded << true << true;
        QTest::newRow("updated, the user elsewhere") << E::Succeeded << false << false;
        QTest::newRow("failed, at the window") << E::Failed << true << true;
        QTest::newRow("a failure's text, at the window") << E::Raised << true << true;
        QTest::newRow("a failure's text, the user elsewhere") << E::Raised << false << false;
        QTest::newRow("saved, at the window") << E::Saved << true << true;
        QTest::newRow("saved, the user elsewhere") << E::Saved << false << false;
    }
    // clang-format on
    void spoken() {
        QFETCH(UpdateCycle::Event, event);
        QFETCH(bool, active);
        QFETCH(bool, spoken);
        // The class name is needed, since the local variable and this slot are both called spoken
        // too.
        QCOMPARE(UpdateCycle::spoken(event, active), spoken);
    }
};

// Makes no application object, so nothing tested here may depend on an event loop.
QTEST_APPLESS_MAIN(CycleTest)
#include "tst_cycle.moc"
