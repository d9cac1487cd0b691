#include "settings/OptionsFile.h"

#include "errors/Exceptions.h"
#include "settings/AtomicFile.h"
#include "settings/IniFile.h"
#include "settings/ScramblePassword.h"
#include "texts/Texts.h"

#include <QFile>

#include <algorithm>

#include <sys/stat.h>

namespace {

constexpr char kSection[] = "VELNOR";

// Windows-1252 from 0x80 to 0x9F; the five bytes it leaves unassigned keep their
// C1 code points, as Windows maps them. The rest of the page is Latin-1.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

char16_t fromWindows1252(unsigned char c) {
    return c >= 0x80 && c < 0xA0 ? kCp1252High[c - 0x80] : char16_t(c);
}

// The well-formed UTF-8 sequence that starts at `at`: its length and code point, or
// length 0 when the bytes there are none. `partial` is set when they are the start
// of one that the end of `bytes` cuts short.
struct Sequence {
    int length = 0;
    char32_t codePoint = 0;
    bool partial = false;
};

Sequence sequenceAt(const QByteArray& bytes, qsizetype at) {
    const auto byte = [&](qsizetype i) { return static_cast<unsigned char>(bytes[i]); };
    const unsigned char lead = byte(at);
    if (lead < 0x80)
        return {1, lead, false};
    // The lead byte gives the length and the range of the byte after it (Unicode's
    // table of well-formed sequences: no overlong forms, no surrogates, nothing past
    // U+10FFFF); every later byte lies in 80..BF.
    int length = 0;
    unsigned char low = 0x80, high = 0xBF;
    char32_t cp = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        cp = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        cp = lead & 0x0F;
        if (lead == 0xE0)
            low = 0xA0;
        if (lead == 0xED)
            high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        cp = lead & 0x07;
        if (lead == 0xF0)
            low = 0x90;
        if (lead == 0xF4)
            high = 0x8F;
    } else {
        return {};
    }
    for (int k = 1; k < length; ++k) {
        if (at + k >= bytes.size())
            return {0, 0, true};
        const unsigned char c = byte(at + k);
        if (c < (k == 1 ? low : 0x80) || c > (k == 1 ? high : 0xBF))
            return {};
        cp = (cp << 6) | (c & 0x3F);
    }
    return {length, cp, false};
}

bool holdsLineBreak(const QByteArray& value) {
    return std::any_of(value.begin(), value.end(), [](char c) { return IniFile::endsValue(c); });
}

} // namespace

namespace OptionsFile {

QByteArray pathIn(const QByteArray& appDir) { return appDir + kFileName; }

QString decodeStoredText(const QByteArray& bytes, bool cut) {
    qsizetype end = 0;
    while (end < bytes.size() && !IniFile::endsValue(bytes[end]))
        ++end;
    const QByteArray line = bytes.left(end);
    // The cap ends a value, not a line: only then can a character have been cut.
    cut = cut && end == bytes.size();
    QString text;
    text.reserve(line.size());
    for (qsizetype at = 0; at < line.size();) {
        const Sequence s = sequenceAt(line, at);
        if (s.partial && cut)
            break;
        if (s.length == 0) {
            text += QChar(fromWindows1252(static_cast<unsigned char>(line[at])));
            ++at;
            continue;
        }
        // By hand: a converter would take a leading U+FEFF for a byte-order mark.
        if (QChar::requiresSurrogates(s.codePoint)) {
            text += QChar(QChar::highSurrogate(s.codePoint));
            text += QChar(QChar::lowSurrogate(s.codePoint));
        } else {
            text += QChar(char16_t(s.codePoint));
        }
        at += s.length;
    }
    return fitToBytes(text, IniFile::kMaxValue);
}

QString fitToBytes(const QString& text, qsizetype maxBytes) {
    qsizetype bytes = 0;
    for (qsizetype i = 0; i < text.size();) {
        const bool pair =
            text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate();
        const char32_t cp = pair ? QChar::surrogateToUcs4(text[i], text[i + 1]) : text[i].unicode();
        const int length = cp < 0x80 ? 1 : cp < 0x800 ? 2 : cp < 0x10000 ? 3 : 4;
        if (bytes + length > maxBytes)
            return text.left(i);
        bytes += length;
        i += pair ? 2 : 1;
    }
    return text;
}

namespace {

Options fromIni(const IniFile& ini) {
    Options o;
    bool cut = false;
    const QByteArray name = ini.readString(kSection, "User Name", {}, &cut);
    o.userName = decodeStoredText(name, cut);
    // The password ends at its first NUL, whatever the stored bytes hold after it;
    // its characters are those of the unscrambled bytes.
    const QByteArray password = ini.readString(kSection, "PassWord", {}, &cut);
    o.password = decodeStoredText(scrambled(password), cut);
    o.startMinimized = ini.readBool(kSection, "Minimize", false);
    o.autoRun = ini.readBool(kSection, "AutoRun", false);
    return o;
}

// Larger than what load() reads, so a save would lose what lies beyond.
bool largerThanWhatIsRead(const QByteArray& path) {
    struct stat st {};
    return ::stat(path.constData(), &st) == 0 && S_ISREG(st.st_mode) &&
           st.st_size > IniFile::kMaxFile;
}

} // namespace

Options load(const QByteArray& path) { return fromIni(IniFile::load(path)); }

Options parse(const QByteArray& bytes) { return fromIni(IniFile::parse(bytes)); }

QByteArray compose(const Options& o) {
    QByteArray stored = scrambled(o.password.toUtf8());
    // The stored value ends at the first NUL of the scrambled form.
    const qsizetype nul = stored.indexOf('\0');
    if (nul >= 0)
        stored.truncate(nul);
    QByteArray bytes = QByteArray("[") + kSection + "]\r\n";
    bytes += IniFile::valueLine("User Name", o.userName.toUtf8());
    bytes += IniFile::valueLine("PassWord", stored);
    bytes += IniFile::valueLine("Minimize", o.startMinimized ? "1" : "0");
    bytes += IniFile::valueLine("AutoRun", o.autoRun ? "1" : "0");
    return bytes;
}

void save(const QByteArray& path, const Options& options) {
    const QString failed = QString::fromUtf8(Texts::kUnableToWrite) + QFile::decodeName(path);
    // The edits never hold a line break; should one come from elsewhere, a value
    // must still never become a line of its own, so nothing is written.
    if (holdsLineBreak(options.userName.toUtf8()) || holdsLineBreak(options.password.toUtf8()))
        throw Exception(failed);
    if (largerThanWhatIsRead(path))
        throw Exception(failed);
    if (!AtomicFile::writeAtomically(path, compose(options), 0600))
        throw Exception(failed);
}

} // namespace OptionsFile
