/*
 * Exports the budget as an iCalendar file, with the date window taken from today's date and the
 * owner label from the app state, through saveExportFile.
 */
#include "pages/account/calendar_export.h"

#include "app/account_state.h"
#include "app/export_file.h"
#include "formats/icalendar.h"

namespace qm {

ExportOutcome exportCalendarFile(AppState& state, const std::string& path)
{
    return saveExportFile(state, path, "the calendar", [&] {
        ExportWindow window = calendarExportWindow(state.todayDate);
        return writeICalendar(*state.store->budget, window.first, window.last, budgetOwnerLabel(state));
    });
}

}  // namespace qm
