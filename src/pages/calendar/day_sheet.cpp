// The narrow calendar's day sheet: the day's heading and buttons, its three
// figure cards, one agenda row per entry with the balance after it, and the
// bottom sheet of actions on one occurrence. Only the rows inside the
// scroll area's visible part are drawn; the running balance walks them all.
#include <algorithm>
#include <cmath>
#include <iterator>

#include "app/app_text.h"
#include "app/display_elements.h"
#include "app/icon_picker.h"
#include "app/icon_textures.h"
#include "app/navigation.h"
#include "app/popover.h"
#include "app/pressable.h"
#include "app/styled_buttons.h"
#include "app/theme_apply.h"
#include "core/ascii.h"
#include "model/builtins.h"
#include "model/money.h"
#include "model/projection.h"
#include "model/recurrence.h"
#include "pages/calendar/calendar_grid.h"
#include "pages/calendar/calendar_page.h"
#include "pages/calendar/calendar_state.h"
#include "pages/calendar/occurrence_actions.h"
#include "pages/calendar/occurrence_row.h"
#include "pages/calendar/phone_calendar.h"
#include "pages/editing/editing.h"
#include "pages/editing/occurrence_edits.h"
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

// Agenda row height; rows are placed every kRowDp + kRowGapDp, so at a dp scale of 1 each row
// starts 74 below the one before it.
constexpr double kRowDp = 66;
constexpr double kRowGapDp = 8;
constexpr double kBottomRoomDp = 40;  // under the last row; less in phone landscape
// Used instead of kBottomRoomDp when state.phoneLandscape is set; both are added after the last
// row by extendLayout in drawDaySheet.
constexpr double kLandscapeBottomRoomDp = 30;
constexpr double kItemDp = 46;

// The action sheet: a heading, then its entries in one column or two.
constexpr double kSheetMarginDp = kSpaceBase;
// Sheet width for one column of entries; actionSheetLayout caps it, and the two-column width, at
// the view width less a margin on each side.
constexpr double kSheetOneColumnWDp = 440;
constexpr double kSheetTwoColumnsWDp = 560;
constexpr double kSheetChromeHDp = 76;  // heading and paddings above and below the entries
// Entries start below the heading: the title ends at 10 + 20 and the subtitle at 30 + 18, so 48 of
// the 56 are text. With kSheetChromeHDp at 76, 20 remain under the last entry.
constexpr double kSheetEntriesTopDp = 56;
constexpr double kSheetEntryInsetDp = kSpaceSmall;
constexpr double kSheetPadDp = 14;
constexpr double kSheetTitleTopDp = 10;
constexpr double kSheetTitleHDp = 20;
constexpr double kSheetTitleTextDp = 14;
constexpr double kSheetSubTopDp = 30;
constexpr double kSheetSubHDp = 18;
constexpr double kSheetSubTextDp = 12;
constexpr double kSheetIconDp = 18;

// The day's heading: weekday over date, buttons at the right, figure cards.
constexpr double kHeaderButtonDp = 36;
constexpr double kHeaderButtonGapDp = 7;
constexpr double kHeaderButtonTopDp = 6;
constexpr double kDayMenuTopDp = 44;
constexpr double kWeekdayHDp = 14;
constexpr double kWeekdayTextDp = 11;
constexpr double kDateTopDp = 15;
constexpr double kDateHDp = 26;
constexpr double kDateTextDp = 19;
constexpr double kTitleBlockHDp = 52;
constexpr double kCardHDp = 62;
constexpr double kBoxRadiusDp = 14;  // the empty-day box and the agenda rows
constexpr double kEmptyBoxHDp = 56;
constexpr double kEmptyTextDp = 12.5;

