#include "OptionsFile.h"

#include "AtomicFile.h"
#include "Exceptions.h"
#include "IniFile.h"
#include "ScramblePassword.h"

#include <QFile>
#include <QStringDecoder>

namespace {

constexpr char kSection[] = "VELNOR";

// Windows-1252 from 0x80 to 0x9F; the five bytes it leaves unassigned keep their
// C1 code points, as Windows maps them. The rest of the page is Latin-1.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

QString fromWindows1252(const QByteArray& bytes) {
    QString text;
    text.reserve(bytes.size());
    for (const char ch : bytes) {
        const auto c = static_cast<unsigned char>(ch);
        text += QChar(c >= 0x80 && c < 0xA0 ? kCp1252High[c - 0x80] : char16_t(c));
    }
    return text;
}

bool holdsLineBreak(const QByteArray& value) {
    return value.contains('\r') || value.contains('\n') || value.contains('\0');
}

} // namespace

namespace OptionsFile {

QByteArray pathIn(const QByteArray& appDir) { return appDir + kFileName; }

QString decodeStoredText(const QByteArray& bytes) {
    qsizetype end = 0;
    while (end < bytes.size() && bytes[end] != '\r' && bytes[end] != '\n' && bytes[end] != '\0')
        ++end;
    const QByteArray line = bytes.left(end);
    // A leading byte-order mark is part of the value, not a signal to drop it.
    QStringDecoder utf8(QStringDecoder::Utf8,
                        QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    const QString text = utf8(line);
    return utf8.hasError() ? fromWindows1252(line) : text;
}

Options load(const QByteArray& path) {
    const IniFile ini = IniFile::load(path);
    Options o;
    o.userName = decodeStoredText(ini.readString(kSection, "User Name", {}));
    // The password ends at its first NUL, whatever the stored bytes hold after it.
    o.password = decodeStoredText(scrambled(ini.readString(kSection, "PassWord", {})));
    o.startMinimized = ini.readBool(kSection, "Minimize", false);
    o.autoRun = ini.readBool(kSection, "AutoRun", false);
    return o;
}

QByteArray compose(const Options& o) {
    QByteArray stored = scrambled(o.password.toUtf8());
    // The stored value ends at the first NUL of the scrambled form.
    const qsizetype nul = stored.indexOf('\0');
    if (nul >= 0)
        stored.truncate(nul);
    QByteArray bytes = "[VELNOR]\r\n";
    bytes += IniFile::valueLine("User Name", o.userName.toUtf8());
    bytes += IniFile::valueLine("PassWord", stored);
    bytes += IniFile::valueLine("Minimize", o.startMinimized ? "1" : "0");
    bytes += IniFile::valueLine("AutoRun", o.autoRun ? "1" : "0");
    return bytes;
}

void save(const QByteArray& path, const Options& options) {
    const QString failed = QStringLiteral("Unable to write to ") + QFile::decodeName(path);
    // The edits never hold a line break; should one come from elsewhere, a value
    // must still never become a line of its own, so nothing is written.
    if (holdsLineBreak(options.userName.toUtf8()) || holdsLineBreak(options.password.toUtf8()))
        throw Exception(failed);
    if (!AtomicFile::writeAtomically(path, compose(options), 0600))
        throw Exception(failed);
}

} // namespace OptionsFile
