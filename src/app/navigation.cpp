/*
 * Moves the calendar, the page and the tour within AppState, and each change sets redrawRequested.
 * Month moves keep the selected day number but clamp it to the target month through clampedDay.
 * Day and week moves shift the selected date and let the shown month follow it. Page switches
 * record the page to return to and reset framesOnPage, which isPageActive reads. The account
 * helpers read the open budget in state.store.
 */
#include "app/navigation.h"

#include <algorithm>

#include "app/budget_io.h"
#include "app/demo_data.h"
#include "model/balances.h"
#include "model/transaction_edits.h"
#include "ui/hit_test.h"

namespace qm {

namespace {

// A day past the month's end falls to its last day, and one below 1 falls to the 1st: the 31st in
// a 30-day month becomes the 30th.
Date clampedDay(int32_t year, int32_t month, int32_t day)
{
    return date(year, month, std::clamp(day, 1, daysInMonth(year, month)));
}

}  // namespace

void selectDate(AppState& state, int32_t year, int32_t month, int32_t day)
{
    // The date is taken as given, with no clamping, and the shown month follows it.
    state.selectedDate = date(year, month, day);
    state.shownMonth = {year, month};
    state.redrawRequested = true;
}

void selectDay(AppState& state, int32_t year, int32_t month, int32_t day)
{
    state.focusedDay = date(year, month, day);
    state.focusedDayValid = true;
    state.selectedOccurrence = {};
    state.redrawRequested = true;
}

void showMonth(AppState& state, int32_t year, int32_t month)
{
    state.shownMonth = {year, month};
    state.selectedDate = clampedDay(year, month, state.selectedDate.day);
    state.redrawRequested = true;
}

void goToToday(AppState& state)
{
    state.selectedDate = state.todayDate;
    state.shownMonth = {state.todayDate.year, state.todayDate.month};
    state.redrawRequested = true;
}

void shiftCalendar(AppState& state, int32_t n)
{
    if (state.view == viewMonth) {
        // Steps from the 1st so the month arithmetic never lands in a short month; the day is
        // clamped afterwards. From January 31 with n = 1 this gives February 1st, then day 31
        // clamps to 28 or 29.
        Date first = addMonths(firstOfMonth(state.shownMonth.year, state.shownMonth.month), n);
        state.shownMonth = {first.year, first.month};
        state.selectedDate = clampedDay(first.year, first.month, state.selectedDate.day);
    } else {
        // The week view steps 7 days per unit, widened to 64 bits before the multiply; the day
        // view steps one day per unit.
        int64_t days = state.view == viewWeek ? int64_t(7) * n : n;
        state.selectedDate = addDays(state.selectedDate, days);
        state.shownMonth = {state.selectedDate.year, state.selectedDate.month};
    }
    state.redrawRequested = true;
}

std::string monthTitle(const AppState& state)
{
    return monthName(state.shownMonth.month) + " " + std::to_string(state.shownMonth.year);
}

OccurrenceRef occurrenceKey(const LedgerEntry& entry)
{
    // The key pairs the transaction id with its adjustment id and date, so separate occurrences of
    // one transaction stay distinct; the final true marks the reference as set.
    return {entry.transaction->id, entry.adjustmentId, entry.date, true};
}

void selectOccurrence(AppState& state, const LedgerEntry& entry)
{
    state.selectedOccurrence = occurrenceKey(entry);
    state.focusedDay = entry.date;
    state.focusedDayValid = true;
    state.redrawRequested = true;
}

std::string calendarViewName(CalendarView view)
{
    // Month breaks out of the switch to the return after it, so an unlisted value also reads as
    // month.
    switch (view) {
    case viewWeek:
        return "week";
    case viewDay:
        return "day";
    case viewMonth:
        break;
    }
    return "month";
}

std::string pageKindName(PageKind page) { return std::string(pageRow(page).name); }

void showPage(AppState& state, PageKind page)
{
    // Goes through pageRow, so pageCount or an out-of-range kind lands on the calendar.
    state.page = pageRow(page).kind;
    state.framesOnPage = 0;
    state.redrawRequested = true;
}

void switchPage(AppState& state, PageKind page)
{
    if (page == state.page)
        return;
    // Help and Account never become the return page, so previousPage keeps the page from before
    // them.
    if (state.page != pageHelp && state.page != pageAccount)
        state.previousPage = state.page;
    showPage(state, page);
    closePopup(*state.ui);
}

// True only while framesOnPage is still 0, as showPage or startTour left it.
bool isPageActive(const AppState& state, PageKind page) { return state.page == page && state.framesOnPage == 0; }

void startTour(AppState& state, int32_t step)
{
    state.tourStep = step;
    state.page = pageCalendar;
    state.framesOnPage = 0;
    state.redrawRequested = true;
    if (step > 0)
        bringTourRecords(state);
}

void bringTourRecords(AppState& state)
{
    // Makes repeat calls do nothing: the budget is not saved again and the calendar stays where it
    // is.
    if (hasDemoData(*state.store))
        return;
    const Date today = state.todayDate;
    loadDemoData(*state.store, today.year, today.month, today.day);
    saveBudget(state);
    goToToday(state);
    selectDay(state, today.year, today.month, today.day);
}

void registerTourAnchor(AppState& state, TourAnchor anchor, const Rect& rect)
{
    // A negative tourStep means no tour runs, and the stored anchors are left as they were.
    if (state.tourStep < 0)
        return;
    state.tourAnchors[anchor] = rect;
}

int64_t selectedAccountId(const AppState& state)
{
    const Budget& b = *state.store->budget;
    // The stored selection passes through validAccountId before use; the helpers below treat 0 as
    // all accounts.
    return validAccountId(b, b.user.selected_account_id);
}

std::string_view accountFilterLabel(const AppState& state, int64_t accountId)
{
    if (accountId == 0)
        return "All accounts";
    std::optional<size_t> at = findAccount(*state.store->budget, accountId);
    // An id not found in the budget also reads as all accounts; the returned view points into the
    // account's name string.
    return at ? std::string_view(state.store->budget->accounts[*at].name) : "All accounts";
}

bool showsAccountBadge(const AppState& state, const Transaction& transaction)
{
    // A transfer's account badge shows only when no single account is selected.
    return isTransfer(transaction) && selectedAccountId(state) == 0;
}

}  // namespace qm
