#pragma once
// A user's text as a message quotes it: a record's name, a file's, an
// address. It may come from another device, a file or a paste, and so be a
// megabyte long, hold line breaks that split the message's line, escapes
// and other controls that draw as boxes, and direction controls that would
// turn the rest of the sentence around. A message shows it cut to a length
// that leaves room for what the message says about it.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qm {

// Characters of a record's name in a sentence: about a line of a toast.
inline constexpr size_t kShownNameChars = 40;
// Of a name more often read whole: an e-mail address or a file's name, whose
// end says whose or what it is, or a text on a tip's line of its own.
inline constexpr size_t kShownLongNameChars = 80;

// The text on one line: ill-formed UTF-8 read as U+FFFD; tabs, line and
// paragraph breaks and runs of them and of spaces one space; the other C0
// and C1 controls, DEL and the direction marks, embeddings, overrides and
// isolates left out; blanks trimmed at both ends. At most `most` characters,
// ending in "…" where it was cut (only between characters).
std::string shownText(std::string_view text, size_t most = kShownNameChars);

// The same text read a character at a time, with no cut: a line drawn in a
// box (a table's cell, a list's row) shows a user's text by this rule too,
// and reads only as much of a long text as the box can show.
struct ShownReader {
    std::string_view text;
    size_t at = 0;    // bytes of text read
    size_t last = 0;  // where the text after the last character shown starts
    bool started = false;
    bool spaceDue = false;
};
struct ShownChar {
    uint32_t codePoint = 0;
    size_t end = 0;         // bytes of the text read through this character
    bool verbatim = false;  // the text's bytes since the character before are this one's
};
// None at the end of the text.
std::optional<ShownChar> nextShownChar(ShownReader& reader);

}  // namespace qm
