// The window's options on real files: load at construction, the coalesced save,
// the save at close, and the autostart refresh after each.
#include "app/Tfrm_client.h"
#include "app/VelnorApplication.h"
#include "support/ModalCloser.h"
#include "support/WindowFixture.h"

#include <QCheckBox>
#include <QClipboard>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

// The save's delay is the design's second scaled down: the rules are about order
// and coalescing, which do not depend on the length, and a loaded machine that
// stretches a short wait cannot turn one save into two.
constexpr int kDelay = 200;

// Adds two things to the window fixture: the short save delay and a count of the saves. Its open()
// hides the base's, so tests have to call it through this type to get the count.
struct Fixture : WindowFixture {
    // Null until open() has run, so saves() may be called only after it.
    std::unique_ptr<QSignalSpy> saved;

    // Set in the constructor so that the delay is in place before open() builds the window.
    Fixture() { saveDelayMs = kDelay; }
    QString path() const { return folder.file(); }
    // A QVERIFY that fails here returns from this helper only; the test is marked as failed but
    // runs on.
    void writeOptions(const QByteArray& bytes) { QVERIFY(folder.write("Options.ini", bytes)); }
    Tfrm_client& open() {
        Tfrm_client& w = WindowFixture::open();
        // The spy needs an existing window, so saves() counts the signals sent after construction.
        saved = std::make_unique<QSignalSpy>(&w, &Tfrm_client::optionsSaved);
        return w;
    }
    int saves() const { return int(saved->count()); }
    // Long enough for any countdown that could still be running to have ended.
    static void waitPastTheDelay() { QTest::qWait(3 * kDelay); }
};

} // namespace

class TestOptions : public QObject {
    Q_OBJECT

private slots:
    void noFileMeansDefaultsAndNoSave() {
        Fixture f;
        Tfrm_client& w = f.open();
        QCOMPARE(w.EditName->text(), QString());
        QCOMPARE(w.EditPassWord->text(), QString());
        QVERIFY(!w.CheckBoxStartMinimize->isChecked());
        QVERIFY(!w.CheckBoxAutoRun->isChecked());
        // With nothing stored, the load changes no control and so starts no countdown; merely
        // opening the window must not create a file.
        QVERIFY(!w.TimerSave->isActive());
        // The autostart entry is refreshed at load: clear means removed.
        QCOMPARE(f.autostart.calls, (QStringList{"available", "remove"}));
        Fixture::waitPastTheDelay();
        QVERIFY(!QFile::exists(f.path()));
        QCOMPARE(f.saves(), 0);
    }

    void storedValuesLoadAndTheCountdownSaves() {
        Fixture f;
        // AutoRun=$1 is the hexadecimal spelling of 1, and Extra is a key the window does not
        // know. The save below writes the first back as plain 1 and drops the second.
        f.writeOptions(
            "[VELNOR]\r\nUser "
            "Name=joe\r\nPassWord=\x97\x94\r\nMinimize=1\r\nAutoRun=$1\r\nExtra=gone\r\n");
        Tfrm_client& w = f.open();
        QCOMPARE(w.EditName->text(), QString("joe"));
        QCOMPARE(w.EditPassWord->text(), QString("ab"));
        QVERIFY(w.CheckBoxStartMinimize->isChecked());
        QVERIFY(w.CheckBoxAutoRun->isChecked());
        QCOMPARE(f.autostart.calls, (QStringList{"available", "write"}));
        // The save is the countdown's, not one at load.
        QVERIFY(w.TimerSave->isActive());
        QCOMPARE(f.saves(), 0);
        // The 5000 ms are only an upper limit for a slow machine; the wait ends as soon as the
        // count is 1.
        QTRY_COMPARE_WITH_TIMEOUT(f.saves(), 1, 5000);
        QCOMPARE(w.LabelStatus->text(), QString("Configuration Saved"));
        QFile file(f.path());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(
            file.readAll(),
            QByteArray(
                "[VELNOR]\r\nUser Name=joe\r\nPassWord=\x97\x94\r\nMinimize=1\r\nAutoRun=1\r\n"));
        QCOMPARE(f.saves(), 1);
    }

