#include "app/LxqtFont.h"

#include <QFile>
#include <QFileInfo>
#include <QSettings>

#include <cmath>

namespace LxqtFont {

std::optional<QFont> fromSettings(const QString& path) {
    if (!QFileInfo(path).isFile())
        return std::nullopt;
    // The file is Qt's own INI format, as LXQt writes and reads it: QSettings reads
    // its quoting and escapes the same way.
    QSettings settings(path, QSettings::IniFormat);
    const QVariant value = settings.value(QStringLiteral("Qt/font"));
    // A font is a string ("Sans,16,-1,5,50,0,0,0,0,0"); written without its quotes
    // it reads as a list, which is no font to LXQt either.
    if (value.typeId() != QMetaType::QString)
        return std::nullopt;
    // Qt's own description of a font: family, points, pixels, and the rest; one of
    // the two sizes given. QFont would take a bare name, or no size, for its default.
    const QString text = value.toString();
    const QStringList fields = text.split(QLatin1Char(','));
    if (fields.size() < 4)
        return std::nullopt;
    // A size that no desktop's settings offer (not finite, none, or beyond the
    // largest that a font dialog lists) is no font: it would shrink the window to
    // nothing or grow it past the screen.
    bool pointsRead = false, pixelsRead = false;
    const double points = fields[1].toDouble(&pointsRead);
    const int pixels = fields[2].toInt(&pixelsRead);
    const bool byPoints = pointsRead && std::isfinite(points) && points > 0;
    if (byPoints ? (points < kSmallestPoints || points > kLargestPoints)
                 : (!pixelsRead || pixels < kSmallestPixels || pixels > kLargestPixels))
        return std::nullopt;
    QFont font;
    if (!font.fromString(text))
        return std::nullopt;
    return font;
}

QStringList settingsFiles(const QByteArray& configHome, const QByteArray& home,
                          const QByteArray& configDirs) {
    QStringList folders;
    if (configHome.startsWith('/'))
        folders << QFile::decodeName(configHome);
    else if (home.startsWith('/'))
        folders << QFile::decodeName(home) + QStringLiteral("/.config");
    // What startlxqt names where the variable is unset: LXQt's defaults lie in /usr/share.
    const QByteArray system =
        configDirs.isEmpty() ? QByteArrayLiteral("/etc:/etc/xdg:/usr/share") : configDirs;
    for (const QByteArray& dir : system.split(':'))
        if (dir.startsWith('/'))
            folders << QFile::decodeName(dir);
    QStringList files;
    for (const QString& folder : folders)
        files << folder + QStringLiteral("/lxqt/lxqt.conf");
    return files;
}

std::optional<QPalette> paletteFromSettings(const QString& path) {
    if (!QFileInfo(path).isFile())
        return std::nullopt;
    QSettings settings(path, QSettings::IniFormat);
    const auto colour = [&settings](const char* key) {
        return QColor(settings.value(QStringLiteral("Palette/") + QLatin1String(key)).toString());
    };
    const QColor window = colour("window_color");
    if (!window.isValid())
        return std::nullopt;
    // The rest from the window's colour, as Qt derives a palette from one colour;
    // then every colour that the file names. The text of buttons is the window's.
    QPalette palette(window, window);
    const struct {
        const char* key;
        QList<QPalette::ColorRole> roles;
    } named[] = {
        {"base_color", {QPalette::Base}},
        {"highlight_color", {QPalette::Highlight}},
        {"window_text_color", {QPalette::WindowText, QPalette::ButtonText}},
        {"text_color", {QPalette::Text}},
        {"highlighted_text_color", {QPalette::HighlightedText}},
        {"link_color", {QPalette::Link}},
        {"link_visited_color", {QPalette::LinkVisited}},
    };
    for (const auto& n : named)
        if (const QColor c = colour(n.key); c.isValid())
            for (const QPalette::ColorRole role : n.roles)
                palette.setColor(role, c);
    return palette;
}

bool namesLxqt(const QByteArray& currentDesktop) {
    for (const QByteArray& name : currentDesktop.split(':'))
        if (name.compare("LXQt", Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

namespace {

// What the first of LXQt's settings files that names one gives, where the desktop is
// LXQt; nothing elsewhere, where nothing is read.
template <typename Read>
auto firstNamed(const QByteArray& currentDesktop, const QByteArray& configHome,
                const QByteArray& home, const QByteArray& configDirs, Read read)
    -> decltype(read(QString())) {
    if (!namesLxqt(currentDesktop))
        return std::nullopt;
    for (const QString& file : settingsFiles(configHome, home, configDirs))
        if (auto named = read(file))
            return named;
    return std::nullopt;
}

} // namespace

std::optional<QFont> generalFont(const QByteArray& currentDesktop, const QByteArray& configHome,
                                 const QByteArray& home, const QByteArray& configDirs) {
    return firstNamed(currentDesktop, configHome, home, configDirs, fromSettings);
}

std::optional<QPalette> generalPalette(const QByteArray& currentDesktop,
                                       const QByteArray& configHome, const QByteArray& home,
                                       const QByteArray& configDirs) {
    return firstNamed(currentDesktop, configHome, home, configDirs, paletteFromSettings);
}

} // namespace LxqtFont
