// Where one user's copies of a program folder meet: folders that the user's identity
// names, whatever the environment says, each where only the user could have made it
// and may enter it, with a lock file per program folder inside. The runtime folder
// found by uid (/run/user/UID/velnor), a folder under the home from the user
// database (~/.cache/velnor; the home or its .cache may be a link where the way to
// what it names is root's or the user's alone), and one named for the uid in /tmp
// (/tmp/velnor-UID), which is there before a login, after the last one, and with no
// home or user entry. Only system calls: it runs before any application object.
#pragma once

#include "ground/Descriptor.h"

#include <QByteArray>

#include <sys/types.h>
#include <vector>

namespace MeetingPlaces {

// A folder where this user's copies meet, and how to find it again.
struct Place {
    enum class Kind { Runtime, Home, Shared };
    Kind kind = Kind::Runtime;
    QByteArray base;   // the runtime folder, the home, or the system's shared folder
    QByteArray path;   // the meeting folder itself
    Descriptor folder; // its descriptor; none where it cannot be had (yet)
};

// The place of one kind from its base folder, its folder none where it cannot be had.
Place seekPlace(Place::Kind kind, const QByteArray& base);
// The places where the copies of user `uid` meet: the runtime folder of that uid,
// the home that the user database gives it, and a folder of the user's in /tmp,
// each with its folder where it can be had now (none where not: taken later).
std::vector<Place> placesOf(uid_t uid);
// The same from the folders (an empty one is not sought): `runtimeDir` where it is
// the user's own and 0700 (its velnor folder made private); .cache/velnor under
// `home` where every step is the user's own and writable by nobody else (made
// where missing; the home or .cache may be a link where the way to what it names
// is root's or the user's alone); velnor-UID in `shared` where the user made it
// and `shared` is sticky (as /tmp is) or the user's alone.
std::vector<Place> seekPlaces(const QByteArray& runtimeDir, const QByteArray& home,
                              const QByteArray& shared = {});
// Only those that can be had now.
std::vector<Place> openPlaces(const QByteArray& runtimeDir, const QByteArray& home,
                              const QByteArray& shared = {});
// The name of a program folder's lock and socket, from its identity.
QByteArray nameFor(unsigned long long device, unsigned long long inode);
// The lock file `name` in the meeting folder `folder`: a plain file of the user's
// own, or none.
Descriptor openLock(int folder, const QByteArray& name);
// The inode of `name` in `folder` (not followed), or of `fd`; 0 where none.
ino_t inodeAt(int folder, const QByteArray& name);
ino_t inodeOf(int fd);
// The folder above `path`.
QByteArray parentOf(const QByteArray& path);

} // namespace MeetingPlaces
