#!/usr/bin/python3
"""Compiles the guided tour's steps against anchor lists a developer might
leave behind and checks that the build stops with the one message that tells
what to do, and nothing else:

    check_tour_steps.py CXX SOURCE_DIR

A new anchor goes before tourAnchorSync with its step at the same place in
kSteps; each case below leaves out one half of that or puts the anchor after
tourAnchorSync. Each case copies app/tour_anchor.h (and pages/tour.cpp when
the case adds a step) into a scratch folder searched before src/.
"""

import os
import re
import subprocess
import sys
import tempfile
from concurrent.futures import ThreadPoolExecutor

PLACE = "a new TourAnchor goes before tourAnchorSync"
STEP = "every TourAnchor needs its step in kSteps"

# (what the developer did, the anchor before or after tourAnchorSync, its
#  step before the sync step's, at the end of kSteps or left out, the one
#  message expected or None for a clean build)
CASES = [
    ("anchor in place, its step left out", "before", None, STEP),
    ("anchor and step in place", "before", "before", None),
    ("anchor after tourAnchorSync, its step last", "after", "end", PLACE),
    ("anchor after tourAnchorSync, its step left out", "after", None, PLACE),
]

NEW_STEP = '    {tourAnchorNew, "New", "A step."},\n'


def with_anchor(header, where):
    line = re.search(r"^    tourAnchorSync,.*\n", header, re.M)
    if not line:
        raise SystemExit("app/tour_anchor.h: no tourAnchorSync line")
    new = "    tourAnchorNew,\n"
    at = line.start() if where == "before" else line.end()
    return header[:at] + new + header[at:]


def with_step(tour, where):
    sync = tour.find("    {tourAnchorSync,")
    end = tour.find("}};", sync)
    if sync < 0 or end < 0:
        raise SystemExit("pages/tour.cpp: no step of tourAnchorSync in kSteps")
    if where == "end":
        # After the sync step's closing "},", before the table's end.
        return tour[:end] + NEW_STEP + tour[end:]
    return tour[:sync] + NEW_STEP + tour[sync:]


def messages(cxx, source, where, step):
    src = os.path.join(source, "src")
    with open(os.path.join(src, "app", "tour_anchor.h"), encoding="utf-8") as f:
        header = f.read()
    with open(os.path.join(src, "pages", "tour.cpp"), encoding="utf-8") as f:
        tour = f.read()
    with tempfile.TemporaryDirectory() as scratch:
        os.makedirs(os.path.join(scratch, "app"))
        os.makedirs(os.path.join(scratch, "pages"))
        with open(os.path.join(scratch, "app", "tour_anchor.h"), "w", encoding="utf-8") as f:
            f.write(with_anchor(header, where))
        unit = os.path.join(scratch, "pages", "tour.cpp")
        with open(unit, "w", encoding="utf-8") as f:
            f.write(with_step(tour, step) if step else tour)
        out = subprocess.run([cxx, "-std=c++20", "-fsyntax-only", "-I", scratch, "-I", src, unit],
            capture_output=True, text=True)
    return out.returncode, re.findall(r"static assertion failed: (.*)", out.stderr), out.stderr


def main():
    cxx, source = sys.argv[1], sys.argv[2]
    with ThreadPoolExecutor(2) as pool:
        results = list(pool.map(lambda c: messages(cxx, source, c[1], c[2]), CASES))
    failed = 0
    for (name, _, _, want), (code, said, stderr) in zip(CASES, results):
        if want is None:
            ok = code == 0
        else:
            ok = len(said) == 1 and want in said[0]
        if not ok:
            failed += 1
            print(f"FAIL {name}: expected {repr(want) if want else 'a clean build'}, got {said or stderr[-2000:]}")
        else:
            print(f"ok   {name}")
    print(f"{len(CASES) - failed} passed, {failed} failed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
