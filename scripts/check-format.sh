#!/usr/bin/env bash
# Fails when a source file differs from what clang-format makes of it (.clang-format;
# the tests' tables of cases keep one row a line between "clang-format off" and "on").
set -euo pipefail
cd "$(dirname "$0")/.."
command -v clang-format >/dev/null || scripts/install-deps.sh format
status=0
while IFS= read -r f; do
    if ! clang-format --dry-run --Werror "$f" 2>/dev/null; then
        echo "not formatted: $f (clang-format -i $f)"
        status=1
    fi
done < <(git ls-files '*.cpp' '*.h')
[ "$status" -eq 0 ] && echo "formatting: every source file as clang-format makes it"
exit $status
