/*
 * Exercises the Account page's OFX export section: the From and To range it proposes from today, a
 * refused date holding back the download, saving with a success or error toast, and a file that
 * the app's own import reads back. SectionHarness draws only the section each frame, in a layout
 * at (20, 20) that is 600 wide, with today fixed. Each test therefore sets dates, runs frames and
 * clicks widgets by id.
 */
#include "pages/account/ofx_export_section.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "app/file_dialog.h"
#include "app/page_draw_harness.h"
#include "core/files.h"
#include "model/export_fixtures.h"
#include "model/transaction_edits.h"
#include "pages/account/account_page.h"
#include "pages/import/import_commit.h"
#include "pages/import/import_wizard.h"
#include "platform/keys.h"
#include "ui/layout.h"

namespace qm {
namespace {

using testing::oneOff;
using testing::series;

struct SectionHarness : testing::PageDrawHarness {
    explicit SectionHarness(Date today)
        : PageDrawHarness(900, 600)
    {
        start();
        state().todayDate = today;
        page = [this] {
            pushLayout(ui(), {20, 20, 600, 0});
            drawOfxExportSection(state());
            popLayout(ui());
        };
    }
};

TEST(OfxExportSection, RangeNameAndOrder)
{
    struct Case {
        Date today;
        const char* from;
        const char* to;
    };
    // From is the first of today's month and To is the last day of the third month after it: Dec 7
    // gives Dec 1 to Mar 31, and Nov 30 gives Nov 1 to Feb 28.
    for (const Case& c :
        {Case{{2026, 12, 7}, "2026-12-01", "2027-03-31"}, Case{{2026, 11, 30}, "2026-11-01", "2027-02-28"}}) {
        SectionHarness h(c.today);
        h.frame();
        EXPECT_EQ(formatIso(accountPageState(h.state()).ofxFrom), c.from);
        EXPECT_EQ(formatIso(accountPageState(h.state()).ofxTo), c.to);
    }
    SectionHarness h({2026, 12, 7});
    h.frame();
    // Kept once chosen, and "To" follows a later "From".
    accountPageState(h.state()).ofxFrom = Date{2027, 4, 2};
    // Today moves on, yet the chosen From stays; To, which was 2027-03-31 until now, is lifted to
    // match the later From.
    h.state().todayDate = Date{2027, 8, 1};
    h.frame();
    EXPECT_EQ(formatIso(accountPageState(h.state()).ofxTo), "2027-04-02");
    EXPECT_EQ(formatIso(accountPageState(h.state()).ofxFrom), "2027-04-02");
    accountPageState(h.state()).ofxFrom = Date{2027, 1, 15};
    // From is changed with no frame in between, and the file name the dialog proposes carries this
    // new From.
    h.clickWidget("ie-download");
    // The purpose the section opened the dialog with writes the export.
    ASSERT_TRUE(h.state().fileDialogPurpose.save);
    const std::string picked = h.app.dir / "picked.ofx";
    // take is called directly with a path, and the file it writes must hold an OFX root element.
    h.state().fileDialogPurpose.take(h.state(), picked);
    EXPECT_NE(readFile(picked).find("<OFX>"), std::string::npos);
    EXPECT_EQ(fileDialogState(h.state()).fileName, "budget-2027-01-15.ofx");
}

TEST(OfxExportSection, ARefusedDateHoldsTheDownload)
{
    SectionHarness h({2026, 3, 1});
    h.frame();
    // Ctrl+A selects the field's text, so the typed date replaces it.
    h.clickWidget("datetextie-to");
    h.key(keyA, modControl);
    h.frame();
    // This date does not exist and is not written as YYYY-MM-DD, so the click below opens no save
    // dialog and leaves exactly one toast.
    h.type("Feb 30, 2026");
    h.frame();
    h.clickWidget("ie-download");
    EXPECT_FALSE(h.state().fileDialogPurpose.save);
    ASSERT_EQ(h.state().toasts.size(), 1u);
    EXPECT_EQ(h.state().toasts[0].text, "Dates are written as YYYY-MM-DD");
    h.clickWidget("datetextie-to");
    h.key(keyA, modControl);
    h.frame();
    h.type("2026-04-30");
    h.frame();
    // Once To holds a valid date, the same click opens the save dialog and To keeps that date.
    h.clickWidget("ie-download");
    EXPECT_TRUE(h.state().fileDialogPurpose.save);
    EXPECT_EQ(formatIso(accountPageState(h.state()).ofxTo), "2026-04-30");
}

TEST(OfxExportSection, SavesOrSaysWhyNot)
{
    SectionHarness h({2026, 3, 1});
    AppState& s = h.state();
    accountPageState(s).ofxFrom = Date{2026, 3, 1};
    accountPageState(s).ofxTo = Date{2026, 3, 31};
    ASSERT_TRUE(addTransaction(*s.store, oneOff(0, "2026-03-04", -5, "Tea")).ok);
    const std::string good = h.app.dir / "plan.ofx";
    // exportOfxFile writes straight to the path with no dialog, reports it as written, and its
    // toast names only the file, not its folder.
    ExportOutcome ok = exportOfxFile(s, good);
    EXPECT_TRUE(ok.written);
    ASSERT_EQ(s.toasts.size(), 1u);
    EXPECT_EQ(s.toasts[0].text, "Saved plan.ofx");
    EXPECT_NE(readFile(good).find("<NAME>Tea</NAME>"), std::string::npos);

    // This folder does not exist, so the write fails; the reason comes back both in the outcome
    // and in the error toast, and no file is left at the path.
    const std::string bad = h.app.dir / "missing/plan.ofx";
    ExportOutcome failed = exportOfxFile(s, bad);
    EXPECT_FALSE(failed.written);
    EXPECT_FALSE(failed.reason.empty());
    ASSERT_EQ(s.toasts.size(), 2u);
    EXPECT_EQ(s.toasts[1].kind, toastError);
    EXPECT_EQ(s.toasts[1].text, "Could not save the file: " + failed.reason);
    EXPECT_NE(::access(bad.c_str(), F_OK), 0);
}

// What we export, our own import reads back.
TEST(OfxExportSection, RoundTripsThroughTheImport)
{
    SectionHarness h({2026, 1, 1});
    AppState& s = h.state();
    accountPageState(s).ofxFrom = Date{2026, 1, 1};
    accountPageState(s).ofxTo = Date{2026, 3, 31};
    const Transaction oneOffs[] = {oneOff(0, "2026-01-09", -42.1, "Bookshop"), oneOff(0, "2026-02-14", 250, "Refund"),
        oneOff(0, "2026-03-20", -99.99, "Garage repair")};
    for (const Transaction& t : oneOffs)
        ASSERT_TRUE(addTransaction(*s.store, t).ok);
    // A monthly series starting Jan 5 adds three occurrences inside the January to March range.
    ASSERT_TRUE(addTransaction(*s.store, series(0, "nth_1_months", "2026-01-05", -12.99, "Streaming")).ok);
    const std::string path = h.app.dir / "round.ofx";
    ASSERT_TRUE(exportOfxFile(s, path).written);

    // Into its own budget every row is a duplicate, none chosen.
    loadImportFile(s, path);
    finishImportLoad(s);
    ImportWizardState& w = importWizardState(s);
    // Six rows: the three one-offs and the series's three occurrences. Each matches a transaction
    // already in the budget, so none of them is preselected.
    ASSERT_EQ(w.importRows.size(), 6u);
    for (const ImportRow& r : w.importRows) {
        EXPECT_EQ(r.status, importDuplicate) << r.description;
        EXPECT_FALSE(r.selected);
    }

    SectionHarness empty({2026, 1, 1});
    loadImportFile(empty.state(), path);
    finishImportLoad(empty.state());
    commitImport(empty.state());
    const TransactionList& back = empty.state().store->budget->transactions;
    // In a budget with nothing in it, the commit gives four transactions: the series comes back as
    // one recurring transaction with its period and first date, not as three one-offs.
    ASSERT_EQ(back.size(), 4u);
    for (const Transaction& want : oneOffs) {
        bool found = false;
        for (const Transaction& t : back)
            if (t.description == want.description) {
                found = true;
                EXPECT_EQ(formatIso(t.start_date), formatIso(want.start_date));
                EXPECT_DOUBLE_EQ(t.amount, want.amount);
                EXPECT_FALSE(t.is_recurring);
            }
        EXPECT_TRUE(found) << want.description;
    }
    bool seriesFound = false;
    for (const Transaction& t : back)
        if (t.description == "Streaming") {
            seriesFound = true;
            EXPECT_TRUE(t.is_recurring);
            EXPECT_EQ(t.recurring_period, "nth_1_months");
            EXPECT_EQ(formatIso(t.start_date), "2026-01-05");
        }
    EXPECT_TRUE(seriesFound);
}

}  // namespace
}  // namespace qm
