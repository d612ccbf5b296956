/*
 * Turns the search page's form record into a SearchFilter, runs the model's search over the
 * store's projection, decides each frame whether the hits must be found again, and orders the rows
 * the table shows. The record is made on first use through ownState, but buildSearchCriteria and
 * the hooks only look for it with findOwnState, so reading the form or reacting to a budget never
 * creates it. runSearch raises runs, and shownResults compares that count with sortedRun to drop
 * its ordered rows, so new results must come through runSearch. drawSearchPage calls refreshSearch
 * before anything is drawn.
 */
#include "pages/search/search_page.h"

#include <algorithm>
#include <numeric>

#include "app/app_text.h"
#include "app/navigation.h"
#include "app/page_state.h"
#include "app/page_table.h"
#include "core/ascii.h"
#include "model/ledger.h"
#include "model/money.h"
#include "model/projection.h"
#include "pages/search/typed_search.h"

namespace qm {

namespace {

// string_view::compare may return any negative or positive value; folding it to -1, 0 or 1 keeps
// the product with the direction in compareSearchRows a plain sign.
int compareBytes(std::string_view a, std::string_view b)
{
    int c = a.compare(b);
    return c < 0 ? -1 : c > 0 ? 1 : 0;
}

// Read in place of the page's record when none exists yet, so a const AppState can still describe
// an empty form.
const SearchPageState& blankSearch()
{
    static const SearchPageState blank;
    return blank;
}

}  // namespace

SearchPageState& searchState(AppState& state) { return ownState<SearchPageState>(state); }

void fillSearchPageTable(PageTable& table)
{
    PageHooks& row = table.pages[pageSearch];
    row.draw = drawSearchPage;
    // Only a record that already exists is marked, because a new record starts with budgetOpened
    // true anyway.
    row.budgetOpened.push_back([](AppState& state) {
        if (SearchPageState* s = findOwnState<SearchPageState>(state))
            s->budgetOpened = true;
    });
    // The chosen account id is renamed in place, so after a sync the filter still names the same
    // account.
    row.idsRemapped.push_back([](AppState& state, const IdRenamer& rename) {
        if (SearchPageState* s = findOwnState<SearchPageState>(state))
            rename.id(s->accountId, entAccount);
    });
}

SearchFilter buildSearchCriteria(const AppState& state)
{
    const SearchPageState* found = findOwnState<SearchPageState>(state);
    const SearchPageState& s = found ? *found : blankSearch();
    const Budget& b = *state.store->budget;
    SearchFilter f;
    f.text = std::string(trimAsciiBlanks(s.query));
    // A chosen category or account that is gone no longer filters, as its
    // list then shows "All".
    if (!s.category.empty())
        for (const Category& c : b.categories)
            if (c.name == s.category)
                f.category = s.category;
    f.accountId = validAccountId(b, s.accountId);
    // A text that does not parse (empty, or "12x") leaves hasMin false, so no lower bound applies
    // at all.
    if (std::optional<double> v = parseMoney(s.minText)) {
        f.hasMin = true;
        f.minAmount = *v;
    }
    if (std::optional<double> v = parseMoney(s.maxText)) {
        f.hasMax = true;
        f.maxAmount = *v;
    }
    f.paid = s.paid;
    f.changed = s.adjusted;
    // An unset bound falls back to a year from today, so with neither set the range runs from one
    // year back to one year on.
    f.from = s.fromSet ? s.fromDate : addYears(state.todayDate, -1);
    f.to = s.toSet ? s.toDate : addYears(state.todayDate, 1);
    return f;
}

// The budget pointer and change count kept here are what refreshSearch compares later. Raising
// runs makes shownResults sort again, and shownCount goes back to the first page of
// kSearchPageRows.
void runSearch(AppState& state)
{
    SearchPageState& s = searchState(state);
    searchOccurrences(storeProjection(*state.store), buildSearchCriteria(state), state.todayDate, s.results);
    s.ranBudget = state.store->budget.get();
    s.resultsRevision = state.store->change_count;
    s.searched = true;
    s.shownCount = kSearchPageRows;
    s.runs += 1;
    s.budgetOpened = false;
    state.redrawRequested = true;
}

// The run count and shown count are left alone; a following runSearch resets the shown count. With
// searched false, refreshSearch runs again on the next active frame.
void clearSearch(AppState& state)
{
    SearchPageState& s = searchState(state);
    s.query.clear();
    s.minText.clear();
    s.maxText.clear();
    s.fromSet = false;
    s.toSet = false;
    s.category.clear();
    s.accountId = 0;
    s.paid = SearchFilter::Paid::any;
    s.adjusted = SearchFilter::Changed::any;
    s.sortColumn = searchByDate;
    s.sortDirection = 1;
    s.results.clear();
    s.sorted.clear();
    // -1 never equals runs, which starts at 0, so the next shownResults call always orders afresh.
    s.sortedRun = -1;
    s.searched = false;
}

void refreshSearch(AppState& state)
{
    SearchPageState& s = searchState(state);
    // Local ids repeat from one budget to the next: an account chosen in the
    // budget that was open names nothing, or another account, in this one.
    if (s.budgetOpened)
        s.accountId = 0;
    bool run = false;
    if (isPageActive(state, pageSearch)) {
        const std::string& typed = typedSearch(state).text;
        std::string_view text = trimAsciiBlanks(typed);
        // Both sides are trimmed, so "rent " over a query of "rent" changes nothing. An empty
        // typed text never replaces the query, and the untrimmed text is stored.
        if (!text.empty() && text != trimAsciiBlanks(s.query)) {
            s.query = typed;
            run = true;
        }
        run = run || !s.searched;
    }
    // A change of the form waits for Search or Enter: results that moved
    // under a half-typed text or amount would be a search nobody asked for.
    // What the store holds is another matter, as the rows shown must be ones
    // the budget still has.
    if (s.searched) {
        const LocalStore& store = *state.store;
        // Any of these makes the old hits unreadable: a budget was opened, the store changed, or
        // the open budget is another object.
        run = run || s.budgetOpened || s.resultsRevision != store.change_count || s.ranBudget != store.budget.get();
    }
    if (run)
        runSearch(state);
}

int compareSearchRows(const SearchHit& a, const SearchHit& b, SearchColumn column, int32_t direction)
{
    int c = 0;
    switch (column) {
    case searchByDescription:
        c = compareBytes(a.transaction->description, b.transaction->description);
        break;
    case searchByCategory:
        c = compareBytes(a.transaction->category, b.transaction->category);
        break;
    case searchByAccount:
        c = compareBytes(a.transaction->account, b.transaction->account);
        break;
    case searchByAmount:
        c = a.amount < b.amount ? -1 : a.amount > b.amount ? 1 : 0;
        break;
    case searchByDate:
        c = dateCmp(a.date, b.date);
        break;
    }
    return c * direction;
}

std::vector<SearchHit> sortedResults(const SearchPageState& search, size_t count)
{
    const SearchHits& found = search.results;
    // A count of SIZE_MAX, the default, means every result.
    count = std::min(count, found.size());
    // Date ascending is the order the hits are kept in, so the first count rows are copied without
    // making any whole or sorting.
    if (search.sortColumn == searchByDate && search.sortDirection == 1)
        return {found.begin(), found.begin() + ptrdiff_t(count)};
    // Another column compares every hit, so all are made whole; positions
    // break ties, so any sort gives the stable order, and only the rows
    // wanted are ordered, only positions moving until then.
    const std::vector<SearchHit> r = found.whole();
    std::vector<uint32_t> order(r.size());
    std::iota(order.begin(), order.end(), 0u);
    auto less = [&](uint32_t a, uint32_t b) {
        int c = compareSearchRows(r[a], r[b], search.sortColumn, search.sortDirection);
        return c != 0 ? c < 0 : a < b;
    };
    // For 250 hits and a count of 100, partial_sort puts only the first 100 positions in order.
    if (count < r.size())
        std::partial_sort(order.begin(), order.begin() + ptrdiff_t(count), order.end(), less);
    else
        std::sort(order.begin(), order.end(), less);
    std::vector<SearchHit> out;
    out.reserve(count);
    for (size_t i = 0; i < count; ++i)
        out.push_back(r[order[i]]);
    return out;
}

const std::vector<SearchHit>& shownResults(SearchPageState& search)
{
    // Only the rows shown are made whole, whatever the order.
    size_t count = std::min(size_t(std::max(0, search.shownCount)), search.results.size());
    // Load more changes the shown count and so the size, which orders again; a negative shown
    // count clamps to zero rows.
    if (search.sortedRun != search.runs || search.sortedColumn != search.sortColumn
        || search.sortedDirection != search.sortDirection || search.sorted.size() != count) {
        search.sorted = sortedResults(search, count);
        search.sortedRun = search.runs;
        search.sortedColumn = search.sortColumn;
        search.sortedDirection = search.sortDirection;
    }
    return search.sorted;
}

void clickSortColumn(SearchPageState& search, SearchColumn column)
{
    // A new column always starts ascending, and the same column toggles between 1 and -1.
    if (search.sortColumn == column) {
        search.sortDirection = search.sortDirection == 1 ? -1 : 1;
    } else {
        search.sortColumn = column;
        search.sortDirection = 1;
    }
}

std::string searchCountLine(const SearchPageState& search)
{
    size_t n = search.results.size();
    if (n == 0)
        return {};
    std::string line = n == 1 ? "1 transaction" : std::to_string(n) + " transactions";
    // The suffix appears only when neither bound is set. With one bound set it is dropped, even
    // though the other side still falls back a year from today.
    if (!search.fromSet && !search.toSet)
        line += " in the past year and the next";
    return line;
}

std::string searchAccountText(const AppState& state, const SearchHit& hit, double width, double size)
{
    const Transaction& t = *hit.transaction;
    // accountsText already cuts each name for the column; the whole joined text is elided again to
    // width in the regular face.
    return elideText(
        state, accountsText(state, t.account, t.transfer_to_account, width, size), width, size, TextFace::regular);
}

void openSearchHit(AppState& state, const SearchHit& hit)
{
    Date d = hit.date;
    selectDate(state, d.year, d.month, d.day);
    selectDay(state, d.year, d.month, d.day);
    // The occurrence is picked by transaction id, adjustment id and date before the page switch,
    // so the calendar opens with it selected.
    state.selectedOccurrence = {hit.transaction->id, hit.adjustmentId(), d, true};
    switchPage(state, pageCalendar);
}

}  // namespace qm
