// The request address from any user name and password: it always parses back into
// exactly the three parameters, carrying the original bytes.
#include "update/RequestAddress.h"

#include <QByteArray>
#include <QList>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray input(reinterpret_cast<const char*>(data), qsizetype(size));
    // The byte 0xFF never occurs in valid UTF-8, so it can part the two fields: "ab", 0xFF, "cd"
    // gives name "ab" and password "cd"; without it the password is empty.
    const qsizetype split = input.indexOf('\xff');
    const QString name = QString::fromUtf8(split < 0 ? input : input.left(split));
    const QString password = QString::fromUtf8(split < 0 ? QByteArray() : input.mid(split + 1));

    const QByteArray address = composeRequestAddress("host.example", name, password);
    const QByteArray prefix = "host.example/opdat?";
    if (!address.startsWith(prefix))
        std::abort();
    // An ampersand left unescaped in either value would yield a fourth part here.
    const QList<QByteArray> params = address.mid(prefix.size()).split('&');
    if (params.size() != 3 || !params[0].startsWith("name=") || !params[1].startsWith("pw=") ||
        params[2] != "silent=1")
        std::abort();
    for (char c : address)
        if (c == ' ' || c == '#' || static_cast<unsigned char>(c) >= 0x80 || c < 0x21)
            std::abort();
    // The password's value ends in an added dot, so an empty password must decode to ".";
    // comparing with toUtf8() allows for malformed input bytes that fromUtf8() replaced.
    if (QByteArray::fromPercentEncoding(params[0].mid(5)) != name.toUtf8() ||
        QByteArray::fromPercentEncoding(params[1].mid(3)) != password.toUtf8() + '.')
        std::abort();
    return 0;
}
