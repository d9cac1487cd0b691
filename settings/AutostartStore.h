// The login autostart entry: one machine-wide Desktop Entry in the XDG autostart
// folder, written while "Load on startup" is ticked and removed while it is clear.
#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

class AutostartStore {
public:
    virtual ~AutostartStore() = default;
    // False when this desktop has no such store or the user may not change it: then
    // nothing is written, removed or reported.
    virtual bool available() = 0;
    // Ticked: the entry that starts the program in `appDir` replaces whatever stood
    // there, or raises Exception "Failed to set data for 'Velnor'". Clear: the entry
    // goes, if there was one. A folder that no entry can name gets none, silently.
    virtual void apply(bool enabled, const QByteArray& appDir) = 0;
};

class XdgAutostartStore : public AutostartStore {
public:
    explicit XdgAutostartStore(QByteArray folder) : m_folder(std::move(folder)) {}
    bool available() override;
    void apply(bool enabled, const QByteArray& appDir) override;

    static constexpr char kEntryName[] = "Velnor.desktop";
    QByteArray entryPath() const;

private:
    QByteArray m_folder;
};

namespace Autostart {

inline constexpr char kValueName[] = "Velnor";
inline constexpr char kProgramFile[] = "velnor";

// The Desktop Entry that starts the program file "velnor" in `appDir`; nothing
// for a path that an entry cannot hold (not UTF-8, or with control characters).
std::optional<QByteArray> desktopEntry(const QByteArray& appDir);
// The Exec value that runs exactly `program`, by the Desktop Entry rules.
QByteArray execValue(const QString& program);
// The TryExec value that names `program`.
QByteArray tryExecValue(const QString& program);
QString failedToSetText();

} // namespace Autostart
