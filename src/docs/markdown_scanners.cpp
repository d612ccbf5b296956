// Scanners shared by both phases of the Markdown parser: link labels,
// destinations and titles, reference definitions, character references,
// HTML tags and block conditions, and table rows.
#include <algorithm>
#include <array>
#include <cstring>

#include "core/ascii.h"
#include "core/unicode.h"
#include "core/utf8.h"
#include "docs/markdown_internal.h"

namespace qm {

namespace {

// One row of the named-entity table that kEntities holds: the entity name without '&' and ';', and
// the UTF-8 text it stands for.
struct EntityEntry {
    const char* name;
    const char* text;
};
#include "docs/entity_table.inc"

bool isSpaceOrTab(char c) { return c == ' ' || c == '\t'; }
bool isLineBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool isTagWhitespace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }
bool isAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isAsciiAlnum(char c) { return isAsciiLetter(c) || (c >= '0' && c <= '9'); }

// Strips spaces, tabs, line feeds and carriage returns from both ends; an all-blank input becomes
// an empty view.
std::string_view trimLineBlanks(std::string_view s)
{
    while (!s.empty() && isLineBlank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && isLineBlank(s.back()))
        s.remove_suffix(1);
    return s;
}

}  // namespace

// Binary search, so kEntities must stay sorted by name in plain byte order. The name is matched
// exactly and case-sensitively, without '&' or ';'. An unknown name gives an empty view, which
// parseEntity treats as no match.
std::string_view lookupEntity(std::string_view name)
{
    auto it = std::lower_bound(std::begin(kEntities), std::end(kEntities), name,
        [](const EntityEntry& e, std::string_view n) { return std::string_view(e.name) < n; });
    if (it != std::end(kEntities) && std::string_view(it->name) == name)
        return it->text;
    return {};
}

// Takes a code point rather than a byte, so callers decode UTF-8 first; the form feed counts here
// but not in the byte-level blank tests above.
bool isMarkdownWhitespace(uint32_t cp)
{
    return cp == '\t' || cp == '\n' || cp == '\f' || cp == '\r' || cp == ' ' || cp == 0xA0 || cp == 0x1680
        || (cp >= 0x2000 && cp <= 0x200A) || cp == 0x202F || cp == 0x205F || cp == 0x3000;
}

// ASCII goes to the shared helper. Two blocks are punctuation except for the listed code points;
// everything else is looked up in the inclusive ranges below.
bool isPunctuationChar(uint32_t cp)
{
    if (cp < 0x80)
        return isAsciiPunctuation(static_cast<unsigned char>(cp));
    if (cp >= 0xA1 && cp <= 0xBF)
        return cp != 0xAA && cp != 0xB2 && cp != 0xB3 && cp != 0xB5 && cp != 0xB9 && cp != 0xBA && cp != 0xBC
            && cp != 0xBD && cp != 0xBE;
    if (cp >= 0x2100 && cp <= 0x214F)
        return cp != 0x2102 && cp != 0x2107 && cp != 0x210A && cp != 0x2115 && cp != 0x2124 && cp != 0x2126
            && cp != 0x2128 && cp != 0x212D;
    // Each pair is an inclusive first and last code point, scanned in order; a code point in no
    // pair is not punctuation.
    static constexpr uint32_t ranges[][2] = {
        {0xD7, 0xD7},
        {0xF7, 0xF7},
        {0x589, 0x58A},
        {0x5BE, 0x5C6},
        {0x60C, 0x61F},
        {0x66A, 0x66D},
        {0x6D4, 0x6D4},
        {0x964, 0x965},
        {0x970, 0x970},
        {0xE4F, 0xE5B},
        {0x2010, 0x2027},
        {0x2030, 0x205E},
        {0x20A0, 0x20C0},
        {0x2190, 0x2BFF},
        {0x2E00, 0x2E5D},
        {0x3001, 0x303F},
        {0xFE30, 0xFE4F},
        {0xFF01, 0xFF0F},
        {0xFF1A, 0xFF20},
        {0xFF3B, 0xFF40},
        {0xFF5B, 0xFF65},
    };
    for (const auto& r : ranges)
        if (cp >= r[0] && cp <= r[1])
            return true;
    return false;
}

