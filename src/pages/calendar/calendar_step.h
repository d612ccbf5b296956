#pragma once
// Stepping the narrow calendar one period back or forward from the day it
// shows, as its arrows do.
#include <cstdint>

#include "app/app_state.h"

namespace qm {

// One day or one week from the reference day in the day and week views
// (the shown month follows the day); one month from the first of the
// shown month in the month view.
void stepCalendar(AppState& state, Date reference, CalendarView view, int32_t n);

}  // namespace qm
