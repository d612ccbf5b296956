/*
 * Lays out and draws the calendar page's toolbar and the month summary strip beneath it.
 * toolbarLayout measures every control and title once per frame and picks one row or two.
 * drawCalendarToolbar then draws the Add button, the view switch, the search field, the period
 * navigation and the account switcher from those rectangles, and lays out again when the view
 * changes. The search field opens a popover whose hits are cached in the calendar page state until
 * the budget, text, account, month or day changes. The summary strip fits its figures by narrowing
 * the gaps, then by eliding captions, and adds a spending bar only where room is left.
 */
#include "pages/calendar/calendar_toolbar.h"

#include <algorithm>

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
#include "pages/calendar/account_switcher.h"
#include "pages/calendar/calendar_page_internal.h"
#include "pages/calendar/calendar_state.h"
#include "pages/calendar/month_figures.h"
#include "pages/calendar/month_picker.h"
#include "pages/editing/txform.h"
#include "pages/search/search_page.h"
#include "pages/search/typed_search.h"
#include "platform/render/primitives.h"
#include "ui/hit_test.h"
#include "ui/live_text.h"
#include "ui/spacing.h"
#include "ui/text_edit.h"
#include "ui/tooltip.h"
#include "ui/widget_id.h"

namespace qm {

namespace {

// Margin at both ends of each toolbar row.
constexpr double kSideDp = 16;
constexpr double kControlDp = 34;
constexpr double kGapDp = 11;
// The Month/Week/Day switch has this fixed width in both layouts.
constexpr double kViewSwitchDp = 200;
// With one row the toolbar is kFirstRowDp tall; two rows add kSecondRowDp beneath it.
constexpr double kFirstRowDp = 58;
constexpr double kSecondRowDp = 46;
// The widest the search field grows when it shares the first row.
constexpr double kSearchMaxDp = 240;
// The widest the search field grows on its own second row, where there is more room.
constexpr double kSearchRowMaxDp = 360;
constexpr double kFieldIconDp = 28;  // kept free at the field's right end for its icon or clear button
constexpr double kRowDp = 50;
// Width of the spending bar at the summary strip's right end.
constexpr double kBarDp = 210;

constexpr double kTitleTextDp = 17;
constexpr double kTitlePadDp = 16;  // around the title, inside its hover box
constexpr double kHoverRadiusDp = 8;
constexpr double kArrowDp = 32;
constexpr double kArrowDropDp = 1;  // the arrows sit this much below the row's controls
constexpr double kNavGapDp = 7;
constexpr double kTitleLeftDp = kArrowDp + kNavGapDp;  // from the group's left to the title
constexpr double kTodayTextDp = 12.5;
constexpr double kTodayPadDp = 24;
constexpr double kTodayHDp = 28;
constexpr double kTodayDropDp = 3;
constexpr double kAddTextDp = 13;
constexpr double kAddChromeDp = 40;  // the Add button's icon and paddings beside its text

// The account switcher: a name over a balance, with a chevron.
constexpr double kSwitcherHDp = 40;
// In two rows the switcher is capped at the larger of this width and 30% of the toolbar.
constexpr double kSwitcherLeastDp = 120;
constexpr double kSwitcherGapDp = 14;
constexpr double kSwitcherChromeDp = 44;  // paddings and chevron beside the text
constexpr double kSwitcherRadiusDp = 9;
constexpr double kSwitcherPadDp = 11;
constexpr double kSwitcherLabelTopDp = 5;
constexpr double kSwitcherLabelHDp = 16;
constexpr double kSwitcherLabelTextDp = 13;
constexpr double kSwitcherFigureTopDp = 21;
constexpr double kSwitcherFigureHDp = 14;
constexpr double kSwitcherFigureTextDp = 11.5;
constexpr double kChevronDp = 14;
constexpr double kChevronRightDp = 24;
constexpr double kChevronTopDp = 13;
// The chevron sits kChevronRightDp from the right edge, so the label and balance stop kSpaceSmall
// short of it.
constexpr double kSwitcherTextEndDp = kChevronRightDp + kSpaceSmall;  // the texts end this far from the right edge

// The search field and its popover of hits.
constexpr double kFieldTextPadDp = kSpaceLarge;
constexpr double kClearDp = 24;
constexpr double kClearTopDp = 5;
constexpr double kSearchIconDp = 16;
constexpr double kSearchIconRightDp = 26;
constexpr double kSearchIconTopDp = 9;
constexpr double kPopoverLeastWDp = 360;
constexpr double kPopoverTextInsetDp = 14;
constexpr double kPopoverMessageTextDp = 12.5;
constexpr double kPopoverNoteTextDp = 11;
// Each popover hit has a category badge at its left, then two lines of text, then the amount.
constexpr double kBadgeDp = 32;
constexpr double kBadgeTopDp = 9;
constexpr double kHitChromeWDp = 170;  // badge, gaps and amount beside a hit's texts
constexpr double kHitTextLeftDp = 50;
constexpr double kHitTitleTopDp = 7;
constexpr double kHitTitleHDp = 18;
constexpr double kHitTitleTextDp = 13;
constexpr double kHitSubTopDp = 27;
constexpr double kHitSubHDp = 16;
// The amount box starts 118dp from the row's right edge and is 110dp wide, so right-aligned
// amounts end 8dp short of the edge.
constexpr double kHitAmountRightDp = 118;
constexpr double kHitAmountWDp = 110;
constexpr double kHitAmountTextDp = 12.5;
constexpr double kFooterTopDp = 2;
constexpr double kFooterHDp = 20;

// The month summary strip: captioned figures, then the spending bar.
constexpr double kSummaryInsetDp = 20;
// Each figure box is 36dp tall; the rule after it is 30dp, centred on the same line.
constexpr double kSummaryItemHDp = 36;
constexpr double kSummaryRuleHDp = 30;
// Bounds for the gap that holds a rule between two figures: it shrinks to 13dp before any caption
// is elided and never grows past 45dp.
constexpr double kSummaryStepMinDp = 13;
constexpr double kSummaryStepMaxDp = 45;
constexpr double kSummaryCaptionTextDp = 10.5;
constexpr double kSummaryFigureTextDp = 14.5;
constexpr double kBarCaptionTopDp = 2;
constexpr double kBarCaptionHDp = 16;
constexpr double kBarCaptionTextDp = 11;
constexpr double kBarTrackTopDp = 24;
constexpr double kBarTrackHDp = 7;
constexpr double kBarTrackRadiusDp = 4;

// Text that is empty after trimming counts as blank: it closes the popover and Enter ignores it.
bool isBlank(std::string_view text) { return trimAsciiBlanks(text).empty(); }

// The narrowest search field that shows its whole hint beside its icon.
double searchFieldLeast(const AppState& state)
{
    const UiContext& ui = *state.ui;
    return measureText(state, kSearchPlaceholder, fontSize(ui), TextFace::regular) + dp(ui, kFieldTextPadDp)
        + dp(state, kFieldIconDp + 2);
}

// The fallback when the full title does not fit: a short date in the day view, the week range in
// the week view, and an abbreviated month with its year in the month view.
std::string shortCalendarTitle(const AppState& state)
{
    if (state.view == viewDay)
        return shortDate(state.selectedDate);
    if (state.view == viewWeek)
        return weekTitle(state.selectedDate);
    return shortMonthName(state.shownMonth.month) + " " + std::to_string(state.shownMonth.year);
}

// Made on first use and held by shared_ptr in the calendar page state, so hits cached in one frame
// are still there in the next.
SearchPopoverCache& popoverCache(AppState& state)
{
    std::shared_ptr<SearchPopoverCache>& kept = calendarState(state).searchPopover;
    if (!kept)
        kept = std::make_shared<SearchPopoverCache>();
    return *kept;
}

// Draws the switcher as a pressable card, with the account name over today's balance and a
// chevron. A click toggles the "accountpop" popup anchored to the card. drawAccountSwitcher is
// called on every frame, not only after a click.
void drawAccountSwitcherButton(AppState& state, const ToolbarLayout& at)
{
    UiContext& ui = *state.ui;
    Renderer& r = *state.renderer;
    const Theme& t = ui.theme;
    const Rect& box = at.switcher;
    InteractResult res = pressable(state, "account-switcher", box,
        {.radius = dp(state, kSwitcherRadiusDp),
            .fill = t.base[slotBackground],
            .hoverFill = t.base[slotHover],
            .border = t.base[slotShadeStrong]});
    // Both lines start kSwitcherPadDp in from the left and stop before the chevron. toolbarLayout
    // elides the label to this same width.
    double textW = box.w - dp(state, kSwitcherPadDp + kSwitcherTextEndDp);
    drawText(state, at.switcherLabel,
        {box.x + dp(state, kSwitcherPadDp), box.y + dp(state, kSwitcherLabelTopDp), textW,
            dp(state, kSwitcherLabelHDp)},
        {.size = dp(state, kSwitcherLabelTextDp), .color = t.base[slotText], .face = TextFace::semibold});
    drawText(state, at.switcherFigure,
        {box.x + dp(state, kSwitcherPadDp), box.y + dp(state, kSwitcherFigureTopDp), textW,
            dp(state, kSwitcherFigureHDp)},
        {.size = dp(state, kSwitcherFigureTextDp),
            .color = amountColor(state, at.switcherAmount, 0),
            .face = TextFace::monoSemibold});
    double icon = dp(state, kChevronDp);
    drawAppIcon(r, "chevron_down",
        {box.x + box.w - dp(state, kChevronRightDp), box.y + dp(state, kChevronTopDp), icon, icon},
        t.base[slotTextTertiary]);
    registerTourAnchor(state, tourAnchorAccount, box);
    if (res.clicked)
        togglePopup(state, "accountpop", box);
    drawAccountSwitcher(state, box);
}

// Previous and Next move the calendar by one period. The title toggles the month picker, and Today
// jumps to today and selects it.
void drawPeriodNavigation(AppState& state, const ToolbarLayout& at)
{
    UiContext& ui = *state.ui;
    const Theme& t = ui.theme;
    if (iconOnlyButton(state, "tb-prev", "chevron_left", at.prev, {.tooltip = "Previous"}))
        shiftCalendar(state, -1);
    InteractResult res = pressable(state, "tb-month", at.title,
        {.radius = dp(state, kHoverRadiusDp), .hoverFill = t.base[slotHover], .tooltip = "Jump to month"});
    drawText(state, at.titleText, at.title,
        {.size = dp(state, kTitleTextDp),
            .color = t.base[slotText],
            .align = TextAlign::centre,
            .face = TextFace::bold});
    // A second click on the title closes the picker that the first click opened.
    if (res.clicked) {
        if (isPopupOpen(ui, widgetId(ui, "monthpicker")))
            closePopup(ui);
        else
            openMonthPicker(state, at.title);
    }
    // Called on every frame with the title as anchor, whether or not the title was just clicked.
    drawMonthPicker(state, at.title);
    if (iconOnlyButton(state, "tb-next", "chevron_right", at.next, {.tooltip = "Next"}))
        shiftCalendar(state, 1);
    if (button(state, "tb-today", "Today", at.today, {.fontSize = dp(state, kTodayTextDp)})) {
        // Navigates first, then selects today's date, so that the selection lands in the period
        // just shown.
        goToToday(state);
        selectDay(state, state.todayDate.year, state.todayDate.month, state.todayDate.day);
    }
}

// Makes the popover follow the text. Blank text closes it, and any other text opens it if it is
// closed. Either way a redraw is requested.
void setSearchPopup(AppState& state, const std::string& text, const Rect& field)
{
    UiContext& ui = *state.ui;
    int64_t id = widgetId(ui, "searchpop");
    if (isBlank(text)) {
        if (isPopupOpen(ui, id))
            closePopup(ui);
    } else if (!isPopupOpen(ui, id)) {
        openPopup(ui, id, field);
    }
    state.redrawRequested = true;
}

// Runs the search field: a clear button inside it, text editing, the popover's open state, Enter
// handing the text to the search page, and the icon drawn at the right end.
void drawSearchField(AppState& state, const Rect& field)
{
    UiContext& ui = *state.ui;
    const Theme& t = ui.theme;
    Renderer& r = *state.renderer;
    std::string& text = typedSearch(state).text;
    int64_t fieldId = widgetId(ui, "tb-search");
    int64_t popId = widgetId(ui, "searchpop");
    std::shared_ptr<TextEditState> edit = textEditState(ui, fieldId);

    // The clear button lies inside the field, which takes every press in its
    // rectangle that no widget asked for first: so the button asks first.
    bool hasText = !text.empty() || (edit->editing && !edit->buffer.empty());
    Rect clear{
        field.x + field.w - dp(ui, kFieldIconDp), field.y + dp(ui, kClearTopDp), dp(ui, kClearDp), dp(ui, kClearDp)};
    InteractResult cleared;
    // With no text the button is not interacted with, so cleared stays neither clicked nor
    // hovered.
    if (hasText)
        cleared = interact(ui, widgetId(ui, "tb-clear"), clear, mouseLeft);
    if (cleared.clicked) {
        text.clear();
        edit->buffer.clear();
        // The caret and the selection anchor go back to 0 so that neither points past the emptied
        // buffer.
        edit->caret = edit->anchor = 0;
        if (isPopupOpen(ui, popId))
            closePopup(ui);
        state.redrawRequested = true;
    }
    // A press drops the focus before any widget runs; the edit still open
    // tells that the field had it.
    bool wasFocused = edit->editing;
    // A press on the clear button does not count as a press into the field.
    bool pressedHere = ui.buttonsPressed[mouseLeft] && mouseIn(ui, field) && !cleared.hovered;
    double trailing = dp(ui, kFieldIconDp);
    // The hint is elided to the width left of the reserved icon space, so it never runs under the
    // icon.
    std::string hint = elideText(
        state, kSearchPlaceholder, field.w - dp(ui, kFieldTextPadDp) - trailing, fontSize(ui), TextFace::regular);
    TextEditResult res = textEdit(ui, fieldId, text, field, {.placeholder = hint, .trailing = trailing});
    // When the field loses focus, the popover follows the committed text.
    if (res == editFocusLost) {
        setSearchPopup(state, text, field);
    } else if (res == editEscape) {
        text.clear();
        if (isPopupOpen(ui, popId))
            closePopup(ui);
    } else if (res == editEnter) {
        if (!isBlank(text)) {
            // The search page takes a new text on its first frame, which
            // has passed by the end of this one: hand it over here.
            switchPage(state, pageSearch);
            searchState(state).query = text;
            runSearch(state);
        }
    } else if (wasFocused && pressedHere && edit->editing && !isBlank(edit->buffer) && !isPopupOpen(ui, popId)) {
        setSearchPopup(state, edit->buffer, field);
    }

    // With no text, a search glyph fills the reserved space; otherwise the clear button does.
    if (!hasText) {
        double s = dp(ui, kSearchIconDp);
        drawAppIcon(r, "search",
            {field.x + field.w - dp(ui, kSearchIconRightDp), field.y + dp(ui, kSearchIconTopDp), s, s},
            t.base[slotTextTertiary]);
    } else {
        drawPressable(state, clear, cleared,
            {.radius = dp(ui, kHoverRadiusDp), .hoverFill = t.base[slotHover], .tooltip = "Clear search"});
        // The close glyph is 55% of the button and centred in it. With a 24dp button the glyph is
        // 13.2dp, inset 5.4dp on each side.
        double side = 0.55 * clear.w;
        drawAppIcon(r, "close", {clear.x + (clear.w - side) / 2, clear.y + (clear.h - side) / 2, side, side},
            t.base[slotTextSecondary]);
    }
    // Drawn after the field so that the hits popover sits over it.
    drawSearchPopover(state, field);
    registerTourAnchor(state, tourAnchorSearch, field);
}

// One captioned figure in the summary strip, with its colour and hover tip.
struct SummaryItem {
    const char* caption;
    double value;
    Color color;
    const char* tip;
};

// The figures side by side with a rule after each. Where they do not fit
// the rules close in, then the longest captions take an ellipsis; the
// figures themselves are always whole.
double drawSummaryItems(AppState& state, const Rect& strip, const std::vector<SummaryItem>& items)
{
    UiContext& ui = *state.ui;
    const Theme& t = ui.theme;
    std::vector<double> captionW, valueW;
    std::vector<std::string> values;
    // natural is the sum over all items of the wider of caption and figure: the strip's width
    // before any gaps.
    double natural = 0;
    for (const SummaryItem& item : items) {
        values.push_back(formatMoney(item.value));
        captionW.push_back(
            measureText(state, asciiUpper(item.caption), dp(ui, kSummaryCaptionTextDp), TextFace::semibold));
        valueW.push_back(measureText(state, values.back(), dp(ui, kSummaryFigureTextDp), TextFace::monoSemibold));
        natural += std::max(captionW.back(), valueW.back());
    }
    double n = double(items.size());
    // Room is the strip width less the left inset and kSpaceBase at the right.
    double room = strip.w - dp(ui, kSummaryInsetDp) - dp(ui, kSpaceBase);
    // The spare room is shared out as gaps. For example, room 600, natural 400 and 5 items give a
    // 40dp step; if natural were 580, the 4dp share would be raised to the 13dp minimum.
    double step = std::clamp((room - natural) / n, dp(ui, kSummaryStepMinDp), dp(ui, kSummaryStepMaxDp));
    // fit is the width left for the items once every gap is taken.
    double fit = room - step * n;
    // The widest caption width c at which every item still fits.
    double cap = 0;
    for (double w : captionW)
        cap = std::max(cap, w);
    // Width of all items when captions are capped at c. Figures are never capped, so total(0) is
    // the sum of the figure widths.
    auto total = [&](double c) {
        double sum = 0;
        for (size_t i = 0; i < items.size(); ++i)
            sum += std::max(valueW[i], std::min(captionW[i], c));
        return sum;
    };
    // Bisects on the cap 30 times, keeping lo as a width that fits. If even total(0) exceeds fit,
    // lo stays 0 and every caption is elided down to its figure's width.
    if (total(cap) > fit) {
        double lo = 0, hi = cap;
        for (int32_t i = 0; i < 30; ++i) {
            double mid = (lo + hi) / 2;
            (total(mid) <= fit ? lo : hi) = mid;
        }
        cap = lo;
    }
    double x = strip.x + dp(ui, kSummaryInsetDp);
    for (size_t i = 0; i < items.size(); ++i) {
        const SummaryItem& item = items[i];
        // Each item is as wide as its figure, or as its caption up to the cap, whichever is wider.
        double w = std::max(valueW[i], std::min(captionW[i], cap));
        Rect box{x, strip.y + (strip.h - dp(ui, kSummaryItemHDp)) / 2, w, dp(ui, kSummaryItemHDp)};
        std::string caption = asciiUpper(item.caption);
        if (captionW[i] > w)
            caption = elideText(state, caption, w, dp(ui, kSummaryCaptionTextDp), TextFace::semibold);
        captionValue(state, box, caption, values[i], item.color);
        // A whole caption gets only the tip. An elided one gets its full caption put in front of
        // the tip, so the hidden words can still be read.
        if (mouseIn(ui, box))
            tooltip(ui,
                caption == asciiUpper(item.caption) ? std::string(item.tip)
                                                    : std::string(item.caption) + ": " + item.tip,
                box);
        // The rule sits in the middle of the gap, half a step after the item. The last item also
        // gets a rule.
        x += w + step / 2;
        fillRect(*state.renderer,
            {x, strip.y + (strip.h - dp(ui, kSummaryRuleHDp)) / 2, hairline(ui), dp(ui, kSummaryRuleHDp)},
            t.base[slotShadeStrong]);
        x += step / 2;
    }
    return x;
}

}  // namespace

// Switches the view and stores its name in the settings. If a day is focused, it is selected again
// so that the new view shows it.
void showCalendarView(AppState& state, CalendarView view)
{
    state.view = view;
    state.settings.view = calendarViewName(state.view);
    if (state.focusedDayValid)
        selectDate(state, state.focusedDay.year, state.focusedDay.month, state.focusedDay.day);
    state.redrawRequested = true;
}

// Spans startOfWeek to six days later. The month of the last day is named only when it differs
// from the first, and only the last day's year appears, so a week across a new year shows the
// later year.
std::string weekTitle(Date day)
{
    Date first = startOfWeek(day);
    Date last = addDays(first, 6);
    std::string s = shortMonthName(first.month);
    s += ' ';
    s += std::to_string(first.day);
    s += " \u2013 ";
    if (first.month != last.month) {
        s += shortMonthName(last.month);
        s += ' ';
    }
    s += std::to_string(last.day);
    s += ", ";
    s += std::to_string(last.year);
    return s;
}

// The full title: a long date, the week range, or monthTitle.
std::string calendarTitle(const AppState& state)
{
    if (state.view == viewDay)
        return longDate(state.selectedDate);
    if (state.view == viewWeek)
        return weekTitle(state.selectedDate);
    return monthTitle(state);
}

// Computes the rectangles and texts for every toolbar control. Nothing is drawn here;
// drawCalendarToolbar calls it again after a view change.
ToolbarLayout toolbarLayout(const AppState& state, const Rect& rect)
{
    ToolbarLayout at;
    // The controls' top, centring them in the first row.
    double cy = rect.y + (dp(state, kFirstRowDp) - dp(state, kControlDp)) / 2;
    double side = dp(state, kSideDp), gap = dp(state, kGapDp);
    // An account's name may be of any length (a snapshot brings whatever it
    // holds). A label wider than the whole toolbar takes two rows and is
    // elided to the least width or a third of the row, however long it is,
    // so only its head is kept and measured.
    double labelSize = dp(state, kSwitcherLabelTextDp);
    at.switcherLabel = textHead(state, accountFilterLabel(state, selectedAccountId(state)),
        rect.w + dp(state, kSwitcherLeastDp), labelSize, TextFace::semibold);
    at.switcherAmount = balanceToday(state);
    at.switcherFigure = formatMoney(at.switcherAmount);
    // The switcher needs the wider of its two lines, plus padding and chevron.
    double switcherNeed =
        std::max(measureText(state, at.switcherLabel, labelSize, TextFace::semibold),
            measureText(state, at.switcherFigure, dp(state, kSwitcherFigureTextDp), TextFace::monoSemibold))
        + dp(state, kSwitcherChromeDp);
    double addW = measureText(state, "Add", dp(state, kAddTextDp), TextFace::semibold) + dp(state, kAddChromeDp);
    double todayW = measureText(state, "Today", dp(state, kTodayTextDp), TextFace::semibold) + dp(state, kTodayPadDp);
    // Arrows, gaps and Today around a title of width w.
    auto navWidth = [&](double w) {
        return dp(state, kTitleLeftDp) + w + dp(state, kTitlePadDp + kNavGapDp + kArrowDp + kNavGapDp) + todayW;
    };
    auto titleWidth = [&](const std::string& t) {
        return measureText(state, t, dp(state, kTitleTextDp), TextFace::bold);
    };
    double searchLeast = searchFieldLeast(state);

    // One row when it holds the longest of the three views' titles, so that
    // switching views never moves the bands.
    double longest = std::max({titleWidth(monthTitle(state)), titleWidth(weekTitle(state.selectedDate)),
        titleWidth(longDate(state.selectedDate))});
    // The first row's width with every control at its least size: margins, switcher, nav group at
    // the longest title, search at its least width, view switch and Add.
    double oneRow = side + switcherNeed + dp(state, kSwitcherGapDp) + navWidth(longest) + dp(state, kSpaceBase)
        + searchLeast + gap + dp(state, kViewSwitchDp) + gap + addW + side;
    at.twoRows = rect.w < oneRow;
    at.height = dp(state, kFirstRowDp) + (at.twoRows ? dp(state, kSecondRowDp) : 0);

    double sw = switcherNeed;
    // In two rows the switcher is narrowed only when its content is wider than the cap. For
    // example, at 800px the cap is max(120dp, 240); a 300 need is cut to 240 and its label elided.
    if (at.twoRows)
        sw = std::min(sw, std::max(dp(state, kSwitcherLeastDp), rect.w * 0.3));
    at.switcher = {
        rect.x + side, rect.y + (dp(state, kFirstRowDp) - dp(state, kSwitcherHDp)) / 2, sw, dp(state, kSwitcherHDp)};
    // Elided to the same text width that drawAccountSwitcherButton draws into.
    if (sw < switcherNeed)
        at.switcherLabel = elideText(state, at.switcherLabel, sw - dp(state, kSwitcherPadDp + kSwitcherTextEndDp),
            dp(state, kSwitcherLabelTextDp), TextFace::semibold);
    at.add = {rect.x + rect.w - side - addW, cy, addW, dp(state, kControlDp)};
    double switcherRight = at.switcher.x + at.switcher.w;
    // Nothing in the nav group may start left of this.
    double least = switcherRight + dp(state, kSwitcherGapDp);

    // The nav group sits in the middle of the room between the switcher and
    // whatever follows it on the first row.
    double rowEnd;
    if (at.twoRows) {
        double y2 = rect.y + dp(state, kFirstRowDp);
        // In two rows the second row holds the view switch on the left and the search field on the
        // right, and the first row ends just before Add.
        at.views = {rect.x + side, y2, dp(state, kViewSwitchDp), dp(state, kControlDp)};
        double searchW =
            std::clamp(rect.w - 2 * side - dp(state, kViewSwitchDp) - gap, 0.0, dp(state, kSearchRowMaxDp));
        at.search = {rect.x + rect.w - side - searchW, y2, searchW, dp(state, kControlDp)};
        rowEnd = at.add.x - dp(state, kSpaceBase);
    } else {
        at.views = {at.add.x - gap - dp(state, kViewSwitchDp), cy, dp(state, kViewSwitchDp), dp(state, kControlDp)};
        // In one row, search takes what remains after the view switch and a nav group sized for
        // the longest title. The upper bound is kept at or above searchLeast so that the clamp's
        // bounds stay in order.
        double room = at.views.x - gap - least - navWidth(longest) - dp(state, kSpaceBase);
        double searchW = std::clamp(room, searchLeast, std::max(searchLeast, dp(state, kSearchMaxDp)));
        at.search = {at.views.x - gap - searchW, cy, searchW, dp(state, kControlDp)};
        rowEnd = at.search.x - dp(state, kSpaceBase);
    }

    // The title takes its full form, else a short one, else an ellipsis.
    std::string full = calendarTitle(state);
    // Width left for title text between the switcher and the row's end, after the arrows, gaps and
    // Today; never negative.
    double titleRoom = std::max(0.0, rowEnd - least - navWidth(0));
    double titleW = titleWidth(full);
    at.titleText = full;
    if (titleW > titleRoom) {
        at.titleText = shortCalendarTitle(state);
        titleW = titleWidth(at.titleText);
        if (titleW > titleRoom) {
            at.titleText = elideText(state, at.titleText, titleRoom, dp(state, kTitleTextDp), TextFace::bold);
            titleW = titleRoom;
        }
    }
    // The title's box adds its hover padding, while m counts the text width once together with
    // that same padding.
    titleW += dp(state, kTitlePadDp);
    double m = navWidth(titleW - dp(state, kTitlePadDp));
    // Centres the group between the switcher's right edge and rowEnd plus kSpaceBase. If the group
    // then overruns rowEnd it moves left, but never past least. Example: with switcherRight 200,
    // rowEnd 800, kSpaceBase 8 and m 300, gx is 354.
    double gx = std::max((switcherRight + rowEnd + dp(state, kSpaceBase)) / 2 - m / 2, least);
    if (gx + m > rowEnd)
        gx = std::max(rowEnd - m, least);
    // The arrows drop 1dp and Today drops 3dp against the title's top so that all of them line up
    // visually.
    at.prev = {gx, cy + dp(state, kArrowDropDp), dp(state, kArrowDp), dp(state, kArrowDp)};
    at.title = {gx + dp(state, kTitleLeftDp), cy, titleW, dp(state, kControlDp)};
    at.next = {at.title.x + at.title.w + dp(state, kNavGapDp), cy + dp(state, kArrowDropDp), dp(state, kArrowDp),
        dp(state, kArrowDp)};
    at.today = {
        at.next.x + at.next.w + dp(state, kNavGapDp), cy + dp(state, kTodayDropDp), todayW, dp(state, kTodayHDp)};
    return at;
}

// Paints the tinted band and its bottom hairline, then the controls from one layout, in this
// order: Add, view switch, search, navigation, switcher.
void drawCalendarToolbar(AppState& state, const Rect& rect)
{
    UiContext& ui = *state.ui;
    const Theme& t = ui.theme;
    Renderer& r = *state.renderer;
    fillRect(r, rect, tintColor(t, 1));
    double line = hairline(state);
    fillRect(r, {rect.x, rect.y + rect.h - line, rect.w, line}, t.base[slotShadeStrong]);
    ToolbarLayout at = toolbarLayout(state, rect);

    if (button(state, "tb-add", "Add", at.add, {.style = buttonPrimary, .icon = "add"})) {
        // A new expense goes on the focused day, or on today when no day is focused.
        Date day = state.focusedDayValid ? state.focusedDay : state.todayDate;
        openAddTransaction(state, txExpense, day);
    }
    registerTourAnchor(state, tourAnchorAdd, at.add);

    int32_t view = state.view;
    if (segmentedControl(state, "tb-view", view, {"Month", "Week", "Day"}, at.views)) {
        // Clamps the index to the views before casting. The layout is then rebuilt so the title
        // and nav group match the new view in this same frame.
        showCalendarView(state, CalendarView(std::clamp(view, int32_t(viewMonth), int32_t(viewDay))));
        at = toolbarLayout(state, rect);  // the new view's title
    }
    registerTourAnchor(state, tourAnchorViews, at.views);

    drawSearchField(state, at.search);
    drawPeriodNavigation(state, at);
    drawAccountSwitcherButton(state, at);
}

// The text the popover searches for, taken through liveText for the "tb-search" field together
// with the committed search text.
std::string searchPopoverText(AppState& state) { return liveText(*state.ui, "tb-search", typedSearch(state).text); }

// Returns the cached hits when the budget object, its change count, the text, the account, the
// shown month and today all match. Otherwise it searches again, stores these keys, and counts the
// run in runs.
const SearchPopoverCache& searchPopoverHits(AppState& state, const std::string& text)
{
    SearchPopoverCache& c = popoverCache(state);
    const LocalStore& store = *state.store;
    int64_t account = selectedAccountId(state);
    if (c.budget == store.budget.get() && c.revision == store.change_count && c.text == text && c.accountId == account
        && c.month == state.shownMonth && c.today == state.todayDate)
        return c;
    SearchFilter f;
    f.text = text;
    f.accountId = account;
    Date first = firstOfMonth(state.shownMonth.year, state.shownMonth.month);
    // The search covers 25 months: the shown month, the 12 before it, and the 12 after, up to the
    // first of the 13th month after.
    f.from = addMonths(first, -12);
    f.to = addMonths(first, 13);
    const SearchHits hits = searchOccurrences(storeProjection(store), f, state.todayDate);
    c.count = hits.size();
    // Only the first kPopoverRows hits are kept for display; count keeps the full total for the
    // footer.
    c.rows.assign(hits.begin(), hits.begin() + ptrdiff_t(std::min(hits.size(), kPopoverRows)));
    c.budget = store.budget.get();
    c.revision = store.change_count;
    c.text = text;
    c.accountId = account;
    c.month = state.shownMonth;
    c.today = state.todayDate;
    c.runs += 1;
    return c;
}

// Above the row limit the footer shows the shown count and the total, and points to the Search
// page; otherwise "1 match" or "n matches", so zero reads "0 matches".
std::string searchPopoverFooter(size_t count)
{
    if (count > kPopoverRows)
        return std::to_string(kPopoverRows) + " of " + std::to_string(count) + " matches \u00b7 see Search for all";
    return std::to_string(count) + (count == 1 ? " match" : " matches");
}

// Draws only while the "searchpop" popup is open. It lists the cached hits, and a click on one
// selects that occurrence's day.
void drawSearchPopover(AppState& state, const Rect& anchor)
{
    UiContext& ui = *state.ui;
    if (!isPopupOpen(ui, widgetId(ui, "searchpop")))
        return;
    const Theme& t = ui.theme;
    const SearchPopoverCache& hits = searchPopoverHits(state, searchPopoverText(state));
    size_t k = hits.rows.size();
    // Height in dp, for at least one row so the empty message has space: rows × 50, plus 12 and 26
    // for padding and footer. For example, 3 hits give 188dp.
    double height = double(std::max<size_t>(k, 1)) * kRowDp + 12 + 26;
    // The panel is at least 360dp wide, or the field's width when that is wider.
    double width = std::max(dp(state, kPopoverLeastWDp), anchor.w);
    Rect panel = placePopover(state, anchor, width, dp(state, height));
    int32_t layer = beginPopover(state, panel);
    keepPopupOpenOver(ui, anchor);  // a click on the field or its clear button acts
    double pad = dp(state, kSpaceBase);
    Rect content{panel.x + pad, panel.y + pad, panel.w - 2 * pad, panel.h - 2 * pad};
    double y = content.y + dp(state, kSpaceSmall);
    // The empty message takes a row's space, so the footer stays below it.
    if (k == 0) {
        drawText(state, "No transactions match",
            {content.x + dp(state, kPopoverTextInsetDp), y, content.w, dp(state, kRowDp)},
            {.size = dp(state, kPopoverMessageTextDp), .color = t.base[slotTextSecondary]});
        y += dp(state, kRowDp);
    }
    const Budget& b = *state.store->budget;
    for (size_t i = 0; i < k; ++i) {
        const SearchHit& hit = hits.rows[i];
        const Transaction& tx = *hit.transaction;
        Rect row{content.x, y, content.w, dp(state, kRowDp)};
        // Widget ids go by row index, so a row's hover state follows its position in the list.
        InteractResult res = pressable(state, "sr-" + std::to_string(i), row,
            {.radius = dp(state, kHoverRadiusDp), .hoverFill = t.base[slotHover]});
        Rect badge{
            row.x + dp(state, kSpaceBase), row.y + dp(state, kBadgeTopDp), dp(state, kBadgeDp), dp(state, kBadgeDp)};
        iconBadge(state, tx.icon_id, transactionIconKey(b, tx), categoryColor(state, tx.category), badge);
        // The room left for a hit's texts after the badge, gaps and amount column; never negative.
        double textW = std::max(0.0, row.w - dp(state, kHitChromeWDp));
        drawText(state, elideText(state, tx.description, textW, dp(state, kHitTitleTextDp), TextFace::semibold),
            {row.x + dp(state, kHitTextLeftDp), row.y + dp(state, kHitTitleTopDp), textW, dp(state, kHitTitleHDp)},
            {.size = dp(state, kHitTitleTextDp), .color = t.base[slotText], .face = TextFace::semibold});
        std::string sub = shortDate(hit.date);
        // The subtitle joins the date, the head of the category and the recurrence rule with
        // middle dots, then the whole line is elided to fit.
        if (!tx.category.empty()) {
            sub += " \u00b7 ";
            sub += textHead(state, tx.category, textW, dp(state, kPopoverNoteTextDp), TextFace::regular);
        }
        if (tx.is_recurring) {
            sub += " \u00b7 ";
            sub += describeRule(tx.recurring_period);
        }
        drawText(state, elideText(state, sub, textW, dp(state, kPopoverNoteTextDp), TextFace::regular),
            {row.x + dp(state, kHitTextLeftDp), row.y + dp(state, kHitSubTopDp), textW, dp(state, kHitSubHDp)},
            {.size = dp(state, kPopoverNoteTextDp), .color = t.base[slotTextTertiary]});
        drawText(state, formatMoney(hit.amount),
            {row.x + row.w - dp(state, kHitAmountRightDp), row.y, dp(state, kHitAmountWDp), row.h},
            {.size = dp(state, kHitAmountTextDp),
                .color = hit.amount > 0 ? t.base[slotSuccess] : t.base[slotTextSecondary],
                .align = TextAlign::right,
                .face = TextFace::monoSemibold});
        // A hit selects its date and occurrence (transaction id, adjustment id, date), focuses
        // that day and closes the popover.
        if (res.clicked) {
            Date d = hit.date;
            selectDate(state, d.year, d.month, d.day);
            state.selectedOccurrence = {tx.id, hit.adjustmentId(), d, true};
            state.focusedDay = d;
            state.focusedDayValid = true;
            closePopup(ui);
            state.redrawRequested = true;
        }
        y += dp(state, kRowDp);
    }
    drawText(state, searchPopoverFooter(hits.count),
        {content.x + dp(state, kPopoverTextInsetDp), y + dp(state, kFooterTopDp),
            content.w - 2 * dp(state, kPopoverTextInsetDp), dp(state, kFooterHDp)},
        {.size = dp(state, kPopoverNoteTextDp), .color = t.base[slotTextTertiary]});
    endPopover(state, layer);
}

// The bar turns to the danger colour once more than 90% is spent: 0.95 is danger, 0.9 stays
// accent.
Color spendingBarColor(const Theme& theme, double ratio)
{
    return ratio > 0.9 ? theme.base[slotDanger] : theme.base[slotAccent];
}

// Draws the shown month's figures for the selected account from monthFigures, then a
// spent-of-planned bar when there is room to its right.
void drawMonthSummary(AppState& state, const Rect& rect)
{
    UiContext& ui = *state.ui;
    const Theme& t = ui.theme;
    Renderer& r = *state.renderer;
    registerTourAnchor(state, tourAnchorSummary, rect);
    fillRect(r, rect, tintColor(t, 2));
    double line = hairline(state);
    fillRect(r, {rect.x, rect.y + rect.h - line, rect.w, line}, t.base[slotShadeStrong]);
    Date first = firstOfMonth(state.shownMonth.year, state.shownMonth.month);
    const BalanceSummary& s = monthFigures(state, first, selectedAccountId(state)).summary;

    double itemTop = rect.y + (rect.h - dp(state, kSummaryItemHDp)) / 2;
    double x = drawSummaryItems(state, rect,
        {{"Opening balance", s.opening, amountColor(state, s.opening, 0),
             "The balance the month starts with \u2014 carried into the 1st, before that day's transactions."},
            {"Income", s.income, t.base[slotSuccess], "All income dated in this calendar month."},
            {"Expenses", s.expense, t.base[slotDanger], "All expenses dated in this calendar month."},
            {"Net this month", s.net, amountColor(state, s.net, 0), "This month's income minus expenses."},
            {"Projected end balance", s.closing, amountColor(state, s.closing, 0),
                "End-of-day balance on the last day of the month (reflects any manual balance anchors)."}});
    // x lies past the last separator, so the bar never crowds it.
    double barX = rect.x + rect.w - dp(state, 20 + kBarDp);
    if (x >= barX)
        return;
    double barW = dp(state, kBarDp);
    // Without hasSpentShare the bar shows an empty track under "No expenses planned".
    std::string caption = s.hasSpentShare
        ? "Spent " + formatMoney(s.expenseToDate) + " of " + formatMoney(s.expense) + " planned"
        : std::string("No expenses planned");
    drawText(state, caption, {barX, itemTop + dp(state, kBarCaptionTopDp), barW, dp(state, kBarCaptionHDp)},
        {.size = dp(state, kBarCaptionTextDp), .color = t.base[slotTextSecondary], .face = TextFace::medium});
    Rect track{barX, itemTop + dp(state, kBarTrackTopDp), barW, dp(state, kBarTrackHDp)};
    fillRoundRect(r, track, dp(state, kBarTrackRadiusDp), t.base[slotBackgroundDeep]);
    // The fill is clamped to the track, and is drawn only for a positive share.
    double ratio = s.hasSpentShare ? std::clamp(s.spentShare, 0.0, 1.0) : 0.0;
    if (ratio > 0)
        fillRoundRect(
            r, {track.x, track.y, barW * ratio, track.h}, dp(state, kBarTrackRadiusDp), spendingBarColor(t, ratio));
}

}  // namespace qm
