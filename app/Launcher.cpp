// The executable itself: it catches the termination signals first, then loads the
// program proper. Loading the toolkit's fifty-odd libraries takes some 20 ms, and a
// signal in that time would otherwise end the program with the system's default
// before it could save anything or say 0. The launcher needs nothing but the C
// library, so it is running within a millisecond.
#include "TerminationSignals.h"

#include <dlfcn.h>

#include <cstdio>

int main(int argc, char** argv) {
    const int signals = catchTerminationSignals();
    // Found through the launcher's run path: the program folder's lib/ once
    // installed, the build folder before.
    void* program = ::dlopen(VELNOR_PROGRAM_LIBRARY, RTLD_NOW | RTLD_GLOBAL);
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