    // Each change restarts the whole countdown; the run gives one save, of the last text.
    void changesCoalesceIntoOneSave() {
        Fixture f;
        Tfrm_client& w = f.open();
        // Shows that the fixture's delay reached the timer, on which the times below rest.
        QCOMPARE(w.TimerSave->interval(), kDelay);
        for (int i = 0; i < 5; ++i) {
            w.EditName->setText("n" + QString::number(i));
            QVERIFY(w.TimerSave->isActive());
            // Proves the restart. The changes come 50 ms apart, so a countdown that ran on from
            // the first would have 200, 150 and then at most 100 ms left, and the third change
            // would fail this check.
            QVERIFY2(w.TimerSave->remainingTime() > kDelay / 2,
                     qPrintable(QString::number(w.TimerSave->remainingTime())));
            QCOMPARE(f.saves(), 0);
            QTest::qWait(kDelay / 4);
        }
        QTRY_COMPARE_WITH_TIMEOUT(f.saves(), 1, 5000);
        QVERIFY(f.folder.read().contains("User Name=n4\r\n"));
        // The count was already 1, so only a further wait can reveal a second save from a
        // countdown left over.
        Fixture::waitPastTheDelay();
        QCOMPARE(f.saves(), 1);
    }

    // clang-format off
    void everyControlStartsTheCountdown_data() {
        QTest::addColumn<int>("control");
        QTest::newRow("name") << 0;
        QTest::newRow("password") << 1;
        QTest::newRow("start minimized") << 2;
        QTest::newRow("load on startup") << 3;
    }
    // clang-format on
    void everyControlStartsTheCountdown() {
        QFETCH(int, control);
        Fixture f;
        Tfrm_client& w = f.open();
        // The timer has to be idle at first, or the check at the end would prove nothing about the
        // control.
        QVERIFY(!w.TimerSave->isActive());
        // Each case sets a value that differs from the one an empty folder gives, since setting an
        // equal value starts no countdown.
        switch (control) {
        case 0:
            w.EditName->setText("x");
            break;
        case 1:
            w.EditPassWord->setText("x");
            break;
        case 2:
            w.CheckBoxStartMinimize->setChecked(true);
            break;
        case 3:
            w.CheckBoxAutoRun->setChecked(true);
            break;
        }
        QVERIFY(w.TimerSave->isActive());
    }

    void settingThePresentValueStartsNothing() {
        Fixture f;
        Tfrm_client& w = f.open();
        // Qt's edits and check boxes signal a change only when the value differs, so these four
        // calls must leave the timer idle.
        w.EditName->setText(w.EditName->text());
        w.EditPassWord->setText(QString());
        w.CheckBoxStartMinimize->setChecked(false);
        w.CheckBoxAutoRun->setChecked(false);
        QVERIFY(!w.TimerSave->isActive());
    }

    void closeSavesOnceAlsoWithACountdownRunning() {
        Fixture f;
        Tfrm_client& w = f.open();
        w.EditName->setText("joe");
        w.CheckBoxAutoRun->setChecked(true);
        QVERIFY(w.TimerSave->isActive());
        // Saves before it returns, so the count is 1 at once. The countdown that was running must
        // end with it, or it would add a second save during the wait below.
        w.FormDestroy();
        QCOMPARE(f.saves(), 1);
        QVERIFY(f.autostart.present);
        Fixture::waitPastTheDelay();
        QCOMPARE(f.saves(), 1);
        QVERIFY(QFile::exists(f.path()));
    }

    void autostartFollowsOnlyWithTheSave() {
        Fixture f;
        Tfrm_client& w = f.open();
        w.CheckBoxAutoRun->setChecked(true);
        // Ticking the box alone leaves the store untouched; the entry changes only when the
        // countdown's save runs.
        QVERIFY(!f.autostart.present);
        QTRY_VERIFY_WITH_TIMEOUT(f.autostart.present, 5000);
        // The write comes before "Configuration Saved".
        QCOMPARE(f.autostart.calls.last(), QString("write"));
        QCOMPARE(w.LabelStatus->text(), QString("Configuration Saved"));
        w.CheckBoxAutoRun->setChecked(false);
        QTRY_VERIFY_WITH_TIMEOUT(!f.autostart.present, 5000);
    }

