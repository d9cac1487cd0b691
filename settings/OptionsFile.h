// Options.ini: what the window keeps from one run to the next, and a save that
// leaves either the old file or the new one whole, whatever happens during it.
#pragma once

#include <QByteArray>
#include <QString>

struct Options {
    QString userName;
    QString password;
    bool startMinimized = false;
    bool autoRun = false;
};

namespace OptionsFile {

inline constexpr char kFileName[] = "Options.ini";

// Paths are the file system's bytes, so a folder whose name is not UTF-8 works too.
QByteArray pathIn(const QByteArray& appDir);
// The missing parts read as their defaults.
Options load(const QByteArray& path);
// Exactly the five lines, each ended by CR LF.
QByteArray compose(const Options& options);
// Raises Exception "Unable to write to <path>" and leaves the old file as it was,
// also when a value would not stay on its line.
void save(const QByteArray& path, const Options& options);

// A stored name or password as text: one line (up to the first CR, LF or NUL), read
// as UTF-8, or as Windows-1252 where it is not valid UTF-8, so that a value from
// an older or hand-made file keeps every character.
QString decodeStoredText(const QByteArray& bytes);

} // namespace OptionsFile
