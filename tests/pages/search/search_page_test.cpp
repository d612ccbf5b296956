// The search page: the filter its form describes, when the search runs,
// the order and paging of its results, the filters that keep their choice
// while the lists change, and the way back to the calendar.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "app/budget_io.h"
#include "app/navigation.h"
#include "model/adjustments.h"
#include "model/pick_lists.h"
#include "model/record_edits.h"
#include "model/transaction_edits.h"
#include "pages/dialog_driving.h"
#include "pages/page_harness.h"
#include "pages/sample_budget.h"
#include "pages/search/search_page.h"
#include "pages/search/typed_search.h"
#include "platform/keys.h"
#include "ui/input.h"
#include "ui/text_ink_internal.h"

namespace qm {
namespace {

using testing::kPinnedToday;
using testing::PageHarness;

// Adds a Checking transaction and returns its id. An empty rule makes a one-off. An end date whose
// year is 0 means the transaction never ends.
int64_t addPlan(PageHarness& h, const char* description, double amount, Date start, const char* rule = "",
    const char* category = "", Date end = {})
{
    Transaction t;
    t.description = description;
    t.amount = amount;
    t.start_date = start;
    t.account = "Checking";
    t.category = category;
    // The rule's first character decides recurrence: an empty string gives a one-off.
    t.is_recurring = *rule != 0;
    t.recurring_period = rule;
    t.has_end_date = end.year != 0;
    t.end_date = end;
    EditResult r = addTransaction(h.store(), t);
    EXPECT_TRUE(r.ok) << r.error;
    return r.id;
}

void openSearch(PageHarness& h)
{
    switchPage(*h, pageSearch);
    // One frame after the switch lets the search page run on arrival.
    h.frame();
}

TEST(SearchPage, CriteriaFromTheForm)
{
    PageHarness h;
    testing::SampleBudget ids = testing::addSampleBudget(*h);
    addCategory(h.store(), "Rent", "#336699", 0);
    SearchPageState& s = searchState(*h);
    h->shownMonth = {2025, 5};
    struct Case {
        const char* name;
        std::function<void(SearchPageState&)> set;
        std::function<void(const SearchFilter&)> check;
    };
    // The pinned today is the centre of the default window: one year before it to one year after.
    const Case cases[] = {
        {"no bounds: a year either side of today", [](SearchPageState&) {},
            [](const SearchFilter& f) {
                EXPECT_EQ(f.from, (Date{2024, 3, 12}));
                EXPECT_EQ(f.to, (Date{2026, 3, 12}));
                EXPECT_FALSE(f.hasMin || f.hasMax);
                EXPECT_EQ(f.accountId, 0);
                EXPECT_EQ(f.category, "");
            }},
        {"query trimmed", [](SearchPageState& s) { s.query = " \t rent  "; },
            [](const SearchFilter& f) { EXPECT_EQ(f.text, "rent"); }},
        {"bounds as set",
            [](SearchPageState& s) {
                s.fromSet = s.toSet = true;
                s.fromDate = {2025, 2, 1};
                s.toDate = {2025, 2, 28};
            },
            [](const SearchFilter& f) {
                EXPECT_EQ(f.from, (Date{2025, 2, 1}));
                EXPECT_EQ(f.to, (Date{2025, 2, 28}));
            }},
        {"amounts that parse",
            [](SearchPageState& s) {
                // A currency sign and thousands separators are accepted in an amount. The Unicode
                // minus sign U+2212 reads as a negative.
                s.minText = "$1,200.50";
                s.maxText = "\u221275";
            },
            [](const SearchFilter& f) {
                EXPECT_TRUE(f.hasMin && f.hasMax);
                EXPECT_DOUBLE_EQ(f.minAmount, 1200.5);
                EXPECT_DOUBLE_EQ(f.maxAmount, -75);
            }},
        {"amounts that do not parse are left out",
            [](SearchPageState& s) {
                s.minText = "ten";
                // A value beyond the range of a double fails to parse, just as text does.
                s.maxText = "1e400";
            },
            [](const SearchFilter& f) { EXPECT_FALSE(f.hasMin || f.hasMax); }},
        {"kept category and account",
            [&](SearchPageState& s) {
                s.category = "Rent";
                s.accountId = ids.savings;
            },
            [&](const SearchFilter& f) {
                EXPECT_EQ(f.category, "Rent");
                EXPECT_EQ(f.accountId, ids.savings);
            }},
        {"a category or account that is gone filters nothing",
            [](SearchPageState& s) {
                s.category = "Nowhere";
                // An id that matches no account.
                s.accountId = 987654;
            },
            [](const SearchFilter& f) {
                EXPECT_EQ(f.category, "");
                EXPECT_EQ(f.accountId, 0);
            }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The form is reset before each case, so no case inherits another's settings.
        s = SearchPageState{};
        c.set(s);
        c.check(buildSearchCriteria(*h));
    }

    // From alone, set by its button, runs from the shown month's first day
    // to a year after today; To alone ends on the shown month's last day.
    openSearch(h);
    s = SearchPageState{};
    h.frame();
    // Setting From by its button starts it on the shown month's first day. The end stays at the
    // default, a year after today.
    h.clickWidget("sp-from-set");
    h.frames(2);
    SearchFilter f = buildSearchCriteria(*h);
    EXPECT_EQ(f.from, (Date{2025, 5, 1}));
    EXPECT_EQ(f.to, (Date{2026, 3, 12}));
    h.clickWidget("sp-from-clear");
    h.frames(2);
    h.clickWidget("sp-to-set");
    h.frames(2);
    f = buildSearchCriteria(*h);
    EXPECT_EQ(f.from, (Date{2024, 3, 12}));
    EXPECT_EQ(f.to, (Date{2025, 5, 31}));

    // The Paid and Adjusted lists name their filters by the entry picked.
    struct Pick {
        int32_t paidItem, adjustedItem;
        SearchFilter::Paid paid;
        SearchFilter::Changed changed;
    };
    // In the Paid list, entry 1 is paid and entry 2 is unpaid. In the Adjusted list, entry 1 is
    // changed and entry 2 is unchanged. Entry 0 of each is Any.
    for (Pick c : {Pick{2, 1, SearchFilter::Paid::unpaidOnly, SearchFilter::Changed::changedOnly},
             Pick{1, 2, SearchFilter::Paid::paidOnly, SearchFilter::Changed::unchangedOnly},
             Pick{0, 0, SearchFilter::Paid::any, SearchFilter::Changed::any}}) {
        // Each list is opened and then an entry is clicked, with two frames after each click so
        // the list can open and close.
        for (auto [combo, item] : {std::pair{"sp-paid", c.paidItem}, std::pair{"sp-adj", c.adjustedItem}}) {
            h.clickWidget(combo);
            h.frames(2);
            h.clickWidget("cmbitem#" + std::to_string(item));
            h.frames(2);
        }
        f = buildSearchCriteria(*h);
        EXPECT_EQ(f.paid, c.paid) << c.paidItem;
        EXPECT_EQ(f.changed, c.changed) << c.adjustedItem;
    }
}

// A hit as the filters see it: which occurrence, and the amount it shows.
std::vector<std::tuple<int64_t, std::string, double>> hitKeys(const std::vector<SearchHit>& hits)
{
    std::vector<std::tuple<int64_t, std::string, double>> keys;
    for (const SearchHit& hit : hits)
        keys.emplace_back(hit.transaction->id, formatIso(hit.date), hit.amount);
    return keys;
}

// The texts of a combo box's open list, in its order, as the toolkit drew
// them in its entries' boxes.
std::vector<std::string> comboEntries(PageHarness& h, const std::string& combo)
{
    std::vector<std::pair<std::string, Rect>> drawn;
    // Every text drawn while the list opens is logged with its box. The log is switched off again
    // once the list is open.
    setTextInkLog([&drawn](std::string_view text, const Rect& box, const Rect&, const Rect&) {
        drawn.emplace_back(std::string(text), box);
    });
    h.clickWidget(combo);
    h.frames(2);
    setTextInkLog({});
    std::vector<std::string> entries;
    // Walks cmbitem#0, #1 and on until no widget has the next id. Each entry takes the last logged
    // text whose box centre lies inside its rect.
    for (const WidgetRecord* item; (item = h.widget("cmbitem#" + std::to_string(entries.size())));) {
        std::string text;
        for (const auto& [t, box] : drawn)
            if (rectContains(item->rect, box.x + box.w / 2, box.y + box.h / 2))
                text = t;
        entries.push_back(text);
    }
    // Escape closes the list so the next click starts from a closed list.
    h.key(keyEscape);
    h.frames(2);
    return entries;
}

TEST(SearchPage, EveryPaidAndAdjustedEntryFiltersAsItsCaseSays)
{
    // Each entry of the two lists, picked and searched, keeps the very hits
    // its case keeps of the unfiltered search: some of them and not all, in
    // a budget with paid, adjusted and plain occurrences. An entry the form
    // offers and the model ignores keeps them all.
    PageHarness h;
    testing::SampleBudget ids = testing::addSampleBudget(*h);
    const Date day{2025, 3, 12};
    // Coffee on this day is both paid and adjusted, reusing its existing adjustment. Rent is only
    // paid, and lunch is only adjusted, through a new adjustment (id 0). Every filter therefore
    // keeps some hits but not all.
    ASSERT_TRUE(setOccurrencePaid(h.store(), ids.coffee, day, true, 0));
    const int64_t adjustment = testing::occurrencesOn(h.budget(), ids.coffee, day).at(0).adjustmentId;
    ASSERT_TRUE(setOccurrenceAmount(h.store(), ids.coffee, day, -6, true, adjustment));
    ASSERT_TRUE(setOccurrencePaid(h.store(), ids.rent, {2025, 3, 1}, true, 0));
    ASSERT_TRUE(setOccurrenceAmount(h.store(), ids.lunch, {2025, 3, 13}, -20, true, 0));
    openSearch(h);
    // The unfiltered hits, taken once, against which every entry's result is compared.
    const std::vector<SearchHit> all = searchState(*h).results.whole();

    struct Case {
        std::string_view combo, entry;
        bool (*keeps)(const SearchHit&);
    };
    const Case cases[] = {
        {"sp-paid", "Any", [](const SearchHit&) { return true; }},
        {"sp-paid", "Paid", [](const SearchHit& hit) { return hit.isPaid(); }},
        {"sp-paid", "Unpaid", [](const SearchHit& hit) { return !hit.isPaid(); }},
        {"sp-adj", "Any", [](const SearchHit&) { return true; }},
        {"sp-adj", "Adjusted", [](const SearchHit& hit) { return hit.amount != hit.baseAmount(); }},
        {"sp-adj", "Unadjusted", [](const SearchHit& hit) { return hit.amount == hit.baseAmount(); }},
    };
    for (const std::string combo : {"sp-paid", "sp-adj"}) {
        const std::vector<std::string> entries = comboEntries(h, combo);
        for (const Case& c : cases) {
            // Every case's entry must be offered by its list.
            if (c.combo == combo) {
                EXPECT_NE(std::find(entries.begin(), entries.end(), c.entry), entries.end())
                    << combo << " offers no entry \"" << c.entry << "\"";
            }
        }
        for (size_t i = 0; i < entries.size(); ++i) {
            SCOPED_TRACE(combo + " \"" + entries[i] + "\"");
            const Case* c = nullptr;
            for (const Case& each : cases)
                if (each.combo == combo && each.entry == entries[i])
                    c = &each;
            if (!c) {
                ADD_FAILURE() << combo << "'s entry \"" << entries[i]
                              << "\" has no case here: say which hits it keeps, and make the search keep them";
                continue;
            }
            h.clickWidget(combo);
            h.frames(2);
            h.clickWidget("cmbitem#" + std::to_string(i));
            h.frames(2);
            h.clickWidget("sp-go");
            h.frames(2);
            std::vector<SearchHit> kept;
            // The expected hits are the unfiltered ones that the case's predicate keeps, in the
            // same order.
            std::copy_if(all.begin(), all.end(), std::back_inserter(kept), c->keeps);
            EXPECT_EQ(hitKeys(searchState(*h).results.whole()), hitKeys(kept));
            // Past entry 0, the Any entry, each filter must keep a nonempty strict subset.
            // Otherwise the budget would not show that the filter works.
            if (i > 0) {
                EXPECT_TRUE(!kept.empty() && kept.size() < all.size())
                    << kept.size() << " of " << all.size() << ": the budget here shows nothing of what it filters";
            }
        }
        // Back to "Any" for the other list's entries.
        h.clickWidget(combo);
        h.frames(2);
        h.clickWidget("cmbitem#0");
        h.frames(2);
    }
}

TEST(SearchPage, RunsOnlyWhenItsInputsChange)
{
    PageHarness h;
    testing::SampleBudget ids = testing::addSampleBudget(*h);
    // The toolbar text keeps its spaces in the form's query, while the search itself uses the
    // trimmed text.
    typedSearch(*h).text = "  rent ";
    openSearch(h);
    SearchPageState& s = searchState(*h);
    EXPECT_EQ(s.runs, 1);
    EXPECT_EQ(s.query, "  rent ");     // as typed
    ASSERT_EQ(s.results.size(), 15u);  // the 1st of each month, March 2024 to March 2026 from January 2025
    h.frames(3);
    EXPECT_EQ(s.runs, 1);

    // Back from the calendar with the same text: nothing new to search.
    switchPage(*h, pageCalendar);
    h.frame();
    // This query differs from the stored one only in spaces, so the trimmed search is unchanged
    // and nothing runs.
    s.query = "rent";
    openSearch(h);
    EXPECT_EQ(s.runs, 1);

    // An edit anywhere shows in the results at the next frame.
    addPlan(h, "Rent deposit", -500, {2025, 3, 20});
    h.frame();
    EXPECT_EQ(s.runs, 2);
    EXPECT_EQ(s.results.size(), 16u);
    // Once the rent series is deleted, only the deposit matches.
    ASSERT_TRUE(deleteTransaction(h.store(), ids.rent));
    h.frame();
    EXPECT_EQ(s.runs, 3);
    EXPECT_EQ(s.results.size(), 1u);

    // A choice in the form waits for Search; a new toolbar text on arrival
    // runs it.
    s.paid = SearchFilter::Paid::paidOnly;
    h.frames(2);
    EXPECT_EQ(s.runs, 3);
    EXPECT_EQ(s.results.size(), 1u);
    h.clickWidget("sp-go");
    h.frame();
    EXPECT_EQ(s.runs, 4);
    EXPECT_TRUE(s.results.empty());
    // Putting the filter back to Any does not rerun the search either, so the results stay empty.
    s.paid = SearchFilter::Paid::any;
    h.frame();
    EXPECT_EQ(s.runs, 4);
    typedSearch(*h).text = "coffee";
    switchPage(*h, pageCalendar);
    h.frame();
    openSearch(h);
    EXPECT_EQ(s.query, "coffee");
    EXPECT_EQ(s.results.size(), 1u);

    // Opening a budget (another, or the same again) searches it afresh; an
    // account chosen in the budget that was open names nothing in it.
    s.accountId = ids.savings;
    h.frame();
    int64_t before = s.runs;
    openBudget(*h, "local");
    h.frame();
    EXPECT_EQ(s.runs, before + 1);
    EXPECT_EQ(s.ranBudget, h->store->budget.get());
    EXPECT_EQ(s.accountId, 0);

    // Clear empties the form and searches everything.
    s.sortColumn = searchByAmount;
    s.fromSet = true;
    s.category = "Food";
    h.frame();
    before = s.runs;
    h.clickWidget("sp-clear");
    h.frame();
    EXPECT_EQ(s.query, "");
    EXPECT_FALSE(s.fromSet);
    EXPECT_EQ(s.category, "");
    EXPECT_EQ(s.sortColumn, searchByDate);
    EXPECT_EQ(s.runs, before + 1);
    EXPECT_TRUE(s.searched);
    EXPECT_GT(s.results.size(), 300u);
}

// Typing into the form searches nothing until the user asks, with Enter in
// that field or with Search; the store moving meanwhile still runs it.
TEST(SearchPage, AnEditedFormWaitsToBeAsked)
{
    struct Case {
        const char* field;
        const char* text;
        bool enter;
        size_t asked;  // hits once asked
    } cases[] = {
        {"sp-query", "coffee", true, 1},
        {"sp-query", "coffee", false, 1},
        {"sp-min", "1000", true, 0},
        {"sp-max", "-1000", false, 15},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.field) + (c.enter ? " Enter" : " Search"));
        PageHarness h;
        testing::addSampleBudget(*h);
        openSearch(h);
        SearchPageState& s = searchState(*h);
        ASSERT_EQ(s.runs, 1);
        size_t all = s.results.size();
        ASSERT_GT(all, 300u);

        // Tab leaves the field without asking, so the typed text only waits in the form.
        testing::typeInto(h, c.field, c.text, keyTab);
        h.frames(2);
        EXPECT_EQ(s.runs, 1);
        EXPECT_EQ(s.results.size(), all);

        // The deposit matches none of the cases' filters, so it runs the search without changing
        // any case's asked count.
        addPlan(h, "Deposit", 20, {2025, 3, 20});
        h.frame();
        EXPECT_EQ(s.runs, 2);

        if (c.enter) {
            // Enter counts only in the field itself, so the field is clicked again first.
            h.clickWidget(c.field);
            h.frame();
            h.key(keyEnter);
        } else {
            h.clickWidget("sp-go");
        }
        h.frame();
        EXPECT_EQ(s.runs, 3);
        EXPECT_EQ(s.results.size(), c.asked);
    }
}

// A refused date filter holds Search and Enter until it is mended; Clear
// still runs.
TEST(SearchPage, ARefusedDateHoldsTheSearch)
{
    PageHarness h;
    testing::addSampleBudget(*h);
    openSearch(h);
    SearchPageState& s = searchState(*h);
    h.clickWidget("sp-from-set");
    h.frames(2);
    h.clickWidget("datetextsp-from");
    h.frame();
    testing::pressKey(h, keyA, modControl);
    h.frame();
    // February 30 does not exist, so this From date is refused.
    testing::typeText(h, "Feb 30, 2026");
    const int32_t runs = s.runs;
    h.clickWidget("sp-go");
    h.frames(2);
    EXPECT_EQ(s.runs, runs);
    // A single toast, even though both Search and Enter were pressed.
    EXPECT_EQ(h.toasts(), std::vector<std::string>{"Dates are written as YYYY-MM-DD"});
    testing::typeInto(h, "sp-query", "coffee", keyEnter);
    h.frame();
    EXPECT_EQ(s.runs, runs);
    // Mending the date lets Search run again, and the field keeps the typed date.
    testing::typeInto(h, "datetextsp-from", "2025-03-01", keyTab);
    h.clickWidget("sp-go");
    h.frame();
    EXPECT_EQ(s.runs, runs + 1);
    EXPECT_TRUE(sameDate(s.fromDate, {2025, 3, 1}));
}

template <typename Hits>
std::vector<Date> datesOf(const Hits& hits)
{
    std::vector<Date> out;
    for (const SearchHit& h : hits)
        out.push_back(h.date);
    return out;
}

TEST(SearchPage, DateColumnFlipsBetweenLatestAndNearestFirst)
{
    PageHarness h;
    testing::addSampleBudget(*h);
    openSearch(h);
    SearchPageState& s = searchState(*h);
    std::vector<Date> store = datesOf(s.results);
    ASSERT_GT(store.size(), 50u);
    // Before any sort, the results come in the store's order, nearest first, starting on the
    // pinned today.
    EXPECT_EQ(store.front(), kPinnedToday);
    // The first click on the date header orders the results latest first, with a direction of -1.
    // The second click returns them to the store's order.
    h.clickWidget("sp-sort#0");
    h.frame();
    EXPECT_EQ(s.sortDirection, -1);
    std::vector<Date> latest = datesOf(shownResults(s));
    EXPECT_TRUE(std::is_sorted(latest.begin(), latest.end(), [](Date a, Date b) { return dateLess(b, a); }));
    h.clickWidget("sp-sort#0");
    h.frame();
    // Back to nearest first; only the shown rows are made.
    const size_t shown = std::min(store.size(), size_t(kSearchPageRows));
    EXPECT_EQ(datesOf(shownResults(s)), std::vector<Date>(store.begin(), store.begin() + ptrdiff_t(shown)));

    // Amount: lowest first, then highest first; another column starts ascending.
    h.clickWidget("sp-sort#4");
    h.frame();
    const std::vector<SearchHit>& up = shownResults(s);
    EXPECT_TRUE(std::is_sorted(up.begin(), up.end(), [](auto& a, auto& b) { return a.amount < b.amount; }));
    EXPECT_DOUBLE_EQ(up.front().amount, -1200);
    h.clickWidget("sp-sort#4");
    h.frame();
    double highest = std::max_element(s.results.begin(), s.results.end(), [](auto& a, auto& b) {
        return a.amount < b.amount;
    })->amount;
    EXPECT_DOUBLE_EQ(shownResults(s).front().amount, highest);
    h.clickWidget("sp-sort#1");
    h.frame();
    EXPECT_EQ(s.sortColumn, searchByDescription);
    EXPECT_EQ(s.sortDirection, 1);
    EXPECT_EQ(shownResults(s).front().transaction->description, "Coffee");
}

TEST(SearchPage, ShowsAHundredRowsAtATime)
{
    // Tall enough that every row is on screen.
    PageHarness h(1280, 10900);
    // A daily plan from January 1 to September 7 inclusive gives 243 + 7 = 250 occurrences.
    addPlan(h, "Walk", -1, {2025, 1, 1}, "nth_1_days", "", {2025, 9, 7});
    typedSearch(*h).text = "walk";
    openSearch(h);
    SearchPageState& s = searchState(*h);
    ASSERT_EQ(s.results.size(), 250u);
    h.frame();
    struct Step {
        const char* button;  // empty: no button
        const char* lastRow;
        const char* firstHidden;
    };
    // A hundred rows show at first, and the button names what remains: 150, then 50. Once all 250
    // show, the button is gone.
    const Step steps[] = {
        {"Load more (150 more)", "sp-row#99", "sp-row#100"},
        {"Load more (50 more)", "sp-row#199", "sp-row#200"},
        {"", "sp-row#249", "sp-row#250"},
    };
    for (const Step& step : steps) {
        EXPECT_TRUE(h.widget(step.lastRow)) << step.lastRow;
        EXPECT_FALSE(h.widget(step.firstHidden)) << step.firstHidden;
        EXPECT_EQ(h.widget("sp-more") != nullptr, *step.button != 0);
        if (*step.button) {
            EXPECT_TRUE(h.drewText(step.button)) << step.button;
            h.clickWidget("sp-more");
            h.frames(2);
        }
    }
    EXPECT_TRUE(h.drewText("250 transactions in the past year and the next"));
    // A new run shows the first hundred again.
    s.maxText = "0";
    h.frame();
    h.clickWidget("sp-go");
    h.frame();
    EXPECT_EQ(s.shownCount, 100);
}

TEST(SearchPage, CountLine)
{
    PageHarness h;
    testing::addSampleBudget(*h);
    SearchPageState& s = searchState(*h);
    struct Case {
        const char* query;
        bool bounded;
        const char* line;
    };
    // Unbounded searches add the default window to the line, and bounded ones leave it out. One
    // hit is singular. Rent bounded to February and March gives its two occurrences on the 1sts.
    // No hits give an empty line and the empty-state texts.
    const Case cases[] = {
        {"coffee", false, "1 transaction in the past year and the next"},
        {"coffee", true, "1 transaction"},
        {"savings", false, "1 transaction in the past year and the next"},
        {"rent", true, "2 transactions"},
        {"nothing like it", false, nullptr},
    };
    openSearch(h);
    for (const Case& c : cases) {
        s.query = c.query;
        s.fromSet = c.bounded;
        // Both bounds are always filled in. fromSet and toSet decide whether they count.
        s.fromDate = {2025, 2, 1};
        s.toSet = c.bounded;
        s.toDate = {2025, 3, 31};
        h.frame();
        h.clickWidget("sp-go");
        h.frames(2);
        if (c.line) {
            EXPECT_TRUE(h.drewText(c.line)) << c.query;
            EXPECT_EQ(searchCountLine(s), c.line);
        } else {
            EXPECT_EQ(searchCountLine(s), "");
            EXPECT_TRUE(h.drewText("No matching transactions"));
            EXPECT_TRUE(h.drewText("Try widening the date range or clearing a filter."));
        }
    }
}

TEST(SearchPage, CategoryFilterKeepsItsChoiceWhenTheListChanges)
{
    PageHarness h;
    addCategory(h.store(), "Rent", "#336699", 0);
    addCategory(h.store(), "Travel", "#996633", 0);
    addPlan(h, "Flat", -900, {2025, 1, 1}, "dom_1_every", "Rent");
    addPlan(h, "Train", -40, {2025, 3, 2}, "", "Travel");
    SearchPageState& s = searchState(*h);
    s.category = "Rent";
    openSearch(h);
    auto allRent = [&] {
        return !s.results.empty() && std::all_of(s.results.begin(), s.results.end(), [](auto& hit) {
            return hit.transaction->category == "Rent";
        });
    };
    ASSERT_TRUE(allRent());
    EXPECT_TRUE(h.drewText("Rent"));
    int64_t runs = s.runs;
    // "Bills" sorts before "Rent": a kept position would now mean Bills.
    ASSERT_TRUE(addCategory(h.store(), "Bills", "#663399", 0).ok);
    h.frame();
    // A new category changes the lists and reruns the search. The filter is kept by name, so it
    // still names Rent.
    EXPECT_EQ(s.runs, runs + 1);
    EXPECT_EQ(s.category, "Rent");
    EXPECT_TRUE(allRent());
    EXPECT_EQ(s.results.size(), 15u);  // January 2025 to March 2026
}

// The category list finds the chosen category's entry again only when the
// budget or the choice changed: a choice set again to a name of the same
// length, the lists unchanged, is the entry the list shows at once.
TEST(SearchPage, CategoryFilterSetAgainShowsAtOnce)
{
    PageHarness h;
    addCategory(h.store(), "Pets", "#336699", 0);
    addCategory(h.store(), "Fuel", "#996633", 0);
    auto entryOf = [&](std::string_view name) {
        // The list's position plus 1, because entry 0 is "All categories". A name that is not in
        // the list gives 0.
        const std::vector<CategoryPick>& list = storePickLists(h.store())->categories;
        for (size_t i = 0; i < list.size(); ++i)
            if (list[i].category->name == name)
                return int32_t(i + 1);  // after "All categories"
        return 0;
    };
    SearchPageState& s = searchState(*h);
    s.category = "Pets";
    openSearch(h);
    EXPECT_EQ(s.categoryEntry, entryOf("Pets"));
    s.category = "Fuel";
    h.frame();
    EXPECT_EQ(s.categoryEntry, entryOf("Fuel"));
    s.category = "Gone";
    h.frame();
    EXPECT_EQ(s.categoryEntry, 0);
}

TEST(SearchPage, ARowLeadsToItsOccurrenceOnTheCalendar)
{
    PageHarness h;
    testing::SampleBudget ids = testing::addSampleBudget(*h);
    h->shownMonth = {2025, 7};
    // The search finds only the transfer.
    typedSearch(*h).text = "to savings";
    openSearch(h);
    h.frame();
    ASSERT_EQ(searchState(*h).results.size(), 1u);
    EXPECT_TRUE(h.drewText("Checking \u2192 Savings"));
    // Clicking the row opens the calendar on its occurrence. The search page is kept as the
    // previous page, and the shown month moves from July to the occurrence's March.
    h.clickWidget("sp-row#0");
    h.frame();
    EXPECT_EQ(h->page, pageCalendar);
    EXPECT_EQ(h->previousPage, pageSearch);
    const Date day{2025, 3, 14};
    EXPECT_EQ(h->selectedOccurrence, (OccurrenceRef{ids.transfer, 0, day, true}));
    EXPECT_TRUE(h->focusedDayValid);
    EXPECT_EQ(h->focusedDay, day);
    EXPECT_EQ(h->selectedDate, day);
    EXPECT_EQ(h->shownMonth, (YearMonth{2025, 3}));
}

}  // namespace
}  // namespace qm
