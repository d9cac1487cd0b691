/*
 * Builds the texts that depend on a value at run time and looks up the wording of socket errors.
 * The functions keep no state and can be called in any order; what varies comes in as arguments,
 * and the fixed words come from the header's constants or from literals here. The update text
 * takes its time format from a helper that strips the zone, and the error wording comes from a
 * constant table that is scanned on each lookup.
 */
#include "texts/Texts.h"

#include <QStringList>

namespace Texts {

namespace {

// The locale's long time format without its time zone ("t" outside quotes).
QString longTimeWithoutZone(const QLocale& locale) {
    // With a format of "HH:mm:ss t" the loop keeps "HH:mm:ss " and the final trim gives
    // "HH:mm:ss".
    const QString format = locale.timeFormat(QLocale::LongFormat);
    QString out;
    bool quoted = false;
    for (const QChar c : format) {
        // The quote itself is kept, since the result is used as a format again. A doubled quote
        // flips the flag twice and so leaves it as it was.
        if (c == QLatin1Char('\''))
            quoted = !quoted;
        // Drops every unquoted "t", so a run such as "tttt" goes as a whole, while a "t" inside
        // quoted literal words stays.
        if (!quoted && c == QLatin1Char('t'))
            continue;
        out += c;
    }
    return out.trimmed();
}

struct Text {
    int number;
    const char* text;
};

// Keyed by Winsock number, each number once. A number that is not listed has no text here, and
// callers must handle that.
constexpr Text kSocketErrorTexts[] = {
    {10004, "Interrupted system call"},
    {10009, "Bad file number"},
    {10013, "Permission denied"},
    {10014, "Bad address"},
    {10022, "Invalid argument"},
    {10024, "Too many open files"},
    {10035, "Operation would block"},
    {10036, "Operation now in progress"},
    {10037, "Operation already in progress"},
    {10038, "Socket operation on non-socket"},
    {10039, "Destination address required"},
    {10040, "Message too long"},
    {10041, "Wrong protocol type for socket"},
    {10042, "Bad protocol option"},
    {10043, "Protocol not supported"},
    {10044, "Socket type not supported"},
    {10045, "Operation not supported on socket"},
    {10046, "Protocol family not supported"},
    {10047, "Address family not supported by protocol family"},
    {10048, "Address already in use"},
    {10049, "Can't assign requested address"},
    {10050, "Network is down"},
    {10051, "Network is unreachable"},
    {10052, "Network dropped connection or reset"},
    {10053, "Software caused connection abort"},
    {10054, "Connection reset by peer"},
    {10055, "No buffer space available"},
    {10056, "Socket is already connected"},
    {10057, "Socket is not connected"},
    {10058, "Can't send after socket shutdown"},
    {10059, "Too many references, can't splice"},
    {10060, "Connection timed out"},
    {10061, "Connection refused"},
    {10062, "Too many levels of symbolic links"},
    {10063, "File name too long"},
    {10064, "Host is down"},
    {10065, "No route to Host"},
    {10066, "Directory not empty"},
    {10067, "Too many processes"},
    {10068, "Too many users"},
    {10069, "Disc quota exceeded"},
    {10070, "Stale NFS file handle"},
    {10071, "Too many levels of remote in path"},
    {10091, "Network subsystem is unavailable"},
    {10092, "Incompatible version of WINSOCK.DLL"},
    {10093, "Successful WSAStartup not yet performed"},
    {11001, "Host not found"},
    {11002, "Non-Authoritative Host not found"},
    {11003, "Non-Recoverable error: FORMERR, REFUSED, NOTIMP"},
    {11004, "Valid name, no data record of requested type"},
};

} // namespace

QString updated(const QDateTime& when, const QLocale& locale) {
    QString text = QStringLiteral("Updated ") + locale.toString(when.date(), QLocale::ShortFormat);
    const QTime t = when.time();
    // Milliseconds are not looked at, so the whole first second of a day counts as midnight and
    // shows the date alone.
    if (t.hour() != 0 || t.minute() != 0 || t.second() != 0)
        text += QLatin1Char(' ') + locale.toString(when.time(), longTimeWithoutZone(locale));
    return text;
}

QString runningOn(const QString& display) {
    return QStringLiteral(VELNOR_PROGRAM_NAME " is already running on display ") + display;
}

QString errorBoxText(const QString& message) {
    // The emptiness test must come first, because back() needs a last character. The comparison is
    // by character code: "Busy" becomes "Busy.", while an ending of ".", "!" or ")" stays as it
    // is.
    if (!message.isEmpty() && message.back() > QLatin1Char('.'))
        return message + QLatin1Char('.');
    return message;
}

QString plainToolTip(const QString& text) {
    // Escaping keeps "<" and "&" in the text from being read as markup inside the paragraph, and
    // pre-wrap keeps its line breaks and runs of blanks.
    return QStringLiteral("<p style='white-space:pre-wrap'>") + text.toHtmlEscaped() +
           QStringLiteral("</p>");
}

QString aboutText(const QString& webHost) {
    // The maker's line holds a non-ASCII sign, so it has to be decoded as UTF-8. The join puts
    // line feeds between the lines and none after the last.
    return QStringList{
        QString::fromUtf8(kCaption) + QLatin1String(" Version ") + QString::fromUtf8(kVersion),
        QStringLiteral("For automatic IP updates"),
        QStringLiteral("on the dns services"),
        QStringLiteral(" on ") + webHost,
        QString::fromUtf8(kMaker),
        QStringLiteral("Free software, offered as it is"),
        QStringLiteral("without warranty of any kind"),
    }
        .join(QLatin1Char('\n'));
}

// The pointer leads into constant data that lives as long as the program, so the caller never
// frees it.
const char* socketErrorText(int winsockNumber) {
    for (const auto& t : kSocketErrorTexts)
        if (t.number == winsockNumber)
            return t.text;
    return nullptr;
}

} // namespace Texts
