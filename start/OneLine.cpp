/*
 * Keeps text on one line by dropping control bytes or replacing them.
 */
#include "start/OneLine.h"

QByteArray oneLine(const QByteArray& value) {
    QByteArray line;
    for (const char c : value.left(1024))
        if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7f)
            line += c;
    return line;
}

std::string shownOnOneLine(const char* word) {
    std::string line;
    // Seen as unsigned, UTF-8 bytes from 0x80 up pass unchanged.
    for (const char* c = word; *c; ++c)
        line += static_cast<unsigned char>(*c) < 0x20 || *c == 0x7f ? '?' : *c;
    return line;
}
