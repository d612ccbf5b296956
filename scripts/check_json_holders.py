#!/usr/bin/env python3
"""Fails where the program holds a JSON document other than in a qm::Json, or
grows one otherwise than by its own path.

The library frees a document by gathering each list's and object's children
in a list of its own, which takes memory: one freed where memory ran out
would end the program. A qm::Json (src/core/json.h) empties itself from its
leaves up first, so the sources hold documents in nothing else: a node, the
library's own type, is only ever reached by reference or pointer, however
its type is spelt (JsonNode, auto, decltype, the library's list and object
types), and the library is named only in src/core/json*.

The library grows an object by copying every member it holds (their keys are
const) and freeing the old ones its own way, and a list's new item may be a
node of its own freed so: documents grow by setMember, addMember and
appendItem, which take the room first, never by the library's operator[]
(which adds a member for a key it lacks, or items up to an index), emplace,
push_back, insert, update or +=, nor are objects made of a braced list of
members. Which names are documents is read from their declarations in the
same file (Json, JsonNode& or *, an optional Json, and auto& or for-loop
names bound to one); a name declared const is only read.

    check_json_holders.py ROOT     checks ROOT/src
    check_json_holders.py --self-test
"""
import re
import sys

import source_scan

OWN = {"core/json.h", "core/json_fwd.h", "core/json.cpp"}

# A name declared a document, a reference or a pointer to one (an optional
# one reads as a pointer): (const, type, sigil, name).
DECLARED = re.compile(r"(\bconst\s+)?(?:\b(Json|JsonNode)\b\s*(&&|&|\*)?|\b(?:std\s*::\s*)?(?:optional|unique_ptr)\s*<\s*"
                      r"(?:Json|JsonNode)\s*>\s*(&|\*)?)\s*(\w+)\s*(?=[=;,(){}\[:])")
# A name bound to what another name reaches: `auto& x = doc.at(...)`,
# `for (auto& x : doc)`. A const one only reads.
BOUND = re.compile(r"(\bconst\s+)?\bauto\s*(&&|&|\*)\s*(\w+)\s*[=:]([^;{]*)")
# A name held by value: `auto x = ...` and the like, or `for (auto x : ...)`.
BY_AUTO = re.compile(r"\bauto\s+(\w+)\s*(=|:(?!:)|\{|\()([^;{]*)")
GROWERS = r"push_back|emplace_back|emplace|insert|update"
# What follows a document's name when it reaches a node inside, without growing.
REACH = r"(?:\s*(?:\.|->)\s*(?:at|front|back|value)\s*\([^()]*\))*"
# The same with the subscript, which a const document reads by.
NODE_STEPS = re.compile(r"(?:\s*(?:\.|->)\s*(?:at|front|back|value)\s*\([^()]*\)|\s*\[[^\]]*\])+")

RULES = [
    (re.compile(r"\bJsonNode\b(?!\s*(?:[&*]|::))"), "a node held by value; hold the document in a Json"),
    (re.compile(r"\b(?:Json|JsonNode)\s*::\s*(?:array_t|object_t|value_type)\b(?!(?:\s*::\s*\w+)*\s*[&*])"),
     "the library's list or object held by value; hold the document in a Json"),
    (re.compile(r"\bnlohmann::"), "the JSON library named outside src/core/json*; use Json or JsonNode"),
    # The library makes each member of such a list a list of its own, grows
    # the object by it and frees it its own way.
    (re.compile(r"\b(?:Json|JsonNode)\b(?:\s*::\s*object\s*\(|\s+\w+\s*=?)\s*\{\s*\{"),
     "an object made of a braced list of members; add each by addMember"),
]
MUTABLE_PARTS = re.compile(r"(?<!const )\b(?:Json|JsonNode)\s*::\s*(?:array_t|object_t)\b(?:\s*::\s*\w+)*\s*[&*]")


def names_in(code):
    """The names the file's declarations make documents: {name: (mutable, pointer, by value)}."""
    names = {}
    for m in DECLARED.finditer(code):
        pointer = m.group(3) == "*" or not m.group(2)
        names[m.group(5)] = (not m.group(1), pointer, m.group(2) == "Json" and not m.group(3))
    # Bindings to bindings: as deep as the file goes.
    for _ in range(4):
        for m in BOUND.finditer(code):
            base = re.match(r"\s*\*?\s*(\w+)", m.group(4))
            if base and base.group(1) in names and m.group(3) not in names:
                names[m.group(3)] = (not m.group(1) and names[base.group(1)][0], m.group(2) == "*", False)
    return names


