#include "pages/page_entries.h"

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
    fillSearchPageTable(table);
    table.drawTour = drawTour;
    table.drawTransactionForm = drawTransactionForm;
    addTxFormHooks(table);
    table.drawDialogs = drawDialogs;
    addEditDialogHooks(table);
    table.runConfirmedAction = runConfirmedAction;
    table.openDialogByName = openDialogByName;
}

}  // namespace qm