    void failingAutostartWriteShowsTheBoxAndKeepsTheStatus() {
        Fixture f;
        Tfrm_client& w = f.open();
        // Set after open(), so that the refresh at load is over and only the save meets the
        // failure.
        f.autostart.failWrites = true;
        // A marker text: if the failing save still wrote its success message, this would be
        // overwritten.
        w.LabelStatus->setText("Failed");
        ModalCloser closer;
        w.CheckBoxAutoRun->setChecked(true);
        QTRY_COMPARE_WITH_TIMEOUT(closer.texts.size(), 1, 3000);
        QCOMPARE(closer.texts, QStringList{"Failed to set data for 'Velnor'"});
        QCOMPARE(w.LabelStatus->text(), QString("Failed"));
        // The options themselves were written before the entry.
        QVERIFY(QFile::exists(f.path()));
    }

    void failingAutostartWriteWhileBuildingEndsConstruction() {
        Fixture f;
        // A stored AutoRun=1 makes the refresh at load a write, which is the call that fails while
        // the window is being built.
        f.writeOptions("[VELNOR]\r\nAutoRun=1\r\n");
        f.autostart.failWrites = true;
        // Starts as true so that only the result of guarded can make it false.
        bool built = true;
        ModalCloser closer;
        built = VelnorApplication::guarded([&] { f.open(); });
        QVERIFY(!built);
        QCOMPARE(closer.texts, QStringList{"Failed to set data for 'Velnor'"});
        // The global pointer must not be left on a window that was never finished.
        QCOMPARE(frm_client, nullptr);
    }

    // The window takes the desktop's word: "Load on startup" shows unticked, the
    // entry stays hidden, and Options.ini says AutoRun=0 a second later.
    void theBoxFollowsTheDesktopsSwitch() {
        Fixture f;
        f.writeOptions("[VELNOR]\r\nUser Name=u\r\nAutoRun=1\r\n");
        f.autostart.isSwitchedOff = true;
        Tfrm_client& w = f.open();
        QVERIFY(!w.CheckBoxAutoRun->isChecked());
        QCOMPARE(f.autostart.calls, (QStringList{"available", "remove"}));
        QTRY_VERIFY_WITH_TIMEOUT(f.folder.read().contains("AutoRun=0\r\n"), 5000);
        // Ticked again in the window: on again.
        f.autostart.isSwitchedOff = false;
        w.CheckBoxAutoRun->click();
        QTRY_VERIFY_WITH_TIMEOUT(f.autostart.present, 5000);
        QTRY_VERIFY_WITH_TIMEOUT(f.folder.read().contains("AutoRun=1\r\n"), 5000);
    }

    // The desktop's switch used while the program runs (Hidden=true written into the
    // entry): the next save, whatever change brought it, keeps the entry off, shows the
    // box unticked and saves AutoRun=0; so does the save at the end. Ticking the box
    // afterwards is the newer word and turns it on again.
    void theDesktopsSwitchWhileRunningIsKept() {
        Fixture f;
        f.writeOptions("[VELNOR]\r\nUser Name=u\r\nAutoRun=1\r\n");
        Tfrm_client& w = f.open();
        QVERIFY(w.CheckBoxAutoRun->isChecked());
        QTRY_COMPARE_WITH_TIMEOUT(f.saves(), 1, 5000);
        QVERIFY(f.autostart.present);
        f.autostart.isSwitchedOff = true;
        f.autostart.calls.clear();
        w.EditName->setText("typed");
        QTRY_COMPARE_WITH_TIMEOUT(f.saves(), 2, 5000);
        QVERIFY(!w.CheckBoxAutoRun->isChecked());
        QCOMPARE(f.autostart.calls, (QStringList{"available", "remove"}));
        QVERIFY(f.folder.read().contains("AutoRun=0\r\n"));
        // Unticked by the save, not by the user: no countdown of its own follows.
        Fixture::waitPastTheDelay();
        QCOMPARE(f.saves(), 2);
        w.FormDestroy();
        QCOMPARE(f.autostart.calls.last(), QString("remove"));
        w.CheckBoxAutoRun->click();
        QTRY_COMPARE_WITH_TIMEOUT(f.saves(), 4, 5000);
        QVERIFY(w.CheckBoxAutoRun->isChecked());
        QCOMPARE(f.autostart.calls.last(), QString("write"));
        QVERIFY(f.folder.read().contains("AutoRun=1\r\n"));
    }

