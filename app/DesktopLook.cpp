/*
 * Reads the desktop's font and palette settings and gives the application only what differs. Two
 * paths exclude each other: under LXQt the file watcher calls lxqtChanged, which rereads the
 * settings through takeLxqtLook; elsewhere themeChanged fetches the XSETTINGS bytes, parses them
 * and derives a point size and a dark flag. Both fit the font to the screen before comparing it,
 * and emit fontChanged once the application has the new one. A palette change raises no signal of
 * this class.
 */
#include "app/DesktopLook.h"

#include "app/ClientLayout.h"
#include "app/LxqtFont.h"
#include "desktop/Desktop.h"
#include "desktop/XSettings.h"

#include <QApplication>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QScreen>
#include <QStyle>

#include <cmath>

namespace Look {

std::optional<double> pangoPoints(const QByteArray& description) {
    // The size is the last word; "px" after it gives pixels, 72 points to 96 of them.
    const QList<QByteArray> words = description.simplified().split(' ');
    if (words.size() < 2)
        return std::nullopt;
    QByteArray size = words.last();
    const bool pixels = size.endsWith("px");
    if (pixels)
        size.chop(2);
    bool read = false;
    double points = size.toDouble(&read);
    if (!read || !std::isfinite(points))
        return std::nullopt;
    if (pixels)
        points = points * 72.0 / 96.0;
    // A size out of range is refused, not clamped, so the caller keeps its current font. "Sans
    // 16px" is tested as 12 points.
    if (points < LxqtFont::kSmallestPoints || points > LxqtFont::kLargestPoints)
        return std::nullopt;
    return points;
}

bool gtkDark(const XSettings::Values& settings) {
    // Lower case first, so "Adwaita-Dark" matches too. A missing name or number reads as empty or
    // 0, which counts as light.
    const QByteArray theme = settings.strings.value("Net/ThemeName").toLower();
    return theme.endsWith("-dark") || theme.endsWith(":dark") ||
           settings.integers.value("Gtk/ApplicationPreferDarkTheme") != 0;
}

QPalette darkPalette() {
    QPalette p;
    const auto all = [&p](QPalette::ColorRole role, QRgb rgba) {
        p.setColor(role, QColor::fromRgba(rgba));
    };
    all(QPalette::WindowText, 0xfff0f0f0);
    all(QPalette::Button, 0xff323232);
    all(QPalette::Light, 0xff4b4b4b);
    all(QPalette::Midlight, 0xff2a2a2a);
    all(QPalette::Dark, 0xff212121);
    all(QPalette::Mid, 0xff262626);
    all(QPalette::Text, 0xfff0f0f0);
    all(QPalette::BrightText, 0xff4b4b4b);
    all(QPalette::ButtonText, 0xfff0f0f0);
    all(QPalette::Base, 0xff242424);
    all(QPalette::Window, 0xff323232);
    all(QPalette::Shadow, 0xff191919);
    all(QPalette::Highlight, 0xff308cc6);
    all(QPalette::HighlightedText, 0xfff0f0f0);
    all(QPalette::Link, 0xff308cc6);
    all(QPalette::LinkVisited, 0xffff00ff);
    all(QPalette::AlternateBase, 0xff2b2b2b);
    all(QPalette::ToolTipBase, 0xffffffdc);
    all(QPalette::ToolTipText, 0xff000000);
    all(QPalette::PlaceholderText, 0x80f0f0f0);
    // The calls above set a role in all colour groups, so these must come after them or the
    // disabled colours would be overwritten.
    const auto disabled = [&p](QPalette::ColorRole role, QRgb rgba) {
        p.setColor(QPalette::Disabled, role, QColor::fromRgba(rgba));
    };
    disabled(QPalette::WindowText, 0xff828282);
    disabled(QPalette::Text, 0xff828282);
    disabled(QPalette::ButtonText, 0xff828282);
    disabled(QPalette::Base, 0xff323232);
    disabled(QPalette::Dark, 0xffbebebe);
    disabled(QPalette::Highlight, 0xff919191);
    disabled(QPalette::Shadow, 0xff252525);
    return p;
}

bool isDark(const QPalette& palette) {
    // With darkPalette's colours the ground's lightness is 50 (0x32) and the text's 240 (0xf0), so
    // it is dark; equal values count as light.
    return palette.color(QPalette::Window).lightness() <
           palette.color(QPalette::WindowText).lightness();
}

QFont fitted(const QFont& font) {
    // The window stays whole on the screen, whatever size the settings name.
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? ClientLayout::fitting(font, screen->availableGeometry().size()) : font;
}

QFont atPoints(const QFont& current, double points) {
    QFont font = current;
    font.setPointSizeF(points);
    return fitted(font);
}

} // namespace Look

