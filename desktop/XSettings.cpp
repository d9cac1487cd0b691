#include "desktop/XSettings.h"

#include <cstdint>

namespace XSettings {

namespace {

// The bytes as the manager wrote them, in its byte order, read from the front.
class Reader {
public:
    Reader(const QByteArray& bytes, bool bigEndian) : m_bytes(bytes), m_big(bigEndian) {}
    bool take(qsizetype n) {
        if (n < 0 || m_at + n > m_bytes.size())
            return m_ok = false;
        m_at += n;
        return true;
    }
    std::uint32_t number(int size) {
        const qsizetype at = m_at;
        if (!take(size))
            return 0;
        std::uint32_t v = 0;
        for (int i = 0; i < size; ++i) {
            const auto b = static_cast<unsigned char>(m_bytes[at + (m_big ? i : size - 1 - i)]);
            v = (v << 8) | b;
        }
        return v;
    }
    QByteArray text(qsizetype n) {
        const qsizetype at = m_at;
        // Padded to a multiple of four.
        return take(n) && take((4 - n % 4) % 4) ? m_bytes.mid(at, n) : QByteArray();
    }
    bool ok() const { return m_ok; }

private:
    const QByteArray& m_bytes;
    bool m_big;
    qsizetype m_at = 0;
    bool m_ok = true;
};

} // namespace

std::optional<Values> parse(const QByteArray& bytes) {
    if (bytes.size() < 12)
        return std::nullopt;
    Reader r(bytes, bytes[0] != 0);
    r.take(4);
    r.number(4); // the serial
    const std::uint32_t count = r.number(4);
    Values values;
    // Each setting takes at least 12 bytes: a count past that is no count.
    if (count > std::uint32_t(bytes.size() / 12))
        return std::nullopt;
    for (std::uint32_t i = 0; i < count && r.ok(); ++i) {
        const std::uint32_t kind = r.number(1);
        r.take(1);
        const QByteArray name = r.text(r.number(2));
        r.number(4); // the serial of its last change
        switch (kind) {
        case 0:
            values.integers.insert(name, qint32(r.number(4)));
            break;
        case 1:
            values.strings.insert(name, r.text(r.number(4)));
            break;
        case 2:
            r.take(8);
            break;
        default:
            return std::nullopt;
        }
    }
    if (!r.ok())
        return std::nullopt;
    return values;
}

} // namespace XSettings
