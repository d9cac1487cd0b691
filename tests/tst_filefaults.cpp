// Broken and hostile options files against the real window: each row gives what
// the user sees and checks that the settings that were there before are intact.
#include "app/Tfrm_client.h"
#include "app/VelnorApplication.h"
#include "support/ModalCloser.h"
#include "support/WindowFixture.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

namespace {

// A complete file in the form a save writes: the section line and four keys, each ended by CR LF.
// As runWindow changes the name, a file still equal to these bytes shows that no part of a save
// reached it.
const QByteArray kOld =
    "[VELNOR]\r\nUser Name=previous\r\nPassWord=\x97\x94\r\nMinimize=0\r\nAutoRun=1\r\n";

struct Outcome {
    QString box;    // the error box's text, if one showed
    QString status; // the status line after the save
    QString loadedName;
};

// Starts the window on the fixture's folder, changes the name, closes it (which saves).
Outcome runWindow(WindowFixture& f) {
    Outcome o;
    // In place before the window opens, so that a modal box raised at any later step is closed and
    // its text recorded instead of holding up the test.
    ModalCloser closer;
    Tfrm_client& w = f.open();
    o.loadedName = w.EditName->text();
    w.EditName->setText("changed");
    VelnorApplication::guarded([&] { w.FormDestroy(); });
    // value(0) gives an empty string when no box showed, so a test for silence compares box with
    // QString().
    o.box = closer.texts.value(0);
    o.status = w.LabelStatus->text();
    // The window that w refers to ends here, so what is needed from it has been copied into o
    // first.
    f.window.reset();
    return o;
}

} // namespace

class TestFileFaults : public QObject {
    Q_OBJECT

private slots:
    void programFolderReadOnly() {
        WindowFixture f;
        // The file has to go in before the folder stops taking writes.
        if (!f.folder.write("Options.ini", kOld) || !f.folder.makeReadOnly())
            QSKIP("cannot make a read-only folder here");
        const Outcome o = runWindow(f);
        QCOMPARE(o.loadedName, QString("previous"));
        QCOMPARE(o.box, "Unable to write to " + f.folder.file() + ".");
        QVERIFY(o.status != "Configuration Saved");
        QCOMPARE(f.folder.read(), kOld);
    }

    // Installed where the user may not write: a start that changes nothing shows no
    // box, and its save still ends with "Configuration Saved" (the file does hold it).
    void programFolderReadOnlyAndNothingChanged() {
        WindowFixture f;
        const QByteArray held = "[VELNOR]\r\nUser Name=previous\r\nPassWord=\xd6\xd5\r\n"
                                "Minimize=0\r\nAutoRun=0\r\n";
        if (!f.folder.write("Options.ini", held) || !f.folder.makeReadOnly())
            QSKIP("cannot make a read-only folder here");
        ModalCloser closer;
        Tfrm_client& w = f.open();
        QCOMPARE(w.EditName->text(), QString("previous"));
        // The start's own save, a second after the options were loaded.
        QTRY_COMPARE_WITH_TIMEOUT(w.LabelStatus->text(), QString("Configuration Saved"), 5000);
        VelnorApplication::guarded([&] { w.FormDestroy(); });
        QCOMPARE(closer.texts, QStringList());
        QCOMPARE(f.folder.read(), held);
    }

    void programFolderReadOnlyButFileWritable() {
        WindowFixture f;
        // A save that depended on creating a second file beside the first would fail here; success
        // means the existing file can be written directly.
        if (!f.folder.write("Options.ini", kOld) || !f.folder.refuseNewFilesBut("Options.ini"))
            QSKIP("cannot make a folder refuse new files here");
        const Outcome o = runWindow(f);
        QCOMPARE(o.box, QString());
        QCOMPARE(o.status, QString("Configuration Saved"));
        QVERIFY(f.folder.read().contains("User Name=changed\r\n"));
    }

    // What lies beyond what is read is never lost: the save is refused, as for a
    // file that cannot be written, and the file keeps every byte.
    void optionsFileLargerThanIsReadStaysWhole() {
        WindowFixture f;
        // The name stands after a line of 1,100,000 filler bytes, so an empty loadedName shows
        // that reading ended before it. A save made from what was read would lose that tail.
        const QByteArray big =
            "[VELNOR]\r\n" + QByteArray(1100 * 1000, ';') + "\r\nUser Name=late\r\n";
        QVERIFY(f.folder.write("Options.ini", big));
        const Outcome o = runWindow(f);
        QCOMPARE(o.loadedName, QString());
        QCOMPARE(o.box, "Unable to write to " + f.folder.file() + ".");
        QVERIFY(o.status != "Configuration Saved");
        QCOMPARE(f.folder.read(), big);
    }

