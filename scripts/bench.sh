#!/usr/bin/env bash
# The micro-benchmarks: one whole exchange with TNMHTTP beside the same POST with
# libcurl against one in-process loopback server, and the core's small costs.
# Prints Google Benchmark's table and the exchange's ratios to libcurl.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh bench
build=${BUILD_DIR:-build-bench}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELNOR_BUILD_BENCH=ON \
    -DVELNOR_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" >/dev/null
out=$(mktemp)
trap 'rm -f "$out"' EXIT
"$build/bench/bench_velnor" --benchmark_repetitions="${REPETITIONS:-5}" \
    --benchmark_report_aggregates_only=true --benchmark_out="$out" --benchmark_out_format=csv "$@"
awk -F, '
    /exchange\/velnor.*_median/  { vr = $3; vc = $4 }
    /exchange\/libcurl.*_median/ { cr = $3; cc = $4 }
    END {
        if (cr > 0) {
            printf "exchange wall time: velnor / libcurl = %.3f   (target <= 1.0)\n", vr / cr
            printf "exchange CPU time:  velnor / libcurl = %.3f   (target <= 1.0)\n", vc / cc
        }
    }' "$out"
