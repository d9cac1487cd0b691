#include "AutostartStore.h"

#include "OptionsFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <unistd.h>

bool XdgAutostartStore::open() {
    const QFileInfo info(m_folder);
    // Never created: a missing folder means this desktop has no such store.
    return info.isDir() && ::access(QFile::encodeName(m_folder).constData(), W_OK | X_OK) == 0;
}

QString XdgAutostartStore::entryPath() const {
    return QDir(m_folder).filePath(QLatin1String(kEntryName));
}

bool XdgAutostartStore::write(const QByteArray& content) {
    try {
        OptionsFile::writeFile(entryPath(), content);
    } catch (...) {
        return false;
    }
    // Autostart entries are read by the whole desktop, not only by their owner.
    return QFile::setPermissions(entryPath(), QFile::ReadOwner | QFile::WriteOwner |
                                                  QFile::ReadGroup | QFile::ReadOther);
}

void XdgAutostartStore::remove() { QFile::remove(entryPath()); }

namespace Autostart {

QByteArray quoteExecArgument(const QString& argument) {
    // Inside double quotes the Exec rules escape ", `, $ and \ with a backslash;
    // the string rules of the file then escape every backslash once more.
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
        case '\n':
            quoted += "\\n";
            break;
        case '\t':
            quoted += "\\t";
            break;
        case '\r':
            quoted += "\\r";
            break;
        default:
            quoted += c;
        }
    }
    return '"' + quoted + '"';
}

QString unquoteExecArgument(const QByteArray& execValue) {
    // The string rules first.
    QByteArray unescaped;
    for (qsizetype i = 0; i < execValue.size(); ++i) {
        const char c = execValue[i];
        if (c == '\\' && i + 1 < execValue.size()) {
            const char n = execValue[++i];
            unescaped += n == 's' ? ' ' : n == 'n' ? '\n' : n == 't' ? '\t' : n == 'r' ? '\r' : n;
        } else {
            unescaped += c;
        }
    }
    // Then the quoting and the field codes.
    QByteArray argument;
    bool inQuotes = false;
    for (qsizetype i = 0; i < unescaped.size(); ++i) {
        const char c = unescaped[i];
        if (c == '"') {
            inQuotes = !inQuotes;
        } else if (c == '\\' && inQuotes && i + 1 < unescaped.size()) {
            argument += unescaped[++i];
        } else if (c == '%' && i + 1 < unescaped.size() && unescaped[i + 1] == '%') {
            argument += '%';
            ++i;
        } else if (!inQuotes && (c == ' ' || c == '\t')) {
            return {}; // more than one argument
        } else {
            argument += c;
        }
    }
    return inQuotes ? QString() : QString::fromUtf8(argument);
}

QByteArray desktopEntry(const QString& appDir) {
    QByteArray e = "[Desktop Entry]\n";
    e += "Type=Application\n";
    e += "Name=Velnor Client\n";
    e += "Comment=Keeps a dynamic DNS name up to date\n";
    e += "Exec=" + quoteExecArgument(appDir + QLatin1String(kProgramFile)) + "\n";
    e += "Terminal=false\n";
    e += "Categories=Network;\n";
    return e;
}

QString failedToSetText() {
    return QStringLiteral("Failed to set data for '") + QLatin1String(kValueName) +
           QLatin1Char('\'');
}

} // namespace Autostart
