/*
 * Tests the reports page as it is drawn. ReportsHarness builds a window around a chosen content
 * width, pins today and the shown month, and draws only the reports page each frame. Tests then
 * either read back the recorded shapes (cards found by fill and height, dividers by colour and
 * height) or click widgets by id and check reportPage and reportModel. Layout thresholds are
 * checked both directly through reportsPageLayout and through what is drawn. The last test swaps
 * in the real reports entry of the page table and runs an export through the file dialog.
 */
#include "pages/reports/reports_page.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "app/file_dialog.h"
#include "app/page_draw_harness.h"
#include "app/page_table.h"
#include "app/stand_in_pages.h"
#include "core/files.h"
#include "model/export_fixtures.h"
#include "model/record_edits.h"
#include "model/transaction_edits.h"
#include "pages/reports/report_export.h"
#include "pages/reports/report_model.h"
#include "pages/reports/reports_page_internal.h"
#include "platform/keys.h"
#include "platform/render/renderer.h"
#include "ui/widget_id.h"
#include "ui/widget_state.h"

namespace qm {
namespace {

using testing::oneOff;
using testing::PageDrawHarness;
using testing::sameColor;
using testing::series;
using testing::Shape;

// The page alone over the whole view, at a content width of its own: the
// window is the width plus both margins.
struct ReportsHarness : PageDrawHarness {
    // The margins add 56 in the wide layout and 24 in the compact one. A content width of 1180
    // therefore gives a 1236-wide window.
    explicit ReportsHarness(double contentWidth = 1180, bool compact = false, int32_t height = 800)
        : PageDrawHarness(int32_t(contentWidth + (compact ? 24 : 56)), height)
    {
        start();
        state().compact = compact;
        // Today and the shown month are pinned, so ranges and tiles do not depend on the real
        // clock.
        state().todayDate = Date{2026, 3, 15};
        state().shownMonth = {2026, 3};
        state().page = pageReports;
        // The harness draws the reports page into the whole view on each frame.
        page = [this] { drawReportsPage(state(), viewRect()); };
    }
    LocalStore& store() { return *state().store; }
    // Main with a salary and rent, a transfer to Reserve and one purchase.
    void fillBudget(bool recurring = true)
    {
        // An ASSERT here returns only from fillBudget, so the test itself goes on after a failure.
        EditResult main = addAccount(store(), "Main", "checking");
        ASSERT_TRUE(main.ok) << main.error;
        ASSERT_TRUE(addAccount(store(), "Reserve", "savings").ok);
        setSelectedAccount(store(), main.id);
        // Every transaction is put on Main. An ASSERT inside this lambda returns only from the
        // lambda, so the later adds still run.
        auto add = [&](Transaction t, const char* category) {
            t.account = "Main";
            t.category = category;
            ASSERT_TRUE(addTransaction(store(), t).ok);
        };
        if (recurring) {
            add(series(0, "nth_1_months", "2026-01-01", 3000, "Salary"), "Income");
            add(series(0, "nth_1_months", "2026-01-03", -1500, "Rent"), "Housing");
        }
        Transaction move = oneOff(0, "2026-03-10", -200, "Move to savings");
        move.transfer_to_account = "Reserve";
        // The transfer has no category.
        add(move, "");
        add(oneOff(0, "2026-03-14", -45.5, "Groceries"), "Food");
    }
    const Theme& theme() { return ui().theme; }
    // Cards filled in the surface colour with this height, by position.
    std::vector<Rect> cards(double height)
    {
        std::vector<Rect> out;
        // Cards are told apart by height alone, within 0.01.
        for (const Shape& s : withColor(modeRoundRect, theme().base[slotSurface]))
            if (std::fabs(s.rect.h - height) < 0.01)
                out.push_back(s.rect);
        return out;
    }
    // Row dividers of the tables: 1 high, in the border colour, not as wide
    // as the whole card (the header divider is).
    std::vector<Rect> dividers()
    {
        std::vector<Rect> out;
        // Dividers are the flat shapes in the border colour whose bounds are 1 high.
        for (const Shape& s : withColor(modeFlat, theme().base[slotShadeStrong]))
            if (std::fabs(s.bounds.h - 1) < 0.01)
                out.push_back(s.bounds);
        return out;
    }
    void scrollToEnd()
    {
        // The pointer is moved to the view's centre so wheel events reach the page's scroll area.
        // Twenty steps, each followed by a frame, reach the end of the page.
        move(viewRect().w / 2, viewRect().h / 2);
        for (int i = 0; i < 20; ++i) {
            wheel(-20);
            frame();
        }
    }
};

TEST(ReportsPage, RangeStartsAtTheCalendarsMonthAndStepsByMonths)
{
    ReportsHarness h;
    h.state().shownMonth = {2025, 7};
    // Two frames let the page take the shown month, which sets the range to the whole of that
    // month.
    h.frames(2);
    EXPECT_EQ(reportPage(h.state()).from, (Date{2025, 7, 1}));
    EXPECT_EQ(reportPage(h.state()).to, (Date{2025, 7, 31}));
    EXPECT_EQ(reportModel(h.state()).from, (Date{2025, 7, 1}));

    struct Case {
        Date from, to;
        const char* button;
        Date wantFrom, wantTo;
    };
    // Only the month of from matters to a step: a range reaching into September still steps to
    // August. Stepping from January 31 gives February 1 to 28. Steps cross year ends both ways,
    // and Today ignores the range and goes to the pinned month.
    const std::vector<Case> cases = {
        {{2025, 7, 15}, {2025, 9, 20}, "rp-next", {2025, 8, 1}, {2025, 8, 31}},
        {{2025, 7, 15}, {2025, 7, 16}, "rp-prev", {2025, 6, 1}, {2025, 6, 30}},
        {{2025, 1, 31}, {2025, 1, 31}, "rp-next", {2025, 2, 1}, {2025, 2, 28}},
        {{2024, 12, 31}, {2025, 1, 1}, "rp-next", {2025, 1, 1}, {2025, 1, 31}},
        {{2025, 1, 20}, {2025, 1, 21}, "rp-prev", {2024, 12, 1}, {2024, 12, 31}},
        {{2020, 2, 29}, {2020, 3, 1}, "rp-today", {2026, 3, 1}, {2026, 3, 31}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.button) + " from " + formatIso(c.from));
        reportPage(h.state()).from = c.from;
        reportPage(h.state()).to = c.to;
        h.frames(2);
        h.clickWidget(c.button);
        EXPECT_EQ(reportPage(h.state()).from, c.wantFrom);
        EXPECT_EQ(reportPage(h.state()).to, c.wantTo);
        EXPECT_EQ(reportModel(h.state()).to, c.wantTo);
    }
}

TEST(ReportsPage, ToBeforeFromBecomesFromInTheSameFrame)
{
    for (bool compact : {false, true}) {
        SCOPED_TRACE(compact ? "compact" : "wide");
        ReportsHarness h(compact ? 360 : 1180, compact);
        h.frames(2);
        // Typing a To date earlier than From and pressing Enter clamps To to From within the same
        // frame.
        h.clickWidget("datetextrp-to");
        h.key(keyA, modControl);
        h.type("2026-02-10");
        h.frame();
        h.key(keyEnter);
        h.frame();
        EXPECT_EQ(reportPage(h.state()).from, (Date{2026, 3, 1}));
        EXPECT_EQ(reportPage(h.state()).to, (Date{2026, 3, 1}));
    }
}

TEST(ReportsPage, ColumnsAndChartsFollowTheContentWidth)
{
    struct Case {
        double width;
        bool compact;
        int32_t columns;
        bool twoUp;
        bool compactTables;
    };
    // The breakpoints read from the cases: above 900, five tile columns with the charts side by
    // side. At 900 and below, three columns. Below 798, compact tables. The compact flag gives two
    // columns.
    const std::vector<Case> cases = {
        {1180, false, 5, true, false},
        {901, false, 5, true, false},
        {900, false, 3, false, false},
        {798, false, 3, false, false},
        {797, false, 3, false, true},
        {650, false, 3, false, true},
        {366, true, 2, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        ReportsPageLayout l = reportsPageLayout(c.width, c.compact);
        EXPECT_EQ(l.tileColumns, c.columns);
        EXPECT_EQ(l.chartsTwoUp, c.twoUp);
        EXPECT_EQ(l.compactTables, c.compactTables);
    }

    // Read back from what the page draws: tiles of 74, chart cards of 280.
    struct Drawn {
        double width;
        size_t tileColumns, tileRows;
        bool twoUp;
    };
    for (const Drawn& d : std::vector<Drawn>{{901, 5, 2, true}, {900, 3, 3, false}}) {
        SCOPED_TRACE(d.width);
        ReportsHarness h(d.width, false, 1400);
        // With today outside the range, the current-balance tile is dropped, leaving 8 tiles. At
        // 901 that is 5 + 3, two rows. At 900 it is 3 + 3 + 2, three rows.
        h.state().todayDate = Date{2030, 1, 1};  // no current balance: 8 tiles
        h.fillBudget();
        h.frames(2);
        ASSERT_EQ(reportMetrics(reportModel(h.state()).summary).size(), 8u);
        std::set<double> xs, ys;
        std::vector<Shape> tiles;
        for (const Shape& s : h.shapes())
            if ((s.mode == modeRoundRect) && std::fabs(s.rect.h - 74) < 0.01 && s.rect.w > 100) {
                xs.insert(std::round(s.rect.x));
                ys.insert(std::round(s.rect.y));
            }
        EXPECT_EQ(xs.size(), d.tileColumns);
        EXPECT_EQ(ys.size(), d.tileRows);
        std::vector<Rect> charts = h.cards(280);
        ASSERT_EQ(charts.size(), 3u);
        EXPECT_EQ(charts[0].y == charts[1].y, d.twoUp);
        // Side by side, each chart takes half of the width minus a 10 gap. At 901 that is (901 -
        // 10) / 2 = 445.5.
        EXPECT_NEAR(charts[0].w, d.twoUp ? (d.width - 10) / 2 : d.width, 0.01);
        // The balance's area may reach far below its plot, never past its card.
        std::vector<Shape> area = h.withColor(modeFlat, withAlpha(h.theme().base[slotAccent], 0.08));
        ASSERT_FALSE(area.empty());
        for (const Shape& s : area) {
            ASSERT_TRUE(s.clipped);
            EXPECT_LE(s.clip.y + s.clip.h, charts[0].y + charts[0].h + 0.01);
        }
    }
}

TEST(ReportsPage, EmptyStatesAndNineTiles)
{
    ReportsHarness h(1180, false, 2000);
    // With an empty budget and today inside the shown month, the current balance is the ninth
    // tile.
    h.frames(2);
    // Today lies in the range: the current balance makes nine tiles.
    EXPECT_EQ(reportMetrics(reportModel(h.state()).summary).size(), 9u);
    // Without recurring transactions its table is the 80-high empty card.
    EXPECT_TRUE(reportModel(h.state()).recurring.empty());
    std::vector<Rect> empty;
    // The empty recurring table is the only 80-high surface card.
    for (const Shape& s : h.withColor(modeRoundRect, h.theme().base[slotSurface]))
        if (std::fabs(s.rect.h - 80) < 0.01)
            empty.push_back(s.rect);
    ASSERT_EQ(empty.size(), 1u);
    // Both bar charts say they have nothing: no bars of either colour.
    EXPECT_TRUE(h.withColor(modeRoundOutline, h.theme().base[slotSuccess]).empty());
}

TEST(ReportsPage, TablesWideCompactAndTheNarrowCardFallback)
{
    struct Case {
        double width;
        bool compact;
        double rowHeight;
    };
    // Wide tables use 36-high rows. Compact tables use 52-high rows, both below the 798 breakpoint
    // and in the compact layout.
    for (const Case& c : std::vector<Case>{{1180, false, 36}, {900, false, 36}, {797, false, 52}, {366, true, 52}}) {
        SCOPED_TRACE(c.width);
        ReportsHarness h(c.width, c.compact, 4000);
        h.fillBudget();
        h.frames(2);
        const ReportModel& m = reportModel(h.state());
        // The starting balance, salary, rent, the transfer, groceries, closing.
        ASSERT_EQ(m.rows.size(), 6u);
        ASSERT_EQ(m.recurring.size(), 2u);
        // The transfer's account text is its source and destination joined by an arrow. A plain
        // row shows only its own account.
        EXPECT_EQ(reportAccountText(h.state(), m.rows.source(m.rows[3]), 1000, 13), "Main \u2192 Reserve");
        EXPECT_EQ(reportAccountText(h.state(), m.rows.source(m.rows[4]), 1000, 13), "Main");
        EXPECT_TRUE(m.rows.source(m.rows[0]).isBalanceRow && m.rows.source(m.rows[5]).isBalanceRow);
        std::vector<Rect> tables;
        for (const Shape& s : h.withColor(modeRoundRect, h.theme().base[slotSurface]))
            if (std::fabs(s.rect.w - c.width) < 0.01 && std::fabs(s.rect.h - (6 * c.rowHeight + 40)) < 0.01)
                tables.push_back(s.rect);
        ASSERT_EQ(tables.size(), 1u) << "the details table is six rows high";
        // Five dividers between the six rows, one row height apart.
        std::vector<double> ys;
        // The header divider spans the whole card, so requiring a width below c.width - 1 keeps
        // only the five dividers between rows.
        for (const Rect& d : h.dividers())
            if (d.y > tables[0].y && d.y < tables[0].y + tables[0].h && d.w < c.width - 1)
                ys.push_back(d.y);
        ASSERT_EQ(ys.size(), 5u);
        EXPECT_NEAR(ys[1] - ys[0], c.rowHeight, 1);
        // Balance lines have their own background only in the wide rows.
        size_t shaded = h.withColor(modeRoundRect, withAlpha(h.theme().base[slotBackgroundDeep], 0.6)).size();
        EXPECT_EQ(shaded, c.rowHeight == 36 ? 2u : 0u);
    }
}

TEST(ReportsPage, RowsOutOfSightAreNotDrawn)
{
    ReportsHarness h(1180, false, 700);
    for (int i = 0; i < 3; ++i) {
        // Three daily series over a year-long range give about 3 × 365 rows, well above the 1000
        // checked.
        Transaction t = series(0, "nth_1_days", "2026-01-01", -1 - i, "Coffee " + std::to_string(i));
        ASSERT_TRUE(addTransaction(h.store(), t).ok);
    }
    reportPage(h.state()).to = Date{2026, 12, 31};
    reportPage(h.state()).from = Date{2026, 1, 1};
    h.frames(2);
    const size_t rows = reportModel(h.state()).rows.size();
    ASSERT_GT(rows, 1000u);
    // The whole column is measured, a few rows are drawn.
    std::shared_ptr<ScrollState> scroll = scrollState(h.ui(), widgetId(h.ui(), "scrollreportspage"));
    // The content height covers every row at 36 or more, while fewer than 30 dividers are drawn.
    // Rows outside the view are measured but not drawn.
    EXPECT_GT(scroll->contentHeight, double(rows) * 36);
    EXPECT_LT(h.dividers().size(), 30u);
    // At the end of the column, rows are still drawn, but again only a few.
    h.scrollToEnd();
    size_t seen = h.dividers().size();
    EXPECT_GT(seen, 5u);
    EXPECT_LT(seen, 30u);
}

TEST(ReportsPage, ARefusedDateHoldsTheExports)
{
    for (bool compact : {false, true}) {
        SCOPED_TRACE(compact ? "compact" : "wide");
        ReportsHarness h(compact ? 600 : 1180, compact);
        h.frames(2);
        h.clickWidget("datetextrp-from");
        h.key(keyA, modControl);
        h.frame();
        // An impossible date is refused. Neither export then opens the save dialog, and the two
        // clicks together raise a single toast.
        h.type("Feb 30, 2026");
        h.frame();
        for (const char* button : {"rp-pdf", "rp-xlsx"}) {
            h.clickWidget(button);
            EXPECT_FALSE(h.state().fileDialogPurpose.save) << button;
        }
        ASSERT_EQ(h.state().toasts.size(), 1u);
        EXPECT_EQ(h.state().toasts[0].text, "Dates are written as YYYY-MM-DD");
        h.clickWidget("datetextrp-from");
        h.key(keyA, modControl);
        h.frame();
        // Once the date is mended, the PDF button opens the save dialog and the range takes the
        // typed date.
        h.type("2026-03-02");
        h.frame();
        h.clickWidget("rp-pdf");
        EXPECT_TRUE(h.state().fileDialogPurpose.save);
        EXPECT_EQ(formatIso(reportPage(h.state()).from), "2026-03-02");
    }
}

// The whole road: the page's button, the dialog, the shell's dispatch and
// the export's toast.
TEST(ReportsPage, ExportButtonsSaveThroughTheDialog)
{
    ReportsHarness h;
    PageTable table = standInPageTable();
    fillReportPageTable(table);
    setPageTable(std::move(table));
    h.page = {};
    h.fillBudget();
    testing::TempDir out;
    // The dialog opens in the last folder used, which here is a temporary folder.
    h.state().settings.lastDir = out.path();
    h.app.frames(2);
    for (auto [button, ext] :
        std::vector<std::pair<const char*, const char*>>{{"rp-pdf", ".pdf"}, {"rp-xlsx", ".xlsx"}}) {
        SCOPED_TRACE(button);
        h.state().toasts.clear();
        const WidgetRecord* w = h.widget(button);
        ASSERT_NE(w, nullptr);
        h.app.click(w->rect.x + w->rect.w / 2, w->rect.y + w->rect.h / 2);
        h.app.frames(2);
        EXPECT_TRUE(h.state().fileDialogPurpose.save);
        // The suggested name is built from the range's first day and the format's extension.
        EXPECT_EQ(fileDialogState(h.state()).fileName, std::string("budget-report-2026-03-01") + ext);
        EXPECT_EQ(fileDialogState(h.state()).folder, out.path());
        const WidgetRecord* ok = h.widget("file-ok");
        ASSERT_NE(ok, nullptr);
        h.app.frames(30);
        h.app.click(ok->rect.x + ok->rect.w / 2, ok->rect.y + ok->rect.h / 2);
        h.app.frames(2);
        std::string path = out / (std::string("budget-report-2026-03-01") + ext);
        EXPECT_TRUE(isRegularFile(path));
        // The file's first four bytes identify the format that was written.
        EXPECT_EQ(readFile(path).substr(0, 4), ext == std::string(".pdf") ? "%PDF" : "PK\x03\x04");
        ASSERT_EQ(h.state().toasts.size(), 1u);
        EXPECT_EQ(h.state().toasts[0].text, std::string("Saved budget-report-2026-03-01") + ext);
        h.app.frames(30);
    }
    // The empty table is put back so later tests do not draw through this one.
    setPageTable({});
}

}  // namespace
}  // namespace qm
