/*
 * Refuses any edit past the byte limit; "é" counts as two.
 */
#include "Utf8LengthValidator.h"

QValidator::State Utf8LengthValidator::validate(QString& input, int&) const {
    return input.toUtf8().size() <= m_maxBytes ? Acceptable : Invalid;
}
