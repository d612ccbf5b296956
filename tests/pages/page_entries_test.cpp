// The page table as the program fills it: a page whose row has no draw
// shows blank without a word, and a record whose hook was never added keeps
// what it held of the budget that was open before, or an id a sync renamed.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "app/budget_io.h"
#include "app/page_kinds.h"
#include "model/store_sync.h"
#include "model/transaction_edits.h"
#include "pages/calendar/calendar_state.h"
#include "pages/editing/editing.h"
#include "pages/page_entries.h"
#include "pages/page_harness.h"
#include "pages/page_views.h"
#include "pages/reports/report_model.h"
#include "pages/sample_budget.h"
#include "pages/search/search_page.h"

namespace qm {
namespace {

using testing::PageHarness;

// The words each page view draws once readied, by the view's name. Words,
// not lines: a text naming the harness's own folder (which differs from one
// harness to the next) wraps where that name's glyphs end.
using DrawnViews = std::vector<std::pair<std::string, std::vector<std::string>>>;

// Every page visited as the page sweep visits it, which also makes every
// record a page keeps between frames. A visit leaves what it readied (the
// account view signs in): only sweeps that follow a sweep compare.
DrawnViews drawEveryPage(PageHarness& h)
{
    const std::string folder = h.app.dir.path();
    DrawnViews out;
    for (const testing::PageView& view : testing::everyPageView()) {
        EXPECT_TRUE(testing::visitPageView(h, view)) << view.name;
        h.frame();
        std::vector<std::string> words;
        for (const testing::DrawnText& t : h.texts) {
            std::istringstream in(t.text);
            for (std::string word; in >> word;) {
                if (size_t at = word.find(folder); at != std::string::npos)
                    word.replace(at, folder.size(), "<folder>");
                words.push_back(std::move(word));
            }
        }
        out.push_back({view.name, std::move(words)});
    }
    return out;
}

// Names the first word of each view that differs, with those that follow.
void expectSameViews(const DrawnViews& got, const DrawnViews& want)
{
    ASSERT_EQ(got.size(), want.size());
    auto from = [](const std::vector<std::string>& words, size_t at) {
        std::string out;
        for (size_t i = at; i < std::min(at + 6, words.size()); ++i)
            out += words[i] + ' ';
        return out;
    };
    for (size_t i = 0; i < got.size(); ++i) {
        const std::vector<std::string>&g = got[i].second, &w = want[i].second;
        size_t at = std::mismatch(g.begin(), g.end(), w.begin(), w.end()).first - g.begin();
        if (at < g.size() || at < w.size())
            ADD_FAILURE() << got[i].first << ": word " << at << " on reads \"" << from(g, at) << "\", not \""
                          << from(w, at) << "\"";
    }
}

// Every record's id in the budget, entity by entity, with the id a sync
// would give it: one of the entity's own range, in the same order, that no
// record of another entity has, so that an id renamed as another entity's
// names nothing.
std::vector<std::pair<Entity, std::vector<IdPair>>> serviceIds(const Budget& b)
{
    std::vector<std::pair<Entity, std::vector<IdPair>>> out;
    auto add = [&](Entity entity, const auto& records) {
        std::vector<IdPair>& pairs = out.emplace_back(entity, std::vector<IdPair>{}).second;
        for (const auto& r : records)
            pairs.push_back({r.id, (int64_t(entity) + 1) * 1'000'000 + r.id});
    };
    add(entTransaction, b.transactions);
    add(entAdjustment, b.transaction_adjustments);
    add(entAnchor, b.running_total_adjustments);
    add(entAccount, b.accounts);
    add(entCategory, b.categories);
    return out;
}

// Another budget, as the service would give it: none of its records is one
// the sample budget has, and none has an id of the sample's.
void openOtherBudget(PageHarness& h)
{
    openBudget(*h, "other");
    for (const char* description : {"Tea", "Gym", "Books"}) {
        Transaction t;
        t.description = description;
        t.amount = -12;
        t.start_date = {2025, 3, 10};
        t.account = "Savings";
        ASSERT_TRUE(addTransaction(h.store(), std::move(t)).ok);
    }
    for (const auto& [entity, pairs] : serviceIds(h.budget()))
        remapDataIds(h.store(), entity, pairs);
}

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
    editDialogs(*h).deleteTransactionId = held.transactionId;
    dragState(*h).item = held;
    searchState(*h).budgetOpened = false;
    reportPage(*h).cacheKey = 7;
    h->accountFieldsFilled = true;

    openBudget(*h, "other");
    EXPECT_EQ(calendarState(*h).clipboardMode, clipEmpty);
    EXPECT_FALSE(calendarState(*h).menuTarget.valid);
    EXPECT_EQ(editDialogs(*h).deleteTransactionId, 0);
    EXPECT_FALSE(dragState(*h).item.valid);
    EXPECT_TRUE(searchState(*h).budgetOpened);
    EXPECT_EQ(reportPage(*h).cacheKey, 0);
    EXPECT_FALSE(h->accountFieldsFilled);
}

// A record that kept what it held of the budget open before, or one of its
// ids, shows it once another budget is opened: every page draws that budget
// as a program that opened it first does.
TEST(PageEntries, EveryPageDrawsAnotherBudgetAsThoughOpenedFirst)
{
    PageHarness fresh(1280, 820, {}, PageHarness::drawingEntries);
    openOtherBudget(fresh);
    drawEveryPage(fresh);
    const DrawnViews want = drawEveryPage(fresh);

    PageHarness swept(1280, 820, {}, PageHarness::drawingEntries);
    testing::addSampleBudget(*swept);
    drawEveryPage(swept);
    openOtherBudget(swept);
    expectSameViews(drawEveryPage(swept), want);
}

// A sync gives every record made here the service's id: every page keeps
// naming the same records, and draws what it drew before.
TEST(PageEntries, EveryPageDrawsTheSameAfterASyncRenamesEveryId)
{
    PageHarness h(1280, 820, {}, PageHarness::drawingEntries);
    testing::addSampleBudget(*h);
    drawEveryPage(h);
    const DrawnViews before = drawEveryPage(h);
    for (const auto& [entity, pairs] : serviceIds(h.budget())) {
        remapDataIds(h.store(), entity, pairs);
        remapPageIds(*h, entity, pairs);
    }
    expectSameViews(drawEveryPage(h), before);
}

}  // namespace
}  // namespace qm
