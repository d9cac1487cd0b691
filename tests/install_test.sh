#!/usr/bin/env bash
# cmake --install lays out a program folder in the desktop's conventions whose
# launcher and metainfo validate and whose launcher names the installed program,
# also under a folder name with awkward characters.
set -uo pipefail
build=$1
sizes=$(grep -v '^#' "$2")
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
failures=0 checks=0
check() { # check DESCRIPTION COMMAND...
    local what=$1; shift
    checks=$((checks + 1))
    if "$@"; then echo "ok    $what"; else echo "FAIL  $what"; failures=$((failures + 1)); fi
}
id=org.velnor.Client
prefix="$root/My Apps/velnor \$x \"q\" 100%"
cmake --install "$build" --prefix "$prefix" >/dev/null

for f in velnor LICENSE install-launcher.sh uninstall.sh share/applications/$id.desktop \
    share/metainfo/$id.metainfo.xml share/icons/hicolor/scalable/apps/$id.svg share/man/man1/velnor.1; do
    check "the folder holds $f" test -e "$prefix/$f"
done
check "velnor is executable" test -x "$prefix/velnor"
for size in $sizes; do
    png="$prefix/share/icons/hicolor/${size}x${size}/apps/$id.png"
    check "the ${size}px icon is $size x $size" bash -c "file '$png' | grep -q '$size x $size'"
done
launcher="$prefix/share/applications/$id.desktop"
if command -v desktop-file-validate >/dev/null; then
    check "the launcher validates" desktop-file-validate "$launcher"
fi
if command -v appstreamcli >/dev/null; then
    check "the metainfo validates" appstreamcli validate --no-net "$prefix/share/metainfo/$id.metainfo.xml"
fi
exec_line=$(grep '^Exec=' "$launcher")
# A "%" in the path: GLib would refuse the plain quoted form, so nice runs it.
expected='Exec=nice -n 0 "'"$root"'/My Apps/velnor \\$x \\"q\\" 100%%/velnor"'
check "Exec names the installed program ($exec_line)" test "$exec_line" = "$expected"
check "the launcher's icon is the folder's" grep -qxF "Icon=$prefix/share/icons/hicolor/256x256/apps/$id.png" "$launcher"
check "StartupWMClass matches the window" grep -qx 'StartupWMClass=velnor' "$launcher"
check "the tests and the demo service are not installed" \
    test "$(find "$prefix" -type f -perm -u+x -name '*' | sed "s|$prefix/||" | sort | tr '\n' ' ')" = "install-launcher.sh uninstall.sh velnor "

echo "$((checks - failures)) passed, $failures failed"
[ "$failures" -eq 0 ]
