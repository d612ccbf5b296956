/*
 * Turns JSON documents into text and text into documents, and grows and copies documents without
 * the library's own growth or copy paths. dumpJson, appendJson and appendJsonString recurse
 * through write and writeString into one output string. parseJson drives a single-use Parser whose
 * offset i_ every reader advances, building lists through appendItem and objects by filling the
 * ordered map's underlying vector once repeated keys are merged. addMember, reserveMembers and
 * appendItem go through grow, which takes room before any value is moved in, while dismantleJson
 * and copyOf free and copy from the leaves up.
 */
#include "core/json.h"

#include "core/decimal.h"
#include "core/errors.h"
#include "core/json_escape.h"
#include "core/utf8.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <unordered_map>

namespace qm {

namespace {

// Writes s as a quoted JSON text: printable ASCII other than quote and backslash is copied in
// runs, multibyte sequences go whole when decodeUtf8 accepts them and as the replacement
// character's three bytes when not, so the output is UTF-8 whatever the input.
void writeString(std::string& out, std::string_view s)
{
    static const char hex[] = "0123456789abcdef";
    out += '"';
    auto p = reinterpret_cast<const unsigned char*>(s.data());
    size_t n = s.size();
    for (size_t i = 0; i < n;) {
        // Plain characters go over in runs: most texts are nothing else.
        size_t run = i;
        while (run < n && p[run] >= 0x20 && p[run] < 0x80 && p[run] != '"' && p[run] != '\\')
            ++run;
        if (run > i) {
            out.append(s.data() + i, run - i);
            i = run;
            // A run that reaches the end leaves no character to examine, and p[i] would lie past
            // the view.
            if (i == n)
                break;
        }
        unsigned char c = p[i];
        if (c >= 0x80) {
            Utf8Step step = decodeUtf8(s, i);
            if (step.valid)
                out.append(s.data() + i, step.length);
            else
                out += "\xEF\xBF\xBD";
            i += step.length;
            continue;
        }
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\b':
            out += "\\b";
            break;
        case '\f':
            out += "\\f";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (c < 0x20) {
                out += "\\u00";
                out += hex[c >> 4];
                out += hex[c & 15];
            } else {
                out += static_cast<char>(c);
            }
        }
        ++i;
    }
    out += '"';
}

// Starts a new line indented by indent spaces per level: indent 2 at depth 3 gives six spaces.
void newline(std::string& out, int indent, int depth)
{
    out += '\n';
    out.append(size_t(indent) * size_t(depth), ' ');
}

// Appends node in dumpJson's form; a negative indent gives the compact form, and depth counts the
// enclosing lists and objects for indentation.
void write(std::string& out, const JsonNode& node, int indent, int depth)
{
    switch (node.type()) {
    case Json::value_t::null:
    case Json::value_t::discarded:
        out += "null";
        break;
    case Json::value_t::boolean:
        out += node.get<bool>() ? "true" : "false";
        break;
    case Json::value_t::number_integer:
        out += std::to_string(node.get<int64_t>());
        break;
    case Json::value_t::number_unsigned:
        out += std::to_string(node.get<uint64_t>());
        break;
    case Json::value_t::number_float: {
        double v = node.get<double>();
        // Non-finite doubles have no JSON form and become null; finite ones take shortestDouble's
        // round-trip text.
        out += std::isfinite(v) ? shortestDouble(v) : "null";
        break;
    }
    case Json::value_t::string:
        writeString(out, node.get_ref<const std::string&>());
        break;
    case Json::value_t::binary:
        // Not produced by this program; written as its bytes' array form.
        write(out, Json(node.get_binary()), indent, depth);
        break;
    case Json::value_t::array: {
        out += '[';
        bool first = true;
        for (const auto& item : node) {
            if (!first)
                out += ',';
            first = false;
            // Each item starts its own line one level deeper: with indent 2, [1,2] becomes "[", "
            // 1,", "  2" and "]" on four lines.
            if (indent >= 0)
                newline(out, indent, depth + 1);
            write(out, item, indent, depth + 1);
        }
        // An empty list never clears first, so it stays "[]" with no line break inside; objects
        // below do the same.
        if (indent >= 0 && !first)
            newline(out, indent, depth);
        out += ']';
        break;
    }
    case Json::value_t::object: {
        out += '{';
        bool first = true;
        for (const auto& [key, value] : node.items()) {
            if (!first)
                out += ',';
            first = false;
            if (indent >= 0)
                newline(out, indent, depth + 1);
            writeString(out, key);
            // Indented output puts a space after the colon and compact output none, which
            // appendJson's callers rely on for dumpJson's exact bytes.
            out += indent >= 0 ? ": " : ":";
            write(out, value, indent, depth + 1);
        }
        if (indent >= 0 && !first)
            newline(out, indent, depth);
        out += '}';
        break;
    }
    }
}

}  // namespace

