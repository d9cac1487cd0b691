// The one writer for files that must survive a crash, the options file and the
// autostart entry, and the one reader that never waits on what stands in their
// place. Paths are bytes, as the file system keeps them.
#pragma once

#include <QByteArray>

#include <sys/types.h>

namespace AtomicFile {

// Writes `bytes` to a new file beside `path` and renames it over `path`, so that a
// crash, a kill or a full disk at any moment leaves one of the two whole. Temporary
// files that an earlier, interrupted write of the same path left behind go first.
// Only where the folder refuses new files is an existing, writable file rewritten in
// place. A file that the user has made read-only is left alone. The file ends with
// `mode` wherever the owner may set it. False on failure, with the old file as it was.
// A file that already holds `bytes` is left as it stands (its time too): true, also
// where it could not be written.
bool writeAtomically(const QByteArray& path, const QByteArray& bytes, mode_t mode);

// Up to `maxBytes` of the regular file at `path`, by an open that never waits: a
// FIFO, a device or a folder at its place (or, with `followLinks` false, a symlink)
// reads as nothing, at once.
QByteArray readRegular(const QByteArray& path, qsizetype maxBytes, bool followLinks = true);

// The folder that holds `path` (a file, or a folder with or without its trailing
// "/"): "/" for what lies at the top, "." for a bare name.
QByteArray folderOf(const QByteArray& path);

} // namespace AtomicFile
