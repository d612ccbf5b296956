#pragma once
// Reading a whole number typed by a person or set in a switch: the repeat
// count of a transaction, a window side, a frame count. The text must be the
// number and nothing else, so "12a" or " 3" is not read as something else.
#include <cstdint>
#include <optional>
#include <string_view>

namespace qm {

// A whole decimal number, sign allowed, nothing else around it; nothing
// when it does not fit an int32_t.
std::optional<int32_t> parseWholeNumber(std::string_view text);

}  // namespace qm
