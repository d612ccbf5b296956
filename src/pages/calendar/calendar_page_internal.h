#pragma once
// The pieces of the calendar page, each drawn in the rectangle the page
// gives it, and the menus and shortcuts that run after the view in both
// layouts.
#include <vector>

#include "app/app_state.h"
#include "model/ledger.h"

namespace qm {

void drawCalendarToolbar(AppState& state, const Rect& rect);
void drawMonthSummary(AppState& state, const Rect& rect);
// columnsWidth: the width of the grid's columns under it, which the grid's
// scroll bar may narrow.
void drawWeekdayHeader(AppState& state, const Rect& rect, bool fullNames, double columnsWidth);
// weekMode: one row of seven taller tiles.
// Returns the width its columns take.
double drawCalendarGrid(AppState& state, const Rect& rect, const LedgerWeeks& rows, bool weekMode);
void drawDayView(AppState& state, const Rect& rect);
// Inside a month grid that scrolls in `area`: brings the focused day's `cell`
// into view once each time another day is focused.
void keepFocusedDayInView(AppState& state, const Rect& cell, const Rect& area);
void drawNarrowCalendar(AppState& state, const Rect& rect);
void drawDayMenu(AppState& state);
void drawTransactionMenu(AppState& state);
void handleCalendarShortcuts(AppState& state);
// Month, week or day around the focused day: the view switch and its keys.
void showCalendarView(AppState& state, CalendarView view);

}  // namespace qm