// An agenda row: badge, texts and pills, amount over balance, "more".
constexpr double kBadgeDp = 40;
constexpr double kMoreWDp = 40;
constexpr double kMoreIconDp = 20;
constexpr double kAmountColDp = 96;
constexpr double kRowTitleTopDp = 13;
constexpr double kRowTitleHDp = 20;
constexpr double kRowTitleTextDp = 14.5;
constexpr double kRowSubTopDp = 34;
constexpr double kRowSubHDp = 16;
constexpr double kRowSubTextDp = 11.5;
constexpr double kPaidPillLeastDp = 50;
constexpr double kAdjustedPillLeastDp = 60;
constexpr double kAmountHDp = 18;
constexpr double kAmountTextDp = 14;
constexpr double kBalanceHDp = 14;
constexpr double kBalanceTextDp = 10.5;
// Indexed directly by weekday(day) in drawDaySheet with no range check, so it must hold seven
// names in the order that function counts days.
constexpr const char* kWeekdays[] = {"MONDAY", "TUESDAY", "WEDNESDAY", "THURSDAY", "FRIDAY", "SATURDAY", "SUNDAY"};

// The action sheet's entries, in the order shown. An entry's widget id
// names what it does, so that scripts tapping one keep their entry when
// another is put before it. The paid label replaces the label on a paid
// occurrence.
struct SheetRow {
    // Widget id passed to menuItem; each is distinct so every entry keeps its own press state.
    const char* id = nullptr;
    const char* label = nullptr;
    // Null on every entry but the paid toggle; the label is swapped only when the occurrence is
    // paid and this is set.
    const char* paidLabel = nullptr;
    const char* icon = nullptr;
    // Tints the entry's icon with the danger colour and is passed on to menuItem.
    bool danger = false;
    // Runs after the sheet has closed; it gets both the resolved entry (for its transaction or
    // date) and the reference the sheet was opened on.
    void (*action)(AppState& state, const LedgerEntry& found, const OccurrenceRef& target) = nullptr;
};

// Laid out column-major by actionSheetEntry: with two columns there are (8 + 1) / 2 = 4 rows, so
// Edit through Move fill the left column and Duplicate through Delete the right.
constexpr SheetRow kSheetRows[] = {
    {.id = "sheet-edit",
        .label = "Edit transaction",
        .icon = "edit",
        .action = [](AppState& state, const LedgerEntry& found,
                      const OccurrenceRef&) { openEditTransaction(state, found); }},
    {.id = "sheet-paid",
        .label = "Mark as paid",
        .paidLabel = "Mark as unpaid",
        .icon = "check_circle",
        .action = [](AppState& state, const LedgerEntry&, const OccurrenceRef& target) { togglePaid(state, target); }},
    {.id = "sheet-adjust",
        .label = "Adjust amount\u2026",
        .icon = "edit",
        .action = [](AppState& state, const LedgerEntry&,
                      const OccurrenceRef& target) { openAdjustAmount(state, target); }},
    {.id = "sheet-move",
        .label = "Move to date\u2026",
        .icon = "calendar",
        .action = [](AppState& state, const LedgerEntry&,
                      const OccurrenceRef& target) { openMoveTransaction(state, target); }},
    {.id = "sheet-duplicate",
        .label = "Duplicate",
        .icon = "copy",
        .action = [](AppState& state, const LedgerEntry& found,
                      const OccurrenceRef& target) { duplicateOccurrence(state, target, found.date); }},
    {.id = "sheet-cut",
        .label = "Cut",
        .icon = "swap",
        .action = [](AppState& state, const LedgerEntry&,
                      const OccurrenceRef& target) { cutOccurrence(state, target); }},
    {.id = "sheet-copy",
        .label = "Copy",
        .icon = "copy",
        .action = [](AppState& state, const LedgerEntry&,
                      const OccurrenceRef& target) { copyOccurrence(state, target); }},
    {.id = "sheet-delete",
        .label = "Delete transaction",
        .icon = "delete",
        .danger = true,
        .action = [](AppState& state, const LedgerEntry&,
                      const OccurrenceRef& target) { confirmDeleteTransaction(state, target); }},
};
// Entry count that drives the sheet's height, its switch to two columns, and the loop in
// drawActionSheet.
constexpr int32_t kEntries = int32_t(std::size(kSheetRows));

