#!/usr/bin/env python3
"""Fails when a file under src/ gives a JSON parser or writer an allocator that returns null.

rapidjson's own allocators (CrtAllocator, MemoryPoolAllocator over it) hand
on the null of a block that cannot grow, and the parser's stack then writes
through it: where memory runs out the program crashes instead of raising
bad_alloc. Its readers, documents, values, writers and string buffers take
those by default, so each must name store_text::RaisingAllocator for every
allocator it takes (store_text::QuickParser does). Names each use found, by
file and line.

    check_parser_allocators.py ROOT     checks ROOT/src
    check_parser_allocators.py --self-test
"""
import pathlib
import re
import sys
import tempfile

ALLOWED = "RaisingAllocator"
# The templates that take allocators, with how many they take.
TEMPLATES = {"GenericReader": 1, "GenericDocument": 2, "GenericValue": 1, "GenericStringBuffer": 1,
             "Writer": 1, "PrettyWriter": 1, "GenericSchemaDocument": 1, "GenericSchemaValidator": 2}
# rapidjson's names for those templates over its own allocators.
DEFAULTED = ["Reader", "Document", "Value", "StringBuffer", "SchemaDocument", "SchemaValidator",
             "CrtAllocator", "MemoryPoolAllocator"]

# Comments and literals, kept as their line breaks so that lines still count.
BLANKED = re.compile(r'//[^\n]*|/\*.*?\*/|R"(\w*)\(.*?\)\1"|"(?:\\.|[^"\\\n])*"|\'(?:\\.|[^\'\\\n])*\'', re.S)


def code_of(text):
    return BLANKED.sub(lambda m: "\n" * m.group(0).count("\n"), text)


def arguments(code, at):
    """The template arguments of the '<' at `at`, or None when they do not close."""
    depth = 0
    for i in range(at, len(code)):
        if code[i] == "<":
            depth += 1
        elif code[i] == ">":
            depth -= 1
            if depth == 0:
                return code[at + 1:i]
        elif code[i] in ";{}":
            return None
    return None


def faults_in(code):
    """(offset, what) of each use that may take an allocator returning null."""
    found = []
    for m in re.finditer(r"\busing\s+namespace\s+rapidjson\b|\bnamespace\s+\w+\s*=\s*(?:::)?rapidjson\b", code):
        found.append((m.start(), "rapidjson's names used without their namespace"))
    names = "|".join(DEFAULTED)
    for m in re.finditer(r"\b(?:rapidjson\s*::\s*)(?:\w+\s*::\s*)*(%s)\b" % names, code):
        found.append((m.start(), "rapidjson::%s" % m.group(1)))
    for m in re.finditer(r"\b(%s)\s*<" % "|".join(TEMPLATES), code):
        if m.group(1) in ("Writer", "PrettyWriter") and not re.search(r"rapidjson\s*::\s*$", code[:m.start()]):
            continue  # a name of ours
        args = arguments(code, m.end() - 1)
        if args is None or args.count(ALLOWED) < TEMPLATES[m.group(1)]:
            found.append((m.start(), "%s without %s" % (m.group(1), ALLOWED)))
    return found


def check(src):
    errors = []
    for path in sorted(src.rglob("*")):
        if path.suffix not in (".h", ".cpp") or not path.is_file():
            continue
        code = code_of(path.read_text(errors="replace"))
        for offset, what in sorted(faults_in(code)):
            line = code.count("\n", 0, offset) + 1
            errors.append("%s:%d: %s: its allocator returns null where memory runs out; "
                          "use store_text::QuickParser or %s" % (path.relative_to(src.parent), line, what, ALLOWED))
    return errors


PLANTED = """\
#include <rapidjson/reader.h>
// rapidjson::Reader in a comment is no use
const char* text = "rapidjson::Document in a literal";
rapidjson::Reader plain;
rapidjson::GenericReader<rapidjson::UTF8<>, rapidjson::UTF8<>> defaulted;
rapidjson::GenericReader<rapidjson::UTF8<>, rapidjson::UTF8<>,
    rapidjson::CrtAllocator> crt;
rapidjson::Document doc;
rapidjson::GenericDocument<rapidjson::UTF8<>, RaisingAllocator> half;
rapidjson::Writer<rapidjson::StringBuffer> writer;
using namespace rapidjson;
using Fine = rapidjson::GenericReader<rapidjson::UTF8<>, rapidjson::UTF8<>, RaisingAllocator>;
template <class Reader> struct Events { Reader& r; };
struct Writer { int x; }; Writer<int>* ours;
"""
PLANTED_LINES = [4, 5, 6, 7, 8, 9, 10, 10, 11]


def self_test():
    with tempfile.TemporaryDirectory() as folder:
        src = pathlib.Path(folder) / "src"
        (src / "model").mkdir(parents=True)
        (src / "model" / "planted.cpp").write_text(PLANTED)
        (src / "model" / "clean.h").write_text(PLANTED.splitlines(True)[11])
        errors = check(src)
    lines = [int(e.split(":")[1]) for e in errors]
    if lines != PLANTED_LINES or not all(e.startswith("src/model/planted.cpp:") for e in errors):
        print("the check missed or misplaced a planted use: expected lines %s, got:" % PLANTED_LINES)
        print("\n".join(errors))
        return 1
    print("the check names each planted use (%d) by file and line, and nothing else" % len(errors))
    return 0


def main():
    if sys.argv[1:] == ["--self-test"]:
        return self_test()
    root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else pathlib.Path(__file__).resolve().parent.parent)
    errors = check(root / "src")
    for e in errors:
        print(e)
    return 1 if errors else 0


if __name__ == "__main__":
    sys.exit(main())
