#include "app/scrub.h"

#include "core/ascii.h"
#include "core/json_escape.h"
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
    bool network = at(a) == '\\' && at(a + 1) == '\\' && at(a + 2) != '\\' && at(a + 2) != '"';
    if (network || (at(a) == '~' && (at(a + 1) == '/' || at(a + 1) == '\\')))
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
    std::vector<std::string> passwords;
};

std::mutex secretsLock;
ScrubSecrets secrets;

// Shorter secrets would wreck ordinary words; fields still catch them.
constexpr size_t kMinSecretBytes = 4;

std::string replaceSecret(std::string_view text, std::string_view secret, std::string_view placeholder, bool anyCase)
{
    if (secret.size() < kMinSecretBytes)
        return std::string(text);
    std::string out;
    size_t copied = 0;
    for (size_t p = anyCase ? findNoCase(text, secret, 0) : text.find(secret); p != std::string_view::npos;
         p = anyCase ? findNoCase(text, secret, copied) : text.find(secret, copied)) {
        out.append(text.substr(copied, p - copied));
        out += placeholder;
        copied = p + secret.size();
    }
    out.append(text.substr(copied));
    return out;
}

bool namesAuthorization(std::string_view key) { return asciiLower(key).find("authorization") != std::string::npos; }

bool namesSecret(std::string_view key)
{
    std::string lowered = asciiLower(key);
    // Any name with "key" in it: api_key, x-api-key, privateKey. A harmless
    // value after "keyboard:" or "monkey=" is lost with them, which a report
    // can spare; a key left in it cannot be taken back.
    for (std::string_view word : {"password", "passwd", "token", "secret", "key"})
        if (lowered.find(word) != std::string::npos)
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

// A value after a field's name: inside its quotes when it is quoted (`after`
// is past the closing one), else up to the first byte that ends a bare value.
struct ValueSpan {
    size_t start = 0, end = 0, after = 0;
};

ValueSpan valueAt(std::string_view t, size_t j)
{
    if (j < t.size() && (t[j] == '"' || t[j] == '\'')) {
        char quote = t[j];
        size_t end = j + 1;
        while (end < t.size() && t[end] != quote)
            end += t[end] == '\\' && end + 1 < t.size() ? 2 : 1;
        return {j + 1, end, std::min(end + 1, t.size())};
    }
    size_t end = j;
    while (end < t.size() && !endsBareValue(t[end]))
        ++end;
    return {j, end, end};
}

// The decoding rounds of one text together may cost this many passes over it
// (a short text counts as this long): dozens of layers in a long text, hundreds
// in a short one, far deeper than anything but a text made to be deep.
constexpr size_t kDecodePassesPerText = 64;
constexpr size_t kDecodeShortText = 4096;
// What a text becomes when it still decodes to something new after all that:
// its lower layers were never read, so nothing of it may be written.
constexpr std::string_view kTooDeep = "<encoded>";

// The named references that spell what addresses, paths and fields are made of.
constexpr struct {
    std::string_view name;
    char c;
} kNamedReferences[] = {{"amp;", '&'}, {"apos;", '\''}, {"colon;", ':'}, {"commat;", '@'}, {"equals;", '='},
    {"period;", '.'}, {"quot;", '"'}, {"sol;", '/'}};

// A decoded control character could split a report's lines or reach the
// terminal as an escape sequence, so its encoding stays as written. A
// percent-encoded byte from 0x80 up is part of a UTF-8 sequence, not a C1
// control.
bool isControl(uint32_t c) { return c < 0x20 || (c >= 0x7f && c < 0xa0); }

struct Reference {
    uint32_t codePoint = 0;
    size_t length = 0;
};

// The character reference starting with the "&" at `at`, if it is one: named,
// or numeric with or without its ";", as browsers read them.
std::optional<Reference> characterReference(std::string_view t, size_t at)
{
    std::string_view rest = t.substr(at + 1);
    for (const auto& named : kNamedReferences)
        if (rest.starts_with(named.name))
            return Reference{uint8_t(named.c), named.name.size() + 1};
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
        if (t[i] == '%' && i + 2 < t.size()) {
            int high = hexDigitValue(t[i + 1]), low = hexDigitValue(t[i + 2]);
            uint32_t byte = high >= 0 && low >= 0 ? uint32_t(high * 16 + low) : 0;
            if (high >= 0 && low >= 0 && (byte >= 0x80 || !isControl(byte))) {
                out += char(byte);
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
        }
        out += t[i];
    }
    if (!changed)
        return std::nullopt;
    return out;
}

// One pass of the matchers over one layer of a text, but for the user's and
// the computer's names.
std::string scrubMatches(std::string_view text, const ScrubSecrets& known)
{
    std::string t = replaceSecret(text, known.token, "<token>", false);
    for (const std::string& password : known.passwords) {
        t = replaceSecret(t, password, "<secret>", false);
        // A form body spells each space "+".
        std::string formSpelling = password;
        std::replace(formSpelling.begin(), formSpelling.end(), ' ', '+');
        if (formSpelling != password)
            t = replaceSecret(t, formSpelling, "<secret>", false);
    }
    if (size_t at = known.email.find('@'); at != std::string::npos) {
        t = replaceSecret(t, known.email, "<email>", true);
        t = replaceSecret(t, known.email.substr(0, at) + "%40" + known.email.substr(at + 1), "<email>", true);
    }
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
    size_t i = 0;
    while (i < t.size()) {
        if (!isWordChar(t[i]) || (i > 0 && isWordChar(t[i - 1]))) {
            ++i;
            continue;
        }
        size_t keyEnd = i;
        while (keyEnd < t.size() && isWordChar(t[keyEnd]))
            ++keyEnd;
        std::string_view key = t.substr(i, keyEnd - i);
        size_t j = keyEnd;
        // "Bearer abc" gives its secret away without a colon, whatever header
        // or message holds it.
        bool bearer = j < t.size() && t[j] == ' ' && asciiLower(key) == "bearer";
        if (!bearer) {
            if (j < t.size() && (t[j] == '"' || t[j] == '\''))
                ++j;
            while (j < t.size() && t[j] == ' ')
                ++j;
            if (j >= t.size() || (t[j] != ':' && t[j] != '=') || !namesSecret(key)) {
                i = keyEnd;
                continue;
            }
            ++j;
        }
        while (j < t.size() && t[j] == ' ')
            ++j;
        // The scheme of "Authorization: Basic abc" stays readable; the
        // credentials after it are the secret.
        if (!bearer && namesAuthorization(key)) {
            size_t scheme = j;
            while (scheme < t.size() && isLetter(t[scheme]))
                ++scheme;
            if (scheme > j && scheme < t.size() && t[scheme] == ' ') {
                j = scheme;
                while (j < t.size() && t[j] == ' ')
                    ++j;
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
        size_t start = at;
        while (start > a && isLocalChar(t[start - 1]))
            --start;
        size_t e = at + atSize;
        bool dot = false;
        while (e < t.size() && isDomainChar(t[e])) {
            dot = dot || t[e] == '.';
            ++e;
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
