#!/usr/bin/env bash
# Holds the house to what docs/architecture.md says of it, naming file and line of
# each breach:
#   timing     a timer, wait or deadline given a number of its own, or a constant of
#              a number defined outside ground/Timings.h, where every timing of the
#              design lives
#   text       a sentence for the user outside texts/ (the list below names the
#              strings that only look like one: font families, developers' messages),
#              and any words that a label, a box, a status line, a menu or a tooltip
#              is given outside texts/, one word or many, in either case
#   upward     an include of a room above the one that includes it, or of a room
#              beside it (the exchange and the settings know nothing of each other),
#              in quotes or angle brackets, by the room's name or a relative path
#   bare       an include of another room's header by its bare name
#   room       a folder of sources that is no room of the house and not named as
#              outside it (a new room needs its level here)
#   latin1     a text of texts/ read as Latin-1: the texts are UTF-8 from their
#              constant to the screen (QString::fromUtf8)
#   check-house.sh [TREE]   (the project's own tree by default)
set -uo pipefail
tree=${1:-$(cd "$(dirname "$0")/.." && pwd)}
command -v python3 >/dev/null || "$(dirname "$0")/install-deps.sh" format
exec python3 - "$tree" <<'PY'
import os, re, sys

tree = sys.argv[1]
# Each room stands on the ones with a smaller number, never on its own level's others.
# This is the one list of the rooms' levels; docs/architecture.md draws it.
# A sub-room (desktop/x11) is a room of its own, below the one whose folder holds it.
levels = {"ground": 0, "errors": 1, "texts": 1, "update": 2, "settings": 2, "start": 2,
          "network": 3, "desktop/x11": 4, "desktop/dbus": 4, "desktop": 5, "app": 6}
outer = ["tests", "bench", "fuzz", "tools"]
# Folders of the tree that hold no sources of the program's own.
not_sources = {"scripts", "docs"}
timings_home = "ground/Timings.h"
# Strings that read like words but are not the user's.
not_users = {
    "Microsoft Sans Serif", "Liberation Sans", "Arimo",  # the window's font families
    "User Name",         # a key of Options.ini (the label's text is in texts/)
    "Velnor exception",  # the failure family's what(), which no window shows
}
# Developers' messages on standard error, which no window shows.
developer_lines = re.compile(r"\b(qWarning|qDebug|qCritical|qInfo|std::fprintf|fprintf|perror)\b")

timer_first = re.compile(
    r"\b(singleShot|setInterval|qWait|msleep|usleep|sleep_for|QDeadlineTimer|setRemainingTime)"
    r"\s*\(\s*0*[1-9][0-9]*\b")
timer_start = re.compile(r"\.start\(\s*0*[1-9][0-9]*\s*\)")
timer_last = re.compile(
    r"\b(poll|ppoll|epoll_wait|asyncCall|call|waitForReadyRead|waitForConnected|waitForFinished)"
    r"\s*\(.*,\s*0*[1-9][0-9]*\s*\)")
chrono = re.compile(r"\b[0-9]+(ms|s|min)\b|std::chrono::(milliseconds|seconds|minutes)\s*\(\s*[1-9]")
# The same places given a name instead of a number: the name's definition decides.
timer_names = [
    re.compile(r"\b(?:singleShot|setInterval|qWait|msleep|usleep|sleep_for|QDeadlineTimer|setRemainingTime)"
               r"\s*\(\s*([A-Za-z_]\w*)\s*(?:[,)]|$)"),
    re.compile(r"\.start\(\s*([A-Za-z_]\w*)\s*\)"),
    re.compile(r"\b(?:poll|ppoll|epoll_wait|asyncCall|call|waitForReadyRead|waitForConnected|waitForFinished)"
               r"\s*\(.*,\s*([A-Za-z_]\w*)\s*\)"),
    re.compile(r"std::chrono::(?:milliseconds|seconds|minutes)\s*\(\s*([A-Za-z_]\w*)\s*\)"),
]
# A constant of a number: "constexpr int kNap = 250;", "#define NAP 250".
number_constant = re.compile(
    r"^\s*(?:(?:static|inline|constexpr|const)\s+)+[\w:<>]+\s+([A-Za-z_]\w*)\s*(?:=|\{)\s*[0-9]"
    r"|^\s*#\s*define\s+([A-Za-z_]\w*)\s+\(?[0-9]")
