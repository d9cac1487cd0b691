#!/usr/bin/env bash
# The start where there is nothing to show a window on: one line that says so and a
# plain exit, never a core dump, whatever the toolkit's arguments; --help and
# --version that cannot write their answer say so in their exit status; an option
# that neither the program nor the toolkit knows, or an argument, is one line and the
# exit status 2, before anything is read or shown, with a display or without.
#   start_test.sh PROGRAM SERVICE PORT
set -uo pipefail
program=$1
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=desktop/common.sh
. "$here/desktop/common.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/app" "$work/runtime"
chmod 700 "$work/runtime"
cp "$program" "$work/app/velnor"
no_display() { env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM XDG_RUNTIME_DIR="$work/runtime" "$@"; }

for args in "" "-platform xcb" "-display :4711"; do
    # shellcheck disable=SC2086
    no_display "$work/app/velnor" $args >"$work/out.log" 2>"$work/err.log"
    code=$?
    check "no display, arguments '$args': exits with 1 (got $code)" test "$code" = 1
    check "no display, arguments '$args': one line on standard error ($(wc -l <"$work/err.log"))" \
        test "$(wc -l <"$work/err.log")" = 1
    check "no display, arguments '$args': it names the display" \
        grep -qx 'velnor: cannot open a display; set DISPLAY or WAYLAND_DISPLAY' "$work/err.log"
    check "no display, arguments '$args': nothing on standard output" test ! -s "$work/out.log"
done
DISPLAY=:4712 no_display "$work/app/velnor" >/dev/null 2>"$work/err.log"
code=$?
check "a display that is gone: exits with 1 (got $code)" test "$code" = 1
check "a display that is gone: the same one line" \
    grep -qx 'velnor: cannot open a display; set DISPLAY or WAYLAND_DISPLAY' "$work/err.log"
WAYLAND_DISPLAY=gone-0 no_display "$work/app/velnor" -platform wayland >/dev/null 2>"$work/err.log"
code=$?
check "a Wayland display that is not there: exits with 1 (got $code)" test "$code" = 1
check "a Wayland display that is not there: one line ($(wc -l <"$work/err.log"))" test "$(wc -l <"$work/err.log")" = 1
# Qt's own options still reach Qt: the offscreen platform needs no display.
no_display QT_QPA_PLATFORM=offscreen timeout --preserve-status -s TERM 3 "$work/app/velnor" >/dev/null 2>&1
code=$?
check "offscreen, chosen by the user: it runs until it is told to end (got $code)" test "$code" = 0
check "and no core file is left anywhere near" test -z "$(find "$work" -name 'core*')"

# Where a window could be shown (offscreen) and where none can, an unknown option is
# said instead; one with a line break in it stays one line; an argument the same.
rm -f "$work/app/Options.ini"
for platform in offscreen none; do
    for args in "--bogus" "-V" "--unknown" "-platform offscreen --bogus" $'--bad\nline' "foo" "-- --bogus"; do
        IFS=' ' read -r -a words <<<"${args//$'\n'/$'\r'}"
        words=("${words[@]//$'\r'/$'\n'}")
        if [ "$platform" = none ]; then
            no_display timeout -s KILL 10 "$work/app/velnor" "${words[@]}" >"$work/out.log" 2>"$work/err.log"
        else
            no_display QT_QPA_PLATFORM=offscreen timeout -s KILL 10 "$work/app/velnor" "${words[@]}" >"$work/out.log" 2>"$work/err.log"
        fi
        code=$?
        first=${words[-1]}
        said="${args//$'\n'/\\n}, $platform"
        kind="unknown option"
        case $first in -*) [ "${words[0]}" = -- ] && kind="unexpected argument" ;; *) kind="unexpected argument" ;; esac
        check "a mistake, arguments '$said': exits with 2 (got $code)" test "$code" = 2
        check "a mistake, arguments '$said': one line on standard error ($(wc -l <"$work/err.log"))" \
            test "$(wc -l <"$work/err.log")" = 1
        check "a mistake, arguments '$said': it names the $kind and --help" \
            grep -qx "velnor: $kind '${first//$'\n'/?}'; see velnor --help" "$work/err.log"
        check "a mistake, arguments '$said': nothing written beside the program" \
            test "$(ls "$work/app")" = velnor
    done
done
# Qt's own options are Qt's, with one dash or two.
for args in "--" "-reverse" "--platform offscreen"; do
    # shellcheck disable=SC2086
    no_display QT_QPA_PLATFORM=offscreen timeout --preserve-status -s TERM 3 "$work/app/velnor" $args >/dev/null 2>&1
    code=$?
    check "arguments '$args': it runs until it is told to end (got $code)" test "$code" = 0
    rm -f "$work/app/Options.ini"
done

for request in --help --version; do
    no_display "$work/app/velnor" "$request" >/dev/full 2>"$work/err.log"
    code=$?
    check "$request into a full disk: exits with 1 (got $code)" test "$code" = 1
    check "$request into a full disk: says why" grep -q '^velnor: cannot write the answer' "$work/err.log"
    no_display "$work/app/velnor" "$request" >&- 2>/dev/null
    code=$?
    check "$request with standard output closed: exits with 1 (got $code)" test "$code" = 1
    no_display "$work/app/velnor" "$request" >"$work/out.log"
    code=$?
    check "$request written: exits with 0 (got $code)" test "$code" = 0
done
summary
