// A reply's Location and Set-Cookie values, whatever bytes they hold: what is kept
// of them can never bend a request line or add a header line.
#include "update/Redirection.h"

#include <QByteArray>

#include <cctype>
#include <cstdint>
#include <cstdlib>

namespace {

bool visibleAscii(const QByteArray& bytes) {
    for (const char c : bytes)
        if (static_cast<unsigned char>(c) <= 0x20 || static_cast<unsigned char>(c) >= 0x7F)
            return false;
    return true;
}

// Decodes only the well-formed "%HH" escapes; anything else stays as it is.
QByteArray strictlyDecoded(const QByteArray& bytes) {
    auto hex = [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; };
    QByteArray out;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '%' && i + 2 < bytes.size() && hex(bytes[i + 1]) && hex(bytes[i + 2])) {
            out += char(QByteArray(bytes.constData() + i + 1, 2).toInt(nullptr, 16));
            i += 2;
        } else {
            out += bytes[i];
        }
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray input(reinterpret_cast<const char*>(data), qsizetype(size));
    if (const auto location = Redirection::parseLocation(input)) {
        if (!location->path.startsWith('/') || !visibleAscii(location->path))
            std::abort();
        for (const char c : location->host)
            if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-'))
                std::abort();
        // A path given as it is comes back unchanged; percent-decoding gives back the input.
        if (input.startsWith('/') && strictlyDecoded(location->path) != strictlyDecoded(input))
            std::abort();
    }
    if (const auto cookie = Redirection::cookieFromSetCookie(input)) {
        if (cookie->isEmpty() || cookie->contains(';'))
            std::abort();
        for (const char c : *cookie)
            if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
                std::abort();
    }
    return 0;
}