# What a window, a box, a menu, a status line or a tooltip shows: every word given
# to them is the user's.
text_sinks = re.compile(
    r"\b(setText|setToolTip|setWindowTitle|setTitle|setStatusTip|setWhatsThis|setPlaceholderText"
    r"|setInformativeText|setDetailedText|setAccessibleName|setAccessibleDescription|addAction"
    r"|addMenu|showMessage|showErrorBox|openErrorBox|setStatusText|QLabel|QCheckBox|QPushButton"
    r"|QRadioButton|QGroupBox|GroupBox|QAction|QMenu|QMessageBox|information|warning|critical"
    r"|question)\s*\(")
words = re.compile(r"[A-Za-z]")
sentence = re.compile(r"^[A-Z][a-z]+( [A-Za-z][\w'.,:/-]*)+[.!?:]?$")
include = re.compile(r'^\s*#\s*include\s+(?:"([^"]+)"|<([^>]+)>)')
latin1 = re.compile(r"\b(?:QLatin1String|QLatin1StringView|fromLatin1)\s*\(\s*Texts::k[A-Z]\w*\s*\)")
latin1_in_texts = re.compile(r"\b(?:QLatin1String|QLatin1StringView|fromLatin1)\s*\(\s*k[A-Z]\w*\s*\)")
literal = re.compile(r'"((?:[^"\\\n]|\\.)*)"')

headers = {}
for room in levels:
    folder = os.path.join(tree, room)
    if os.path.isdir(folder):
        for name in os.listdir(folder):
            if name.endswith(".h"):
                headers.setdefault(name, room)

def room_of(rel):
    """The room a path of the tree lies in: the deepest room whose folder holds it."""
    parts = rel.split("/")[:-1]
    for n in range(len(parts), 0, -1):
        if "/".join(parts[:n]) in levels:
            return "/".join(parts[:n])
    return None

def code_of(line, state):
    """The line without its comments (state carries an open /* */); strings stay."""
    out, i, n = "", 0, len(line)
    while i < n:
        if state["block"]:
            end = line.find("*/", i)
            if end < 0:
                return out, state
            state["block"], i = False, end + 2
            continue
        c = line[i]
        if c == '"':
            m = literal.match(line, i)
            if m:
                out += m.group(0)
                i = m.end()
                continue
        if line.startswith("//", i):
            break
        if line.startswith("/*", i):
            state["block"], i = True, i + 2
            continue
        out += c
        i += 1
    return out, state

# Every constant of a number outside the timings' home, by name: a timing given
# through one is a timing outside its home.
named_numbers = {}
def all_sources():
    for top in sorted(os.listdir(tree)):
        folder = os.path.join(tree, top)
        if top.startswith(".") or not os.path.isdir(folder):
            continue
        for path in sources(folder):
            yield top, path

breaches = []
def breach(path, number, rule, what):
    breaches.append(f"{os.path.relpath(path, tree)}:{number}: {rule}: {what.strip()}")

def sources(folder):
    for root, dirs, names in os.walk(folder):
        # A build folder's generated sources are nobody's room.
        dirs[:] = sorted(d for d in dirs if not os.path.exists(os.path.join(root, d, "CMakeCache.txt")))
        for name in sorted(names):
            if name.endswith((".cpp", ".h", ".h.in")):
                yield os.path.join(root, name)

def is_build_folder(top):
    return os.path.exists(os.path.join(tree, top, "CMakeCache.txt"))

# A folder that holds sources is a room with a level or named as outside the house.
named_rooms = set(levels) | set(outer) | not_sources
for top in sorted(os.listdir(tree)):
    folder = os.path.join(tree, top)
    if top.startswith(".") or not os.path.isdir(folder) or top in named_rooms or is_build_folder(top):
        continue
    first = next(sources(folder), None)
    if first:
        breach(first, 1, "room", f"{top}/ holds sources but is no room of the house: give it a level, or name it as outside")
