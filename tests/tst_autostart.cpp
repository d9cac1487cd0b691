// The autostart entry: its exact bytes, Exec quoting that names exactly one file to
// both desktop-file-validate and GLib, and the store's rules on a real folder.
#include "errors/Exceptions.h"
#include "settings/AutostartStore.h"
#include "settings/ClientSettings.h"
#include "support/FakeAutostartStore.h"
#include "support/TestData.h"
#include "support/TestFolder.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <QElapsedTimer>

#include <sys/stat.h>
#include <unistd.h>

namespace {

QByteArray execValue(const QByteArray& entry) {
    for (const QByteArray& line : entry.split('\n'))
        if (line.startsWith("Exec="))
            return line.mid(5);
    return {};
}

QByteArray bytes(const QString& path) { return QFile::encodeName(path); }

void writeFile(const QString& path, const QByteArray& content, QFile::Permissions mode) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(content);
    f.close();
    QVERIFY(f.setPermissions(mode));
}

QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Runs a tool; "" when it accepted, its words otherwise.
QString complaint(const QString& program, const QStringList& arguments) {
    QProcess p;
    p.start(program, arguments);
    if (!p.waitForFinished(10000))
        return "timed out";
    const QByteArray out = p.readAllStandardOutput() + p.readAllStandardError();
    return p.exitCode() == 0 && !out.contains("error") ? QString() : QString::fromUtf8(out);
}

// The words of an ExecStart value as systemd reads them: after the ":" that turns
// variables off, quotes and C escapes, an unknown escape kept as it stands, and
// "%%" for "%".
QStringList systemdWords(const QByteArray& value) {
    QStringList words;
    QByteArray word;
    bool inWord = false;
    char quote = 0;
    const QByteArray v = value.startsWith(':') ? value.mid(1) : value;
    for (qsizetype i = 0; i < v.size(); ++i) {
        const char c = v[i];
        if (c == '\\' && i + 1 < v.size()) {
            const char n = v[++i];
            const QByteArray known = n == 'n'   ? "\n"
                                     : n == 't' ? "\t"
                                     : n == 's' ? " "
                                                : QByteArray();
            word += !known.isEmpty()                       ? known
                    : (n == '\\' || n == '"' || n == '\'') ? QByteArray(1, n)
                                                           : QByteArray{'\\', n};
            inWord = true;
        } else if (quote) {
            if (c == quote)
                quote = 0;
            else
                word += c;
        } else if (c == '"' || c == '\'') {
            quote = c;
            inWord = true;
        } else if (c == ' ') {
            if (inWord)
                words << QString::fromUtf8(word.replace("%%", "%"));
            word.clear();
            inWord = false;
        } else {
            word += c;
            inWord = true;
        }
    }
    if (inWord)
        words << QString::fromUtf8(word.replace("%%", "%"));
    return words;
}

// A store that notes, at every apply, what the options file held at that moment.
class SnoopingStore : public FakeAutostartStore {
public:
    explicit SnoopingStore(const TestFolder& folder) : m_folder(folder) {}
    QList<QByteArray> fileAtApply;
    void apply(bool enabled, const QByteArray& appDir) override {
        fileAtApply << m_folder.read();
        FakeAutostartStore::apply(enabled, appDir);
    }

private:
    const TestFolder& m_folder;
};

// The entries of tests/data/autostart/switches.txt, which uninstall.sh's test reads
// too: what each is, whether the desktops read it as off, and its text.
struct Switch {
    QString what;
    bool off = false;
    QByteArray entry;
};
QList<Switch> switchTable() {
    QList<Switch> table;
    for (const QByteArray& line : readFile(testData("autostart/switches.txt")).split('\n')) {
        if (line.startsWith("== ")) {
            const qsizetype colon = line.indexOf(':');
            table.append(
                {QString::fromUtf8(line.mid(colon + 2)), line.mid(3, colon - 3) == "off", {}});
        } else if (!table.isEmpty()) {
            table.last().entry += line + '\n';
        }
    }
    return table;
}

} // namespace

class TestAutostart : public QObject {
    Q_OBJECT

private slots:
    void entryBytes() {
        QCOMPARE(Autostart::desktopEntry("/opt/velnor/").value_or(QByteArray()),
                 QByteArray("[Desktop Entry]\n"
                            "Type=Application\n"
                            "Name=Velnor Client\n"
                            "Comment=Keeps a dynamic DNS name up to date\n"
                            "Exec=\"/opt/velnor/velnor\"\n"
                            "TryExec=/opt/velnor/velnor\n"
                            "Terminal=false\n"
                            "Categories=Network;\n"
                            "X-GNOME-Autostart-Delay=3\n"
                            "X-KDE-autostart-after=panel\n"
                            "X-LXQt-Need-Tray=true\n"));
    }

