// The day view: the selected day's figures on four cards and its entries
// in a table with the balance after each. Only the rows inside the scroll
// area's visible part are drawn; the running balance still walks them all.
#include <algorithm>
#include <cmath>

#include "app/app_text.h"
#include "app/card_sizes.h"
#include "app/display_elements.h"
#include "app/icon_picker.h"
#include "app/navigation.h"
#include "app/page_state.h"
#include "app/popover.h"
#include "app/styled_buttons.h"
#include "app/theme_apply.h"
#include "model/builtins.h"
#include "model/money.h"
#include "model/projection.h"
#include "model/recurrence.h"
#include "pages/calendar/calendar_grid.h"
#include "pages/calendar/calendar_page.h"
#include "pages/calendar/calendar_page_internal.h"
#include "pages/calendar/calendar_state.h"
#include "pages/calendar/occurrence_actions.h"
#include "pages/calendar/occurrence_row.h"
#include "pages/editing/txform.h"
#include "platform/render/primitives.h"
#include "ui/hit_test.h"
#include "ui/layout.h"
#include "ui/menu.h"
#include "ui/scroll_area.h"
#include "ui/spacing.h"
#include "ui/widget_id.h"

namespace qm {

namespace {

// Row height of the table; the frame also keeps one such row for the opening-balance line.
constexpr double kRowDp = 54;
constexpr double kHeaderDp = 34;
// Width of the Amount and Balance columns, measured in from the table's right edge.
constexpr double kColumnDp = 110;
constexpr double kTopDp = 24;

// The heading, the add button and the figure cards.
constexpr double kWeekdayHDp = 16;
constexpr double kDateTopDp = 18;
constexpr double kDateHDp = 34;
constexpr double kDateTextDp = 26;
constexpr double kAddPadDp = 22;  // beside the add button's label and icon
constexpr double kAddTopDp = 12;
constexpr double kAddHDp = 34;
constexpr double kHeadingHDp = 66;
constexpr double kCardHDp = 64;
constexpr double kCardsBandDp = 80;  // the cards and the gap below them

// The table: a framed list of rows under column captions.
constexpr double kRowInsetDp = kSpaceTight;
constexpr double kTableTextInsetDp = 14;
// The Amount caption starts 230 from the right edge and the Balance caption 124, each one column
// wide and right-aligned.
constexpr double kAmountColumnRightDp = 230;
constexpr double kBalanceColumnRightDp = 124;
constexpr double kOpeningTextDp = 12.5;
constexpr double kFigureWDp = 96;
constexpr double kFigureTextDp = 13;
constexpr double kEmptyHDp = 44;
constexpr double kEmptyTopDp = 10;
constexpr double kEmptyLineHDp = 28;
constexpr double kEmptyTextDp = 12;
constexpr double kPasteWDp = 200;
constexpr double kEmptyTextChromeDp = 28 + 150;  // the text's insets and the room of the paste button
constexpr double kBottomRoomDp = 40;

// A row: badge, name over subtitle and pills, amount, balance.
constexpr double kRowRadiusDp = 8;
constexpr double kBadgeDp = 32;
constexpr double kBadgeLeftDp = 10;
constexpr double kNameLeftDp = 52;
constexpr double kRowTitleTopDp = 8;
constexpr double kRowTitleHDp = 18;
constexpr double kRowTitleTextDp = 13.5;
constexpr double kRowSubTopDp = 28;
constexpr double kRowSubHDp = 16;
constexpr double kRowSubTextDp = 11.5;
constexpr double kPillRoomDp = 120;  // kept beside the subtitle for its pills
constexpr double kAmountWDp = 100;
// Indexed by weekday(day) with no range check, in the order that function counts days.
constexpr const char* kWeekdays[] = {"Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"};

}  // namespace

// Picks the first case that applies: adjustment, transfer (with a "Transfer · " prefix when
// transferWord is set), no category, or the category. A recurring transaction then gets " · " and
// its rule, and the whole text is elided to width.
std::string transactionSubtitle(
    const AppState& state, const Transaction& t, bool transferWord, double width, double size)
{
    std::string text;
    if (t.is_adjustment) {
        text = "Adjustment";
    } else if (isTransfer(t)) {
        text = transferWord ? "Transfer \u00b7 " : "";
        text += accountsText(state, t.account, t.transfer_to_account, width, size);
    } else if (t.category.empty()) {
        text = "Uncategorized";
    } else {
        // textHead keeps only what fits, so a very long category is cut before the rule is
        // appended.
        text = textHead(state, t.category, width, size, TextFace::regular);
    }
    if (t.is_recurring) {
        text += " \u00b7 ";
        text += describeRule(t.recurring_period);
    }
    return elideText(state, text, width, size, TextFace::regular);
}

// Takes the width in dp, leaves 40 dp of margin and caps the content at 980 dp: 800 gives 760, and
// 1200 gives 980.
double dayViewContentWidth(double widthDp) { return std::min(widthDp - 40, 980.0); }

void drawDayView(AppState& state, const Rect& rect)
{
    UiContext& ui = *state.ui;
    Renderer& r = *state.renderer;
    const Theme& t = ui.theme;
    const Date day = state.selectedDate;
    const std::shared_ptr<const Ledger> kept = calendarDay(state, day);
    const DayRow& row = kept->days.front();
    Rect visible = beginScrollArea(ui, "dayview", rect);
    // A zero or negative scale is treated as 1, so the division below cannot fail.
    double scale = ui.scale > 0 ? ui.scale : 1.0;
    // The width is computed in dp and then turned back into pixels with dp.
    double cw = dp(state, dayViewContentWidth(rect.w / scale));
    double x0 = rect.x + (rect.w - cw) / 2;
    double y = currentLayout(ui).y + dp(state, kTopDp);

    // Heading and the add button.
    sectionCaption(state, kWeekdays[weekday(day)], {x0, y, cw, dp(state, kWeekdayHDp)});
    drawText(state, longDate(day), {x0, y + dp(state, kDateTopDp), cw, dp(state, kDateHDp)},
        {.size = dp(state, kDateTextDp), .color = t.base[slotText], .face = TextFace::bold});
    // The button is measured first so its right edge can meet the content's right edge.
    const StyledButtonOptions add{.style = buttonPrimary, .icon = "add", .padding = dp(state, kAddPadDp)};
    double addWidth = buttonWidth(state, "Add transaction", add);
    if (button(state, "dv-add", "Add transaction",
            {x0 + cw - addWidth, y + dp(state, kAddTopDp), addWidth, dp(state, kAddHDp)}, add))
        openAddTransaction(state, txExpense, day);

    // The four figure cards.
    y += dp(state, kHeadingHDp);
    double gap = dp(state, kSpaceLarge);
    // Four cards with three gaps between them fill the content width.
    double cardWidth = (cw - 3 * gap) / 4, cardHeight = dp(state, kCardHDp);
    auto card = [&](int i) { return Rect{x0 + i * (cardWidth + gap), y, cardWidth, cardHeight}; };
    infoCard(state, card(0), "Opening", formatMoney(row.startBalance), amountColor(state, row.startBalance, 0));
    // Appended: GCC 12 misreads a short literal + a temporary string.
    std::string income(1, '+'), expense = "\u2212";
    income += formatMoney(row.income);
    expense += formatMoney(row.expense);
    infoCard(state, card(1), "Income", income, t.base[slotSuccess]);
    infoCard(state, card(2), "Expenses", expense, t.base[slotDanger]);
    std::string closing = formatMoney(row.balance);
    // An anchored closing balance is shown with a leading "*".
    infoCard(state, card(3), "Closing balance", row.anchored ? "*" + closing : closing,
        amountColor(state, row.balance, 0), {.highlighted = true});

    // The table.
    y += dp(state, kCardsBandDp);
    size_t n = row.entries.size();
    double rowH = dp(state, kRowDp), headerH = dp(state, kHeaderDp);
    double empty = n == 0 ? dp(state, kEmptyHDp) : 0;
    // Height covers the captions, the opening line, n rows, the empty-day band when n is 0, and an
    // inset above and below. With n = 3 at scale 1: 4 × 54 + 34 + 2 × inset.
    Rect frame{x0, y, cw, double(n + 1) * rowH + headerH + empty + 2 * dp(state, kRowInsetDp)};
    double radius = dp(state, kCardRadiusDp);
    fillRoundRect(r, frame, radius, t.base[slotSurface]);
    strokeRoundRect(r, frame, radius, hairline(state), t.base[slotShadeStrong]);
    double column = dp(state, kColumnDp);
    sectionCaption(state, "Transaction", {x0 + dp(state, kTableTextInsetDp), y, cw, headerH});
    sectionCaption(state, "Amount", {x0 + cw - dp(state, kAmountColumnRightDp), y, column, headerH}, TextAlign::right);
    sectionCaption(
        state, "Balance", {x0 + cw - dp(state, kBalanceColumnRightDp), y, column, headerH}, TextAlign::right);
    drawDivider(state, x0, x0 + cw, y + headerH, t.base[slotShadeStrong]);

    // The opening line takes the first row slot under the captions.
    double rowTop = y + headerH + dp(state, kRowInsetDp);
    drawText(state, "Opening balance (carried from the previous day)",
        {x0 + dp(state, kTableTextInsetDp), rowTop, cw - 2 * dp(state, kRowInsetDp), rowH},
        {.size = dp(state, kOpeningTextDp), .color = t.base[slotTextSecondary]});
    drawText(state, formatMoney(row.startBalance),
        {x0 + cw - dp(state, kRowInsetDp) - column, rowTop, dp(state, kFigureWDp), rowH},
        {.size = dp(state, kFigureTextDp),
            .color = amountColor(state, row.startBalance, 0),
            .align = TextAlign::right,
            .face = TextFace::mono});
    rowTop += rowH;

    // Every entry is summed in order, but only rows that meet the visible part are drawn, so each
    // balance still counts the rows skipped above it.
    double running = row.startBalance;
    double inset = dp(state, kSpaceLarge);
    for (size_t i = 0; i < n; ++i, rowTop += rowH) {
        const LedgerEntry& e = row.entries[i];
        running = roundCents(running + e.signedAmount);
        if (rowTop + rowH < visible.y || rowTop > visible.y + visible.h)
            continue;
        // Each drawn row gets a divider along its top edge, inset from both sides.
        drawDivider(state, x0 + inset, x0 + cw - inset, rowTop, t.base[slotShadeStrong]);
        drawDayViewRow(state, e, {x0 + dp(state, kRowInsetDp), rowTop, cw - 2 * dp(state, kRowInsetDp), rowH}, running,
            int32_t(i), true);
    }
    // An empty day gets a divider and a hint in the band that the frame keeps for it, plus a paste
    // button when the clipboard holds something.
    if (n == 0) {
        drawDivider(state, x0 + inset, x0 + cw - inset, rowTop, t.base[slotShadeStrong]);
        const CalendarPageState* cal = findOwnState<CalendarPageState>(state);
        // When the page has no calendar state, there is no paste button and the longer hint is
        // shown.
        bool pasteReady = cal && cal->clipboardMode != clipEmpty;
        // The shorter hint is used when the paste button sits beside it.
        drawText(state,
            pasteReady ? "Nothing on this day yet."
                       : "Nothing on this day yet. Add a transaction, or copy one from another day and paste it here.",
            {x0 + dp(state, kTableTextInsetDp), rowTop + dp(state, kEmptyTopDp), cw - dp(state, kEmptyTextChromeDp),
                dp(state, kEmptyLineHDp)},
            {.size = dp(state, kEmptyTextDp), .color = t.base[slotTextTertiary]});
        // The button ends one text inset from the table's right edge.
        const Rect paste{x0 + cw - dp(state, kTableTextInsetDp + kPasteWDp), rowTop + dp(state, kEmptyTopDp),
            dp(state, kPasteWDp), dp(state, kEmptyLineHDp)};
        // The label is built from what the button, in its face and size, can
        // show of a description that may hold megabytes.
        if (pasteReady
            && button(state, "dv-paste",
                "Paste "
                    + std::string(textHead(state, cal->clipboard.transaction.description, paste.w,
                        buttonLabelSize(state), TextFace::semibold)),
                paste, {.style = buttonLink, .icon = "paste"}))
            pasteOnDay(state, day);
    }
    // A right press anywhere on the table, while no popup is open, opens the day menu at the
    // pointer for this day.
    if (ui.buttonsPressed[mouseRight] && ui.popupId == 0 && hitTest(ui, frame, ui.pointerX, ui.pointerY)) {
        calendarState(state).dayMenuDay = day;
        openContextMenu(ui, "day", ui.pointerX, ui.pointerY);
    }
    // Content ends below the table frame, with 40 dp of room after it.
    extendLayout(ui, frame.y + frame.h + dp(state, kBottomRoomDp));
    endScrollArea(ui, "dayview");
}

// Draws one table row. It returns true only for a single click, which selects the occurrence. A
// double click opens the editor and returns false, and a right press opens the "tx" menu.
bool drawDayViewRow(
    AppState& state, const LedgerEntry& e, const Rect& rect, double balanceAfter, int32_t index, bool showBalance)
{
    UiContext& ui = *state.ui;
    Renderer& r = *state.renderer;
    const Theme& t = ui.theme;
    const Transaction& tx = *e.transaction;
    int64_t id = widgetIdIndexed(ui, "dayrow-" + std::to_string(tx.id) + "-" + formatIso(e.date), index);
    InteractResult in = interact(ui, id, rect, mouseLeft);
    const OccurrenceRef& s = state.selectedOccurrence;
    double radius = dp(state, kRowRadiusDp);
    // Rows match the selection by both transaction id and date, so only one occurrence of a
    // recurring transaction is highlighted. The selection fill takes precedence over the hover
    // fill.
    if (s.valid && s.transactionId == tx.id && s.date == e.date)
        fillRoundRect(r, rect, radius, t.base[slotAccentBackground]);
    else if (in.hovered)
        fillRoundRect(r, rect, radius, t.base[slotHover]);

    double column = dp(state, kColumnDp);
    // Without the balance column, the amount moves to the right edge and the name gains that
    // column's width.
    double balanceColumn = showBalance ? column : 0;
    double nameX = rect.x + dp(state, kNameLeftDp);
    double nameWidth = std::max(0.0, rect.x + rect.w - balanceColumn - column - nameX - dp(state, kSpaceRoomy));
    double badge = dp(state, kBadgeDp);
    double size = dp(state, kFigureTextDp);
    drawOccurrenceRow(state, e,
        {.badge = {rect.x + dp(state, kBadgeLeftDp), rect.y + (rect.h - badge) / 2, badge, badge},
            .title = {nameX, rect.y + dp(state, kRowTitleTopDp), nameWidth, dp(state, kRowTitleHDp)},
            .titleSize = dp(state, kRowTitleTextDp),
            .subtitle = {nameX, rect.y + dp(state, kRowSubTopDp), nameWidth, dp(state, kRowSubHDp)},
            .subtitleSize = dp(state, kRowSubTextDp),
            .subtitleWidth = std::max(0.0, nameWidth - dp(state, kPillRoomDp)),
            .transferWord = true,
            .subtitleColor = t.base[slotTextSecondary],
            .pillGap = dp(state, kSpaceBase),
            .pillSpacing = dp(state, kSpaceSmall),
            .amount = {rect.x + rect.w - balanceColumn - column, rect.y, dp(state, kAmountWDp), rect.h},
            .amountSize = size,
            .opacity = e.isPaid ? 0.6 : 1.0});
    if (showBalance)
        drawText(state, formatMoney(balanceAfter), {rect.x + rect.w - column, rect.y, dp(state, kFigureWDp), rect.h},
            {.size = size,
                .color = amountColor(state, balanceAfter, 0),
                .align = TextAlign::right,
                .face = TextFace::mono});

    // Selects the row and sets menuTarget, so the "tx" menu acts on this occurrence.
    if (in.hovered && ui.buttonsPressed[mouseRight]) {
        selectOccurrence(state, e);
        calendarState(state).menuTarget = occurrenceKey(e);
        openContextMenu(ui, "tx", ui.pointerX, ui.pointerY);
    }
    if (in.pressed && ui.doubleClicked[mouseLeft]) {
        // Clears the active widget before the editor opens, so the row no longer holds the press.
        ui.activeId = 0;
        selectOccurrence(state, e);
        openEditTransaction(state, e);
        return false;
    }
    if (in.clicked) {
        selectOccurrence(state, e);
        return true;
    }
    return false;
}

}  // namespace qm
