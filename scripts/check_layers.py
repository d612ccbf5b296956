#!/usr/bin/env python3
"""Fails when a source file includes a header of an area its library may not use.

The allowed arrows are read from each area's build file, src/<area>/CMakeLists.txt,
where `qm_area(<area> qm_<dep> ...)` names the areas it links: the build and
this check share one list. An area may use itself and, transitively, every
area it links. Tests, tools, benchmarks and fuzz targets are held to the
areas their own folder names (tests/<area>/ and fuzz/bench see all).

Inside the pages area the same holds between its page folders and the files
at its root, whose arrows are tables in CONTRIBUTING.md.
"""
import pathlib
import re
import sys

import source_scan

root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else pathlib.Path(__file__).resolve().parent.parent)
src = root / "src"

direct = {}
for cm in sorted(src.glob("*/CMakeLists.txt")):
    m = re.search(r"qm_area\(\s*(\w+)([^)]*)\)", cm.read_text())
    if not m:
        continue
    direct[m.group(1)] = re.findall(r"\bqm_(\w+)", m.group(2))


def reach(area, seen=None):
    seen = set() if seen is None else seen
    if area in seen:
        return seen
    seen.add(area)
    for dep in direct.get(area, []):
        if dep in direct:
            reach(dep, seen)
    return seen


include = re.compile(r'^\s*#\s*include\s+"([a-z_]+)/[^"]+"', re.M)
errors = []


def check(path, text, allowed, who):
    for m in include.finditer(text):
        area = m.group(1)
        if area in direct and area not in allowed:
            line = source_scan.line_at(text, m.start())
            errors.append(f"{path.relative_to(root)}:{line}: {who} may not include \"{m.group(0).split(chr(34))[1]}\"")


for area in direct:
    allowed = reach(area)
    for f, text in source_scan.sources(src / area, (".h", ".cpp", ".c")):
        check(f, text, allowed, f"area '{area}'")
    for f, text in source_scan.sources(root / "tests" / area):
        check(f, text, allowed, f"tests of '{area}'")

# Cycles would make the arrows meaningless.
for area in direct:
    for dep in direct[area]:
        if dep in direct and area in reach(dep):
            errors.append(f"src/{area}/CMakeLists.txt: areas '{area}' and '{dep}' depend on each other")

# Inside pages, one folder a page: their arrows are the tables under
# "Page folders and their arrows" in CONTRIBUTING.md, read the same way
# (a folder may use itself and, through them, the folders its row names).
# Each file at the root of src/pages is a part of its own, named by its stem
# (header_bar for header_bar.h and .cpp), with a row in the same tables; the
# pages' tests are not held to them.
rules = root / "CONTRIBUTING.md"
parts = {}
table = re.search(r"^#+ Page folders and their arrows\n(.*?)(?=^#)", rules.read_text(), re.M | re.S)
if not table:
    errors.append("CONTRIBUTING.md: no section 'Page folders and their arrows'")
else:
    for m in re.finditer(r"^\| `?(\w+)`? \| ([^|]*) \|$", table.group(1), re.M):
        if m.group(1) != "folder":
            parts[m.group(1)] = [] if m.group(2).strip() == "nothing" else re.findall(r"\w+", m.group(2))


def reach_part(part, seen=None):
    seen = set() if seen is None else seen
    if part not in seen:
        seen.add(part)
        for dep in parts.get(part, []):
            reach_part(dep, seen)
    return seen


pages = src / "pages"
folders = sorted(p.name for p in pages.iterdir() if p.is_dir())
root_files = sorted({p.stem for p in pages.iterdir() if p.suffix in (".h", ".cpp")})
kind = {**{f: "page folder" for f in folders}, **{f: "root file" for f in root_files}}
for part in folders + root_files:
    if part not in parts:
        errors.append(f"src/pages: {kind[part]} '{part}' has no row in CONTRIBUTING.md's page folders")
for part in parts:
    if part not in kind:
        errors.append(f"CONTRIBUTING.md: '{part}' has a row but is no page folder or root file of src/pages")


# The part a header of pages belongs to: its folder, else its own stem.
page_include = re.compile(r'^\s*#\s*include\s+"pages/(?:([a-z_]+)/[^"]+|([a-z_]+)\.h)"', re.M)
for f, text in source_scan.sources(pages):
    inside = f.relative_to(pages).parts
    part = inside[0] if len(inside) > 1 else f.stem
    if part not in parts:
        continue
    allowed = reach_part(part)
    for m in page_include.finditer(text):
        if (m.group(1) or m.group(2)) not in allowed:
            line = source_scan.line_at(text, m.start())
            header = m.group(0).split(chr(34))[1]
            errors.append(f"{f.relative_to(root)}:{line}: {kind[part]} '{part}' may not include \"{header}\"")
for part, deps in parts.items():
    for dep in deps:
        if dep not in parts:
            errors.append(f"CONTRIBUTING.md: '{part}' names '{dep}', which has no row")
        elif part in reach_part(dep):
            errors.append(f"CONTRIBUTING.md: '{part}' and '{dep}' use each other")

sys.exit(source_scan.finish(errors, "layering: {} forbidden include(s)",
    f"layering: {len(direct)} areas, {len(folders)} page folders and {len(root_files)} root files of pages, every include allowed"))
