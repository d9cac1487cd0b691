// The one reading of a decimal number in a text (a status code, an INI value, a
// port): an optional sign where one may stand, then plain digits 0-9 and nothing
// else, no blanks, no other kind of digit. Beside the texts, below the exchange and
// the settings, which both read numbers.
#pragma once

#include <QByteArrayView>
#include <QtGlobal>

#include <optional>

namespace Numbers {
// The value of `text` if it is such a number and lies within [min, max].
std::optional<qint64> decimal(QByteArrayView text, bool signAllowed, qint64 min, qint64 max);
} // namespace Numbers
