#include "core/shown_text.h"

#include "core/utf8.h"

#include <cstdint>

namespace qm {

namespace {

enum class Shown : uint8_t { kept, space, left };

Shown shownAs(uint32_t cp)
{
    switch (cp) {
    case '\t':
    case '\n':
    case 0x0B:
    case 0x0C:
    case '\r':
    case ' ':
    case 0x85:    // next line
    case 0x2028:  // line separator
    case 0x2029:  // paragraph separator
        return Shown::space;
    case 0x061C:  // Arabic letter mark
    case 0x200E:  // left-to-right mark
    case 0x200F:  // right-to-left mark
        return Shown::left;
    default:
        break;
    }
    const bool control = cp < 0x20 || (cp >= 0x7F && cp < 0xA0);
    const bool embedding = cp >= 0x202A && cp <= 0x202E;  // LRE, RLE, PDF, LRO, RLO
    const bool isolate = cp >= 0x2066 && cp <= 0x2069;    // LRI, RLI, FSI, PDI
    return control || embedding || isolate ? Shown::left : Shown::kept;
}

}  // namespace

std::optional<ShownChar> nextShownChar(ShownReader& r)
{
    while (r.at < r.text.size()) {
        const Utf8Step step = decodeUtf8(r.text, r.at);
        switch (shownAs(step.codePoint)) {
        case Shown::space:
            r.spaceDue = r.started;
            r.at += step.length;
            continue;
        case Shown::left:
            r.at += step.length;
            continue;
        case Shown::kept:
            break;
        }
        // A run of breaks and spaces shows as one space, read before the
        // character after it, which the next call reads.
        if (r.spaceDue) {
            const bool oneSpace = r.at == r.last + 1 && r.text[r.last] == ' ';
            r.spaceDue = false;
            r.last = r.at;
            return ShownChar{' ', r.at, oneSpace};
        }
        const bool verbatim = step.valid && r.at == r.last;
        r.at += step.length;
        r.last = r.at;
        r.started = true;
        return ShownChar{step.valid ? step.codePoint : kReplacementChar, r.at, verbatim};
    }
    return std::nullopt;
}

std::string shownText(std::string_view text, size_t most)
{
    std::string out;
    if (most == 0)
        return out;
    size_t count = 0;       // characters in out
    size_t roomForCut = 0;  // out's size at the last point "…" still fits after
    ShownReader reader{text};
    while (const std::optional<ShownChar> c = nextShownChar(reader)) {
        if (count + 1 > most) {
            out.resize(roomForCut);
            while (!out.empty() && out.back() == ' ')
                out.pop_back();
            return out += "\u2026";
        }
        appendUtf8(out, c->codePoint);
        if (++count < most)
            roomForCut = out.size();
    }
    return out;
}

}  // namespace qm