    void optionsFileReadOnly() {
        WindowFixture f;
        QVERIFY(f.folder.write("Options.ini", kOld));
        // The folder itself still takes new files, so a save that swapped in a fresh file could
        // get past the read-only mark; the test demands a refusal.
        if (!f.folder.makeFileReadOnly("Options.ini"))
            QSKIP("cannot make a read-only file here");
        const Outcome o = runWindow(f);
        QCOMPARE(o.box, "Unable to write to " + f.folder.file() + ".");
        QCOMPARE(f.folder.read(), kOld);
    }

    void optionsFileIsAFolder() {
        WindowFixture f;
        QVERIFY(QDir(f.folder.path()).mkdir("Options.ini"));
        // With a file inside, the folder cannot be replaced by renaming a file over it.
        QVERIFY(f.folder.write("Options.ini/inside", "kept"));
        const Outcome o = runWindow(f);
        QCOMPARE(o.loadedName, QString());
        QCOMPARE(o.box, "Unable to write to " + f.folder.file() + ".");
        QCOMPARE(f.folder.read("Options.ini/inside"), QByteArray("kept"));
    }

    void danglingSymlinkIsReplacedByTheFile() {
        WindowFixture f;
        // The target's folder does not exist, so writing through the link could not work. The save
        // has to replace the link itself and create nothing at the target.
        QVERIFY(QFile::link(f.folder.path() + "/nowhere/target.ini", f.folder.file()));
        const Outcome o = runWindow(f);
        QCOMPARE(o.status, QString("Configuration Saved"));
        QVERIFY(!QFileInfo(f.folder.file()).isSymLink());
        QVERIFY(f.folder.read().contains("User Name=changed\r\n"));
        QVERIFY(!QFileInfo::exists(f.folder.path() + "/nowhere"));
    }

    // clang-format off
    void oddFilesLoadAndASaveCleansThem_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("name");
        // The length is passed because the constructor would otherwise stop at the NUL: 10 bytes
        // of section line, 10 of key, 4 + 1 + 4 of value and 2 of line end give 31.
        QTest::newRow("NUL byte") << QByteArray("[VELNOR]\r\nUser Name=prev\0ious\r\n", 31) << "prev";
        QTest::newRow("CR-only line ends") << QByteArray("[VELNOR]\rUser Name=previous\r") << "";
        QTest::newRow("UTF-8 mark") << QByteArray("\xEF\xBB\xBF[VELNOR]\r\nUser Name=previous\r\n") << "previous";
        QTest::newRow("binary garbage") << QByteArray("\x01\xff[\x00=\n=\n[VELNOR\n=x\n", 16) << "";
    }
    // clang-format on
    void oddFilesLoadAndASaveCleansThem() {
        QFETCH(QByteArray, content);
        QFETCH(QString, name);
        WindowFixture f;
        QVERIFY(f.folder.write("Options.ini", content));
        const Outcome o = runWindow(f);
        QCOMPARE(o.loadedName, name);
        QCOMPARE(o.status, QString("Configuration Saved"));
        // The same five lines are expected for every row: whatever the odd content was, only the
        // new name and the defaults are written.
        QCOMPARE(f.folder.read(),
                 QByteArray(
                     "[VELNOR]\r\nUser Name=changed\r\nPassWord=\r\nMinimize=0\r\nAutoRun=0\r\n"));
    }

    void fullDiskKeepsTheOldFile() {
        WindowFixture f;
        if (!f.folder.mountSmall("size=16k"))
            QSKIP("no small file system can be mounted here");
        QVERIFY(f.folder.write("Options.ini", kOld));
        // Fill what is left; the file system's size bounds it, the count too.
        QFile filler(f.folder.file("filler"));
        QVERIFY(filler.open(QIODevice::WriteOnly));
        const QByteArray block(1024, 'f');
        // The condition does the work. flush() is part of it because QFile buffers, so a full disk
        // may show only there. At most 64 blocks of 1 KiB are tried, four times the 16k mounted.
        for (int i = 0; i < 64 && filler.write(block) == block.size() && filler.flush(); ++i) {
        }
        filler.close();
        const Outcome o = runWindow(f);
        QCOMPARE(o.box, "Unable to write to " + f.folder.file() + ".");
        QCOMPARE(f.folder.read(), kOld);
        // No temporary file is left behind.
        QStringList left = QDir(f.folder.path()).entryList(QDir::Files | QDir::Hidden);
        // Sorting compares character codes, so the capital O of Options.ini comes before the f of
        // filler.
        left.sort();
        QCOMPARE(left, (QStringList{"Options.ini", "filler"}));
    }
};

int main(int argc, char** argv) {
    VelnorApplication app(argc, argv);
    TestFileFaults t;
    return QTest::qExec(&t, argc, argv);
}
#include "tst_filefaults.moc"
