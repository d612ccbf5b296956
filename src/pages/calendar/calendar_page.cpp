/*
 * Lays out the desktop calendar from top to bottom: the toolbar, the month summary, then either
 * the day view or the weekday header over the grid. It picks the weeks the grid shows from the
 * store's projection: one week in the week view, the whole month otherwise. drawCalendarPage runs
 * each frame in a fixed order: the narrow or desktop layout first, then the day and transaction
 * menus, then the keys, all under one catch for ValueError. calendarFiguresWork copies what is
 * shown now, so that the work can run later against another projection.
 */
#include "pages/calendar/calendar_page.h"

#include <algorithm>

#include "app/navigation.h"
#include "app/theme_apply.h"
#include "core/errors.h"
#include "model/balances.h"
#include "model/projection.h"
#include "pages/calendar/calendar_page_internal.h"
#include "pages/calendar/calendar_toolbar.h"
#include "pages/calendar/month_figures.h"

namespace qm {

namespace {

constexpr double kSummaryDp = 58;
constexpr double kWeekdayHeaderDp = 30;
constexpr double kFullNamesAboveDp = 900;

// The part of r from top down, clamped so it never starts past r's bottom nor has a negative
// height: with r.y 0, r.h 100 and top 130, y is 100 and h is 0.
Rect below(const Rect& r, double top)
{
    double y = std::min(r.y + top, r.y + r.h);
    return {r.x, y, r.w, std::max(0.0, r.y + r.h - y)};
}

void drawDesktop(AppState& state, const Rect& rect)
{
    CalendarLayout at = calendarLayout(state, rect);
    drawCalendarToolbar(state, at.toolbar);
    drawMonthSummary(state, at.summary);
    if (state.view == viewDay) {
        drawDayView(state, at.view);
        return;
    }
    // The grid is drawn before the header because the header takes the width of the columns the
    // grid reports.
    double columns = drawCalendarGrid(state, at.grid, calendarWeeks(state), state.view == viewWeek);
    drawWeekdayHeader(state, at.weekdayHeader, at.fullWeekdayNames, columns);
}

}  // namespace

CalendarLayout calendarLayout(const AppState& state, const Rect& rect)
{
    CalendarLayout at;
    // The toolbar's height comes from its own layout; the summary's 58 dp are scaled to pixels.
    double toolbar = toolbarLayout(state, rect).height, summary = dp(state, kSummaryDp);
    at.toolbar = {rect.x, rect.y, rect.w, std::min(toolbar, rect.h)};
    Rect rest = below(rect, toolbar);
    at.summary = {rest.x, rest.y, rest.w, std::min(summary, rest.h)};
    at.view = below(rest, summary);
    double header = std::min(dp(state, kWeekdayHeaderDp), at.view.h);
    at.weekdayHeader = {at.view.x, at.view.y, at.view.w, header};
    at.grid = below(at.view, header);
    // Compared in dp, so that the rule does not hang on the scale's rounding.
    double scale = state.ui && state.ui->scale > 0 ? state.ui->scale : 1.0;
    // For example, a 1800 px view at scale 2 is 900 dp, which is not above 900, so the short
    // weekday names are used.
    at.fullWeekdayNames = at.view.w / scale > kFullNamesAboveDp;
    return at;
}

WeekRange weekRange(Date day)
{
    Date first = startOfWeek(day);
    // Seven days in all, from the week's first day through six days later.
    return {first, addDays(first, 6)};
}

namespace {

// What the grid and the month's summary show, apart from the state.
struct CalendarShown {
    // Plain copies of the state's fields, so that a copy outlives the frame without pointing into
    // the AppState.
    CalendarView view = viewMonth;
    Date selectedDate;
    YearMonth month;
    Date today;

    explicit CalendarShown(const AppState& state)
        : view(state.view)
        , selectedDate(state.selectedDate)
        , month(state.shownMonth)
        , today(state.todayDate)
    {
    }
};

LedgerWeeks shownWeeks(const BudgetProjection& p, const CalendarShown& shown, int64_t account)
{
    if (shown.view == viewWeek) {
        WeekRange week = weekRange(shown.selectedDate);
        // The week view's one ledger becomes the only row of the weeks.
        return {sharedLedger(p, week.first, week.last, account, shown.today)};
    }
    return monthWeeks(p, shown.month.year, shown.month.month, account, shown.today);
}

}  // namespace

LedgerWeeks calendarWeeks(const AppState& state)
{
    return shownWeeks(storeProjection(*state.store), CalendarShown(state), selectedAccountId(state));
}

FiguresWork calendarFiguresWork(const AppState& state)
{
    // The lambda holds its own copy of what is shown and reads nothing from the state when it
    // runs.
    return [shown = CalendarShown(state)](const BudgetProjection& p) {
        // The account as the budget being made ready selects it.
        const int64_t account = validAccountId(*p.budget, p.budget->user.selected_account_id);
        // The weeks and the month's figures are worked out against p; neither result is returned.
        shownWeeks(p, shown, account);
        MonthFiguresCache figures;
        workOutMonthFigures(figures, p, firstOfMonth(shown.month.year, shown.month.month), account, shown.today);
    };
}

std::vector<std::vector<DayRow>> calendarRows(const AppState& state) { return copyWeeks(calendarWeeks(state)); }

std::shared_ptr<const Ledger> calendarDay(const AppState& state, Date day)
{
    return sharedLedger(storeProjection(*state.store), day, day, selectedAccountId(state), state.todayDate);
}

void drawCalendarPage(AppState& state, const Rect& rect)
{
    // On the active page with no focused day, today is focused before anything is drawn.
    if (isPageActive(state, pageCalendar) && !state.focusedDayValid)
        selectDay(state, state.todayDate.year, state.todayDate.month, state.todayDate.day);
    try {
        if (state.compact)
            drawNarrowCalendar(state, rect);
        else
            drawDesktop(state, rect);
        // The menus and keys run after the view in either layout.
        drawDayMenu(state);
        drawTransactionMenu(state);
        handleCalendarShortcuts(state);
    } catch (const ValueError&) {
        // A date the calendar cannot reach (a year beyond the date range)
        // ends the page's frame here; the state stays as it was.
    }
}

}  // namespace qm
