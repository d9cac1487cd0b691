#include "start/CommandLine.h"

#include "start/OneLine.h"
#include "texts/Texts.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace CommandLine {

namespace {

// The toolkit's own options, as Qt 6 takes them out of the arguments while its
// application object starts (QGuiApplication, its X11 and Wayland platforms,
// QApplication): each with one dash or two. These take the next word as their value.
constexpr const char* kToolkitWithValue[] = {
    "platform",        "platformpluginpath", "platformtheme", "plugin",
    "qwindowgeometry", "qwindowicon",        "qwindowtitle",  "session",
    "display",         "geometry",           "title",         "name",
    "style",           "stylesheet",
};
// These stand alone.
constexpr const char* kToolkitAlone[] = {"reverse", "widgetcount"};
// These carry their value after "=".
constexpr const char* kToolkitJoined[] = {"style=", "stylesheet=", "qmljsdebugger="};

// The option's name without its dashes ("-display", "--display": "display").
std::string nameOf(const char* word) {
    const char* name = word + 1;
    if (*name == '-')
        ++name;
    return name;
}

template <size_t N> bool among(const std::string& name, const char* const (&list)[N]) {
    return std::any_of(std::begin(list), std::end(list), [&](const char* o) { return name == o; });
}

template <size_t N> bool joinedAmong(const std::string& name, const char* const (&list)[N]) {
    return std::any_of(std::begin(list), std::end(list),
                       [&](const char* o) { return name.compare(0, std::strlen(o), o) == 0; });
}

bool isRequest(const char* a) {
    return std::strcmp(a, "--help") == 0 || std::strcmp(a, "-h") == 0 ||
           std::strcmp(a, "--version") == 0 || std::strcmp(a, "-v") == 0;
}

// Walks the arguments as the toolkit reads them: `option(name, value)` for each of
// its options (value null for one that stands alone), and the first mistake.
template <typename Seen> Mistake walk(int argc, const char* const* argv, const Seen& option) {
    bool ended = false; // past "--": no word is an option any more
    for (int i = 1; i < argc && argv[i]; ++i) {
        const char* a = argv[i];
        if (!ended && std::strcmp(a, "--") == 0) {
            ended = true;
            continue;
        }
        if (ended || a[0] != '-' || a[1] == '\0')
            return {Mistake::Kind::UnexpectedArgument, shownOnOneLine(a)};
        if (isRequest(a))
            continue;
        const std::string name = nameOf(a);
        if (among(name, kToolkitWithValue)) {
            if (i + 1 >= argc || !argv[i + 1])
                return {Mistake::Kind::MissingValue, shownOnOneLine(a)};
            option(name, argv[++i]);
        } else if (among(name, kToolkitAlone) || joinedAmong(name, kToolkitJoined)) {
            option(name, nullptr);
        } else {
            return {Mistake::Kind::UnknownOption, shownOnOneLine(a)};
        }
    }
    return {};
}

} // namespace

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

Mistake firstMistake(int argc, const char* const* argv) {
    return walk(argc, argv, [](const std::string&, const char*) {});
}

std::string mistakeText(const Mistake& mistake) {
    const std::string word = "'" + mistake.word + "'";
    switch (mistake.kind) {
    case Mistake::Kind::None:
        return {};
    case Mistake::Kind::UnknownOption:
        return Texts::kUnknownOption + word + Texts::kSeeHelp;
    case Mistake::Kind::UnexpectedArgument:
        return Texts::kUnexpectedArgument + word + Texts::kSeeHelp;
    case Mistake::Kind::MissingValue:
        return Texts::kMissingValue + word + Texts::kSeeHelp;
    }
    return {};
}

std::optional<std::string> toolkitValue(int argc, const char* const* argv,
                                        const std::string& name) {
    std::optional<std::string> found;
    walk(argc, argv, [&](const std::string& option, const char* value) {
        if (option == name && value)
            found = value;
    });
    return found;
}

} // namespace CommandLine
