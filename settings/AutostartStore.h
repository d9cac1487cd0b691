// The login autostart entry: one Desktop Entry named "Velnor" in an XDG autostart
// folder, written while "Load on startup" is ticked and removed while it is clear.
// The folder is the machine-wide one where the user may change it (root, or where
// an administrator gave the right), and otherwise the user's own, so that the entry
// starts the program at this user's login.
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
    // goes, if there was one; where a machine-wide one stays that the user cannot
    // remove, the user's own folder gets an entry that hides it (and ticking again
    // replaces that). A folder that no entry can name gets none, silently.
    virtual void apply(bool enabled, const QByteArray& appDir) = 0;
    // The desktop's own autostart switch is off for the program in `appDir`: the
    // user's entry for it says Hidden=true, as the desktop's settings tool writes it
    // when the user unticks the program there (Xfce's, LXQt's). That is the user's
    // word: "Load on startup" follows it, and the entry stays as the tool left it.
    virtual bool switchedOff(const QByteArray& appDir) = 0;
};

class XdgAutostartStore : public AutostartStore {
public:
    // `machineFolder` is never created; `userFolder` (where given) is, when it is
    // the one that serves and is missing.
    explicit XdgAutostartStore(QByteArray machineFolder,
                               std::optional<QByteArray> userFolder = std::nullopt)
        : m_machine(std::move(machineFolder)), m_user(std::move(userFolder)) {}
    bool available() override;
    void apply(bool enabled, const QByteArray& appDir) override;
    bool switchedOff(const QByteArray& appDir) override;

    static constexpr char kEntryName[] = "Velnor.desktop";
    // The folder that serves this user now, if any.
    std::optional<QByteArray> servingFolder() const;

private:
    QByteArray m_machine;
    std::optional<QByteArray> m_user;
};

namespace Autostart {

inline constexpr char kValueName[] = "Velnor";
inline constexpr char kProgramFile[] = "velnor";

// The Desktop Entry that starts the program file "velnor" in `appDir`; nothing
// for a path that an entry cannot hold (not UTF-8, or with control characters).
std::optional<QByteArray> desktopEntry(const QByteArray& appDir);
// The entry of the user's own that switches a machine-wide one of the same name off.
QByteArray hiddenEntry(const QByteArray& appDir);
// The Exec value that runs exactly `program`, by the Desktop Entry rules.
QByteArray execValue(const QString& program);
// The TryExec value that names `program`.
QByteArray tryExecValue(const QString& program);
// Whether the Desktop Entry `entry` is switched off (Hidden true, read as the desktops
// read an entry), and the program that it starts (its TryExec, or else the first word
// of its Exec), as the file system names it.
bool isHidden(const QByteArray& entry);
// A Desktop Entry boolean that says true: "true" or "1".
bool isTrue(const QByteArray& value);
QByteArray programOf(const QByteArray& entry);
QString failedToSetText();
// The user's autostart folder by the XDG rules: $XDG_CONFIG_HOME/autostart, or
// HOME/.config/autostart where the variable is unset, empty or not absolute; nothing
// without an absolute home.
std::optional<QByteArray> userFolder(const QByteArray& xdgConfigHome, const QByteArray& home);

} // namespace Autostart