    // What the countdown waits to save is written when the end comes (the last words
    // of a signal, the session's end) without the window's event loop; with nothing
    // waiting, nothing is written.
    void theWaitingSaveIsWrittenAtTheEnd() {
        Fixture f;
        Tfrm_client& w = f.open();
        w.writeWaitingOptions();
        QVERIFY(!QFile::exists(f.path()));
        w.EditName->setText("typed late");
        w.CheckBoxStartMinimize->setChecked(true);
        w.writeWaitingOptions();
        QCOMPARE(f.saves(), 0);
        const QByteArray written = f.folder.read();
        QVERIFY(written.contains("User Name=typed late\r\n"));
        QVERIFY(written.contains("Minimize=1\r\n"));
    }

    // The last words find the desktop's switch off and save "off" without touching
    // the box; the end's own save that follows, with the box still ticked on screen,
    // keeps it off: the box was not ticked anew.
    void theLastWordsAndTheEndAgreeOnTheSwitch() {
        Fixture f;
        f.writeOptions("[VELNOR]\r\nUser Name=u\r\nAutoRun=1\r\n");
        Tfrm_client& w = f.open();
        f.autostart.isSwitchedOff = true;
        f.autostart.calls.clear();
        w.EditName->setText("typed");
        w.writeWaitingOptions();
        QCOMPARE(f.autostart.calls, (QStringList{"available", "remove"}));
        QVERIFY(f.folder.read().contains("AutoRun=0\r\n"));
        w.FormDestroy();
        QCOMPARE(f.autostart.calls, (QStringList{"available", "remove", "available", "remove"}));
        QVERIFY(f.folder.read().contains("AutoRun=0\r\n"));
        QVERIFY(!w.CheckBoxAutoRun->isChecked());
    }

    void unavailableStoreIsSilent() {
        Fixture f;
        f.autostart.isAvailable = false;
        Tfrm_client& w = f.open();
        w.CheckBoxAutoRun->setChecked(true);
        w.FormDestroy();
        // One question at load and one at the save. Neither is followed by a write or a remove,
        // and the save still reports success.
        QCOMPARE(f.autostart.calls, (QStringList{"available", "available"}));
        QCOMPARE(w.LabelStatus->text(), QString("Configuration Saved"));
    }

