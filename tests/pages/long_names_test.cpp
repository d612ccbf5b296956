// Our own edits refuse category and account names over 50 bytes, but a
// snapshot or a damaged data.json brings names of any length. The pages draw
// them in every frame, and each frame must copy, lower-case or split only as
// much of a name as can show.
#include <gtest/gtest.h>

#include <functional>

#include "app/navigation.h"
#include "core/ascii.h"
#include "model/store.h"
#include "model/transaction_edits.h"
#include "pages/editing/editing.h"
#include "pages/editing/txform.h"
#include "pages/largest_allocation.h"
#include "pages/page_harness.h"
#include "pages/reports/report_export.h"
#include "pages/sample_budget.h"
#include "pages/search/search_page.h"
#include "pages/search/typed_search.h"
#include "ui/hit_test.h"
#include "ui/widget_id.h"

namespace qm {
namespace {

using testing::largestAllocationDuring;
using testing::PageHarness;

constexpr size_t kHuge = 8u << 20;
constexpr std::string_view kCategoryLead = "Weekly groceries ";
constexpr std::string_view kAccountLead = "Household ";

// Whether the last frame drew a text holding the name's first word or two.
bool drewName(const PageHarness& h, std::string_view lead)
{
    for (const auto& t : h.texts)
        if (t.text.find(trimAsciiBlanks(lead)) != std::string::npos)
            return true;
    return false;
}

// A category and an account of kHuge bytes each; the account is selected,
// and a daily series of the category is paid from it, beside a weekly
// transfer into it.
void addLongNames(PageHarness& h)
{
    testing::addSampleBudget(*h);
    LocalStore& store = h.store();
    Budget& b = *store.budget;
    Category c;
    c.id = 9001;
    c.name = kCategoryLead;
    c.name.resize(kHuge, 'q');
    b.categories.push_back(c);
    Account a;
    a.id = 9002;
    a.name = kAccountLead;
    a.name.resize(kHuge, 'q');
    a.display_order = int32_t(b.accounts.size());
    b.accounts.push_back(a);
    b.user.selected_account_id = a.id;
    markDirty(store);

    Transaction daily;
    daily.description = "Market";
    daily.amount = -12;
    daily.start_date = {2025, 1, 1};
    daily.category = c.name;
    daily.account = a.name;
    daily.is_recurring = true;
    daily.recurring_period = "nth_1_days";
    ASSERT_TRUE(addTransaction(store, daily).ok);
    Transaction weekly = daily;
    weekly.description = "Allowance";
    weekly.account = b.accounts.front().name;
    weekly.transfer_to_account = a.name;
    weekly.recurring_period = "nth_1_weeks";
    ASSERT_TRUE(addTransaction(store, weekly).ok);
}

// The Add form filed under the long category and account, with one of
// their lists open when opening names its field.
void openFormOnLongNames(PageHarness& h, const char* opening)
{
    openAddTransaction(*h, txExpense, {2025, 3, 13});
    txFormState(*h).category = h.budget().categories.back().name;
    txFormState(*h).account = h.budget().accounts.back().name;
    h.frames(2);
    if (opening) {
        h.clickWidget(opening);
        h.frames(2);
    }
}

// The Search page filtered by the long category and account, whose hits
// show both, with one of the filters' lists open.
void openSearchOnLongNames(PageHarness& h, const char* opening)
{
    switchPage(*h, pageSearch);
    SearchPageState& s = searchState(*h);
    s.query = "market";
    s.category = h.budget().categories.back().name;
    s.accountId = h.budget().accounts.back().id;
    h.frames(2);
    h.clickWidget(opening);
    h.frames(2);
}

TEST(LongNames, FramesCopyNoMoreOfThemThanCanShow)
{
    if (!testing::canWatchAllocations())
        GTEST_SKIP() << "needs the sanitizers' allocation hooks";
    struct Case {
        const char* name;
        std::function<void(PageHarness&)> open;
        // What shows the category: its name, or on the grid the series'
        // line, drawn with the category's icon and colour.
        std::string_view shows = kCategoryLead;
        bool showsAccount = true;
    };
    auto calendarView = [](CalendarView view) {
        return [view](PageHarness& h) {
            h->view = view;
            selectDate(*h, 2025, 3, 13);
        };
    };
    const Case cases[] = {
        {"the month", calendarView(viewMonth), "Market"},
        {"the week", calendarView(viewWeek), "Market"},
        {"the day view", calendarView(viewDay)},
        {"the toolbar's search popover",
            [](PageHarness& h) {
                typedSearch(*h).text = "market";
                openPopup(*h->ui, widgetId(*h->ui, "searchpop"), {736, 72, 240, 34});
            }},
        {"the Reports page", [](PageHarness& h) { switchPage(*h, pageReports); }},
        {"the Add form on them", [](PageHarness& h) { openFormOnLongNames(h, nullptr); }},
        {"the Add form's category list", [](PageHarness& h) { openFormOnLongNames(h, "pickertx-cat"); }},
        {"the Add form's account list", [](PageHarness& h) { openFormOnLongNames(h, "pickertx-acc"); }},
        {"the Search page's category filter", [](PageHarness& h) { openSearchOnLongNames(h, "sp-cat"); }},
        {"the Search page's account filter", [](PageHarness& h) { openSearchOnLongNames(h, "sp-acc"); }},
        {"Manage Categories",
            [](PageHarness& h) {
                // The rows out of sight are not drawn: the long one goes
                // first, among the last few.
                std::vector<Category>& all = h.store().budget->categories;
                all.erase(all.begin(), all.end() - std::min<ptrdiff_t>(ptrdiff_t(all.size()), 4));
                markDirty(h.store());
                openManageCategories(*h);
            },
            kCategoryLead, false},
        {"Manage Accounts", [](PageHarness& h) { openManageAccounts(*h); }, kAccountLead},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PageHarness h(1280, 820, {}, fillReportPageTable);
        addLongNames(h);
        c.open(h);
        // The first frames may build what is kept between frames.
        h.frames(3);
        size_t most = largestAllocationDuring([&] { h.frames(3); });
        EXPECT_TRUE(drewName(h, c.shows)) << "the category is not shown";
        EXPECT_TRUE(!c.showsAccount || drewName(h, kAccountLead)) << "the account is not shown";
        EXPECT_LT(most, kHuge / 64);
    }
}

}  // namespace
}  // namespace qm