// Returns the length of a bracketed label including both brackets, or 0. An unescaped '[' inside,
// a label with only blanks, or no closing ']' all give 0.
size_t scanLinkLabel(std::string_view text, size_t pos)
{
    const size_t n = text.size();
    if (pos >= n || text[pos] != '[')
        return 0;
    bool content = false;
    // The scan gives up once the offset past '[' exceeds 999, so a label whose ']' comes later
    // returns 0.
    for (size_t i = pos + 1; i < n && i - pos - 1 <= 999;) {
        char c = text[i];
        // A backslash before ASCII punctuation hides that character, so "\]" does not close the
        // label; the escape also counts as content.
        if (c == '\\' && i + 1 < n && isAsciiPunctuation(static_cast<unsigned char>(text[i + 1]))) {
            content = true;
            i += 2;
            continue;
        }
        if (c == '[')
            return 0;
        if (c == ']')
            return content ? i - pos + 1 : 0;
        if (!isLineBlank(c))
            content = true;
        ++i;
    }
    return 0;
}

// Advances pos over spaces and tabs, at most one line feed, and the spaces and tabs after it. A
// second line feed stops it, so a blank line is never crossed.
void skipSpacesAndOneNewline(std::string_view text, size_t& pos)
{
    while (pos < text.size() && isSpaceOrTab(text[pos]))
        ++pos;
    if (pos < text.size() && text[pos] == '\n') {
        ++pos;
        while (pos < text.size() && isSpaceOrTab(text[pos]))
            ++pos;
    }
}

// Returns the bytes consumed and the unescaped destination, or consumed -1 on failure.
ScannedText parseLinkDestination(std::string_view text, size_t pos)
{
    const size_t n = text.size();
    // Angle form: the result excludes the brackets, but the count includes them, so "<a b>"
    // consumes 5 and yields "a b". A line break or a second '<' before '>' fails.
    if (pos < n && text[pos] == '<') {
        for (size_t i = pos + 1; i < n; ++i) {
            char c = text[i];
            if (c == '\\' && i + 1 < n && isAsciiPunctuation(static_cast<unsigned char>(text[i + 1]))) {
                ++i;
                continue;
            }
            if (c == '>')
                return {int64_t(i + 1 - pos), unescapeString(text.substr(pos + 1, i - pos - 1))};
            if (c == '\n' || c == '\r' || c == '<')
                break;
        }
        return {-1, {}};
    }
    // Bare form: ends at a space, control byte or DEL, or at a ')' with no open '(' to match.
    // Escaped parentheses do not change the depth.
    size_t i = pos;
    int depth = 0;
    while (i < n) {
        auto c = static_cast<unsigned char>(text[i]);
        if (c == '\\' && i + 1 < n && isAsciiPunctuation(static_cast<unsigned char>(text[i + 1]))) {
            i += 2;
        } else if (c == '(') {
            // More than 32 nested open parentheses fail outright.
            if (depth == 32)
                return {-1, {}};
            ++depth;
            ++i;
        } else if (c == ')') {
            if (depth == 0)
                break;
            --depth;
            ++i;
        } else if (c <= 0x20 || c == 0x7F) {
            break;
        } else {
            ++i;
        }
    }
    if (depth != 0)
        return {-1, {}};
    // An empty bare destination is accepted, with consumed 0, only when a ')' follows; otherwise
    // it fails. parseReferenceDefinition rejects consumed 0 either way.
    if (i == pos && (i >= n || text[i] != ')'))
        return {-1, {}};
    return {int64_t(i - pos), unescapeString(text.substr(pos, i - pos))};
}

