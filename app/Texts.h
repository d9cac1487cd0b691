// Texts of the window that are formed rather than fixed.
#pragma once

#include <QDateTime>
#include <QLocale>
#include <QString>

namespace Texts {

inline constexpr char kCaption[] = "Velnor Client";
// The version as the user reads it (major.minor.patch), from the project's version.
inline constexpr char kVersion[] = VELNOR_SHORT_VERSION;
inline constexpr char kApplicationTitle[] = "Velnor Client " VELNOR_SHORT_VERSION;

// "Updated " and the short date, a blank and the long time without a time zone;
// at midnight the date alone.
QString updated(const QDateTime& when, const QLocale& locale);
// The error box's text: a "." is appended when the last character sorts after ".".
QString errorBoxText(const QString& message);
// A tooltip that shows `text` as its characters, wrapped only where it breaks.
QString plainToolTip(const QString& text);
// The seven lines of the About box.
QString aboutText(const QString& webHost);

} // namespace Texts
