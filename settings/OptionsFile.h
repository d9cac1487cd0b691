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
// The same from a file's bytes.
Options parse(const QByteArray& bytes);
// Exactly the five lines, each ended by CR LF.
QByteArray compose(const Options& options);
// Raises Exception "Unable to write to <path>" and leaves the old file as it was,
// also when a value would not stay on its line, and when the file is larger than
// load() reads: what was never read is never replaced.
void save(const QByteArray& path, const Options& options);

// A stored name or password as text: one line (up to the first CR, LF or NUL), each
// well-formed UTF-8 sequence as its character and every other byte on its own as
// Windows-1252, so that an older or hand-made file keeps every character and one
// stray byte changes nothing around it. `cut` says that the reading cap ended the
// value: a character that it cut in two is dropped. The text is at most what a save
// stores again unchanged, kMaxValue bytes of UTF-8, ended at a character.
QString decodeStoredText(const QByteArray& bytes, bool cut = false);
// The longest start of `text` whose UTF-8 form fits `maxBytes`, ended at a character.
QString fitToBytes(const QString& text, qsizetype maxBytes);

} // namespace OptionsFile
