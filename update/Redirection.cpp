/*
 * Sorts status codes into ranges and turns the Location and Set-Cookie values of a reply into
 * parts for the next request. The ranges overlap: 302 repeats, follows and stores a cookie, 299
 * only repeats, and 399 repeats without storing one. A value that breaks a parser's rules gives
 * nothing, not a partial result.
 */
#include "update/Redirection.h"

#include "ground/Numbers.h"

#include <cctype>

namespace Redirection {

namespace {

bool isHostByte(unsigned char c) { return std::isalnum(c) || c == '.' || c == '-'; }

// What may stand in a request target as it is: visible ASCII.
bool isTargetByte(unsigned char c) { return c > 0x20 && c < 0x7F; }

QByteArray cleanTarget(const QByteArray& path) {
    static const char hex[] = "0123456789ABCDEF";
    QByteArray out;
    out.reserve(path.size());
    for (const char ch : path) {
        const auto c = static_cast<unsigned char>(ch);
        if (isTargetByte(c)) {
            out += ch;
        } else {
            // The upper and lower four bits each pick a hex digit, so a blank (0x20) becomes
            // "%20". A '%' is visible ASCII and stays, so an encoded path is not encoded twice.
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 0x0F];
        }
    }
    return out;
}

} // namespace

bool isSuccess(int code) { return code != kNoCode && code < 299; }
bool repeatsRequest(int code) { return code >= 299 && code <= 399; }
bool followsLocation(int code) { return code >= 300 && code <= 302; }
bool storesCookie(int code) { return code >= 300 && code <= 398; }

std::optional<Location> parseLocation(const QByteArray& value) {
    if (value.startsWith('/'))
        return Location{{}, std::nullopt, cleanTarget(value)};
    const QByteArray scheme = "http://";
    if (value.left(scheme.size()).toLower() != scheme)
        return std::nullopt;
    const QByteArray rest = value.mid(scheme.size());
    const qsizetype slash = rest.indexOf('/');
    QByteArray authority = slash < 0 ? rest : rest.left(slash);
    const QByteArray path = slash < 0 ? QByteArray("/") : rest.mid(slash);
    Location location;
    const qsizetype colon = authority.indexOf(':');
    if (colon >= 0) {
        const QByteArray digits = authority.mid(colon + 1);
        // A colon must be followed by one to five digits, so "host:" and "host:000080" are both
        // refused.
        if (digits.isEmpty() || digits.size() > 5)
            return std::nullopt;
        const std::optional<qint64> port = Numbers::decimal(digits, false, 1, 65535);
        if (!port)
            return std::nullopt;
        location.port = quint16(*port);
        authority.truncate(colon);
    }
    // User information ("user@") and anything but a plain name or address is refused.
    if (authority.isEmpty())
        return std::nullopt;
    for (const char c : authority)
        if (!isHostByte(static_cast<unsigned char>(c)))
            return std::nullopt;
    location.host = authority;
    location.path = cleanTarget(path);
    return location;
}

std::optional<QByteArray> cookieFromSetCookie(const QByteArray& value) {
    QByteArray cookie = value;
    const qsizetype semicolon = cookie.indexOf(';');
    if (semicolon >= 0)
        cookie.truncate(semicolon);
    // "a=b; Path=/" leaves "a=b"; the attributes are not sent back.
    cookie = cookie.trimmed();
    if (cookie.isEmpty())
        return std::nullopt;
    // A CR, LF, NUL or any other control byte would reach the next request raw.
    for (const char ch : cookie) {
        const auto c = static_cast<unsigned char>(ch);
        if (c < 0x20 || c == 0x7F)
            return std::nullopt;
    }
    return cookie;
}

} // namespace Redirection
