// Reads one "KiB" field of /proc/self/status (VmRSS:, VmHWM:), or -1.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QList>

inline qint64 procStatusKiB(const char* field) {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(qstrlen(field)).trimmed().split(' ').value(0).toLongLong();
    return -1;
}
