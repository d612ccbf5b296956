/*
 * Fills the page table with the service client's entries, the welcome page's drawer, the account
 * pages, and the photo, export, update dialog and legal page hooks.
 */
#include "pages/service_pages.h"

#include "net/net_services.h"
#include "pages/account/account_page.h"
#include "pages/account/account_photo.h"
#include "pages/account/calendar_export.h"
#include "pages/account/ofx_export_section.h"
#include "pages/updates/update_dialog.h"
#include "pages/welcome/terms.h"
#include "pages/welcome/welcome_page.h"

namespace qm {

void fillServicePageTable(PageTable& table)
{
    // Runs first, so fillAccountPageTable overwrites any entry that both of them set.
    fillNetServiceTable(table);
    table.pages[pageWelcome].draw = drawWelcomePage;
    fillAccountPageTable(table);
    table.handleAccountPhoto = handleAccountPhoto;
    table.exportCalendarFile = exportCalendarFile;
    table.exportOfxFile = exportOfxFile;
    table.setOfxRange = setOfxRange;
    table.drawUpdateDialog = drawUpdateDialog;
    table.decideLegalPage = decideLegalPage;
    table.drawLegalPage = drawLegalPage;
}

}  // namespace qm
