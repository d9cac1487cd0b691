// The autostart entry: its exact bytes, Exec quoting that names exactly one file,
// and the store's rules on a real folder.
#include "AutostartStore.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <sys/mount.h>
#include <unistd.h>

namespace {

QByteArray execValue(const QByteArray& entry) {
    for (const QByteArray& line : entry.split('\n'))
        if (line.startsWith("Exec="))
            return line.mid(5);
    return {};
}

} // namespace

class TestAutostart : public QObject {
    Q_OBJECT

private slots:
    void entryBytes() {
        QCOMPARE(Autostart::desktopEntry("/opt/velnor/"),
                 QByteArray("[Desktop Entry]\n"
                            "Type=Application\n"
                            "Name=Velnor Client\n"
                            "Comment=Keeps a dynamic DNS name up to date\n"
                            "Exec=\"/opt/velnor/velnor\"\n"
                            "Terminal=false\n"
                            "Categories=Network;\n"));
    }

    void awkwardPaths_data() {
        QTest::addColumn<QString>("appDir");
        QTest::addColumn<QByteArray>("exec");
        QTest::newRow("plain") << "/opt/velnor/" << QByteArray("\"/opt/velnor/velnor\"");
        QTest::newRow("blank") << "/home/a b/" << QByteArray("\"/home/a b/velnor\"");
        QTest::newRow("double quote") << "/x\"y/" << QByteArray("\"/x\\\\\"y/velnor\"");
        QTest::newRow("single quote") << "/x'y/" << QByteArray("\"/x'y/velnor\"");
        QTest::newRow("dollar") << "/x$HOME/" << QByteArray("\"/x\\\\$HOME/velnor\"");
        QTest::newRow("backslash") << "/x\\y/" << QByteArray("\"/x\\\\\\\\y/velnor\"");
        QTest::newRow("percent") << "/x%f/" << QByteArray("\"/x%%f/velnor\"");
        QTest::newRow("backtick") << "/x`id`/" << QByteArray("\"/x\\\\`id\\\\`/velnor\"");
        QTest::newRow("utf-8") << QString::fromUtf8("/tmp/ø å/") << QByteArray("\"/tmp/\xc3\xb8 \xc3\xa5/velnor\"");
        QTest::newRow("all at once") << "/a b\"c$d\\e%f`g;h&i|j/" << QByteArray();
    }
    void awkwardPaths() {
        QFETCH(QString, appDir);
        QFETCH(QByteArray, exec);
        const QByteArray entry = Autostart::desktopEntry(appDir);
        if (!exec.isEmpty())
            QCOMPARE(execValue(entry), exec);
        QCOMPARE(Autostart::unquoteExecArgument(execValue(entry)), appDir + "velnor");

        const QString validator = QStandardPaths::findExecutable("desktop-file-validate");
        if (validator.isEmpty())
            QSKIP("desktop-file-validate is not installed");
        QTemporaryDir dir;
        QFile f(dir.filePath("Velnor.desktop"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(entry);
        f.close();
        QProcess p;
        p.start(validator, {f.fileName()});
        QVERIFY(p.waitForFinished(10000));
        const QByteArray out = p.readAllStandardOutput() + p.readAllStandardError();
        QVERIFY2(p.exitCode() == 0 && !out.contains("error"), out.constData());
    }

    void tickedWritesClearRemoves() {
        QTemporaryDir dir;
        XdgAutostartStore store(dir.path());
        QFile other(dir.filePath("other.desktop"));
        QVERIFY(other.open(QIODevice::WriteOnly));
        other.write("[Desktop Entry]\nName=Other\n");
        other.close();
        QVERIFY(store.open());
        QVERIFY(store.write(Autostart::desktopEntry("/opt/v/")));
        QFile entry(dir.filePath("Velnor.desktop"));
        QVERIFY(entry.open(QIODevice::ReadOnly));
        QCOMPARE(entry.readAll(), Autostart::desktopEntry("/opt/v/"));
        QCOMPARE(QFileInfo(entry).permissions() & QFileDevice::ReadOther, QFileDevice::ReadOther);
        QVERIFY(store.write(Autostart::desktopEntry("/opt/w/")));
        store.remove();
        QVERIFY(!QFile::exists(dir.filePath("Velnor.desktop")));
        store.remove(); // an absent entry is fine
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"other.desktop"});
        QVERIFY(other.open(QIODevice::ReadOnly));
        QCOMPARE(other.readAll(), QByteArray("[Desktop Entry]\nName=Other\n"));
    }

    void missingFolderIsNeverCreated() {
        QTemporaryDir dir;
        XdgAutostartStore store(dir.filePath("autostart"));
        QVERIFY(!store.open());
        QVERIFY(!QFileInfo::exists(dir.filePath("autostart")));
    }

    void folderTheUserMayNotChangeIsClosed() {
        QTemporaryDir dir;
        const QString folder = dir.filePath("ro");
        QDir().mkpath(folder);
        bool mounted = false;
        if (::geteuid() == 0) {
            if (::mount("tmpfs", QFile::encodeName(folder), "tmpfs", MS_RDONLY, "size=16k") != 0)
                QSKIP("root cannot be kept out of a folder here");
            mounted = true;
        } else {
            QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        }
        XdgAutostartStore store(folder);
        const bool open = store.open();
        if (mounted)
            ::umount2(QFile::encodeName(folder), MNT_DETACH);
        QVERIFY(!open);
    }

    void failingWriteReportsFailure() {
        QTemporaryDir dir;
        XdgAutostartStore store(dir.path());
        QDir(dir.path()).mkdir("Velnor.desktop"); // a folder in the entry's place
        QVERIFY(store.open());
        QVERIFY(!store.write(Autostart::desktopEntry("/opt/v/")));
        QCOMPARE(Autostart::failedToSetText(), QString("Failed to set data for 'Velnor'"));
    }
};

QTEST_GUILESS_MAIN(TestAutostart)
#include "tst_autostart.moc"