// Builds the whole text in one string, starting at depth zero.
std::string dumpJson(const JsonNode& node, int indent)
{
    std::string out;
    write(out, node, indent, 0);
    return out;
}

void appendJsonString(std::string& out, std::string_view text) { writeString(out, text); }

void appendJson(std::string& out, const JsonNode& node) { write(out, node, -1, 0); }

namespace {

// A recursive-descent reader over a view of the text, holding only the offset i_; every fault
// throws through fail, so one Parser reads one document().
class Parser {
public:
    explicit Parser(std::string_view text)
        : s_(text)
    {
    }

    // Blanks may surround the single top-level value; anything else after it fails.
    Json document()
    {
        skipBlanks();
        Json v = value(0);
        skipBlanks();
        if (i_ != s_.size())
            fail("unexpected text after the value");
        return v;
    }

private:
    static constexpr int kMaxDepth = 512;

    // The message carries the byte offset reached, as in "invalid JSON at offset 7: expected ':'".
    [[noreturn]] void fail(const char* why)
    {
        throw ValueError("invalid JSON at offset " + std::to_string(i_) + ": " + why);
    }

    // Only JSON's four blank characters are skipped; a form feed or other byte is left to fail
    // where a value or separator is expected.
    void skipBlanks()
    {
        while (i_ < s_.size() && (s_[i_] == ' ' || s_[i_] == '\t' || s_[i_] == '\n' || s_[i_] == '\r'))
            ++i_;
    }

    bool literal(std::string_view word)
    {
        if (s_.substr(i_, word.size()) != word)
            return false;
        i_ += word.size();
        return true;
    }

    // Chooses the form by the first character. Depth is 0 for the root and one more per enclosing
    // list or object, so a value deeper than kMaxDepth fails, bounding the recursion.
    Json value(int depth)
    {
        if (depth > kMaxDepth)
            fail("nested too deeply");
        if (i_ >= s_.size())
            fail("unexpected end");
        char c = s_[i_];
        if (c == '{')
            return object(depth);
        if (c == '[')
            return array(depth);
        if (c == '"')
            return Json(string());
        if (c == '-' || (c >= '0' && c <= '9'))
            return number();
        if (literal("true"))
            return Json(true);
        if (literal("false"))
            return Json(false);
        if (literal("null"))
            return Json(nullptr);
        fail("unexpected character");
    }

    // The members are gathered in a list of their own, whose keys move: the
    // ordered map's keys are const, so a map that grows copies every member
    // it holds, and then frees the copies when memory runs out.
    using Members = std::vector<std::pair<std::string, Json>>;

    // Members are read into plain pairs, then moved into the ordered map's vector after reserving
    // their exact number, so that vector never grows while filled.
    Json object(int depth)
    {
        Members members;
        Json v;
        readMembers(members, v, depth);
        Json obj = Json::object();
        // The object is reached as its underlying vector so members are placed directly, with no
        // per-key search by the map; readMembers has already merged repeated keys.
        auto& kept = static_cast<Json::object_t::Container&>(obj.get_ref<Json::object_t&>());
        kept.reserve(members.size());
        for (auto& [key, value] : members)
            kept.emplace_back(std::move(key), std::move(value));
        return obj;
    }

