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

copy_of_tree() { # copy_of_tree FOLDER: the tree's folders but its build folders, copied there
    mkdir -p "$1"
    local room
    for room in "$source_dir"/*/; do
        [ -e "$room/CMakeCache.txt" ] || cp -r "${room%/}" "$1/"
    done
}
# The check fails on TREE and names each PLANTED "file:line: rule:" and nothing else.
names_exactly() { # names_exactly TREE WHAT PLANTED...
    local tree=$1 what=$2 out rc planted named
    shift 2
    out=$work/$(basename "$tree").txt
    "$source_dir/scripts/check-house.sh" "$tree" >"$out"
    rc=$?
    check "$what fails (exit $rc)" test "$rc" = 1
    for planted in "$@"; do
        check "it names $planted" grep -qF "$planted" "$out"
    done
    named=$(grep -c '^[a-z][^ ]*:[0-9]*: ' "$out")
    check "and nothing else ($named named)" test "$named" = $#
}

copy=$work/tree
copy_of_tree "$copy"
check "the untouched copy passes" "$source_dir/scripts/check-house.sh" "$copy"

# One breach of each kind, each on a line of its own at the end of a file.
printf 'void nap() { QTimer::singleShot(250, [] {}); }\n' >>"$copy/desktop/TrayPresence.cpp"
printf 'static const char* kSaid = "Could not reach the service";\n' >>"$copy/update/TNMHTTP.cpp"
printf '#include "app/Tfrm_client.h"\n' >>"$copy/settings/IniFile.cpp"
printf '#include "Timings.h"\n' >>"$copy/app/Centring.cpp"
line_of_last() { wc -l <"$copy/$1" | tr -d ' '; }
names_exactly "$copy" "the planted tree" \
    "desktop/TrayPresence.cpp:$(line_of_last desktop/TrayPresence.cpp): timing:" \
    "update/TNMHTTP.cpp:$(line_of_last update/TNMHTTP.cpp): text:" \
    "settings/IniFile.cpp:$(line_of_last settings/IniFile.cpp): upward:" \
    "app/Centring.cpp:$(line_of_last app/Centring.cpp): bare:"

# The escapes that the first rules let through, in a second copy: a timing through a
# named constant, one word and words in lower case given to what the user reads
# (the second over two lines), another room by angle brackets and by a relative
# path, and a folder of sources that is no room.
escapes=$work/escapes
copy_of_tree "$escapes"
printf 'constexpr int kNap = 250;\nvoid nap() { QTimer::singleShot(kNap, [] {}); }\n' >>"$escapes/desktop/TrayPresence.cpp"
printf 'void off(QLabel* l) { l->setText(QStringLiteral("Offline")); }\n' >>"$escapes/app/StatusLine.cpp"
printf 'void tip(QWidget* w) {\n    w->setToolTip(\n        QStringLiteral("click to update"));\n}\n' >>"$escapes/app/LineStack.cpp"
printf '#include <app/Tfrm_client.h>\n' >>"$escapes/settings/IniFile.cpp"
printf '#include "../app/Tfrm_client.h"\n' >>"$escapes/settings/OptionsFile.cpp"
printf 'QString caption() { return QLatin1String(Texts::kCaption); }\n' >>"$escapes/app/Centring.cpp"
mkdir -p "$escapes/newroom"
printf 'int thing;\n' >"$escapes/newroom/Thing.cpp"
last_of() { wc -l <"$escapes/$1" | tr -d ' '; }
names_exactly "$escapes" "the tree with the escapes" \
    "desktop/TrayPresence.cpp:$(last_of desktop/TrayPresence.cpp): timing:" \
    "app/StatusLine.cpp:$(last_of app/StatusLine.cpp): text:" \
    "app/LineStack.cpp:$(($(last_of app/LineStack.cpp) - 2)): text:" \
    "settings/IniFile.cpp:$(last_of settings/IniFile.cpp): upward:" \
    "settings/OptionsFile.cpp:$(last_of settings/OptionsFile.cpp): upward:" \
    "app/Centring.cpp:$(last_of app/Centring.cpp): latin1:" \
    "newroom/Thing.cpp:1: room:"

# The sub-rooms of a room: the X server's and the bus's sides know nothing of each
# other nor of the room above them, which may use both; a folder of sources inside a
# room is a sub-room with a level of its own.
subrooms=$work/subrooms
copy_of_tree "$subrooms"
printf '#include "desktop/dbus/StatusNotifierItem.h"\n' >>"$subrooms/desktop/x11/X11.cpp"
printf '#include "desktop/WindowPresence.h"\n' >>"$subrooms/desktop/dbus/StatusNotifierItem.cpp"
printf '#include "desktop/x11/X11Desktop.h"\n' >>"$subrooms/desktop/XSettings.cpp"
mkdir -p "$subrooms/desktop/wayland"
printf 'int thing;\n' >"$subrooms/desktop/wayland/Thing.cpp"
sub_last() { wc -l <"$subrooms/$1" | tr -d ' '; }
names_exactly "$subrooms" "the tree with sub-rooms breached" \
    "desktop/x11/X11.cpp:$(sub_last desktop/x11/X11.cpp): upward:" \
    "desktop/dbus/StatusNotifierItem.cpp:$(sub_last desktop/dbus/StatusNotifierItem.cpp): upward:" \
    "desktop/wayland/Thing.cpp:1: room:"

# A build folder's generated sources are nobody's room.
built=$work/built
copy_of_tree "$built"
mkdir -p "$built/build-here/gen"
: >"$built/build-here/CMakeCache.txt"
printf 'int generated;\n' >"$built/build-here/gen/moc_Thing.cpp"
check "a build folder in the tree is no room" "$source_dir/scripts/check-house.sh" "$built"

# A comment may speak of anything.
printf '// QTimer::singleShot(250) and "Could not reach the service"\n' >"$work/comment.cpp"
commented=$work/commented
mkdir -p "$commented"
copy_of_tree "$commented"
cp "$work/comment.cpp" "$commented/desktop/Comment.cpp"
check "a comment is no breach" "$source_dir/scripts/check-house.sh" "$commented"
summary
