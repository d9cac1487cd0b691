// What a reply's status code asks of the exchange, and the two header values that a
// repeat takes from a reply: the Location to follow and the cookie to send back.
#pragma once

#include <QByteArray>

#include <optional>

namespace Redirection {

// A code that the service cannot have meant: nothing readable, so no confirmation.
inline constexpr int kNoCode = 0;

// "Updated": a readable code below 299.
bool isSuccess(int code);
// 299 to 399: no event; the request goes out again.
bool repeatsRequest(int code);
// 300, 301 and 302 repeat at the Location; the other repeats go unchanged.
bool followsLocation(int code);
// 300 to 398 may set the cookie that later requests carry.
bool storesCookie(int code);

struct Location {
    QByteArray host; // empty: the same host
    std::optional<quint16> port;
    QByteArray path; // a clean request target: no blank, control byte or byte above 0x7E
};

// "http://host[:port]/path" or "/path"; anything else (another scheme, user
// information, an odd host) is not followed. Bytes of the path that may not stand
// in a request line are percent-encoded.
std::optional<Location> parseLocation(const QByteArray& value);

// The name=value part of a Set-Cookie value, or nothing when that part is empty or
// holds a byte that could end or bend a header line.
std::optional<QByteArray> cookieFromSetCookie(const QByteArray& value);

} // namespace Redirection
