#pragma once
// JSON documents keep their members in the order written: the stored files
// rely on it. Writing is total: invalid UTF-8 in a text is replaced with
// U+FFFD, doubles take their shortest round-trip form whatever the C locale,
// and a NaN or infinity is written as null, so the output is always strict JSON.
#include "core/json_fwd.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <string>
#include <string_view>

// A Json becomes a node of another document as what it is, by copy or move:
// left to the library's own rules, a class derived from its document would
// be read as a list of its children. Declared before the class, which the
// library's constructors look this up for.
template <>
struct nlohmann::adl_serializer<qm::Json> {
    static void to_json(qm::JsonNode& node, const qm::Json& document);
    static void to_json(qm::JsonNode& node, qm::Json&& document);
};

namespace qm {

// Compact (no blanks outside texts) when indent is negative; otherwise one
// member per line, indented by that many spaces a level.
std::string dumpJson(const JsonNode& node, int indent = -1);
// The compact form of a text and of a whole document, added to out: for
// writers that make their text directly and keep dumpJson's bytes.
void appendJsonString(std::string& out, std::string_view text);
void appendJson(std::string& out, const JsonNode& node);
// Raises ValueError with a message naming the fault when text is not JSON.
// Lenient where nothing is lost by it: ill-formed UTF-8 and lone surrogate
// escapes read as U+FFFD, and a number too large for a double reads as an
// infinity (which the member readers refuse), so one bad amount never makes
// a whole document unreadable.
Json parseJson(std::string_view text);

// Empties a node from its leaves up, taking no memory. A Json does so as it
// is freed; a node inside a document is emptied so before the library frees
// it (in place of a member overwritten, say).
void dismantleJson(JsonNode& node) noexcept;

// The document type the program holds documents in (see core/json_fwd.h):
// the library's own, freed from its leaves up. Every node the library frees
// by itself, children gathered in a list of its own, is then an empty list
// or object or a scalar, which takes no memory, so a document can be let go
// of where memory runs out: after a read, while a failure unwinds, at the
// end of an edit. The library frees a JsonNode held by value as it always
// did; the sources hold none (scripts/check_json_holders.py).
class Json : public JsonNode {
public:
    using JsonNode::JsonNode;
    Json() noexcept = default;
    // Copies are made from the leaves up, each list and object given its
    // room first, so that one that fails part-way frees what it made taking
    // no memory. A node is copied so (said, so that a const Json& never binds
    // to a copy of one), or moved out of its document.
    Json(const Json& other);
    explicit Json(const JsonNode& node);
    Json(Json&&) noexcept = default;
    Json(JsonNode&& node) noexcept
        : JsonNode(std::move(node))
    {
    }
    // Whatever it held is emptied first, so that the library frees nothing
    // but its root.
    Json& operator=(Json other) noexcept
    {
        dismantleJson(*this);
        JsonNode::operator=(std::move(static_cast<JsonNode&>(other)));
        return *this;
    }
    ~Json() { dismantleJson(*this); }

    // The library's, made a Json.
    static Json array(initializer_list_t items = {}) { return JsonNode::array(items); }
    static Json object(initializer_list_t members = {}) { return JsonNode::object(members); }
};

// A document made shared, read only.
inline JsonPtr sharedJson(Json&& node) { return std::make_shared<const Json>(std::move(node)); }
// Documents grow only through these, never through the library's
// operator[], emplace, push_back, insert or update
// (scripts/check_json_holders.py): its object keeps each member as a pair
// whose key is const, so one that grows copies every member it holds and
// frees the old ones its own way, which takes memory, and a node it makes
// of a value is freed so too. These take the room first, leaving the
// document as it was when that fails, and move the value in only once
// nothing can fail any more (on a throw it stays the caller's, a Json that
// dismantles itself). A null node becomes the object or list.
//
// Sets an object's member of that key, or adds it last.
void setMember(JsonNode& object, std::string_view key, Json& value);
inline void setMember(JsonNode& object, std::string_view key, Json&& value) { setMember(object, key, value); }
// Adds a member the object is known to lack, last, without looking for it
// first: a writer's own members, each met once.
void addMember(JsonNode& object, std::string_view key, Json& value);
inline void addMember(JsonNode& object, std::string_view key, Json&& value) { addMember(object, key, value); }
// Room for `count` members in all, so that the object grows no further
// while it is given that many.
void reserveMembers(JsonNode& object, std::size_t count);
// Adds an item last to a list.
void appendItem(JsonNode& list, Json& item);
inline void appendItem(JsonNode& list, Json&& item) { appendItem(list, item); }

// The text of an object's member, or `fallback` when the node is no object
// or the member is missing or holds anything but a text (null included).
// Files and replies are read leniently: a member of the wrong type is one
// the reader did not get.
std::string stringMember(const JsonNode& object, std::string_view key, std::string_view fallback = {});

}  // namespace qm

inline void nlohmann::adl_serializer<qm::Json>::to_json(qm::JsonNode& node, const qm::Json& document)
{
    node = static_cast<const qm::JsonNode&>(document);
}

inline void nlohmann::adl_serializer<qm::Json>::to_json(qm::JsonNode& node, qm::Json&& document)
{
    node = std::move(static_cast<qm::JsonNode&>(document));
}