    // clang-format off
    void awkwardPaths_data() {
        QTest::addColumn<QString>("folder"); // made under a temporary folder
        QTest::addColumn<QByteArray>("exec"); // with <dir> for the temporary folder
        QTest::newRow("plain") << "velnor" << QByteArray("\"<dir>/velnor/velnor\"");
        QTest::newRow("blank") << "a b" << QByteArray("\"<dir>/a b/velnor\"");
        QTest::newRow("double quote") << "x\"y" << QByteArray("\"<dir>/x\\\\\"y/velnor\"");
        QTest::newRow("single quote") << "x'y" << QByteArray("\"<dir>/x'y/velnor\"");
        QTest::newRow("dollar") << "x$HOME" << QByteArray("\"<dir>/x\\\\$HOME/velnor\"");
        QTest::newRow("backslash") << "x\\y" << QByteArray("\"<dir>/x\\\\\\\\y/velnor\"");
        QTest::newRow("percent") << "x%f" << QByteArray("nice -n 0 \"<dir>/x%%f/velnor\"");
        QTest::newRow("equals") << "a=b" << QByteArray("\"<dir>/a=b/velnor\"");
        QTest::newRow("percent and equals") << "a=b%c" << QByteArray("nice -n 0 \"<dir>/a=b%%c/velnor\"");
        QTest::newRow("backtick") << "x`id`" << QByteArray("\"<dir>/x\\\\`id\\\\`/velnor\"");
        QTest::newRow("utf-8") << QString::fromUtf8("ø å") << QByteArray("\"<dir>/\xc3\xb8 \xc3\xa5/velnor\"");
        QTest::newRow("all at once") << "a b\"c$d\\e%f`g;h&i|j'k=l" << QByteArray();
    }
    // clang-format on
    // Each entry must validate and start exactly our program: through GLib, through
    // dex, and as the systemd autostart generator turns it into a service.
    void awkwardPaths() {
        QFETCH(QString, folder);
        QFETCH(QByteArray, exec);
        QTemporaryDir dir;
        const QString programDir = dir.filePath(folder);
        QVERIFY(QDir().mkpath(programDir));
        const QString marker = dir.filePath("started");
        const QString program = programDir + "/velnor";
        // A stand-in program that records how it was called.
        writeFile(program, "#!/bin/sh\nprintf '%s' \"$0\" > '" + bytes(marker) + "'\n",
                  QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        const auto entry = Autostart::desktopEntry(bytes(programDir + '/'));
        QVERIFY(entry);
        if (!exec.isEmpty())
            QCOMPARE(execValue(*entry), exec.replace("<dir>", bytes(dir.path())));
        const QString entryFile = dir.filePath("Velnor.desktop");
        writeFile(entryFile, *entry, QFile::ReadOwner | QFile::WriteOwner);

        const QString validator = QStandardPaths::findExecutable("desktop-file-validate");
        const QString gio = QStandardPaths::findExecutable("gio");
        if (validator.isEmpty() || gio.isEmpty())
            QSKIP("desktop-file-validate or gio is not installed");
        QCOMPARE(complaint(validator, {entryFile}), QString());
        QCOMPARE(complaint(gio, {"launch", entryFile}), QString());
        QTRY_COMPARE_WITH_TIMEOUT(readFile(marker), bytes(program), 5000);

        // dex 0.8 reads no escape inside double quotes and keeps "%%" as it stands,
        // so no valid entry can name such a folder for it.
        const QString dex = QStandardPaths::findExecutable("dex");
        if (!dex.isEmpty() && !folder.contains(QRegularExpression("[\"`$\\\\%]"))) {
            QFile::remove(marker);
            QCOMPARE(complaint(dex, {entryFile}), QString());
            QTRY_COMPARE_WITH_TIMEOUT(readFile(marker), bytes(program), 5000);
        }

        // systemd 252's generator writes "$" and "`" with escapes that systemd keeps as
        // they stand, and refuses a valid Exec with an escaped backslash, so those
        // folders cannot start there whatever the entry says.
        const QString generator =
            "/usr/lib/systemd/user-generators/systemd-xdg-autostart-generator";
        if (QFileInfo(generator).isExecutable() &&
            !folder.contains(QRegularExpression("[$`\\\\]"))) {
            QDir(dir.path()).mkpath("config/autostart");
            QDir(dir.path()).mkpath("units");
            QVERIFY(QFile::copy(entryFile, dir.filePath("config/autostart/Velnor.desktop")));
            QProcess p;
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert("XDG_CONFIG_HOME", dir.filePath("config"));
            env.insert("XDG_CONFIG_DIRS", dir.filePath("none"));
            p.setProcessEnvironment(env);
            const QString units = dir.filePath("units");
            p.start(generator, {units, units, units});
            QVERIFY(p.waitForFinished(10000));
            const QByteArray unit = readFile(units + "/app-Velnor@autostart.service");
            QByteArray execStart;
            for (const QByteArray& line : unit.split('\n'))
                if (line.startsWith("ExecStart="))
                    execStart = line.mid(10);
            const QStringList words = systemdWords(execStart);
            QVERIFY2(!words.isEmpty(), unit.constData());
            QCOMPARE(words.last(), program);
        }
    }

    // Once the program folder is gone, the session passes the entry over.
    void aDeletedProgramIsPassedOver() {
        QTemporaryDir dir;
        const QString program = dir.filePath("velnor");
        writeFile(program, "#!/bin/sh\n", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        const QString entryFile = dir.filePath("Velnor.desktop");
        writeFile(entryFile, *Autostart::desktopEntry(bytes(dir.path() + '/')),
                  QFile::ReadOwner | QFile::WriteOwner);
        const QString gio = QStandardPaths::findExecutable("gio");
        if (gio.isEmpty())
            QSKIP("gio is not installed");
        QCOMPARE(complaint(gio, {"launch", entryFile}), QString());
        QVERIFY(QFile::remove(program));
        QVERIFY(!complaint(gio, {"launch", entryFile}).isEmpty());
    }

    // A name that no entry can hold gets none: no half-valid file for the desktop.
    // clang-format off
    void pathsNoEntryCanName_data() {
        QTest::addColumn<QByteArray>("appDir");
        QTest::newRow("line feed") << QByteArray("/opt/a\nb/");
        QTest::newRow("carriage return") << QByteArray("/opt/a\rb/");
        QTest::newRow("tab") << QByteArray("/opt/a\tb/");
        QTest::newRow("escape") << QByteArray("/opt/a\x1b[31m/");
        QTest::newRow("latin-1") << QByteArray("/opt/caf\xe9/");
    }
    // clang-format on
    void pathsNoEntryCanName() {
        QFETCH(QByteArray, appDir);
        QVERIFY(!Autostart::desktopEntry(appDir));
        QTemporaryDir dir;
        XdgAutostartStore store(bytes(dir.path()));
        QVERIFY(store.available());
        store.apply(true, appDir);
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
    }

    void tickedWritesClearRemoves() {
        QTemporaryDir dir;
        XdgAutostartStore store(bytes(dir.path()));
        writeFile(dir.filePath("other.desktop"), "[Desktop Entry]\nName=Other\n",
                  QFile::ReadOwner | QFile::WriteOwner);
        QVERIFY(store.available());
        store.apply(true, "/opt/v/");
        const QString entry = dir.filePath("Velnor.desktop");
        QCOMPARE(readFile(entry), *Autostart::desktopEntry("/opt/v/"));
        QCOMPARE(QFileInfo(entry).permissions(), QFile::ReadOwner | QFile::WriteOwner |
                                                     QFile::ReadUser | QFile::WriteUser |
                                                     QFile::ReadGroup | QFile::ReadOther);
        store.apply(true, "/opt/w/");
        QCOMPARE(readFile(entry), *Autostart::desktopEntry("/opt/w/"));
        store.apply(false, "/opt/w/");
        QVERIFY(!QFile::exists(entry));
        store.apply(false, "/opt/w/"); // an absent entry is fine
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
                 QStringList{"other.desktop"});
        QCOMPARE(readFile(dir.filePath("other.desktop")),
                 QByteArray("[Desktop Entry]\nName=Other\n"));
    }

    void missingFolderIsNeverCreated() {
        QTemporaryDir dir;
        XdgAutostartStore store(bytes(dir.filePath("autostart")));
        QVERIFY(!store.available());
        QVERIFY(!QFileInfo::exists(dir.filePath("autostart")));
    }

    void folderTheUserMayNotChangeIsClosed() {
        TestFolder folder;
        if (!folder.makeReadOnly())
            QSKIP("no way to keep everyone out of a folder here");
        XdgAutostartStore store(folder.appDir());
        QVERIFY(!store.available());
    }

    // clang-format off
    void userFolderFollowsTheXdgRules_data() {
        QTest::addColumn<QByteArray>("xdgConfigHome");
        QTest::addColumn<QByteArray>("home");
        QTest::addColumn<QByteArray>("folder"); // "" for none
        QTest::newRow("the variable") << QByteArray("/cfg") << QByteArray("/home/u") << QByteArray("/cfg/autostart");
        QTest::newRow("the variable with its slash") << QByteArray("/cfg/") << QByteArray("/home/u") << QByteArray("/cfg/autostart");
        QTest::newRow("unset: the home's .config") << QByteArray() << QByteArray("/home/u") << QByteArray("/home/u/.config/autostart");
        QTest::newRow("relative: ignored") << QByteArray("rel/cfg") << QByteArray("/home/u") << QByteArray("/home/u/.config/autostart");
        QTest::newRow("no home") << QByteArray() << QByteArray() << QByteArray();
        QTest::newRow("a relative home") << QByteArray() << QByteArray("home/u") << QByteArray();
        QTest::newRow("no home, but the variable") << QByteArray("/cfg") << QByteArray() << QByteArray("/cfg/autostart");
    }
    // clang-format on
    void userFolderFollowsTheXdgRules() {
        QFETCH(QByteArray, xdgConfigHome);
        QFETCH(QByteArray, home);
        QFETCH(QByteArray, folder);
        QCOMPARE(Autostart::userFolder(xdgConfigHome, home).value_or(QByteArray()), folder);
    }

    // Where the machine-wide folder cannot be changed, the user's own serves: made
    // when missing (private folders, as the XDG rules ask), the entry in the user's
    // usual mode; cleared, it goes again.
    void theUsersOwnFolderServesWhereTheMachinesIsClosed() {
        QTemporaryDir dir;
        const QString user = dir.filePath("home/.config/autostart");
        XdgAutostartStore store(bytes(dir.filePath("machine")), bytes(user));
        QVERIFY(store.available());
        QCOMPARE(store.servingFolder().value_or(QByteArray()), bytes(user));
        const mode_t mask = ::umask(027);
        store.apply(true, "/opt/v/");
        ::umask(mask);
        const QString entry = user + "/Velnor.desktop";
        QCOMPARE(readFile(entry), *Autostart::desktopEntry("/opt/v/"));
        QCOMPARE(QFileInfo(entry).permissions(), QFile::ReadOwner | QFile::WriteOwner |
                                                     QFile::ReadUser | QFile::WriteUser |
                                                     QFile::ReadGroup);
        for (const QString& made : {dir.filePath("home/.config"), user})
            QCOMPARE(QFileInfo(made).permissions(), QFile::ReadOwner | QFile::WriteOwner |
                                                        QFile::ExeOwner | QFile::ReadUser |
                                                        QFile::WriteUser | QFile::ExeUser);
        QVERIFY(!QFileInfo::exists(dir.filePath("machine")));
        store.apply(false, "/opt/v/");
        QVERIFY(!QFileInfo::exists(entry));
        QVERIFY(QFileInfo(user).isDir());
    }

    void theMachinesFolderServesWhereTheUserMayChangeIt() {
        QTemporaryDir dir;
        QDir(dir.path()).mkdir("machine");
        const QString user = dir.filePath("user");
        QDir(dir.path()).mkdir("user");
        // An older entry of ours in the user's folder would hide the machine's.
        writeFile(user + "/Velnor.desktop", "[Desktop Entry]\nName=Older\n",
                  QFile::ReadOwner | QFile::WriteOwner);
        writeFile(user + "/other.desktop", "[Desktop Entry]\nName=Other\n",
                  QFile::ReadOwner | QFile::WriteOwner);
        XdgAutostartStore store(bytes(dir.filePath("machine")), bytes(user));
        QCOMPARE(store.servingFolder().value_or(QByteArray()), bytes(dir.filePath("machine")));
        store.apply(true, "/opt/v/");
        QCOMPARE(readFile(dir.filePath("machine/Velnor.desktop")),
                 *Autostart::desktopEntry("/opt/v/"));
        QVERIFY(!QFileInfo::exists(user + "/Velnor.desktop"));
        QVERIFY(QFileInfo::exists(user + "/other.desktop"));
        // Cleared: ours goes from both.
        writeFile(user + "/Velnor.desktop", "[Desktop Entry]\nName=Older\n",
                  QFile::ReadOwner | QFile::WriteOwner);
        store.apply(false, "/opt/v/");
        QVERIFY(!QFileInfo::exists(dir.filePath("machine/Velnor.desktop")));
        QVERIFY(!QFileInfo::exists(user + "/Velnor.desktop"));
        QVERIFY(QFileInfo::exists(user + "/other.desktop"));
    }

    // Root ticked the box once, so the entry stands in the machine-wide folder, which
    // this user cannot change: unticking switches it off for this user with an
    // entry of the user's own that hides it; ticking again writes the user's own
    // entry over that, and unticking hides it again.
    void untickHidesAMachineWideEntryTheUserCannotRemove() {
        TestFolder machine;
        const QByteArray rootsEntry = *Autostart::desktopEntry("/opt/v/");
        QVERIFY(machine.write("Velnor.desktop", rootsEntry));
        if (!machine.makeReadOnly())
            QSKIP("no way to keep everyone out of a folder here");
        QTemporaryDir dir;
        const QString user = dir.filePath("home/.config/autostart");
        const QString entry = user + "/Velnor.desktop";
        XdgAutostartStore store(QFile::encodeName(machine.path()), bytes(user));
        QCOMPARE(store.servingFolder().value_or(QByteArray()), bytes(user));
        store.apply(false, "/opt/v/");
        QCOMPARE(machine.read("Velnor.desktop"), rootsEntry);
        QCOMPARE(readFile(entry), rootsEntry + "Hidden=true\n");
        store.apply(true, "/opt/v/");
        QCOMPARE(readFile(entry), rootsEntry);
        store.apply(false, "/opt/v/");
        QCOMPARE(readFile(entry), rootsEntry + "Hidden=true\n");
        // A folder that no entry can name still gets the override.
        store.apply(false, QByteArray("/opt/\x01/"));
        QVERIFY(readFile(entry).endsWith("\nName=Velnor Client\nHidden=true\n"));
    }

    // What a session makes of the user's override: systemd's autostart generator
    // makes a unit of the machine-wide entry, and none once the override stands in
    // the user's folder; the override is a valid entry.
    void theSessionPassesOverTheHiddenEntry() {
        const QString generator =
            "/usr/lib/systemd/user-generators/systemd-xdg-autostart-generator";
        const QString validator = QStandardPaths::findExecutable("desktop-file-validate");
        if (!QFileInfo(generator).isExecutable() || validator.isEmpty())
            QSKIP("systemd's autostart generator or desktop-file-validate is not installed");
        QTemporaryDir dir;
        QDir(dir.path()).mkpath("xdg/autostart");
        QDir(dir.path()).mkpath("config/autostart");
        // A program there, since the entry's TryExec asks for one.
        writeFile(dir.filePath("velnor"), "#!/bin/sh\n",
                  QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        const QByteArray folder = bytes(dir.path() + '/');
        writeFile(dir.filePath("xdg/autostart/Velnor.desktop"), *Autostart::desktopEntry(folder),
                  QFile::ReadOwner | QFile::WriteOwner);
        const auto unitsMade = [&](const QString& name) {
            const QString units = dir.filePath(name);
            QDir(dir.path()).mkpath(name);
            QProcess p;
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert("XDG_CONFIG_HOME", dir.filePath("config"));
            env.insert("XDG_CONFIG_DIRS", dir.filePath("xdg"));
            p.setProcessEnvironment(env);
            p.start(generator, {units, units, units});
            return p.waitForFinished(10000) &&
                   QFileInfo::exists(units + "/app-Velnor@autostart.service");
        };
        QVERIFY(unitsMade("before"));
        const QString hidden = dir.filePath("config/autostart/Velnor.desktop");
        writeFile(hidden, Autostart::hiddenEntry(folder), QFile::ReadOwner | QFile::WriteOwner);
        QCOMPARE(complaint(validator, {hidden}), QString());
        QVERIFY(!unitsMade("after"));
    }

    // The desktop's own switch: the user unticked the program in the desktop's
    // settings tool, which wrote Hidden=true into the user's entry (as Xfce's and
    // LXQt's write it). That entry means "off" for this folder's program: unticking
    // keeps it as the tool left it, and ticking again writes the program's entry.
    // clang-format off
    void theDesktopsOwnSwitch_data() {
        QTest::addColumn<QString>("fixture"); // "": no entry
        QTest::addColumn<QString>("folder");  // "this", "other", "link" (this one through a symlink)
        QTest::addColumn<bool>("off");
        QTest::newRow("Xfce's Session and Startup") << "xfce-hidden.desktop" << "this" << true;
        QTest::newRow("LXQt's Session Settings") << "lxqt-hidden.desktop" << "this" << true;
        QTest::newRow("by hand, Exec alone, spaces and case") << "exec-only-hidden.desktop" << "this" << true;
        QTest::newRow("the folder through a symlink") << "xfce-hidden.desktop" << "link" << true;
        QTest::newRow("another folder's program hidden") << "xfce-hidden.desktop" << "other" << false;
        QTest::newRow("Hidden=false") << "shown.desktop" << "this" << false;
        QTest::newRow("Hidden in another group") << "hidden-elsewhere.desktop" << "this" << false;
        QTest::newRow("no entry") << "" << "this" << false;
    }
    // clang-format on
    void theDesktopsOwnSwitch() {
        QFETCH(QString, fixture);
        QFETCH(QString, folder);
        QFETCH(bool, off);
        QTemporaryDir dir;
        QDir(dir.path()).mkpath("programs/this");
        QDir(dir.path()).mkpath("programs/other");
        QVERIFY(QFile::link(dir.filePath("programs/this"), dir.filePath("link")));
        writeFile(dir.filePath("programs/this/velnor"), "#!/bin/sh\n",
                  QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        const QByteArray appDir = bytes(dir.filePath("programs/this") + '/');
        const QByteArray named = bytes(
            dir.filePath(folder == QLatin1String("other")  ? QStringLiteral("programs/other")
                         : folder == QLatin1String("link") ? QStringLiteral("link")
                                                           : QStringLiteral("programs/this")) +
            '/');
        const QString user = dir.filePath("home/.config/autostart");
        const QString entry = user + "/Velnor.desktop";
        QByteArray written;
        if (!fixture.isEmpty()) {
            QDir().mkpath(user);
            written = readFile(testData("autostart/" + fixture)).replace("@FOLDER@", named);
            QVERIFY(!written.isEmpty());
            writeFile(entry, written, QFile::ReadOwner | QFile::WriteOwner);
        }
        XdgAutostartStore store(bytes(dir.filePath("machine")), bytes(user));
        QCOMPARE(store.switchedOff(appDir), off);
        if (!off)
            return;
        store.apply(false, appDir);
        QCOMPARE(readFile(entry), written);
        store.apply(true, appDir);
        QCOMPARE(readFile(entry), *Autostart::desktopEntry(appDir));
        QVERIFY(!store.switchedOff(appDir));
    }

    // The desktop's switch as the desktops read an entry: the booleans "true" and
    // "1", the last of two lines with the key, the [Desktop Entry] group alone.
    void theSwitchIsReadAsTheDesktopsReadIt_data() {
        QTest::addColumn<bool>("off");
        QTest::addColumn<QByteArray>("entry");
        const QList<Switch> table = switchTable();
        QVERIFY(table.size() >= 10);
        for (const Switch& s : table)
            QTest::newRow(qPrintable(s.what)) << s.off << s.entry;
    }
    void theSwitchIsReadAsTheDesktopsReadIt() {
        QFETCH(bool, off);
        QFETCH(QByteArray, entry);
        QTemporaryDir dir;
        const QByteArray appDir = bytes(dir.path() + "/programs/");
        QVERIFY(QDir(dir.path()).mkpath("programs"));
        writeFile(dir.filePath("programs/velnor"), "#!/bin/sh\n",
                  QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        const QString user = dir.filePath("home/.config/autostart");
        QVERIFY(QDir().mkpath(user));
        const QByteArray written = QByteArray(entry).replace("@FOLDER@", appDir);
        writeFile(user + "/Velnor.desktop", written, QFile::ReadOwner | QFile::WriteOwner);
        XdgAutostartStore store(bytes(dir.filePath("machine")), bytes(user));
        QCOMPARE(store.switchedOff(appDir), off);
        QCOMPARE(Autostart::isHidden(written), off);
    }

    // Switched off in the desktop's settings while the program runs: the next save
    // with the box still ticked keeps the entry as the tool left it and saves "off";
    // the box ticked anew since the last save is the newer word, and writes the entry.
    // clang-format off
    void aSaveKeepsTheDesktopsSwitch_data() {
        QTest::addColumn<bool>("tickedAnew");
        QTest::addColumn<bool>("switchedOff");
        QTest::addColumn<bool>("savedOn");
        QTest::newRow("switched off, box ticked before") << false << true << false;
        QTest::newRow("switched off, box ticked since") << true << true << true;
        QTest::newRow("not switched off") << false << false << true;
    }
    // clang-format on
    void aSaveKeepsTheDesktopsSwitch() {
        QFETCH(bool, tickedAnew);
        QFETCH(bool, switchedOff);
        QFETCH(bool, savedOn);
        TestFolder folder;
        QTemporaryDir dir;
        const QString user = dir.filePath("home/.config/autostart");
        QVERIFY(QDir().mkpath(user));
        const QByteArray appDir = folder.appDir();
        writeFile(QString::fromUtf8(appDir) + "velnor", "#!/bin/sh\n",
                  QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        const QString entry = user + "/Velnor.desktop";
        const QByteArray ours = *Autostart::desktopEntry(appDir);
        const QByteArray tools = ours + "Hidden=true\n";
        writeFile(entry, switchedOff ? tools : ours, QFile::ReadOwner | QFile::WriteOwner);
        XdgAutostartStore store(bytes(dir.filePath("machine")), bytes(user));
        Options o;
        o.userName = "u";
        o.autoRun = true;
        const Options saved = ClientSettings::save(appDir, o, store, tickedAnew);
        QCOMPARE(saved.autoRun, savedOn);
        QVERIFY(folder.read().contains(savedOn ? "AutoRun=1\r\n" : "AutoRun=0\r\n"));
        QCOMPARE(readFile(entry), savedOn ? ours : tools);
    }

    // Whatever stands at the entry's place, nothing waits on it: a FIFO (whose open
    // would wait for a writer) is no entry, and a save replaces it.
    void aFifoAtTheEntrysPlaceHoldsNothing() {
        QTemporaryDir dir;
        const QString user = dir.filePath("home/.config/autostart");
        QVERIFY(QDir().mkpath(user));
        const QString entry = user + "/Velnor.desktop";
        QCOMPARE(::mkfifo(bytes(entry).constData(), 0600), 0);
        XdgAutostartStore store(bytes(dir.filePath("machine")), bytes(user));
        QElapsedTimer t;
        t.start();
        QVERIFY(!store.switchedOff("/opt/v/"));
        store.apply(true, "/opt/v/");
        QVERIFY2(t.elapsed() < 3000, qPrintable(QString::number(t.elapsed())));
        QCOMPARE(readFile(entry), *Autostart::desktopEntry("/opt/v/"));
    }

    // Without a machine-wide entry, unticking writes nothing.
    void untickWritesNothingWithoutAMachineWideEntry() {
        QTemporaryDir dir;
        const QString user = dir.filePath("home/.config/autostart");
        XdgAutostartStore store(bytes(dir.filePath("machine")), bytes(user));
        store.apply(false, "/opt/v/");
        QVERIFY(!QFileInfo::exists(user + "/Velnor.desktop"));
    }

    // Under any umask the entry and the folders made for it are the user's to
    // change alone: another user must not rewrite what runs at this user's login.
    void noUmaskLetsOthersWriteTheEntry_data() {
        QTest::addColumn<int>("umask");
        QTest::newRow("000") << 0;
        QTest::newRow("002") << 02;
        QTest::newRow("022") << 022;
    }
    void noUmaskLetsOthersWriteTheEntry() {
        QFETCH(int, umask);
        QTemporaryDir dir;
        const QString user = dir.filePath("home/.config/autostart");
        XdgAutostartStore store(bytes(dir.filePath("machine")), bytes(user));
        const mode_t mask = ::umask(mode_t(umask));
        store.apply(true, "/opt/v/");
        ::umask(mask);
        const QFile::Permissions othersWrite = QFile::WriteGroup | QFile::WriteOther;
        QCOMPARE(QFileInfo(user + "/Velnor.desktop").permissions() & othersWrite,
                 QFile::Permissions());
        QVERIFY(QFileInfo(user + "/Velnor.desktop").permissions() & QFile::ReadOther);
        for (const QString& made : {dir.filePath("home"), dir.filePath("home/.config"), user})
            QCOMPARE(QFileInfo(made).permissions() & othersWrite, QFile::Permissions());
    }

    // A home that cannot be written (and a closed machine folder): nothing is
    // written, made or reported.
    void neitherStoreServes() {
        TestFolder home;
        if (!home.makeReadOnly())
            QSKIP("no way to keep everyone out of a folder here");
        QTemporaryDir dir;
        XdgAutostartStore store(bytes(dir.filePath("machine")),
                                QFile::encodeName(home.path() + "/.config/autostart"));
        QVERIFY(!store.available());
        QVERIFY(!store.servingFolder());
        store.apply(false, "/opt/v/");
        QVERIFY(!QFileInfo::exists(home.path() + "/.config"));
    }

    void failingWriteRaisesTheUsersText() {
        QTemporaryDir dir;
        XdgAutostartStore store(bytes(dir.path()));
        QDir(dir.path()).mkdir("Velnor.desktop"); // a folder in the entry's place
        QVERIFY(store.available());
        QString message;
        try {
            store.apply(true, "/opt/v/");
        } catch (const Exception& e) {
            message = e.Message;
        }
        QCOMPARE(message, QString("Failed to set data for 'Velnor'"));
    }

    // A save writes the options first; the entry follows only a file that was
    // written, and a store that is not there is never asked to do anything.
    // clang-format off
    void saveKeepsTheEntryBehindTheOptions_data() {
        QTest::addColumn<bool>("folderReadOnly");
        QTest::addColumn<bool>("storeAvailable");
        QTest::addColumn<bool>("entryFails");
        QTest::addColumn<QStringList>("calls");
        QTest::addColumn<QString>("error"); // with <file> for the options file
        QTest::addColumn<bool>("fileWritten");
        QTest::newRow("the file, then the entry") << false << true << false << QStringList{"available", "write"} << "" << true;
        QTest::newRow("an unavailable store stays silent") << false << false << true << QStringList{"available"} << "" << true;
        QTest::newRow("a failed write touches no entry") << true << true << false << QStringList{} << "Unable to write to <file>" << false;
        QTest::newRow("a failed entry comes after the file") << false << true << true << QStringList{"available", "write"}
                                                             << "Failed to set data for 'Velnor'" << true;
    }
    // clang-format on
    void saveKeepsTheEntryBehindTheOptions() {
        QFETCH(bool, folderReadOnly);
        QFETCH(bool, storeAvailable);
        QFETCH(bool, entryFails);
        QFETCH(QStringList, calls);
        QFETCH(QString, error);
        QFETCH(bool, fileWritten);
        const QByteArray old = "[VELNOR]\r\nUser Name=old\r\nAutoRun=0\r\n";
        TestFolder folder;
        QVERIFY(folder.write("Options.ini", old));
        if (folderReadOnly && !folder.makeReadOnly())
            QSKIP("no way to make a folder read-only here");
        SnoopingStore store(folder);
        store.isAvailable = storeAvailable;
        store.failWrites = entryFails;
        Options o;
        o.userName = "new";
        o.autoRun = true;
        QString message;
        try {
            ClientSettings::save(folder.appDir(), o, store);
        } catch (const Exception& e) {
            message = e.Message;
        }
        QCOMPARE(message, error.replace("<file>", folder.file()));
        QCOMPARE(store.calls, calls);
        const QByteArray written = OptionsFile::compose(o);
        QCOMPARE(folder.read(), fileWritten ? written : old);
        // Whenever the entry was touched, the new options already stood in the file.
        for (const QByteArray& atApply : store.fileAtApply)
            QCOMPARE(atApply, written);
        if (calls.contains("write") && !entryFails)
            QCOMPARE(store.entry, Autostart::desktopEntry(folder.appDir()).value_or(QByteArray()));
    }

    void loadReadsTheProgramFoldersFile() {
        TestFolder folder;
        QVERIFY(folder.write("Options.ini", "[VELNOR]\r\nUser Name=stored\r\nMinimize=1\r\n"));
        const Options o = ClientSettings::load(folder.appDir());
        QCOMPARE(o.userName, QString("stored"));
        QVERIFY(o.startMinimized);
        QVERIFY(!o.autoRun);
    }
};

QTEST_GUILESS_MAIN(TestAutostart)
#include "tst_autostart.moc"
