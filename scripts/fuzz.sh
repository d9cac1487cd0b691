#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for SECONDS (default 20)
# from its seed corpus. A crash leaves its input in build-fuzz/artifacts/.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-20}

scripts/install-deps.sh fuzz
build=${BUILD_DIR:-build-fuzz}
CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DVELNOR_BUILD_FUZZ=ON -DVELNOR_BUILD_TESTS=OFF -DCMAKE_COMPILE_WARNING_AS_ERROR=ON >/dev/null
cmake --build "$build" -j"$(nproc)"
mkdir -p "$build/artifacts"
# A short allocation history keeps the sanitizer's own bookkeeping small on long
# runs; the program's memory is flat without it (docs/reliability.md).
export ASAN_OPTIONS=${ASAN_OPTIONS:-malloc_context_size=5:quarantine_size_mb=16}
status=0
# Every fuzz/fuzz_NAME.cpp is a target, as fuzz/CMakeLists.txt builds them.
for source in fuzz/fuzz_*.cpp; do
    target=${source#fuzz/fuzz_}
    target=${target%.cpp}
    work="$build/corpus/$target"
    mkdir -p "$work"
    if "$build/fuzz/fuzz_$target" -max_total_time="$seconds" -print_final_stats=0 -rss_limit_mb=4096 \
        -artifact_prefix="$build/artifacts/$target-" "$work" "fuzz/corpus/$target" \
        >"$build/fuzz_$target.log" 2>&1; then
        echo "fuzz_$target: $(grep -m1 -o 'Done [0-9]* runs' "$build/fuzz_$target.log"), no failure"
    else
        echo "fuzz_$target: FAILED"; tail -n 30 "$build/fuzz_$target.log"; status=1
    fi
done
exit $status
