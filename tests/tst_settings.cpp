// The options file on real files: the reading rules, the exact bytes after a save,
// the scrambling, passwords that survive, and saves that lose nothing.
#include "errors/Exceptions.h"
#include "settings/AtomicFile.h"
#include "settings/IniFile.h"
#include "settings/OptionsFile.h"
#include "settings/ScramblePassword.h"
#include "support/TestFolder.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The macro has to expand to a plain string literal, because QStringLiteral builds its data at
// compile time. It names the folder that holds the fixture .ini files.
const QString kData = QStringLiteral(VELNOR_TEST_DATA);

// Gives back an empty array when the file can't be opened, so a missing file and an empty one look
// alike. The tests that watch a file during saves rely on that: neither of their two contents is
// empty, so a moment without a file counts as a failure.
QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The bytes are on disk when this returns, since the QFile flushes and closes as it goes out of
// scope. A failed QVERIFY leaves this helper, not the test that called it: the failure is
// recorded, but the caller runs on.
void writeBytes(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// A file that holds a name and a password, the password scrambled as a save would.
QByteArray storedNameAndPassword(const QByteArray& name, const QByteArray& plainPassword) {
    // The name goes in as raw bytes, with no quoting and no conversion, so a caller can store
    // bytes that a save would refuse or encode differently. The argument of scrambled() is the
    // plain text.
    return "[VELNOR]\r\nUser Name=" + name + "\r\nPassWord=" + scrambled(plainPassword) + "\r\n";
}

// The mask keeps the permission bits together with setuid, setgid and sticky, and drops the file
// type. A failed stat gives -1, which equals no real mode, so a comparison with 0600 fails instead
// of passing by accident.
int fileMode(const QString& path) {
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

} // namespace

// QtTest runs each private slot as a test, and a slot whose name ends in _data supplies the rows
// for the slot of the same name without it. The tests share no members: each one that writes makes
// its own temporary folder, so their order does not matter.
class TestSettings : public QObject {
    Q_OBJECT

private slots:
    // clang-format off
    void readingRules_data() {
        // The value column holds what readString must return. "<missing>" is the default that the
        // test passes in, so a row expecting it says that the key was not found, which an empty
        // result could not tell apart from an empty value.
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QByteArray>("key");
        QTest::addColumn<QByteArray>("value");
        QTest::newRow("plain") << QByteArray("[VELNOR]\r\nUser Name=joe\r\n") << QByteArray("User Name") << QByteArray("joe");
        QTest::newRow("case of names") << QByteArray("[velnor]\r\nuser name=joe\r\n") << QByteArray("User Name") << QByteArray("joe");
        QTest::newRow("blanks trimmed") << QByteArray("[VELNOR]\r\n User Name \t=  \tjoe b \t\r\n") << QByteArray("User Name") << QByteArray("joe b");
        // Blanks are trimmed outside the quotes only: the ones between the quotes are part of the
        // value. This is what lets a value keep blanks at its ends.
        QTest::newRow("double quotes") << QByteArray("[VELNOR]\r\nUser Name=\" joe \"\r\n") << QByteArray("User Name") << QByteArray(" joe ");
        QTest::newRow("single quotes") << QByteArray("[VELNOR]\r\nUser Name='joe'\r\n") << QByteArray("User Name") << QByteArray("joe");
        QTest::newRow("unmatched quotes") << QByteArray("[VELNOR]\r\nUser Name=\"joe'\r\n") << QByteArray("User Name") << QByteArray("\"joe'");
        // Stripping happens once: \"\"joe\"\" loses its outer pair and keeps the inner one.
        // Stripping in a loop would damage values that really begin and end with quotes.
        QTest::newRow("one pair only") << QByteArray("[VELNOR]\r\nUser Name=\"\"joe\"\"\r\n") << QByteArray("User Name") << QByteArray("\"joe\"");
        // The key ends at the first equals sign, and later ones belong to the value, so a=b comes
        // back whole.
        QTest::newRow("first equals sign") << QByteArray("[VELNOR]\r\nUser Name=a=b\r\n") << QByteArray("User Name") << QByteArray("a=b");
        QTest::newRow("other section") << QByteArray("[OTHER]\r\nUser Name=joe\r\n") << QByteArray("User Name") << QByteArray("<missing>");
        QTest::newRow("missing key") << QByteArray("[VELNOR]\r\nPassWord=x\r\n") << QByteArray("User Name") << QByteArray("<missing>");
        QTest::newRow("empty file") << QByteArray() << QByteArray("User Name") << QByteArray("<missing>");
        QTest::newRow("first of two") << QByteArray("[VELNOR]\r\nUser Name=a\r\nUser Name=b\r\n") << QByteArray("User Name") << QByteArray("a");
        QTest::newRow("lf line ends") << QByteArray("[VELNOR]\nUser Name=joe\n") << QByteArray("User Name") << QByteArray("joe");
    }
    // clang-format on
    void readingRules() {
        QFETCH(QByteArray, file);
        QFETCH(QByteArray, key);
        QFETCH(QByteArray, value);
        QCOMPARE(IniFile::parse(file).readString("VELNOR", key, "<missing>"), value);
    }

    // clang-format off
    void fixtureFiles_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("userName");
        QTest::addColumn<bool>("minimize");
        QTest::addColumn<bool>("autoRun");
        QTest::newRow("utf-8 mark") << "bom.ini" << "bom" << false << false;
        QTest::newRow("missing ]") << "missing-bracket.ini" << "nobracket" << false << false;
        QTest::newRow("mixed") << "mixed.ini" << "spaced" << true << false;
        QTest::newRow("nul byte") << "nul.ini" << "be" << false << true;
        QTest::newRow("2047 bytes") << "long-value.ini" << QString(2047, 'n') << false << false;
        // A file that does not exist is no error for load: it gives empty texts and both switches
        // off.
        QTest::newRow("no file") << "absent.ini" << "" << false << false;
    }
    // clang-format on
    void fixtureFiles() {
        QFETCH(QString, file);
        QFETCH(QString, userName);
        QFETCH(bool, minimize);
        QFETCH(bool, autoRun);
        // The path goes through encodeName because OptionsFile takes the file system's own bytes
        // and not a QString.
        const Options o = OptionsFile::load(QFile::encodeName(kData + '/' + file));
        QCOMPARE(o.userName, userName);
        QCOMPARE(o.startMinimized, minimize);
        QCOMPARE(o.autoRun, autoRun);
        // Holds for each row, the absent file included: none of the fixtures gives a password.
        QCOMPARE(o.password, QString());
    }

    void crOnlyLineEndsReadAsOneLine() {
        // A file whose lines end in CR alone holds one long line for the reading rules.
        const Options o = OptionsFile::load(QFile::encodeName(kData + "/cr-only.ini"));
        // With the whole file taken as one line, no AutoRun key is found on a line of its own, so
        // the switch keeps its default of false.
        QCOMPARE(o.autoRun, false);
    }

    // clang-format off
    void yesNoValues_data() {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<bool>("result");
        // Any number other than zero counts as yes, negative ones too. Hex may be marked by $, x
        // or 0x in either case and may fill 32 bits, so 0xFFFFFFFF is accepted; decimal has to fit
        // a signed 32-bit integer, from -2147483648 to 2147483647.
        for (const char* yes : {"1", "2", "-1", "+7", "$1", "x1", "X1", "0x1", "0X1", "0xFFFFFFFF", "2147483647", "-2147483648", "  1", "0001"})
            QTest::newRow(yes) << QByteArray(yes) << true;
        // Apart from 0 itself, these rows are texts that do not parse as a whole: trailing
        // characters (1a, 1.0), a prefix without digits (0x, $), a blank or a sign in the wrong
        // place, or a value one past the range. 0x100000000 needs 33 bits, and 2147483648 is one
        // above the largest signed value.
        for (const char* no : {"0", "", "yes", "true", "1a", "0x", "$", "0x100000000", "2147483648", "-2147483649", "- 1", "1.0", "0x-1"})
            QTest::newRow(*no ? no : "empty") << QByteArray(no) << false;
    }
    // clang-format on
    void yesNoValues() {
        QFETCH(QByteArray, value);
        QFETCH(bool, result);
        // The default passed here is false, so a row that expects false cannot tell a parsed zero
        // from a text that fell back to the default. The next test uses a default of true to show
        // the fallback.
        QCOMPARE(IniFile::parse("[VELNOR]\r\nMinimize=" + value + "\r\n")
                     .readBool("VELNOR", "Minimize", false),
                 result);
    }

    void missingYesNoTakesTheDefault() {
        QCOMPARE(IniFile::parse("").readBool("VELNOR", "AutoRun", true), true);
        // The key is present but its text is no number, and the default still wins. The word yes
        // therefore reads as true here and as false in the table above, depending on the default
        // alone.
        QCOMPARE(IniFile::parse("[VELNOR]\r\nAutoRun=yes\r\n").readBool("VELNOR", "AutoRun", true),
                 true);
    }

    void exactBytesAfterASave() {
        QTemporaryDir dir;
        const QString path = dir.filePath("Options.ini");
        // The old file has a section that the options do not know. The expected bytes below lack
        // it, because a save writes the composed options as the whole file and merges nothing in.
        writeBytes(path, "[VELNOR]\r\nUser Name=old\r\n[Extra]\r\nKey=value\r\n");
        Options o;
        o.userName = "joe";
        o.password = "ab";
        o.startMinimized = true;
        OptionsFile::save(QFile::encodeName(path), o);
        // The password ab is stored as 0x97 0x94: 'a' is 0x61 and 'b' is 0x62, and each differs
        // from its stored byte by an xor with 0xF6. The key order, the CR LF ends and the switches
        // written as 0 or 1 are part of the format checked here.
        QCOMPARE(
            readAll(path),
            QByteArray(
                "[VELNOR]\r\nUser Name=joe\r\nPassWord=\x97\x94\r\nMinimize=1\r\nAutoRun=0\r\n"));
        QCOMPARE(fileMode(path), 0600);
        // Nothing else is left in the folder.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
                 QStringList{"Options.ini"});
    }

    void everySaveLeavesTheFileToItsOwnerAlone() {
        QTemporaryDir dir;
        const QString path = dir.filePath("Options.ini");
        writeBytes(path, "[VELNOR]\r\n");
        ::chmod(QFile::encodeName(path).constData(), 0644);
        // The first save changes the content, and the file ends up closed to others although it
        // was 0644 before. The second save finds the same bytes already in place, so it also shows
        // that the mode stays closed when there is nothing to write.
        OptionsFile::save(QFile::encodeName(path), Options{});
        QCOMPARE(fileMode(path), 0600);
        OptionsFile::save(QFile::encodeName(path), Options{});
        QCOMPARE(fileMode(path), 0600);
    }

    // An empty password still gets its key, with nothing after the equals sign. All four keys are
    // written even when each option has its default.
    void emptyPasswordIsAnEmptyValue() {
        QCOMPARE(OptionsFile::compose(Options{}),
                 QByteArray("[VELNOR]\r\nUser Name=\r\nPassWord=\r\nMinimize=0\r\nAutoRun=0\r\n"));
    }

    void scrambleUndoesItself() {
        const QByteArray in = "Any password, 123!";
        // The function writes a NUL after the scrambled bytes, so a buffer needs one byte more
        // than the text. The text here has 18 characters, well within 64.
        char once[64], twice[64];
        ScramblePassword(in.constData(), once, int(in.size()), kScrambleKey);
        ScramblePassword(once, twice, int(in.size()), kScrambleKey);
        // This QByteArray is built without a length, so it reads up to the first NUL and would run
        // on if the second call had not ended its output.
        QCOMPARE(QByteArray(twice), in);
        QCOMPARE(once[in.size()], '\0');
        // Only the key's first character counts.
        char other[64];
        ScramblePassword(in.constData(), other, int(in.size()), "vZ");
        // Both sides carry an explicit length, so the comparison covers each scrambled byte and
        // does not depend on where a NUL stands.
        QCOMPARE(QByteArray(other, in.size()), QByteArray(once, in.size()));
        // A length of zero must write the closing NUL at index 0 and touch nothing after it. The
        // two marks show both: the x is overwritten and the y stays. The pointer is an alias of
        // the buffer, not a copy.
        char* sentinel = other;
        sentinel[0] = 'x';
        sentinel[1] = 'y';
        ScramblePassword(in.constData(), other, 0, kScrambleKey);
        QCOMPARE(other[0], '\0');
        QCOMPARE(other[1], 'y');
    }

    void asciiPasswordsStoreAsHighBytes() {
        QByteArray all;
        for (int c = 1; c < 128; ++c)
            all += char(c);
        // Each ASCII character except NUL has to land at 0x80 or above; 'a', 0x61, becomes 0x97. A
        // stored ASCII password therefore has no line break, blank or quote that the reading rules
        // would cut or strip. The cast below matters where char is signed, since such bytes would
        // compare as negative.
        const QByteArray stored = scrambled(all);
        for (char c : stored)
            QVERIFY(static_cast<unsigned char>(c) >= 0x80);
    }

    // clang-format off
    void valuesSurviveASaveAndALoad_data() {
        // The one text serves as name and as password, so each row tests the plain and the
        // scrambled way of storing it.
        QTest::addColumn<QString>("text");
        QTest::newRow("ascii") << "p@ss w0rd=;#[x]";
        QTest::newRow("hebrew") << QString::fromUtf8("סיסמה");
        // The first letter begins with the UTF-8 byte 0xD4, which scrambles to 0x22, a double
        // quote. The stored password thus starts with a quote that belongs to it and must not be
        // stripped.
        QTest::newRow("armenian") << QString::fromUtf8("Գաղտնաբառ");
        // The points begin with the UTF-8 byte 0xD6, which scrambles to 0x20, a blank. The stored
        // password thus starts with a blank that the reading rules would trim if the save did not
        // protect it.
        QTest::newRow("hebrew points") << QString::fromUtf8("\u05b0\u05b1x\u05b0");
        QTest::newRow("cyrillic") << QString::fromUtf8("пароль");
        QTest::newRow("emoji") << QString::fromUtf8("🔑🙂");
        // Reading trims outer blanks and strips one pair of quotes, so this row and the quote rows
        // after it come back whole only if the save guards the ends of the value.
        QTest::newRow("blanks at the ends") << "  both ends\t";
        QTest::newRow("quotes at the ends") << "\"quoted\"";
        QTest::newRow("single quotes") << "'q'";
        QTest::newRow("one quote") << "\"";
        QTest::newRow("2047 bytes") << QString(2047, 'z');
        // The letter takes two bytes in UTF-8, so 1023 of them and one x make 2046 + 1 = 2047
        // bytes. The limit is counted in bytes, not in characters.
        QTest::newRow("2047 bytes of hebrew") << QString::fromUtf8("ש").repeated(1023) + 'x';
    }
    // clang-format on
    void valuesSurviveASaveAndALoad() {
        QFETCH(QString, text);
        QTemporaryDir dir;
        const QString path = dir.filePath("Options.ini");
        Options o;
        o.userName = text;
        o.password = text;
        OptionsFile::save(QFile::encodeName(path), o);
        const Options back = OptionsFile::load(QFile::encodeName(path));
        QCOMPARE(back.userName, text);
        QCOMPARE(back.password, text);
    }

    void unwritableFolderKeepsTheOldFile() {
        const QByteArray old = "[VELNOR]\r\nUser Name=keep\r\n";
        TestFolder folder;
        QVERIFY(folder.write("Options.ini", old));
        // Not every environment can take the write permission away, so the test skips there
        // instead of failing.
        if (!folder.makeReadOnly())
            QSKIP("no way to make a folder read-only here");
        Options o;
        o.userName = "new";
        // QFAIL marks the test as failed and returns, so a save that wrongly succeeds does not
        // reach the checks below. The message has to name the path of the options file itself, not
        // that of a temporary file.
        try {
            OptionsFile::save(QFile::encodeName(folder.file()), o);
            QFAIL("the save did not fail");
        } catch (const Exception& e) {
            QCOMPARE(e.Message, "Unable to write to " + folder.file());
        }
        QCOMPARE(folder.read(), old);
    }

    // A save of the bytes the file holds writes nothing: the file keeps its inode and
    // its time, and a folder the user may not write (a program installed by root, a
    // read-only mount) refuses nothing. A change there is still refused.
    // clang-format off
    void aSaveThatChangesNothingWritesNothing_data() {
        QTest::addColumn<bool>("readOnly");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("error");
        QTest::newRow("the same bytes") << false << "same" << "";
        QTest::newRow("the same bytes, read-only folder") << true << "same" << "";
        QTest::newRow("a change, read-only folder") << true << "changed" << "Unable to write to <file>";
    }
    // clang-format on
    void aSaveThatChangesNothingWritesNothing() {
        QFETCH(bool, readOnly);
        QFETCH(QString, name);
        QFETCH(QString, error);
        Options o;
        o.userName = "same";
        o.password = "secret";
        o.autoRun = true;
        // Composed before the name is changed below, so the file holds exactly what a save of
        // these options would write. The row named same then changes nothing, and the row named
        // changed differs in the name alone.
        const QByteArray held = OptionsFile::compose(o);
        TestFolder folder;
        QVERIFY(folder.write("Options.ini", held));
        const QByteArray path = QFile::encodeName(folder.file());
        // An old time, so that a write of the same second would still show.
        const struct timespec old[2] = {{1000000000, 0}, {1000000000, 0}};
        // Sets the access and the modification time. The file and its time are prepared before the
        // folder becomes read-only, since a folder made so by a read-only mount would refuse both.
        QCOMPARE(::utimensat(AT_FDCWD, path.constData(), old, 0), 0);
        if (readOnly && !folder.makeReadOnly())
            QSKIP("no way to make a folder read-only here");
        struct stat before {};
        QCOMPARE(::stat(path.constData(), &before), 0);
        o.userName = name;
        QString message;
        try {
            OptionsFile::save(path, o);
        } catch (const Exception& e) {
            message = e.Message;
        }
        // The message stays empty when the save throws nothing, so this one comparison covers the
        // rows that succeed and the row that is refused.
        QCOMPARE(message, error.replace("<file>", folder.file()));
        struct stat after {};
        QCOMPARE(::stat(path.constData(), &after), 0);
        // The inode and the time catch different kinds of write: a new file moved over the old one
        // would bring another inode, while a rewrite in place would keep the inode but change the
        // time.
        QCOMPARE(after.st_ino, before.st_ino);
        QCOMPARE(qint64(after.st_mtim.tv_sec), qint64(before.st_mtim.tv_sec));
        QCOMPARE(qint64(after.st_mtim.tv_nsec), qint64(before.st_mtim.tv_nsec));
        QCOMPARE(folder.read(), held);
    }

    // A killed save's temporary file, with a copy of the stored password, goes with
    // the next save, also one that finds the file already holding its bytes.
    void aSaveThatChangesNothingStillTakesTheLeftovers() {
        TestFolder folder;
        Options o;
        o.password = "secret";
        QVERIFY(folder.write("Options.ini", OptionsFile::compose(o)));
        // The suffix has six characters after .tmp-, the form that a save treats as its own
        // leftover. No process holds a lock on it, so it counts as abandoned.
        QVERIFY(folder.write("Options.ini.tmp-AbC123", OptionsFile::compose(o)));
        OptionsFile::save(QFile::encodeName(folder.file()), o);
        QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden),
                 QStringList{"Options.ini"});
    }

    void optionsFileThatIsAFolderIsReported() {
        QTemporaryDir dir;
        // An empty folder stands where the file belongs. The last check makes sure that the save
        // reports the error and does not remove the folder to make room.
        QDir(dir.path()).mkdir("Options.ini");
        try {
            OptionsFile::save(QFile::encodeName(dir.filePath("Options.ini")), Options{});
            QFAIL("the save did not fail");
        } catch (const Exception& e) {
            QCOMPARE(e.Message, "Unable to write to " + dir.filePath("Options.ini"));
        }
        QVERIFY(QFileInfo(dir.filePath("Options.ini")).isDir());
    }

    void killedSavesAlwaysLeaveAWholeFile() {
        QTemporaryDir dir;
        const QString path = dir.filePath("Options.ini");
        Options a, b;
        // The two contents differ in length and in letters, so a file that was cut short or mixed
        // from both can equal neither of them.
        a.userName = QString(1500, 'a');
        b.userName = QString(900, 'b');
        b.autoRun = true;
        OptionsFile::save(QFile::encodeName(path), a);
        const QByteArray bytesA = OptionsFile::compose(a), bytesB = OptionsFile::compose(b);
        for (int round = 0; round < 20; ++round) {
            // The child leaves through _exit on each path, so it never returns into the test
            // runner and does not run the parent's cleanup, which would delete the folder still in
            // use.
            const pid_t child = ::fork();
            if (child == 0) {
                // The child alternates between the two contents because a save of the bytes
                // already in the file writes nothing. With a single content the kill would seldom
                // hit a write.
                for (int i = 0; i < 100000; ++i) {
                    try {
                        OptionsFile::save(QFile::encodeName(path), i % 2 ? a : b);
                    } catch (...) {
                        ::_exit(2);
                    }
                }
                ::_exit(0);
            }
            // This check has to come before the kill: fork gives -1 on failure, and kill with -1
            // signals every process that the user may signal.
            QVERIFY(child > 0);
            ::usleep(useconds_t(QRandomGenerator::global()->bounded(1000, 30000)));
            ::kill(child, SIGKILL);
            // The wait makes sure that the child is gone before the file is read, so the bytes
            // compared below are what the kill left behind and not a save still running. The exit
            // status does not matter here.
            int status = 0;
            ::waitpid(child, &status, 0);
            const QByteArray now = readAll(path);
            QVERIFY2(now == bytesA || now == bytesB, qPrintable(QString::number(now.size())));
        }
        // The killed saves' temporary files, each with a copy of the stored password,
        // go with the next save.
        OptionsFile::save(QFile::encodeName(path), a);
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
                 QStringList{"Options.ini"});
    }

    void leftoversOfOtherFilesAndRunningSavesStay() {
        QTemporaryDir dir;
        const QString path = dir.filePath("Options.ini");
        // Of the four files only this one should go: its suffix has six characters and nobody
        // holds its lock. The next has the right form but gets locked below, toolong has seven
        // characters, and the last belongs to another file name.
        writeBytes(path + ".tmp-dead01", "left by a crash");
        writeBytes(path + ".tmp-busy01", "being written");
        writeBytes(path + ".tmp-toolong", "not ours");
        writeBytes(dir.filePath("Other.ini.tmp-abcdef"), "another file's");
        // A save in progress holds its lock.
        QFile busy(path + ".tmp-busy01");
        // Opening for reading is enough, as flock does not ask for write access. The lock belongs
        // to this open file, so it also holds against a second open in the same process, and it
        // lasts until the QFile is destroyed at the end of the test.
        QVERIFY(busy.open(QIODevice::ReadOnly));
        QCOMPARE(::flock(busy.handle(), LOCK_EX), 0);
        OptionsFile::save(QFile::encodeName(path), Options{});
        // The list comes sorted by name, so the expected names stand in that order. The
        // parentheses around the list are needed because the preprocessor would otherwise split
        // the macro's arguments at the commas inside the braces.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
                 (QStringList{"Options.ini", "Options.ini.tmp-busy01", "Options.ini.tmp-toolong",
                              "Other.ini.tmp-abcdef"}));
    }

    // The options writer never lets a value become a line of its own, whoever asks.
    // clang-format off
    void valuesWithALineBreakAreNeverWritten_data() {
        QTest::addColumn<QString>("userName");
        QTest::addColumn<QString>("password");
        // Written as it is, this name would add the line Minimize=1 to the file and switch an
        // option on at the next load.
        QTest::newRow("LF in the name") << "bob\nMinimize=1" << "";
        QTest::newRow("CR in the name") << "bob\rAutoRun=1" << "";
        QTest::newRow("trailing LF") << "bob\n" << "";
        // The NUL is added as a QChar because a character literal handed over as a C string would
        // end there and the row would test plain bob.
        QTest::newRow("NUL in the name") << QString("bob") + QChar(0) + "x" << "";
        // Scrambling turns LF into a high byte, so this password would not break the line in the
        // file. It is refused all the same, as the rule holds for the plain text too.
        QTest::newRow("LF in the password") << "bob" << "pw\nAutoRun=1";
    }
    // clang-format on
    void valuesWithALineBreakAreNeverWritten() {
        QFETCH(QString, userName);
        QFETCH(QString, password);
        QTemporaryDir dir;
        const QString path = dir.filePath("Options.ini");
        const QByteArray old = "[VELNOR]\r\nUser Name=keep\r\n";
        writeBytes(path, old);
        Options o;
        o.userName = userName;
        o.password = password;
        QString message;
        try {
            OptionsFile::save(QFile::encodeName(path), o);
        } catch (const Exception& e) {
            message = e.Message;
        }
        // A refused value gives the same message as a failed write, and the file keeps its old
        // bytes. An empty message here would mean that the save went through.
        QCOMPARE(message, "Unable to write to " + path);
        QCOMPARE(readAll(path), old);
    }

    // clang-format off
    void storedTextKeepsOneLineAndEndsAtNul_data() {
        QTest::addColumn<QByteArray>("storedName");
        QTest::addColumn<QByteArray>("plainPassword"); // scrambled into the file
        QTest::addColumn<QString>("userName");
        QTest::addColumn<QString>("password");
        // QByteArrayLiteral keeps the bytes after the embedded NUL, which a QByteArray built from
        // a C string would lose. In the file the NUL is scrambled like the rest, so the password
        // is cut at ab only once it has been unscrambled.
        QTest::newRow("NUL in the password") << QByteArray("joe") << QByteArrayLiteral("ab\0cd") << "joe" << "ab";
        // The CR stands unscrambled in the file, which the LF rule does not take as a line end.
        // The name still stops in front of it and comes back as joe.
        QTest::newRow("CR in the name") << QByteArray("joe\rMinimize=1") << QByteArray("pw") << "joe" << "pw";
        QTest::newRow("CR in the password") << QByteArray("joe") << QByteArray("pw\rx") << "joe" << "pw";
        QTest::newRow("NUL first") << QByteArray("joe") << QByteArrayLiteral("\0pw") << "joe" << "";
    }
    // clang-format on
    void storedTextKeepsOneLineAndEndsAtNul() {
        QFETCH(QByteArray, storedName);
        QFETCH(QByteArray, plainPassword);
        QFETCH(QString, userName);
        QFETCH(QString, password);
        TestFolder folder;
        QVERIFY(folder.write("Options.ini", storedNameAndPassword(storedName, plainPassword)));
        const Options o = OptionsFile::load(QFile::encodeName(folder.file()));
        QCOMPARE(o.userName, userName);
        QCOMPARE(o.password, password);
    }

    // A name or password from an older or hand-made file, in the Western code page,
    // keeps its characters and is saved from then on as UTF-8.
    // clang-format off
    void westernTextSurvives_data() {
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<QString>("text");
        // The byte 0xE9 with nothing after it is not valid UTF-8, so it is read in the Western
        // code page as é. Saved again, it becomes the two bytes 0xC3 0xA9.
        QTest::newRow("latin-1 letter") << QByteArray("caf\xe9") << QString::fromUtf8("café");
        // (ö, û, ü and ÿ would scramble to NUL, CR, LF and a tab: no file held them.)
        QTest::newRow("accents") << QByteArray("M\xe4ller \xc4\xc9") << QString::fromUtf8("Mäller ÄÉ");
        QTest::newRow("euro and quotes") << QByteArray("\x80 \x93x\x94") << QString::fromUtf8("€ “x”");
        // The code page gives 0x81 no character, so the byte maps to the code point of the same
        // number and is not lost.
        QTest::newRow("unassigned byte") << QByteArray("a\x81") << QString("a") + QChar(0x81);
        QTest::newRow("utf-8 stays utf-8") << QByteArray("caf\xc3\xa9") << QString::fromUtf8("café");
        // 0xC3 announces a two-byte character, but the bracket after it cannot continue one. The
        // lead byte is then read alone as Ã, and the bracket stays.
        QTest::newRow("broken utf-8") << QByteArray("\xc3(") << QString::fromUtf8("Ã(");
        // A byte order mark at the start of a value is text and has to stay. A decoder that drops
        // a leading mark would change the value.
        QTest::newRow("leading mark") << QByteArray("\xef\xbb\xbfx") << QString(QChar(0xFEFF)) + 'x';
    }
    // clang-format on
    void westernTextSurvives() {
        QFETCH(QByteArray, stored);
        QFETCH(QString, text);
        TestFolder folder;
        QVERIFY(folder.write("Options.ini", storedNameAndPassword(stored, stored)));
        const Options o = OptionsFile::load(QFile::encodeName(folder.file()));
        QCOMPARE(o.userName, text);
        QCOMPARE(o.password, text);
        // A replacement character would mean that a byte could not be decoded and was lost for the
        // next save.
        QVERIFY(!o.userName.contains(QChar::ReplacementCharacter));
        OptionsFile::save(QFile::encodeName(folder.file()), o);
        const QByteArray saved = folder.read();
        // The line break on both sides pins the whole line, so a value with something added before
        // or after it would not match.
        QVERIFY(saved.contains("\r\nUser Name=" + text.toUtf8() + "\r\n"));
        QVERIFY(saved.contains("\r\nPassWord=" + scrambled(text.toUtf8()) + "\r\n"));
    }

    // Whatever a value holds, the first start settles it: from then on every start
    // reads the same text and every save writes the same bytes. A character that the
    // reading cap cuts in two is dropped; a stray byte is one character of its own.
    // clang-format off
    void storedTextSettlesAtTheFirstStart_data() {
        QTest::addColumn<QByteArray>("stored"); // the name as stored, the password scrambled from it
        QTest::addColumn<QString>("text");
        const QByteArray e = "\xc3\xa9";
        // 2046 letters and a two-byte character make 2048 bytes. The cap of 2047 leaves only the
        // first byte of the é, and that half is dropped, not read as Ã.
        QTest::newRow("cap inside a character") << QByteArray(2046, 'a') + e << QString(2046, 'a');
        // 2045 letters and four bytes make 2049. The cap keeps two bytes of the character, and
        // both have to go.
        QTest::newRow("cap inside a 4-byte character") << QByteArray(2045, 'a') + "\xf0\x9f\x94\x91" << QString(2045, 'a');
        // The é ends exactly at byte 2047, so it stays whole and only the b is cut off.
        QTest::newRow("cap after a character") << QByteArray(2045, 'a') + e + "b" << QString(2045, 'a') + QChar(0xE9);
        // (0xFE, not 0xFF: a stored password cannot end in 0xFF, which scrambles to a tab.)
        QTest::newRow("stray byte after UTF-8") << QByteArray("Jos\xc3\xa9 M\xc3\xbcller\xfe") << QString::fromUtf8("José Müllerþ");
        QTest::newRow("stray byte inside UTF-8") << QByteArray("\xc3\xa9\x93\xc3\xa9") << QString::fromUtf8("é“é");
        // The same lone lead byte as in the cap rows, but here the value simply ends, far below
        // the cap. Nothing was cut, so the byte counts as a character of its own.
        QTest::newRow("lead byte at a short value's end") << QByteArray("abc\xc3") << QString::fromUtf8("abcÃ");
        QTest::newRow("overlong form") << QByteArray("\xc0\xaf") << QString::fromUtf8("À¯");
        // These three bytes would encode a surrogate, which UTF-8 forbids, so each is read by
        // itself: í, a no-break space and the euro sign.
        QTest::newRow("encoded surrogate") << QByteArray("\xed\xa0\x80") << QString::fromUtf8("í\u00a0€");
        // Each byte is one é when read but takes two bytes when saved. 1023 of them make 2046
        // bytes, and one more would make 2048, past the cap, so the text is shortened at the load
        // already.
        QTest::newRow("Western text longer than it saves") << QByteArray(2047, '\xe9') << QString(1023, QChar(0xE9));
        // The euro sign takes three bytes in UTF-8: 682 of them make 2046 bytes, and 683 would
        // make 2049.
        QTest::newRow("euro signs") << QByteArray(1000, '\x80') << QString(682, QChar(0x20AC));
    }
    // clang-format on
    void storedTextSettlesAtTheFirstStart() {
        QFETCH(QByteArray, stored);
        QFETCH(QString, text);
        TestFolder folder;
        QVERIFY(folder.write("Options.ini", storedNameAndPassword(stored, stored)));
        const QByteArray path = QFile::encodeName(folder.file());
        QByteArray firstSave;
        // The first round may change the file, as it turns the stored bytes into settled ones. The
        // second and third rounds carry the proof: they must read the same text and leave the
        // bytes of the first save.
        for (int start = 1; start <= 3; ++start) {
            const Options o = OptionsFile::load(path);
            QCOMPARE(o.userName, text);
            QCOMPARE(o.password, text);
            // The text has to fit the cap as UTF-8 and not just as stored. Otherwise the next load
            // would cut it again and the value would shrink from start to start.
            QVERIFY(o.userName.toUtf8().size() <= IniFile::kMaxValue);
            OptionsFile::save(path, o);
            if (start == 1)
                firstSave = folder.read();
            QCOMPARE(folder.read(), firstSave);
        }
    }

    // A file larger than what is read keeps every byte: the program runs with what it
    // could read, and a save that would replace the rest is refused.
    void aFileBeyondTheCapIsNeverReplaced() {
        TestFolder folder;
        // The padding alone is as long as the cap, so with the section line before it both keys
        // lie beyond what is read. The load therefore finds no name, and saving that result would
        // wipe out the real one.
        const QByteArray big = "[VELNOR]\r\n" + QByteArray(IniFile::kMaxFile, ';') +
                               "\r\nUser Name=late\r\nAutoRun=1\r\n";
        QVERIFY(folder.write("Options.ini", big));
        const QByteArray path = QFile::encodeName(folder.file());
        const Options o = OptionsFile::load(path);
        QCOMPARE(o.userName, QString());
        QString message;
        try {
            OptionsFile::save(path, o);
        } catch (const Exception& e) {
            message = e.Message;
        }
        QCOMPARE(message, "Unable to write to " + folder.file());
        QCOMPARE(folder.read(), big);
        // Up to the cap, a save goes through as ever.
        QVERIFY(
            folder.write("Options.ini", "[VELNOR]\r\n" + QByteArray(IniFile::kMaxFile - 10, ';')));
        OptionsFile::save(path, o);
        // The section line takes 10 bytes, so the padding of kMaxFile - 10 brings the file to the
        // cap exactly. That size still counts as read in full, and the save may replace it.
        QCOMPARE(folder.read(), OptionsFile::compose(o));
    }

    // In a folder that refuses new files, another owner's file that everyone may read
    // (and that we may write but not close) never receives the password.
    void anotherOwnersReadableFileGetsNoSecret() {
        if (!TestFolder::root())
            QSKIP("making a file of another owner needs root");
        QTemporaryDir dir;
        // QTemporaryDir makes its folder for the owner alone. The child needs to pass through it
        // to reach the file, but must not be able to create anything in it.
        QVERIFY(::chmod(QFile::encodeName(dir.path()).constData(), 0755) == 0);
        const QString path = dir.filePath("Options.ini");
        const QByteArray old = "[VELNOR]\r\nUser Name=theirs\r\n";
        writeBytes(path, old);
        // Root's own file, open to all: the unprivileged writer below may change it,
        // not its mode, and may not make new files beside it.
        QVERIFY(::chmod(QFile::encodeName(path).constData(), 0666) == 0);
        // The save runs in a child because giving up root cannot be undone in the test process.
        // The group has to change before the user: once the user is no longer root, setgid would
        // be refused.
        const pid_t child = ::fork();
        if (child == 0) {
            if (::setgid(65534) != 0 || ::setuid(65534) != 0)
                ::_exit(3);
            Options o;
            o.userName = "mine";
            o.password = "secret";
            try {
                OptionsFile::save(QFile::encodeName(path), o);
            } catch (const Exception&) {
                ::_exit(1);
            }
            ::_exit(0);
        }
        QVERIFY(child > 0);
        int status = 0;
        // The child can report by its exit code only: 0 for a save that went through, 1 for a
        // refusal and 3 when the privileges could not be dropped. Demanding 1 keeps a failed setup
        // from passing as a refusal.
        QCOMPARE(::waitpid(child, &status, 0), child);
        QVERIFY(WIFEXITED(status));
        QCOMPARE(WEXITSTATUS(status), 1); // the save was refused
        QCOMPARE(readAll(path), old);
        QCOMPARE(fileMode(path), 0666);
    }

    // Programs saving one file side by side (four, so that their saves interleave
    // often): every save succeeds, and whoever reads the file meanwhile finds one
    // of the two contents whole.
    void writersSideBySideNeverFail() {
        // A memory file system where there is one: the saves' syncs cost nothing there.
        QTemporaryDir dir(QDir("/dev/shm").exists() ? QStringLiteral("/dev/shm/velnor-XXXXXX")
                                                    : QString());
        QVERIFY(dir.isValid());
        const QString path = dir.filePath("Options.ini");
        Options a, b;
        a.userName = QString(700, 'a');
        b.userName = QString(900, 'b');
        b.autoRun = true;
        const QByteArray bytesA = OptionsFile::compose(a), bytesB = OptionsFile::compose(b);
        // The file exists before the children start, so the reader below never has to allow for a
        // moment without one.
        OptionsFile::save(QFile::encodeName(path), a);
        constexpr int kSaves = 30000;
        QList<pid_t> children;
        // Two children write each content, so a save may meet the same bytes as well as the other
        // ones, written by a neighbour in between.
        for (const Options* o : {&a, &b, &a, &b}) {
            const pid_t child = ::fork();
            if (child == 0) {
                for (int i = 0; i < kSaves; ++i) {
                    try {
                        OptionsFile::save(QFile::encodeName(path), *o);
                    } catch (...) {
                        ::_exit(1);
                    }
                }
                ::_exit(0);
            }
            QVERIFY(child > 0);
            children << child;
        }
        // Torn reads are counted and judged after the loop, so a bad read does not end the test
        // while the children still write into the folder.
        int torn = 0, reads = 0;
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 120000) {
            const QByteArray now = readAll(path);
            ++reads;
            // readAll gives an empty array when the file is missing, so a gap between removing the
            // old file and placing the new one counts as torn too.
            if (now != bytesA && now != bytesB)
                ++torn;
            int status = 0;
            // Only the first child in the list is polled, without blocking. One that finishes
            // earlier than those before it waits as a zombie until its turn, and its status is
            // kept for it.
            if (::waitpid(children[0], &status, WNOHANG) == children[0]) {
                QVERIFY(WIFEXITED(status) && WEXITSTATUS(status) == 0);
                children.removeFirst();
                if (children.isEmpty())
                    break;
            }
        }
        // The list is empty here unless the time limit ended the loop first. The children still
        // left are then waited for, so that their results count and no one writes into the folder
        // during the last check.
        for (const pid_t child : children) {
            int status = 0;
            ::waitpid(child, &status, 0);
            QVERIFY2(WIFEXITED(status) && WEXITSTATUS(status) == 0, "a save failed beside another");
        }
        QCOMPARE(torn, 0);
        QVERIFY(reads > 0);
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
                 QStringList{"Options.ini"});
    }

    // Only a regular file is read, and only its first MiB: whatever stands in the
    // file's place, the start goes on at once with what can be read.
    // clang-format off
    void optionsThatAreNoPlainFile_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("userName");
        QTest::newRow("fifo") << "fifo" << "";
        QTest::newRow("symlink to /dev/zero") << "zero" << "";
        QTest::newRow("folder") << "folder" << "";
        QTest::newRow("symlink to a file") << "link" << "linked";
        QTest::newRow("name within the first MiB") << "big-early" << "early";
        QTest::newRow("name past the first MiB") << "big-late" << "";
    }
    // clang-format on
    void optionsThatAreNoPlainFile() {
        QFETCH(QString, kind);
        QFETCH(QString, userName);
        QTemporaryDir dir;
        const QString path = dir.filePath("Options.ini");
        const QByteArray native = QFile::encodeName(path);
        // As long as the cap by itself: whatever stands after it is out of reach, while a name in
        // front of it is read although the file as a whole is too large.
        const QByteArray padding(IniFile::kMaxFile, ';');
        // Opening a fifo for reading blocks until someone opens it for writing, and /dev/zero
        // never comes to an end. A load that simply opened and read to the end would hang on
        // either.
        if (kind == "fifo")
            QCOMPARE(::mkfifo(native.constData(), 0600), 0);
        else if (kind == "zero")
            QVERIFY(QFile::link("/dev/zero", path));
        else if (kind == "folder")
            QVERIFY(QDir(dir.path()).mkdir("Options.ini"));
        else if (kind == "link") {
            writeBytes(dir.filePath("real.ini"), "[VELNOR]\r\nUser Name=linked\r\n");
            // A link to a regular file is followed, so what counts is the kind of the target, not
            // the link itself.
            QVERIFY(QFile::link(dir.filePath("real.ini"), path));
        } else if (kind == "big-early")
            writeBytes(path, "[VELNOR]\r\nUser Name=early\r\n" + padding);
        else
            writeBytes(path, "[VELNOR]\r\n" + padding + "\r\nUser Name=late\r\n");
        QElapsedTimer t;
        t.start();
        const Options o = OptionsFile::load(native);
        QCOMPARE(o.userName, userName);
        QVERIFY2(t.elapsed() < 3000, qPrintable(QString::number(t.elapsed())));
    }

    // In a folder that refuses new files, the file is rewritten in place, and closed
    // to everyone but its owner on the way.
    void inPlaceRewriteClosesTheFile() {
        TestFolder folder;
        QVERIFY(folder.write("Options.ini", "[VELNOR]\r\nUser Name=old\r\n"));
        // Unlike the read-only folder in the tests above, this one still lets the existing file be
        // written, which leaves the rewrite in place as the way to save.
        if (!folder.refuseNewFilesBut("Options.ini"))
            QSKIP("no way to make a folder refuse new files here");
        Options o;
        o.userName = "new";
        QString message;
        try {
            OptionsFile::save(QFile::encodeName(folder.file()), o);
        } catch (const Exception& e) {
            message = e.Message;
        }
        // Comparing the caught message with an empty one shows the error text in the test log if
        // the save is refused.
        QCOMPARE(message, QString());
        QCOMPARE(folder.read(), OptionsFile::compose(o));
        QCOMPARE(fileMode(folder.file()), 0600);
        // The attempt to make a temporary file was refused, and nothing of it may remain beside
        // the rewritten file.
        QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden),
                 QStringList{"Options.ini"});
    }
};

// Runs the tests on a QCoreApplication, so no display is needed. The .moc file has to be included
// at the end because the class with Q_OBJECT is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestSettings)
#include "tst_settings.moc"
