// Broken and hostile options files against the real window: each row gives what
// the user sees and checks that the settings that were there before are intact.
#include "Tfrm_client.h"
#include "VelnorApplication.h"
#include "support/FakeAutostartStore.h"
#include "support/FakeInterfaceList.h"
#include "support/ModalCloser.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QByteArray kOld = "[VELNOR]\r\nUser Name=previous\r\nPassWord=\x97\x94\r\nMinimize=0\r\nAutoRun=1\r\n";

QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

bool writeBytes(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

// The program's folder, in the state that a row asks for.
class Folder {
public:
    Folder() { m_path = m_dir.path() + "/app"; QDir().mkpath(m_path); }
    ~Folder() {
        for (auto it = m_mounts.rbegin(); it != m_mounts.rend(); ++it)
            ::umount2(it->constData(), MNT_DETACH);
        ::chmod(QFile::encodeName(m_path), 0755);
    }
    QString path() const { return m_path; }
    QString options() const { return m_path + "/Options.ini"; }

    bool mountTmpfs(const char* size) {
        if (::mount("tmpfs", QFile::encodeName(m_path), "tmpfs", 0, size) != 0)
            return false;
        m_mounts << QFile::encodeName(m_path);
        return true;
    }
    bool remountReadOnly(const QString& what) {
        const QByteArray p = QFile::encodeName(what);
        if (what != m_path) {
            if (::mount(p, p, nullptr, MS_BIND, nullptr) != 0)
                return false;
            m_mounts << p;
        }
        return ::mount(nullptr, p, nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) == 0;
    }

private:
    QTemporaryDir m_dir;
    QString m_path;
    QList<QByteArray> m_mounts;
};

struct Outcome {
    QString box;    // the error box's text, if one showed
    QString status; // the status line after the save
    QString loadedName;
};

// Starts the window on the folder, changes the name, closes it (which saves).
Outcome runWindow(const QString& folder) {
    FakeInterfaceList interfaces;
    FakeAutostartStore autostart;
    ClientEnvironment env;
    env.updateHost = "127.0.0.1";
    env.port = 1;
    env.appDir = QFile::encodeName(folder + '/');
    env.interfaces = &interfaces;
    env.autostart = &autostart;
    Outcome o;
    ModalCloser closer;
    Tfrm_client w(env);
    o.loadedName = w.EditName->text();
    w.EditName->setText("changed");
    VelnorApplication::guarded([&] { w.FormDestroy(); });
    o.box = closer.texts.value(0);
    o.status = w.LabelStatus->text();
    return o;
}

bool root() { return ::geteuid() == 0; }

} // namespace

class TestFileFaults : public QObject {
    Q_OBJECT

private slots:
    void programFolderReadOnly() {
        Folder f;
        if (root() ? !(f.mountTmpfs("size=64k") && writeBytes(f.options(), kOld) && f.remountReadOnly(f.path()))
                   : !(writeBytes(f.options(), kOld) && ::chmod(QFile::encodeName(f.path()), 0555) == 0 &&
                       ::chmod(QFile::encodeName(f.options()), 0444) == 0))
            QSKIP("cannot make a read-only folder here");
        const Outcome o = runWindow(f.path());
        QCOMPARE(o.loadedName, QString("previous"));
        QCOMPARE(o.box, "Unable to write to " + f.options() + ".");
        QVERIFY(o.status != "Configuration Saved");
        QCOMPARE(readAll(f.options()), kOld);
    }

    void programFolderReadOnlyButFileWritable() {
        Folder f;
        if (root() || !writeBytes(f.options(), kOld) || ::chmod(QFile::encodeName(f.path()), 0555) != 0)
            QSKIP("root may create files in every folder");
        const Outcome o = runWindow(f.path());
        QCOMPARE(o.box, QString());
        QCOMPARE(o.status, QString("Configuration Saved"));
        QVERIFY(readAll(f.options()).contains("User Name=changed\r\n"));
    }

    void optionsFileReadOnly() {
        Folder f;
        QVERIFY(writeBytes(f.options(), kOld));
        if (root() ? !f.remountReadOnly(f.options()) : ::chmod(QFile::encodeName(f.options()), 0444) != 0)
            QSKIP("cannot make a read-only file here");
        const Outcome o = runWindow(f.path());
        QCOMPARE(o.box, "Unable to write to " + f.options() + ".");
        QCOMPARE(readAll(f.options()), kOld);
    }

    void optionsFileIsAFolder() {
        Folder f;
        QVERIFY(QDir(f.path()).mkdir("Options.ini"));
        QVERIFY(writeBytes(f.options() + "/inside", "kept"));
        const Outcome o = runWindow(f.path());
        QCOMPARE(o.loadedName, QString());
        QCOMPARE(o.box, "Unable to write to " + f.options() + ".");
        QCOMPARE(readAll(f.options() + "/inside"), QByteArray("kept"));
    }

    void danglingSymlinkIsReplacedByTheFile() {
        Folder f;
        QVERIFY(QFile::link(f.path() + "/nowhere/target.ini", f.options()));
        const Outcome o = runWindow(f.path());
        QCOMPARE(o.status, QString("Configuration Saved"));
        QVERIFY(!QFileInfo(f.options()).isSymLink());
        QVERIFY(readAll(f.options()).contains("User Name=changed\r\n"));
        QVERIFY(!QFileInfo::exists(f.path() + "/nowhere"));
    }

    void oddFilesLoadAndASaveCleansThem_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("name");
        QTest::newRow("NUL byte") << QByteArray("[VELNOR]\r\nUser Name=prev\0ious\r\n", 31) << "prev";
        QTest::newRow("CR-only line ends") << QByteArray("[VELNOR]\rUser Name=previous\r") << "";
        QTest::newRow("UTF-8 mark") << QByteArray("\xEF\xBB\xBF[VELNOR]\r\nUser Name=previous\r\n") << "previous";
        QTest::newRow("binary garbage") << QByteArray("\x01\xff[\x00=\n=\n[VELNOR\n=x\n", 16) << "";
    }
    void oddFilesLoadAndASaveCleansThem() {
        QFETCH(QByteArray, content);
        QFETCH(QString, name);
        Folder f;
        QVERIFY(writeBytes(f.options(), content));
        const Outcome o = runWindow(f.path());
        QCOMPARE(o.loadedName, name);
        QCOMPARE(o.status, QString("Configuration Saved"));
        QCOMPARE(readAll(f.options()), QByteArray("[VELNOR]\r\nUser Name=changed\r\nPassWord=\r\nMinimize=0\r\nAutoRun=0\r\n"));
    }

    void fullDiskKeepsTheOldFile() {
        Folder f;
        if (!root() || !f.mountTmpfs("size=16k"))
            QSKIP("no small file system can be mounted here");
        QVERIFY(writeBytes(f.options(), kOld));
        // Fill what is left.
        QFile filler(f.path() + "/filler");
        QVERIFY(filler.open(QIODevice::WriteOnly));
        const QByteArray block(1024, 'f');
        while (filler.write(block) == block.size() && filler.flush()) {
        }
        filler.close();
        const Outcome o = runWindow(f.path());
        QCOMPARE(o.box, "Unable to write to " + f.options() + ".");
        QCOMPARE(readAll(f.options()), kOld);
        // No temporary file is left behind.
        QStringList left = QDir(f.path()).entryList(QDir::Files | QDir::Hidden);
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
