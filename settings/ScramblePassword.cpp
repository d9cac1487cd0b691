/*
 * XORs bytes with a mask made from a key, so that scrambled() run twice gives back its input.
 */
#include "settings/ScramblePassword.h"

#include <cstring>

void ScramblePassword(const char* in, char* out, int count, const char* key) {
    const int keyLength = int(std::strlen(key));
    int p = 0;
    for (int i = 0; i < count; ++i) {
        out[i] =
            char(static_cast<unsigned char>(in[i]) ^
                 static_cast<unsigned char>((static_cast<unsigned char>(key[p]) + 0x80) % 256));
        ++p;
        // Wraps one short of the key's length: with the two characters of kScrambleKey, p is 0 for
        // every byte.
        if (p >= keyLength - 1)
            p = 0;
    }
    out[count < 0 ? 0 : count] = '\0';
}

QByteArray scrambled(const QByteArray& bytes) {
    QByteArray out(bytes.size() + 1, '\0');
    ScramblePassword(bytes.constData(), out.data(), int(bytes.size()), kScrambleKey);
    out.truncate(bytes.size());
    return out;
}
