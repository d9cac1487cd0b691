/*
 * Scans the arguments from index 1 in two separate passes, both ending at "--" or a null entry:
 * one picks the request, the other finds an option to complain about.
 */
#include "app/CommandLine.h"

#include "texts/Texts.h"

#include <cstring>

namespace CommandLine {

Request requestOf(int argc, const char* const* argv) {
    for (int i = 1; i < argc && argv[i]; ++i) {
        const char* a = argv[i];
        if (std::strcmp(a, "--help") == 0 || std::strcmp(a, "-h") == 0)
            return Request::Help;
        if (std::strcmp(a, "--version") == 0 || std::strcmp(a, "-v") == 0)
            return Request::Version;
        // What follows "--" is nobody's option.
        if (std::strcmp(a, "--") == 0)
            break;
    }
    return Request::Run;
}

std::string helpText() { return Texts::kHelp; }

std::string versionText() { return Texts::kVersionLine; }

std::string unknownOption(int argc, const char* const* argv) {
    for (int i = 1; i < argc && argv[i]; ++i) {
        const char* a = argv[i];
        if (std::strcmp(a, "--") == 0)
            break;
        // Plain words and a lone "-" are passed over; "-x" and "--foo" go on.
        if (a[0] != '-' || a[1] == '\0')
            continue;
        // Whatever the shell passed, the line stays one line.
        std::string option;
        // "--a\nb" becomes "--a?b". The cast keeps UTF-8 bytes from 0x80 up, which are negative
        // where char is signed, from counting as control characters.
        for (const char* c = a; *c; ++c)
            option += static_cast<unsigned char>(*c) < 0x20 || *c == 0x7f ? '?' : *c;
        return option;
    }
    return {};
}

std::string unknownOptionText(const std::string& option) {
    return Texts::kUnknownOption + ("'" + option + "'") + Texts::kSeeHelp;
}

} // namespace CommandLine
