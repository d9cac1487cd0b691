// A value that goes into a line of the start's messages, or a word shown back on one,
// stays one line.
#pragma once

#include <QByteArray>

#include <string>

// `value`, at most its first 1024 bytes, without what would end or break the line:
// for a value carried in a line (a display's name, a launcher's token).
QByteArray oneLine(const QByteArray& value);
// `word` as it is shown back to the user (a mistake on the command line): every
// byte that would end or break the line a "?", so that the word keeps its shape.
std::string shownOnOneLine(const char* word);
