// The start's first steps, before the single instance and any application object:
// the command line answered, the platform chosen, the program's folder found. Only
// QtCore; the steps that need the window are app/Start's, in the same namespace.
#pragma once

#include "start/PlatformChoice.h"

#include <QByteArray>

#include <optional>

namespace Start {

// --help and --version answered on standard output, a mistake said on standard
// error: the exit status where the start ends here.
std::optional<int> answerCommandLine(int argc, char** argv);
// The platform and display of this start, from its environment and options; the
// toolkit is given the platform list where the program chooses it.
PlatformChoice choosePlatform(int argc, char** argv);
// The folder of the running executable with its "/", as the bytes of its real path,
// whatever their encoding. Where the system cannot tell, the part of the first
// argument up to its last "/"; without one, empty, so that files are looked for in
// the current directory.
QByteArray programFolder(const char* argv0);

} // namespace Start
