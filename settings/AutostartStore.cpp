#include "settings/AutostartStore.h"

#include "errors/Exceptions.h"
#include "ground/Timings.h"
#include "settings/AtomicFile.h"
#include "texts/Texts.h"

#include <QStringDecoder>

#include <cerrno>
#include <initializer_list>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool isWritableFolder(const QByteArray& path) {
    struct stat st {};
    return ::stat(path.constData(), &st) == 0 && S_ISDIR(st.st_mode) &&
           ::access(path.constData(), W_OK | X_OK) == 0;
}

// The folder is there and writable, or the nearest folder above it that is there
// may be written, so that it can be made.
bool canBeWritten(const QByteArray& path) {
    struct stat st {};
    for (QByteArray p = path;; p = AtomicFile::folderOf(p)) {
        if (::stat(p.constData(), &st) == 0)
            return S_ISDIR(st.st_mode) && ::access(p.constData(), W_OK | X_OK) == 0;
        if (errno != ENOENT || p == "/")
            return false;
    }
}

// Every missing folder down to `path`, private to the user as the XDG rules ask.
bool makeFolders(const QByteArray& path) {
    struct stat st {};
    if (::stat(path.constData(), &st) == 0)
        return S_ISDIR(st.st_mode);
    if (path == "/" || !makeFolders(AtomicFile::folderOf(path)))
        return false;
    return ::mkdir(path.constData(), 0700) == 0 || errno == EEXIST;
}

QByteArray entryIn(const QByteArray& folder) {
    return (folder.endsWith('/') ? folder : folder + '/') + XdgAutostartStore::kEntryName;
}

QByteArray contentOf(const QByteArray& path) {
    // Only a regular file is read, and never by an open that can wait: a FIFO or a
    // device at the entry's place (or a link to one) would hold the start before
    // any window. An entry is a few hundred bytes; more is no entry of ours.
    constexpr qsizetype kMaxEntry = 65536;
    return AtomicFile::readRegular(path, kMaxEntry);
}

// The same file, by what it is: a symlink or another spelling of its path counts.
bool sameFile(const QByteArray& a, const QByteArray& b) {
    struct stat sa {
    }, sb{};
    if (::stat(a.constData(), &sa) != 0 || ::stat(b.constData(), &sb) != 0)
        return a == b;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// The value of `key` in the entry's [Desktop Entry] group, as GLib's key file reads
// it for the sessions that start the entries: a line's leading blanks and '#'
// comments passed over, groups of one name taken as one, the blanks around "=" left
// out, and of two lines with the key the last one.
std::optional<QByteArray> valueIn(const QByteArray& entry, const QByteArray& key) {
    bool inGroup = false;
    std::optional<QByteArray> value;
    for (QByteArray line : entry.split('\n')) {
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        if (line.startsWith('[')) {
            inGroup = line == "[Desktop Entry]";
            continue;
        }
        const qsizetype equals = line.indexOf('=');
        if (inGroup && equals > 0 && line.left(equals).trimmed() == key)
            value = line.mid(equals + 1).trimmed();
    }
    return value;
}

// A string value's escapes, undone.
QByteArray unescaped(const QByteArray& value) {
    QByteArray out;
    for (qsizetype i = 0; i < value.size(); ++i) {
        if (value[i] != '\\' || i + 1 >= value.size()) {
            out += value[i];
            continue;
        }
        const char n = value[++i];
        out += n == 's' ? ' ' : n == 'n' ? '\n' : n == 't' ? '\t' : n == 'r' ? '\r' : n;
    }
    return out;
}

} // namespace

std::optional<QByteArray> XdgAutostartStore::servingFolder() const {
    if (isWritableFolder(m_machine))
        return m_machine;
    if (m_user && canBeWritten(*m_user))
        return m_user;
    return std::nullopt;
}

bool XdgAutostartStore::available() { return servingFolder().has_value(); }

bool XdgAutostartStore::switchedOff(const QByteArray& appDir) {
    if (!m_user)
        return false;
    const QByteArray entry = contentOf(entryIn(*m_user));
    return Autostart::isHidden(entry) &&
           sameFile(Autostart::programOf(entry), appDir + Autostart::kProgramFile);
}