# A folder inside a room that holds sources is a sub-room with a level of its own.
for room in [r for r in levels if "/" not in r]:
    for root, dirs, names in os.walk(os.path.join(tree, room)):
        dirs[:] = sorted(d for d in dirs if not os.path.exists(os.path.join(root, d, "CMakeCache.txt")))
        rel = os.path.relpath(root, tree)
        own = [n for n in sorted(names) if n.endswith((".cpp", ".h", ".h.in"))]
        if own and rel not in levels:
            breach(os.path.join(root, own[0]), 1, "room", f"{rel}/ holds sources but is no room of the house: give it a level")

for top, path in all_sources():
    if top not in levels or os.path.relpath(path, tree) == timings_home:
        continue
    state = {"block": False}
    with open(path, encoding="utf-8", errors="replace") as f:
        for raw in f.read().split("\n"):
            code, state = code_of(raw, state)
            m = number_constant.match(code)
            if m:
                named_numbers[m.group(1) or m.group(2)] = os.path.relpath(path, tree)

def sink_literals(lines, number, state):
    """The literals given to a text sink that opens on line `number` (1-based), up to
    the end of its call, which may lie a few lines further on."""
    code, _ = code_of(lines[number - 1], dict(state))
    found = []
    for m in text_sinks.finditer(code):
        depth, rest, n, inner = 0, code[m.end() - 1:], number, dict(state)
        while True:
            i = 0
            while i < len(rest):
                c = rest[i]
                if c == '"':
                    lit = literal.match(rest, i)
                    if lit:
                        found.append(lit.group(1))
                        i = lit.end()
                        continue
                if c == "(":
                    depth += 1
                elif c == ")":
                    depth -= 1
                    if depth == 0:
                        break
                i += 1
            if depth <= 0 or n >= len(lines) or n - number >= 6:
                break
            n += 1
            rest, inner = code_of(lines[n - 1], inner)
    return found

for top in [r for r in levels if "/" not in r] + outer:
    for path in sources(os.path.join(tree, top)):
        rel = os.path.relpath(path, tree)
        own_folder = os.path.dirname(path)
        room = room_of(rel) if top in levels else None
        state = {"block": False}
        with open(path, encoding="utf-8", errors="replace") as f:
            lines = f.read().split("\n")
        for number, raw in enumerate(lines, 1):
            state_before = dict(state)
            code, state = code_of(raw, state)
            m = include.match(code)
            if m:
                target = m.group(1) or m.group(2)
                if target.startswith("."):
                    # A relative path names the room it leads to.
                    target = os.path.relpath(os.path.normpath(os.path.join(own_folder, target)), tree)
                if "/" not in target:
                    if target in headers and not os.path.exists(os.path.join(own_folder, target)):
                        breach(path, number, "bare", f'"{target}" is {headers[target]}/{target}')
                elif room:
                    other = room_of(target)
                    if other in levels and other != room and levels[other] >= levels[room]:
                        breach(path, number, "upward", f"{room}/ includes {target}")
                continue
            if not room:
                continue
            bare = literal.sub('""', code)
            if latin1.search(bare) or (room == "texts" and latin1_in_texts.search(bare)):
                breach(path, number, "latin1", raw)
            named = [m.group(1) for r in timer_names for m in r.finditer(bare)
                     if m.group(1) in named_numbers]
            if rel != timings_home and (timer_first.search(bare) or timer_start.search(bare)
                                        or timer_last.search(bare) or chrono.search(bare) or named):
                breach(path, number, "timing", raw)
            if room != "texts" and not developer_lines.search(code):
                given = [s for s in sink_literals(lines, number, state_before)
                         if words.search(s) and s not in not_users]
                for s in literal.findall(code):
                    if (sentence.match(s) and s not in not_users) or s in given:
                        breach(path, number, "text", f'"{s}"')
                        given = [g for g in given if g != s]
                for s in given:
                    breach(path, number, "text", f'"{s}" (given to what the user reads)')

for b in breaches:
    print(b)
if breaches:
    print(f"house: {len(breaches)} breach(es)")
    sys.exit(1)
print("house: every timing, text and include where the house says it is")
PY