// Returns consumed 0 when pos does not open a title, -1 when it opens one that never closes, or
// the count including both delimiters and the unescaped text between them. A title may span line
// feeds.
ScannedText parseLinkTitle(std::string_view text, size_t pos)
{
    const size_t n = text.size();
    if (pos >= n)
        return {0, {}};
    const char open = text[pos];
    const char close = open == '"' ? '"' : open == '\'' ? '\'' : open == '(' ? ')' : 0;
    if (!close)
        return {0, {}};
    for (size_t i = pos + 1; i < n; ++i) {
        char c = text[i];
        if (c == '\\' && i + 1 < n && isAsciiPunctuation(static_cast<unsigned char>(text[i + 1]))) {
            ++i;
            continue;
        }
        if (c == close)
            return {int64_t(i + 1 - pos), unescapeString(text.substr(pos + 1, i - pos - 1))};
        // In the parenthesised form an unescaped '(' inside ends the attempt as a failure.
        if (open == '(' && c == '(')
            return {-1, {}};
    }
    return {-1, {}};
}

// Builds the key that matching labels share: outer blanks removed, each inner run of blanks made
// one space, ASCII upper case lowered, other code points given their simple lower case. For
// example "  Foo\n\tBar " becomes "foo bar".
std::string normalizeLinkLabel(std::string_view label)
{
    label = trimLineBlanks(label);
    std::string out;
    out.reserve(label.size());
    bool space = false;
    for (size_t i = 0; i < label.size();) {
        char c = label[i];
        if (isLineBlank(c)) {
            space = true;
            ++i;
            continue;
        }
        if (space) {
            out += ' ';
            space = false;
        }
        if (static_cast<unsigned char>(c) < 0x80) {
            out += char(c >= 'A' && c <= 'Z' ? c + 32 : c);
            ++i;
            continue;
        }
        Utf8Step s = decodeUtf8(label, i);
        // Bytes that are not valid UTF-8 are copied as they are, s.length bytes at a time.
        if (!s.valid) {
            out.append(label.substr(i, s.length));
        } else {
            uint32_t lower = simpleLowerCase(s.codePoint);
            // Both code point 0xDF and 0x1E9E become "ss", so labels spelled with either match
            // each other and "ss".
            if (lower == 0xDF || s.codePoint == 0x1E9E)
                out += "ss";
            else
                appendUtf8(out, lower);
        }
        i += s.length;
    }
    return out;
}

// Reads one definition of the form [label]: destination "title" starting at pos. It returns the
// bytes consumed, including the line feed, or 0 with references unchanged when the text is not a
// definition.
size_t parseReferenceDefinition(std::string_view text, size_t pos, ReferenceMap& references)
{
    const size_t n = text.size();
    const size_t labelLength = scanLinkLabel(text, pos);
    if (labelLength == 0)
        return 0;
    size_t p = pos + labelLength;
    if (p >= n || text[p] != ':')
        return 0;
    ++p;
    skipSpacesAndOneNewline(text, p);
    ScannedText dest = parseLinkDestination(text, p);
    if (dest.consumed <= 0)
        return 0;
    p += size_t(dest.consumed);
    const size_t afterDest = p;
    std::string title;
    bool hasTitle = false;
    // A title must be separated from the destination by blanks or one line feed; if what follows
    // does not parse as a title, p returns to the destination's end.
    const size_t beforeSpace = p;
    skipSpacesAndOneNewline(text, p);
    if (p != beforeSpace) {
        ScannedText t = parseLinkTitle(text, p);
        if (t.consumed > 0) {
            title = std::move(t.value);
            hasTitle = true;
            p += size_t(t.consumed);
        } else {
            p = afterDest;
        }
    }
    auto atLineEnd = [&] {
        while (p < n && isSpaceOrTab(text[p]))
            ++p;
        return p >= n || text[p] == '\n';
    };
    // Text after the title makes the definition fall back to having no title, which then needs the
    // line to end right after the destination. For example, a destination followed by a title on
    // the next line that has trailing text keeps the destination and leaves that next line
    // unconsumed.
    if (!atLineEnd()) {
        if (!hasTitle)
            return 0;
        title.clear();
        p = afterDest;
        if (!atLineEnd())
            return 0;
    }
    std::string key = normalizeLinkLabel(text.substr(pos + 1, labelLength - 2));
    if (key.empty())
        return 0;
    // When a label repeats, the first definition is kept and later ones are consumed but ignored.
    if (!references.count(key))
        references.emplace(std::move(key),
            std::make_shared<const LinkReference>(LinkReference{std::move(dest.value), std::move(title)}));
    if (p < n)
        ++p;  // the line feed
    return p - pos;
}