// Draws the bottom sheet for calendarState's menuTarget while the popup is open, and returns early
// if the target is invalid or no longer resolves to an entry. A picked action runs only after
// every entry has been drawn and the popover ended.
void drawActionSheet(AppState& state, int64_t popup)
{
    UiContext& ui = *state.ui;
    if (!isPopupOpen(ui, popup))
        return;
    // Set by drawAgendaRow when its "more" button is clicked, just before the popup opens.
    const OccurrenceRef target = calendarState(state).menuTarget;
    if (!target.valid)
        return;
    // Found again every frame: an edit elsewhere may have moved or removed it.
    std::optional<LedgerEntry> found = findSelectedOccurrence(state, target);
    if (!found)
        return;
    const Theme& t = ui.theme;
    const Transaction& tx = *found->transaction;
    // Shares actionSheetLayout and actionSheetEntry with any other caller, so the sheet and its
    // entry boxes come out the same wherever they are computed.
    ActionSheetLayout at = actionSheetLayout(state);
    const Rect& sheet = at.sheet;
    int32_t layer = beginPopover(state, sheet);
    double x = sheet.x + dp(state, kSheetPadDp);
    // Clamped at zero so a sheet narrower than its two paddings gives an empty text box, not a
    // negative one.
    double textW = std::max(0.0, sheet.w - 2 * dp(state, kSheetPadDp));
    drawText(state, elideText(state, tx.description, textW, dp(state, kSheetTitleTextDp), TextFace::bold),
        {x, sheet.y + dp(state, kSheetTitleTopDp), textW, dp(state, kSheetTitleHDp)},
        {.size = dp(state, kSheetTitleTextDp), .color = t.base[slotText], .face = TextFace::bold});
    // The subtitle reads as the formatted amount, a middle dot, then the short date of this
    // occurrence.
    std::string subtitle = formatMoney(found->amount);
    subtitle += " \u00b7 ";
    subtitle += shortDate(found->date);
    drawText(state, subtitle, {x, sheet.y + dp(state, kSheetSubTopDp), textW, dp(state, kSheetSubHDp)},
        {.size = dp(state, kSheetSubTextDp), .color = t.base[slotTextSecondary]});

    // A quick tap presses and releases "more" in one frame: that release
    // must not also pick the entry that opens under the finger.
    const bool justOpened = ui.popupOpenedFrame == ui.frame;
    // Holds the picked entry until after the loop, so no action changes state while entries are
    // still being drawn.
    const SheetRow* chosen = nullptr;
    for (int32_t i = 0; i < kEntries; ++i) {
        const SheetRow& row = kSheetRows[i];
        // Draws the icon at the entry's left edge, centred vertically, in the danger colour for a
        // danger entry and the secondary text colour otherwise.
        auto leading = [&state, &row, &t](const Rect& box) {
            double s = dp(state, kSheetIconDp);
            drawAppIcon(*state.renderer, row.icon, {box.x, box.y + (box.h - s) / 2, s, s},
                row.danger ? t.base[slotDanger] : t.base[slotTextSecondary]);
        };
        // On a paid occurrence only the paid toggle changes its wording; every other entry keeps
        // its label.
        const char* label = found->isPaid && row.paidLabel ? row.paidLabel : row.label;
        // menuItem is still called in the opening frame so the entry is drawn and tracked, but its
        // pick is dropped.
        if (menuItem(state, row.id, label, actionSheetEntry(state, at, i), {.leading = leading, .danger = row.danger})
            && !justOpened)
            chosen = &row;
    }
    endPopover(state, layer);
    if (chosen) {
        // The popup closes before the action runs, so an action that opens its own dialog or popup
        // is not competing with the sheet.
        closePopup(ui);
        chosen->action(state, *found, target);
        // Requests another frame so the action's result shows without waiting for input.
        state.redrawRequested = true;
    }
}

}  // namespace

