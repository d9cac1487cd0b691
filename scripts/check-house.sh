#!/usr/bin/env bash
# Holds the house to what docs/architecture.md says of it, naming file and line of
# each breach:
#   timing     a timer, wait or deadline given a number of its own; every timing of
#              the design lives in ground/Timings.h
#   text       a sentence for the user outside texts/ (the list below names the
#              strings that only look like one: font families, developers' messages)
#   upward     an include of a room above the one that includes it, or of a room
#              beside it (the exchange and the settings know nothing of each other)
#   bare       an include of another room's header by its bare name
#   check-house.sh [TREE]   (the project's own tree by default)
set -uo pipefail
tree=${1:-$(cd "$(dirname "$0")/.." && pwd)}
command -v python3 >/dev/null || "$(dirname "$0")/install-deps.sh" format
exec python3 - "$tree" <<'PY'
import os, re, sys

tree = sys.argv[1]
# Each room stands on the ones with a smaller number, never on its own level's others.
levels = {"ground": 0, "errors": 1, "texts": 1, "update": 2, "settings": 2,
          "network": 3, "desktop": 4, "app": 5}
outer = ["tests", "bench", "fuzz", "tools"]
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
sentence = re.compile(r"^[A-Z][a-z]+( [A-Za-z][\w'.,:/-]*)+[.!?:]?$")
include = re.compile(r'^\s*#\s*include\s+"([^"]+)"')
literal = re.compile(r'"((?:[^"\\\n]|\\.)*)"')

headers = {}
for room in levels:
    folder = os.path.join(tree, room)
    if os.path.isdir(folder):
        for name in os.listdir(folder):
            if name.endswith(".h"):
                headers.setdefault(name, room)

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

breaches = []
def breach(path, number, rule, what):
    breaches.append(f"{os.path.relpath(path, tree)}:{number}: {rule}: {what.strip()}")

def sources(folder):
    for root, _, names in os.walk(folder):
        for name in sorted(names):
            if name.endswith((".cpp", ".h", ".h.in")):
                yield os.path.join(root, name)

for top in list(levels) + outer:
    for path in sources(os.path.join(tree, top)):
        rel = os.path.relpath(path, tree)
        own_folder = os.path.dirname(path)
        room = top if top in levels else None
        state = {"block": False}
        with open(path, encoding="utf-8", errors="replace") as f:
            lines = f.read().split("\n")
        for number, raw in enumerate(lines, 1):
            code, state = code_of(raw, state)
            m = include.match(code)
            if m:
                target = m.group(1)
                if "/" not in target:
                    if target in headers and not os.path.exists(os.path.join(own_folder, target)):
                        breach(path, number, "bare", f'"{target}" is {headers[target]}/{target}')
                elif room:
                    other = target.split("/")[0]
                    if other in levels and other != room and levels[other] >= levels[room]:
                        breach(path, number, "upward", f"{room}/ includes {target}")
                continue
            if not room:
                continue
            bare = literal.sub('""', code)
            if rel != timings_home and (timer_first.search(bare) or timer_start.search(bare)
                                        or timer_last.search(bare) or chrono.search(bare)):
                breach(path, number, "timing", raw)
            if room != "texts" and not developer_lines.search(code):
                for s in literal.findall(code):
                    if sentence.match(s) and s not in not_users:
                        breach(path, number, "text", f'"{s}"')

for b in breaches:
    print(b)
if breaches:
    print(f"house: {len(breaches)} breach(es)")
    sys.exit(1)
print("house: every timing, text and include where the house says it is")
PY
