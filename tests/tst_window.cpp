// The client window, offscreen: the update cycle against the loopback fake, the
// display texts, the single-exchange rule, the probe, first activation, About.
#include "app/CaretRest.h"
#include "app/ClassicStyle.h"
#include "app/GroupBox.h"
#include "app/ProgramIcon.h"
#include "app/Tfrm_client.h"
#include "app/VelnorApplication.h"
#include "desktop/TrayPresence.h"
#include "ground/Timings.h"
#include "support/FakeServer.h"
#include "support/ModalCloser.h"
#include "support/WindowFixture.h"
#include "texts/Texts.h"

#include <QAccessible>
#include <QAction>
#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QRegularExpression>
#include <QStyle>
#include <QStyleHints>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

// The factor by which the window scales its designed layout to the font it got.
double scaleOf(const Tfrm_client& w) { return w.property(ClassicStyle::kScaleProperty).toDouble(); }

// Short waits: the stall rows end in well under a second.
struct Fixture : WindowFixture {
    // Hides the base's two-argument open, so a test that needs a longer wait must name
    // WindowFixture::open itself, as the save test does for a reply that comes after 1600 ms.
    Tfrm_client& open(quint16 port) { return WindowFixture::open(port, 400); }
};

// The status line at each event of the exchange, and the display lines at that moment.
struct Trace {
    // Four entries for a full cycle: about to send, connected, outcome, and the label once more
    // after UpdateDns has returned.
    QStringList status;
    QStringList dnsAtOutcome;
};

// Runs one whole cycle and records the label at each signal. Qt calls slots in the order they were
// connected, so whatever the window connected while it was built has already run when a recorder
// reads the label.
Trace traceCycle(Tfrm_client& w) {
    Trace t;
    // Context of all four connections. It dies when the function returns and takes them along, so
    // no later cycle can call a lambda that refers to the local trace.
    QObject ctx;
    auto record = [&] { t.status << w.LabelStatus->text(); };
    QObject::connect(w.NMHTTP1, &TNMHTTP::OnAboutToSend, &ctx, record);
    QObject::connect(w.NMHTTP1, &TNMHTTP::OnConnect, &ctx, record);
    auto outcome = [&] {
        record();
        t.dnsAtOutcome << w.LabelDnsName->text();
    };
    QObject::connect(w.NMHTTP1, &TNMHTTP::OnSuccess, &ctx, outcome);
    QObject::connect(w.NMHTTP1, &TNMHTTP::OnFailure, &ctx, outcome);
    // Returns only when the exchange is over, with events handled meanwhile. That is why the trace
    // is complete on the next line, and why other tests can act in the middle of a cycle through
    // single-shot timers.
    w.UpdateDns();
    t.status << w.LabelStatus->text();
    return t;
}

// The time differs with every run, so only the shape is checked: something must follow the word,
// and it must not end in a blank. A bare "Updated" does not match.
const QRegularExpression kUpdated("^Updated \\S.*\\S$");

} // namespace

class TestWindow : public QObject {
    Q_OBJECT

private slots:
    void layoutMatchesTheDesign() {
        Fixture f;
        Tfrm_client& w = f.open(1);
        QCOMPARE(w.windowTitle(), QString("Velnor Client"));
        // Width and height are rounded separately after scaling. At a factor of 1.25 the designed
        // 263 by 190 becomes 328.75 by 237.5, and so 329 by 238.
        QCOMPARE(w.centralWidget()->size(),
                 QSize(qRound(263 * scaleOf(w)), qRound(190 * scaleOf(w))));
        // Equal limits are what make the window fixed in size; the missing maximise button goes
        // with that.
        QCOMPARE(w.minimumSize(), w.maximumSize());
        QVERIFY(!(w.windowFlags() & Qt::WindowMaximizeButtonHint));
        QCOMPARE(w.GroupBox1->title(), QString("User Information"));
        QCOMPARE(w.GroupBox2->title(), QString("Connection Information"));
        QCOMPARE(w.GroupBox3->title(), QString("Status"));
        QCOMPARE(w.Label1->text(), QString("User Name"));
        QCOMPARE(w.Label2->text(), QString("Password"));
        QCOMPARE(w.CheckBoxStartMinimize->text(), QString("Start Minimized"));
        QCOMPARE(w.CheckBoxAutoRun->text(), QString("Load on startup"));
        QCOMPARE(w.LabelDnsName->text(), QString("dns Name :"));
        QCOMPARE(w.LabelRemoteIP->text(), QString("Remote IP:"));
        QCOMPARE(w.LabelLocalIP->text(), QString("Local IP :"));
        // No cycle has run yet: opening the window does not start one, the first activation does.
        QCOMPARE(w.LabelStatus->text(), QString());
        QCOMPARE(w.EditPassWord->echoMode(), QLineEdit::Password);
        // All four numbers are scaled and rounded one by one, never the right or bottom edge. At
        // 1.5 the designed 7, 32, 121, 21 gives 11, 48, 182, 32.
        QCOMPARE(w.EditName->geometry(), QRect(qRound(7 * scaleOf(w)), qRound(32 * scaleOf(w)),
                                               qRound(121 * scaleOf(w)), qRound(21 * scaleOf(w))));
        QVERIFY(w.LabelStatus->alignment() & Qt::AlignHCenter);
        // The menu: File (Update, Exit), Help (About); no access keys, no separators.
        const QList<QAction*> bar = w.menuBar()->actions();
        QCOMPARE(bar.size(), 2);
        QCOMPARE(bar[0]->text(), QString("File"));
        QCOMPARE(bar[1]->text(), QString("Help"));
        QStringList items;
        for (QAction* a : w.File1->actions() + w.Help1->actions()) {
            items << a->text();
            QVERIFY(a->shortcut().isEmpty());
        }
        QCOMPARE(items, (QStringList{"Update", "Exit", "About"}));
        // In milliseconds: a cycle every ten minutes, counted from the building of the window. The
        // save timer below has only its interval checked, because an edit is what starts it.
        QCOMPARE(w.Timer1->interval(), 600000);
        QVERIFY(w.Timer1->isActive());
        QCOMPARE(w.TimerSave->interval(), 1000);
        QCOMPARE(w.TrayIcon1->toolTip(), QString("Velnor Client"));
        QVERIFY(!w.TrayIcon1->icon().isNull());
        // The XEmbed icon serves XEmbed trays, which only X11 has: none offscreen.
        TrayPresence tray(w.TrayIcon1->icon(), w.TrayIcon1->toolTip(), nullptr,
                          Timings::kTrayAnswerMs);
        QCOMPARE(tray.xembedIcon(), nullptr);
    }

