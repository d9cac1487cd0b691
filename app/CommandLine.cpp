#include "app/CommandLine.h"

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

std::string helpText() {
    return "Usage: velnor [--help | --version]\n"
           "\n"
           "Velnor Client keeps a dynamic DNS name up to date: it sends the user name and\n"
           "password typed into its window to the update service at start-up, every ten\n"
           "minutes, on File > Update and a few seconds after the machine's addresses\n"
           "change, and shows the name and address that the service recorded.\n"
           "\n"
           "  -h, --help     print this text and exit\n"
           "  -v, --version  print the version and exit\n"
           "\n"
           "The settings are kept in Options.ini beside the program. See velnor(1).\n";
}

std::string versionText() { return "Velnor Client " VELNOR_FULL_VERSION "\n"; }

} // namespace CommandLine
