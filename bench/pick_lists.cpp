// Whole frames of the pages that list the budget's categories and accounts,
// over a budget whose snapshot brought 200 of each with names of 1 MiB (the
// program's own edits refuse names over 50 bytes, but a snapshot or a
// damaged data.json brings any length): the Add form with its category and
// account lists closed and open, the Search page with its category and
// account filters closed and open, and the two managers. Each case beside
// the same frame with names of 40 bytes (Arg 0) shows what the long names
// add; a frame should cost what the screen shows, not the names' length.
//
// With --one-frame CASE it draws warm-up frames, then exactly one frame of
// that case with the long names (the 40-byte ones with --one-frame CASE
// short) between callgrind's start and stop requests, for
//   valgrind --tool=callgrind --instr-atstart=no bench_pick_lists --one-frame form
#include "name_cases.h"

#include "app/navigation.h"
#include "app/today.h"
#include "model/store.h"
#include "pages/editing/editing.h"
#include "pages/editing/txform.h"
#include "pages/page_entries.h"
#include "pages/search/search_page.h"
#include "platform/render/renderer.h"
#include "ui/hit_test.h"

#include <benchmark/benchmark.h>
#include <valgrind/callgrind.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>

namespace {

using namespace qm;
using bench::NameScene;
using bench::Undo;

constexpr Date kToday{2026, 6, 15};
constexpr int32_t kNames = 200;

// A name that differs from the others in its lead, as users' names do, and
// goes on in words of every length to its size.
std::string nameOf(std::string_view kind, int32_t i, size_t bytes)
{
    static constexpr std::string_view kWords[] = {" and", " More", " weekly", " Shared", " ÉTÉ", " x"};
    std::string s(kind);
    s += ' ';
    s += std::to_string(1000 + (i * 37) % kNames);  // not in the order they were made
    for (size_t w = 0; s.size() < bytes; ++w)
        s += kWords[w % std::size(kWords)];
    return s;
}

Budget pickListsBudget(bool longOnes)
{
    const size_t bytes = longOnes ? size_t(1) << 20 : 40;
    Budget b;
    for (int32_t i = 0; i < kNames; ++i) {
        Account a;
        a.id = i + 1;
        a.name = nameOf("Account", i, bytes);
        a.account_type = "checking";
        a.display_order = i % 3 == 0 ? -1 : int32_t(kNames - i);
        b.accounts.push_back(std::move(a));
        Category c;
        c.id = 1000 + i;
        c.name = nameOf("Category", i, bytes);
        b.categories.push_back(std::move(c));
    }
    // A month of ordinary entries filed under none of them, so that the
    // calendar behind the form and the managers costs the same in both.
    for (int32_t day = 1; day <= 30; ++day) {
        Transaction t;
        t.id = day;
        t.start_date = {2026, 6, day};
        t.amount = -double(10 + day);
        t.description = "Item " + std::to_string(t.id);
        b.transactions.push_back(std::move(t));
    }
    b.user.selected_account_id = 1;
    return b;
}

// Frames for what was set to take hold, then a click on the field whose
// list opening names, if any.
void settleAndOpen(NameScene& scene, const char* opening)
{
    scene.frames(2);
    if (opening)
        scene.click(opening);
}

// The Add form on an entry of a category and an account, with one of their
// lists open when opening names it.
Undo formCase(NameScene& scene, const char* opening)
{
    AppState& s = *scene.state;
    const Budget& b = *s.store->budget;
    openAddTransaction(s, txExpense, kToday);
    txFormState(s).category = b.categories[5].name;
    txFormState(s).account = b.accounts[5].name;
    settleAndOpen(scene, opening);
    return [&s] {
        closePopup(*s.ui);
        txFormState(s).window.open = false;
    };
}

Undo formClosedCase(NameScene& scene) { return formCase(scene, nullptr); }
Undo formCategoriesCase(NameScene& scene) { return formCase(scene, "pickertx-cat"); }
Undo formAccountsCase(NameScene& scene) { return formCase(scene, "pickertx-acc"); }

// The Search page with a category and an account picked as filters, with
// one of their lists open when opening names it.
Undo searchCase(NameScene& scene, const char* opening)
{
    AppState& s = *scene.state;
    const Budget& b = *s.store->budget;
    showPage(s, pageSearch);
    searchState(s) = SearchPageState{};
    searchState(s).query = "Item";
    searchState(s).category = b.categories[5].name;
    searchState(s).accountId = b.accounts[5].id;
    settleAndOpen(scene, opening);
    return [&s] {
        closePopup(*s.ui);
        showPage(s, pageCalendar);
    };
}

Undo searchClosedCase(NameScene& scene) { return searchCase(scene, nullptr); }
Undo searchCategoriesCase(NameScene& scene) { return searchCase(scene, "sp-cat"); }
Undo searchAccountsCase(NameScene& scene) { return searchCase(scene, "sp-acc"); }

const bench::NameCases kCases = {{"form", formClosedCase}, {"form-categories", formCategoriesCase},
    {"form-accounts", formAccountsCase}, {"search", searchClosedCase}, {"search-categories", searchCategoriesCase},
    {"search-accounts", searchAccountsCase}, {"categories", bench::categoriesManagerCase},
    {"accounts", bench::accountsManagerCase}};

}  // namespace

int main(int argc, char** argv)
{
    return bench::runNameCases(argc, argv, {"pick_lists", kToday, pickListsBudget}, kCases);
}
