#include "start/MeetingPlaces.h"

#include <QByteArray>
#include <QList>

#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace MeetingPlaces {

namespace {

bool ownFolder(const struct stat& st) { return S_ISDIR(st.st_mode) && st.st_uid == ::geteuid(); }

// Only the user may enter it: owned by the user, mode 0700.
bool isPrivate(int fd) {
    struct stat st {};
    return ::fstat(fd, &st) == 0 && ownFolder(st) && (st.st_mode & 07777) == 0700;
}

// A folder of the user's own that nobody else may write into: the folder itself,
// opened without following a link at the last step; made 0700 where missing.
int openOwnFolder(int at, const char* name, bool make) {
    // The umask may have taken the owner's own bits from a folder just made; only
    // the user can write where it was made, so it is still the one made.
    if (make && ::mkdirat(at, name, 0700) == 0)
        ::fchmodat(at, name, 0700, 0);
    const int fd = ::openat(at, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return -1;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !ownFolder(st) || (st.st_mode & (S_IWGRP | S_IWOTH))) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// The meeting folder inside a folder of the user's own: made where missing, and
// private to the user whatever it was.
int openMeetingFolder(int at, const char* name) {
    const int fd = openOwnFolder(at, name, true);
    if (fd >= 0 && !isPrivate(fd))
        ::fchmod(fd, 0700);
    if (fd >= 0 && !isPrivate(fd)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Root's or the user's, and writable by nobody else.
bool keptByTheUser(const struct stat& st) {
    return S_ISDIR(st.st_mode) && (st.st_uid == 0 || st.st_uid == ::geteuid()) &&
           !(st.st_mode & (S_IWGRP | S_IWOTH));
}

// A folder on the way to another: kept by the user, or sticky (as /tmp is), where
// others may add names but never move or remove what is not theirs.
bool onASafeWay(const struct stat& st) {
    return S_ISDIR(st.st_mode) && (st.st_uid == 0 || st.st_uid == ::geteuid()) &&
           (!(st.st_mode & (S_IWGRP | S_IWOTH)) || (st.st_mode & S_ISVTX));
}

// The folder that `path` names through its links, where nobody but the user and root
// could have put it there or could change the way to it: every folder from the root
// down is root's or the user's and writable by nobody else (the rule OpenSSH holds
// its files to) or sticky, and the last is the user's own and writable by nobody else.
int openByASafeWay(const QByteArray& path) {
    char resolved[PATH_MAX];
    if (!::realpath(path.constData(), resolved))
        return -1;
    int fd = ::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0 || !onASafeWay(st)) {
        if (fd >= 0)
            ::close(fd);
        return -1;
    }
    for (const QByteArray& step : QByteArray(resolved).split('/')) {
        if (step.isEmpty())
            continue;
        // No link on the way now: one that came since is somebody's doing.
        const int next =
            ::openat(fd, step.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        ::close(fd);
        fd = next;
        if (fd < 0 || ::fstat(fd, &st) != 0 || !onASafeWay(st)) {
            if (fd >= 0)
                ::close(fd);
            return -1;
        }
    }
    if (!ownFolder(st) || (st.st_mode & (S_IWGRP | S_IWOTH))) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// `name` in `at` is a link of the user's own.
bool ownLinkAt(int at, const char* name) {
    struct stat st {};
    return ::fstatat(at, name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode) &&
           st.st_uid == ::geteuid();
}

} // namespace

Place seekPlace(Place::Kind kind, const QByteArray& base) {
    using Kind = Place::Kind;
    Place place{kind, base, {}, {}};
    if (!base.startsWith('/'))
        return place;
    if (kind == Kind::Runtime) {
        place.path = base + "/velnor";
        const int runtime = ::open(base.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (runtime < 0)
            return place;
        if (isPrivate(runtime))
            place.folder = Descriptor(openMeetingFolder(runtime, "velnor"));
        ::close(runtime);
    } else if (kind == Kind::Home) {
        // The home or its cache may be a link (a cache moved to another disk), where
        // the way to what it names is the user's alone.
        int home = openOwnFolder(AT_FDCWD, base.constData(), false);
        if (home < 0)
            home = openByASafeWay(base);
        int cache = home < 0 ? -1 : openOwnFolder(home, ".cache", true);
        if (cache < 0 && home >= 0 && ownLinkAt(home, ".cache"))
            cache = openByASafeWay(base + "/.cache");
        place.folder = Descriptor(cache < 0 ? -1 : openMeetingFolder(cache, "velnor"));
        for (const int fd : {home, cache})
            if (fd >= 0)
                ::close(fd);
        place.path = base + "/.cache/velnor";
    } else {
        // The system's shared folder, there for every user at every moment (no login,
        // no home): a folder named for the user, which only the user may have made.
        // Another user who made it first keeps this place from the user, and the
        // others still serve; the sticky bit keeps anyone else from moving it.
        const QByteArray name = "velnor-" + QByteArray::number(::geteuid());
        const int shared = ::open(base.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        struct stat st {};
        if (shared >= 0 && ::fstat(shared, &st) == 0 &&
            ((st.st_mode & S_ISVTX) || keptByTheUser(st)))
            place.folder = Descriptor(openMeetingFolder(shared, name.constData()));
        if (shared >= 0)
            ::close(shared);
        place.path = base + '/' + name;
    }
    return place;
}

QByteArray parentOf(const QByteArray& path) {
    const qsizetype slash = path.lastIndexOf('/');
    return slash <= 0 ? QByteArray("/") : path.left(slash);
}

Descriptor openLock(int folder, const QByteArray& name) {
    for (int attempt = 0; attempt < 2; ++attempt) {
        Descriptor fd(
            ::openat(folder, name.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
        struct stat st {};
        if (fd.valid() && ::fstat(fd.get(), &st) == 0 && S_ISREG(st.st_mode) &&
            st.st_uid == ::geteuid())
            return fd;
        if (fd.valid())
            return {};
        if (errno == ELOOP)
            ::unlinkat(folder, name.constData(), 0);
        else if (errno == EISDIR)
            ::unlinkat(folder, name.constData(), AT_REMOVEDIR);
        else
            return {};
    }
    return {};
}

ino_t inodeAt(int folder, const QByteArray& name) {
    struct stat st {};
    return ::fstatat(folder, name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 ? st.st_ino : 0;
}

ino_t inodeOf(int fd) {
    struct stat st {};
    return ::fstat(fd, &st) == 0 ? st.st_ino : 0;
}

QByteArray nameFor(unsigned long long device, unsigned long long inode) {
    return "velnor-" + QByteArray::number(device, 16) + '-' + QByteArray::number(inode, 16);
}

std::vector<Place> seekPlaces(const QByteArray& runtimeDir, const QByteArray& home,
                              const QByteArray& shared) {
    std::vector<Place> places;
    for (const auto& [kind, base] :
         {std::pair{Place::Kind::Runtime, runtimeDir}, std::pair{Place::Kind::Home, home},
          std::pair{Place::Kind::Shared, shared}})
        if (!base.isEmpty())
            places.push_back(seekPlace(kind, base));
    return places;
}

std::vector<Place> openPlaces(const QByteArray& runtimeDir, const QByteArray& home,
                              const QByteArray& shared) {
    std::vector<Place> places = seekPlaces(runtimeDir, home, shared);
    std::erase_if(places, [](const Place& p) { return !p.folder.valid(); });
    return places;
}

std::vector<Place> placesOf(uid_t uid) {
    QByteArray home;
    passwd entry{};
    passwd* found = nullptr;
    char buffer[4096];
    if (::getpwuid_r(uid, &entry, buffer, sizeof buffer, &found) == 0 && found && found->pw_dir)
        home = found->pw_dir;
    return seekPlaces("/run/user/" + QByteArray::number(uid), home, "/tmp");
}

} // namespace MeetingPlaces