// Reads a numeric or named character reference at pos. It returns the bytes consumed and the UTF-8
// text, or a value-initialised result when the text is not a reference. For example "&#x41;"
// consumes 6 and yields "A".
ScannedEntity parseEntity(std::string_view text, size_t pos)
{
    const size_t n = text.size();
    if (pos + 1 >= n || text[pos] != '&')
        return {};
    size_t i = pos + 1;
    if (text[i] == '#') {
        ++i;
        uint32_t value = 0;
        size_t digits = 0;
        if (i < n && (text[i] == 'x' || text[i] == 'X')) {
            ++i;
            // One digit beyond the limit is read so that an over-long number can be rejected: hex
            // allows 1 to 6 digits and decimal 1 to 7, so the value always fits in 32 bits.
            while (i < n && digits < 7) {
                int digit = hexDigitValue(text[i]);
                if (digit < 0)
                    break;
                value = value * 16 + uint32_t(digit);
                ++digits;
                ++i;
            }
            if (digits == 0 || digits > 6)
                return {};
        } else {
            while (i < n && digits < 8 && text[i] >= '0' && text[i] <= '9') {
                value = value * 10 + uint32_t(text[i] - '0');
                ++digits;
                ++i;
            }
            if (digits == 0 || digits > 7)
                return {};
        }
        if (i >= n || text[i] != ';')
            return {};
        // Zero, surrogates and values beyond the Unicode range all decode to the replacement
        // character rather than failing.
        if (value == 0 || (value >= 0xD800 && value <= 0xDFFF) || value >= 0x110000)
            value = kReplacementChar;
        return {i + 1 - pos, encodeUtf8(value)};
    }
    size_t len = 0;
    // Names are 1 to 40 ASCII letters or digits followed by ';'; the loop reads one extra
    // character so that 41 can be rejected.
    while (i + len < n && len <= 40 && isAsciiAlnum(text[i + len]))
        ++len;
    if (len == 0 || len > 40 || i + len >= n || text[i + len] != ';')
        return {};
    std::string_view value = lookupEntity(text.substr(i, len));
    if (value.empty())
        return {};
    // The count includes the '&' and the ';' around the name.
    return {len + 2, std::string(value)};
}

// Replaces backslash escapes of ASCII punctuation with the character itself and decodes character
// references; a backslash or '&' that starts neither is kept literally.
std::string unescapeString(std::string_view text)
{
    // Text with no backslash or '&' needs no work and is copied as it is.
    if (text.find_first_of("\\&") == std::string_view::npos)
        return std::string(text);
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        char c = text[i];
        if (c == '\\' && i + 1 < text.size() && isAsciiPunctuation(static_cast<unsigned char>(text[i + 1]))) {
            out += text[i + 1];
            i += 2;
        } else if (c == '&') {
            ScannedEntity e = parseEntity(text, i);
            if (e.consumed) {
                out += e.text;
                i += e.consumed;
            } else {
                out += c;
                ++i;
            }
        } else {
            out += c;
            ++i;
        }
    }
    return out;
}

// ---- HTML ----

