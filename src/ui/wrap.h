#pragma once
// Greedy word wrapping: lines break at "\n" and between words at single
// spaces. A word wider than the width stands on a line of its own, or is
// broken between code points when asked (paths and addresses in messages,
// which would otherwise run out of their box). A byte 0x01 is measured as a
// space but never breaks.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "ui/context.h"

namespace qm {

enum class LongWords : uint8_t { keep, breakApart };

// size <= 0 means fontSize. Measures with the regular face.
std::vector<std::string> wrapText(
    UiContext& ctx, std::string_view text, double maxWidth, double size, LongWords longWords = LongWords::keep);

// The lines wrapText gives with long words broken, no more than `most` of
// them (at least one). When more would be needed, the first lines, the last
// of them ending in "…", then a third of `most` of the text's last lines: a
// message ends in what it is about (a reason, what to do next), which must
// show however long what it quotes. Only as much of the text is measured as
// those lines show, so a text of megabytes costs what a few lines cost.
std::vector<std::string> wrapTextWithin(
    UiContext& ctx, std::string_view text, double maxWidth, double size, size_t most);

}  // namespace qm
