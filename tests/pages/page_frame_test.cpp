// The page frame over the whole program headless: every full-width page's
// title stands at one x, so it does not move when the tab changes, whatever
// the window's width and whether the page scrolls. On a phone the narrower
// account and terms columns fill the same margins.
#include <gtest/gtest.h>

#include "app/navigation.h"
#include "pages/page_harness.h"
#include "pages/sample_budget.h"

namespace qm {
namespace {

using testing::DrawnText;
using testing::PageHarness;

// The x of the first text drawn that starts with prefix, or NaN.
double textX(const PageHarness& h, std::string_view prefix)
{
    for (const DrawnText& t : h.texts)
        if (t.text.starts_with(prefix))
            return t.rect.x;
    return std::nan("");
}

TEST(PageFrame, TitlesStandAtOneX)
{
    struct Page {
        PageKind kind;
        bool terms;
        bool fullWidth;
        const char* title;
    };
    // The terms page's title line opens with the program's icon: its column
    // starts where its intro does.
    const Page pages[] = {
        {pageReports, false, true, "Financial Reports"},
        {pageImport, false, true, "Import Transactions"},
        {pageSearch, false, true, "Search Transactions"},
        {pageAccount, false, false, "Settings"},
        {pageCalendar, true, false, "Please read the Terms"},
    };
    // A daily payment fills the search results and reports past the window:
    // the column stays where it is when a scroll bar comes.
    for (int32_t width : {1280, 390}) {
        SCOPED_TRACE(width);
        PageHarness h(width, 820, {}, PageHarness::programEntries);
        testing::addSampleBudget(*h);
        double x = std::nan("");
        for (const Page& page : pages) {
            if (width > 900 && !page.fullWidth)
                continue;
            SCOPED_TRACE(page.title);
            h->termsDue = page.terms;
            switchPage(*h, page.kind);
            h.frames(3);
            double at = textX(h, page.title);
            ASSERT_FALSE(std::isnan(at));
            if (std::isnan(x))
                x = at;
            EXPECT_EQ(at, x);
        }
    }
}

}  // namespace
}  // namespace qm
