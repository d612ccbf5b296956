/*
 * Draws the toolbar pieces both calendar layouts share and carries out what they pick. The account
 * switcher draws a row for "All accounts" and then one per account summary; clicking any row sets
 * the store's selected account, saves, closes the popup and asks for a redraw. The month picker
 * keeps the year being browsed in its popup state's shownMonth as year times twelve plus a month
 * index, with 0 meaning "start at the shown year". Both popovers draw nothing unless the caller
 * has opened their popup, through togglePopup or openMonthPicker, so each must be drawn every
 * frame after it is opened. stepCalendar moves the calendar by days, weeks or months.
 */
#include "pages/calendar/toolbar_pieces.h"

#include <algorithm>
#include <vector>

#include "app/app_text.h"
#include "app/budget_io.h"
#include "app/display_elements.h"
#include "app/icon_textures.h"
#include "app/navigation.h"
#include "app/popover.h"
#include "app/styled_buttons.h"
#include "app/theme_apply.h"
#include "core/ascii.h"
#include "core/utf8.h"
#include "model/balances.h"
#include "model/money.h"
#include "model/projection.h"
#include "model/record_edits.h"
#include "pages/editing/editing.h"
#include "platform/cursor.h"
#include "platform/render/primitives.h"
#include "ui/hit_test.h"
#include "ui/spacing.h"
#include "ui/widget_id.h"