    // The members of the object at i_, each made in v first.
    void readMembers(Members& members, Json& v, int depth)
    {
        // Keys are looked up one by one; large objects get a hash index so
        // that reading stays linear. A repeated key keeps its first place
        // and its last value.
        std::unordered_map<std::string, size_t> index;
        ++i_;
        skipBlanks();
        if (i_ < s_.size() && s_[i_] == '}') {
            ++i_;
            return;
        }
        for (;;) {
            skipBlanks();
            if (i_ >= s_.size() || s_[i_] != '"')
                fail("expected a member name");
            std::string key = string();
            skipBlanks();
            if (i_ >= s_.size() || s_[i_] != ':')
                fail("expected ':'");
            ++i_;
            skipBlanks();
            v = value(depth + 1);
            size_t at = members.size();
            // Up to 16 members a linear scan serves; once 17 are held, the index is built from
            // them once and then kept up to date.
            if (members.size() <= 16) {
                for (size_t k = 0; k < members.size(); ++k)
                    if (members[k].first == key)
                        at = k;
            } else {
                if (index.empty())
                    for (size_t k = 0; k < members.size(); ++k)
                        index.emplace(members[k].first, k);
                auto it = index.find(key);
                if (it != index.end())
                    at = it->second;
            }
            // A repeated key overwrites in place: {"a":1,"b":2,"a":3} reads as a then b, with a
            // holding 3.
            if (at < members.size()) {
                members[at].second = std::move(v);
            } else {
                members.emplace_back(std::move(key), std::move(v));
                // New members are indexed only once the index exists; below the threshold they are
                // picked up when it is first built.
                if (!index.empty())
                    index.emplace(members.back().first, at);
            }
            skipBlanks();
            if (i_ < s_.size() && s_[i_] == ',') {
                ++i_;
                continue;
            }
            if (i_ < s_.size() && s_[i_] == '}') {
                ++i_;
                return;
            }
            // A trailing comma fails on the next pass instead, since '}' is not a member name.
            fail("expected ',' or '}'");
        }
    }

    Json array(int depth)
    {
        // The list is grown through appendItem, so each item is moved in only after room is taken.
        Json arr = Json::array();
        Json item;
        readItems(arr, item, depth);
        return arr;
    }

    // The items of the list at i_ into arr, each made in item first.
    void readItems(JsonNode& arr, Json& item, int depth)
    {
        ++i_;
        skipBlanks();
        if (i_ < s_.size() && s_[i_] == ']') {
            ++i_;
            return;
        }
        for (;;) {
            skipBlanks();
            // "[1,]" fails here: value meets ']' as an unexpected character.
            item = value(depth + 1);
            appendItem(arr, item);
            skipBlanks();
            if (i_ < s_.size() && s_[i_] == ',') {
                ++i_;
                continue;
            }
            if (i_ < s_.size() && s_[i_] == ']') {
                ++i_;
                return;
            }
            fail("expected ',' or ']'");
        }
    }

    // Reads the text whose opening quote is at i_, leaving i_ after the closing quote. Raw control
    // characters are refused, invalid UTF-8 becomes the replacement character and escapes are
    // decoded through readJsonEscape.
    std::string string()
    {
        ++i_;  // the opening quote
        std::string out;
        auto p = reinterpret_cast<const unsigned char*>(s_.data());
        for (;;) {
            if (i_ >= s_.size())
                fail("unterminated text");
            unsigned char c = p[i_];
            if (c == '"') {
                ++i_;
                return out;
            }
            if (c < 0x20)
                fail("control character in text");
            if (c >= 0x80) {
                Utf8Step step = decodeUtf8(s_, i_);
                if (step.valid)
                    out.append(s_.data() + i_, step.length);
                else
                    out += "\xEF\xBF\xBD";
                i_ += step.length;
                continue;
            }
            ++i_;
            if (c != '\\') {
                out += char(c);
                continue;
            }
            std::optional<JsonEscape> escape = readJsonEscape(s_, i_ - 1);
            if (!escape) {
                // A backslash as the last byte means the text itself ended.
                if (i_ >= s_.size())
                    fail("unterminated text");
                fail(s_[i_] == 'u' ? "bad \\u escape" : "bad escape");
            }
            appendUtf8(out, escape->codePoint);
            i_ += escape->length - 1;
        }
    }

