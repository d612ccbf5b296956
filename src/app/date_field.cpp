#include "app/date_field.h"

#include "app/app_text.h"
#include "app/budget_io.h"
#include "app/theme_apply.h"
#include "core/ascii.h"

#include "app/popover.h"
#include "app/styled_buttons.h"
#include "model/ledger.h"
#include "platform/render/primitives.h"
#include "ui/hit_test.h"
#include "ui/spacing.h"
#include "ui/text_edit.h"
#include "ui/widget_id.h"
#include "ui/widget_state.h"

#include <array>
#include <cctype>
#include <optional>

namespace qm {

namespace {

constexpr std::string_view kDatePlaceholder = "YYYY-MM-DD";
constexpr std::string_view kDateError = "Dates are written as YYYY-MM-DD";

// Sizes in dp. The calendar button stands at the field's right end, a gap
// after the text box; an optional date's clear button sits between the two.
constexpr double kCalendarButtonDp = 32;
constexpr double kBoxCutDp = kCalendarButtonDp + kSpaceTight;  // what the button and its gap take from the box
constexpr double kClearButtonDp = 26;
constexpr double kClearGapDp = 2;
constexpr double kClearCutDp = kClearButtonDp + kClearGapDp;
// The friendly form over an idle box: a fill inside the box's frame, and
// its text from the left with a little room at the right.
constexpr double kIdleInsetDp = 2;
constexpr double kIdleRadiusDp = 6;
constexpr double kIdleTextLeftDp = 8;
constexpr double kIdleTextCutDp = 12;  // the left room and 4 at the right
// The month grid's popover: a header line with the month and its arrows,
// the weekday heads, then a square cell a day.
constexpr double kDayCellDp = 32;
constexpr double kGridPanelExtraDp = 50;  // over seven cells' height: the header, the heads and the padding
constexpr double kMonthHeaderDp = 28;     // the header's line and its square arrow buttons
constexpr double kHeadsGapDp = 4;         // between the header and the weekday heads
constexpr double kHeadsLineDp = 18;
constexpr double kHeadsRowDp = 20;  // from the heads' top to the first week
constexpr double kHeadsTextDp = 10.5;
constexpr double kDayTextDp = 12;

std::string named(std::string_view prefix, std::string_view name)
{
    std::string s(prefix);
    s += name;
    return s;
}

int32_t monthIndex(Date d) { return d.year * 12 + d.month - 1; }

// The calendar button: opens the grid on the date's month, or closes it.
void calendarButton(AppState& state, std::string_view name, const Date& date, const Rect& rect, bool disabled)
{
    UiContext& ui = *state.ui;
    if (!iconOnlyButton(state, named("datebtn", name), "today", rect, {.tooltip = "Pick a date", .disabled = disabled}))
        return;
    int64_t popup = widgetId(ui, named("calpop", name));
    if (isPopupOpen(ui, popup)) {
        closePopup(ui);
        return;
    }
    openPopup(ui, popup, rect);
    popupState(ui, popup)->shownMonth = monthIndex(date);
}

// Covers the idle box with the friendly form of the date, or a placeholder.
void drawIdleDate(AppState& state, const Rect& box, std::string_view text, bool placeholder, bool disabled)
{
    UiContext& ui = *state.ui;
    const Theme& t = ui.theme;
    double in = dp(state, kIdleInsetDp);
    fillRoundRect(*ui.renderer, {box.x + in, box.y + in, box.w - 2 * in, box.h - 2 * in}, dp(state, kIdleRadiusDp),
        disabled ? t.derived[derivedBackground] : t.derived[derivedSurface]);
    Color ink = disabled || placeholder ? t.base[slotTextTertiary] : t.base[slotText];
    drawText(state, text, {box.x + dp(state, kIdleTextLeftDp), box.y, box.w - dp(state, kIdleTextCutDp), box.h},
        {.size = bodyTextSize(state), .color = ink});
}

// The box shows the date as "Dec 11, 2026" and edits it as ISO: a user who
// types over either form means a date.
std::optional<Date> typedDate(std::string_view text)
{
    if (std::optional<Date> iso = tryParseIso(text))
        return iso;
    return tryParseNamedMonthDate(text);
}

bool isTypedDate(std::string_view text) { return typedDate(text).has_value(); }

// A text the field accepted into the date; true when that moved it.
bool takeDate(std::string_view text, Date& date)
{
    const Date parsed = *typedDate(text);
    const bool changed = !sameDate(parsed, date);
    date = parsed;
    return changed;
}

bool isTypedDateOrBlank(std::string_view text) { return trimAsciiBlanks(text).empty() || isTypedDate(text); }

// The friendly form covers the box unless it is being edited or holds a
// refused text, which must stay in sight until it is mended.
bool boxIdle(UiContext& ui, int64_t id)
{
    std::shared_ptr<TextEditState> st = textEditState(ui, id);
    return !st->editing && !st->refused && !isFocused(ui, id);
}

}  // namespace

bool dateField(AppState& state, std::string_view name, Date& date, const Rect& rect, const DateFieldOptions& options)
{
    UiContext& ui = *state.ui;
    Rect box{rect.x, rect.y, rect.w - dp(state, kBoxCutDp), rect.h};
    int64_t textId = widgetId(ui, named("datetext", name));
    // The bound text is the stored date: the edit buffer differs from it
    // exactly when the user typed something, which is what gets committed.
    std::string text = formatIso(date);
    TextEditResult res = textEdit(
        ui, textId, text, box, {.placeholder = kDatePlaceholder, .disabled = options.disabled, .accepts = isTypedDate});
    bool changed = false;
    if (res == editRefused) {
        showError(state, std::string(kDateError));
    } else if (res == editFocusLost || res == editEnter) {
        changed = takeDate(text, date);
    }
    calendarButton(state, name, date,
        {box.x + box.w + dp(state, kSpaceTight), rect.y, dp(state, kCalendarButtonDp), rect.h}, options.disabled);
    if (datePickerMonth(state, name, date, rect)) {
        dropRefusedText(ui, textId);
        changed = true;
    }
    if (boxIdle(ui, textId))
        drawIdleDate(state, box, shortDate(date), false, options.disabled);
    return changed;
}

bool optionalDateField(AppState& state, std::string_view name, Date& date, bool& hasDate, const Rect& rect,
    std::string_view placeholder, const DateFieldOptions& options)
{
    UiContext& ui = *state.ui;
    Rect box{rect.x, rect.y, rect.w - dp(state, kBoxCutDp) - (hasDate ? dp(state, kClearCutDp) : 0), rect.h};
    int64_t textId = widgetId(ui, named("datetext", name));
    std::string text = hasDate ? formatIso(date) : std::string();
    TextEditResult res = textEdit(ui, textId, text, box,
        {.placeholder = kDatePlaceholder, .disabled = options.disabled, .accepts = isTypedDateOrBlank});
    bool changed = false;
    if (res == editRefused) {
        showError(state, std::string(kDateError));
    } else if (res == editFocusLost || res == editEnter) {
        if (std::optional<Date> parsed = typedDate(text)) {
            changed = !hasDate || !sameDate(*parsed, date);
            date = *parsed;
            hasDate = true;
        } else {
            changed = hasDate;
            hasDate = false;
        }
    }
    if (hasDate
        && iconOnlyButton(state, named("dateclr", name), "close",
            {box.x + box.w + dp(state, kClearGapDp), rect.y, dp(state, kClearButtonDp), rect.h},
            {.tooltip = "Clear the date", .disabled = options.disabled})) {
        dropRefusedText(ui, textId);
        hasDate = false;
        changed = true;
    }
    double button = dp(state, kCalendarButtonDp);
    calendarButton(state, name, date, {rect.x + rect.w - button, rect.y, button, rect.h}, options.disabled);
    if (datePickerMonth(state, name, date, rect)) {
        dropRefusedText(ui, textId);
        hasDate = true;
        changed = true;
    }
    if (boxIdle(ui, textId)) {
        if (hasDate)
            drawIdleDate(state, box, shortDate(date), false, options.disabled);
        else
            drawIdleDate(state, box, placeholder, true, options.disabled);
    }
    return changed;
}

void dropRefusedDate(AppState& state, std::string_view name)
{
    dropRefusedText(*state.ui, widgetId(*state.ui, named("datetext", name)));
}

bool takeTypedDate(AppState& state, std::string_view name, Date& date)
{
    std::string text = formatIso(date);
    if (endTextEdit(*state.ui, widgetId(*state.ui, named("datetext", name)), text, {.accepts = isTypedDate})
        != editFocusLost)
        return false;
    return takeDate(text, date);
}

bool datePickerMonth(AppState& state, std::string_view name, Date& date, const Rect& anchor)
{
    UiContext& ui = *state.ui;
    int64_t popup = widgetId(ui, named("calpop", name));
    if (!isPopupOpen(ui, popup))
        return false;
    Renderer& r = *ui.renderer;
    const Theme& t = ui.theme;
    std::shared_ptr<PopupState> st = popupState(ui, popup);
    if (st->shownMonth <= 0)
        st->shownMonth = monthIndex(date);
    int32_t year = st->shownMonth / 12, month = st->shownMonth - 12 * year + 1;

    double c = dp(state, kDayCellDp), pad = dp(state, kPopoverPadDp);
    Rect panel =
        placePopover(state, anchor, dp(state, 2 * kPopoverPadDp) + 7 * c, 7 * c + dp(state, kGridPanelExtraDp));
    int32_t previous = beginPopover(state, panel);

    Rect header{panel.x + pad, panel.y + pad, panel.w - dp(state, 2 * kPopoverPadDp), dp(state, kMonthHeaderDp)};
    double arrow = header.h;
    Date first = firstOfMonth(year, month);
    if (iconOnlyButton(state, named("cp-prev", name), "chevron_left", {header.x, header.y, arrow, arrow}))
        st->shownMonth = monthIndex(addMonths(first, -1));
    if (iconOnlyButton(
            state, named("cp-next", name), "chevron_right", {header.x + header.w - arrow, header.y, arrow, arrow}))
        st->shownMonth = monthIndex(addMonths(first, 1));
    drawText(state, monthName(month) + " " + std::to_string(year), header,
        {.size = bodyTextSize(state),
            .color = t.base[slotText],
            .align = TextAlign::centre,
            .face = TextFace::semibold});

    static constexpr std::array<std::string_view, 7> kHeads = {"S", "M", "T", "W", "T", "F", "S"};
    double headY = header.y + header.h + dp(state, kHeadsGapDp);
    double x0 = panel.x + pad;
    for (size_t k = 0; k < kHeads.size(); ++k)
        drawText(state, kHeads[k], {x0 + double(k) * c, headY, c, dp(state, kHeadsLineDp)},
            {.size = dp(state, kHeadsTextDp),
                .color = t.base[slotTextTertiary],
                .align = TextAlign::centre,
                .face = TextFace::semibold});

    double top = headY + dp(state, kHeadsRowDp);
    MonthGrid grid = monthGrid(year, month);
    std::string cellId = named("cpd", name);
    bool picked = false;
    for (int32_t w = 0; w < grid.weeks; ++w) {
        for (int32_t k = 0; k < 7; ++k) {
            Rect cell{x0 + k * c, top + w * c, c, c};
            Date day = addDays(grid.start, 7 * w + k);
            InteractResult res = interact(ui, widgetIdIndexed(ui, cellId, dayNumber(day)), cell, mouseLeft);
            double cx = cell.x + c / 2, cy = cell.y + c / 2, radius = 0.42 * c;
            bool chosen = sameDate(day, date);
            bool isToday = sameDate(day, state.todayDate);
            if (chosen)
                fillCircle(r, cx, cy, radius, t.base[slotAccent]);
            else if (res.hovered)
                fillCircle(r, cx, cy, radius, t.base[slotHover]);
            else if (isToday)
                strokeCircle(r, cx, cy, radius, 1, t.base[slotAccent]);
            Color ink = chosen ? colorWhite : day.month == month ? t.base[slotText] : t.base[slotTextTertiary];
            drawText(state, std::to_string(day.day), cell,
                {.size = dp(state, kDayTextDp),
                    .color = ink,
                    .align = TextAlign::centre,
                    .face = isToday ? TextFace::semibold : TextFace::regular});
            if (res.clicked) {
                date = day;
                closePopup(ui);
                picked = true;
            }
        }
    }
    endPopover(state, previous);
    return picked;
}

}  // namespace qm
