/*
 * Builds the list of views the page sweep visits and draws each one until it is ready. For each
 * row of pageRows, the readied views listed for that row's kind go in, in their listed order. A
 * row with no such view gets one plain view that only shows its page, named by the row's
 * switchName. Both lists are function-local statics built on the first call. visitPageView runs a
 * view's show and draws three frames. For the import review it keeps drawing, with short sleeps,
 * until the wizard's step reaches the review, because the statement is read off the frame loop.
 */
#include "pages/page_views.h"

#include <chrono>
#include <thread>
#include <utility>

#include "app/navigation.h"
#include "app/page_kinds.h"
#include "core/files.h"
#include "pages/help/help_view.h"
#include "pages/import/import_wizard.h"
#include "pages/search/search_page.h"

namespace qm::testing {

namespace {

// A statement whose lines the sample budget partly holds already, with a
// long payee name among them.
constexpr const char* kStatement =
    "OFXHEADER:100\nDATA:OFXSGML\nVERSION:102\n\n<OFX><BANKMSGSRSV1><STMTTRNRS><STMTRS><BANKTRANLIST>\n"
    "<STMTTRN><TRNTYPE>DEBIT<DTPOSTED>20250312<TRNAMT>-4.50<FITID>F1<NAME>Coffee</STMTTRN>\n"
    "<STMTTRN><TRNTYPE>DEBIT<DTPOSTED>20250305<TRNAMT>-1234.56<FITID>F2<NAME>Northern Electric and Gas "
    "Cooperative Monthly Service</STMTTRN>\n"
    "<STMTTRN><TRNTYPE>CREDIT<DTPOSTED>20250309<TRNAMT>2500.00<FITID>F3<NAME>Payroll</STMTTRN>\n"
    "</BANKTRANLIST></STMTRS></STMTTRNRS></BANKMSGSRSV1></OFX>\n";

// The calendar view is set after showPage, so the visit shows the view asked for.
void showCalendar(AppState& s, CalendarView view)
{
    showPage(s, pageCalendar);
    s.view = view;
}

// The views that ready their page first, by the page they show.
const std::vector<std::pair<PageKind, PageView>>& readiedViews()
{
    static const std::vector<std::pair<PageKind, PageView>> views{
        {pageCalendar, {"month", [](PageHarness& h) { showCalendar(*h, viewMonth); }}},
        {pageCalendar, {"week", [](PageHarness& h) { showCalendar(*h, viewWeek); }}},
        {pageCalendar, {"day", [](PageHarness& h) { showCalendar(*h, viewDay); }}},
        {pageSearch,
            {"search",
                [](PageHarness& h) {
                    // The query is in place before the page opens, so the first frames already
                    // draw results for it.
                    searchState(*h).query = "Lunch";
                    showPage(*h, pageSearch);
                }}},
        {pageImport,
            {"import",
                [](PageHarness& h) {
                    // Both import views restart the wizard before showing the page, so each starts
                    // from the wizard's restarted state.
                    restartImportWizard(*h);
                    showPage(*h, pageImport);
                }}},
        {pageImport,
            {"import-review",
                [](PageHarness& h) {
                    restartImportWizard(*h);
                    showPage(*h, pageImport);
                    // The statement is written into the app's directory and handed to the table's
                    // import hook. The read finishes on later frames, and visitPageView waits for
                    // it.
                    const std::string path = h.app.dir / "statement.ofx";
                    writeFileAtomic(path, kStatement);
                    pageTable().loadImportFile(*h, path);
                }}},
        {pageHelp,
            {"help",
                [](PageHarness& h) {
                    // Closed contents, so this view draws the help text and not the contents list.
                    helpView(*h).contentsOpen = false;
                    showPage(*h, pageHelp);
                }}},
        {pageHelp,
            {"help-contents",
                [](PageHarness& h) {
                    // What the narrow page shows instead of the text.
                    helpView(*h).contentsOpen = true;
                    showPage(*h, pageHelp);
                }}},
        {pageAccount,
            {"settings",
                [](PageHarness& h) {
                    // No token, so the page draws as signed out.
                    h->session.token.clear();
                    showPage(*h, pageAccount);
                }}},
        {pageAccount,
            {"account",
                [](PageHarness& h) {
                    // Signed in as far as the page can tell; the network entries
                    // are left out, so nothing is asked of a service.
                    h->session.token = "sweep";
                    h->session.email = "pat@example.com";
                    // Set idle so the page draws no sync in progress.
                    h->syncState = syncIdle;
                    showPage(*h, pageAccount);
                }}},
    };
    return views;
}

}  // namespace

const std::vector<PageView>& everyPageView()
{
    // The lambda is run once to fill the static; later calls return the same vector.
    static const std::vector<PageView> views = [] {
        std::vector<PageView> all;
        for (const PageRow& row : pageRows) {
            // If the size is unchanged after the loop below, this row had no readied view.
            size_t before = all.size();
            for (const auto& [page, view] : readiedViews())
                if (page == row.kind)
                    all.push_back(view);
            // The fallback view captures the kind by value, so it does not depend on the row after
            // this loop.
            if (all.size() == before)
                all.push_back({std::string(row.switchName), [page = row.kind](PageHarness& h) { showPage(*h, page); }});
        }
        return all;
    }();
    return views;
}

bool visitPageView(PageHarness& h, const PageView& view)
{
    view.show(h);
    h.frames(3);
    // Every other view counts as ready after the three frames above.
    if (view.name != "import-review")
        return true;
    // At most 600 rounds of a 5 ms sleep and a frame, about 3 s of sleeping, before giving up.
    for (int i = 0; i < 600 && importWizardState(*h).importStep != importReview; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        h.frame();
    }
    // False only when the wizard never reached the review within those rounds.
    return importWizardState(*h).importStep == importReview;
}

}  // namespace qm::testing