// Sizes the sheet as one column unless all entries plus the chrome would not fit the view height
// less two margins. At a dp scale of 1, 8 × 46 + 76 = 444, so a shorter view gets two columns of 4
// rows and a height of 4 × 46 + 76 = 260.
ActionSheetLayout actionSheetLayout(const AppState& state)
{
    const UiContext& ui = *state.ui;
    ActionSheetLayout at;
    at.item = dp(state, kItemDp);
    at.entries = kEntries;
    at.rows = kEntries;
    if (kEntries * at.item + dp(state, kSheetChromeHDp) > ui.viewHeight - 2 * dp(state, kSheetMarginDp)) {
        at.columns = 2;
        at.rows = (kEntries + 1) / 2;
    }
    double h = at.rows * at.item + dp(state, kSheetChromeHDp);
    // Width is the column's preferred width, or the view less its margins when that is smaller.
    double w = std::min(ui.viewWidth - 2 * dp(state, kSheetMarginDp),
        dp(state, at.columns == 1 ? kSheetOneColumnWDp : kSheetTwoColumnsWDp));
    // Sits a margin above the view's bottom; when the sheet is taller than that allows, max pins
    // its top a margin below the view's top instead.
    double y = std::max(dp(state, kSheetMarginDp), ui.viewHeight - h - dp(state, kSheetMarginDp));
    // Centred horizontally; every edge is rounded to whole units.
    at.sheet = {std::round((ui.viewWidth - w) / 2), std::round(y), std::round(w), std::round(h)};
    return at;
}

// Box of entry index: the column is index / rows and the row is index % rows. With 4 rows, index 5
// lands in column 1, row 1; with one column of 8 rows it is row 5. The sheet's width less both
// insets is split evenly between the columns.
Rect actionSheetEntry(const AppState& state, const ActionSheetLayout& at, int32_t index)
{
    double w = (at.sheet.w - 2 * dp(state, kSheetEntryInsetDp)) / at.columns;
    int32_t column = index / at.rows, row = index % at.rows;
    return {at.sheet.x + dp(state, kSheetEntryInsetDp) + column * w,
        at.sheet.y + dp(state, kSheetEntriesTopDp) + row * at.item, w, at.item};
}