void XdgAutostartStore::apply(bool enabled, const QByteArray& appDir) {
    const std::optional<QByteArray> serving = servingFolder();
    // An entry of ours in the other store goes where this user may remove it: one
    // login never starts two copies, nor an older one in place of this.
    // One that is hidden starts nothing: it is the desktop's record of the user's
    // "off" (or ours over a machine-wide entry), and stays.
    for (const std::optional<QByteArray>& folder : {std::optional<QByteArray>(m_machine), m_user})
        if (folder && (!enabled || folder != serving) &&
            !(!enabled && folder == m_user && Autostart::isHidden(contentOf(entryIn(*folder)))))
            ::unlink(entryIn(*folder).constData());
    if (!serving)
        return;
    std::optional<QByteArray> entry;
    if (enabled) {
        entry = Autostart::desktopEntry(appDir);
    } else {
        // A machine-wide entry that this user cannot remove (root ticked the box
        // once) would still start the program at this user's login: the XDG rules
        // let an entry of the same name in the user's own folder switch it off.
        struct stat st {};
        if (serving == m_machine || ::stat(entryIn(m_machine).constData(), &st) != 0)
            return;
        entry = Autostart::hiddenEntry(appDir);
    }
    if (!entry)
        return;
    // The machine-wide entry is read by every user's session; the user's own gets
    // the user's usual mode. Neither is ever writable by anyone else, whatever the
    // umask: another user could rewrite what runs at this user's login.
    mode_t mode = 0644;
    if (serving != m_machine) {
        const mode_t mask = ::umask(022);
        ::umask(mask);
        mode = 0644 & ~mask;
        if (!makeFolders(*serving))
            throw Exception(Autostart::failedToSetText());
    }
    if (!AtomicFile::writeAtomically(entryIn(*serving), *entry, mode))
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
    e += QByteArray("Name=") + Texts::kEntryName + "\n";
    e += QByteArray("Comment=") + Texts::kEntryComment + "\n";
    const QString program = dir + QLatin1String(kProgramFile);
    e += "Exec=" + execValue(program) + "\n";
    // A session skips the entry once the program folder is gone.
    e += "TryExec=" + tryExecValue(program) + "\n";
    e += "Terminal=false\n";
    e += "Categories=Network;\n";
    // Started at login beside the panel, it would find no tray yet: ask the
    // desktops that can wait for it to start it after the panel.
    e += "X-GNOME-Autostart-Delay=" + QByteArray::number(Timings::kAutostartDelaySeconds) + "\n";
    e += "X-KDE-autostart-after=panel\n";
    e += "X-LXQt-Need-Tray=true\n";
    return e;
}

QByteArray hiddenEntry(const QByteArray& appDir) {
    // The whole entry where the folder can be named, so that a session that knew no
    // Hidden would start only what the machine-wide entry starts anyway.
    const std::optional<QByteArray> whole = desktopEntry(appDir);
    return (whole ? *whole
                  : (QByteArray("[Desktop Entry]\nType=Application\nName=") + Texts::kEntryName +
                     "\n")) +
           "Hidden=true\n";
}

bool isHidden(const QByteArray& entry) {
    return isTrue(valueIn(entry, "Hidden").value_or(QByteArray()));
}

bool isTrue(const QByteArray& value) {
    // GLib's two spellings of true; a value that is no boolean reads as false, as
    // GLib's callers take it. "True" too, as LXQt's and KDE's readers take it.
    return value == "1" || value.toLower() == "true";
}

QByteArray programOf(const QByteArray& entry) {
    if (const std::optional<QByteArray> tryExec = valueIn(entry, "TryExec"))
        return unescaped(*tryExec);
    // Exec's first word: quoted, its quotes' escapes undone, or up to a blank. Our own
    // runs a path with "%" through nice.
    QByteArray exec = unescaped(valueIn(entry, "Exec").value_or(QByteArray()));
    if (exec.startsWith("nice -n 0 "))
        exec = exec.mid(10);
    if (!exec.startsWith('"'))
        return exec.left(exec.indexOf(' ') < 0 ? exec.size() : exec.indexOf(' '));
    QByteArray program;
    for (qsizetype i = 1; i < exec.size() && exec[i] != '"'; ++i)
        program += exec[i] == '\\' && i + 1 < exec.size() ? exec[++i] : exec[i];
    return program.replace("%%", "%");
}

std::optional<QByteArray> userFolder(const QByteArray& xdgConfigHome, const QByteArray& home) {
    if (xdgConfigHome.startsWith('/'))
        return (xdgConfigHome.endsWith('/') ? xdgConfigHome : xdgConfigHome + '/') + "autostart";
    if (!home.startsWith('/'))
        return std::nullopt;
    return (home.endsWith('/') ? home : home + '/') + ".config/autostart";
}

QString failedToSetText() {
    return QString::fromUtf8(Texts::kFailedToSetData) + QLatin1String(kValueName) +
           QLatin1Char('\'');
}

} // namespace Autostart
