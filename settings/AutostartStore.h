// The login autostart entry: one machine-wide Desktop Entry in the XDG autostart
// folder, written while "Load on startup" is ticked and removed while it is clear.
#pragma once

#include <QByteArray>
#include <QString>

class AutostartStore {
public:
    virtual ~AutostartStore() = default;
    // False when the folder is missing or the user may not change it: then nothing
    // is written, removed or reported.
    virtual bool open() = 0;
    // Replaces the entry in one step; false when that fails.
    virtual bool write(const QByteArray& content) = 0;
    // An absent entry is fine.
    virtual void remove() = 0;
};

class XdgAutostartStore : public AutostartStore {
public:
    explicit XdgAutostartStore(QString folder) : m_folder(std::move(folder)) {}
    bool open() override;
    bool write(const QByteArray& content) override;
    void remove() override;

    static constexpr char kEntryName[] = "Velnor.desktop";
    QString entryPath() const;

private:
    QString m_folder;
};

namespace Autostart {

inline constexpr char kValueName[] = "Velnor";
inline constexpr char kProgramFile[] = "velnor";

// The Desktop Entry that starts the program file "velnor" in `appDir`.
QByteArray desktopEntry(const QString& appDir);
// One Exec argument, quoted and escaped so that it names exactly `argument`.
QByteArray quoteExecArgument(const QString& argument);
// What a launcher makes of an Exec value of one quoted argument; for tests.
QString unquoteExecArgument(const QByteArray& execValue);

QString failedToSetText();

} // namespace Autostart