namespace qm {

namespace {

// One switcher row's height in dp. drawAccountSwitcher also adds it unscaled into a dp total
// before passing that total through dp().
constexpr double kRowDp = 46;

// The account switcher's rows: a lettered badge, name over detail, balance.
constexpr double kSwitcherPanelWDp = 300;
constexpr double kCaptionLeftDp = 14;
constexpr double kCaptionTopDp = 8;
constexpr double kCaptionHDp = 16;
constexpr double kRowInsetDp = kSpaceSmall;
constexpr double kHoverRadiusDp = 8;
constexpr double kBadgeRadiusDp = 14;
constexpr double kBadgeTextDp = 12;
constexpr double kRowTextLeftDp = 46;
constexpr double kRowChromeWDp = 140;  // badge, gaps and balance beside the texts
constexpr double kRowNameTopDp = 6;
constexpr double kRowNameHDp = 18;
constexpr double kRowNameTextDp = 13;
constexpr double kRowSubTopDp = 24;
constexpr double kRowSubHDp = 14;
constexpr double kRowSubTextDp = 11;
constexpr double kMoneyRightDp = 120;
constexpr double kMoneyWDp = 110;
constexpr double kMoneyTextDp = 12.5;
constexpr double kManageLeftDp = 10;
constexpr double kManageWDp = 160;
constexpr double kManageHDp = 30;

constexpr double kIconButtonRadiusDp = 11;
constexpr double kIconButtonIconDp = 18;

// The month picker: a year between arrows over a grid of months.
constexpr double kPickerWDp = 280;
constexpr double kPickerHDp = 174;
constexpr double kPickerPadDp = kSpaceLarge;
constexpr double kPickerArrowDp = 28;
constexpr double kPickerYearTextDp = 14;
constexpr double kMonthCellInsetDp = 2;
constexpr double kMonthCellStepDp = 38;
constexpr double kMonthCellHDp = 34;
constexpr double kMonthTextDp = 13;

// What every row of one account switcher draws with, made per call.
struct SwitcherDraw {
    // Built once per drawAccountSwitcher call and passed to each row, which reads the panel and
    // theme and advances cursor.
    Rect panel;
    double cursor = 0;  // the next row's top, in pixels
    const Theme* theme = nullptr;
};

struct SwitcherRow {
    std::string key;
    std::string name;
    std::string secondary;
    double balance = 0;
    bool selected = false;
    std::string badge;
    bool noBalance = false;
};

// Returns whether the row was clicked this frame, and moves d.cursor down by one row so the next
// row stacks under it. The selected fill wins over the hover fill, but the hand cursor still shows
// on hover.
bool drawAccountSwitcherRow(AppState& state, const SwitcherRow& row, SwitcherDraw& d)
{
    UiContext& ui = *state.ui;
    Renderer& r = *state.renderer;
    const Theme& t = *d.theme;
    Rect rect{d.panel.x + dp(state, kRowInsetDp), d.cursor, d.panel.w - 2 * dp(state, kRowInsetDp), dp(state, kRowDp)};
    InteractResult res = interact(ui, widgetId(ui, "acc-row-" + row.key), rect, mouseLeft);
    if (row.selected)
        fillRoundRect(r, rect, dp(state, kHoverRadiusDp), t.base[slotAccentBackground]);
    else if (res.hovered)
        fillRoundRect(r, rect, dp(state, kHoverRadiusDp), t.base[slotHover]);
    if (res.hovered)
        ui.cursorShape = curHand;
    double radius = dp(state, kBadgeRadiusDp);
    double cx = rect.x + dp(state, kSpaceBase) + radius, cy = rect.y + rect.h / 2;
    fillCircle(r, cx, cy, radius, row.selected ? t.base[slotAccent] : t.base[slotBackgroundDeep]);
    drawText(state, row.badge, {cx - radius, cy - radius, 2 * radius, 2 * radius},
        {.size = dp(state, kBadgeTextDp),
            .color = row.selected ? t.base[slotContrastLight] : t.base[slotTextSecondary],
            .align = TextAlign::centre,
            .face = TextFace::bold});
    // Names and details get the row width less kRowChromeWDp, which leaves room for the badge on
    // the left and the balance on the right. For example, a row 280 dp wide leaves 140 dp for its
    // texts.
    double textX = rect.x + dp(state, kRowTextLeftDp), textW = std::max(0.0, rect.w - dp(state, kRowChromeWDp));
    drawText(state, elideText(state, row.name, textW, dp(state, kRowNameTextDp), TextFace::semibold),
        {textX, rect.y + dp(state, kRowNameTopDp), textW, dp(state, kRowNameHDp)},
        {.size = dp(state, kRowNameTextDp), .color = t.base[slotText], .face = TextFace::semibold});
    if (!row.secondary.empty())
        drawText(state, elideText(state, row.secondary, textW, dp(state, kRowSubTextDp), TextFace::regular),
            {textX, rect.y + dp(state, kRowSubTopDp), textW, dp(state, kRowSubHDp)},
            {.size = dp(state, kRowSubTextDp), .color = t.base[slotTextTertiary]});
    // Starts 120 dp in from the row's right edge and is 110 dp wide, so the right-aligned figure
    // ends 10 dp before the edge.
    Rect money{rect.x + rect.w - dp(state, kMoneyRightDp), rect.y, dp(state, kMoneyWDp), rect.h};
    // Accounts flagged noBalance (set from noAnchor by the caller) show a prompt in place of a
    // figure.
    if (row.noBalance)
        drawText(state, "Set balance", money,
            {.size = dp(state, kMoneyTextDp),
                .color = t.base[slotTextTertiary],
                .align = TextAlign::right,
                .face = TextFace::monoSemibold});
    else
        drawText(state, formatMoney(row.balance), money,
            {.size = dp(state, kMoneyTextDp),
                .color = amountColor(state, row.balance, 0),
                .align = TextAlign::right,
                .face = TextFace::monoSemibold});
    d.cursor += rect.h;
    return res.clicked;
}

// The badge is the name's first UTF-8 sequence, passed through asciiUpper. If the decoder reports
// no positive length, one byte is taken instead. An empty name gives an empty badge.
std::string badgeLetter(const std::string& name)
{
    if (name.empty())
        return {};
    Utf8Step step = decodeUtf8(name, 0);
    size_t n = step.length > 0 ? size_t(step.length) : 1;
    return asciiUpper(std::string_view(name).substr(0, n));
}

// Saves right after the selection changes, so the chosen filter is stored with the budget. It then
// closes the popup and requests a redraw so the calendar shows the new filter.
void chooseAccount(AppState& state, int64_t id)
{
    setSelectedAccount(*state.store, id);
    saveBudget(state);
    closePopup(*state.ui);
    state.redrawRequested = true;
}

}  // namespace

void togglePopup(AppState& state, std::string_view name, const Rect& anchor)
{
    UiContext& ui = *state.ui;
    // The id comes from the name alone, so a second tap on the same anchor finds the popup open
    // and closes it.
    int64_t id = widgetId(ui, name);
    if (isPopupOpen(ui, id))
        closePopup(ui);
    else
        openPopup(ui, id, anchor);
    state.redrawRequested = true;
}

bool drawIconButton(AppState& state, std::string_view id, std::string_view icon, const Rect& rect, bool active)
{
    UiContext& ui = *state.ui;
    Renderer& r = *state.renderer;
    const Theme& t = ui.theme;
    InteractResult res = interact(ui, widgetId(ui, id), rect, mouseLeft);
    double radius = dp(state, kIconButtonRadiusDp);
    // The active look takes precedence over hover or press feedback.
    Color fill = active             ? t.base[slotAccentBackground]
        : (res.hovered || res.held) ? t.base[slotHover]
                                    : t.base[slotSurface];
    fillRoundRect(r, rect, radius, fill);
    // The outline is at least one pixel thick, so it stays visible at low scales.
    strokeRoundRect(r, rect, radius, std::max(1.0, dp(state, 1)), active ? t.base[slotAccent] : t.base[slotBorder]);
    double s = dp(state, kIconButtonIconDp);
    drawAppIcon(r, icon, {rect.x + (rect.w - s) / 2, rect.y + (rect.h - s) / 2, s, s},
        active ? t.base[slotLink] : t.base[slotText]);
    if (res.hovered)
        ui.cursorShape = curHand;
    return res.clicked;
}

std::string accountCountText(size_t count) { return std::to_string(count) + (count == 1 ? " account" : " accounts"); }

void drawAccountSwitcher(AppState& state, const Rect& anchor)
{
    UiContext& ui = *state.ui;
    if (!isPopupOpen(ui, widgetId(ui, "accountpop")))
        return;
    const BudgetProjection& p = storeProjection(*state.store);
    std::vector<AccountSummary> accounts = accountSummaries(p, state.todayDate);
    SwitcherDraw d;
    d.theme = &ui.theme;
    // This is in dp: one row for "All accounts" plus one per account, then 30 for the caption (the
    // same 8 + 22 at which the rows start below), plus 44 more. With three accounts this gives 4 ×
    // 46 + 74 = 258 dp.
    double height = double(accounts.size() + 1) * kRowDp + 30 + 44;
    d.panel = placePopover(state, anchor, dp(state, kSwitcherPanelWDp), dp(state, height));
    int32_t layer = beginPopover(state, d.panel);
    double x = d.panel.x;
    sectionCaption(state, "Accounts",
        {x + dp(state, kCaptionLeftDp), d.panel.y + dp(state, kCaptionTopDp), d.panel.w, dp(state, kCaptionHDp)});
    d.cursor = d.panel.y + dp(state, 8 + 22);
    int64_t filter = selectedAccountId(state);

    // Account id 0 stands for every account, both as the filter value that marks this row selected
    // and as the account passed to monthEndBalances.
    SwitcherRow all{"all", "All accounts", accountCountText(accounts.size()),
        monthEndBalances(p, 0, state.todayDate).balance, filter == 0, "\u2211", false};
    if (drawAccountSwitcherRow(state, all, d))
        chooseAccount(state, 0);
    for (const AccountSummary& s : accounts) {
        std::string secondary = s.account.account_type;
        // An account type and the default tag are joined with a middle dot; with no type the tag
        // stands alone.
        if (s.isDefault)
            secondary += secondary.empty() ? "Default" : " \u00b7 Default";
        SwitcherRow row{std::to_string(s.account.id), s.account.name, secondary, s.balance, filter == s.account.id,
            badgeLetter(s.account.name), s.noAnchor};
        if (drawAccountSwitcherRow(state, row, d))
            chooseAccount(state, s.account.id);
    }

    double y = d.cursor + dp(state, kSpaceTight);
    drawDivider(state, d.panel.x, d.panel.x + d.panel.w, y, d.theme->base[slotBorder]);
    y += dp(state, kSpaceBase);
    // The switcher closes before the accounts manager opens, so the two are never up together.
    if (button(state, "acc-manage", "Manage accounts\u2026",
            {x + dp(state, kManageLeftDp), y, dp(state, kManageWDp), dp(state, kManageHDp)}, {.style = buttonLink})) {
        closePopup(ui);
        openManageAccounts(state);
    }
    endPopover(state, layer);
}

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

int32_t monthPickerYear(AppState& state)
{
    UiContext& ui = *state.ui;
    int32_t index = popupState(ui, widgetId(ui, "monthpicker"))->shownMonth;
    // The stored index is year × 12 + (month − 1), so integer division recovers the year. For
    // example, year 2024 with month 3 stores 24290, and 24290 / 12 = 2024.
    return index > 0 ? index / 12 : state.shownMonth.year;
}

void drawMonthPicker(AppState& state, const Rect& anchor)
{
    UiContext& ui = *state.ui;
    int64_t popup = widgetId(ui, "monthpicker");
    if (!isPopupOpen(ui, popup))
        return;
    Renderer& r = *state.renderer;
    const Theme& t = ui.theme;
    std::shared_ptr<PopupState> kept = popupState(ui, popup);
    int32_t year = monthPickerYear(state);
    auto keepYear = [&](int32_t y) {
        // The shown month's 0–11 part keeps the division exact. The max with 1 keeps the stored
        // index above 0, so a browsed year never reads back as the "start at the shown year"
        // marker.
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

    // The grid has four columns and three rows: m % 4 picks the column and m / 4 the row, so m = 5
    // lands in column 1 of row 1.
    double column = w / 4, top = y + b + dp(state, kSpaceBase);
    for (int32_t m = 0; m < 12; ++m) {
        Rect cell{x + double(m % 4) * column + dp(state, kMonthCellInsetDp),
            top + double(m / 4) * dp(state, kMonthCellStepDp), column - 2 * dp(state, kMonthCellInsetDp),
            dp(state, kMonthCellHDp)};
        InteractResult res = interact(ui, widgetId(ui, "mp-m" + std::to_string(m)), cell, mouseLeft);
        // The shown month is compared with the browsed year, so browsing to another year clears
        // its highlight. The shown fill wins over hover, and hover wins over the fill for the
        // current month.
        bool shown = year == state.shownMonth.year && m + 1 == state.shownMonth.month;
        bool current = year == state.todayDate.year && m + 1 == state.todayDate.month;
        double radius = dp(state, kHoverRadiusDp);
        if (shown)
            fillRoundRect(r, cell, radius, t.base[slotAccent]);
        else if (res.hovered)
            fillRoundRect(r, cell, radius, t.base[slotHover]);
        else if (current)
            fillRoundRect(r, cell, radius, t.base[slotAccentBackground]);
        if (res.hovered)
            ui.cursorShape = curHand;
        drawText(state, shortMonthName(m + 1), cell,
            {.size = dp(state, kMonthTextDp),
                .color = shown ? t.base[slotContrastLight] : t.base[slotText],
                .align = TextAlign::centre,
                .face = TextFace::medium});
        // Picking a month shows it in the browsed year and closes the picker, so the next opening
        // starts again from the new shown year.
        if (res.clicked) {
            showMonth(state, year, m + 1);
            closePopup(ui);
        }
    }
    endPopover(state, layer);
}

// In the day and week views the new day becomes the selected day and its month is shown. For
// example, n = −2 in the week view moves back 14 days from the reference.
void stepCalendar(AppState& state, Date reference, CalendarView view, int32_t n)
{
    if (view == viewDay || view == viewWeek) {
        Date day = addDays(reference, view == viewWeek ? 7 * int64_t(n) : n);
        selectDay(state, day.year, day.month, day.day);
        showMonth(state, day.year, day.month);
        return;
    }
    // The month view ignores the reference and steps from the first of the shown month, leaving
    // the selected day as it was.
    Date first = addMonths(firstOfMonth(state.shownMonth.year, state.shownMonth.month), n);
    showMonth(state, first.year, first.month);
}

}  // namespace qm
