#pragma once
// The month picker: a popover of a year between arrows over its twelve
// months, which shows the chosen month. Both calendar toolbars open it at
// their title as the toolkit popup "monthpicker"; drawing it returns at once
// while the popup is closed.
#include <cstdint>

#include "app/app_state.h"

namespace qm {

// Opens "monthpicker" at the anchor, starting at the shown month's year.
void openMonthPicker(AppState& state, const Rect& anchor);
void drawMonthPicker(AppState& state, const Rect& anchor);
// The year the open picker shows.
int32_t monthPickerYear(AppState& state);

}  // namespace qm
