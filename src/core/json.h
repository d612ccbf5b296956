#pragma once
// JSON documents keep their members in the order written: the stored files
// rely on it. Writing is total: invalid UTF-8 in a text is replaced with
// U+FFFD, doubles take their shortest round-trip form whatever the C locale,
// and a NaN or infinity is written as null, so the output is always strict JSON.
#include "core/json_fwd.h"

#include <nlohmann/json.hpp>

#include <exception>
#include <string>
#include <string_view>

namespace qm {

// Compact (no blanks outside texts) when indent is negative; otherwise one
// member per line, indented by that many spaces a level.
std::string dumpJson(const Json& node, int indent = -1);
// The compact form of a text and of a whole document, added to out: for
// writers that make their text directly and keep dumpJson's bytes.
void appendJsonString(std::string& out, std::string_view text);
void appendJson(std::string& out, const Json& node);
// Raises ValueError with a message naming the fault when text is not JSON.
// Lenient where nothing is lost by it: ill-formed UTF-8 and lone surrogate
// escapes read as U+FFFD, and a number too large for a double reads as an
// infinity (which the member readers refuse), so one bad amount never makes
// a whole document unreadable.
Json parseJson(std::string_view text);

// Empties a document from its leaves up, taking no memory: a document's
// destructor gathers the children of a list or an object in a list of its
// own first. One freed while a failure to allocate unwinds takes that from
// the memory held aside for it (core/memory_reserve.h); call this on a
// document that may be larger than that (a reply's, a file's) and may still
// hold something when memory runs out.
void dismantleJson(Json& node) noexcept;
// Dismantles a document when the scope it is made in is left by an
// exception; made after the document, so that it acts first.
class DismantleOnThrow {
public:
    explicit DismantleOnThrow(Json& node)
        : m_node(node)
        , m_exceptions(std::uncaught_exceptions())
    {
    }
    ~DismantleOnThrow()
    {
        if (std::uncaught_exceptions() > m_exceptions)
            dismantleJson(m_node);
    }
    DismantleOnThrow(const DismantleOnThrow&) = delete;
    DismantleOnThrow& operator=(const DismantleOnThrow&) = delete;

private:
    Json& m_node;
    int m_exceptions;
};

// A document made shared, read only, that its last owner lets go of without
// taking memory: it is dismantled before it is freed. For documents that may
// be let go of while a failure to allocate unwinds (the members a record
// keeps unknown).
JsonPtr sharedJson(Json&& node);
// Sets an object's member of that key, or adds it last, moving `value` in
// only once nothing can fail any more (on a throw it stays the caller's to
// dismantle). Growing an object otherwise copies every member it holds (the
// keys are const) and frees the copies, which takes memory.
void setMember(Json& object, std::string_view key, Json& value);

// The text of an object's member, or `fallback` when the node is no object
// or the member is missing or holds anything but a text (null included).
// Files and replies are read leniently: a member of the wrong type is one
// the reader did not get.
std::string stringMember(const Json& object, std::string_view key, std::string_view fallback = {});

}  // namespace qm