bool isHtmlBlockTag(std::string_view name)
{
    // binary_search needs this list kept in sorted order and in lower case, so callers must
    // lower-case the name before asking.
    static constexpr std::string_view tags[] = {"address", "article", "aside", "base", "basefont", "blockquote", "body",
        "caption", "center", "col", "colgroup", "dd", "details", "dialog", "dir", "div", "dl", "dt", "fieldset",
        "figcaption", "figure", "footer", "form", "frame", "frameset", "h1", "h2", "h3", "h4", "h5", "h6", "head",
        "header", "hr", "html", "iframe", "legend", "li", "link", "main", "menu", "menuitem", "nav", "noframes", "ol",
        "optgroup", "option", "p", "param", "search", "section", "summary", "table", "tbody", "td", "tfoot", "th",
        "thead", "title", "tr", "track", "ul"};
    return std::binary_search(std::begin(tags), std::end(tags), name);
}

namespace {

// Returns the length of a tag name, an ASCII letter followed by letters, digits or '-', or 0 when
// no letter is at i.
size_t scanTagName(std::string_view text, size_t i)
{
    if (i >= text.size() || !isAsciiLetter(text[i]))
        return 0;
    size_t j = i + 1;
    while (j < text.size() && (isAsciiAlnum(text[j]) || text[j] == '-'))
        ++j;
    return j - i;
}

size_t skipTagWhitespace(std::string_view text, size_t i)
{
    while (i < text.size() && isTagWhitespace(text[i]))
        ++i;
    return i;
}

// Lowers ASCII letters in at most the first max bytes; other bytes are copied unchanged.
std::string asciiLowerPrefix(std::string_view s, size_t max)
{
    std::string out(s.substr(0, max));
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = char(c + 32);
    return out;
}

bool startsWithLower(std::string_view lower, size_t at, std::string_view word)
{
    return lower.size() >= at + word.size() && lower.substr(at, word.size()) == word;
}

// Case-insensitive substring search over ASCII letters; the needle must already be lower case.
bool findLowerCase(std::string_view line, std::string_view needle)
{
    if (line.size() < needle.size())
        return false;
    for (size_t i = 0; i + needle.size() <= line.size(); ++i) {
        size_t k = 0;
        while (k < needle.size()) {
            char c = line[i + k];
            if (c >= 'A' && c <= 'Z')
                c = char(c + 32);
            if (c != needle[k])
                break;
            ++k;
        }
        if (k == needle.size())
            return true;
    }
    return false;
}

}  // namespace

// Returns the length of an open tag at pos, up to and including '>', or 0. Attributes may have no
// value, a quoted value that may span lines, or an unquoted value. An optional '/' may come before
// '>'.
size_t scanOpenTag(std::string_view text, size_t pos)
{
    const size_t n = text.size();
    if (pos >= n || text[pos] != '<')
        return 0;
    size_t name = scanTagName(text, pos + 1);
    if (!name)
        return 0;
    size_t i = pos + 1 + name;
    for (;;) {
        size_t ws = skipTagWhitespace(text, i);
        if (ws == i)
            break;
        // An attribute needs the whitespace before it.
        if (ws >= n)
            return 0;
        char c = text[ws];
        // Whitespace not followed by an attribute name ends the attribute list, and the closing
        // part is checked below.
        if (!(isAsciiLetter(c) || c == '_' || c == ':')) {
            i = ws;
            break;
        }
        size_t j = ws + 1;
        while (j < n && (isAsciiAlnum(text[j]) || text[j] == '_' || text[j] == '.' || text[j] == ':' || text[j] == '-'))
            ++j;
        i = j;
        size_t k = skipTagWhitespace(text, j);
        if (k < n && text[k] == '=') {
            k = skipTagWhitespace(text, k + 1);
            if (k >= n)
                return 0;
            char q = text[k];
            if (q == '"' || q == '\'') {
                size_t end = text.find(q, k + 1);
                if (end == std::string_view::npos)
                    return 0;
                i = end + 1;
            } else {
                size_t e = k;
                // An unquoted value stops at whitespace or at any quote, '=', '<', '>' or
                // backtick, and must not be empty.
                while (e < n && !isTagWhitespace(text[e]) && std::strchr("\"'=<>`", text[e]) == nullptr)
                    ++e;
                if (e == k)
                    return 0;
                i = e;
            }
        }
    }
    i = skipTagWhitespace(text, i);
    if (i < n && text[i] == '/')
        ++i;
    if (i < n && text[i] == '>')
        return i + 1 - pos;
    return 0;
}

