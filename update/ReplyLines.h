// The two display lines taken from the service's reply body.
#pragma once

#include <QByteArray>
#include <QString>

struct ReplyLines {
    QString dnsName;  // the whole text for LabelDnsName
    QString remoteIp; // the whole text for LabelRemoteIP
};

// Cuts the body at its first NUL and to 255 bytes, takes its first two non-empty
// lines (a line feed alone separates them) and drops the service's prefixes.
ReplyLines replyLinesFromBody(const QByteArray& body);

// The display texts after a failed exchange.
ReplyLines failedReplyLines();