// Draws one day inside the "agenda" scroll area: header buttons right to left, the title, three
// cards, then rows or an empty box. The day menu and the action sheet open only after the scroll
// area has ended.
void drawDaySheet(AppState& state, const Rect& rect, Date day)
{
    UiContext& ui = *state.ui;
    Renderer& r = *state.renderer;
    const Theme& t = ui.theme;
    double pad = dp(state, state.phoneLandscape ? 12 : 14);
    // kept owns the ledger that row points into, so it must stay alive for every use of row below.
    const std::shared_ptr<const Ledger> kept = calendarDay(state, day);
    const DayRow& row = kept->days.front();
    // Named outside the scroll area, whose ids are its own.
    int64_t sheetPopup = widgetId(ui, "txsheet");
    // visible is the part of the agenda currently on screen; rows outside it are skipped.
    Rect visible = beginScrollArea(ui, "agenda", rect);
    double x0 = rect.x + pad, width = std::max(0.0, rect.w - 2 * pad);
    // Positions start from the scroll area's layout, in the same coordinates as visible, so the
    // culling test below compares like with like.
    double y = currentLayout(ui).y + pad;

    // Header buttons from the right.
    double b = dp(state, kHeaderButtonDp), gap = dp(state, kHeaderButtonGapDp);
    Rect button{x0 + width - b, y + dp(state, kHeaderButtonTopDp), b, b};
    // The click is kept until after endScrollArea; the menu then opens at menuX and menuY, the
    // button's left edge just below it.
    bool dayMenu = iconOnlyButton(state, "ph-daymore", "more", button, {.look = IconButtonLook::framed});
    double menuX = button.x, menuY = y + dp(state, kDayMenuTopDp);
    // Each further button steps one button width plus a gap to the left.
    button.x -= b + gap;
    if (iconOnlyButton(state, "ph-dayadd", "add", button, {.look = IconButtonLook::framed}))
        openAddTransaction(state, txExpense, day);
    // Paste appears only with something on the clipboard; it pushes button.x further left, which
    // narrows the title.
    if (calendarState(state).clipboardMode != clipEmpty) {
        button.x -= b + gap;
        if (iconOnlyButton(state, "ph-paste", "paste", button, {.look = IconButtonLook::framed, .active = true}))
            pasteOnDay(state, day);
    }

    // Title block.
    double titleW = std::max(0.0, button.x - dp(state, kSpaceTight) - x0);
    drawText(state, kWeekdays[weekday(day)], {x0, y, titleW, dp(state, kWeekdayHDp)},
        {.size = dp(state, kWeekdayTextDp), .color = t.base[slotLink], .face = TextFace::semibold});
    double dateSize = dp(state, kDateTextDp);
    drawText(state, elideText(state, longDate(day), titleW, dateSize, TextFace::bold),
        {x0, y + dp(state, kDateTopDp), titleW, dp(state, kDateHDp)},
        {.size = dateSize, .color = t.base[slotText], .face = TextFace::bold});
    y += dp(state, kTitleBlockHDp);

    // The three cards.
    double cardGap = dp(state, kSpaceBase), cardH = dp(state, kCardHDp);
    // Three cards share the width left after both paddings and two gaps; for example, 360 − 28 − 2
    // × gap, divided by 3.
    double cardW = std::max(0.0, (rect.w - 2 * pad - 2 * cardGap) / 3);
    auto card = [&](int i) { return Rect{x0 + i * (cardW + cardGap), y, cardW, cardH}; };
    infoCard(state, card(0), "Opening", formatMoney(row.startBalance), amountColor(state, row.startBalance, 0));
    // Green for a positive net, red for a negative one, plain text colour for exactly zero.
    Color netInk = row.net > 0 ? t.base[slotSuccess] : row.net < 0 ? t.base[slotDanger] : t.base[slotText];
    infoCard(state, card(1), "Net", formatMoneySigned(row.net), netInk);
    std::string closing = formatMoney(row.balance);
    // An anchored closing balance is shown with a leading "*".
    infoCard(state, card(2), "Closing", row.anchored ? "*" + closing : closing, amountColor(state, row.balance, 0),
        {.highlighted = true});
    y += cardH + pad;

    // A day with no entries gets a framed hint box instead of rows.
    if (row.entries.empty()) {
        Rect box{x0, y, width, dp(state, kEmptyBoxHDp)};
        double radius = dp(state, kBoxRadiusDp);
        fillRoundRect(r, box, radius, t.base[slotSurface]);
        strokeRoundRect(r, box, radius, hairline(state), t.base[slotShadeStrong]);
        drawText(state, "Nothing on this day yet. Tap + to add a transaction.", box,
            {.size = dp(state, kEmptyTextDp), .color = t.base[slotTextTertiary], .align = TextAlign::centre});
        y += box.h + dp(state, kSpaceBase);
    } else {
        double rowH = dp(state, kRowDp), step = rowH + dp(state, kRowGapDp);
        // Starts from the opening balance, so after each row it holds the balance left by that
        // entry.
        double running = row.startBalance;
        for (size_t i = 0; i < row.entries.size(); ++i, y += step) {
            const LedgerEntry& e = row.entries[i];
            // Signed, as the day view adds: a transfer seen from all
            // accounts changes nothing, so the last row meets Closing.
            running = roundCents(running + e.signedAmount);
            // The sum comes before this test, so skipped rows still count toward the balance of
            // later rows. A row is skipped only when it lies wholly above or below the visible
            // part.
            if (y + rowH < visible.y || y > visible.y + visible.h)
                continue;
            // The index goes into the row's widget ids, keeping two rows of the same transaction
            // and date apart.
            drawAgendaRow(state, e, {x0, y, width, rowH}, running, int32_t(i), sheetPopup);
        }
        // Takes back the gap after the last row, so the bottom room is measured from that row's
        // bottom edge.
        y -= dp(state, kRowGapDp);
    }
    // Sets how tall the scrolled content is, including the bottom room below it.
    extendLayout(ui, y + dp(state, state.phoneLandscape ? kLandscapeBottomRoomDp : kBottomRoomDp));
    endScrollArea(ui, "agenda");
    if (dayMenu) {
        // Records which day the "day" context menu acts on before opening it.
        calendarState(state).dayMenuDay = day;
        openContextMenu(ui, "day", menuX, menuY);
    }
    // Drawn after the scroll area has ended, so the sheet is the last thing drawn on the day
    // sheet.
    drawActionSheet(state, sheetPopup);
}

