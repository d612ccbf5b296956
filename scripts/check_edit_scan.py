#!/usr/bin/env python3
"""Fails when an edit of the budget is left out of the out-of-memory scans.

An edit is whole or not made wherever memory runs out only while a scan
fails each of its allocations in turn; a new edit that no scan makes would
keep whatever half it leaves. The edits are read from the sources: a
function that opens a WholeEdit, or a function of the same file that calls
one, and is declared in a public header, so that other areas can call it. Each must be
called by name in one of the scan files below.

--self-test drops each edit's calls from the scans in turn and fails unless
the check then names that edit.
"""
import pathlib
import re
import sys

import source_scan

SCANS = (
    "tests/model/out_of_memory_test.cpp",
    "tests/pages/out_of_memory_edit_test.cpp",
    "tests/app/demo_memory_test.cpp",
)

opens_edit = re.compile(r"\bWholeEdit\s+\w+\s*[({]")
# A definition starts at the line's first column: a return type, the name
# and its opening parenthesis.
definition = re.compile(r"^(?:[\w:<>,]+[\s&*]+)+(\w+)\(")
comment = re.compile(r"//.*")


def functions(text):
    """Each function of a file by name, with the lines of its body."""
    found = {}
    name = None
    for line in text.splitlines():
        m = definition.match(line)
        if m and not line.rstrip().endswith(";"):
            name = m.group(1)
            found.setdefault(name, [])
        elif name:
            found[name].append(comment.sub("", line))
    return found


def edits(root):
    """(function, file) for every edit a page can call."""
    src = root / "src"
    headers = "\n".join(
        source_scan.code_of(text) for h, text in source_scan.sources(src, (".h",)) if not h.stem.endswith("_internal"))
    result = []
    for f, text in source_scan.sources(src, (".cpp",)):
        if not opens_edit.search(text):
            continue
        bodies = functions(text)
        making = {n for n, body in bodies.items() if any(opens_edit.search(line) for line in body)}
        # Functions of the file that reach an edit through another of its own.
        grew = True
        while grew:
            grew = False
            for n, body in bodies.items():
                if n not in making and any(re.search(rf"\b{m}\(", line) for m in making for line in body):
                    making.add(n)
                    grew = True
        for n in sorted(making):
            if re.search(rf"\b{n}\(", headers):
                result.append((n, f.relative_to(root).as_posix()))
    return result


def missing(found, scans):
    return [(n, f) for n, f in found if not re.search(rf"\b{n}\(", scans)]


def main():
    args = [a for a in sys.argv[1:] if a != "--self-test"]
    root = pathlib.Path(args[0] if args else pathlib.Path(__file__).resolve().parent.parent)
    scans = "\n".join(comment.sub("", (root / s).read_text(errors="replace")) for s in SCANS)
    found = edits(root)
    if not found:
        print("edit scan: no edit found in the sources; the check no longer reads them")
        return 1
    if "--self-test" in sys.argv:
        unseen = [n for n, _ in found if not missing([(n, "")], re.sub(rf"\b{n}\(", "left_out(", scans))]
        if unseen:
            print("edit scan: the check missed an edit taken out of the scans: " + ", ".join(unseen))
            return 1
        print(f"edit scan: each of {len(found)} edits named once taken out of the scans")
        return 0
    gaps = missing(found, scans)
    for n, f in gaps:
        print(f"{f}: {n} makes an edit that no out-of-memory scan makes; add its case to {SCANS[0]}")
    if gaps:
        return 1
    print(f"edit scan: {len(found)} edits, each made by an out-of-memory scan")
    return 0


if __name__ == "__main__":
    sys.exit(main())
