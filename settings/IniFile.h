// The options file's INI format, read and written on bytes: the stored password is
// raw bytes, not text.
#pragma once

#include <QByteArray>
#include <QList>

#include <optional>

class IniFile {
public:
    static constexpr qsizetype kMaxValue = 2047;
    // An options file is a few lines; more is not an options file worth the memory.
    static constexpr qsizetype kMaxFile = 1024 * 1024;

    // Never fails: what cannot be read is simply not there.
    static IniFile parse(const QByteArray& bytes);
    // A missing or unreadable file reads as an empty one, and so does anything that
    // is not a regular file (a FIFO, a device, a folder); only the first kMaxFile
    // bytes are read. `path` is the file system's bytes.
    static IniFile load(const QByteArray& path);

    // The value by the reading rules, or `fallback` when the section or key is missing.
    // `cut`, where given, tells whether the value was longer than kMaxValue bytes.
    QByteArray readString(const QByteArray& section, const QByteArray& key,
                          const QByteArray& fallback, bool* cut = nullptr) const;
    bool readBool(const QByteArray& section, const QByteArray& key, bool fallback) const;

    // The whole-number rule of yes/no values: decimal with an optional sign within
    // 32 bits, or hexadecimal after "$", "x", "X", "0x" or "0X" up to FFFFFFFF; the
    // whole text or nothing.
    static std::optional<qint64> parseWholeNumber(const QByteArray& text);

    // A value ends at a line break or a NUL: a value that holds one cannot be written
    // as the one line it must stay.
    static constexpr bool endsValue(char16_t c) { return c == u'\r' || c == u'\n' || c == u'\0'; }

    // A "key=value" line, the value enclosed in double quotation marks where the
    // reading rules would otherwise change it.
    static QByteArray valueLine(const QByteArray& key, const QByteArray& value);

private:
    struct Entry {
        QByteArray section;
        QByteArray key;
        QByteArray value;
        bool cut = false;
    };
    QList<Entry> m_entries;
};
