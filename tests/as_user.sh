#!/usr/bin/env bash
# Runs a test program as an ordinary user would: as root, under a throwaway uid with
# a home of its own (the program copied there, so that the build folder's own
# permissions do not matter); as anyone else, as that user.
#   as_user.sh PROGRAM [ARGS...]
set -uo pipefail
program=$1; shift
if [ "$(id -u)" -ne 0 ]; then
    exec "$program" "$@"
fi
uid=$((61000 + RANDOM % 3000))
while getent passwd "$uid" >/dev/null || getent group "$uid" >/dev/null; do uid=$((uid + 1)); done
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
cp "$program" "$home/"
# The fixtures too: the user may not enter the tree they lie in (a 0700 clone).
cp -r "$(cd "$(dirname "$0")" && pwd)/data" "$home/data"
# A sanitizer build's suppressions, too, wherever the build folder lies.
if [[ ${LSAN_OPTIONS:-} =~ suppressions=([^:]+) ]]; then
    cp "${BASH_REMATCH[1]}" "$home/lsan.supp"
    LSAN_OPTIONS=${LSAN_OPTIONS/${BASH_REMATCH[1]}/$home/lsan.supp}
fi
chown -R "$uid:$uid" "$home"
chmod 700 "$home"
setpriv --reuid="$uid" --regid="$uid" --clear-groups \
    env -u XDG_CONFIG_HOME HOME="$home" TMPDIR="$home" XDG_RUNTIME_DIR="$home" \
    VELNOR_TEST_DATA_DIR="$home/data" \
    "$home/$(basename "$program")" "$@"
