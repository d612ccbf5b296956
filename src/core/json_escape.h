#pragma once
// The escapes of JSON texts ("\n", "\"", "\u00e9", "\ud83d\ude00"), read one
// at a time: by the document parser, and by readers of plain text that holds
// JSON written out as text, escapes and all.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace qm {

struct JsonEscape {
    uint32_t codePoint = 0;
    size_t length = 0;  // in bytes, the backslash included
};

// The escape whose backslash is at `at`. A high and a low surrogate written
// one after the other are one escape; a surrogate alone stands for U+FFFD, as
// anything else that cannot be UTF-8 does. Nothing when no escape starts
// there: another letter after the backslash, fewer than four hexadecimal
// digits after "\u".
std::optional<JsonEscape> readJsonEscape(std::string_view text, size_t at);

}  // namespace qm
