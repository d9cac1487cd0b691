// The two questions a user may ask on the command line, answered before any display
// is opened; every other argument is left to the toolkit, and the window starts.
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

} // namespace CommandLine
