// The command line, decided before anything is read or shown and before any display
// is opened: the two questions a user may ask (--help, --version); the toolkit's own
// options, which it takes as it starts; and any other word, which is a mistake said
// in one line with the exit status 2, with or without a display.
#pragma once

#include <optional>
#include <string>

namespace CommandLine {

enum class Request {
    Run,     // start the program
    Help,    // --help or -h: the usage on standard output
    Version, // --version or -v: the version on standard output
};

// The first of --help, -h, --version, -v among the arguments decides.
Request requestOf(int argc, const char* const* argv);
std::string helpText();
std::string versionText();

// A word that neither the program nor the toolkit takes.
struct Mistake {
    enum class Kind {
        None,               // every word is the toolkit's
        UnknownOption,      // "--bogus"
        UnexpectedArgument, // "foo": the program takes no arguments
        MissingValue,       // "-display" at the end, with nothing to take
    };
    Kind kind = Kind::None;
    std::string word; // as one line: control characters become "?"
};
// The first mistake among the arguments, reading the toolkit's options (and their
// values) as the toolkit does.
Mistake firstMistake(int argc, const char* const* argv);
// The line on standard error for it.
std::string mistakeText(const Mistake& mistake);

// The value of the toolkit's option `name` ("display", "platform"), as the toolkit
// takes it: the last one given, with one dash or two; nothing where it is not given.
std::optional<std::string> toolkitValue(int argc, const char* const* argv, const std::string& name);

} // namespace CommandLine
