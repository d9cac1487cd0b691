// Socket failures as the user sees them: Winsock numbers and their texts, mapped
// from the errno values that this platform reports.
#pragma once

#include <QString>

namespace SocketErrors {

// The Winsock number for a Linux errno value; unknown values map to 0.
int winsockNumber(int errnoValue);

// "<number>:<text>", or "Unknown Error No. <number>" for a number without a text.
QString message(int winsockNumber);

// message(winsockNumber(errnoValue)), except that an errno without a Winsock
// counterpart is reported by its own number so that nothing is hidden.
QString messageForErrno(int errnoValue);

} // namespace SocketErrors
