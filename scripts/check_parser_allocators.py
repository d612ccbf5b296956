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
import re
import sys

import source_scan

ALLOWED = "RaisingAllocator"
# The templates that take allocators, with how many they take.
TEMPLATES = {"GenericReader": 1, "GenericDocument": 2, "GenericValue": 1, "GenericStringBuffer": 1,
             "Writer": 1, "PrettyWriter": 1, "GenericSchemaDocument": 1, "GenericSchemaValidator": 2}
# rapidjson's names for those templates over its own allocators.
DEFAULTED = ["Reader", "Document", "Value", "StringBuffer", "SchemaDocument", "SchemaValidator",
             "CrtAllocator", "MemoryPoolAllocator"]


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
    for path, text in source_scan.sources(src):
        code = source_scan.code_of(text)
        for offset, what in sorted(faults_in(code)):
            line = source_scan.line_at(code, offset)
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


def main():
    return source_scan.run(check, "parser allocators: {} use(s) of an allocator returning null",
                           "parser allocators: every parser and writer raises where memory runs out",
                           PLANTED, PLANTED_LINES, {"model/clean.h": PLANTED.splitlines(True)[11]})


if __name__ == "__main__":
    sys.exit(main())