// Returns the length of "</name>" at pos, allowing whitespace before '>', or 0.
size_t scanClosingTag(std::string_view text, size_t pos)
{
    if (pos + 1 >= text.size() || text[pos] != '<' || text[pos + 1] != '/')
        return 0;
    size_t name = scanTagName(text, pos + 2);
    if (!name)
        return 0;
    size_t i = skipTagWhitespace(text, pos + 2 + name);
    if (i < text.size() && text[i] == '>')
        return i + 1 - pos;
    return 0;
}

// Returns which of the seven HTML block start conditions the line meets, or 0 for none, testing
// them in the order 1 to 7.
int htmlBlockStart(std::string_view line, bool inParagraph)
{
    if (line.size() < 2 || line[0] != '<')
        return 0;
    // Only the first few bytes decide conditions 1 to 6; condition 7 scans the line itself.
    std::string lower = asciiLowerPrefix(line, 16);
    auto endsName = [&](size_t at) { return at >= line.size() || isTagWhitespace(line[at]) || line[at] == '>'; };
    // A name matches only when followed by whitespace, '>' or the end of the line, so "<prefix"
    // does not count as "<pre".
    for (std::string_view tag : {"script", "pre", "textarea", "style"})
        if (startsWithLower(lower, 1, tag) && endsName(1 + tag.size()))
            return 1;
    if (line.substr(0, 4) == "<!--")
        return 2;
    if (line.substr(0, 2) == "<?")
        return 3;
    if (line.size() > 2 && line[1] == '!' && isAsciiLetter(line[2]))
        return 4;
    if (line.substr(0, 9) == "<![CDATA[")
        return 5;
    {
        // Condition 6 takes an open or closing tag of a listed block name of 1 to 10 letters or
        // digits, followed by whitespace, '>', "/>" or the line's end.
        size_t at = line[1] == '/' ? 2 : 1;
        size_t end = at;
        while (end < line.size() && end - at <= 10 && isAsciiAlnum(line[end]))
            ++end;
        if (end > at && end - at <= 10) {
            std::string name = asciiLowerPrefix(line.substr(at, end - at), 16);
            if (isHtmlBlockTag(name)
                && (endsName(end) || (line.size() >= end + 2 && line[end] == '/' && line[end + 1] == '>')))
                return 6;
        }
    }
    // Condition 7 cannot interrupt a paragraph and needs the whole line to be one complete open or
    // closing tag followed only by blanks.
    if (!inParagraph) {
        size_t len = line[1] == '/' ? scanClosingTag(line, 0) : scanOpenTag(line, 0);
        if (len) {
            size_t i = len;
            while (i < line.size() && isLineBlank(line[i]))
                ++i;
            if (i == line.size())
                return 7;
        }
    }
    return 0;
}

// Tells whether this line closes a block begun under conditions 1 to 5. For condition 6, 7 or any
// other number it always returns false, so this test never ends those blocks.
bool htmlBlockEnds(int condition, std::string_view line)
{
    switch (condition) {
    case 1:
        return findLowerCase(line, "</script>") || findLowerCase(line, "</pre>") || findLowerCase(line, "</textarea>")
            || findLowerCase(line, "</style>");
    case 2:
        return line.find("-->") != std::string_view::npos;
    case 3:
        return line.find("?>") != std::string_view::npos;
    case 4:
        return line.find('>') != std::string_view::npos;
    case 5:
        return line.find("]]>") != std::string_view::npos;
    default:
        return false;
    }
}

