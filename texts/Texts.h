// Every text the user can see, in one place: the captions, the menus, the status
// texts, the exchange's steps and failures, the file failures, the display lines
// the About box, the socket errors' table, the command line's answers and the
// desktop entry's words; fixed ones as constants, formed ones as functions. Below
// the exchange and the settings, so that each failure is worded where it happens
// from here. The constants are UTF-8, as this file is: a text reaches the screen
// through QString::fromUtf8 (never as Latin-1), and standard error as its bytes.
#pragma once

#include "texts/ProgramWords.h"

#include <QDateTime>
#include <QLocale>
#include <QString>

namespace Texts {

// The program's name, written once (texts/ProgramWords.txt): the caption, the
// titles and the entries take it.
inline constexpr char kCaption[] = VELNOR_PROGRAM_NAME;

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
// The About box's caption, and the maker it names.
inline constexpr char kInformation[] = "Information";
inline constexpr char kMaker[] = "© The Velnor Client developers";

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
inline constexpr char kHostLookupTimedOut[] = "Host Lookup Timed Out";
inline constexpr char kNullRemoteAddress[] = "Null Remote Address";
inline constexpr char kConnectionFailed[] = "Connection Failed";
inline constexpr char kConnectionTimedOut[] = "Connection Timed out";
inline constexpr char kReadlnAborted[] = "Socket readln aborted";
inline constexpr char kCaptureAborted[] = "Socket capture aborted";
inline constexpr char kSendAborted[] = "Socket send aborted";
inline constexpr char kUpdateAborted[] = "Update aborted";
inline constexpr char kTooManyRedirections[] = "Too many redirections";
inline constexpr char kInvalidRedirection[] = "Invalid redirection";
inline constexpr char kReplyLineTooLong[] = "Reply line too long";
inline constexpr char kReplyHeaderTooLarge[] = "Reply header too large";

// The files' failures.
inline constexpr char kUnableToWrite[] = "Unable to write to ";        // and the path
inline constexpr char kFailedToSetData[] = "Failed to set data for '"; // the name, "'"

// The display lines' contents.
inline constexpr char kLocalPrefix[] = "Local: ";
inline constexpr char kDnsNamePrefix[] = "Dns Name: ";
inline constexpr char kRemotePrefix[] = "Remote: ";
inline constexpr char kNotAvailable[] = "N/A";

// A later start whose running copy did not come forward.
inline constexpr char kRunningAndSilent[] =
    VELNOR_PROGRAM_NAME " is already running and does not answer";
// A later start while the running copy waits in its last box: it did not end in time.
inline constexpr char kStillEnding[] =
    VELNOR_PROGRAM_NAME " is still ending: answer its box, then start it again";
// Standard error's word where no folder of the user's own can be had for the copies
// of a program folder to meet in: this start cannot tell whether another runs.
inline constexpr char kRunningAlone[] =
    "no folder of this user's own to meet other copies in; this copy runs on its own";
// The same in the box that the window opens: a second copy is never a silent one.
inline constexpr char kRunningAloneBox[] = VELNOR_PROGRAM_NAME
    " found no folder of this user's own to meet its other copies in. "
    "It runs on its own: another start of it would run beside it, on the same options.";

// Standard error's words, where there is no window.
inline constexpr char kNoDisplay[] = "cannot open a display; set DISPLAY or WAYLAND_DISPLAY";
// The version as the user reads it (major.minor.patch), from the project's version.
inline constexpr char kVersion[] = VELNOR_SHORT_VERSION;
inline constexpr char kApplicationTitle[] = VELNOR_PROGRAM_NAME " " VELNOR_SHORT_VERSION;

// The command line's answers, printed before any display is opened.
inline constexpr char kHelp[] =
    "Usage: velnor [--help | --version]\n"
    "\n" VELNOR_PROGRAM_NAME " keeps a dynamic DNS name up to date: it sends the user name and\n"
    "password typed into its window to the update service at start-up, every ten\n"
    "minutes, on File > Update and a few seconds after the machine's addresses\n"
    "change, and shows the name and address that the service recorded.\n"
    "\n"
    "  -h, --help     print this text and exit\n"
    "  -v, --version  print the version and exit\n"
    "\n"
    "Qt's own options, such as -display and -platform, are Qt's; the program takes no\n"
    "other option and no argument.\n"
    "\n"
    "The settings are kept in Options.ini beside the program. See velnor(1).\n";
inline constexpr char kVersionLine[] = VELNOR_PROGRAM_NAME " " VELNOR_FULL_VERSION "\n";
// A word that neither the program nor the toolkit takes: these around it.
inline constexpr char kUnknownOption[] = "velnor: unknown option ";
inline constexpr char kUnexpectedArgument[] = "velnor: unexpected argument ";
inline constexpr char kMissingValue[] = "velnor: a value is missing after ";
inline constexpr char kSeeHelp[] = "; see velnor --help\n";

// The desktop entry's Name and Comment, for the autostart entry and the menu's.
inline constexpr char kEntryName[] = VELNOR_PROGRAM_NAME;
inline constexpr char kEntryComment[] = VELNOR_ENTRY_COMMENT;

// "Updated " and the short date, a blank and the long time without a time zone;
// at midnight the date alone.
QString updated(const QDateTime& when, const QLocale& locale);
// A later start whose running copy runs on another display: that display.
QString runningOn(const QString& display);
// The error box's text: a "." is appended when the last character sorts after ".".
QString errorBoxText(const QString& message);
// A tooltip that shows `text` as its characters, wrapped only where it breaks.
QString plainToolTip(const QString& text);
// The seven lines of the About box.
QString aboutText(const QString& webHost);
// The socket error's text for its Winsock number; nullptr for a number without one.
const char* socketErrorText(int winsockNumber);

} // namespace Texts
