// The weekday header, the grid of day tiles, the transaction lines on them
// and dragging a line to another day. Everything is drawn from the day rows
// the page computed this frame; between frames only the calendar state and
// the DragState remain.
#include "pages/calendar/calendar_grid.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>

#include "app/app_text.h"
#include "app/display_elements.h"
#include "app/icon_picker.h"
#include "app/icon_textures.h"
#include "app/navigation.h"
#include "app/page_state.h"
#include "app/theme_apply.h"
#include "core/ascii.h"
#include "core/shown_text.h"
#include "core/unicode.h"
#include "model/builtins.h"
#include "model/money.h"
#include "model/occurrences.h"
#include "model/recurrence.h"
#include "pages/calendar/calendar_page_internal.h"
#include "pages/calendar/calendar_state.h"
#include "pages/editing/occurrence_edits.h"
#include "pages/editing/txform.h"
#include "pages/search/typed_search.h"
#include "platform/cursor.h"
#include "platform/render/primitives.h"
#include "ui/hit_test.h"
#include "ui/input.h"
#include "ui/layout.h"
#include "ui/menu.h"
#include "ui/scroll_area.h"
#include "ui/spacing.h"
#include "ui/tooltip.h"
#include "ui/widget_id.h"

namespace qm {

namespace {

// Sunday first, in the grid's column order. drawWeekdayHeader cuts each name to its first three
// letters unless full names are asked for.
constexpr std::array<const char*, 7> kWeekdayNames = {
    "Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
// A line's height and the gap below it, in dp. tileLines counts with these unscaled values, so the
// clip height it gets must be in dp too.
constexpr double kLineDp = 20;
constexpr double kLineGapDp = 1;
// How far in dp the pointer must move from the press point, with the button held, before an armed
// drag becomes active.
constexpr double kDragStartDp = 6;
// A month tile's least height: its number box, with room for the focus ring
// above and below it.
constexpr double kTileLeastDp = 30;
constexpr double kTileGapDp = 1;
constexpr double kTileInsetDp = 3;        // around the lines below the number
constexpr double kTileHeaderInsetDp = 6;  // the number's and the balance's distance from the tile's sides
constexpr double kWeekdayInsetDp = 11;

// The day number's box, the "+N" count beside it and the balance.
constexpr double kDayNumberTopDp = 5;
constexpr double kDayNumberHDp = 20;
constexpr double kDayNumberLeastWDp = 22;
constexpr double kDayNumberPadDp = 10;
constexpr double kDayNumberRadiusDp = 7;
constexpr double kDayNumberTextDp = 12;
constexpr double kCountTextDp = 10.5;
constexpr double kCountPadDp = 4;
constexpr double kCountNudgeDp = 1;
constexpr double kCountInsetDp = 2;
constexpr double kCountRadiusDp = 5;
constexpr double kCountGapDp = 2;
constexpr double kBalanceTextDp = 11;
constexpr double kBalanceShortTextDp = 10;
constexpr double kMoreTextInsetDp = 6;
constexpr double kMoreTextDp = 11;
constexpr double kRingDp = 2;
constexpr double kRingRadiusDp = 2;

// A transaction line: icon, name with its marks, amount; and its ghost in a drag.
constexpr double kLineRadiusDp = 6;
constexpr double kLinePadDp = kSpaceTight;
constexpr double kLineIconDp = 13;
constexpr double kLineAmountTextDp = 11;
constexpr double kLineNameTextDp = 11.5;
constexpr double kNameGapDp = 5;
constexpr double kNameLeastWDp = 10;
constexpr double kRecurIconDp = 10;
constexpr double kRecurStepDp = 13;  // the icon and the gap before it
constexpr double kPaidIconDp = 12;
constexpr double kPaidStepDp = 15;
constexpr double kUnderlineRiseDp = 3;
constexpr double kUnderlineDp = 1.5;
constexpr double kUnderlineDashDp = 2;
constexpr double kGhostOffsetDp = 8;
constexpr double kGhostMaxWDp = 220;
constexpr double kGhostShadowDp = 10;

// Multiplies the colour's existing alpha rather than replacing it: a colour at alpha 0.8 faded by
// 0.5 ends at 0.4.
Color faded(Color c, double factor) { return withAlpha(c, c.a * factor); }

void openDayView(AppState& state, Date day)
{
    state.view = viewDay;
    selectDate(state, day.year, day.month, day.day);
    selectDay(state, day.year, day.month, day.day);
}

// An occurrence is matched by transaction id and date together, since a recurring transaction has
// one entry per date.
bool isSelected(const AppState& state, const LedgerEntry& e)
{
    const OccurrenceRef& s = state.selectedOccurrence;
    return s.valid && s.transactionId == e.transaction->id && s.date == e.date;
}

// Only the cut clipboard mode marks a line, not a copy. Without calendar page state nothing counts
// as cut.
bool isCut(AppState& state, const LedgerEntry& e)
{
    const CalendarPageState* cal = findOwnState<CalendarPageState>(state);
    if (!cal)
        return false;
    const CalendarPageState& c = *cal;
    return c.clipboardMode == clipCut && c.clipboard.transaction.id == e.transaction->id && c.clipboard.date == e.date;
}

// Returns the drag to idle and clears the app-wide drag flag. Every path that ends or drops a drag
// goes through here.
void disarm(AppState& state, DragState& d)
{
    d.item = {};
    d.armed = false;
    d.active = false;
    d.hasTarget = false;
    state.dragInProgress = false;
}

// The dragged line under the pointer, on a layer above the grid.
void drawGhost(AppState& state, const DragState& d, double columnWidth)
{
    // Looked up afresh each frame from the dragged key. If the occurrence no longer exists, no
    // ghost is drawn.
    std::optional<LedgerEntry> found = findSelectedOccurrence(state, d.item);
    if (!found)
        return;
    UiContext& ui = *state.ui;
    Renderer& r = *state.renderer;
    const Theme& t = ui.theme;
    double off = dp(state, kGhostOffsetDp), radius = dp(state, kLineRadiusDp);
    // Sits 8 dp right of and below the pointer. Its width is capped at 220 dp or the column width
    // less a small gap, whichever is smaller.
    Rect ghost{ui.pointerX + off, ui.pointerY + off,
        std::min(dp(state, kGhostMaxWDp), columnWidth - dp(state, kSpaceSmall)), dp(state, kLineDp)};
    int32_t previous = beginOverlay(ui, ghost);
    drawShadowRect(r, ghost, radius, dp(state, kGhostShadowDp), t.base[slotShadow]);
    fillRoundRect(r, ghost, radius, t.base[slotRaised]);
    strokeRoundRect(r, ghost, radius, hairline(state), t.base[slotShadeStrong]);
    drawTransactionLine(state, *found, ghost, kGhostLine);
    endOverlay(ui, previous);
}

// Arms, starts, targets and drops: after the tiles, which set the target.
void handleDrag(AppState& state, DragState& d, double columnWidth)
{
    UiContext& ui = *state.ui;
    // The frame stamp is how settleDrag and the next drawCalendarGrid tell that the grid saw the
    // drag this frame. It is set before the armed check, so even idle frames are stamped.
    d.handledFrame = ui.frame;
    if (!d.armed)
        return;
    if (ui.buttonsDown[mouseLeft]) {
        // Activates once the pointer is more than 6 dp from the press point, so a small jitter
        // during a click does not start a drag.
        if (!d.active && std::hypot(ui.pointerX - d.startX, ui.pointerY - d.startY) > dp(state, kDragStartDp))
            d.active = true;
        if (d.active) {
            state.redrawRequested = true;
            state.dragInProgress = true;
            ui.cursorShape = curSizeAll;
            drawGhost(state, d, columnWidth);
        }
        return;
    }
    // On release, only an active drag whose target is a different day moves the occurrence. A drop
    // on the same day or off the grid just disarms.
    if (d.active && d.hasTarget && d.targetDate != d.item.date)
        moveOccurrence(state, d.item, d.targetDate);
    disarm(state, d);
}

}  // namespace

// Counts how many lines fit in the clip, then whether a "+N more" row must take the last slot.
// Example: 65 dp gives floor(66 / 21) = 3 slots. Three entries draw all 3. Five entries draw 2 and
// a more row. Zero slots with any entries give 0 drawn plus a more row.
TileLines tileLines(double clipHeightDp, size_t entries)
{
    TileLines out;
    out.fit = std::max(0, int32_t(std::floor((clipHeightDp + kLineGapDp) / (kLineDp + kLineGapDp))));
    size_t fit = size_t(out.fit);
    if (entries <= fit) {
        out.drawn = int32_t(entries);
    } else {
        out.drawn = std::max(out.fit - 1, 0);
        out.moreRow = true;
    }
    return out;
}

// Case-insensitive substring match after trimming ASCII blanks from the search. An empty or
// all-blank search matches every description.
bool matchesGridSearch(const std::string& description, const std::string& searchText)
{
    std::string_view needle = trimAsciiBlanks(searchText);
    return lowerCaseUtf8(description).find(lowerCaseUtf8(needle)) != std::string::npos;
}

// Caches one answer per transaction id. The cache is cleared whenever the budget object, its
// change count or the search text differs from what it was built for.
bool gridSearchMatches(AppState& state, const Transaction& transaction)
{
    std::shared_ptr<GridSearchCache>& kept = calendarState(state).gridSearch;
    if (!kept)
        kept = std::make_shared<GridSearchCache>();
    GridSearchCache& c = *kept;
    const LocalStore& store = *state.store;
    const std::string& text = typedSearch(state).text;
    if (c.budget != store.budget.get() || c.revision != store.change_count || c.text != text) {
        c.matches.clear();
        c.budget = store.budget.get();
        c.revision = store.change_count;
        c.text = text;
    }
    // try_emplace inserts false only for an unseen id. The match is then computed once, and later
    // lines of the same transaction reuse it.
    auto [at, added] = c.matches.try_emplace(transaction.id, false);
    if (added)
        at->second = matchesGridSearch(transaction.description, text);
    return at->second;
}

// Builds the line's tooltip. The description comes first, then amount (marked Paid when paid), the
// original amount if adjusted, the category, the transfer route or the account, and the recurrence
// rule.
std::string transactionLineTooltip(const LedgerEntry& e, bool adjusted, std::string_view description)
{
    const Transaction& t = *e.transaction;
    // Each name is cut to one of the tip's lines. Built by appending: GCC 12
    // misreads "literal" + temporary string.
    std::string text = shownText(description, kShownLongNameChars);
    auto line = [&](std::string_view head, std::string_view value) {
        text += '\n';
        text += head;
        text += value;
    };
    auto name = [](std::string_view value) { return shownText(value, kShownLongNameChars); };
    line("Amount: ", formatMoney(e.amount));
    if (e.isPaid)
        text += " (Paid)";
    if (adjusted)
        line("Original amount: ", formatMoney(e.baseAmount));
    if (!t.category.empty())
        line("Category: ", name(t.category));
    if (isTransfer(t)) {
        line("Transfer: ", name(t.account));
        text += " \u2192 ";
        text += name(t.transfer_to_account);
    } else if (!t.account.empty()) {
        line("Account: ", name(t.account));
    }
    if (t.is_recurring)
        line("", describeRule(t.recurring_period));
    return text;
}

// A drag that is armed or in progress but whose frame stamp is not this frame means the grid was
// not handled this frame. The drag is dropped so the app-wide flag does not stay set.
void settleDrag(AppState& state)
{
    DragState* drag = findOwnState<DragState>(state);
    if (!drag)
        return;
    DragState& d = *drag;
    if ((d.armed || state.dragInProgress) && d.handledFrame != state.ui->frame)
        disarm(state, d);
}

// Columns are a seventh of columnsWidth, not of rect.w, so they line up with the grid's columns
// when a scroll bar narrows the grid.
void drawWeekdayHeader(AppState& state, const Rect& rect, bool fullNames, double columnsWidth)
{
    UiContext& ui = *state.ui;
    const Theme& t = ui.theme;
    fillRect(*state.renderer, rect, tintColor(t, 3));
    double line = hairline(state);
    fillRect(*state.renderer, {rect.x, rect.y + rect.h - line, rect.w, line}, t.base[slotShadeStrong]);
    double column = columnsWidth / 7;
    for (size_t i = 0; i < kWeekdayNames.size(); ++i) {
        std::string_view name = kWeekdayNames[i];
        sectionCaption(state, fullNames ? name : name.substr(0, 3),
            {rect.x + double(i) * column + dp(state, kWeekdayInsetDp), rect.y, column, rect.h});
    }
}

// Returns the width the columns actually use, which is the scroll area's inner width when the
// month scrolls.
double drawCalendarGrid(AppState& state, const Rect& rect, const LedgerWeeks& rows, bool weekMode)
{
    UiContext& ui = *state.ui;
    DragState& d = dragState(state);
    // A drag the grid lost sight of since the last frame is stale.
    if (d.armed && d.handledFrame != ui.frame - 1)
        disarm(state, d);
    double gap = dp(state, kTileGapDp);
    size_t count = rows.count();
    // Rows share the height left after the gaps between them. Example: 600 pixels and 6 weeks with
    // a 1-pixel gap give (600 − 5) / 6 ≈ 99.2 per row.
    double rowHeight = count == 0 ? 0 : (rect.h - double(count - 1) * gap) / double(count);
    // A window too short for the month's weeks scrolls them at their least
    // height rather than squeezing them: a squeezed tile's number and ring
    // would cross the tile above and below.
    bool scrolls = !weekMode && count > 0 && rowHeight < dp(state, kTileLeastDp);
    double top = rect.y, width = rect.w;
    std::vector<int64_t> scope;
    if (scrolls) {
        rowHeight = dp(state, kTileLeastDp);
        width = beginScrollArea(ui, "monthgrid", rect, {.background = ui.theme.base[slotShadeStrong]}).w;
        // The tiles keep the ids they have unscrolled: the menus they open
        // are drawn outside the area.
        scope = takeIds(ui, 1);
        top = layoutRect(ui).y;
    } else {
        fillRect(*state.renderer, rect, ui.theme.base[slotShadeStrong]);
    }
    // Seven columns share the width left after the six gaps between them.
    double columnWidth = (width - 6 * gap) / 7;
    // Rows are placed from top, which is the scrolled layout's y when the grid scrolls.
    auto tileRect = [&](size_t r, size_t c) {
        return Rect{
            rect.x + double(c) * (columnWidth + gap), top + double(r) * (rowHeight + gap), columnWidth, rowHeight};
    };
    if (d.active) {
        // Found before the tiles are drawn, so that the tile under the
        // pointer shows itself as the drop target in the same frame.
        d.hasTarget = false;
        for (size_t r = 0; r < count; ++r)
            for (size_t c = 0; c < 7; ++c)
                if (mouseIn(ui, tileRect(r, c)) && mouseIn(ui, rect)) {
                    d.targetDate = rows.week(r)[c].date;
                    d.hasTarget = true;
                }
    }
    for (size_t r = 0; r < count; ++r)
        for (size_t c = 0; c < 7; ++c) {
            const DayRow& day = rows.week(r)[c];
            // Only a scrolling grid can hide the focused day, so only then is it brought into
            // view.
            if (scrolls && state.focusedDayValid && state.focusedDay == day.date)
                keepFocusedDayInView(state, tileRect(r, c), rect);
            // Days outside the shown month are dimmed in month mode. Week mode never dims.
            drawDayTile(state, day, tileRect(r, c), !weekMode && !rows.inMonth(day));
        }
    if (scrolls) {
        // Tells the scroll area its content height: every row and the gaps between rows, without a
        // trailing gap.
        extendLayout(ui, top + double(count) * (rowHeight + gap) - gap);
        pushIds(ui, scope);
        endScrollArea(ui, "monthgrid");
    }
    // Under a modal window the grid takes no drags; the stale check above
    // then drops the one under way.
    if (ui.modalWindowIdLast == 0)
        handleDrag(state, d, columnWidth);
    return width;
}

// Calls revealInScrollArea for the focused day until it is in view. gridShownDay records the day
// once shown, so later frames leave the scroll position to the user.
void keepFocusedDayInView(AppState& state, const Rect& cell, const Rect& area)
{
    CalendarPageState& calendar = calendarState(state);
    if (calendar.gridShownDay == state.focusedDay)
        return;
    // Tried again each frame until the day is in view (the area learns its
    // content's height a frame late), then left alone, so that the wheel may
    // take the grid elsewhere.
    revealInScrollArea(*state.ui, cell);
    // The half-pixel slack keeps rounding from blocking the check that the tile lies inside the
    // area.
    if (cell.y >= area.y - 0.5 && cell.y + cell.h <= area.y + area.h + 0.5)
        calendar.gridShownDay = state.focusedDay;
}

void drawDayTile(AppState& state, const DayRow& day, const Rect& rect, bool dimmed)
{
    UiContext& ui = *state.ui;
    Renderer& r = *state.renderer;
    const Theme& t = ui.theme;
    DragState& d = dragState(state);
    std::string iso = formatIso(day.date);
    bool dropTarget = d.active && d.hasTarget && d.targetDate == day.date;
    // The drop-target fill wins over dimming, so a drag can visibly land on a day outside the
    // month.
    fillRect(r, rect,
        dropTarget   ? t.base[slotAccentBackground]
            : dimmed ? t.base[slotBackground]
                     : t.base[slotSurface]);

    // The day number opens the day view.
    std::string number = std::to_string(day.dayOfMonth);
    double numberSize = dp(state, kDayNumberTextDp);
    // The number box is the text width plus 10 dp of padding, but never narrower than 22 dp.
    double boxWidth = std::max(measureText(state, number, numberSize, TextFace::semibold) + dp(state, kDayNumberPadDp),
        dp(state, kDayNumberLeastWDp));
    Rect box{rect.x + dp(state, kTileHeaderInsetDp), rect.y + dp(state, kDayNumberTopDp), boxWidth,
        dp(state, kDayNumberHDp)};
    InteractResult num = interact(ui, widgetId(ui, "daynum-" + iso), box, mouseLeft);
    double round = dp(state, kDayNumberRadiusDp);
    // The reference day keeps its accent fill whether or not it is hovered.
    if (day.isReference)
        fillRoundRect(r, box, round, t.base[slotAccent]);
    else if (num.hovered)
        fillRoundRect(r, box, round, t.base[slotHover]);
    Color numberInk = day.isReference ? t.base[slotContrastLight]
        : dimmed                      ? t.base[slotTextTertiary]
                                      : t.base[slotText];
    drawText(state, number, box,
        {.size = numberSize, .color = numberInk, .align = TextAlign::centre, .face = TextFace::semibold});
    if (num.hovered)
        setTooltip(ui, "Open day view");
    if (num.clicked)
        openDayView(state, day.date);

    // The lines below the number, and whether a tile too short for even one
    // of them counts its lines beside the number instead.
    double top = box.y + box.h + dp(state, kTileInsetDp);
    Rect clip{rect.x + dp(state, kTileInsetDp), top, rect.w - 2 * dp(state, kTileInsetDp),
        std::max(0.0, rect.y + rect.h - dp(state, kTileInsetDp) - top)};
    // tileLines works in dp, so the clip's pixel height is divided by the UI scale. A scale of
    // zero or less is taken as 1.
    double scale = ui.scale > 0 ? ui.scale : 1.0;
    TileLines lines = tileLines(clip.h / scale, day.entries.size());
    // With entries present but no slot for even one line, the count moves up beside the day number
    // instead of into the tile body.
    bool countBesideNumber = lines.moreRow && lines.fit == 0;
    double headerX = box.x + box.w + dp(state, kSpaceTight);
    if (countBesideNumber) {
        // Kept tight, so that the short balance still fits beside it.
        std::string count(1, '+');
        count += std::to_string(day.entries.size());
        double w = measureText(state, count, dp(state, kCountTextDp), TextFace::semibold) + dp(state, kCountPadDp);
        Rect more{headerX - dp(state, kCountNudgeDp), box.y + dp(state, kCountInsetDp), w,
            box.h - 2 * dp(state, kCountInsetDp)};
        InteractResult m = interact(ui, widgetId(ui, "more-" + iso), more, mouseLeft);
        fillRoundRect(r, more, dp(state, kCountRadiusDp), m.hovered ? t.base[slotHover] : t.base[slotBackgroundDeep]);
        drawText(state, count, more,
            {.size = dp(state, kCountTextDp),
                .color = t.base[slotTextSecondary],
                .align = TextAlign::centre,
                .face = TextFace::semibold});
        if (m.hovered)
            setTooltip(ui, std::to_string(day.entries.size()) + (day.entries.size() == 1 ? " line" : " lines"));
        if (m.clicked)
            openDayView(state, day.date);
        headerX += w + dp(state, kCountGapDp);
    }

    // The end-of-day balance, in its short form where the whole one does
    // not fit beside the number, and left to the tooltip where neither does:
    // a cut figure would read as another amount.
    Rect balance{headerX, box.y, std::max(0.0, rect.x + rect.w - dp(state, kTileHeaderInsetDp) - headerX), box.h};
    std::string money = formatMoney(day.balance);
    // A manually set (anchored) balance is prefixed with "*" in both the full and the compact
    // form.
    std::string shown = day.anchored ? "*" + money : money;
    double balanceSize = dp(state, kBalanceTextDp);
    // Tries the full balance at 11 dp, then the compact form at 10 dp. If neither fits the space,
    // the text is cleared and only the tooltip shows the figure.
    if (measureText(state, shown, balanceSize, TextFace::monoSemibold) > balance.w) {
        std::string compact = formatMoneyCompact(day.balance);
        shown = day.anchored ? std::string(1, '*').append(compact) : compact;
        balanceSize = dp(state, kBalanceShortTextDp);
        if (measureText(state, shown, balanceSize, TextFace::monoSemibold) > balance.w)
            shown.clear();
    }
    // Below −0.004 counts as negative, so a balance of −0.003 left by rounding gets the ordinary
    // colour, not the danger colour.
    Color balanceInk = day.balance < -0.004 ? t.base[slotDanger]
        : day.anchored                      ? t.base[slotChart10]
                                            : lerpColor(t.base[slotSuccess], t.base[slotTextSecondary], 0.4);
    drawText(state, shown, balance,
        {.size = balanceSize, .color = balanceInk, .align = TextAlign::right, .face = TextFace::monoSemibold});
    if (mouseIn(ui, balance))
        tooltip(ui,
            day.anchored ? "End-of-day balance (manually set; would be " + formatMoney(day.computedBalance) + ")"
                         : std::string("End-of-day balance"),
            balance);

    // The tour anchors only the reference day's tile and balance, and only while a tour step is
    // running.
    if (state.tourStep >= 0 && day.isReference) {
        registerTourAnchor(state, tourAnchorToday, rect);
        registerTourAnchor(state, tourAnchorRunning, balance);
    }

    // The lines that fit, then "+N more".
    double step = dp(state, kLineDp + kLineGapDp), lineHeight = dp(state, kLineDp);
    bool overLine = false;
    pushClip(r, clip);
    for (int32_t i = 0; i < lines.drawn; ++i) {
        Rect line{clip.x, top + i * step, clip.w, lineHeight};
        const LedgerEntry& e = day.entries[size_t(i)];
        // Only the first line of a demo transaction is anchored, and only until some tile has
        // registered the tile anchor.
        if (i == 0 && state.tourStep >= 0 && e.transaction->is_demo && !state.tourAnchors[tourAnchorTile])
            registerTourAnchor(state, tourAnchorTile, line);
        // The line is drawn before the OR, so every line is drawn even after one is already
        // hovered. overLine then keeps the tile's own click and right-click off hovered lines.
        overLine = drawTransactionLine(state, e, line, i) || overLine;
    }
    if (lines.moreRow && !countBesideNumber) {
        // The more row takes the slot after the drawn lines, which tileLines left free.
        Rect more{clip.x, top + lines.drawn * step, clip.w, lineHeight};
        InteractResult m = interact(ui, widgetId(ui, "more-" + iso), more, mouseLeft);
        if (m.hovered) {
            fillRoundRect(r, more, dp(state, kLineRadiusDp), t.base[slotHover]);
            overLine = true;
        }
        // Counts every entry not drawn. Example: 5 entries with 2 drawn shows "+3 more".
        size_t hidden = day.entries.size() - size_t(lines.drawn);
        Rect label{
            more.x + dp(state, kMoreTextInsetDp), more.y, std::max(0.0, more.w - dp(state, kMoreTextInsetDp)), more.h};
        std::string text(1, '+');
        text += std::to_string(hidden);
        text += " more";
        drawText(state, text, label,
            {.size = dp(state, kMoreTextDp), .color = t.base[slotTextTertiary], .face = TextFace::medium});
        if (m.clicked)
            openDayView(state, day.date);
    }
    popClip(r);

    // The tile itself: a double click adds an expense, a click picks the day,
    // the right button opens the day's menu.
    InteractResult cell = interact(ui, widgetId(ui, "cell-" + iso), rect, mouseLeft);
    if (cell.pressed && !rectContains(rect, ui.pressX, ui.pressY)) {
        // Pressed elsewhere (a line of a later tile, say) and moved here
        // before this frame: the press belongs there.
        ui.activeId = 0;
        cell = {};
    }
    if (cell.pressed && !overLine && !num.hovered && ui.doubleClicked[mouseLeft]) {
        // Acted on at the press, where the toolkit reports the double
        // click; the release that follows ends nothing.
        ui.activeId = 0;
        openAddTransaction(state, txExpense, day.date);
    } else if (cell.clicked && !overLine && !num.hovered) {
        selectDay(state, day.date.year, day.date.month, day.date.day);
    }
    // Tested with hitTest at the pointer, without going through interact, and skipped over a line,
    // whose own right-click opens the transaction menu.
    if (ui.buttonsPressed[mouseRight] && !overLine && hitTest(ui, rect, ui.pointerX, ui.pointerY)) {
        selectDay(state, day.date.year, day.date.month, day.date.day);
        // The menu's day is stored in the calendar state because the day menu is drawn outside
        // this tile.
        calendarState(state).dayMenuDay = day.date;
        openContextMenu(ui, "day", ui.pointerX, ui.pointerY);
    }

    // The ring shows for the focused day and for the drop target.
    bool focused = state.focusedDayValid && state.focusedDay == day.date;
    if (focused || dropTarget) {
        Color ring = t.base[slotAccent];
        // The focus ring is faded when an occurrence is selected, so the selected line's own ring
        // stands out. A drop target's ring is never faded.
        if (!dropTarget && state.selectedOccurrence.valid)
            ring = faded(ring, 0.78);
        // Inset by a hairline, so the ring stays inside the tile and is not covered by its
        // neighbours.
        const double inset = hairline(state);
        strokeRoundRect(r, {rect.x + inset, rect.y + inset, rect.w - 2 * inset, rect.h - 2 * inset},
            dp(state, kRingRadiusDp), dp(state, kRingDp), ring);
    }
}

// Draws one transaction line and handles its clicks, drags and menu. Returns whether it is
// hovered. index kGhostLine draws the drag ghost with no interaction at all.
bool drawTransactionLine(AppState& state, const LedgerEntry& e, const Rect& rect, int32_t index)
{
    UiContext& ui = *state.ui;
    Renderer& r = *state.renderer;
    const Theme& t = ui.theme;
    const Transaction& tx = *e.transaction;
    DragState& d = dragState(state);
    std::string iso = formatIso(e.date);
    // The index is folded into the id, so two lines of one transaction on one date still get
    // distinct widget ids.
    int64_t id = widgetIdIndexed(ui, "tile-" + std::to_string(tx.id) + "-" + iso, index);
    bool ghost = index == kGhostLine;
    InteractResult in = ghost ? InteractResult{} : interact(ui, id, rect, mouseLeft);
    // A press counts where it happened: on a busy machine the pointer may
    // have moved on by the frame that sees it, which would lose a quick drag.
    if (!ghost && !in.pressed && ui.buttonsPressed[mouseLeft] && ui.activeId == 0
        && hitTest(ui, rect, ui.pressX, ui.pressY)) {
        setActive(ui, id);
        in.pressed = true;
    }

    bool selected = isSelected(state, e);
    bool cut = isCut(state, e);
    bool adjusted = isAdjustedAmount(e.amount, e.baseAmount);
    bool badge = showsAccountBadge(state, tx);
    const TypedSearch* typed = findOwnState<TypedSearch>(state);
    const std::string& search = typed ? typed->text : std::string();
    bool searching = !trimAsciiBlanks(search).empty();
    bool matches = searching && gridSearchMatches(state, tx);
    // The dimming factors multiply: a paid line that is also cut draws at 0.5 × 0.55 = 0.275, and
    // a line that misses the search drops to 0.3 of that.
    double opacity = (searching && !matches ? 0.3 : 1.0) * (cut ? 0.5 : 1.0) * (e.isPaid ? 0.55 : 1.0);
    bool dragged = d.active && d.item.transactionId == tx.id && d.item.date == e.date;

    double radius = dp(state, kLineRadiusDp);
    // A selected line's fill and ring win over hover or drag, which in turn win over a search
    // match.
    if (selected) {
        fillRoundRect(r, rect, radius, t.base[slotAccentBackground]);
        strokeRoundRect(r, rect, radius, dp(state, kRingDp), t.base[slotAccent]);
    } else if (in.hovered || dragged) {
        fillRoundRect(r, rect, radius, t.base[slotHover]);
    } else if (matches) {
        fillRoundRect(r, rect, radius, t.base[slotAccentBackground]);
    }
    if (cut)
        drawDashedLine(r, rect.x + 1, rect.y + 1, rect.x + rect.w - 1, rect.y + 1, hairline(state),
            t.base[slotTextTertiary], 6, 4);

    double icon = dp(state, kLineIconDp);
    drawIconRef(state, tx.icon_id, transactionIconKey(*state.store->budget, tx),
        {rect.x + dp(state, kLinePadDp), rect.y + (rect.h - icon) / 2, icon, icon},
        faded(transactionColor(state, e), opacity));

    // With an account badge, the line shows the amount's absolute value after a two-way arrow, in
    // a tertiary colour, whatever its sign.
    std::string amount = badge ? "\u21c4 " + formatMoney(std::fabs(e.amount)) : formatMoney(e.amount);
    double amountSize = dp(state, kLineAmountTextDp);
    double amountWidth = measureText(state, amount, amountSize, TextFace::monoSemibold);
    double right = rect.x + rect.w - dp(state, kLinePadDp);
    // An adjusted amount is warning-coloured and underlined with a dash, whatever its sign or
    // badge.
    Color amountInk = adjusted ? t.base[slotWarning]
        : badge                ? t.base[slotTextTertiary]
        : e.amount > 0         ? t.base[slotSuccess]
                               : t.base[slotTextSecondary];
    amountInk = faded(amountInk, opacity);
    drawText(state, amount, {right - amountWidth, rect.y, amountWidth, rect.h},
        {.size = amountSize, .color = amountInk, .align = TextAlign::right, .face = TextFace::monoSemibold});
    if (adjusted) {
        double y = rect.y + rect.h - dp(state, kUnderlineRiseDp);
        drawDashedLine(r, right - amountWidth, y, right, y, dp(state, kUnderlineDp), amountInk,
            dp(state, kUnderlineDashDp), dp(state, kUnderlineDashDp));
    }

    // The name runs from after the icon to before the amount. The recurring and paid icons each
    // take room from its right end, in that order.
    double nameX = rect.x + dp(state, kLinePadDp + kLineIconDp + kNameGapDp);
    double nameRight = right - amountWidth - dp(state, kNameGapDp);
    if (tx.is_recurring) {
        double s = dp(state, kRecurIconDp);
        drawAppIcon(
            r, "recur", {nameRight - s, rect.y + (rect.h - s) / 2, s, s}, faded(t.base[slotTextTertiary], opacity));
        nameRight -= dp(state, kRecurStepDp);
    }
    if (e.isPaid) {
        double s = dp(state, kPaidIconDp);
        drawAppIcon(
            r, "check_circle", {nameRight - s, rect.y + (rect.h - s) / 2, s, s}, faded(t.base[slotSuccess], opacity));
        nameRight -= dp(state, kPaidStepDp);
    }
    double nameWidth = nameRight - nameX;
    // The name is dropped entirely when less than 10 dp are left for it.
    if (nameWidth > dp(state, kNameLeastWDp)) {
        double size = dp(state, kLineNameTextDp);
        std::string name = elideText(state, tx.description, nameWidth, size, TextFace::medium);
        Color ink = faded(tx.is_adjustment ? t.base[slotChart10] : t.base[slotText], opacity);
        drawText(
            state, name, {nameX, rect.y, nameWidth, rect.h}, {.size = size, .color = ink, .face = TextFace::medium});
        // Paid names get a strike line at mid-height across the elided text's own width.
        if (e.isPaid) {
            double w = measureText(state, name, size, TextFace::medium);
            fillRect(r, {nameX, std::round(rect.y + rect.h / 2), w, hairline(state)}, ink);
        }
    }
    if (in.hovered)
        setTooltip(ui, transactionLineTooltip(e, adjusted, tooltipHead(state, tx.description)));

    // A double press opens the editor and cancels any armed drag. A single press arms a drag,
    // keyed to the occurrence and the press point, that handleDrag may later start.
    if (in.pressed) {
        if (ui.doubleClicked[mouseLeft]) {
            disarm(state, d);
            ui.activeId = 0;
            selectOccurrence(state, e);
            openEditTransaction(state, e);
        } else {
            d.item = occurrenceKey(e);
            d.armed = true;
            d.active = false;
            d.hasTarget = false;
            d.startX = ui.pressX;
            d.startY = ui.pressY;
        }
    }
    // A click selects the occurrence only when no drag became active and it is not the second
    // click of a double click.
    if (in.clicked && !d.active && !ui.doubleClicked[mouseLeft])
        selectOccurrence(state, e);
    if (in.hovered && ui.buttonsPressed[mouseRight]) {
        selectOccurrence(state, e);
        // The menu target is kept in the calendar state because the "tx" menu is drawn after the
        // line.
        calendarState(state).menuTarget = occurrenceKey(e);
        openContextMenu(ui, "tx", ui.pointerX, ui.pointerY);
    }
    return in.hovered;
}

}  // namespace qm
