#!/usr/bin/env python3
"""Fails when the program holds a JSON document other than in a qm::Json.

The library frees a document by gathering each list's and object's children
in a list of its own, which takes memory: one freed where memory ran out
would end the program. A qm::Json (src/core/json.h) empties itself from its
leaves up first, so the sources hold documents in nothing else: a JsonNode,
the library's own type, is only ever reached by reference or pointer, and the
library is named only in src/core/json*.
"""
import pathlib
import re
import sys

root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else pathlib.Path(__file__).resolve().parent.parent)
src = root / "src"
own = {"core/json.h", "core/json_fwd.h", "core/json.cpp"}

by_value = re.compile(r"\bJsonNode\b(?!\s*(?:[&*]|::))")
library = re.compile(r"\bnlohmann::")
comment = re.compile(r"//.*")

errors = []
files = sorted(f for f in src.rglob("*") if f.suffix in (".h", ".cpp"))
for f in files:
    name = f.relative_to(src).as_posix()
    if name in own:
        continue
    for number, line in enumerate(f.read_text(errors="replace").splitlines(), 1):
        code = comment.sub("", line)
        if by_value.search(code):
            errors.append(f"src/{name}:{number}: a JsonNode held by value; hold the document in a Json")
        if library.search(code):
            errors.append(f"src/{name}:{number}: the JSON library named outside src/core/json*; use Json or JsonNode")

for e in errors:
    print(e)
if errors:
    print(f"json holders: {len(errors)} document(s) held outside a Json")
    sys.exit(1)
print(f"json holders: {len(files)} files, every document held in a Json")
