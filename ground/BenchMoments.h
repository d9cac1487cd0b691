// Named moments of the start, for bench/startup.sh's account of where the start's
// time goes. Only the benchmark's own build prints them (VELNOR_BENCH_MOMENTS, a
// CMake option that nothing else sets); in every other build they are nothing.
#pragma once

#ifdef VELNOR_BENCH_MOMENTS
#include <cstdio>
#include <ctime>
#endif

// Writes "moment NAME NANOSECONDS" (the wall clock) to standard error.
inline void benchMoment([[maybe_unused]] const char* name) {
#ifdef VELNOR_BENCH_MOMENTS
    timespec t{};
    clock_gettime(CLOCK_REALTIME, &t);
    std::fprintf(stderr, "moment %s %lld\n", name, t.tv_sec * 1000000000LL + t.tv_nsec);
#endif
}