// Draws one agenda row with two hit areas: the body opens the editor and the "more" button opens
// the action sheet. Both select the occurrence first.
void drawAgendaRow(
    AppState& state, const LedgerEntry& e, const Rect& rect, double balanceAfter, int32_t index, int64_t sheetPopupId)
{
    UiContext& ui = *state.ui;
    Renderer& r = *state.renderer;
    const Theme& t = ui.theme;
    const Transaction& tx = *e.transaction;
    // Transaction id plus ISO date names the occurrence; widgetIdIndexed also mixes in the row
    // index.
    std::string key = std::to_string(tx.id) + "-" + formatIso(e.date);
    double moreW = dp(state, kMoreWDp);
    // The body's hit area stops where the "more" button begins.
    Rect area{rect.x, rect.y, std::max(0.0, rect.w - moreW), rect.h};
    // The row's press leaves the "more" button its own; its look spans both.
    InteractResult in = interact(ui, widgetIdIndexed(ui, "ptx-" + key, index), area, mouseLeft);
    drawPressable(state, rect, in,
        {.radius = dp(state, kBoxRadiusDp),
            .fill = t.base[slotSurface],
            .hoverFill = t.base[slotHover],
            .border = t.base[slotShadeStrong],
            .litWhileHeld = true});

    double badge = dp(state, kBadgeDp);
    double amountCol = dp(state, kAmountColDp);
    // The amount column sits just left of the "more" button; the texts take whatever is left
    // between the badge and this column.
    double amountX = rect.x + rect.w - moreW - amountCol;
    double textX = rect.x + dp(state, kSpaceLarge) + badge + dp(state, kSpaceLarge);
    double textW = std::max(0.0, amountX - dp(state, kSpaceSmall) - textX);
    drawOccurrenceRow(state, e,
        {.badge = {rect.x + dp(state, kSpaceLarge), rect.y + (rect.h - badge) / 2, badge, badge},
            .title = {textX, rect.y + dp(state, kRowTitleTopDp), textW, dp(state, kRowTitleHDp)},
            .titleSize = dp(state, kRowTitleTextDp),
            .subtitle = {textX, rect.y + dp(state, kRowSubTopDp), textW, dp(state, kRowSubHDp)},
            .subtitleSize = dp(state, kRowSubTextDp),
            .subtitleWidth = textW,
            .subtitleColor = t.base[slotTextTertiary],
            .pillGap = dp(state, kSpaceSmall),
            .pillSpacing = dp(state, kSpaceTight),
            // Pills only where they fit: in a narrow row they drop out
            // rather than run over the amount.
            .paidPillRoom = dp(state, kPaidPillLeastDp),
            .adjustedPillRoom = dp(state, kAdjustedPillLeastDp),
            .amount = {amountX, rect.y + dp(state, kRowTitleTopDp), amountCol, dp(state, kAmountHDp)},
            .amountSize = dp(state, kAmountTextDp),
            .opacity = e.isPaid ? 0.65 : 1.0});
    // The running balance goes under the amount, right-aligned in a mono face, in the same column.
    drawText(state, formatMoney(balanceAfter),
        {amountX, rect.y + dp(state, kRowSubTopDp), amountCol, dp(state, kBalanceHDp)},
        {.size = dp(state, kBalanceTextDp),
            .color = t.base[slotTextTertiary],
            .align = TextAlign::right,
            .face = TextFace::monoSemibold});

    Rect moreRect{rect.x + rect.w - moreW, rect.y, moreW, rect.h};
    // A separate pressable, so a press on "more" never counts as a press on the row body.
    InteractResult more = pressable(state, widgetIdIndexed(ui, "ptxm-" + key, index), moreRect);
    double s = dp(state, kMoreIconDp);
    drawAppIcon(r, "more", {moreRect.x + (moreW - s) / 2, moreRect.y + (rect.h - s) / 2, s, s},
        more.hovered ? t.base[slotText] : t.base[slotTextTertiary]);
    // Clicking "more" stores the target that drawActionSheet reads, closes the recurring-delete
    // window, and opens the sheet popup anchored on this row.
    if (more.clicked) {
        selectOccurrence(state, e);
        calendarState(state).menuTarget = occurrenceKey(e);
        editDialogs(state).recurringDelete.window.open = false;
        openPopup(ui, sheetPopupId, rect);
        state.redrawRequested = true;
    } else if (in.clicked) {
        selectOccurrence(state, e);
        openEditTransaction(state, e);
    }
}

}  // namespace qm
