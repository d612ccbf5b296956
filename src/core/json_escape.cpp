#include "core/json_escape.h"

#include "core/ascii.h"
#include "core/utf8.h"

namespace qm {

namespace {

std::optional<uint32_t> hex4(std::string_view text, size_t at)
{
    // The first test keeps text.size() - at from wrapping when at lies past the end.
    if (at > text.size() || text.size() - at < 4)
        return std::nullopt;
    uint32_t value = 0;
    for (size_t k = 0; k < 4; ++k) {
        int digit = hexDigitValue(text[at + k]);
        if (digit < 0)
            return std::nullopt;
        value = value * 16 + uint32_t(digit);
    }
    return value;
}

bool isHighSurrogate(uint32_t u) { return u >= 0xD800 && u <= 0xDBFF; }

bool isLowSurrogate(uint32_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

}  // namespace

std::optional<JsonEscape> readJsonEscape(std::string_view text, size_t at)
{
    if (at + 1 >= text.size() || text[at] != '\\')
        return std::nullopt;
    switch (text[at + 1]) {
    case '"':
    case '\\':
    case '/':
        return JsonEscape{uint8_t(text[at + 1]), 2};
    case 'b':
        return JsonEscape{'\b', 2};
    case 'f':
        return JsonEscape{'\f', 2};
    case 'n':
        return JsonEscape{'\n', 2};
    case 'r':
        return JsonEscape{'\r', 2};
    case 't':
        return JsonEscape{'\t', 2};
    case 'u':
        break;
    default:
        return std::nullopt;
    }
    std::optional<uint32_t> unit = hex4(text, at + 2);
    if (!unit)
        return std::nullopt;
    if (isHighSurrogate(*unit) && text.substr(at + 6, 2) == "\\u") {
        std::optional<uint32_t> low = hex4(text, at + 8);
        if (low && isLowSurrogate(*low))
            return JsonEscape{0x10000 + ((*unit - 0xD800) << 10) + (*low - 0xDC00), 12};
    }
    // Reached also when a high surrogate has no valid low one after it; then only its own six
    // bytes are consumed.
    if (isHighSurrogate(*unit) || isLowSurrogate(*unit))
        return JsonEscape{kReplacementChar, 6};
    return JsonEscape{*unit, 6};
}

}  // namespace qm
