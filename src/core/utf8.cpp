/*
 * Reads and writes UTF-8 under the strict rules the header states. decodeUtf8 is the one decoder:
 * repairUtf8, isValidUtf8 and utf8Length step through text with it, take a byte below 0x80
 * directly and hand every other position to it. appendUtf8 is the one encoder, and encodeUtf8
 * wraps it.
 */
#include "core/utf8.h"

namespace qm {

Utf8Step decodeUtf8(std::string_view text, size_t at)
{
    auto p = reinterpret_cast<const unsigned char*>(text.data()) + at;
    const size_t n = text.size() - at;
    unsigned char b = p[0];
    if (b < 0x80)
        return {b, 1, true};
    size_t need;
    uint32_t cp;
    // For some leads the second byte's allowed range narrows, which rejects overlong forms,
    // surrogates and values above U+10FFFF. After that byte, every continuation must lie from 0x80
    // to 0xBF.
    unsigned char lo = 0x80, hi = 0xBF;
    if (b >= 0xC2 && b <= 0xDF) {
        need = 2;
        cp = b & 0x1F;
    } else if (b >= 0xE0 && b <= 0xEF) {
        need = 3;
        cp = b & 0x0F;
        if (b == 0xE0)
            lo = 0xA0;
        else if (b == 0xED)
            hi = 0x9F;  // no surrogates
    } else if (b >= 0xF0 && b <= 0xF4) {
        need = 4;
        cp = b & 0x07;
        if (b == 0xF0)
            lo = 0x90;
        else if (b == 0xF4)
            hi = 0x8F;  // nothing above U+10FFFF
    } else {
        // Continuation bytes, 0xC0, 0xC1 and bytes from 0xF5 up start no sequence, so each is
        // replaced on its own.
        return {kReplacementChar, 1, false};
    }
    for (size_t i = 1; i < need; ++i) {
        // A bad or missing continuation ends the ill-formed prefix at i bytes. For example, E0 80
        // gives one U+FFFD of length 1, and then 80 gives another; a lone E2 82 at the end gives
        // one U+FFFD of length 2.
        if (i >= n || p[i] < lo || p[i] > hi)
            return {kReplacementChar, i, false};
        cp = cp << 6 | (p[i] & 0x3F);
        lo = 0x80;
        hi = 0xBF;
    }
    return {cp, need, true};
}

void appendUtf8(std::string& out, uint32_t cp)
{
    if ((cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF)
        cp = kReplacementChar;
    if (cp < 0x80) {
        out += char(cp);
    } else if (cp < 0x800) {
        out += char(0xC0 | cp >> 6);
        out += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += char(0xE0 | cp >> 12);
        out += char(0x80 | (cp >> 6 & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    } else {
        out += char(0xF0 | cp >> 18);
        out += char(0x80 | (cp >> 12 & 0x3F));
        out += char(0x80 | (cp >> 6 & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    }
}

std::string encodeUtf8(uint32_t cp)
{
    std::string out;
    appendUtf8(out, cp);
    return out;
}

std::string repairUtf8(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        if (static_cast<unsigned char>(text[i]) < 0x80) {
            out += text[i++];
            continue;
        }
        Utf8Step s = decodeUtf8(text, i);
        if (s.valid)
            out.append(text.data() + i, s.length);
        else
            out += "\xEF\xBF\xBD";
        i += s.length;
    }
    return out;
}

bool isValidUtf8(std::string_view text)
{
    for (size_t i = 0; i < text.size();) {
        if (static_cast<unsigned char>(text[i]) < 0x80) {
            ++i;
            continue;
        }
        Utf8Step s = decodeUtf8(text, i);
        if (!s.valid)
            return false;
        i += s.length;
    }
    return true;
}

size_t utf8Length(std::string_view text)
{
    size_t count = 0;
    for (size_t i = 0; i < text.size(); ++count)
        i += static_cast<unsigned char>(text[i]) < 0x80 ? 1 : decodeUtf8(text, i).length;
    return count;
}

std::string_view utf8Head(std::string_view text, size_t maxBytes)
{
    if (text.size() <= maxBytes)
        return text;
    // A sequence holds at most three continuation bytes; stepping back over
    // more would cut inside ill-formed bytes, which no reader keeps together.
    size_t cut = maxBytes;
    // For 61 C3 A9 with maxBytes 2, text[2] is a continuation, so cut steps back to 1 and the
    // result is "a".
    for (int back = 0; back < 3 && cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80; ++back)
        --cut;
    return text.substr(0, cut);
}

}  // namespace qm
