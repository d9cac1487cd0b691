// The options file's reversible password scrambling, and the key that this
// program stores with.
#pragma once

#include <QByteArray>

// Writes `count` bytes of `in`, each XOR the key's first character plus 0x80, and a
// NUL into `out` (room for count + 1). The same call undoes itself.
void ScramblePassword(const char* in, char* out, int count, const char* key);

// With 'v' the mask byte is 0xF6: no byte of valid UTF-8 then scrambles to NUL, a
// tab, CR or LF, so every password that the edit holds survives the file.
inline constexpr char kScrambleKey[] = "v7";

QByteArray scrambled(const QByteArray& bytes);
