#pragma once
// The search page: a form of criteria over the planned occurrences of a
// date range, the hits of the model's search in a table sortable by column
// and shown a hundred at a time, and a click that takes a hit back to the
// calendar.
//
// A search runs when the user asks for it (Search, Enter in a text field,
// Clear, the first visit or a new text from the calendar's search field) and
// again whenever what it searched moves: the store's change count, or a
// budget being opened (the record's budgetOpened, set by the page's hook).
// The hits point into the budget and are never read after it changed without
// running again first. The category filter keeps the chosen name and the
// account filter the chosen id, so that a list that grows or is renamed
// never moves the filter to another entry.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "app/app_state.h"
#include "core/marked_text.h"
#include "model/pick_lists.h"
#include "model/reports.h"

namespace qm {

inline constexpr int32_t kSearchPageRows = 100;

enum SearchColumn : int32_t {
    searchByDate = 0,
    searchByDescription = 1,
    searchByCategory = 2,
    searchByAccount = 3,
    searchByAmount = 4,
};

struct SearchPageState {
    std::string query;
    bool fromSet = false;
    bool toSet = false;
    Date fromDate;
    Date toDate;
    MarkedText category;    // "" = all categories
    int64_t accountId = 0;  // 0 = all accounts
    std::string minText;
    std::string maxText;
    SearchFilter::Paid paid = SearchFilter::Paid::any;
    SearchFilter::Changed adjusted = SearchFilter::Changed::any;
    SearchColumn sortColumn = searchByDate;
    int32_t sortDirection = 1;  // 1 or -1

    // The hits of the last run in the store's order, nearest today first.
    SearchHits results;
    bool searched = false;
    int32_t shownCount = kSearchPageRows;
    int32_t resultsRevision = 0;  // the store's change count at the last run
    const Budget* ranBudget = nullptr;
    int64_t runs = 0;
    // No run since a budget was opened: the next refresh searches afresh.
    bool budgetOpened = true;

    // The category list's entry for the chosen category, with the lists and
    // the category's mark it was found for: while both hold, the entry does,
    // and a frame need not compare a name of any length once more.
    PickListsPtr categoryEntryLists;
    uint64_t categoryEntryMark = 0;
    int32_t categoryEntry = 0;  // 0 "All categories"

    // The shown rows in the chosen order, made whole from the results and
    // kept until the results, the column, the direction or the shown count
    // change.
    std::vector<SearchHit> sorted;
    int64_t sortedRun = -1;
    SearchColumn sortedColumn = searchByDate;
    int32_t sortedDirection = 0;
};

// The record, made on first use.
SearchPageState& searchState(AppState& state);

struct PageTable;
// The search's row: its draw and its hooks (another budget is searched
// afresh; a sync renames the account it filters by).
void fillSearchPageTable(PageTable& table);

// The filter the form describes now. Without bounds the search covers a year
// either side of today; a Min or Max that does not parse is left out.
SearchFilter buildSearchCriteria(const AppState& state);
// Searches the store's projection and keeps the hits; shows the first page.
void runSearch(AppState& state);
// Empties the form and the results; the sort goes back to the store's order.
void clearSearch(AppState& state);
// Runs the search again when the budget changed since the last run (see
// above), and on the page's first frame when the calendar's search field
// brings a new text or nothing was searched yet.
void refreshSearch(AppState& state);

// -1, 0 or 1 by the column, times the direction: texts byte by byte,
// amounts by value, any other column by date.
int compareSearchRows(const SearchHit& a, const SearchHit& b, SearchColumn column, int32_t direction);
// The first `count` rows of a stable sort of the results by the chosen
// column; the store's order for the date column ascending (nearest today
// first, as the search gives them).
std::vector<SearchHit> sortedResults(const SearchPageState& search, size_t count = SIZE_MAX);
// The rows the page shows (the shown count, or all when fewer), kept in
// the record between frames.
const std::vector<SearchHit>& shownResults(SearchPageState& search);
// A click on a sortable caption: the same column flips its direction.
void clickSortColumn(SearchPageState& search, SearchColumn column);

// "12 transactions in the past year and the next", "1 transaction", "".
std::string searchCountLine(const SearchPageState& search);
// The account column: the account, and for a transfer " → " and where to,
// elided to width at size in the regular face. Names may be of any length:
// each is copied only as far as the column shows.
std::string searchAccountText(const AppState& state, const SearchHit& hit, double width, double size);

// Shows the calendar on the hit's day with its occurrence selected.
void openSearchHit(AppState& state, const SearchHit& hit);

void drawSearchPage(AppState& state, const Rect& rect);

}  // namespace qm