def faults_in(code):
    """(offset, what) of each document held by value or grown by the library."""
    found = []
    for rule, what in RULES:
        found += [(m.start(), what) for m in rule.finditer(code)]
    for m in MUTABLE_PARTS.finditer(code):
        found.append((m.start(), "the library's list or object reached to change; grow the document by its own path"))
    names = names_in(code)
    for name, (mutable, pointer, _) in names.items():
        n = re.escape(name)
        if mutable:
            if pointer:
                grow = (r"(?:\(\s*\*\s*%s\s*\)%s\s*(?:\[|\.\s*(?:%s)\s*\(|\+=)|\b%s\s*->\s*(?:operator\s*\[|(?:%s)\s*\())"
                        % (n, REACH, GROWERS, n, GROWERS))
            else:
                grow = r"(?<![.>\w])\b%s%s\s*(?:\[|(?:\.|->)\s*(?:%s)\s*\(|\+=)" % (n, REACH, GROWERS)
            for m in re.finditer(grow, code):
                found.append((m.start(), f"'{name}' grown by the library; use setMember, addMember or "
                                         "appendItem, or read through a const reference"))
        for m in re.finditer(r"\bdecltype\s*\(\s*(?:\*\s*)?%s\b" % n, code):
            found.append((m.start(), f"a type taken from '{name}' by decltype; name it (Json, const JsonNode&)"))
    for m in BY_AUTO.finditer(code):
        value = m.group(3).strip()
        if m.group(2) == ":":
            value = value.removesuffix(")")  # the loop's closing
        base = re.match(r"(\*\s*)?(\w+)(.*)$", value, re.S)
        if not base or base.group(2) not in names:
            continue
        _, pointer, by_value = names[base.group(2)]
        rest = base.group(3).strip()
        # A Json copied is a Json; a list's items, a node reached inside and
        # what a reference or pointer names are nodes.
        whole = rest == "" and (m.group(2) == ":" or not by_value) and (not pointer or base.group(1))
        if whole or NODE_STEPS.fullmatch(rest):
            found.append((m.start(), f"a node held by value from '{base.group(2)}'; "
                                     "take it by const reference or hold it in a Json"))
    return found


def check(src):
    errors = []
    for path, text in source_scan.sources(src):
        if path.relative_to(src).as_posix() in OWN:
            continue
        code = source_scan.code_of(text)
        for offset, what in sorted(set(faults_in(code))):
            errors.append(f"{path.relative_to(src.parent)}:{source_scan.line_at(code, offset)}: {what}")
    return errors


PLANTED = """\
JsonNode& ref = doc; // a JsonNode held by value in a comment is fine
std::vector<JsonNode> nodes;
nlohmann::ordered_json library;
Json doc = parseJson(text);
auto copy = doc["accounts"];
std::remove_reference_t<decltype(doc)> same;
Json::array_t items;
auto& members = doc.get_ref<Json::object_t&>();
doc["accounts"] = Json::array();
doc.emplace("user", 1);
doc.push_back(1);
doc.insert(doc.end(), 1);
doc.update(other);
doc += 1;
void grow(JsonNode& list, JsonNode* into) {
  list.at(0).push_back(1);
  (*into)["k"] = 1;
  into->emplace_back(2); }
for (auto item : doc) {}
auto first = doc.at("accounts").front();
const Json& shown = parseJson(text);
auto user = shown["user"];
auto whole = ref;
Json kept = shown["user"];
const JsonNode& name = shown.at("user");
setMember(doc, "user", Json(1));
appendItem(doc, 2);
auto& list = doc.at("accounts");
list.push_back(3);
const auto& seen = doc.at("accounts");
auto size = seen.size();
auto again = doc;
for (const auto& [key, value] : doc.items()) {}
std::optional<Json> maybe;
Json braced = {{"a", 1}};
auto made = Json::object({{"a", Json::array({1, 2})}});
Json list = Json::array({1, 2});
(*maybe)["k"] = 1;
maybe->push_back(1);
std::vector<int> numbers; numbers.push_back(1); numbers[0] = 2;
const char* text = "doc.push_back(1)";
"""
PLANTED_LINES = [2, 3, 5, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 16, 17, 18, 19, 20, 22, 23, 29, 35, 36, 38, 39]


def main():
    return source_scan.run(check, "json holders: {} document(s) held or grown outside a Json's own path",
                           "json holders: every document held in a Json and grown by its own path",
                           PLANTED, PLANTED_LINES, {"core/json.cpp": PLANTED})


if __name__ == "__main__":
    sys.exit(main())
