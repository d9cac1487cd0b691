#include "settings/AtomicFile.h"

#include <QRandomGenerator>

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <optional>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr char kTempSuffix[] = ".tmp-";
constexpr int kTempRandom = 6; // the XXXXXX of mkostemp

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

QByteArray nameOf(const QByteArray& path) { return path.mid(path.lastIndexOf('/') + 1); }

enum class Replace { Done, FolderRefused, Vanished, Failed };

bool refusedByTheFolder(int error) { return error == EACCES || error == EPERM || error == EROFS; }

// A name for the temporary file, unused at the moment it is tried.
QByteArray randomTempName(const QByteArray& path) {
    static const char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    QByteArray name = path + kTempSuffix;
    for (int i = 0; i < kTempRandom; ++i)
        name += kLetters[QRandomGenerator::global()->bounded(int(sizeof kLetters - 1))];
    return name;
}

// Moves a filled, synced and locked temporary file over `path`, and lets it go.
Replace finish(int fd, const QByteArray& temp, const QByteArray& path) {
    const int renamed = ::rename(temp.constData(), path.constData());
    const int renameError = errno;
    const bool closed = ::close(fd) == 0;
    if (renamed == 0 && closed)
        return Replace::Done;
    ::unlink(temp.constData());
    return renamed != 0 && renameError == ENOENT ? Replace::Vanished : Replace::Failed;
}

// The file is made without a name, locked, filled and synced, and only then given
// the temporary name that the rename moves over `path`: a cleaner that sees the
// name always finds it locked, and a write killed before that leaves nothing behind.
// Nothing when the file system cannot make nameless files.
std::optional<Replace> replaceNameless(const QByteArray& path, const QByteArray& bytes,
                                       mode_t mode) {
    const int fd =
        ::open(AtomicFile::folderOf(path).constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (fd < 0) {
        if (refusedByTheFolder(errno))
            return Replace::FolderRefused;
        return std::nullopt;
    }
    ::flock(fd, LOCK_EX);
    if (::fchmod(fd, mode) != 0 || !writeAll(fd, bytes) || ::fsync(fd) != 0) {
        ::close(fd);
        return Replace::Failed;
    }
    // linkat through /proc needs no privilege, unlike AT_EMPTY_PATH.
    const QByteArray self = "/proc/self/fd/" + QByteArray::number(fd);
    for (int attempt = 0; attempt < 16; ++attempt) {
        const QByteArray temp = randomTempName(path);
        if (::linkat(AT_FDCWD, self.constData(), AT_FDCWD, temp.constData(), AT_SYMLINK_FOLLOW) ==
            0)
            return finish(fd, temp, path);
        if (errno != EEXIST) {
            const int error = errno;
            ::close(fd);
            // No /proc, or a file system that cannot link: the named way still works.
            if (error == ENOENT || error == EXDEV || error == EOPNOTSUPP || error == EPERM)
                return std::nullopt;
            return refusedByTheFolder(error) ? Replace::FolderRefused : Replace::Failed;
        }
    }
    ::close(fd);
    return Replace::Failed;
}

// Where nameless files cannot be made: a named temporary file, locked at once.
Replace replaceNamed(const QByteArray& path, const QByteArray& bytes, mode_t mode) {
    QByteArray temp = path + kTempSuffix + QByteArray(kTempRandom, 'X');
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0)
        return refusedByTheFolder(errno) ? Replace::FolderRefused : Replace::Failed;
    // The lock tells a later cleaner that this file is still being written; it
    // goes with the descriptor, also when the process is killed.
    ::flock(fd, LOCK_EX);
    if (::fchmod(fd, mode) != 0 || !writeAll(fd, bytes) || ::fsync(fd) != 0) {
        ::close(fd);
        ::unlink(temp.constData());
        return Replace::Failed;
    }
    return finish(fd, temp, path);
}

Replace replace(const QByteArray& path, const QByteArray& bytes, mode_t mode) {
    if (const std::optional<Replace> r = replaceNameless(path, bytes, mode))
        return *r;
    return replaceNamed(path, bytes, mode);
}

