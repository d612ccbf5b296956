/*
 * Opens and draws the month picker popover. openMonthPicker opens the toolkit popup and resets its
 * stored index to 0. While the index is 0, monthPickerYear falls back to the calendar's shown
 * year; otherwise it reads the index as a year. drawMonthPicker steps the year with its arrows by
 * storing a new index, and lays out the twelve months in four columns and three rows. A click on a
 * month shows it and closes the popup.
 */
#include "pages/calendar/month_picker.h"

#include <algorithm>
#include <memory>
#include <string>

#include "app/app_text.h"
#include "app/navigation.h"
#include "app/popover.h"
#include "app/pressable.h"
#include "app/styled_buttons.h"
#include "ui/hit_test.h"
#include "ui/spacing.h"
#include "ui/widget_id.h"

namespace qm {

namespace {

constexpr double kPickerWDp = 280;
constexpr double kPickerHDp = 174;
constexpr double kPickerPadDp = kSpaceLarge;
constexpr double kPickerArrowDp = 28;
constexpr double kPickerYearTextDp = 14;
constexpr double kMonthCellInsetDp = 2;
constexpr double kMonthCellStepDp = 38;
constexpr double kMonthCellHDp = 34;
constexpr double kMonthTextDp = 13;
constexpr double kHoverRadiusDp = 8;

}  // namespace

void openMonthPicker(AppState& state, const Rect& anchor)
{
    UiContext& ui = *state.ui;
    int64_t id = widgetId(ui, "monthpicker");
    openPopup(ui, id, anchor);
    // The toolkit keeps a popup's state across openings: 0 starts again at
    // the shown year.
    popupState(ui, id)->shownMonth = 0;
    state.redrawRequested = true;
}

// The index uses the same year*12 + month - 1 encoding as the figures panel, so dividing by 12
// leaves the year.
int32_t monthPickerYear(AppState& state)
{
    UiContext& ui = *state.ui;
    int32_t index = popupState(ui, widgetId(ui, "monthpicker"))->shownMonth;
    return index > 0 ? index / 12 : state.shownMonth.year;
}

void drawMonthPicker(AppState& state, const Rect& anchor)
{
    UiContext& ui = *state.ui;
    int64_t popup = widgetId(ui, "monthpicker");
    if (!isPopupOpen(ui, popup))
        return;
    const Theme& t = ui.theme;
    std::shared_ptr<PopupState> kept = popupState(ui, popup);
    int32_t year = monthPickerYear(state);
    // Stores the year as a month index, taking its month from the calendar's shown month. max(1,
    // …) keeps year 0 in January from storing 0, which would read back as "no choice yet". It also
    // updates the local year, so the rest of this frame already draws the new year.
    auto keepYear = [&](int32_t y) {
        kept->shownMonth = std::max(1, y * 12 + state.shownMonth.month - 1);
        year = y;
        state.redrawRequested = true;
    };

    Rect panel = placePopover(state, anchor, dp(state, kPickerWDp), dp(state, kPickerHDp));
    int32_t layer = beginPopover(state, panel);
    double x = panel.x + dp(state, kPickerPadDp), w = panel.w - 2 * dp(state, kPickerPadDp),
           y = panel.y + dp(state, kPickerPadDp);
    double b = dp(state, kPickerArrowDp);
    if (iconOnlyButton(state, "mp-prev", "chevron_left", {x, y, b, b}, {.tooltip = "Previous year"}))
        keepYear(year - 1);
    if (iconOnlyButton(state, "mp-next", "chevron_right", {x + w - b, y, b, b}, {.tooltip = "Next year"}))
        keepYear(year + 1);
    drawText(state, std::to_string(year), {x + b, y, w - 2 * b, b},
        {.size = dp(state, kPickerYearTextDp),
            .color = t.base[slotText],
            .align = TextAlign::centre,
            .face = TextFace::bold});

    // Each column is w/4 wide and rows are kMonthCellStepDp apart. Month m sits at column m%4 and
    // row m/4, so June (m = 5) is column 1, row 1.
    double column = w / 4, top = y + b + dp(state, kSpaceBase);
    for (int32_t m = 0; m < 12; ++m) {
        Rect cell{x + double(m % 4) * column + dp(state, kMonthCellInsetDp),
            top + double(m / 4) * dp(state, kMonthCellStepDp), column - 2 * dp(state, kMonthCellInsetDp),
            dp(state, kMonthCellHDp)};
        // shown marks the calendar's month, lit and with the accent as its hover fill; current
        // marks today's month with the accent background. Both can apply to one cell.
        bool shown = year == state.shownMonth.year && m + 1 == state.shownMonth.month;
        bool current = year == state.todayDate.year && m + 1 == state.todayDate.month;
        InteractResult res = pressable(state, "mp-m" + std::to_string(m), cell,
            {.radius = dp(state, kHoverRadiusDp),
                .fill = current ? t.base[slotAccentBackground] : colorTransparent,
                .hoverFill = shown ? t.base[slotAccent] : t.base[slotHover],
                .lit = shown});
        drawText(state, shortMonthName(m + 1), cell,
            {.size = dp(state, kMonthTextDp),
                .color = shown ? t.base[slotContrastLight] : t.base[slotText],
                .align = TextAlign::centre,
                .face = TextFace::medium});
        // The cells after this one still draw in this frame after the popup has closed.
        if (res.clicked) {
            showMonth(state, year, m + 1);
            closePopup(ui);
        }
    }
    endPopover(state, layer);
}

}  // namespace qm
