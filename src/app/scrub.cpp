#include "app/scrub.h"

#include "core/ascii.h"
#include "core/json_escape.h"
#include "core/unicode.h"
#include "core/utf8.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <mutex>
#include <optional>

namespace qm {

namespace {

ScrubIdentity identity;

bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

bool isWordChar(char c) { return isLetter(c) || isAsciiDigit(c) || c == '_' || c == '-'; }

bool isBoundary(char c)
{
    switch (c) {
    case '\t':
    case '\n':
    case '\r':
    case ' ':
    case '"':
    case '\'':
    case '(':
    case ')':
    case ',':
    case ';':
    case '<':
    case '>':
    case '[':
    case ']':
    case '|':
    // These end a path too: "path=/media/x", "{/home/x}", "`/srv/x`".
    case '=':
    case '{':
    case '}':
    case '`':
        return true;
    default:
        return false;
    }
}

bool isLocalChar(char c)
{
    return isLetter(c) || isAsciiDigit(c) || c == '%' || c == '+' || c == '-' || c == '.' || c == '_';
}

bool isDomainChar(char c) { return isLetter(c) || isAsciiDigit(c) || c == '-' || c == '.'; }

// Addresses may be written in any script ("ann.lee@bücher.example", a local
// part in Cyrillic): a letter of any script belongs to one, and so does
// every character of the alphabets between the Latin ones and U+2000, so
// that the vowel signs, accents and digits written beside those letters
// ("हिन्दी") do not cut an address in two. The length of such a character at
// `at`, else 0; an ASCII byte or a byte that is not UTF-8 is never one.
size_t addressLetterAt(std::string_view t, size_t at)
{
    if (uint8_t(t[at]) < 0x80)
        return 0;
    Utf8Step step = decodeUtf8(t, at);
    bool letter = isUnicodeLetter(step.codePoint) || (step.codePoint >= 0x300 && step.codePoint < 0x2000);
    return step.valid && letter ? step.length : 0;
}

// Where such a character ends just before `end` starts, not before `from`;
// else npos.
size_t addressLetterEndingAt(std::string_view t, size_t from, size_t end)
{
    size_t s = end;
    while (s > from && end - s < 4) {
        --s;
        if ((uint8_t(t[s]) & 0xC0) != 0x80)
            return addressLetterAt(t, s) == end - s ? s : std::string_view::npos;
    }
    return std::string_view::npos;
}

char lower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

// The first place at or after `from` where `needle` occurs, ignoring ASCII case.
size_t findNoCase(std::string_view hay, std::string_view needle, size_t from)
{
    if (needle.empty() || needle.size() > hay.size())
        return std::string_view::npos;
    for (size_t i = from; i + needle.size() <= hay.size(); ++i) {
        size_t k = 0;
        while (k < needle.size() && lower(hay[i + k]) == lower(needle[k]))
            ++k;
        if (k == needle.size())
            return i;
    }
    return std::string_view::npos;
}

constexpr std::array<std::string_view, 35> kKeptExtensions = {
    "quenmrk",
    "quenmrkclip",
    "quenmrkclips",
    "quenmrktools",
    "quenmrkjob",
    "quenmrkcrash",
    "svg",
    "dxf",
    "lbrn2",
    "stl",
    "obj",
    "3mf",
    "png",
    "jpg",
    "jpeg",
    "gif",
    "tif",
    "tiff",
    "webp",
    "bmp",
    "gcode",
    "nc",
    "ngc",
    "tap",
    "cnc",
    "txt",
    "pdf",
    "ttf",
    "otf",
    "ttc",
    "woff",
    "woff2",
    "json",
    "csv",
    "zip",
};

struct Reference {
    uint32_t codePoint = 0;
    size_t length = 0;
};

// The byte a "\xHH" escape starting at `at` spells, if one does, as a
// script prints a string of bytes (b'Gr\xc3\xbc...').
std::optional<Reference> hexByteAt(std::string_view t, size_t at)
{
    if (t.substr(at, 2) != "\\x" || at + 3 >= t.size())
        return std::nullopt;
    int high = hexDigitValue(t[at + 2]), low = hexDigitValue(t[at + 3]);
    if (high < 0 || low < 0)
        return std::nullopt;
    return Reference{uint32_t(high * 16 + low), 4};
}

// 0 when no path starts at `a`; otherwise the kind of path (file URL, drive,
// network or home, absolute).
int pathStartKind(std::string_view t, size_t a)
{
    if (a > 0 && !isBoundary(t[a - 1]) && t[a - 1] != '=' && t[a - 1] != ':')
        return 0;
    auto at = [&](size_t i) { return i < t.size() ? t[i] : '\0'; };
    // A dropped file arrives as a URL, and whatever follows the scheme is its
    // path, the file name included, even when no folder precedes it.
    if (findNoCase(t.substr(a, 6), "file:/", 0) == 0)
        return 4;
    if (isLetter(at(a)) && at(a + 1) == ':' && (at(a + 2) == '/' || at(a + 2) == '\\'))
        return 3;
    // A server's name follows "\\"; a backslash or quote there is an escape
    // of JSON written into JSON ("\\\"token\\\":"), read when it is decoded.
    // A "\xHH" escape there, which JSON has not, spells the name's first
    // byte ("\\\x41srv"): it is read here, as the layer decoded from this
    // one reads the two backslashes before it as one, and the path's start
    // with them.
    bool network =
        at(a) == '\\' && at(a + 1) == '\\' && ((at(a + 2) != '\\' && at(a + 2) != '"') || hexByteAt(t, a + 2));
    // "~/" with nothing after it names no path in the home folder; so a text
    // scrubbed once ("~/<path>") comes out of a second scrub as it went in.
    bool inHome =
        at(a) == '~' && (at(a + 1) == '/' || at(a + 1) == '\\') && at(a + 2) != '\0' && !isBoundary(at(a + 2));
    if (network || inHome)
        return 2;
    if (at(a) == '/' && a + 1 < t.size() && isWordChar(t[a + 1])) {
        for (size_t i = a + 1; i < t.size() && !isBoundary(t[i]); ++i)
            if (t[i] == '/')
                return 1;
    }
    return 0;
}

size_t nextBoundary(std::string_view t, size_t from)
{
    while (from < t.size() && !isBoundary(t[from]))
        ++from;
    return from;
}

// Every occurrence that ends a path component becomes "~" ("/home/ann" in
// "/home/anna" is another folder); the search goes on after it, so the
// result is as if each replacement were made in place and searched from the
// byte after the "~".
std::string replaceHome(const std::string& text, std::string_view spelling)
{
    std::string out;
    size_t copied = 0;
    for (size_t p = findNoCase(text, spelling, 0); p != std::string::npos;
         p = findNoCase(text, spelling, p + spelling.size())) {
        size_t end = p + spelling.size();
        if (end < text.size() && text[end] != '/' && text[end] != '\\' && text[end] != ':' && !isBoundary(text[end]))
            continue;
        out.append(text, copied, p - copied);
        out += '~';
        copied = end;
    }
    out.append(text, copied, std::string::npos);
    return out;
}

struct ScrubSecrets {
    std::string token;
    std::string email;
    std::vector<std::string> passwords;  // and codes: the account call's
    std::vector<std::string> names;
    std::vector<std::pair<std::string, std::string>> typed;  // by field
    std::string twoFactorKey;                                // without its blanks, hyphens and padding
    std::string twoFactorUri;
    std::string feedToken;
    std::string feedAddress;
};

std::mutex secretsLock;
ScrubSecrets secrets;

// Shorter secrets would wreck ordinary words; fields still catch them.
constexpr size_t kMinSecretBytes = 4;

bool isSpaceOrTab(char c) { return c == ' ' || c == '\t'; }

size_t skipSpaces(std::string_view t, size_t j)
{
    while (j < t.size() && isSpaceOrTab(t[j]))
        ++j;
    return j;
}

// Where the line break at `at` ends: "\r\n", "\n" or "\r", written or escaped
// as JSON writes them; `at` itself when none starts there.
size_t lineBreakEnd(std::string_view t, size_t at)
{
    for (std::string_view spelling : {"\r\n", "\n", "\r", "\\r\\n", "\\n", "\\r"})
        if (t.substr(at, spelling.size()) == spelling)
            return at + spelling.size();
    return at;
}

// Past a backslash that continues the line at `j` ("--password \", then the
// value on the next line), and the blanks that indent the next; `j` itself
// when no backslash and line break are there.
size_t pastContinuation(std::string_view t, size_t j)
{
    if (j >= t.size() || t[j] != '\\')
        return j;
    size_t next = lineBreakEnd(t, j + 1);
    return next > j + 1 ? skipSpaces(t, next) : j;
}

// The bytes that may part two pieces of one secret without changing what it
// reads as: a line break with the blanks around it (a wrapped line, a value
// continued on the next, after the backslash with which a shell or a C
// string continues its line), or the seam of a string join ("tok" + "en",
// ["tok", "en"].join("")). 0 when none starts at `q`.
size_t seamAt(std::string_view t, size_t q)
{
    size_t k = skipSpaces(t, q);
    if (k < t.size() && t[k] == '\\' && lineBreakEnd(t, k + 1) > k + 1)
        ++k;
    if (size_t end = lineBreakEnd(t, k); end > k)
        return skipSpaces(t, end) - q;
    if (q >= t.size() || (t[q] != '"' && t[q] != '\''))
        return 0;
    const char quote = t[q];
    k = q + 1;
    while (k < t.size() && isAsciiBlank(t[k]))
        ++k;
    if (k >= t.size() || (t[k] != '+' && t[k] != ','))
        return 0;
    ++k;
    while (k < t.size() && isAsciiBlank(t[k]))
        ++k;
    return k < t.size() && t[k] == quote ? k + 1 - q : 0;
}

// How a known secret may be spelt besides byte for byte.
enum class Spelling : uint8_t {
    exact,
    anyCase,
    // Any case, and parted into groups by blanks or hyphens anywhere, with
    // base32's padding after it: a key people copy by hand.
    grouped,
};

bool isGroupSeparator(char c) { return c == ' ' || c == '\t' || c == '-'; }

// A blank, a hyphen or a no-break space (U+00A0, and the figure and narrow
// ones, U+2007 and U+202F, that keep a group from being wrapped) at `at`:
// its length, else 0.
size_t groupSeparatorAt(std::string_view t, size_t at)
{
    if (at >= t.size())
        return 0;
    if (isGroupSeparator(t[at]))
        return 1;
    for (std::string_view noBreak : {"\xc2\xa0", "\xe2\x80\x87", "\xe2\x80\xaf"})
        if (t.substr(at, noBreak.size()) == noBreak)
            return noBreak.size();
    return 0;
}

// Blanks and hyphens between two groups of a key copied by hand, at most
// this many together ("ab - cd").
constexpr size_t kMostGroupSeparators = 3;

// What parts two groups of a key copied by hand: its separators, and once
// among them a seam, so that a group may end its line ("KVKF-KRCP-" and
// "NZQU-..." on the next). 0 when nothing of that starts at `q`.
size_t groupGapAt(std::string_view t, size_t q)
{
    size_t g = q, separators = 0;
    bool seamed = false;
    for (;;) {
        if (size_t n = groupSeparatorAt(t, g); n > 0 && separators < kMostGroupSeparators) {
            g += n;
            ++separators;
        } else if (size_t seam = seamed ? 0 : seamAt(t, g); seam > 0) {
            g += seam;
            seamed = true;
        } else {
            return g - q;
        }
    }
}

// Where `secret` ends when it is spelt from `p` on, one seam allowed between
// any two of its bytes (or blanks and hyphens between groups of a key);
// npos when it is not spelt there.
size_t secretEndAt(std::string_view t, size_t p, std::string_view secret, Spelling spelling)
{
    auto same = [spelling](char a, char b) { return spelling != Spelling::exact ? lower(a) == lower(b) : a == b; };
    size_t q = p;
    for (size_t k = 0; k < secret.size(); ++k) {
        if (q < t.size() && same(t[q], secret[k])) {
            ++q;
            continue;
        }
        size_t seam = k == 0 ? 0 : spelling == Spelling::grouped ? groupGapAt(t, q) : seamAt(t, q);
        if (seam == 0)
            return std::string_view::npos;
        if (q + seam < t.size() && same(t[q + seam], secret[k])) {
            q += seam + 1;
        } else if (isSpaceOrTab(secret[k]) && t[q + seam - 1] == secret[k]) {
            // A line wrapped at a blank of the secret may carry the blank to
            // the next line, where it reads as the indent the seam passes over.
            q += seam;
        } else {
            return std::string_view::npos;
        }
    }
    while (spelling == Spelling::grouped && q < t.size() && t[q] == '=')
        ++q;
    return q;
}

std::string replaceSecret(
    std::string_view text, std::string_view secret, std::string_view placeholder, Spelling spelling = Spelling::exact)
{
    if (secret.size() < kMinSecretBytes)
        return std::string(text);
    std::string out;
    size_t copied = 0;
    for (size_t p = 0; p < text.size();) {
        size_t end = secretEndAt(text, p, secret, spelling);
        if (end == std::string_view::npos) {
            ++p;
            continue;
        }
        out.append(text.substr(copied, p - copied));
        out += placeholder;
        copied = p = end;
    }
    out.append(text.substr(copied));
    return out;
}

bool namesAuthorization(std::string_view key) { return asciiLower(key).find("authorization") != std::string::npos; }

// A name that is `name`, or ends in it after a "_" or "-": "sid" and
// "user_sid", not "inside".
bool endsWithName(std::string_view lowered, std::string_view name)
{
    if (!lowered.ends_with(name))
        return false;
    size_t before = lowered.size() - name.size();
    return before == 0 || lowered[before - 1] == '_' || lowered[before - 1] == '-';
}

bool namesSecret(std::string_view key)
{
    std::string lowered = asciiLower(key);
    // Any name with "key" in it: api_key, x-api-key, privateKey. A harmless
    // value after "keyboard:" or "monkey=" is lost with them, which a report
    // can spare; a key left in it cannot be taken back.
    for (std::string_view word : {"password", "passwd", "passphrase", "token", "secret", "key"})
        if (lowered.find(word) != std::string::npos)
            return true;
    // Short names, and "session" which prose uses, count only whole or as a
    // name's last part ("user_sid", "db-pwd"). A session's cookie signs its
    // holder in as surely as a token does.
    for (std::string_view name : {"auth", "sid", "pwd", "session", "session_id", "session-id"})
        if (endsWithName(lowered, name))
            return true;
    // Servers glue their own name to the session cookie's (PHPSESSID,
    // JSESSIONID, ASPSESSIONID...), with no separator to tell it by; a
    // password for ssh waits in SSHPASS.
    for (std::string_view name : {"sessid", "sessionid", "sshpass"})
        if (lowered.ends_with(name))
            return true;
    return namesAuthorization(key);
}

bool endsBareValue(char c)
{
    switch (c) {
    case ' ':
    case '\t':
    case '\n':
    case '\r':
    case ',':
    case ';':
    case '&':
    case '}':
    case ']':
    case ')':
    case '"':
    case '\'':
        return true;
    default:
        return false;
    }
}

bool isRawLineBreak(char c) { return c == '\n' || c == '\r'; }

// A value after a field's name: inside its quotes when it is quoted (`after`
// is past the closing one), else up to the first byte that ends a bare value.
// A quote left open ends with its line: what the lines below say is read as
// itself, not as the value.
struct ValueSpan {
    size_t start = 0, end = 0, after = 0;
};

ValueSpan valueAt(std::string_view t, size_t j)
{
    if (j < t.size() && (t[j] == '"' || t[j] == '\'')) {
        char quote = t[j];
        size_t end = j + 1;
        while (end < t.size() && t[end] != quote && !isRawLineBreak(t[end]))
            end += t[end] == '\\' && end + 1 < t.size() && !isRawLineBreak(t[end + 1]) ? 2 : 1;
        return {j + 1, end, end < t.size() && t[end] == quote ? end + 1 : end};
    }
    size_t end = j;
    while (end < t.size() && !endsBareValue(t[end]))
        ++end;
    return {j, end, end};
}

size_t lineEndAt(std::string_view t, size_t from)
{
    size_t end = from;
    while (end < t.size() && lineBreakEnd(t, end) == end)
        ++end;
    return end;
}

size_t indentOfLineAt(std::string_view t, size_t at)
{
    size_t start = at;
    while (start > 0 && t[start - 1] != '\n' && t[start - 1] != '\r')
        --start;
    return skipSpaces(t, start) - start;
}

// A line that opens with a name and a colon or "=" is a field of its own,
// not the value of the one above it.
bool opensField(std::string_view t, size_t at)
{
    size_t k = at < t.size() && (t[at] == '"' || t[at] == '\'') ? at + 1 : at;
    size_t name = k;
    while (k < t.size() && isWordChar(t[k]))
        ++k;
    if (k == name)
        return false;
    if (k < t.size() && (t[k] == '"' || t[k] == '\''))
        ++k;
    k = skipSpaces(t, k);
    return k < t.size() && (t[k] == ':' || t[k] == '=');
}

// The values a secret's name gives on the lines after it: "password:" and
// the value on the next line, or a block ("api_key: |") whose lines are
// indented deeper than the name's. `lineBreak` is where the name's line ends.
std::vector<ValueSpan> valuesOnLinesAfter(std::string_view t, size_t lineBreak, size_t nameIndent, bool block)
{
    std::vector<ValueSpan> values;
    size_t k = lineBreak;
    while (k < t.size()) {
        size_t start = lineBreakEnd(t, k);
        if (start == k)
            break;
        size_t content = skipSpaces(t, start);
        size_t end = lineEndAt(t, content);
        size_t last = end;
        while (last > content && isSpaceOrTab(t[last - 1]))
            --last;
        bool deeper = content - start > nameIndent;
        if (content == end) {
            if (!block)
                break;
            k = end;
            continue;
        }
        if (block ? !deeper : (!deeper && opensField(t, content)))
            break;
        values.push_back({content, last, last});
        k = end;
        if (!block)
            break;
    }
    return values;
}

// A token of the JSON web kind ("eyJ..." header, payload and signature,
// dot-separated): its end when one starts at `i`, else npos. It signs in
// whoever holds it, wherever it shows.
size_t webTokenEnd(std::string_view t, size_t i)
{
    if (t.substr(i, 3) != "eyJ")
        return std::string_view::npos;
    auto urlBase64 = [](char c) { return isLetter(c) || isAsciiDigit(c) || c == '-' || c == '_'; };
    constexpr size_t leastPart[] = {10, 2, 0};
    size_t k = i;
    for (size_t part = 0; part < 3; ++part) {
        size_t start = k;
        while (k < t.size() && urlBase64(t[k]))
            ++k;
        if (k - start < leastPart[part])
            return std::string_view::npos;
        if (part < 2) {
            if (k >= t.size() || t[k] != '.')
                return std::string_view::npos;
            ++k;
        }
    }
    return k;
}

bool namesCookieHeader(std::string_view key)
{
    std::string lowered = asciiLower(key);
    return lowered == "cookie" || lowered == "set-cookie";
}

// What a Set-Cookie line says about keeping its cookie, not what it holds.
bool namesCookieAttribute(std::string_view name)
{
    std::string lowered = asciiLower(name);
    for (std::string_view attribute : {"path", "domain", "expires", "max-age", "samesite", "priority"})
        if (lowered == attribute)
            return true;
    return false;
}

// The values of a cookie header's "name=value" pairs, from `j` (after its
// colon) for as long as ";" joins them; a quoted header holds them inside
// its quotes. `end` becomes where the reading stopped.
std::vector<ValueSpan> cookieValues(std::string_view t, size_t j, size_t& end)
{
    std::vector<ValueSpan> values;
    size_t k = skipSpaces(t, j);
    if (k < t.size() && (t[k] == '"' || t[k] == '\''))
        ++k;
    for (;;) {
        k = skipSpaces(t, k);
        size_t name = k;
        while (k < t.size() && t[k] != '=' && !endsBareValue(t[k]))
            ++k;
        size_t nameEnd = k;
        // Blanks around the "=" are no part of the name or value.
        k = skipSpaces(t, k);
        if (nameEnd == name || k >= t.size() || t[k] != '=')
            break;
        ValueSpan value = valueAt(t, skipSpaces(t, k + 1));
        if (!namesCookieAttribute(t.substr(name, nameEnd - name)))
            values.push_back(value);
        k = skipSpaces(t, value.after);
        if (k >= t.size() || t[k] != ';')
            break;
        ++k;
    }
    end = k;
    return values;
}

// A tab, as written or as JSON escapes it: its length at `at`, else 0.
size_t tabAt(std::string_view t, size_t at)
{
    if (t[at] == '\t')
        return 1;
    return t.substr(at, 2) == "\\t" ? 2 : 0;
}

bool isTrueOrFalse(std::string_view field)
{
    std::string lowered = asciiLower(field);
    return lowered == "true" || lowered == "false";
}

// The value of a line of a cookie jar, the file a browser or a command-line
// client keeps its cookies in: domain, subdomains flag, path, secure flag,
// expiry, name and value, parted by tabs. Its shape names it, whatever the
// cookie's name; `at` is the tab after the domain, and the value runs to the
// end of the line, or of the JSON string that holds the line when its tabs
// are escaped.
std::optional<ValueSpan> cookieJarValue(std::string_view t, size_t at)
{
    std::array<std::string_view, 5> fields;
    size_t k = at;
    bool inJson = false;
    for (std::string_view& field : fields) {
        size_t tab = k < t.size() ? tabAt(t, k) : 0;
        if (tab == 0)
            return std::nullopt;
        inJson = inJson || tab == 2;
        size_t start = k += tab;
        while (k < t.size() && tabAt(t, k) == 0 && lineBreakEnd(t, k) == k)
            ++k;
        field = t.substr(start, k - start);
    }
    const std::string_view& expiry = fields[3];
    bool digits = !expiry.empty() && std::all_of(expiry.begin(), expiry.end(), [](char c) { return isAsciiDigit(c); });
    size_t tab = k < t.size() ? tabAt(t, k) : 0;
    if (tab == 0 || !isTrueOrFalse(fields[0]) || !isTrueOrFalse(fields[2]) || !digits || fields[4].empty())
        return std::nullopt;
    size_t end = lineEndAt(t, k + tab);
    if (inJson)
        end = std::min(end, t.find('"', k + tab));
    return ValueSpan{k + tab, end, end};
}

// The text of an element named for a secret ("<password>x</password>"),
// when the ">" at `at` ends its opening tag: what lies between it and the
// closing tag that follows. The opening tag is read as any text is, over as
// many lines as it runs, so that nothing in it is passed over. An element
// that holds others is left to their own names, as an object is.
// `nextOpen` keeps the next "<" found, so that a text of many ">" is searched
// through once.
std::optional<ValueSpan> elementText(std::string_view t, size_t at, size_t& nextOpen)
{
    if (t[at] != '>' || (at > 0 && t[at - 1] == '/'))
        return std::nullopt;
    if (nextOpen <= at)
        nextOpen = std::min(t.find('<', at + 1), t.size());
    const size_t close = nextOpen;
    if (t.substr(close, 2) != "</")
        return std::nullopt;
    size_t end = close + 2;
    while (end < t.size() && isWordChar(t[end]))
        ++end;
    if (end >= t.size() || t[end] != '>' || !namesSecret(t.substr(close + 2, end - close - 2)))
        return std::nullopt;
    return ValueSpan{at + 1, close, end + 1};
}

// The argument after a command line's option that names a secret
// ("--password zq81", or "--password", "zq81" in a list of arguments),
// `keyEnd` being just past the option's name; none when the next word is
// another option or a shell's redirection or pipe.
std::optional<ValueSpan> optionValue(std::string_view t, size_t keyEnd)
{
    size_t j = keyEnd;
    if (j < t.size() && (t[j] == '"' || t[j] == '\'')) {
        size_t k = skipSpaces(t, j + 1);
        if (k >= t.size() || t[k] != ',')
            return std::nullopt;
        j = skipSpaces(t, k + 1);
        if (j >= t.size() || (t[j] != '"' && t[j] != '\''))
            return std::nullopt;
    } else if (j < t.size() && (isSpaceOrTab(t[j]) || pastContinuation(t, j) > j)) {
        j = pastContinuation(t, skipSpaces(t, j));
    } else {
        return std::nullopt;
    }
    ValueSpan value = valueAt(t, j);
    if (value.start >= t.size() || std::string_view("-<>|").find(t[value.start]) != std::string_view::npos)
        return std::nullopt;
    return value;
}

// The decoding rounds of one text together may cost this many passes over it
// (a short text counts as this long): dozens of layers in a long text, hundreds
// in a short one, far deeper than anything but a text made to be deep.
constexpr size_t kDecodePassesPerText = 64;
constexpr size_t kDecodeShortText = 4096;
// What a text becomes when it still decodes to something new after all that:
// its lower layers were never read, so nothing of it may be written.
constexpr std::string_view kTooDeep = "<encoded>";

// The named references that spell what addresses, paths and fields are made
// of, and those of the letters and signs a typed password may hold
// ("Gr&uuml;&szlig;e"): Latin-1's, then the few others pages write by name.
constexpr struct {
    std::string_view name;
    uint32_t codePoint;
} kNamedReferences[] = {{"amp;", '&'}, {"apos;", '\''}, {"colon;", ':'}, {"commat;", '@'}, {"equals;", '='},
    {"period;", '.'}, {"quot;", '"'}, {"sol;", '/'}, {"OElig;", 0x152}, {"oelig;", 0x153}, {"Scaron;", 0x160},
    {"scaron;", 0x161}, {"Yuml;", 0x178}, {"Zcaron;", 0x17d}, {"zcaron;", 0x17e}, {"ndash;", 0x2013},
    {"mdash;", 0x2014}, {"lsquo;", 0x2018}, {"rsquo;", 0x2019}, {"sbquo;", 0x201a}, {"ldquo;", 0x201c},
    {"rdquo;", 0x201d}, {"bdquo;", 0x201e}, {"bull;", 0x2022}, {"hellip;", 0x2026}, {"euro;", 0x20ac},
    {"trade;", 0x2122}};

// The names of U+00A0 to U+00FF, in order.
constexpr std::string_view kLatin1References[] = {"nbsp;", "iexcl;", "cent;", "pound;", "curren;", "yen;", "brvbar;",
    "sect;", "uml;", "copy;", "ordf;", "laquo;", "not;", "shy;", "reg;", "macr;", "deg;", "plusmn;", "sup2;", "sup3;",
    "acute;", "micro;", "para;", "middot;", "cedil;", "sup1;", "ordm;", "raquo;", "frac14;", "frac12;", "frac34;",
    "iquest;", "Agrave;", "Aacute;", "Acirc;", "Atilde;", "Auml;", "Aring;", "AElig;", "Ccedil;", "Egrave;", "Eacute;",
    "Ecirc;", "Euml;", "Igrave;", "Iacute;", "Icirc;", "Iuml;", "ETH;", "Ntilde;", "Ograve;", "Oacute;", "Ocirc;",
    "Otilde;", "Ouml;", "times;", "Oslash;", "Ugrave;", "Uacute;", "Ucirc;", "Uuml;", "Yacute;", "THORN;", "szlig;",
    "agrave;", "aacute;", "acirc;", "atilde;", "auml;", "aring;", "aelig;", "ccedil;", "egrave;", "eacute;", "ecirc;",
    "euml;", "igrave;", "iacute;", "icirc;", "iuml;", "eth;", "ntilde;", "ograve;", "oacute;", "ocirc;", "otilde;",
    "ouml;", "divide;", "oslash;", "ugrave;", "uacute;", "ucirc;", "uuml;", "yacute;", "thorn;", "yuml;"};
static_assert(std::size(kLatin1References) == 0x60);

// A decoded control character could split a report's lines or reach the
// terminal as an escape sequence, so its encoding stays as written. A
// percent-encoded byte from 0x80 up is part of a UTF-8 sequence, not a C1
// control.
bool isControl(uint32_t c) { return c < 0x20 || (c >= 0x7f && c < 0xa0); }

// The character reference starting with the "&" at `at`, if it is one: named,
// or numeric with or without its ";", as browsers read them.
std::optional<Reference> characterReference(std::string_view t, size_t at)
{
    std::string_view rest = t.substr(at + 1);
    for (const auto& named : kNamedReferences)
        if (rest.starts_with(named.name))
            return Reference{named.codePoint, named.name.size() + 1};
    for (size_t i = 0; i < std::size(kLatin1References); ++i)
        if (rest.starts_with(kLatin1References[i]))
            return Reference{uint32_t(0xa0 + i), kLatin1References[i].size() + 1};
    if (rest.empty() || rest[0] != '#')
        return std::nullopt;
    bool hex = rest.size() > 1 && (rest[1] == 'x' || rest[1] == 'X');
    size_t i = hex ? 2 : 1;
    size_t digitsStart = i;
    uint32_t value = 0;
    for (; i < rest.size(); ++i) {
        int d = hexDigitValue(rest[i]);
        if (d < 0 || (!hex && d > 9))
            break;
        value = std::min<uint32_t>(value * (hex ? 16 : 10) + uint32_t(d), 0x110000);
    }
    if (i == digitsStart || value > 0x10FFFF)
        return std::nullopt;
    if (i < rest.size() && rest[i] == ';')
        ++i;
    return Reference{value, i + 1};
}

// The character reference or JSON escape starting at `at`, if one does.
std::optional<Reference> escapeAt(std::string_view t, size_t at)
{
    if (t[at] == '&')
        return characterReference(t, at);
    if (std::optional<JsonEscape> escape = readJsonEscape(t, at))
        return Reference{escape->codePoint, escape->length};
    return std::nullopt;
}

// The percent-encoded byte starting at `at`, if one does.
std::optional<Reference> percentAt(std::string_view t, size_t at)
{
    if (t[at] != '%' || at + 2 >= t.size())
        return std::nullopt;
    int high = hexDigitValue(t[at + 1]), low = hexDigitValue(t[at + 2]);
    if (high < 0 || low < 0)
        return std::nullopt;
    return Reference{uint32_t(high * 16 + low), 3};
}

// The ASCII byte a percent-encoding, character reference or JSON escape
// starting at `at` spells, if one does.
std::optional<Reference> spelledAsciiAt(std::string_view t, size_t at)
{
    std::optional<Reference> ref = t[at] == '%' ? percentAt(t, at) : escapeAt(t, at);
    if (!ref || ref->codePoint >= 0x80)
        return std::nullopt;
    return ref;
}

// The longest escape a byte of an address may be spelt with ("&#x0002B;").
constexpr size_t kLongestEscape = 12;

// Where an escape spelling a byte of an address's local part starts, when
// one reaches `start` from before it (and stops short of the "@" at `at`),
// not before `from`; else npos.
size_t escapeEndingAt(std::string_view t, size_t from, size_t start, size_t at)
{
    size_t lowest = std::max(from, start > kLongestEscape ? start - kLongestEscape : 0);
    for (size_t s = start; s-- > lowest;) {
        if (t[s] != '\\' && t[s] != '&')
            continue;
        std::optional<Reference> ref = spelledAsciiAt(t, s);
        if (ref && s + ref->length >= start && s + ref->length <= at && isLocalChar(char(ref->codePoint)))
            return s;
    }
    return std::string_view::npos;
}

// One layer of percent-encoding, character references and JSON escapes
// undone; nothing when the text holds none. Every escape is longer than what
// it stands for, so a layer that changes is shorter than the text it came from.
std::optional<std::string> decodeLayer(std::string_view t)
{
    size_t first = t.find_first_of("%&\\");
    if (first == std::string_view::npos)
        return std::nullopt;
    std::string out(t.substr(0, first));
    bool changed = false;
    for (size_t i = first; i < t.size(); ++i) {
        if (t[i] == '%') {
            std::optional<Reference> byte = percentAt(t, i);
            if (byte && (byte->codePoint >= 0x80 || !isControl(byte->codePoint))) {
                out += char(byte->codePoint);
                i += 2;
                changed = true;
                continue;
            }
        } else if (t[i] == '&' || t[i] == '\\') {
            std::optional<Reference> ref = escapeAt(t, i);
            if (ref && !isControl(ref->codePoint)) {
                appendUtf8(out, ref->codePoint);
                i += ref->length - 1;
                changed = true;
                continue;
            }
            // A byte, like a percent-encoded one, from 0x80 up is part of a
            // UTF-8 sequence.
            std::optional<Reference> byte = hexByteAt(t, i);
            if (byte && (byte->codePoint >= 0x80 || !isControl(byte->codePoint))) {
                out += char(byte->codePoint);
                i += byte->length - 1;
                changed = true;
                continue;
            }
        }
        out += t[i];
    }
    if (!changed)
        return std::nullopt;
    return out;
}

// The session's token and address and the passwords being typed, wherever
// they show.
std::string replaceKnownSecrets(std::string_view text, const ScrubSecrets& known)
{
    // The addresses first: each holds a secret that is replaced on its own
    // below, which would leave the rest of the address unseen.
    std::string t = replaceSecret(text, known.feedAddress, "<secret>");
    t = replaceSecret(t, known.twoFactorUri, "<secret>");
    t = replaceSecret(t, known.token, "<token>");
    t = replaceSecret(t, known.feedToken, "<secret>");
    t = replaceSecret(t, known.twoFactorKey, "<secret>", Spelling::grouped);
    auto replacePassword = [&t](const std::string& password) {
        t = replaceSecret(t, password, "<secret>");
        // A form body spells each space "+".
        std::string formSpelling = password;
        std::replace(formSpelling.begin(), formSpelling.end(), ' ', '+');
        if (formSpelling != password)
            t = replaceSecret(t, formSpelling, "<secret>");
    };
    for (const std::string& password : known.passwords)
        replacePassword(password);
    for (const auto& [field, typed] : known.typed)
        replacePassword(typed);
    if (size_t at = known.email.find('@'); at != std::string::npos) {
        t = replaceSecret(t, known.email, "<email>", Spelling::anyCase);
        t = replaceSecret(
            t, known.email.substr(0, at) + "%40" + known.email.substr(at + 1), "<email>", Spelling::anyCase);
    }
    for (const std::string& name : known.names)
        if (name.size() >= kMinSecretBytes)
            t = replaceAsWord(t, name, "<name>");
    return t;
}

// Either base64 alphabet: the standard one and the one for URLs.
int base64Digit(char c)
{
    if (isLetter(c))
        return c >= 'a' ? c - 'a' + 26 : c - 'A';
    if (isAsciiDigit(c))
        return c - '0' + 52;
    if (c == '+' || c == '-')
        return 62;
    if (c == '/' || c == '_')
        return 63;
    return -1;
}

// Shorter runs spell fewer bytes than the shortest secret or address.
constexpr size_t kLeastBase64Run = 8;

// What a run of base64 spells (padding left off, a last lone digit
// dropped), when it is text as a secret is: UTF-8 without controls but
// blanks. Most words of a text are base64 too, and spell no such thing.
std::optional<std::string> base64Text(std::string_view run)
{
    std::string bytes;
    uint32_t bits = 0;
    int count = 0;
    for (char c : run) {
        bits = (bits << 6) | uint32_t(base64Digit(c));
        count += 6;
        if (count >= 8) {
            count -= 8;
            bytes += char((bits >> count) & 0xff);
            bits &= (1u << count) - 1;
        }
    }
    for (char c : bytes)
        if ((uint8_t(c) < 0x20 && !isAsciiBlank(c)) || c == 0x7f)
            return std::nullopt;
    if (!isValidUtf8(bytes))
        return std::nullopt;
    return bytes;
}

bool holdsSecret(std::string_view text, const ScrubSecrets& known);

// Secrets written in base64 ("Basic" credentials, a token encoded for a
// header or a config file): a run that spells text in which a secret is
// found becomes "<secret>" whole. A run is also read piece by piece between
// its slashes, as a URL's path holds one.
std::string scrubEncodedSecrets(std::string_view t, const ScrubSecrets& known)
{
    std::string out;
    size_t copied = 0;
    auto spellsSecret = [&](std::string_view run) {
        if (run.size() < kLeastBase64Run)
            return false;
        std::optional<std::string> text = base64Text(run);
        return text && holdsSecret(*text, known);
    };
    auto hide = [&](size_t start, size_t end) {
        out.append(t.substr(copied, start - copied));
        out += "<secret>";
        copied = end;
    };
    size_t i = 0;
    while (i < t.size()) {
        if (base64Digit(t[i]) < 0) {
            ++i;
            continue;
        }
        size_t end = i;
        while (end < t.size() && base64Digit(t[end]) >= 0)
            ++end;
        size_t padded = end;
        while (padded < t.size() && padded < end + 2 && t[padded] == '=')
            ++padded;
        std::string_view run = t.substr(i, end - i);
        if (spellsSecret(run)) {
            hide(i, padded);
        } else if (run.find('/') != std::string_view::npos) {
            for (size_t piece = i; piece < end;) {
                size_t slash = std::min(t.find('/', piece), end);
                if (spellsSecret(t.substr(piece, slash - piece)))
                    hide(piece, slash == end ? padded : slash);
                piece = slash + 1;
            }
        }
        i = padded;
    }
    out.append(t.substr(copied));
    return out;
}

bool isPemBase64(char c) { return isLetter(c) || isAsciiDigit(c) || c == '+' || c == '/' || c == '='; }

// A PEM block of a private key ("-----BEGIN RSA PRIVATE KEY-----"): its body,
// `at` being just past "-----BEGIN". The body is what lies before the END
// marker, on one line with the others too (a block flattened into a
// variable). A block cut short ends at the first line that is neither one
// word of base64 nor one of its headers ("Proc-Type: 4,ENCRYPTED"), or at a
// blank line but the one below its headers. Each line is read only as far
// as it can belong to the block, so that a line of many markers costs no
// more than once.
std::optional<ValueSpan> privateKeyBody(std::string_view t, size_t at)
{
    constexpr std::string_view dashes = "-----";
    constexpr size_t kLongestLabel = 40;
    if (at >= t.size() || t[at] != ' ')
        return std::nullopt;
    size_t close = at + 1;
    while (close < t.size() && close - at <= kLongestLabel
        && (isLetter(t[close]) || isAsciiDigit(t[close]) || t[close] == ' '))
        ++close;
    if (t.substr(close, dashes.size()) != dashes
        || t.substr(at, close - at).find("PRIVATE KEY") == std::string_view::npos)
        return std::nullopt;
    std::optional<ValueSpan> body;
    auto take = [&](size_t start, size_t end) {
        if (end > start)
            body = ValueSpan{body ? body->start : start, end, end};
    };
    bool afterHeader = false;
    for (size_t line = close + dashes.size();;) {
        const size_t content = skipSpaces(t, line);
        size_t k = content, last = content;
        int words = 0;
        for (; k < t.size() && lineBreakEnd(t, k) == k; ++words) {
            if (t.substr(k, 8) == "-----END") {
                take(content, last);
                return body;
            }
            size_t run = k;
            while (run < t.size() && isPemBase64(t[run]))
                ++run;
            if (run == k)
                break;
            last = run;
            k = skipSpaces(t, run);
        }
        size_t name = content;
        while (name < t.size() && (isLetter(t[name]) || t[name] == '-'))
            ++name;
        const bool header = name > content && name < t.size() && t[name] == ':';
        const bool lineEnds = k >= t.size() || lineBreakEnd(t, k) > k;
        if (header) {
            k = lineEndAt(t, name);
            take(content, k);
        } else if (words == 1 && (lineEnds || t[k] == '"')) {
            take(content, last);
            // A quote after it ends the string a block cut short was in.
            if (!lineEnds)
                return body;
        } else if (words > 0 || !lineEnds || (body && !afterHeader)) {
            return body;
        }
        afterHeader = header || (afterHeader && words == 0);
        const size_t next = lineBreakEnd(t, k);
        if (next == k)
            return body;
        line = next;
    }
}

// A part of a multipart form has its Content-Disposition and a Content-Type
// or so; more lines than this before a blank one make no part's headers.
constexpr int kMostPartHeaders = 8;

// The value of a multipart form's part named for a secret
// ('Content-Disposition: form-data; name="token"'), `at` being past the
// header's colon: the part's body, below its headers and the blank line after
// them, up to the boundary's line ("--...").
std::optional<ValueSpan> formPartValue(std::string_view t, size_t at)
{
    size_t k = skipSpaces(t, at);
    while (k < t.size() && isWordChar(t[k]))
        ++k;
    bool secret = false;
    for (;;) {
        k = skipSpaces(t, k);
        if (k >= t.size() || t[k] != ';')
            break;
        size_t name = k = skipSpaces(t, k + 1);
        while (k < t.size() && isWordChar(t[k]))
            ++k;
        const bool named = asciiLower(t.substr(name, k - name)) == "name";
        k = skipSpaces(t, k);
        if (k >= t.size() || t[k] != '=')
            return std::nullopt;
        ValueSpan value = valueAt(t, skipSpaces(t, k + 1));
        secret = secret || (named && namesSecret(t.substr(value.start, value.end - value.start)));
        k = value.after;
    }
    size_t line = lineBreakEnd(t, k);
    if (!secret || line == k)
        return std::nullopt;
    for (int headers = 0; lineBreakEnd(t, line) == line; ++headers) {
        size_t end = lineEndAt(t, line);
        if (headers == kMostPartHeaders || end == t.size())
            return std::nullopt;
        line = lineBreakEnd(t, end);
    }
    const size_t start = lineBreakEnd(t, line);
    size_t end = start;
    for (line = start; line < t.size() && t.substr(line, 2) != "--";) {
        size_t lineEnd = lineEndAt(t, line);
        if (lineEnd > line)
            end = lineEnd;
        size_t next = lineBreakEnd(t, lineEnd);
        if (next == lineEnd)
            break;
        line = next;
    }
    if (end == start)
        return std::nullopt;
    return ValueSpan{start, end, end};
}

// A word of a .netrc file from `k` on, past blanks and line breaks; a quote
// ends it too, that of the string a line of the file was written into.
ValueSpan netrcWordAt(std::string_view t, size_t k)
{
    for (k = skipSpaces(t, k); lineBreakEnd(t, k) > k;)
        k = skipSpaces(t, lineBreakEnd(t, k));
    size_t end = k;
    while (end < t.size() && !isAsciiBlank(t[end]) && t[end] != '"' && lineBreakEnd(t, end) == end)
        ++end;
    return {k, end, end};
}

// The secrets of a .netrc entry, the logins a command-line client reads
// ("machine HOST login NAME password SECRET", on one line or several), from
// `keyEnd`, just past its "machine" or "default": the values after
// "password" and "account". Its words must pair up so to the end of a line,
// with a login among them, or it is prose that says "machine" or "default".
// `end` becomes where the entry ends.
std::vector<ValueSpan> netrcSecrets(std::string_view t, std::string_view keyword, size_t keyEnd, size_t& end)
{
    size_t k = keyEnd;
    if (keyword == "machine") {
        ValueSpan host = netrcWordAt(t, k);
        if (host.end == host.start)
            return {};
        k = host.end;
    }
    std::vector<ValueSpan> secrets;
    bool login = false;
    for (;;) {
        const size_t after = skipSpaces(t, k);
        const bool lineEnds = after == t.size() || lineBreakEnd(t, after) > after || t[after] == '"';
        const ValueSpan word = netrcWordAt(t, k);
        const std::string_view name = t.substr(word.start, word.end - word.start);
        bool pairs = false;
        for (std::string_view known : {"login", "password", "account", "port"})
            pairs = pairs || name == known;
        const bool entryEnds = name.empty() || name == "machine" || name == "default" || name == "macdef";
        if (!pairs) {
            if (!login || !(lineEnds || entryEnds))
                return {};
            end = k;
            return secrets;
        }
        ValueSpan value = netrcWordAt(t, word.end);
        if (value.end == value.start)
            return {};
        login = login || name == "login";
        if (name == "password" || name == "account")
            secrets.push_back(value);
        k = value.end;
    }
}

// How a command-line client takes a password of a shape of its own.
enum class PasswordShape : uint8_t {
    afterColon,  // "user:password"
    glued,       // onto the option: the option alone asks for it, and the next word is another thing
    whole,       // the option's argument, glued onto it or the next word
};

struct ClientOption {
    std::string_view client;  // the start of its program's name
    std::string_view option;
    PasswordShape shape;
};

// curl's "-u user:password" (its proxy's "-U"), the MySQL clients'
// "-pPASSWORD", whose "-p shop" asks for the password and opens the database
// shop, and sshpass's "-p PASSWORD".
constexpr ClientOption kClientOptions[] = {{"curl", "-u", PasswordShape::afterColon},
    {"curl", "--user", PasswordShape::afterColon}, {"curl", "-U", PasswordShape::afterColon},
    {"curl", "--proxy-user", PasswordShape::afterColon}, {"mysql", "-p", PasswordShape::glued},
    {"mariadb", "-p", PasswordShape::glued}, {"sshpass", "-p", PasswordShape::whole}};

// The client a word names ("mysql", "mysqldump", "mariadb-dump"), else none;
// "mysql_config" is a tool of the library, not a client.
std::optional<std::string_view> clientNamed(std::string_view word)
{
    if (word.find('_') != std::string_view::npos)
        return std::nullopt;
    for (const ClientOption& o : kClientOptions)
        if (word.starts_with(o.client))
            return o.client;
    return std::nullopt;
}

// The password an option of `client` gives, the option being the word from
// `i` to `keyEnd`: glued onto a short option ("-pzq81", "-p'zq81'"; a quote
// before the option too makes it a list's item), after it, or after a long
// one's "=".
std::optional<ValueSpan> clientPassword(std::string_view t, size_t i, size_t keyEnd, std::string_view client)
{
    const std::string_view key = t.substr(i, keyEnd - i);
    const bool quoteGlued =
        keyEnd < t.size() && (t[keyEnd] == '"' || t[keyEnd] == '\'') && (i == 0 || t[i - 1] != t[keyEnd]);
    for (const ClientOption& o : kClientOptions) {
        if (o.client != client)
            continue;
        std::optional<ValueSpan> value;
        if (o.option.size() == 2 && key.starts_with(o.option) && (key.size() > 2 || quoteGlued))
            value = valueAt(t, i + 2);
        else if (key != o.option || o.shape == PasswordShape::glued)
            continue;
        else if (o.option.starts_with("--") && keyEnd < t.size() && t[keyEnd] == '=')
            value = valueAt(t, keyEnd + 1);
        else
            value = optionValue(t, keyEnd);
        if (value && o.shape == PasswordShape::afterColon) {
            size_t colon = t.substr(value->start, value->end - value->start).find(':');
            if (colon == std::string_view::npos)
                return std::nullopt;
            value->start += colon + 1;
        }
        if (value && value->end > value->start)
            return value;
        return std::nullopt;
    }
    return std::nullopt;
}

// A line of a .pgpass file, "host:port:database:user:password", starting
// at `at`: its password. Each field holds no blank, "*" stands for any, the
// port is a number, and a colon inside a field is escaped ("\\:"). A line
// starts after a blank, a quote or an "=" (PGPASS="..."), and the fields
// before the password hold none of them, so that no byte is read from more
// than one start.
std::optional<ValueSpan> pgpassPassword(std::string_view t, size_t at)
{
    auto startsAfter = [](char c) { return isAsciiBlank(c) || c == '"' || c == '\'' || c == '='; };
    if (at > 0 && !startsAfter(t[at - 1]))
        return std::nullopt;
    auto fieldEnd = [&](size_t k) {
        while (k < t.size() && t[k] != ':' && !startsAfter(t[k]))
            k += t[k] == '\\' && k + 1 < t.size() && t[k + 1] == ':' ? 2 : 1;
        return k;
    };
    size_t k = at;
    for (int field = 0; field < 4; ++field) {
        size_t end = fieldEnd(k);
        if (end == k || end >= t.size() || t[end] != ':')
            return std::nullopt;
        std::string_view text = t.substr(k, end - k);
        if (field == 1 && text != "*" && !std::all_of(text.begin(), text.end(), [](char c) { return isAsciiDigit(c); }))
            return std::nullopt;
        k = end + 1;
    }
    size_t end = k;
    while (end < t.size() && !isAsciiBlank(t[end]) && t[end] != '"' && t[end] != '\'')
        ++end;
    if (end == k)
        return std::nullopt;
    return ValueSpan{k, end, end};
}

// A setting given as a pair, a name and its value: the value when `key` is
// "key" or "name" and its own value names a secret ('<add key="ApiKey"
// value="x"/>', {"name":"DB_PASSWORD","value":"x"}, "- name: api_key" with
// "value: x" on the line below), `keyEnd` being past the key.
std::optional<ValueSpan> valueBesideName(std::string_view t, std::string_view key, size_t keyEnd)
{
    std::string lowered = asciiLower(key);
    if (lowered != "key" && lowered != "name")
        return std::nullopt;
    size_t j = keyEnd;
    if (j < t.size() && (t[j] == '"' || t[j] == '\''))
        ++j;
    j = skipSpaces(t, j);
    if (j >= t.size() || (t[j] != ':' && t[j] != '='))
        return std::nullopt;
    ValueSpan name = valueAt(t, skipSpaces(t, j + 1));
    if (!namesSecret(t.substr(name.start, name.end - name.start)))
        return std::nullopt;
    // Between the two: blanks, a comma or a quote, a line break and the
    // indent or "-" of the next line.
    size_t k = name.after;
    for (size_t lines = 0; k < t.size();) {
        if (size_t next = lineBreakEnd(t, k); next > k) {
            if (++lines > 1)
                return std::nullopt;
            k = next;
        } else if (isSpaceOrTab(t[k]) || t[k] == ',' || t[k] == '"' || t[k] == '\'' || t[k] == '-') {
            ++k;
        } else {
            break;
        }
    }
    size_t word = k;
    while (k < t.size() && isWordChar(t[k]))
        ++k;
    if (asciiLower(t.substr(word, k - word)) != "value")
        return std::nullopt;
    if (k < t.size() && (t[k] == '"' || t[k] == '\''))
        ++k;
    k = skipSpaces(t, k);
    if (k >= t.size() || (t[k] != ':' && t[k] != '='))
        return std::nullopt;
    ValueSpan value = valueAt(t, pastContinuation(t, skipSpaces(t, k + 1)));
    if (value.end == value.start)
        return std::nullopt;
    return value;
}

// "pass" and "pw" ("user=bo&pass=x", "db_pass=x") name a password before an
// "=", as a form or a setting gives it; before a colon they are as often a
// budget's words ("Bus pass: 40.00").
bool shortPasswordName(std::string_view key, char sign)
{
    std::string lowered = asciiLower(key);
    return sign == '=' && (endsWithName(lowered, "pass") || endsWithName(lowered, "pw"));
}

// "code" names a secret only where a code that signs in goes: in a query or
// a form ("?code=", the code an OAuth redirect hands over) and as a JSON
// member that holds a string ("code":"482913", the two-factor code the
// sign-in sends). Prose ("exit code: 3", "code=7") and a service's name for
// an error ("code":"unauthorized") keep theirs. `sign` is the "=" or ":"
// after the name, from `i` to `keyEnd`.
bool codeNamesSecret(std::string_view t, size_t i, size_t keyEnd, size_t sign)
{
    if (t.substr(i, keyEnd - i) != "code")
        return false;
    if (t[sign] == '=') {
        const ValueSpan value = valueAt(t, sign + 1);
        const bool inQuery = i > 0 && (t[i - 1] == '?' || t[i - 1] == '&' || t[i - 1] == '#');
        return inQuery || (value.end < t.size() && t[value.end] == '&');
    }
    const size_t at = skipSpaces(t, sign + 1);
    if (i == 0 || t[i - 1] != '"' || t[keyEnd] != '"' || at >= t.size() || t[at] != '"')
        return false;
    const ValueSpan value = valueAt(t, at);
    const std::string_view v = t.substr(value.start, value.end - value.start);
    return !std::all_of(v.begin(), v.end(), [](char c) { return (c >= 'a' && c <= 'z') || c == '_'; });
}

// Whether the matchers of secrets (not those of paths and names) find
// anything in a text.
bool holdsSecret(std::string_view text, const ScrubSecrets& known)
{
    std::string t = scrubEncodedSecrets(replaceKnownSecrets(text, known), known);
    return scrubEmails(scrubSecretFields(t)) != text;
}

// One pass of the matchers over one layer of a text, but for the user's and
// the computer's names.
std::string scrubMatches(std::string_view text, const ScrubSecrets& known)
{
    std::string t = scrubEncodedSecrets(replaceKnownSecrets(text, known), known);
    t = scrubSecretFields(t);
    const ScrubIdentity& id = identity;
    if (id.home.size() > 2) {
        std::string forward = id.home, backward = id.home;
        for (char& c : forward)
            if (c == '\\')
                c = '/';
        for (char& c : backward)
            if (c == '/')
                c = '\\';
        t = replaceHome(t, id.home);
        t = replaceHome(t, forward);
        t = replaceHome(t, backward);
    }
    t = scrubEmails(t);
    return scrubPaths(t);
}

std::string replaceNames(std::string_view text)
{
    std::string t = replaceAsWord(text, identity.user, "<user>");
    return replaceAsWord(t, identity.host, "<computer>");
}

}  // namespace

void setScrubIdentity(ScrubIdentity id) { identity = std::move(id); }

void setScrubSession(std::string_view token, std::string_view email)
{
    std::lock_guard lock(secretsLock);
    secrets.token = token;
    secrets.email = email;
}

void setScrubPasswords(std::vector<std::string> passwords)
{
    std::lock_guard lock(secretsLock);
    secrets.passwords = std::move(passwords);
}

void setScrubNames(std::vector<std::string> names)
{
    std::lock_guard lock(secretsLock);
    secrets.names = std::move(names);
}

void setScrubTyped(std::string_view field, std::string_view typed)
{
    std::lock_guard lock(secretsLock);
    auto& list = secrets.typed;
    auto held = std::find_if(list.begin(), list.end(), [&](const auto& entry) { return entry.first == field; });
    if (held == list.end()) {
        if (!typed.empty())
            list.emplace_back(field, typed);
    } else if (typed.empty()) {
        list.erase(held);
    } else if (held->second != typed) {
        held->second = typed;
    }
}

void setScrubTwoFactor(std::string_view key, std::string_view uri)
{
    std::string bare;
    for (char c : key)
        if (!isGroupSeparator(c) && c != '=')
            bare += c;
    std::lock_guard lock(secretsLock);
    secrets.twoFactorKey = std::move(bare);
    secrets.twoFactorUri = uri;
}

void setScrubCalendarFeed(std::string_view token, std::string_view address)
{
    std::lock_guard lock(secretsLock);
    secrets.feedToken = token;
    secrets.feedAddress = address;
}

std::string scrubSecretFields(std::string_view t)
{
    std::string out;
    size_t copied = 0;
    auto hide = [&](ValueSpan value) {
        if (value.end > value.start) {
            out.append(t.substr(copied, value.start - copied));
            out += "<secret>";
            copied = value.end;
        }
    };
    // The command-line client a word named last, while its line goes on;
    // `clientAt` moves up to where the line was last seen to go on.
    std::string_view client;
    size_t clientAt = 0;
    auto clientOnLine = [&](size_t at) {
        for (; !client.empty() && clientAt < at; ++clientAt)
            if (lineBreakEnd(t, clientAt) > clientAt)
                client = {};
        return !client.empty();
    };
    size_t nextOpen = 0;
    size_t i = 0;
    while (i < t.size()) {
        if (std::optional<ValueSpan> text = elementText(t, i, nextOpen)) {
            hide(*text);
            i = text->after;
            continue;
        }
        if (std::optional<ValueSpan> password = pgpassPassword(t, i)) {
            hide(*password);
            i = password->end;
            continue;
        }
        if (tabAt(t, i) > 0) {
            if (std::optional<ValueSpan> value = cookieJarValue(t, i)) {
                hide(*value);
                i = value->end;
                continue;
            }
        }
        if (!isWordChar(t[i]) || (i > 0 && isWordChar(t[i - 1]))) {
            ++i;
            continue;
        }
        if (size_t end = webTokenEnd(t, i); end != std::string_view::npos) {
            hide({i, end, end});
            i = end;
            continue;
        }
        size_t keyEnd = i;
        while (keyEnd < t.size() && isWordChar(t[keyEnd]))
            ++keyEnd;
        std::string_view key = t.substr(i, keyEnd - i);
        if (std::optional<std::string_view> program = clientNamed(key)) {
            client = *program;
            clientAt = i;
        }
        // A secret's name may also be a command line's option with its value
        // as the next argument; a client's own option may give a password,
        // and a PEM block may hold a private key.
        std::optional<ValueSpan> named;
        if (key.ends_with("-----BEGIN"))
            named = privateKeyBody(t, keyEnd);
        else if (key.front() == '-') {
            if (clientOnLine(i))
                named = clientPassword(t, i, keyEnd, client);
            if (!named && namesSecret(key))
                named = optionValue(t, keyEnd);
        }
        if (named) {
            hide(*named);
            i = std::max(named->after, keyEnd);
            continue;
        }
        if (std::optional<ValueSpan> value = valueBesideName(t, key, keyEnd)) {
            hide(*value);
            i = value->after;
            continue;
        }
        if (key == "machine" || key == "default") {
            size_t end = keyEnd;
            std::vector<ValueSpan> values = netrcSecrets(t, key, keyEnd, end);
            for (ValueSpan value : values)
                hide(value);
            if (!values.empty()) {
                i = end;
                continue;
            }
        }
        size_t j = keyEnd;
        // "Bearer abc" gives its secret away without a colon, whatever header
        // or message holds it.
        bool bearer = j < t.size() && isSpaceOrTab(t[j]) && asciiLower(key) == "bearer";
        bool colon = false;
        if (!bearer) {
            if (j < t.size() && (t[j] == '"' || t[j] == '\''))
                ++j;
            j = skipSpaces(t, j);
            bool header = j < t.size() && t[j] == ':';
            bool cookie = header && namesCookieHeader(key);
            if (header && asciiLower(key) == "content-disposition") {
                std::optional<ValueSpan> part = formPartValue(t, j + 1);
                if (part)
                    hide(*part);
                i = part ? part->end : keyEnd;
                continue;
            }
            if (j >= t.size() || (t[j] != ':' && t[j] != '=')
                || (!cookie && !namesSecret(key) && !codeNamesSecret(t, i, keyEnd, j)
                    && !shortPasswordName(key, t[j]))) {
                i = keyEnd;
                continue;
            }
            colon = t[j] == ':';
            ++j;
            if (cookie) {
                size_t end = j;
                for (ValueSpan value : cookieValues(t, j, end))
                    hide(value);
                i = std::max(end, keyEnd);
                continue;
            }
        }
        j = pastContinuation(t, skipSpaces(t, j));
        // The scheme of "Authorization: Basic abc" stays readable; the
        // credentials after it are the secret.
        if (!bearer && namesAuthorization(key)) {
            size_t scheme = j;
            while (scheme < t.size() && isLetter(t[scheme]))
                ++scheme;
            if (scheme > j && scheme < t.size() && isSpaceOrTab(t[scheme]))
                j = skipSpaces(t, scheme);
        }
        // Nothing after the colon on its line: the value is on the lines
        // below, as a block after "|" or ">" or as the next line.
        if (colon) {
            bool block = j < t.size() && (t[j] == '|' || t[j] == '>');
            size_t k = block ? j + 1 : j;
            while (block && k < t.size() && (t[k] == '+' || t[k] == '-' || isAsciiDigit(t[k])))
                ++k;
            k = skipSpaces(t, k);
            if (lineBreakEnd(t, k) > k) {
                std::vector<ValueSpan> values = valuesOnLinesAfter(t, k, indentOfLineAt(t, i), block);
                for (ValueSpan value : values)
                    hide(value);
                i = values.empty() ? k : values.back().end;
                continue;
            }
        }
        if (j >= t.size() || t[j] != '[') {
            ValueSpan value = valueAt(t, j);
            hide(value);
            i = std::max(value.end, keyEnd);
            continue;
        }
        // A list after a secret's name holds secrets: each item is one, in
        // lists within it too. An object ends the reading there; its own
        // names say which of its values are secret.
        size_t k = j + 1;
        for (int depth = 1; k < t.size() && depth > 0;) {
            char c = t[k];
            if (c == '[' || c == ']') {
                depth += c == '[' ? 1 : -1;
                ++k;
            } else if (c == ',' || isAsciiBlank(c)) {
                ++k;
            } else if (c == '{' || (endsBareValue(c) && c != '"' && c != '\'')) {
                break;
            } else {
                ValueSpan item = valueAt(t, k);
                hide(item);
                k = item.after;
            }
        }
        i = std::max(k, keyEnd);
    }
    out.append(t.substr(copied));
    return out;
}

const ScrubIdentity& scrubIdentity() { return identity; }

ScrubIdentity scrubIdentityFromEnvironment()
{
    ScrubIdentity id;
    const char* home = std::getenv("HOME");
    id.home = std::string(home ? home : "") + "/";
    while (!id.home.empty() && (id.home.back() == '/' || id.home.back() == '\\'))
        id.home.pop_back();
    // An empty USERNAME must not hide the login name in USER.
    const char* user = std::getenv("USERNAME");
    if (!user || !*user)
        user = std::getenv("USER");
    id.user = user ? user : "";
    id.host = hostName();
    return id;
}

std::string scrubEmails(std::string_view t)
{
    std::string out;
    size_t a = 0;
    for (;;) {
        // An address in a query or a form body has its "@" as "%40".
        size_t at = t.find('@', a);
        size_t encoded = t.substr(0, at).find("%40", a);
        size_t atSize = 1;
        if (encoded != std::string_view::npos) {
            at = encoded;
            atSize = 3;
        }
        if (at == std::string_view::npos) {
            out.append(t.substr(a));
            return out;
        }
        // A byte of the address may be spelt as an escape ("ann\u002elee",
        // "ann&#43;x"): read over, or the part beyond it would be left out
        // of the placeholder.
        size_t start = at;
        while (start > a) {
            if (isLocalChar(t[start - 1])) {
                --start;
            } else if (size_t letter = addressLetterEndingAt(t, a, start); letter != std::string_view::npos) {
                start = letter;
            } else if (size_t escape = escapeEndingAt(t, a, start, at); escape != std::string_view::npos) {
                start = escape;
            } else {
                break;
            }
        }
        size_t e = at + atSize;
        bool dot = false;
        while (e < t.size()) {
            if (isDomainChar(t[e])) {
                dot = dot || t[e] == '.';
                ++e;
                continue;
            }
            if (size_t letter = addressLetterAt(t, e)) {
                e += letter;
                continue;
            }
            std::optional<Reference> spelled = spelledAsciiAt(t, e);
            if (!spelled || !isDomainChar(char(spelled->codePoint)))
                break;
            dot = dot || spelled->codePoint == '.';
            e += spelled->length;
        }
        if (start < at && e > at + atSize && dot) {
            out.append(t.substr(a, start - a));
            out += "<email>";
        } else {
            out.append(t.substr(a, e - a));
        }
        a = e;
    }
}

std::string keptExtension(std::string_view path)
{
    size_t slash = path.find_last_of("/\\");
    std::string_view last = slash == std::string_view::npos ? path : path.substr(slash + 1);
    size_t dot = last.rfind('.');
    if (dot == std::string_view::npos || dot == 0)
        return {};
    std::string ext = asciiLower(last.substr(dot + 1));
    for (std::string_view kept : kKeptExtensions)
        if (ext == kept)
            return "." + ext;
    return {};
}

std::string scrubPaths(std::string_view t)
{
    std::string out;
    size_t a = 0;
    while (a < t.size()) {
        if (pathStartKind(t, a) != 0) {
            size_t end = nextBoundary(t, a + 1);
            std::string_view path = t.substr(a, end - a);
            out += path.front() == '~' ? "~/<path>" : "<path>";
            out += keptExtension(path);
            a = end;
        } else if (isWordChar(t[a]) && (a == 0 || isBoundary(t[a - 1]))) {
            size_t end = nextBoundary(t, a);
            std::string_view word = t.substr(a, end - a);
            std::string ext = keptExtension(word);
            if (!ext.empty() && ext.size() < word.size() && word.front() != '<')
                out += "<file>" + ext;
            else
                out.append(word);
            a = end;
        } else {
            out += t[a++];
        }
    }
    return out;
}

std::string replaceAsWord(std::string_view t, std::string_view word, std::string_view replacement)
{
    if (word.size() <= 2)
        return std::string(t);
    std::string out;
    size_t copied = 0;
    size_t p = findNoCase(t, word, 0);
    while (p != std::string_view::npos) {
        size_t end = p + word.size();
        bool alone = (p == 0 || !isWordChar(t[p - 1])) && (end >= t.size() || !isWordChar(t[end]));
        if (alone) {
            out.append(t.substr(copied, p - copied));
            out += replacement;
            copied = end;
        }
        p = findNoCase(t, word, end);
    }
    out.append(t.substr(copied));
    return out;
}

std::string scrubText(std::string_view text)
{
    ScrubSecrets known;
    {
        std::lock_guard lock(secretsLock);
        known = secrets;
    }
    // Texts reach a report through URLs, forms and HTML, so the matchers also
    // read each decoded layer. A layer is decoded from the scrubbed one above
    // it, so nothing replaced there comes back. What is written is the deepest
    // layer in which something was found: it carries every replacement made
    // above it, and whatever lies below it decodes to text in which nothing was
    // found. Mapping each match back into the encoded spelling would keep a
    // few more "%20"s for much more code; a layer without findings stays as it
    // came, so an ordinary text keeps its spelling. The user's and computer's
    // names are replaced in the written copy only: replaced in the layer that
    // is decoded further, "ann" would cut "ann.lee%40mail.example" in two and
    // the address would no longer be seen whole.
    //
    // Layers are decoded for as long as one still changes, and that ends: a
    // layer that changes is shorter than the one it came from, and the matchers
    // only put placeholders, which hold nothing to decode, in place of text, so
    // each round leaves fewer bytes outside placeholders. There can still be
    // about half as many rounds as the text has bytes ("%252525...40"), each a
    // pass over all of it, so it is their work that is bounded, linearly in
    // the text's length, and not their number.
    std::string probe = scrubMatches(text, known);
    std::string written = replaceNames(probe);
    const size_t budget = kDecodePassesPerText * std::max(text.size(), kDecodeShortText);
    size_t work = 0;
    while (std::optional<std::string> decoded = decodeLayer(probe)) {
        work += probe.size();
        if (work > budget)
            return std::string(kTooDeep);
        std::string matched = scrubMatches(*decoded, known);
        std::string named = replaceNames(matched);
        // "%FF" decodes to a byte that is not UTF-8; the written text stays valid.
        if (named != *decoded)
            written = repairUtf8(named);
        probe = std::move(matched);
    }
    return written;
}

std::string trimStack(std::string_view stack)
{
    static constexpr std::array<std::string_view, 4> markers = {"/src/", "\\src\\", "/lib/", "\\lib\\"};
    std::string out;
    size_t i = 0;
    for (;;) {
        size_t end = stack.find_first_of("\r\n", i);
        std::string_view line = stack.substr(i, end == std::string_view::npos ? std::string_view::npos : end - i);
        std::string kept(line);
        for (std::string_view marker : markers) {
            size_t m = line.find(marker);
            if (m == std::string_view::npos)
                continue;
            size_t blank = line.substr(0, m).find_last_of(" \t");
            size_t t = blank == std::string_view::npos ? 0 : blank + 1;
            kept = std::string(line.substr(0, t));
            kept.append(line.substr(m + 1));
            break;
        }
        if (!out.empty())
            out += '\n';
        out += kept;
        if (end == std::string_view::npos)
            return out;
        i = end + (stack[end] == '\r' && end + 1 < stack.size() && stack[end + 1] == '\n' ? 2 : 1);
    }
}

CrashRecord scrubCrashRecord(const CrashRecord& record)
{
    CrashRecord r = record;
    r.message = scrubText(r.message);
    r.stack = scrubText(trimStack(r.stack));
    r.gpu = scrubText(r.gpu);
    for (std::string& entry : r.trail)
        entry = scrubText(entry);
    for (auto& pair : r.context)
        pair.second = scrubText(pair.second);
    return r;
}

}  // namespace qm
