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

std::string shownText(std::string_view text, size_t most)
{
    std::string out;
    if (most == 0)
        return out;
    size_t count = 0;       // characters in out
    size_t roomForCut = 0;  // out's size at the last point "…" still fits after
    bool spaceDue = false;
    for (size_t at = 0; at < text.size();) {
        const Utf8Step step = decodeUtf8(text, at);
        const std::string_view bytes = text.substr(at, step.length);
        at += step.length;
        switch (shownAs(step.codePoint)) {
        case Shown::space:
            spaceDue = !out.empty();
            continue;
        case Shown::left:
            continue;
        case Shown::kept:
            break;
        }
        if (count + size_t(spaceDue) + 1 > most) {
            out.resize(roomForCut);
            while (!out.empty() && out.back() == ' ')
                out.pop_back();
            return out += "\u2026";
        }
        if (spaceDue) {
            out += ' ';
            ++count;
            spaceDue = false;
        }
        if (step.valid)
            out += bytes;
        else
            appendUtf8(out, kReplacementChar);
        if (++count < most)
            roomForCut = out.size();
    }
    return out;
}

}  // namespace qm
