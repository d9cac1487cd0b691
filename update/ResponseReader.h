// Reads one HTTP/1.0 reply from bytes as they arrive: the status line, the header
// lines and the body, within fixed memory bounds. Knows nothing of sockets.
#pragma once

#include <QByteArray>
#include <QString>

class ResponseReader {
public:
    enum class State {
        StatusLine,  // waiting for the line feed that ends the status line
        HeaderLines, // waiting for the next header line, or the empty line that ends them
        Body,        // collecting the body until the server closes the connection
        Complete,    // the server closed; header and body are final
        Failed,      // a bound was exceeded; error() says which
    };

    struct Limits {
        qsizetype maxLine = 8 * 1024;
        qsizetype maxHeaderBlock = 64 * 1024;
        int maxHeaderLines = 200;
        qsizetype maxBodyKept = 64 * 1024;
    };

    ResponseReader() = default;
    explicit ResponseReader(Limits limits) : m_limits(limits) {}

    // Takes bytes in any chunking; the result does not depend on how they are cut.
    void feed(const char* data, qsizetype size);
    void feed(const QByteArray& bytes) { feed(bytes.constData(), bytes.size()); }
    // The server closed the connection: a line being read ends where it stands.
    void finish();

    State state() const { return m_state; }
    bool readingLine() const {
        return m_state == State::StatusLine || m_state == State::HeaderLines;
    }
    // Counts finished lines, so a driver can restart the per-line time limit.
    int linesDone() const { return m_linesDone; }
    int statusCode() const { return m_statusCode; }
    const QByteArray& header() const { return m_header; }
    const QByteArray& body() const { return m_body; }
    qsizetype bodyBytesSeen() const { return m_bodySeen; }
    const QString& error() const { return m_error; }

    // The value of the first header line named `name` (any case), blanks trimmed.
    static QByteArray headerValue(const QByteArray& header, const QByteArray& name);
    // The second word of the status line between single blanks, as a decimal number; 0 otherwise.
    static int parseStatusCode(const QByteArray& statusLine);

private:
    void endLine();
    void fail(QString text);

    Limits m_limits;
    State m_state = State::StatusLine;
    QByteArray m_line;
    QByteArray m_header;
    QByteArray m_body;
    qsizetype m_bodySeen = 0;
    int m_linesDone = 0;
    int m_statusCode = 0;
    QString m_error;
};