    void editsTakeNoMoreThanTheFileGivesBack() {
        Fixture f;
        Tfrm_client& w = f.open();
        w.show();
        // 2046 bytes leave room for exactly one more below the limit of 2047. The x fills it; the
        // é, two bytes in UTF-8, would make 2049 and is refused.
        w.EditPassWord->setText(QString(2046, 'p'));
        w.EditPassWord->end(false);
        for (const QString& typed : {QStringLiteral("x"), QString::fromUtf8("é")}) {
            // The event carries the typed text itself, so the result does not depend on a keyboard
            // layout.
            QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, typed);
            QApplication::sendEvent(w.EditPassWord, &press);
        }
        QCOMPARE(w.EditPassWord->text().toUtf8().size(), 2047);
        QVERIFY(w.EditPassWord->text().endsWith('x'));
    }

    // A paste beyond what the file keeps is cut at a character, never inside one.
    void aLongPasteIsCutAtACharacter() {
        Fixture f;
        Tfrm_client& w = f.open();
        w.show();
        for (QLineEdit* edit : {w.EditName, w.EditPassWord}) {
            // These 2045 bytes leave room for two. Of the pasted "éé", four bytes, one é fits and
            // brings the text to 2047; the "ab" behind the cursor must survive.
            edit->setText(QString(2043, 'p') + "ab");
            edit->setCursorPosition(2043);
            QGuiApplication::clipboard()->setText(QString::fromUtf8("éé"));
            edit->paste();
            QCOMPARE(edit->text(), QString(2043, 'p') + QString::fromUtf8("é") + "ab");
            // The cursor counts characters, not bytes: 2043 and the one é give 2044.
            QCOMPARE(edit->cursorPosition(), 2044);
            QVERIFY(edit->text().toUtf8().size() <= 2047);
        }
    }

    // A paste keeps the text before its first line break, as a single-line edit
    // does, and whatever was after the cursor; nothing can add a line to the file.
    // clang-format off
    void pasteKeepsOneLine_data() {
        QTest::addColumn<QString>("before");
        QTest::addColumn<int>("cursor");
        QTest::addColumn<QString>("pasted");
        QTest::addColumn<QString>("after");
        QTest::newRow("key injection") << "" << 0 << "bob\nMinimize=1" << "bob";
        QTest::newRow("autostart injection") << "" << 0 << "bob\r\nAutoRun=1\r\n" << "bob";
        QTest::newRow("trailing line break") << "" << 0 << "bob\n" << "bob";
        QTest::newRow("bare CR") << "" << 0 << "a\rb" << "a";
        // Only "b" comes before the break; it goes between a and c, and the rest of the paste is
        // dropped.
        QTest::newRow("into the middle") << "ac" << 1 << "b\nX=1" << "abc";
        // Nothing stands before the break, so nothing is inserted.
        QTest::newRow("break first") << "ab" << 2 << "\nc" << "ab";
        QTest::newRow("no break") << "a" << 1 << "b c" << "ab c";
    }
    // clang-format on
    void pasteKeepsOneLine() {
        QFETCH(QString, before);
        QFETCH(int, cursor);
        QFETCH(QString, pasted);
        QFETCH(QString, after);
        Fixture f;
        Tfrm_client& w = f.open();
        w.show();
        for (QLineEdit* edit : {w.EditName, w.EditPassWord}) {
            edit->setText(before);
            edit->setCursorPosition(cursor);
            QGuiApplication::clipboard()->setText(pasted);
            edit->paste();
            QCOMPARE(edit->text(), after);
        }
        w.FormDestroy();
        QFile file(f.path());
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        // Five line ends are the section line and four keys. Equal counts of the pair, of LF and
        // of CR also rule out a lone CR or LF inside a value.
        QCOMPARE(bytes.count("\r\n"), 5);
        QCOMPARE(bytes.count('\n'), 5);
        QCOMPARE(bytes.count('\r'), 5);
        QVERIFY(bytes.contains("\r\nUser Name=" + after.toUtf8() + "\r\n"));
        // The pasted "Minimize=1" and "AutoRun=1" would show here if either had become a line of
        // its own.
        QVERIFY(bytes.endsWith("Minimize=0\r\nAutoRun=0\r\n"));
    }

    // Alt and Meta combinations belong to the menus: neither edit takes a letter from
    // them, and Alt+F opens File, Alt+H opens Help.
    // clang-format off
    void altCombinationsTypeNothing_data() {
        QTest::addColumn<int>("key");
        // Key and modifiers travel as int, a type that QFETCH knows without registration, and are
        // cast back for keyClick.
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QString>("menu");
        QTest::newRow("Alt+F") << int(Qt::Key_F) << int(Qt::AltModifier) << "File";
        QTest::newRow("Alt+H") << int(Qt::Key_H) << int(Qt::AltModifier) << "Help";
        QTest::newRow("Alt+G") << int(Qt::Key_G) << int(Qt::AltModifier) << "";
        QTest::newRow("Alt+Shift+F") << int(Qt::Key_F) << int(Qt::AltModifier | Qt::ShiftModifier) << "";
        QTest::newRow("Meta+A") << int(Qt::Key_A) << int(Qt::MetaModifier) << "";
    }
    // clang-format on
    void altCombinationsTypeNothing() {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(QString, menu);
        Fixture f;
        f.writeOptions("[VELNOR]\r\nUser Name=joe\r\n");
        Tfrm_client& w = f.open();
        w.show();
        // Focus and menu shortcuts need a window that is on screen and active, so the test waits
        // before it sends keys.
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        w.activateWindow();
        for (QLineEdit* edit : {w.EditName, w.EditPassWord}) {
            edit->setText("pw");
            edit->setFocus();
            QTRY_VERIFY(edit->hasFocus());
            QTest::keyClick(edit, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
            QCOMPARE(edit->text(), QString("pw"));
            // Without a popup the cast gives null and the title compares as empty, which is what
            // the rows that open no menu expect.
            QMenu* open = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            QCOMPARE(open ? open->title() : QString(), menu);
            if (open)
                open->close();
            // An open menu would take the keys meant for the next edit, so the loop goes on only
            // once it is gone.
            QTRY_VERIFY(!QApplication::activePopupWidget());
        }
    }
};

int main(int argc, char** argv) {
    // The application object has to exist before any widget is made. The tests need this class and
    // not a plain QApplication, as they run calls through its guarded().
    VelnorApplication app(argc, argv);
    TestOptions t;
    return QTest::qExec(&t, argc, argv);
}
#include "tst_options.moc"
