/*
 * Steps the calendar n periods from a day: days or weeks in the day and week views, selecting that
 * day and showing its month, otherwise whole months.
 */
#include "pages/calendar/calendar_step.h"

#include "app/navigation.h"

namespace qm {

void stepCalendar(AppState& state, Date reference, CalendarView view, int32_t n)
{
    if (view == viewDay || view == viewWeek) {
        Date day = addDays(reference, view == viewWeek ? 7 * int64_t(n) : n);
        selectDay(state, day.year, day.month, day.day);
        showMonth(state, day.year, day.month);
        return;
    }
    Date first = addMonths(firstOfMonth(state.shownMonth.year, state.shownMonth.month), n);
    showMonth(state, first.year, first.month);
}

}  // namespace qm
