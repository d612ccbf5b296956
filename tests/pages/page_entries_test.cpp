// The page table as the program fills it: a page whose row has no draw
// shows blank without a word, and a record whose hook was never added keeps
// what it held of the budget that was open before.
#include <gtest/gtest.h>

#include "app/budget_io.h"
#include "app/page_kinds.h"
#include "pages/calendar/calendar_state.h"
#include "pages/page_entries.h"
#include "pages/page_harness.h"
#include "pages/reports/report_model.h"
#include "pages/sample_budget.h"
#include "pages/search/search_page.h"

namespace qm {
namespace {

TEST(PageEntries, EveryPageHasItsDraw)
{
    PageTable table;
    fillPageTable(table);
    for (const PageRow& row : pageRows)
        EXPECT_TRUE(table.pages[row.kind].draw) << row.name;
}

TEST(PageEntries, AnotherBudgetReachesEveryPagesRecord)
{
    testing::PageHarness h(1280, 820, {}, testing::PageHarness::programEntries);
    testing::addSampleBudget(*h);
    const OccurrenceRef held{-3, 0, {2025, 3, 12}, true};
    calendarState(*h).clipboardMode = clipCopy;
    calendarState(*h).menuTarget = held;
    dragState(*h).item = held;
    searchState(*h).budgetOpened = false;
    reportPage(*h).cacheKey = 7;
    h->accountFieldsFilled = true;

    openBudget(*h, "other");
    EXPECT_EQ(calendarState(*h).clipboardMode, clipEmpty);
    EXPECT_FALSE(calendarState(*h).menuTarget.valid);
    EXPECT_FALSE(dragState(*h).item.valid);
    EXPECT_TRUE(searchState(*h).budgetOpened);
    EXPECT_EQ(reportPage(*h).cacheKey, 0);
    EXPECT_FALSE(h->accountFieldsFilled);
}

}  // namespace
}  // namespace qm
