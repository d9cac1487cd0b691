// The INI parser and the yes/no reader on any file; every value the writer produces
// must read back as it was written; stored text of any bytes is one line; and any
// file settles at the first start: what it loads saves to bytes that load as the
// same options and save to the same bytes.
#include "settings/IniFile.h"
#include "settings/OptionsFile.h"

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
    if (text.toUtf8().size() > IniFile::kMaxValue)
        std::abort();
    qsizetype lineEnd = 0;
    while (lineEnd < bytes.size() && bytes[lineEnd] != '\r' && bytes[lineEnd] != '\n' &&
           bytes[lineEnd] != '\0')
        ++lineEnd;
    const QByteArray line = bytes.left(lineEnd);
    // Valid UTF-8 that fits comes back as it was.
    if (line.size() <= IniFile::kMaxValue && QString::fromUtf8(line).toUtf8() == line &&
        !line.contains("\xef\xbf\xbd") && text.toUtf8() != line)
        std::abort();

    // The input as a whole file, and as the name and password of one.
    for (const QByteArray& file :
         {bytes, "[VELNOR]\r\nUser Name=" + bytes + "\r\nPassWord=" + bytes + "\r\n"}) {
        const Options first = OptionsFile::parse(file);
        const QByteArray saved = OptionsFile::compose(first);
        const Options again = OptionsFile::parse(saved);
        if (again.userName != first.userName || again.password != first.password ||
            again.startMinimized != first.startMinimized || again.autoRun != first.autoRun)
            std::abort();
        if (OptionsFile::compose(again) != saved)
            std::abort();
    }
    return 0;
}
