// The executable itself: it catches the termination signals first, then loads the
// program proper. Loading the toolkit's fifty-odd libraries takes some 20 ms, and a
// signal in that time would otherwise end the program with the system's default
// before it could save anything or say 0. The launcher needs nothing but the C
// library (no C++ runtime either), so it is running within a millisecond.
#include "TerminationSignals.h"

#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstring>

namespace {

// The program folder's lib/ (beside the running launcher, by its real path), then
// the build folder. Named in full: a run path would be the caller's, and a
// sanitizer's runtime that wraps dlopen becomes the caller.
void* loadProgram() {
    static const char kLibrary[] = "lib/" VELNOR_PROGRAM_LIBRARY;
    char path[PATH_MAX + sizeof kLibrary];
    const ssize_t n = ::readlink("/proc/self/exe", path, PATH_MAX);
    if (n > 0) {
        path[n] = '\0';
        if (char* slash = std::strrchr(path, '/')) {
            std::memcpy(slash + 1, kLibrary, sizeof kLibrary);
            if (void* program = ::dlopen(path, RTLD_NOW | RTLD_GLOBAL))
                return program;
        }
    }
    return ::dlopen(VELNOR_PROGRAM_BUILD_FOLDER "/" VELNOR_PROGRAM_LIBRARY, RTLD_NOW | RTLD_GLOBAL);
}

} // namespace

int main(int argc, char** argv) {
    const int signals = catchTerminationSignals();
    void* program = loadProgram();
    if (!program) {
        std::fprintf(stderr, "velnor: cannot load the program: %s\n", ::dlerror());
        return 127;
    }
    using Entry = int (*)(int, char**, int);
    const auto entry = reinterpret_cast<Entry>(::dlsym(program, "velnorMain"));
    if (!entry) {
        std::fprintf(stderr, "velnor: cannot load the program: %s\n", ::dlerror());
        return 127;
    }
    return entry(argc, argv, signals);
}
