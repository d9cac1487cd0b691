#!/usr/bin/env bash
# cmake --install lays out a program folder whose launcher validates and names the
# installed program, also under a folder name with awkward characters.
set -euo pipefail
build=$1
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
prefix="$root/My Apps/velnor \$x \"q\" 100%"
cmake --install "$build" --prefix "$prefix" >/dev/null
for f in velnor icons/velnor-16.png icons/velnor-32.png velnor.desktop; do
    [ -e "$prefix/$f" ] || { echo "missing: $f"; exit 1; }
done
[ -x "$prefix/velnor" ] || { echo "velnor is not executable"; exit 1; }
if command -v desktop-file-validate >/dev/null; then
    desktop-file-validate "$prefix/velnor.desktop"
fi
exec_line=$(grep '^Exec=' "$prefix/velnor.desktop")
expected='Exec="'"$root"'/My Apps/velnor \\$x \\"q\\" 100%%/velnor"'
[ "$exec_line" = "$expected" ] || { echo "Exec: $exec_line"; echo "want: $expected"; exit 1; }
grep -qx "Icon=$prefix/icons/velnor-32.png" "$prefix/velnor.desktop"
file "$prefix/icons/velnor-16.png" | grep -q '16 x 16'
file "$prefix/icons/velnor-32.png" | grep -q '32 x 32'
echo "1 passed, 0 failed"
