#pragma once
// A drop-down bound to an index into a list of texts: a bar like a text
// field with a chevron, and a popup list of at most 12 rows below it (above
// when there is no room), scrolled by the wheel and a thin bar when longer.
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ui/context.h"

namespace qm {

struct ComboBoxOptions {
    bool disabled = false;
};

// True when the user picked an item other than the selected one (the index
// is already updated).
bool comboBox(UiContext& ctx, int64_t id, int32_t& selected, const std::vector<std::string>& items, const Rect& rect,
    const ComboBoxOptions& options = {});
// The same over texts the caller keeps, such as the budget's names: each is
// read where it lies, and a row measures no more of it than can show.
bool comboBox(UiContext& ctx, int64_t id, int32_t& selected, std::span<const std::string_view> items, const Rect& rect,
    const ComboBoxOptions& options = {});
void comboScrollbar(UiContext& ctx, int64_t comboId, ScrollState& state, const Rect& track, double contentHeight);

}  // namespace qm
