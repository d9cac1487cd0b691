/*
 * Checks each character before Qt converts the text, because toLongLong alone would accept
 * surrounding blanks.
 */
#include "ground/Numbers.h"

#include <QByteArray>

std::optional<qint64> Numbers::decimal(QByteArrayView text, bool signAllowed, qint64 min,
                                       qint64 max) {
    const qsizetype digitsAt =
        signAllowed && (text.startsWith('+') || text.startsWith('-')) ? 1 : 0;
    // Catches empty text and a lone allowed sign, which the digit loop would let through.
    if (digitsAt == text.size())
        return std::nullopt;
    for (qsizetype i = digitsAt; i < text.size(); ++i)
        if (text[i] < '0' || text[i] > '9')
            return std::nullopt;
    bool ok = false;
    const qint64 value = QByteArray(text.data(), text.size()).toLongLong(&ok, 10);
    if (!ok || value < min || value > max)
        return std::nullopt;
    return value;
}
