#include "OptionsFile.h"

#include "Exceptions.h"
#include "IniFile.h"
#include "ScramblePassword.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr char kSection[] = "VELNOR";

bool writeAll(int fd, const QByteArray& bytes) {
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

// A new file beside the old one, renamed over it: a crash, a kill or a full disk at
// any moment leaves one of the two whole.
enum class Replace { Done, FolderRefused, Failed };

Replace replaceAtomically(const QByteArray& path, const QByteArray& bytes) {
    QByteArray temp = path + ".tmp-XXXXXX";
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0)
        return errno == EACCES || errno == EPERM ? Replace::FolderRefused : Replace::Failed;
    const bool ok = ::fchmod(fd, 0600) == 0 && writeAll(fd, bytes) && ::fsync(fd) == 0;
    if (::close(fd) != 0 || !ok || ::rename(temp.constData(), path.constData()) != 0) {
        ::unlink(temp.constData());
        return Replace::Failed;
    }
    return Replace::Done;
}

// The folder refuses new files, but the file itself may be writable.
bool rewriteInPlace(const QByteArray& path, const QByteArray& bytes) {
    const int fd = ::open(path.constData(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return false;
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    if (ok) {
        if (st.st_uid == ::geteuid())
            ::fchmod(fd, 0600);
        ok = ::ftruncate(fd, 0) == 0 && writeAll(fd, bytes) && ::fsync(fd) == 0;
    }
    return ::close(fd) == 0 && ok;
}

} // namespace

namespace OptionsFile {

QString pathIn(const QString& appDir) { return appDir + QLatin1String(kFileName); }

Options load(const QString& path) {
    const IniFile ini = IniFile::load(path);
    Options o;
    o.userName = QString::fromUtf8(ini.readString(kSection, "User Name", {}));
    o.password = QString::fromUtf8(scrambled(ini.readString(kSection, "PassWord", {})));
    o.startMinimized = ini.readBool(kSection, "Minimize", false);
    o.autoRun = ini.readBool(kSection, "AutoRun", false);
    return o;
}

QByteArray compose(const Options& o) {
    QByteArray stored = scrambled(o.password.toUtf8());
    // The stored value ends at the first NUL of the scrambled form.
    const qsizetype nul = stored.indexOf('\0');
    if (nul >= 0)
        stored.truncate(nul);
    QByteArray bytes = "[VELNOR]\r\n";
    bytes += IniFile::valueLine("User Name", o.userName.toUtf8());
    bytes += IniFile::valueLine("PassWord", stored);
    bytes += IniFile::valueLine("Minimize", o.startMinimized ? "1" : "0");
    bytes += IniFile::valueLine("AutoRun", o.autoRun ? "1" : "0");
    return bytes;
}

void writeFile(const QString& path, const QByteArray& bytes) {
    const QByteArray native = QFile::encodeName(path);
    // A file the user has made read-only is not replaced behind their back.
    if (::access(native.constData(), F_OK) == 0 && ::access(native.constData(), W_OK) != 0)
        throw Exception(QStringLiteral("Unable to write to ") + path);
    const Replace r = replaceAtomically(native, bytes);
    // Only a folder that refuses new files falls back to writing in place: after any
    // other failure (a full disk) the old file must stay as it is.
    if (r == Replace::Done || (r == Replace::FolderRefused && rewriteInPlace(native, bytes)))
        return;
    throw Exception(QStringLiteral("Unable to write to ") + path);
}

void save(const QString& path, const Options& options) { writeFile(path, compose(options)); }

} // namespace OptionsFile
