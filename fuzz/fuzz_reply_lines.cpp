// The reply lines from any body: never more than the working text holds, always
// behind their prefixes.
#include "update/ReplyLines.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray body(reinterpret_cast<const char*>(data), qsizetype(size));
    const ReplyLines lines = replyLinesFromBody(body);
    if (!lines.dnsName.startsWith(QLatin1String("Dns Name: ")) ||
        !lines.remoteIp.startsWith(QLatin1String("Remote: ")))
        std::abort();
    if (lines.dnsName.size() > 10 + 255 || lines.remoteIp.size() > 8 + 255)
        std::abort();
    if (lines.dnsName.contains(QChar(u'\n')) || lines.remoteIp.contains(QChar(u'\n')))
        std::abort();
    return 0;
}
