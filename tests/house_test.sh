#!/usr/bin/env bash
# The house check passes on the tree, and in a copy with one breach of each rule
# planted it names each of them, file and line, and nothing else.
#   house_test.sh SOURCE_DIR
set -uo pipefail
source_dir=$1
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=desktop/common.sh
. "$here/desktop/common.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

check "the tree passes" "$source_dir/scripts/check-house.sh" "$source_dir"

copy=$work/tree
mkdir -p "$copy"
for room in ground errors texts update settings network desktop app tests bench fuzz tools; do
    cp -r "$source_dir/$room" "$copy/"
done
check "the untouched copy passes" "$source_dir/scripts/check-house.sh" "$copy"

# One breach of each kind, each on a line of its own at the end of a file.
printf 'void nap() { QTimer::singleShot(250, [] {}); }\n' >>"$copy/desktop/TrayPresence.cpp"
printf 'static const char* kSaid = "Could not reach the service";\n' >>"$copy/update/TNMHTTP.cpp"
printf '#include "app/Tfrm_client.h"\n' >>"$copy/settings/IniFile.cpp"
printf '#include "Timings.h"\n' >>"$copy/app/Centring.cpp"
line_of_last() { wc -l <"$copy/$1" | tr -d ' '; }
"$source_dir/scripts/check-house.sh" "$copy" >"$work/out.txt"
rc=$?
check "the planted tree fails (exit $rc)" test "$rc" = 1
for planted in "desktop/TrayPresence.cpp:$(line_of_last desktop/TrayPresence.cpp): timing:" \
    "update/TNMHTTP.cpp:$(line_of_last update/TNMHTTP.cpp): text:" \
    "settings/IniFile.cpp:$(line_of_last settings/IniFile.cpp): upward:" \
    "app/Centring.cpp:$(line_of_last app/Centring.cpp): bare:"; do
    check "it names $planted" grep -qF "$planted" "$work/out.txt"
done
named=$(grep -c '^[a-z][^ ]*:[0-9]*: ' "$work/out.txt")
check "and nothing else ($named named)" test "$named" = 4
# A comment may speak of anything.
printf '// QTimer::singleShot(250) and "Could not reach the service"\n' >"$work/comment.cpp"
cp -r "$source_dir"/{ground,errors,texts,update,settings,network,desktop,app} "$work/"
cp "$work/comment.cpp" "$work/desktop/Comment.cpp"
check "a comment is no breach" "$source_dir/scripts/check-house.sh" "$work"
summary