    void tabOrderCyclesThroughTheFourControls() {
        Fixture f;
        Tfrm_client& w = f.open(1);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        // Focus belongs to the active window, so without this QApplication::focusWidget() could
        // stay null and the key clicks below would have no target.
        w.activateWindow();
        w.EditName->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), w.EditName);
        QList<QWidget*> order;
        for (int i = 0; i < 4; ++i) {
            // The key goes to whatever has the focus at that moment, so the loop follows the real
            // chain. The fourth step has to land on EditName again, which proves that the menu,
            // labels and groups take no place in the cycle.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            order << QApplication::focusWidget();
        }
        QCOMPARE(order, (QList<QWidget*>{w.EditPassWord, w.CheckBoxStartMinimize, w.CheckBoxAutoRun,
                                         w.EditName}));
    }

    // clang-format off
    void statusFollowsTheExchange_data() {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("outcome");
        QTest::newRow("200") << QByteArray("HTTP/1.0 200 OK\r\n\r\nDNS: joe.example\nIP:1.2.3.4\n") << "Updated";
        // The same body as in the row above, on purpose: the status code decides the status line
        // alone, and the names and addresses in the body are shown for a 404 as well.
        QTest::newRow("404") << QByteArray("HTTP/1.0 404 Not Found\r\n\r\nDNS: joe.example\nIP:1.2.3.4\n") << "Failed";
    }
    // clang-format on
    void statusFollowsTheExchange() {
        QFETCH(QByteArray, reply);
        QFETCH(QString, outcome);
        // The list holds one script for each connection, used in the order the connections arrive.
        FakeServer server({FakeServer::answer(reply)});
        Fixture f;
        Tfrm_client& w = f.open(server.port());
        w.EditName->setText("joe");
        w.EditPassWord->setText("pw");
        const Trace t = traceCycle(w);
        // value() gives an empty string for an entry that was never recorded, so a missing signal
        // fails the comparison instead of reading past the end of the list.
        QCOMPARE(t.status.value(0), QString("Communicating"));
        QCOMPARE(t.status.value(1), QString("Connecting..."));
        if (outcome == "Updated")
            QVERIFY2(kUpdated.match(t.status.value(2)).hasMatch(), qPrintable(t.status.value(2)));
        else
            QCOMPARE(t.status.value(2), outcome);
        // Nothing may overwrite the outcome between its signal and the return of UpdateDns.
        QCOMPARE(t.status.value(3), t.status.value(2));
        // The outcome's text is in place before the display lines change.
        QCOMPARE(t.dnsAtOutcome, QStringList{"dns Name :"});
        // The caption itself changes with the first result: the design's "dns Name :" becomes "Dns
        // Name: " followed by the value, and the same goes for the two address lines.
        QCOMPARE(w.LabelDnsName->text(), QString("Dns Name: joe.example"));
        QCOMPARE(w.LabelRemoteIP->text(), QString("Remote: 1.2.3.4"));
        QVERIFY(server.waitForConnections(1));
        // The dot after the password belongs to the request and is sent whatever the password is:
        // "pw" goes out as "pw=pw.", an empty one as "pw=.".
        QVERIFY(server.received().value(0).startsWith(
            "POST /opdat?name=joe&pw=pw.&silent=1 HTTP/1.0\r\nHost: 127.0.0.1\r\n"));
    }

    // Which text each failure shows is the exchange's own; here the window shows it,
    // puts N/A on both lines, keeps the local address, and starts the next cycle afresh.
    void aFailureShowsItsTextAndNAThenTheNextCycleStartsAfresh() {
        // The reply stops in the middle of a line and the reset follows 50 ms later, so the client
        // has a good status line and a piece of a body in hand when it fails. Neither may show up
        // as a success or as a name.
        FakeServer server({Script{Step::readRequest(), Step::send("HTTP/1.0 200 OK\r\n\r\nDN"),
                                  Step::pause(50), Step::reset()},
                           FakeServer::answer("HTTP/1.0 200 OK\r\n\r\nDNS: again\n")});
        Fixture f;
        // The probe is part of the cycle: no test line calls ProbeLocalAddress here, yet the local
        // line below shows this address even though the exchange failed.
        f.interfaces.list = std::vector{FakeInterfaceList::entry("192.0.2.7")};
        Tfrm_client& w = f.open(server.port());
        // An old name is planted so that N/A must really replace it and not just fill an untouched
        // label.
        w.LabelDnsName->setText("Dns Name: before");
        w.UpdateDns();
        QCOMPARE(w.LabelStatus->text(), QString("10054:Connection reset by peer"));
        QCOMPARE(w.LabelDnsName->text(), QString("Dns Name: N/A"));
        QCOMPARE(w.LabelRemoteIP->text(), QString("Remote: N/A"));
        QCOMPARE(w.LabelLocalIP->text(), QString("Local: 192.0.2.7"));
        w.UpdateDns();
        QVERIFY(kUpdated.match(w.LabelStatus->text()).hasMatch());
        QCOMPARE(w.LabelDnsName->text(), QString("Dns Name: again"));
    }

    // A close without a byte confirmed nothing: no "Updated" for it.
    void closeWithoutAReplyFailsWithoutLines() {
        // The script ends after the request is read, and the server then closes without sending
        // anything.
        FakeServer server({{Step::readRequest()}});
        Fixture f;
        Tfrm_client& w = f.open(server.port());
        w.UpdateDns();
        QCOMPARE(w.LabelStatus->text(), QString("Failed"));
        QCOMPARE(w.LabelDnsName->text(), QString("Dns Name: N/A"));
        QCOMPARE(w.LabelRemoteIP->text(), QString("Remote: N/A"));
        QVERIFY(server.waitForConnections(1));
        QVERIFY(
            server.received().value(0).startsWith("POST /opdat?name=&pw=.&silent=1 HTTP/1.0\r\n"));
    }

    void aCycleAskedForDuringAnExchangeIsDropped() {
        FakeServer server({{Step::readRequest(), Step::pause(300),
                            Step::send("HTTP/1.0 200 OK\r\n\r\nDNS: one\n")},
                           FakeServer::answer("HTTP/1.0 200 OK\r\n\r\nDNS: two\n")});
        Fixture f;
        Tfrm_client& w = f.open(server.port());
        int inner = 0;
        // Fires from within UpdateDns, about 100 ms into the server's 300 ms pause, so both calls
        // meet an exchange that is still waiting.
        QTimer::singleShot(100, &w, [&] {
            w.Update1Click();
            w.Timer1Timer();
            ++inner;
        });
        w.UpdateDns();
        // Proof that the timer did fire while the first cycle ran; without it the test would pass
        // even if the overlapping calls were never made.
        QCOMPARE(inner, 1);
        QCOMPARE(w.LabelDnsName->text(), QString("Dns Name: one"));
        // Dropped means not queued either: had a call been kept for later, a second connection
        // would exist by now or the name would read "two". The probe count shows that a dropped
        // call stops before it looks at the interfaces.
        QCOMPARE(server.connections(), 1);
        QCOMPARE(f.interfaces.calls, 1);
        // The refusal ends with the exchange. A busy mark left set would make this call do nothing
        // and the name would stay "one".
        w.Update1Click();
        QCOMPARE(w.LabelDnsName->text(), QString("Dns Name: two"));
        QCOMPARE(server.connections(), 2);
    }

    void saveDuringAWaitingExchangeKeepsItsTextUntilTheNextStatus() {
        FakeServer server(
            {{Step::readRequest(), Step::pause(1600), Step::send("HTTP/1.0 404 X\r\n\r\n")}});
        Fixture f;
        // The fixture's usual 400 ms would end the exchange long before the reply at 1600 ms, so
        // this test asks for 3000.
        Tfrm_client& w = f.WindowFixture::open(server.port(), 3000);
        QString statusAtSave;
        QObject ctx;
        // The edit at 100 ms starts the save timer, which fires one second later, at about 1100
        // ms. The label is read at 1400, after the save and before the reply at 1600, so the three
        // moments must keep this order if a number is changed.
        QTimer::singleShot(100, &ctx, [&] { w.EditName->setText("joe"); });
        QTimer::singleShot(1400, &ctx, [&] { statusAtSave = w.LabelStatus->text(); });
        w.UpdateDns();
        QCOMPARE(statusAtSave, QString("Configuration Saved"));
        QCOMPARE(w.LabelStatus->text(), QString("Failed"));
        QVERIFY(QFile::exists(f.folder.file()));
    }

    // clang-format off
    void probe_data() {
        using E = std::vector<InterfaceEntry>;
        // An empty optional means that the request for the list failed, an empty vector that it
        // worked and found nothing. The line stays at its designed text in both cases.
        QTest::addColumn<std::optional<E>>("entries");
        QTest::addColumn<QString>("line");
        QTest::newRow("loopback only") << std::optional(E{FakeInterfaceList::entry("127.0.0.1", true)}) << "Local IP :";
        QTest::newRow("last non-loopback stays") << std::optional(E{FakeInterfaceList::entry("192.168.1.10"), FakeInterfaceList::entry("10.0.0.5"), FakeInterfaceList::entry("127.0.0.1", true)}) << "Local: 10.0.0.5";
        QTest::newRow("after loopback") << std::optional(E{FakeInterfaceList::entry("127.0.0.1", true), FakeInterfaceList::entry("203.0.113.9")}) << "Local: 203.0.113.9";
        QTest::newRow("no range preferred") << std::optional(E{FakeInterfaceList::entry("203.0.113.9"), FakeInterfaceList::entry("192.168.0.2")}) << "Local: 192.168.0.2";
        QTest::newRow("zero address") << std::optional(E{FakeInterfaceList::entry("0.0.0.0")}) << "Local: 0.0.0.0";
        QTest::newRow("request failed") << std::optional<E>() << "Local IP :";
        QTest::newRow("empty") << std::optional(E{}) << "Local IP :";
    }
    // clang-format on
    void probe() {
        QFETCH(std::optional<std::vector<InterfaceEntry>>, entries);
        QFETCH(QString, line);
        Fixture f;
        f.interfaces.list = entries;
        Tfrm_client& w = f.open(1);
        w.ProbeLocalAddress();
        QCOMPARE(w.LabelLocalIP->text(), line);
        // A later run that finds nothing leaves the earlier text.
        f.interfaces.list = std::nullopt;
        w.ProbeLocalAddress();
        QCOMPARE(w.LabelLocalIP->text(), line);
    }

    // The system's list is every IPv4 entry that getifaddrs gives, loopback among
    // them, while there are at most the ten the design holds, and nothing beyond.
    void systemInterfaceListHoldsAtMostTenEntries() {
        const auto all = systemInterfaceEntries();
        QVERIFY(all);
        // Needs a machine whose loopback interface is up with an IPv4 address; the check makes
        // sure that loopback entries are not filtered out at this level, since leaving them aside
        // is the probe's task.
        QVERIFY(std::any_of(all->begin(), all->end(),
                            [](const InterfaceEntry& e) { return e.loopback; }));
        const auto entries = SystemInterfaceList().entries();
        // With too many entries the whole request fails instead of giving a shortened list, and
        // the window then treats it like the "request failed" row of the probe test.
        if (int(all->size()) > InterfaceList::kMaxEntries) {
            QVERIFY(!entries);
            return;
        }
        QVERIFY(entries);
        // Checked before the loop so that indexing both lists is within bounds. The loop then
        // requires the same order too, which matters because the probe keeps the last address.
        QCOMPARE(entries->size(), all->size());
        for (size_t i = 0; i < all->size(); ++i)
            QCOMPARE((*entries)[i].address, (*all)[i].address);
    }

    void firstActivationRunsOnce() {
        FakeServer server({{Step::readRequest(), Step::pause(300),
                            Step::send("HTTP/1.0 200 OK\r\n\r\nDNS: first\n")},
                           FakeServer::answer("HTTP/1.0 200 OK\r\n\r\n")});
        Fixture f;
        Tfrm_client& w = f.open(server.port());
        // This call lands inside the first activation's exchange, while the last one below comes
        // after it has ended. The single-exchange rule would drop the former but not the latter,
        // so a count of 1 needs a mark that stays set. The second script is there to answer a
        // stray cycle.
        QTimer::singleShot(100, &w, [&] { w.FormActivate(); });
        w.FormActivate();
        w.FormActivate();
        QCOMPARE(server.connections(), 1);
        QCOMPARE(w.LabelDnsName->text(), QString("Dns Name: first"));
    }

    // The network's news asks the window for a cycle: not before the first
    // activation (whose own cycle brings the news), then each time, and the
    // answer says whether one ran.
    void networkNewsIsAnsweredByTheCycle() {
        FakeServer server({FakeServer::answer("HTTP/1.0 200 OK\r\n\r\n"),
                           FakeServer::answer("HTTP/1.0 200 OK\r\n\r\n")});
        Fixture f;
        Tfrm_client& w = f.open(server.port());
        FakeNetworkNews* news = f.network.news;
        QVERIFY(news);
        QVERIFY(!news->change());
        QCOMPARE(news->started, 0);
        w.FormActivate();
        QCOMPARE(news->started, 1);
        QVERIFY(news->change());
        QCOMPARE(news->started, 2);
        QCOMPARE(news->ended, 2);
        QVERIFY(server.waitForConnections(2));
    }

    void startMinimizedWithoutATrayStaysOnTheTaskbar() {
        FakeServer server({FakeServer::answer("HTTP/1.0 200 OK\r\n\r\n")});
        Fixture f;
        Tfrm_client& w = f.open(server.port());
        // The premise of the test: with no usable tray icon a hidden window could not be reached
        // again, so it has to remain on the taskbar.
        QVERIFY(!w.TrayIcon1->usable());
        w.CheckBoxStartMinimize->setChecked(true);
        w.show();
        w.FormActivate();
        QVERIFY(w.isMinimized());
        QVERIFY(w.isVisible());
        // Being minimised does not hold back the first cycle. show() may bring an activation of
        // its own beside the explicit call, and still only one connection is made.
        QCOMPARE(server.connections(), 1);
    }

    void aboutShowsTheSevenLines() {
        Fixture f;
        Tfrm_client& w = f.open(1);
        ModalCloser closer;
        int ticks = 0;
        // Ticks while the box is up show that the event loop keeps running, so the update timers
        // are not held up by an open box.
        QTimer tick;
        connect(&tick, &QTimer::timeout, [&] { ++ticks; });
        tick.start(5);
        w.About1Click();
        // About1Click does not wait for the box to be closed, so the caption has to be polled for.
        QTRY_COMPARE(closer.captions, QStringList{"Information"});
        const QStringList lines = closer.texts.value(0).split('\n');
        QCOMPARE(lines.size(), 7);
        // Only the first four lines are compared; the other three are merely counted.
        QCOMPARE(lines.mid(0, 4),
                 (QStringList{"Velnor Client Version 1.0.1", "For automatic IP updates",
                              "on the dns services", " on www.velnor.example"}));
        QVERIFY(ticks > 0);
    }

    // The texts reach the screen as they are written: UTF-8 from the constant to the
    // label, a character beyond ASCII whole (read as Latin-1, "©" would show as "Â©").
    void textsShowAsWritten_data() {
        QTest::addColumn<QString>("where");
        QTest::addColumn<QString>("text");
        QTest::newRow("the About box's maker, beyond ASCII")
            << "about" << QString::fromUtf8("\u00a9 The Velnor Client developers");
        QTest::newRow("the window's caption") << "caption"
                                              << "Velnor Client";
        QTest::newRow("a menu") << "menu"
                                << "File";
    }
    void textsShowAsWritten() {
        QFETCH(QString, where);
        QFETCH(QString, text);
        Fixture f;
        Tfrm_client& w = f.open(1);
        QStringList shown;
        if (where == QLatin1String("about")) {
            w.About1Click();
            QMessageBox* box = nullptr;
            QTRY_VERIFY((box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())));
            for (const QLabel* label : box->findChildren<QLabel*>())
                shown << label->text().split('\n');
            box->accept();
        } else if (where == QLatin1String("caption")) {
            shown << w.windowTitle();
        } else {
            shown << w.File1->title();
        }
        QVERIFY2(shown.contains(text), qPrintable(shown.join(" | ")));
    }

    // A tray's slot of any size is drawn from the picture nearest above it, never an
    // enlarged small one, and only the picture asked for is read.
    // clang-format off
    void trayIconTakesTheNearestPictureAbove_data() {
        QTest::addColumn<int>("slot");
        QTest::addColumn<int>("picture");
        QTest::newRow("16") << 16 << 16;
        QTest::newRow("20, from 22") << 20 << 22;
        QTest::newRow("22") << 22 << 22;
        QTest::newRow("40, from 48") << 40 << 48;
        // 44 is exactly twice 22, which could tempt a scaler into doubling the small picture; the
        // nearest one above, 48, must win all the same.
        QTest::newRow("44, twice 22, from 48") << 44 << 48;
        QTest::newRow("96, from 128") << 96 << 128;
        QTest::newRow("256") << 256 << 256;
        // The one case where a picture is enlarged: nothing lies above 300, so the largest is
        // used.
        QTest::newRow("larger than the largest") << 300 << 256;
    }
    // clang-format on
    void trayIconTakesTheNearestPictureAbove() {
        QFETCH(int, slot);
        QFETCH(int, picture);
        const QIcon icon = trayIcon();
        // A device pixel ratio of 1.0 makes the slot size equal to the picture's real pixels, so
        // the two images can be compared one to one.
        const QImage got = icon.pixmap(QSize(slot, slot), 1.0).toImage();
        QPixmap expected(QStringLiteral(":/icons/velnor-%1.png").arg(picture));
        QVERIFY(!expected.isNull());
        // An exact match must come through unscaled. Otherwise the same smooth scaling is applied
        // here as is expected of the icon, because the comparison is pixel by pixel.
        if (picture != slot)
            expected = expected.scaled(slot, slot, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        QCOMPARE(got, expected.toImage());
        QCOMPARE(icon.availableSizes().size(), 8);
    }

    // A later start's call brings the window back from the tray, with its open box
    // (minimised with it, then withdrawn with it), both to where the user is with that
    // start's token.
    void aLaterStartBringsTheWindowAndItsBoxForward() {
        Fixture f;
        QVERIFY(f.folder.write("Options.ini", "[VELNOR]\r\nMinimize=1\r\n"));
        Tfrm_client& w = f.open(1);
        f.desktop.tray->set(true);
        w.show();
        QTRY_VERIFY(!w.isVisible());
        w.restoreFromTray();
        QTRY_VERIFY(w.isVisible());
        w.About1Click();
        QWidget* box = nullptr;
        QTRY_VERIFY((box = QApplication::activeModalWidget()) != nullptr);
        box->showMinimized();
        w.hideToTray();
        QTRY_VERIFY(!w.isVisible());
        // Withdrawn with its window: nothing of the program on the taskbar but the icon.
        QVERIFY2(!box->isVisible(), "the box stayed behind while its window went to the tray");
        w.comeForward("launcher-7_TIME99");
        QTRY_VERIFY(w.isVisible() && !w.isMinimized());
        QTRY_VERIFY(box->isVisible() && !box->isMinimized());
        QCOMPARE(f.desktop.broughtToUser,
                 (QList<QPair<unsigned long, QByteArray>>{{w.winId(), "launcher-7_TIME99"},
                                                          {box->winId(), "launcher-7_TIME99"}}));
        box->close();
    }

    // A window-modal box keeps the keys: the window under it, made the focus window
    // (as xfwm4 makes it when the window's own activation reaches it late), hands the
    // focus on to the box, and Escape, sent to the focus window, closes the box.
    void theWindowUnderItsBoxHandsTheFocusOn() {
        Fixture f;
        Tfrm_client& w = f.open(1);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        w.About1Click();
        QWidget* box = nullptr;
        QTRY_VERIFY((box = QApplication::activeModalWidget()) != nullptr);
        QVERIFY(QTest::qWaitForWindowExposed(box));
        QTRY_COMPARE(QGuiApplication::focusWindow(), box->windowHandle());
        QList<QWindow*> focus;
        connect(qApp, &QGuiApplication::focusWindowChanged, &w,
                [&focus](QWindow* window) { focus << window; });
        w.windowHandle()->requestActivate();
        QTRY_VERIFY(focus.contains(w.windowHandle()));
        QTRY_COMPARE(QGuiApplication::focusWindow(), box->windowHandle());
        const QPointer<QWidget> open(box);
        QTest::keyClick(QGuiApplication::focusWindow(), Qt::Key_Escape);
        QTRY_VERIFY(open.isNull() || !open->isVisible());
    }

    // An open box holds nothing: the waiting exchange ends on time, and a cycle
    // asked for while the box is open runs.
    // clang-format off
    void openBoxesHoldNoExchange_data() {
        QTest::addColumn<bool>("errorBox");
        QTest::newRow("About") << false;
        QTest::newRow("error box of a failing save") << true;
    }
    // clang-format on
    void openBoxesHoldNoExchange() {
        QFETCH(bool, errorBox);
        FakeServer server({{Step::readRequest(), Step::pause(300),
                            Step::send("HTTP/1.0 200 OK\r\n\r\nDNS: first\n")},
                           FakeServer::answer("HTTP/1.0 200 OK\r\n\r\nDNS: second\n")});
        Fixture f;
        Tfrm_client& w = f.open(server.port());
        w.show();
        // The folder does not exist, so the save cannot write its file and the error box comes up.
        if (errorBox)
            w.AppDir = f.folder.appDir() + "missing/";
        auto openBox = [&] {
            for (QWidget* top : QApplication::topLevelWidgets())
                if (auto* box = qobject_cast<QMessageBox*>(top); box && box->isVisible())
                    return box;
            // The cast gives both returns one type, which the lambda needs for its return type to
            // be deduced.
            return static_cast<QMessageBox*>(nullptr);
        };
        // Opens the box about 50 ms into the server's 300 ms pause. The save handler is called
        // directly, which avoids the one-second wait for its timer.
        QTimer::singleShot(50, &w, [&] {
            if (errorBox)
                w.TimerSaveTimer();
            else
                w.About1Click();
        });
        QElapsedTimer t;
        t.start();
        w.UpdateDns();
        // Were the box to run a loop of its own inside the exchange, UpdateDns could not return
        // before someone closed it. Nobody does so here, so a short time together with a box that
        // is still open shows the two are independent.
        const qint64 elapsed = t.elapsed();
        QMessageBox* box = openBox();
        QVERIFY(box);
        QCOMPARE(box->textFormat(), Qt::PlainText);
        QVERIFY2(elapsed < 1500, qPrintable(QString::number(elapsed)));
        QVERIFY(kUpdated.match(w.LabelStatus->text()).hasMatch());
        QCOMPARE(w.LabelDnsName->text(), QString("Dns Name: first"));
        // Goes through the menu action, as a user would, while the box is still up. It must run a
        // full cycle and leave the box open.
        w.Update1->trigger();
        QCOMPARE(w.LabelDnsName->text(), QString("Dns Name: second"));
        QVERIFY(openBox());
        box->accept();
    }

    // A screen reader hears each edit by its caption and each group by its title.
    void controlsCarryTheirNames() {
        Fixture f;
        Tfrm_client& w = f.open(1);
        auto name = [](QObject* o) {
            QAccessibleInterface* a = QAccessible::queryAccessibleInterface(o);
            // A missing interface turns into a readable mismatch instead of a null pointer being
            // followed.
            return a ? a->text(QAccessible::Name) : QString("<none>");
        };
        QCOMPARE(name(w.EditName), QString("User Name"));
        QCOMPARE(name(w.EditPassWord), QString("Password"));
        for (const auto& [group, title] :
             {std::pair{w.GroupBox1, "User Information"},
              std::pair{w.GroupBox2, "Connection Information"}, std::pair{w.GroupBox3, "Status"}}) {
            QAccessibleInterface* a = QAccessible::queryAccessibleInterface(group);
            QVERIFY(a);
            QCOMPARE(a->role(), QAccessible::Grouping);
            QCOMPARE(a->text(QAccessible::Name), QString(title));
        }
        // Nothing visible changed: the captions are as they were.
        QCOMPARE(w.Label1->text(), QString("User Name"));
        QCOMPARE(w.Label2->text(), QString("Password"));
    }

    // No caption is cut, whatever face stands in; a status text wider than its line
    // is whole in the line's tooltip, as plain characters.
    void captionsFitAndLongStatusShowsWhole() {
        Fixture f;
        Tfrm_client& w = f.open(1);
        for (QCheckBox* box : {w.CheckBoxStartMinimize, w.CheckBoxAutoRun})
            QVERIFY2(box->width() >= box->sizeHint().width(),
                     qPrintable(box->text() + ": " + QString::number(box->width()) + " < " +
                                QString::number(box->sizeHint().width())));
        // right() is the last pixel inside the box, so a strict comparison is enough to keep the
        // two from overlapping.
        QVERIFY(w.CheckBoxStartMinimize->geometry().right() < w.CheckBoxAutoRun->geometry().left());
        QVERIFY(w.CheckBoxAutoRun->geometry().right() < w.GroupBox1->width());
        // The tooltip is rich text, so the markup characters must arrive escaped: "<b>" has to
        // become "&lt;b&gt;" or the tip would show a bold x and lose the tags.
        w.NMHTTP1Status("Non-Recoverable error: FORMERR, REFUSED, NOTIMP <b>x</b>");
        QVERIFY(w.LabelStatus->toolTip().contains(
            "Non-Recoverable error: FORMERR, REFUSED, NOTIMP &lt;b&gt;x&lt;/b&gt;"));
        // A status that fits must also clear the tip, or the earlier long text would still be
        // shown over the new one.
        w.NMHTTP1Status("Failed");
        QCOMPARE(w.LabelStatus->toolTip(), QString());
    }

    void closeDuringAnExchangeAbortsIt() {
        FakeServer server({{Step::readRequest(), Step::hold(5000)}});
        Fixture f;
        Tfrm_client& w = f.open(server.port());
        w.show();
        QElapsedTimer t;
        t.start();
        // The exit comes 150 ms into a 5000 ms hold, with UpdateDns still on the stack. The wait
        // must be broken off at once, and the status text tells this end apart from an ordinary
        // failure.
        QTimer::singleShot(150, &w, [&] { w.Exit1Click(); });
        w.UpdateDns();
        QVERIFY(t.elapsed() < 1000);
        QCOMPARE(w.LabelStatus->text(), QStringLiteral("Update aborted"));
        QVERIFY(!w.isVisible());
    }

    // The window carries out the presence's actions on a desktop the test sets up:
    // steps "usable", "settling", "gone" (the icon's facts), "activate" (the icon asks
    // for the window), "minimise" (the user's minimise button), "withdrawn" (the window
    // manager lets the window go), "activate+withdrawn" (both in one turn of the event
    // loop, before the window is on screen), "elsewhere" (a switch to another
    // workspace, which Qt may report as a minimise), "back" (to the window's own
    // workspace again) and "named" (the window manager names a minimise in the
    // window's states only after Qt's report); the end as seen.
    // clang-format off
    void presenceOnAFakeDesktop_data() {
        QTest::addColumn<bool>("startMinimized");
        QTest::addColumn<bool>("iconAtStart");
        QTest::addColumn<QString>("steps");
        QTest::addColumn<QString>("end");      // hidden, minimised, normal
        QTest::addColumn<int>("normalMaps");   // restores that cleared a stale minimise hint
        QTest::newRow("Start Minimized, icon shown") << true << true << "" << "hidden" << 0;
        QTest::newRow("Start Minimized, no icon: the taskbar") << true << false << "" << "minimised" << 0;
        QTest::newRow("the icon comes late") << true << false << "usable" << "hidden" << 0;
        QTest::newRow("restored by the icon") << true << true << "activate" << "normal" << 1;
        QTest::newRow("late icon, then restored") << true << false << "usable activate" << "normal" << 1;
        QTest::newRow("the icon goes while hidden") << true << true << "gone" << "minimised" << 0;
        QTest::newRow("the icon goes, the choice still open") << true << true << "settling" << "hidden" << 0;
        QTest::newRow("user minimises, icon shown") << false << true << "minimise" << "hidden" << 0;
        QTest::newRow("user minimises, no icon") << false << false << "minimise" << "minimised" << 0;
        QTest::newRow("plain start stays") << false << true << "usable" << "normal" << 0;
        QTest::newRow("restored, minimised again") << true << true << "activate minimise" << "hidden" << 1;
        // The window manager lets go of a window it took our map of before our hide.
        QTest::newRow("withdrawn while minimised, no icon") << true << false << "withdrawn" << "minimised" << 0;
        QTest::newRow("withdrawn while on screen") << false << true << "withdrawn" << "normal" << 1;
        // Its leave of the map before our hide, told only after the restore's map: the
        // restore is not made again.
        QTest::newRow("a late leave of the hidden window at the restore") << true << true << "activate+withdrawn" << "normal" << 1;
        // The window manager keeps the window out of sight on the workspace left: no
        // minimise of the user's, so the window is there when the user comes back.
        QTest::newRow("a switch of workspace and back") << false << true << "elsewhere back" << "normal" << 0;
        QTest::newRow("restored, then a switch of workspace") << true << true << "activate elsewhere back" << "normal" << 1;
        QTest::newRow("a minimise named after Qt's report") << false << true << "elsewhere named" << "hidden" << 0;
    }
    // clang-format on
    void presenceOnAFakeDesktop() {
        QFETCH(bool, startMinimized);
        QFETCH(bool, iconAtStart);
        QFETCH(QString, steps);
        QFETCH(QString, end);
        QFETCH(int, normalMaps);
        Fixture f;
        QVERIFY(f.folder.write("Options.ini", QByteArray("[VELNOR]\r\nMinimize=") +
                                                  (startMinimized ? "1" : "0") + "\r\n"));
        Tfrm_client& w = f.open(1);
        FakeTray* tray = f.desktop.tray;
        QVERIFY(tray);
        QCOMPARE(f.desktop.trayAnswerMs, Timings::kTrayAnswerMs);
        tray->set(iconAtStart);
        w.show();
        // The first activation has run: the icon released, Start Minimized carried out.
        QTRY_VERIFY(tray->released);
        QTest::qWait(Timings::kFirstActivationLatestMs + 200);
        for (const QString& step : steps.split(' ', Qt::SkipEmptyParts)) {
            if (step == "usable")
                tray->set(true);
            else if (step == "settling")
                tray->set(false, true);
            else if (step == "gone")
                tray->set(false);
            else if (step == "activate")
                tray->activate();
            else if (step == "minimise")
                w.showMinimized();
            else if (step == "withdrawn")
                f.desktop.withdraw();
            else if (step == "elsewhere") {
                f.desktop.elsewhere = true;
                w.setWindowState(w.windowState() | Qt::WindowMinimized);
            } else if (step == "back") {
                // Still there, then on the workspace again.
                QVERIFY(w.isVisible());
                f.desktop.elsewhere = false;
                w.setWindowState(w.windowState() & ~Qt::WindowMinimized);
            } else if (step == "named") {
                QVERIFY(w.isVisible());
                f.desktop.writeStates(false);
            } else if (step == "activate+withdrawn") {
                tray->activate();
                f.desktop.withdraw();
            }
            QTest::qWait(50);
        }
        const auto seen = [&w] {
            return !w.isVisible() ? QString("hidden") : w.isMinimized() ? "minimised" : "normal";
        };
        QTRY_COMPARE(seen(), end);
        // And it stays so.
        QTest::qWait(200);
        QCOMPARE(seen(), end);
        QCOMPARE(f.desktop.normalMaps, normalMaps);
    }

    // clang-format off
    void updatedText_data() {
        QTest::addColumn<QDateTime>("when");
        QTest::addColumn<QString>("text");
        QTest::newRow("afternoon") << QDateTime(QDate(2026, 12, 15), QTime(14, 5, 9, 123)) << "Updated 12/15/26 2:05:09 PM";
        QTest::newRow("one second past midnight") << QDateTime(QDate(2026, 1, 2), QTime(0, 0, 1)) << "Updated 1/2/26 12:00:01 AM";
        // A time of exactly 00:00:00 is left out and the date stands alone. The 400 ms do not
        // count, while the row above, one second later, shows its time.
        QTest::newRow("midnight") << QDateTime(QDate(2026, 1, 2), QTime(0, 0, 0, 400)) << "Updated 1/2/26";
    }
    // clang-format on
    void updatedText() {
        QFETCH(QDateTime, when);
        QFETCH(QString, text);
        // No time zone, although the locale's long format has one.
        QVERIFY(QLocale(QLocale::English, QLocale::UnitedStates)
                    .timeFormat(QLocale::LongFormat)
                    .contains('t'));
        // Locale data may put a narrow no-break space, U+202F, before AM and PM. It is turned into
        // a plain one so that the rows can be written with ordinary blanks.
        QCOMPARE(Texts::updated(when, QLocale(QLocale::English, QLocale::UnitedStates))
                     .replace(QChar(0x202F), ' '),
                 text);
    }

    // clang-format off
    void errorBoxText_data() {
        // The stop is added only when the last character sorts after the full stop, code 46. A
        // letter does, and so does the slash at 47; the apostrophe at 39 does not, and the full
        // stop itself is not doubled. An empty message stays empty.
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("text");
        QTest::newRow("letter") << "Unable to write to /a/Options.ini" << "Unable to write to /a/Options.ini.";
        QTest::newRow("full stop") << "Done." << "Done.";
        QTest::newRow("quote sorts before") << "Failed to set data for 'Velnor'" << "Failed to set data for 'Velnor'";
        QTest::newRow("slash sorts after") << "path/" << "path/.";
        QTest::newRow("empty") << "" << "";
    }
    // clang-format on
    void errorBoxText() {
        QFETCH(QString, message);
        QFETCH(QString, text);
        QCOMPARE(Texts::errorBoxText(message), text);
    }

    void caretBlinksOnlyWhileTheUserActs() {
        Fixture f;
        const int flash = QGuiApplication::styleHints()->cursorFlashTime();
        QVERIFY(flash > 0);
        // Held by pointer so that it can be destroyed in the middle of the test. The 200 is its
        // rest time in milliseconds, after which the blink time goes to 0 and the caret stands
        // still.
        auto caret = std::make_unique<CaretRest>(200);
        Tfrm_client& w = f.open(1);
        w.show();
        QCOMPARE(QGuiApplication::styleHints()->cursorFlashTime(), 0);
        QTest::keyClick(w.EditName, Qt::Key_A);
        // Checked with no waiting: the key press itself must bring the blink back, not a later
        // timer.
        QCOMPARE(QGuiApplication::styleHints()->cursorFlashTime(), flash);
        QTRY_COMPARE_WITH_TIMEOUT(QGuiApplication::styleHints()->cursorFlashTime(), 0, 2000);
        QTest::mouseClick(w.EditPassWord, Qt::LeftButton);
        QCOMPARE(QGuiApplication::styleHints()->cursorFlashTime(), flash);
        // Destroyed right after a click, while the blink is on; the system's own value must be
        // what remains.
        caret.reset();
        QCOMPARE(QGuiApplication::styleHints()->cursorFlashTime(), flash);
    }

    // Building the window leaves the program as it was: its look belongs to the
    // application object, and no blink time or event filter is the window's.
    void theWindowChangesNothingOutsideItself() {
        // Taken before the fixture exists, so that a change made while building the window would
        // be seen.
        const int flash = QGuiApplication::styleHints()->cursorFlashTime();
        QStyle* style = QApplication::style();
        Fixture f;
        Tfrm_client& w = f.open(1);
        w.show();
        QCOMPARE(QGuiApplication::styleHints()->cursorFlashTime(), flash);
        QCOMPARE(QApplication::style(), style);
        // Destroys the window while the application lives on, so its destructor is covered by the
        // same rule.
        f.window.reset();
        QCOMPARE(QGuiApplication::styleHints()->cursorFlashTime(), flash);
    }

    void errorEscapingAHandlerShowsTheBox() {
        Fixture f;
        Tfrm_client& w = f.open(1);
        w.AppDir = f.folder.appDir() + "missing/folder/";
        ModalCloser closer;
        w.LabelStatus->setText("before");
        // Starts the save timer as typing would. The save runs a second later from the event loop,
        // with no caller in this test to catch its error, and the 3000 ms below leave room for
        // that second.
        w.EditName->setText("joe");
        QTRY_COMPARE_WITH_TIMEOUT(closer.texts.size(), 1, 3000);
        QCOMPARE(closer.captions, QStringList{"Velnor Client 1.0.1"});
        QCOMPARE(closer.texts, QStringList{"Unable to write to " + f.folder.path() +
                                           "/missing/folder/Options.ini."});
        // A failed save must not claim "Configuration Saved", nor touch the line in any other way.
        QCOMPARE(w.LabelStatus->text(), QString("before"));
        // The timer has to be stopped even though the save failed; if it went on, a new box would
        // open every second.
        QVERIFY(!w.TimerSave->isActive());
    }
};

int main(int argc, char** argv) {
    // The program's own application class and not a plain QApplication, because the look the
    // window is tested with belongs to it. It has to exist before any widget and outlive them all.
    VelnorApplication app(argc, argv);
    TestWindow t;
    return QTest::qExec(&t, argc, argv);
}
#include "tst_window.moc"
