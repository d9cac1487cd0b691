// The INI parser and the yes/no reader on any file; and every value the writer
// produces must read back as it was written.
#include "IniFile.h"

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
    return 0;
}