    // Scans JSON's number grammar, then converts. A leading 0 takes no further digits, so "012"
    // stops after the 0 and the 1 is refused by whichever reader goes on.
    Json number()
    {
        size_t start = i_;
        auto digit = [&] { return i_ < s_.size() && s_[i_] >= '0' && s_[i_] <= '9'; };
        if (s_[i_] == '-')
            ++i_;
        if (!digit())
            fail("bad number");
        if (s_[i_] == '0')
            ++i_;
        else
            while (digit())
                ++i_;
        bool integral = true;
        if (i_ < s_.size() && s_[i_] == '.') {
            integral = false;
            ++i_;
            if (!digit())
                fail("bad number");
            while (digit())
                ++i_;
        }
        if (i_ < s_.size() && (s_[i_] == 'e' || s_[i_] == 'E')) {
            integral = false;
            ++i_;
            if (i_ < s_.size() && (s_[i_] == '+' || s_[i_] == '-'))
                ++i_;
            if (!digit())
                fail("bad number");
            while (digit())
                ++i_;
        }
        std::string_view text = s_.substr(start, i_ - start);
        // Integers try int64 first, then uint64 when not negative: 9223372036854775808 overflows
        // int64 and is kept as uint64. Larger values, negatives below int64's range, and anything
        // with a fraction or exponent go through decimalToDouble.
        if (integral) {
            const char* end = text.data() + text.size();
            int64_t v;
            if (std::from_chars(text.data(), end, v).ec == std::errc())
                return Json(v);
            uint64_t u;
            if (text[0] != '-' && std::from_chars(text.data(), end, u).ec == std::errc())
                return Json(u);
        }
        return Json(decimalToDouble(text));
    }

    std::string_view s_;
    size_t i_ = 0;
};

}  // namespace

Json parseJson(std::string_view text) { return Parser(text).document(); }

// Each child is emptied before it is popped from the back, so whatever the library destroys is a
// scalar or an empty container; the recursion goes as deep as the document.
void dismantleJson(JsonNode& node) noexcept
{
    if (node.is_array()) {
        auto& items = node.get_ref<JsonNode::array_t&>();
        while (!items.empty()) {
            dismantleJson(items.back());
            items.pop_back();
        }
    } else if (node.is_object()) {
        auto& members = static_cast<JsonNode::object_t::Container&>(node.get_ref<JsonNode::object_t&>());
        while (!members.empty()) {
            dismantleJson(members.back().second);
            members.pop_back();
        }
    }
}

namespace {

// Copies from the leaves up, reserving each container's room before its children are made; partial
// copies are Json values, so a failure part-way unwinds through their dismantling destructors.
Json copyOf(const JsonNode& node)
{
    if (node.is_array()) {
        Json copy = Json::array();
        auto& items = copy.get_ref<JsonNode::array_t&>();
        items.reserve(node.size());
        for (const JsonNode& item : node)
            items.push_back(copyOf(item));
        return copy;
    }
    if (node.is_object()) {
        Json copy = Json::object();
        auto& members = static_cast<JsonNode::object_t::Container&>(copy.get_ref<JsonNode::object_t&>());
        members.reserve(node.size());
        for (const auto& [key, value] :
            static_cast<const JsonNode::object_t::Container&>(node.get_ref<const JsonNode::object_t&>()))
            members.emplace_back(key, copyOf(value));
        return copy;
    }
    Json copy;
    static_cast<JsonNode&>(copy) = node;  // a scalar: a text at most to copy
    return copy;
}

}  // namespace