// ---- tables ----

namespace {

// Calls cell(begin, end, escapedPipes) for each cell of a row, untrimmed.
template <typename F>
void forEachTableCell(std::string_view line, F&& cell)
{
    // One leading pipe and one unescaped trailing pipe are dropped first. For example "| a | b\|c
    // |" gives the cells " a " and " b\|c ", the second with escapedPipes true.
    line = trimLineBlanks(line);
    if (!line.empty() && line.front() == '|')
        line.remove_prefix(1);
    if (!line.empty() && line.back() == '|' && !(line.size() >= 2 && line[line.size() - 2] == '\\'))
        line.remove_suffix(1);
    size_t begin = 0;
    bool escaped = false;
    for (size_t i = 0; i < line.size(); ++i) {
        if (line[i] == '\\' && i + 1 < line.size() && line[i + 1] == '|') {
            escaped = true;
            ++i;
        } else if (line[i] == '|') {
            cell(line.substr(begin, i - begin), escaped);
            begin = i + 1;
            escaped = false;
        }
    }
    // The last cell is always reported, so an empty line still gives one empty cell.
    cell(line.substr(begin), escaped);
}

std::string_view trimSpacesTabs(std::string_view s)
{
    while (!s.empty() && isSpaceOrTab(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && isSpaceOrTab(s.back()))
        s.remove_suffix(1);
    return s;
}

}  // namespace

// Splits a row into cells, removes the backslash from each "\|" and trims spaces and tabs. It
// returns as many cells as countTableCells counts.
std::vector<std::string> splitTableRow(std::string_view line)
{
    std::vector<std::string> cells;
    forEachTableCell(line, [&](std::string_view raw, bool escaped) {
        std::string cell;
        if (!escaped) {
            cell = std::string(raw);
        } else {
            cell.reserve(raw.size());
            for (size_t i = 0; i < raw.size(); ++i) {
                if (raw[i] == '\\' && i + 1 < raw.size() && raw[i + 1] == '|')
                    continue;
                cell += raw[i];
            }
        }
        cells.emplace_back(trimSpacesTabs(cell));
    });
    return cells;
}

size_t countTableCells(std::string_view line)
{
    size_t count = 0;
    forEachTableCell(line, [&](std::string_view, bool) { ++count; });
    return count;
}

// Reads a table delimiter row into one alignment per cell, or returns nullopt when the row has no
// pipe or any cell is not a valid delimiter.
std::optional<std::vector<TableAlignment>> parseTableDelimiterRow(std::string_view line)
{
    line = trimLineBlanks(line);
    if (line.empty() || line.find('|') == std::string_view::npos)
        return std::nullopt;
    std::vector<TableAlignment> alignments;
    bool ok = true;
    forEachTableCell(line, [&](std::string_view raw, bool escaped) {
        std::string_view cell = trimSpacesTabs(raw);
        // Once a cell fails, the remaining cells are skipped; an escaped pipe makes the row
        // invalid.
        if (!ok || escaped) {
            ok = false;
            return;
        }
        bool left = false, right = false;
        if (!cell.empty() && cell.front() == ':') {
            left = true;
            cell.remove_prefix(1);
        }
        if (!cell.empty() && cell.back() == ':') {
            right = true;
            cell.remove_suffix(1);
        }
        // After the colons are removed, at least one dash must remain and nothing else. ":" and
        // "::" therefore fail, and an empty cell such as the middle of "|---||---|" fails too.
        if (cell.empty() || cell.find_first_not_of('-') != std::string_view::npos) {
            ok = false;
            return;
        }
        // Colons on both ends give centre, on the left only left, on the right only right, and
        // none taNone.
        alignments.push_back(left && right ? taCenter : left ? taLeft : right ? taRight : taNone);
    });
    if (!ok)
        return std::nullopt;
    return alignments;
}

}  // namespace qm
