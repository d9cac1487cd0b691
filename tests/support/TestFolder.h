// A program folder in a temporary place, put in the state that a test asks for:
// read-only, refusing new files, a small file system. Root passes every permission,
// so for root these are mounts (a tmpfs, remounted read-only; a file bound over);
// for everyone else, permissions. All of it is undone when the folder goes.
#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QList>
#include <QTemporaryDir>

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

class TestFolder {
public:
    TestFolder() {
        m_path = m_dir.path() + "/app";
        QDir().mkpath(m_path);
    }
    ~TestFolder() {
        for (auto it = m_mounts.rbegin(); it != m_mounts.rend(); ++it)
            ::umount2(it->constData(), MNT_DETACH);
        ::chmod(QFile::encodeName(m_path).constData(), 0755);
    }
    TestFolder(const TestFolder&) = delete;
    TestFolder& operator=(const TestFolder&) = delete;

    QString path() const { return m_path; }
    // As the program names its folder: the file system's bytes, with the trailing "/".
    QByteArray appDir() const { return QFile::encodeName(m_path + '/'); }
    QString file(const QString& name = QStringLiteral("Options.ini")) const {
        return m_path + '/' + name;
    }

    bool write(const QString& name, const QByteArray& bytes) const {
        return writeFile(file(name), bytes);
    }
    QByteArray read(const QString& name = QStringLiteral("Options.ini")) const {
        QFile f(file(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
    }

    static bool root() { return ::geteuid() == 0; }

    // A file system of `size` ("size=16k") in place of the folder, for root only;
    // what the folder held is lost, so call it first.
    bool mountSmall(const char* size) {
        if (!root() ||
            ::mount("tmpfs", QFile::encodeName(m_path).constData(), "tmpfs", 0, size) != 0)
            return false;
        m_mounts << QFile::encodeName(m_path);
        return true;
    }

    // Nothing in the folder may be created, changed or removed, by anyone. The files
    // written before keep their bytes.
    bool makeReadOnly() {
        if (!root())
            return ::chmod(QFile::encodeName(m_path).constData(), 0555) == 0 && chmodFiles(0444);
        if (!moveOntoTmpfs())
            return false;
        return ::mount(nullptr, QFile::encodeName(m_path).constData(), nullptr,
                       MS_REMOUNT | MS_RDONLY, nullptr) == 0;
    }

    // No file may be created or removed in the folder, but `name`, which must exist,
    // stays writable in place.
    bool refuseNewFilesBut(const QString& name) {
        if (!root()) {
            return ::chmod(QFile::encodeName(file(name)).constData(), 0666) == 0 &&
                   ::chmod(QFile::encodeName(m_path).constData(), 0555) == 0;
        }
        // A writable file from outside, bound over the one in the read-only folder.
        const QString outside = m_dir.path() + "/writable-" + name;
        if (!writeFile(outside, read(name)) || !makeReadOnly())
            return false;
        const QByteArray target = QFile::encodeName(file(name));
        if (::mount(QFile::encodeName(outside).constData(), target.constData(), nullptr, MS_BIND,
                    nullptr) != 0)
            return false;
        m_mounts << target;
        return true;
    }

    // `name` may not be changed, also by root; the folder stays writable.
    bool makeFileReadOnly(const QString& name) {
        const QByteArray p = QFile::encodeName(file(name));
        if (!root())
            return ::chmod(p.constData(), 0444) == 0;
        if (::mount(p.constData(), p.constData(), nullptr, MS_BIND, nullptr) != 0)
            return false;
        m_mounts << p;
        return ::mount(nullptr, p.constData(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY,
                       nullptr) == 0;
    }

private:
    static bool writeFile(const QString& path, const QByteArray& bytes) {
        QFile f(path);
        return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
    }
    bool chmodFiles(mode_t mode) const {
        for (const QString& name : QDir(m_path).entryList(QDir::Files | QDir::Hidden))
            if (::chmod(QFile::encodeName(file(name)).constData(), mode) != 0)
                return false;
        return true;
    }
    // The folder's files, carried onto a tmpfs mounted in its place.
    bool moveOntoTmpfs() {
        if (!m_mounts.contains(QFile::encodeName(m_path))) {
            QList<std::pair<QString, QByteArray>> files;
            for (const QString& name : QDir(m_path).entryList(QDir::Files | QDir::Hidden))
                files.append({name, read(name)});
            if (!mountSmall("size=64k"))
                return false;
            for (const auto& [name, bytes] : files)
                if (!write(name, bytes))
                    return false;
        }
        return true;
    }

    QTemporaryDir m_dir;
    QString m_path;
    QList<QByteArray> m_mounts;
};
