#include "start/FirstSteps.h"

#include "start/CommandLine.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

namespace Start {

namespace {

// The text of --help or --version on standard output: 0, or 1 where it could not
// be written (a full disk, a closed output).
int answer(const std::string& text) {
    if (std::fputs(text.c_str(), stdout) < 0 || std::fflush(stdout) != 0) {
        std::fprintf(stderr, "velnor: cannot write the answer: %s\n", std::strerror(errno));
        return 1;
    }
    return 0;
}

} // namespace

std::optional<int> answerCommandLine(int argc, char** argv) {
    switch (CommandLine::requestOf(argc, argv)) {
    case CommandLine::Request::Help:
        return answer(CommandLine::helpText());
    case CommandLine::Request::Version:
        return answer(CommandLine::versionText());
    case CommandLine::Request::Run:
        break;
    }
    if (const CommandLine::Mistake mistake = CommandLine::firstMistake(argc, argv);
        mistake.kind != CommandLine::Mistake::Kind::None) {
        std::fputs(CommandLine::mistakeText(mistake).c_str(), stderr);
        return 2;
    }
    return std::nullopt;
}

PlatformChoice choosePlatform(int argc, char** argv) {
    const PlatformChoice choice = PlatformChoice::choose(
        {qgetenv("QT_QPA_PLATFORM"), qgetenv("DISPLAY"), qgetenv("WAYLAND_DISPLAY")},
        QByteArray::fromStdString(CommandLine::toolkitValue(argc, argv, "platform").value_or("")),
        QByteArray::fromStdString(CommandLine::toolkitValue(argc, argv, "display").value_or("")));
    if (!choice.platformList.isEmpty())
        qputenv("QT_QPA_PLATFORM", choice.platformList);
    return choice;
}

QByteArray programFolder(const char* argv0) {
    QByteArray path(PATH_MAX, '\0');
    const ssize_t n = ::readlink("/proc/self/exe", path.data(), size_t(path.size()));
    if (n > 0 && n < path.size())
        path.truncate(n);
    else
        path = argv0 ? QByteArray(argv0) : QByteArray();
    return path.left(path.lastIndexOf('/') + 1);
}

} // namespace Start
