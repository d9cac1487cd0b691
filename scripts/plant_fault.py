#!/usr/bin/python3
# One row of tests/data/faults.txt planted in CLONE, built in BUILD, its entries run:
# the log goes to standard output, and its last line is the row's line of the
# table. Used by plant-faults.sh, which takes the fault out again.
#   plant_fault.py TABLE ROW CLONE BUILD
import re
import subprocess
import sys

table, row, clone, build = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4]
blocks = [b for b in open(table).read().split("\n\n") if b.startswith("fault: ")]
fields = {}
for line in blocks[row - 1].splitlines():
    if line.startswith("#"):
        continue
    key, _, value = line.partition(": ")
    fields[key.strip()] = value
fault, path, red = fields["fault"], fields["file"], fields["red"].split()
before = fields["from"].replace("\\n", "\n")
after = fields["to"].replace("\\n", "\n")


def line(outcome):
    print(f"| {row} | {fault} | {' '.join(red)} | {outcome} |")
    sys.exit(0)


source = f"{clone}/{path}"
text = open(source).read()
if text.count(before) != 1:
    line(f"stale: the text is in {path} {text.count(before)} times")
open(source, "w").write(text.replace(before, after))

built = subprocess.run(["cmake", "--build", build, "-j", "8"], capture_output=True, text=True)
if built.returncode != 0:
    print(built.stdout[-3000:])
    line("does not build")

pattern = "^(" + "|".join(re.escape(e) for e in red) + ")$"
ran = subprocess.run(["ctest", "-R", pattern, "--output-on-failure", "--timeout", "900"],
                     cwd=build, capture_output=True, text=True)
print(ran.stdout)
if ran.returncode == 0:
    line("**survived**: every entry passed")
# The first red line of each entry that failed: a Qt Test FAIL! with its place, or a
# script's FAIL, in the output ctest prints after that entry's line.
reds = []
for m in re.finditer(r"^\d+/\d+ Test +#\d+: (\S+) .*\*\*\*(?:Failed|Timeout).*$", ran.stdout, re.M):
    rest = ran.stdout[m.end():]
    end = re.search(r"^\s+Start +\d+:|^\d+% tests passed", rest, re.M)
    section = rest[: end.start()] if end else rest
    first = re.search(r"^(FAIL!  : .*(?:\n   (?:Actual|Expected|Loc).*)*)|^(FAIL  .*)", section, re.M)
    said = " ".join((first.group(0) if first else "(no FAIL line)").split()).replace("|", "\\|")
    reds.append(f"{m.group(1)}: {said[:300] + ('…' if len(said) > 300 else '')}")
line("caught by " + "; ".join(reds or ["? (no entry's line)"]))
