// The desktop's general font and palette where Qt's platform theme does not know
// them: LXQt keeps them in its own settings (lxqt/lxqt.conf, [Qt] font=, [Palette]),
// which LXQt's Qt integration gives its programs and no Qt platform theme of this
// system reads. Elsewhere Qt's theme (GTK's, KDE's) already gives them.
#pragma once

#include <QByteArray>
#include <QFont>
#include <QPalette>
#include <QStringList>

#include <optional>

namespace LxqtFont {

// The sizes that the desktops' font settings offer, in points and in pixels.
constexpr double kSmallestPoints = 4;
constexpr double kLargestPoints = 72;
constexpr int kSmallestPixels = 5;
constexpr int kLargestPixels = 96;

// The font that an LXQt settings file names, or nullopt where it names none that
// Qt can read.
std::optional<QFont> fromSettings(const QString& path);
// LXQt's settings files, the user's first ($XDG_CONFIG_HOME, else ~/.config), then
// the system's ($XDG_CONFIG_DIRS, else the folders that an LXQt session names);
// relative folders are passed over, as the XDG rules say.
QStringList settingsFiles(const QByteArray& configHome, const QByteArray& home,
                          const QByteArray& configDirs);
// The palette that an LXQt settings file names ([Palette] window_color and the colours
// of its text, base, highlight and links beside it), or nullopt where it names no
// window colour.
std::optional<QPalette> paletteFromSettings(const QString& path);
// `currentDesktop` ($XDG_CURRENT_DESKTOP) names LXQt among its desktops.
bool namesLxqt(const QByteArray& currentDesktop);
// Where `currentDesktop` ($XDG_CURRENT_DESKTOP) names LXQt, the font of the first of
// its settings files (from the other three variables) that names one; nullopt
// elsewhere, where nothing is read.
std::optional<QFont> generalFont(const QByteArray& currentDesktop, const QByteArray& configHome,
                                 const QByteArray& home, const QByteArray& configDirs);
// The same for its palette.
std::optional<QPalette> generalPalette(const QByteArray& currentDesktop,
                                       const QByteArray& configHome, const QByteArray& home,
                                       const QByteArray& configDirs);

} // namespace LxqtFont
