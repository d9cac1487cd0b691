#include "update/ResponseReader.h"

#include "ground/Numbers.h"
#include "texts/Texts.h"

#include <QList>

#include <climits>
#include <cstring>

void ResponseReader::feed(const char* data, qsizetype size) {
    qsizetype pos = 0;
    while (pos < size) {
        if (m_state == State::Body) {
            const qsizetype room = m_limits.maxBodyKept - m_body.size();
            const qsizetype take = std::min(room, size - pos);
            if (take > 0)
                m_body.append(data + pos, take);
            // Bytes past the kept part are counted and dropped: a server must not
            // grow our memory, yet the body is still read to the close.
            m_bodySeen += size - pos;
            return;
        }
        if (!readingLine())
            return;
        const void* lf = std::memchr(data + pos, '\n', size_t(size - pos));
        const qsizetype end = lf ? static_cast<const char*>(lf) - data + 1 : size;
        const qsizetype chunk = end - pos;
        if (m_line.size() + chunk > m_limits.maxLine) {
            fail(QString::fromUtf8(Texts::kReplyLineTooLong));
            return;
        }
        if (m_header.size() + m_line.size() + chunk > m_limits.maxHeaderBlock) {
            fail(QString::fromUtf8(Texts::kReplyHeaderTooLarge));
            return;
        }
        m_line.append(data + pos, chunk);
        pos = end;
        if (lf)
            endLine();
    }
}

void ResponseReader::finish() {
    // A last line without a line feed still counts: "HTTP/1.0 200 OK" followed by the close gives
    // code 200.
    if (readingLine() && !m_line.isEmpty())
        endLine();
    if (m_state != State::Failed)
        m_state = State::Complete;
}

void ResponseReader::endLine() {
    const QByteArray line = std::move(m_line);
    m_line.clear();
    m_header.append(line);
    ++m_linesDone;
    if (m_state == State::StatusLine) {
        m_statusCode = parseStatusCode(line);
        m_state = State::HeaderLines;
        return;
    }
    if (line == "\n" || line == "\r\n") {
        m_state = State::Body;
        return;
    }
    // The status line does not count towards the header lines.
    if (m_linesDone - 1 > m_limits.maxHeaderLines)
        fail(QString::fromUtf8(Texts::kReplyHeaderTooLarge));
}

void ResponseReader::fail(QString text) {
    m_state = State::Failed;
    m_error = std::move(text);
    m_line.clear();
}

QByteArray ResponseReader::headerValue(const QByteArray& header, const QByteArray& name) {
    const QList<QByteArray> lines = header.split('\n');
    // The first line is the status line, never a header.
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray& line = lines[i];
        const qsizetype colon = line.indexOf(':');
        // No colon (-1) or an empty name (0) cannot be a match.
        if (colon <= 0)
            continue;
        if (line.left(colon).trimmed().compare(name, Qt::CaseInsensitive) == 0)
            return line.mid(colon + 1).trimmed();
    }
    return {};
}

int ResponseReader::parseStatusCode(const QByteArray& statusLine) {
    QByteArray line = statusLine;
    while (line.endsWith('\n') || line.endsWith('\r'))
        line.chop(1);
    // split() keeps empty words, so two blanks after the version make the second word empty and
    // the code 0.
    const QList<QByteArray> words = line.split(' ');
    if (words.size() < 2)
        return 0;
    const QByteArray& word = words[1];
    // Only plain digits, with an optional sign, make a number; "2OO" and "" give 0.
    return int(Numbers::decimal(word, true, INT_MIN, INT_MAX).value_or(0));
}
