// The two questions a user may ask on the command line, answered before any display
// is opened; the toolkit's own options are left to it, and any other option is an
// error that is said before the window is built.
#pragma once

#include <string>

namespace CommandLine {

enum class Request {
    Run,     // start the window
    Help,    // --help or -h: the usage on standard output
    Version, // --version or -v: the version on standard output
};

// The first of --help, -h, --version, -v among the arguments decides.
Request requestOf(int argc, const char* const* argv);
std::string helpText();
std::string versionText();
// The first option among the arguments that the toolkit has left (it takes its own
// out as it starts), as one line; empty where there is none.
std::string unknownOption(int argc, const char* const* argv);
// The line on standard error for it.
std::string unknownOptionText(const std::string& option);

} // namespace CommandLine