// Both copy constructors go through copyOf, so no Json is copied by the library's own recursive
// copy.
Json::Json(const Json& other)
    : Json(static_cast<const JsonNode&>(other))
{
}

Json::Json(const JsonNode& node)
    : JsonNode(copyOf(node))
{
}

namespace {

using Members = JsonNode::object_t::Container;

Members& membersOf(JsonNode& object) { return static_cast<Members&>(object.get_ref<JsonNode::object_t&>()); }

// Grows the node, or for a null one an object or list made aside and put
// in its place once grown, so that a failure leaves the null.
template <class Grow>
void grow(JsonNode& node, bool object, Grow grown)
{
    // A node holding something is grown in place; for an object, membersOf's get_ref throws the
    // library's type error when the node is of another type.
    if (!node.is_null()) {
        grown(node);
        return;
    }
    Json made = object ? Json::object() : Json::array();
    grown(made);
    // The null node takes the new container only after grown has succeeded.
    node = std::move(static_cast<JsonNode&>(made));
}

// The keys are copied beside null values, which cost nothing to free should
// a copy fail; the documents are then swapped over, and the old room goes
// holding keys and nulls.
void growMembers(Members& members, std::size_t count)
{
    // Room already enough means nothing moves, so asking for no more than the capacity does
    // nothing.
    if (count <= members.capacity())
        return;
    Members grown;
    grown.reserve(count);
    for (const auto& member : members)
        grown.emplace_back(member.first, Json());
    // Values are swapped over only after every key copy succeeded; a throw before then leaves
    // members untouched.
    for (std::size_t i = 0; i < members.size(); ++i)
        grown[i].second.swap(members[i].second);
    // grown now holds the old keys beside nulls and is freed at scope end.
    members.swap(grown);
}

}  // namespace

// Searches linearly for key; a match has its old value emptied before the move so that only its
// root is left to free. With no match, addMember appends it, also turning a null node into an
// object.
void setMember(JsonNode& object, std::string_view key, Json& value)
{
    if (object.is_object())
        for (auto& member : membersOf(object))
            if (member.first == key) {
                dismantleJson(member.second);
                member.second = std::move(value);
                return;
            }
    addMember(object, key, value);
}

void addMember(JsonNode& object, std::string_view key, Json& value)
{
    grow(object, true, [&](JsonNode& node) {
        Members& members = membersOf(node);
        // The key is copied before any growth, so a failed allocation here leaves the object
        // unchanged.
        std::string name(key);
        // Full storage is enlarged to at least 2n+1 (1, 3, 7, 15 as members are added), so the
        // emplace that follows fits without reallocating.
        if (members.size() == members.capacity())
            growMembers(members, 2 * members.size() + 1);
        members.emplace_back(std::move(name), std::move(value));
    });
}

void reserveMembers(JsonNode& object, std::size_t count)
{
    grow(object, true, [&](JsonNode& node) { growMembers(membersOf(node), count); });
}

void appendItem(JsonNode& list, Json& item)
{
    grow(list, false, [&](JsonNode& node) {
        // The items move over as the list grows (their moves cannot fail),
        // and the old room goes holding nulls.
        auto& items = node.get_ref<JsonNode::array_t&>();
        // Same 2n+1 growth as members, so push_back then fits in the room taken.
        if (items.size() == items.capacity())
            items.reserve(2 * items.size() + 1);
        items.push_back(std::move(item));
    });
}

// The member's text is copied out only when it exists and is a string.
std::string stringMember(const JsonNode& object, std::string_view key, std::string_view fallback)
{
    if (object.is_object()) {
        auto it = object.find(key);
        if (it != object.end() && it->is_string())
            return it->get<std::string>();
    }
    return std::string(fallback);
}

}  // namespace qm
