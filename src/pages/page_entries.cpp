/*
 * Fills the shell's page table with the pages' draw functions and hooks. fillPageTable hands the
 * table to each page group's filler in turn. The calendar group sets the header bar, the calendar
 * page, the tour, the transaction form, the dialogs and their hooks itself, and fills the search
 * page as well.
 */
#include "pages/page_entries.h"

#include "pages/calendar/calendar_grid.h"
#include "pages/calendar/calendar_page.h"
#include "pages/calendar/calendar_state.h"
#include "pages/editing/editing.h"
#include "pages/editing/txform.h"
#include "pages/header_bar.h"
#include "pages/help/help_page.h"
#include "pages/import/import_page.h"
#include "pages/reports/report_export.h"
#include "pages/search/search_page.h"
#include "pages/service_pages.h"
#include "pages/tour.h"

namespace qm {

void fillPageTable(PageTable& table)
{
    fillCalendarPageTable(table);
    fillHelpPageTable(table);
    fillReportPageTable(table);
    fillImportPageTable(table);
    fillServicePageTable(table);
}

void fillCalendarPageTable(PageTable& table)
{
    table.drawHeaderBar = drawHeaderBar;
    table.pages[pageCalendar].draw = drawCalendarPage;
    addCalendarHooks(table);
    // The search page is filled with this group, so a caller that fills only the calendar group
    // still gets search.
    fillSearchPageTable(table);
    table.drawTour = drawTour;
    // The shell calls this every frame after the page: a drag the grid did
    // not look after in it ends there.
    table.drawTransactionForm = [](AppState& state) {
        // The drag is settled before the form is drawn, so the form draws with any leftover drag
        // already ended.
        settleDrag(state);
        drawTransactionForm(state);
    };
    addTxFormHooks(table);
    table.drawDialogs = drawDialogs;
    addEditDialogHooks(table);
    table.runConfirmedAction = runConfirmedAction;
    table.openDialogByName = openDialogByName;
}

}  // namespace qm
