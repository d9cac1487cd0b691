#include "AutostartStore.h"

#include "AtomicFile.h"
#include "Exceptions.h"

#include <QStringDecoder>

#include <sys/stat.h>
#include <unistd.h>

bool XdgAutostartStore::available() {
    struct stat st {};
    // Never created: a missing folder means this desktop has no such store.
    return ::stat(m_folder.constData(), &st) == 0 && S_ISDIR(st.st_mode) &&
           ::access(m_folder.constData(), W_OK | X_OK) == 0;
}

QByteArray XdgAutostartStore::entryPath() const {
    return (m_folder.endsWith('/') ? m_folder : m_folder + '/') + kEntryName;
}

void XdgAutostartStore::apply(bool enabled, const QByteArray& appDir) {
    if (!enabled) {
        ::unlink(entryPath().constData());
        return;
    }
    const std::optional<QByteArray> entry = Autostart::desktopEntry(appDir);
    if (!entry)
        return;
    // Every user's session reads the machine-wide entry.
    if (!AtomicFile::writeAtomically(entryPath(), *entry, 0644))
        throw Exception(Autostart::failedToSetText());
}

namespace Autostart {

namespace {

// Inside double quotes the Exec rules escape ", `, $ and \ with a backslash; the
// string rules of the file then escape every backslash once more.
QByteArray quotedArgument(const QString& argument) {
    QByteArray quoted;
    for (const char c : argument.toUtf8()) {
        switch (c) {
        case '"':
        case '`':
        case '$':
            quoted += "\\\\";
            quoted += c;
            break;
        case '\\':
            quoted += "\\\\\\\\";
            break;
        case '%':
            quoted += "%%";
            break;
        default:
            quoted += c;
        }
    }
    return '"' + quoted + '"';
}

} // namespace

QByteArray execValue(const QString& program) {
    const QByteArray quoted = quotedArgument(program);
    // GLib checks that the program exists before it expands "%%", so a path with a
    // "%" would never start there: a program found on every PATH takes the expanded
    // one and runs it as it is. Not env, which takes a path with "=" for a variable
    // to set; not sh -c, whose "$0" the systemd autostart generator escapes wrongly.
    return program.contains(u'%') ? "nice -n 0 " + quoted : quoted;
}

QByteArray tryExecValue(const QString& program) {
    // A plain string: only the backslash has an escape of its own.
    return program.toUtf8().replace('\\', "\\\\");
}

std::optional<QByteArray> desktopEntry(const QByteArray& appDir) {
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString dir = utf8(appDir);
    // An entry is UTF-8 text of single lines: a path that is neither cannot be named.
    if (utf8.hasError())
        return std::nullopt;
    for (const QChar c : dir)
        if (c.category() == QChar::Other_Control)
            return std::nullopt;
    QByteArray e = "[Desktop Entry]\n";
    e += "Type=Application\n";
    e += "Name=Velnor Client\n";
    e += "Comment=Keeps a dynamic DNS name up to date\n";
    const QString program = dir + QLatin1String(kProgramFile);
    e += "Exec=" + execValue(program) + "\n";
    // A session skips the entry once the program folder is gone.
    e += "TryExec=" + tryExecValue(program) + "\n";
    e += "Terminal=false\n";
    e += "Categories=Network;\n";
    // Started at login beside the panel, it would find no tray yet: ask the
    // desktops that can wait for it to start it after the panel.
    e += "X-GNOME-Autostart-Delay=3\n";
    e += "X-KDE-autostart-after=panel\n";
    e += "X-LXQt-Need-Tray=true\n";
    return e;
}

QString failedToSetText() {
    return QStringLiteral("Failed to set data for '") + QLatin1String(kValueName) +
           QLatin1Char('\'');
}

} // namespace Autostart