namespace {

bool onLxqt() { return LxqtFont::namesLxqt(qgetenv("XDG_CURRENT_DESKTOP")); }

QStringList lxqtFiles() {
    return LxqtFont::settingsFiles(qgetenv("XDG_CONFIG_HOME"), qgetenv("HOME"),
                                   qgetenv("XDG_CONFIG_DIRS"));
}

// LXQt's font and palette as its settings name them now, made the application's
// where they differ from what it has. True where the font changed.
bool takeLxqtLook() {
    const QByteArray desktop = qgetenv("XDG_CURRENT_DESKTOP"),
                     configHome = qgetenv("XDG_CONFIG_HOME"), home = qgetenv("HOME"),
                     configDirs = qgetenv("XDG_CONFIG_DIRS");
    bool fontChanged = false;
    if (const std::optional<QFont> font =
            LxqtFont::generalFont(desktop, configHome, home, configDirs)) {
        // Fitted before the comparison: a named size too large for the screen would otherwise
        // differ from the reduced font in use, and each notice would report a change.
        const QFont fitted = Look::fitted(*font);
        fontChanged = fitted != QApplication::font();
        if (fontChanged)
            QApplication::setFont(fitted);
    }
    if (const std::optional<QPalette> palette =
            LxqtFont::generalPalette(desktop, configHome, home, configDirs);
        palette && *palette != QApplication::palette())
        QApplication::setPalette(*palette);
    return fontChanged;
}

} // namespace

// m_startPalette is declared before m_startDark and so is initialised first, which the isDark call
// relies on.
DesktopLook::DesktopLook(Desktop& desktop, QObject* parent)
    : QObject(parent), m_desktop(desktop), m_startPalette(QApplication::palette()),
      m_startDark(Look::isDark(m_startPalette)) {
    if (onLxqt())
        watchLxqt();
}

void DesktopLook::takeAtStart() { takeLxqtLook(); }

void DesktopLook::watchLxqt() {
    // One watch on the user's file and one on its folder: LXQt's tools write a new
    // file and rename it over the old one, which ends the file's own watch.
    const QString file = lxqtFiles().value(0);
    if (file.isEmpty())
        return;
    m_lxqt = new QFileSystemWatcher(this);
    const QString folder = QFileInfo(file).absolutePath();
    // Only paths that exist are added. Where just the file is missing, the folder's notice lets
    // lxqtChanged add it once it appears.
    if (QFileInfo(folder).isDir())
        m_lxqt->addPath(folder);
    if (QFileInfo(file).isFile())
        m_lxqt->addPath(file);
    connect(m_lxqt, &QFileSystemWatcher::fileChanged, this, &DesktopLook::lxqtChanged);
    connect(m_lxqt, &QFileSystemWatcher::directoryChanged, this, &DesktopLook::lxqtChanged);
}

void DesktopLook::lxqtChanged() {
    const QString file = lxqtFiles().value(0);
    // A file replaced by renaming has dropped out of the watcher, so its path is added again, or
    // later writes in place would go unnoticed. One save may raise both notices; the second then
    // finds nothing different and emits nothing.
    if (QFileInfo(file).isFile() && !m_lxqt->files().contains(file))
        m_lxqt->addPath(file);
    if (takeLxqtLook())
        emit fontChanged();
}

void DesktopLook::themeChanged() {
    if (onLxqt())
        return;
    const QByteArray bytes = m_desktop.xsettings();
    if (bytes.isEmpty() || bytes == m_settings)
        return;
    // Kept before parsing, so a block that cannot be parsed is not tried again until its bytes
    // change.
    m_settings = bytes;
    const std::optional<XSettings::Values> settings = XSettings::parse(bytes);
    if (!settings)
        return;
    if (const std::optional<double> points =
            Look::pangoPoints(settings->strings.value("Gtk/FontName"))) {
        // Starts from the font in use: only the size is taken from Gtk/FontName, not the family.
        const QFont font = Look::atPoints(QApplication::font(), *points);
        if (font != QApplication::font()) {
            QApplication::setFont(font);
            emit fontChanged();
        }
    }
    const bool dark = Look::gtkDark(*settings);
    if (dark != Look::isDark(QApplication::palette())) {
        // The start's own palette where it is of the kind asked for; the toolkit's
        // other one otherwise.
        const QPalette light =
            m_startDark ? QApplication::style()->standardPalette() : m_startPalette;
        // After a light start, a change to dark sets darkPalette(), and a change back restores the
        // saved start palette.
        const QPalette darkOne = m_startDark ? m_startPalette : Look::darkPalette();
        QApplication::setPalette(dark ? darkOne : light);
    }
}
