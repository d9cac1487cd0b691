// A value that goes into a line of the start's messages stays one line.
#pragma once

#include <QByteArray>

// `value`, at most its first 1024 bytes, without what would end or break the line.
QByteArray oneLine(const QByteArray& value);
