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

QString pathIn(const QString& appDir);
// The missing parts read as their defaults.
Options load(const QString& path);
// Exactly the five lines, each ended by CR LF.
QByteArray compose(const Options& options);
// Raises Exception "Unable to write to <path>" and leaves the old file as it was.
void save(const QString& path, const Options& options);
// The bytes as they are, into a file of mode 0600, atomically where the folder allows.
void writeFile(const QString& path, const QByteArray& bytes);

} // namespace OptionsFile