// The folder refuses new files, but the file itself may be writable.
bool rewriteInPlace(const QByteArray& path, const QByteArray& bytes, mode_t mode) {
    const int fd = ::open(path.constData(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0)
        return false;
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    if (ok) {
        // Where the owner may: a file that others could read or change is closed
        // before the secret goes into it. Where it stays open to readings that
        // `mode` does not grant (another owner's file), nothing goes into it.
        ::fchmod(fd, mode);
        ok = ::fstat(fd, &st) == 0 && (st.st_mode & ~mode & (S_IRGRP | S_IROTH)) == 0;
    }
    if (ok)
        ok = ::ftruncate(fd, 0) == 0 && writeAll(fd, bytes) && ::fsync(fd) == 0;
    return ::close(fd) == 0 && ok;
}

// The temporary files beside `path` that no running write holds: an earlier write
// that was killed or crashed left them.
void removeLeftovers(const QByteArray& path) {
    const QByteArray folder = AtomicFile::folderOf(path);
    const QByteArray prefix = nameOf(path) + kTempSuffix;
    DIR* dir = ::opendir(folder.constData());
    if (!dir)
        return;
    const int dirFd = ::dirfd(dir);
    while (const dirent* entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (!name.startsWith(prefix) || name.size() != prefix.size() + kTempRandom)
            continue;
        const int fd =
            ::openat(dirFd, entry->d_name, O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
        if (fd < 0)
            continue;
        struct stat held {
        }, named{};
        // Unlocked means that its writer is gone; the same inode means that the name
        // still belongs to the file whose lock we hold.
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &held) == 0 &&
            ::fstatat(dirFd, entry->d_name, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISREG(named.st_mode) && held.st_ino == named.st_ino && held.st_dev == named.st_dev)
            ::unlinkat(dirFd, entry->d_name, 0);
        ::close(fd);
    }
    ::closedir(dir);
}

// The file (not a link to one) already holds exactly `bytes`: a write would change
// nothing, so none is made, and nothing can be refused. Its mode is set where its
// owner may.
bool holdsAlready(const QByteArray& path, const QByteArray& bytes, mode_t mode) {
    // One byte more than `bytes`: a longer file is not the same.
    if (AtomicFile::readRegular(path, bytes.size() + 1, false) != bytes || bytes.isEmpty())
        return false;
    struct stat st {};
    if (::lstat(path.constData(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 07777) != mode)
        ::chmod(path.constData(), mode);
    return true;
}

} // namespace

namespace AtomicFile {

QByteArray readRegular(const QByteArray& path, qsizetype maxBytes, bool followLinks) {
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY |
                                                (followLinks ? 0 : O_NOFOLLOW));
    if (fd < 0)
        return {};
    QByteArray bytes;
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        bytes.resize(maxBytes);
        qsizetype got = 0;
        while (got < maxBytes) {
            const ssize_t n = ::read(fd, bytes.data() + got, size_t(maxBytes - got));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            got += n;
        }
        bytes.truncate(got);
    }
    ::close(fd);
    return bytes;
}

bool writeAtomically(const QByteArray& path, const QByteArray& bytes, mode_t mode) {
    // What an earlier, interrupted write left behind goes first, also where nothing
    // else is written: each holds a copy of what the file was to hold.
    removeLeftovers(path);
    if (holdsAlready(path, bytes, mode))
        return true;
    // A file the user has made read-only is not replaced behind their back.
    if (::access(path.constData(), F_OK) == 0 && ::access(path.constData(), W_OK) != 0)
        return false;
    Replace r = replace(path, bytes, mode);
    if (r == Replace::Vanished)
        r = replace(path, bytes, mode);
    if (r == Replace::Done)
        return true;
    // Only a folder that refuses new files falls back to writing in place: after any
    // other failure (a full disk) the old file must stay as it is.
    return r == Replace::FolderRefused && rewriteInPlace(path, bytes, mode);
}

QByteArray folderOf(const QByteArray& path) {
    const qsizetype from = path.size() > 1 && path.endsWith('/') ? path.size() - 2 : -1;
    const qsizetype slash = path.lastIndexOf('/', from);
    if (slash < 0)
        return ".";
    return slash == 0 ? QByteArray("/") : path.left(slash);
}

} // namespace AtomicFile
