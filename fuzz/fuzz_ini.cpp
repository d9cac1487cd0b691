// The INI parser and the yes/no reader on any file; every value the writer produces
// must read back as it was written; stored text of any bytes is one line that keeps
// every byte as a character.
#include "IniFile.h"
#include "OptionsFile.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const IniFile ini = IniFile::parse(bytes);
    for (const char* key : {"User Name", "PassWord", "Minimize", "AutoRun"})
        if (ini.readString("VELNOR", key, {}).size() > IniFile::kMaxValue)
            std::abort();
    ini.readBool("VELNOR", "Minimize", false);
    const auto n = IniFile::parseWholeNumber(bytes);
    if (n && (*n < INT32_MIN || *n > 0xFFFFFFFFLL))
        std::abort();

    // A value without NUL, CR or LF, as the options file stores them, survives.
    QByteArray value = bytes.left(IniFile::kMaxValue);
    value.replace('\0', 'x').replace('\r', 'x').replace('\n', 'x');
    const QByteArray file = "[VELNOR]\r\n" + IniFile::valueLine("PassWord", value);
    if (IniFile::parse(file).readString("VELNOR", "PassWord", "<none>") != value)
        std::abort();

    const QString text = OptionsFile::decodeStoredText(bytes);
    if (text.contains(u'\r') || text.contains(u'\n') || text.contains(QChar(0)))
        std::abort();
    qsizetype lineEnd = 0;
    while (lineEnd < bytes.size() && bytes[lineEnd] != '\r' && bytes[lineEnd] != '\n' &&
           bytes[lineEnd] != '\0')
        ++lineEnd;
    const QByteArray line = bytes.left(lineEnd);
    // UTF-8 comes back as it was; anything else as one character a byte.
    if (text.toUtf8() != line && text.size() != line.size())
        std::abort();
    return 0;
}
