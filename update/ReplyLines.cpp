/*
 * Turns a reply body into the two display lines by cutting it to a bounded text and splitting that
 * at line feeds. A body without a first line falls back to the same texts as a failed exchange.
 */
#include "update/ReplyLines.h"

#include "texts/Texts.h"

namespace {

constexpr qsizetype kWorkingText = 255;
constexpr qsizetype kDnsPrefix = 5;
constexpr qsizetype kRemotePrefix = 3;

// The next run of bytes up to a line feed, after skipping line feeds; empty when none is left.
QByteArray nextLine(const QByteArray& text, qsizetype& pos) {
    while (pos < text.size() && text[pos] == '\n')
        ++pos;
    const qsizetype start = pos;
    while (pos < text.size() && text[pos] != '\n')
        ++pos;
    return text.mid(start, pos - start);
}

} // namespace

// A missing second line makes only the remote address "N/A"; the name is still shown.
ReplyLines replyLinesFromBody(const QByteArray& body) {
    QByteArray text = body.left(kWorkingText);
    const qsizetype nul = text.indexOf('\0');
    if (nul >= 0)
        text.truncate(nul);

    qsizetype pos = 0;
    // The position moves on with each call, so the first line must be taken before the second.
    const QByteArray first = nextLine(text, pos);
    if (first.isEmpty())
        return failedReplyLines();
    const QByteArray second = nextLine(text, pos);
    ReplyLines lines;
    // The prefix is dropped by length, without comparing it; a line of five bytes or fewer leaves
    // nothing after the caption.
    lines.dnsName =
        QString::fromUtf8(Texts::kDnsNamePrefix) + QString::fromUtf8(first.mid(kDnsPrefix));
    lines.remoteIp = QString::fromUtf8(Texts::kRemotePrefix) +
                     (second.isEmpty() ? QString(QString::fromUtf8(Texts::kNotAvailable))
                                       : QString::fromUtf8(second.mid(kRemotePrefix)));
    return lines;
}

ReplyLines failedReplyLines() {
    return {QString::fromUtf8(Texts::kDnsNamePrefix) + QString::fromUtf8(Texts::kNotAvailable),
            QString::fromUtf8(Texts::kRemotePrefix) + QString::fromUtf8(Texts::kNotAvailable)};
}
