// Every text the user can see, in one place: the captions, the menus, the status
// texts, the exchange's steps and failures, the file failures, the display lines
// and the About box; fixed ones as constants, formed ones as functions. Below the
// exchange and the settings, so that each failure is worded where it happens from
// here. (The socket errors' own table of texts is SocketErrors'.)
#pragma once

#include <QDateTime>
#include <QLocale>
#include <QString>

namespace Texts {

inline constexpr char kCaption[] = "Velnor Client";

// The window's frames, captions and menus.
inline constexpr char kUserInformation[] = "User Information";
inline constexpr char kUserName[] = "User Name";
inline constexpr char kPassword[] = "Password";
inline constexpr char kStartMinimized[] = "Start Minimized";
inline constexpr char kLoadOnStartup[] = "Load on startup";
inline constexpr char kConnectionInformation[] = "Connection Information";
inline constexpr char kDnsNameLine[] = "dns Name :";
inline constexpr char kRemoteIpLine[] = "Remote IP:";
inline constexpr char kLocalIpLine[] = "Local IP :";
inline constexpr char kStatus[] = "Status";
inline constexpr char kFileMenu[] = "File";
inline constexpr char kUpdateItem[] = "Update";
inline constexpr char kExitItem[] = "Exit";
inline constexpr char kHelpMenu[] = "Help";
inline constexpr char kAboutItem[] = "About";
// The About box's caption.
inline constexpr char kInformation[] = "Information";

// The status line.
inline constexpr char kCommunicating[] = "Communicating";
inline constexpr char kConnectingDots[] = "Connecting...";
inline constexpr char kFailed[] = "Failed";
inline constexpr char kConfigurationSaved[] = "Configuration Saved";

// The exchange's steps and its own failures.
inline constexpr char kBusy[] = "Busy";
inline constexpr char kRedirected[] = "Redirected";
inline constexpr char kResolvingHost[] = "Resolving host";
inline constexpr char kConnecting[] = "Connecting";
inline constexpr char kSendingRequest[] = "Sending request";
inline constexpr char kReadingReply[] = "Reading reply";
inline constexpr char kUnableToRead[] = "Unable to read ";    // and the file's name
inline constexpr char kUnknownError[] = "Unknown Error No. "; // and the number

// The files' failures.
inline constexpr char kUnableToWrite[] = "Unable to write to ";        // and the path
inline constexpr char kFailedToSetData[] = "Failed to set data for '"; // the name, "'"

// The display lines' contents.
inline constexpr char kLocalPrefix[] = "Local: ";
inline constexpr char kDnsNamePrefix[] = "Dns Name: ";
inline constexpr char kRemotePrefix[] = "Remote: ";
inline constexpr char kNotAvailable[] = "N/A";

// Standard error's words, where there is no window.
inline constexpr char kNoDisplay[] = "cannot open a display; set DISPLAY or WAYLAND_DISPLAY";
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
