// The desktop's general font and its light or dark palette, followed while the
// program runs: LXQt's settings file (by the kernel's notice that it was written or
// replaced), the GTK desktops' XSETTINGS (read at the toolkit's notice that its
// theme changed, which Qt's GTK theme gives for every change of GTK's settings; Qt
// 6.4's own answer stays what it was at the start), and KDE's through the toolkit
// itself. What changes becomes the application's font and palette, which the window
// and its boxes follow.
#pragma once

#include <QByteArray>
#include <QFont>
#include <QObject>
#include <QPalette>

#include <optional>

class Desktop;
class QFileSystemWatcher;

namespace XSettings {
struct Values;
}

namespace Look {

// The size in points of a Pango font description ("Sans 16", "Cantarell Bold 11.5");
// nothing where it names none, or one that no font dialog offers.
std::optional<double> pangoPoints(const QByteArray& description);
// The GTK theme that the settings name is a dark one: its name ends in "-dark"
// (Adwaita-dark), or the desktop asks GTK's programs for the dark variant.
bool gtkDark(const XSettings::Values& settings);
// The toolkit's dark palette, as its GTK theme gives it at a start in a dark theme.
QPalette darkPalette();
// Whether `palette` is a dark one: its ground darker than its text.
bool isDark(const QPalette& palette);
// `font`, or the largest size of it whose window fits the screen.
QFont fitted(const QFont& font);
// `current` at `points` (the family kept), fitted to the screen.
QFont atPoints(const QFont& current, double points);

} // namespace Look

class DesktopLook : public QObject {
    Q_OBJECT
public:
    // Watches LXQt's settings file where the desktop is LXQt.
    DesktopLook(Desktop& desktop, QObject* parent);

    // LXQt's font and palette at the start, before the window is built.
    static void takeAtStart();
    // The toolkit's theme changed: the GTK desktops' settings are read anew.
    void themeChanged();

signals:
    // The application's font changed: the window takes its size.
    void fontChanged();

private:
    void lxqtChanged();
    void watchLxqt();

    Desktop& m_desktop;
    QFileSystemWatcher* m_lxqt = nullptr;
    // What the toolkit gave at the start, for a return to its kind (light or dark).
    QPalette m_startPalette;
    bool m_startDark = false;
    QByteArray m_settings;
};
