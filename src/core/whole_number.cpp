/*
 * Parses a text made only of an optional sign and decimal digits into an int32_t.
 */
#include "core/whole_number.h"

#include <charconv>

namespace qm {

std::optional<int32_t> parseWholeNumber(std::string_view text)
{
    if (text.empty())
        return std::nullopt;
    size_t at = text[0] == '+' ? 1 : 0;
    int32_t v = 0;
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data() + at, end, v);
    // Overflow, trailing characters and a lone "+" all give no value.
    if (ec != std::errc() || ptr != end || at == text.size())
        return std::nullopt;
    return v;
}

}  // namespace qm
