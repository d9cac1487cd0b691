/*
 * Translates the system's errno values to Winsock numbers and words them for the user. An errno
 * goes through the pair table first, then the number found picks its text from the shared table of
 * socket error texts.
 */
#include "update/SocketErrors.h"

#include "texts/Texts.h"

#include <cerrno>
#include <utility>

namespace {

// The Winsock numbers are the BSD errno values plus 10000; Linux numbers its
// errno values differently, so each one is paired by meaning.
constexpr std::pair<int, int> kErrnoToWinsock[] = {
    {EINTR, 10004},        {EBADF, 10009},           {EACCES, 10013},
    {EPERM, 10013},        {EFAULT, 10014},          {EINVAL, 10022},
    {EMFILE, 10024},       {ENFILE, 10024},          {EWOULDBLOCK, 10035},
    {EINPROGRESS, 10036},  {EALREADY, 10037},        {ENOTSOCK, 10038},
    {EDESTADDRREQ, 10039}, {EMSGSIZE, 10040},        {EPROTOTYPE, 10041},
    {ENOPROTOOPT, 10042},  {EPROTONOSUPPORT, 10043}, {ESOCKTNOSUPPORT, 10044},
    {EOPNOTSUPP, 10045},   {EPFNOSUPPORT, 10046},    {EAFNOSUPPORT, 10047},
    {EADDRINUSE, 10048},   {EADDRNOTAVAIL, 10049},   {ENETDOWN, 10050},
    {ENETUNREACH, 10051},  {ENETRESET, 10052},       {ECONNABORTED, 10053},
    {ECONNRESET, 10054},   {EPIPE, 10054},           {ENOBUFS, 10055},
    {ENOMEM, 10055},       {EISCONN, 10056},         {ENOTCONN, 10057},
    {ESHUTDOWN, 10058},    {ETOOMANYREFS, 10059},    {ETIMEDOUT, 10060},
    {ECONNREFUSED, 10061}, {ELOOP, 10062},           {ENAMETOOLONG, 10063},
    {EHOSTDOWN, 10064},    {EHOSTUNREACH, 10065},    {ENOTEMPTY, 10066},
    {EUSERS, 10068},       {EDQUOT, 10069},          {ESTALE, 10070},
    {EREMOTE, 10071},
};

} // namespace

namespace SocketErrors {

// Several errno values may share one number, as EPERM and EACCES both give 10013. Zero means no
// pair, which is unambiguous because no pair maps to 0.
int winsockNumber(int errnoValue) {
    for (const auto& [e, w] : kErrnoToWinsock)
        if (e == errnoValue)
            return w;
    return 0;
}

// A known number gives "10061:Connection refused", with no blank after the colon; one without a
// text gives the unknown-error words and the number.
QString message(int number) {
    if (const char* text = Texts::socketErrorText(number))
        return QString::number(number) + QLatin1Char(':') + QString::fromUtf8(text);
    return QString::fromUtf8(Texts::kUnknownError) + QString::number(number);
}

QString messageForErrno(int errnoValue) {
    const int number = winsockNumber(errnoValue);
    // An errno without a pair is shown under its own value: ENOENT, 2 on Linux, gives "Unknown
    // Error No. 2".
    return message(number != 0 ? number : errnoValue);
}

} // namespace SocketErrors
