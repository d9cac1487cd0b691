#include "settings/IniFile.h"

#include "ground/Numbers.h"
#include "settings/AtomicFile.h"

#include <cctype>
#include <cstdint>

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t'; }

QByteArray trimBlanks(const QByteArray& text) {
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && isBlank(text[start]))
        ++start;
    while (end > start && isBlank(text[end - 1]))
        --end;
    return text.mid(start, end - start);
}

bool isQuote(char c) { return c == '"' || c == '\''; }

// The size check keeps a lone quotation mark from counting as both ends of a pair.
bool enclosedInQuotes(const QByteArray& v) {
    return v.size() >= 2 && isQuote(v.front()) && v.front() == v.back();
}

} // namespace

IniFile IniFile::parse(const QByteArray& bytes) {
    IniFile ini;
    QByteArray text = bytes;
    // An editor's UTF-8 mark would otherwise hide the first section.
    if (text.startsWith("\xEF\xBB\xBF"))
        text.remove(0, 3);
    QByteArray section;
    bool inSection = false;
    for (QByteArray line : text.split('\n')) {
        if (line.endsWith('\r'))
            line.chop(1);
        // A NUL ends a line's text, as it ends a C string.
        const qsizetype nul = line.indexOf('\0');
        if (nul >= 0)
            line.truncate(nul);
        const QByteArray trimmed = trimBlanks(line);
        // A header needs no closing bracket: "[A" and "[ A ] x" both open section "A".
        if (trimmed.startsWith('[')) {
            const qsizetype close = trimmed.indexOf(']');
            section = trimBlanks(close < 0 ? trimmed.mid(1) : trimmed.mid(1, close - 1));
            inSection = true;
            continue;
        }
        // Only the first "=" splits, so "k=a=b" gives the value "a=b". Lines before the first
        // header are dropped.
        const qsizetype eq = line.indexOf('=');
        if (!inSection || eq < 0)
            continue;
        Entry e{section, trimBlanks(line.left(eq)), trimBlanks(line.mid(eq + 1))};
        // One pair goes, after the trim and before the cap: blanks inside the quotes survive, and
        // the quotes don't count towards kMaxValue.
        if (enclosedInQuotes(e.value))
            e.value = e.value.mid(1, e.value.size() - 2);
        e.cut = e.value.size() > kMaxValue;
        e.value.truncate(kMaxValue);
        ini.m_entries.append(std::move(e));
    }
    return ini;
}

IniFile IniFile::load(const QByteArray& path) {
    // Never an open that waits: a FIFO with no writer would hold the start for good.
    return parse(AtomicFile::readRegular(path, kMaxFile));
}

QByteArray IniFile::readString(const QByteArray& section, const QByteArray& key,
                               const QByteArray& fallback, bool* cut) const {
    // The first match wins, so a later duplicate is ignored, and sections of the same name read as
    // one.
    for (const Entry& e : m_entries)
        if (e.section.compare(section, Qt::CaseInsensitive) == 0 &&
            e.key.compare(key, Qt::CaseInsensitive) == 0) {
            if (cut)
                *cut = e.cut;
            return e.value;
        }
    if (cut)
        *cut = false;
    return fallback;
}

bool IniFile::readBool(const QByteArray& section, const QByteArray& key, bool fallback) const {
    // Any number but 0 is true; text that is no number, such as "yes", gives the fallback.
    const std::optional<qint64> n = parseWholeNumber(readString(section, key, QByteArray()));
    return n ? *n != 0 : fallback;
}

std::optional<qint64> IniFile::parseWholeNumber(const QByteArray& text) {
    const QByteArray t = trimBlanks(text);
    qsizetype digitsAt = -1;
    for (const char* prefix : {"0x", "0X", "$", "x", "X"}) {
        if (t.startsWith(prefix)) {
            digitsAt = qsizetype(qstrlen(prefix));
            break;
        }
    }
    if (digitsAt >= 0) {
        const QByteArray digits = t.mid(digitsAt);
        if (digits.isEmpty())
            return std::nullopt;
        // toLongLong would itself take a sign or a second "0x", so each digit is checked first:
        // "$1F" is 31, "$-1" is nothing.
        for (char c : digits)
            if (!std::isxdigit(static_cast<unsigned char>(c)))
                return std::nullopt;
        bool ok = false;
        const qint64 value = digits.toLongLong(&ok, 16);
        if (!ok || value > 0xFFFFFFFFLL)
            return std::nullopt;
        return value;
    }
    return Numbers::decimal(t, true, INT32_MIN, INT32_MAX);
}

QByteArray IniFile::valueLine(const QByteArray& key, const QByteArray& value) {
    // A value `"a"` is written as `""a""`; reading strips the outer pair and returns it whole.
    const bool needsQuotes = !value.isEmpty() && (isBlank(value.front()) || isBlank(value.back()) ||
                                                  enclosedInQuotes(value));
    return key + '=' + (needsQuotes ? '"' + value + '"' : value) + "\r\n";
}
