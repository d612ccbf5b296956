// Whole frames of the program over a budget whose snapshot brought a
// category and an account with names of 1 MiB each (the program's own edits
// refuse names over 50 bytes, but a snapshot or a damaged data.json brings
// any length). The long category is on a daily series of the long account,
// so every day of the calendar shows it, and on a weekly transfer into it.
// Every frame must cost what the screen shows, not the names' length: the
// calendar's month, week and day views, the search page and the toolbar's
// search popover, the category and account managers, the transaction form
// with its select fields, the account switcher and the Reports page. Each
// case beside the same frame with names of ordinary length (Arg 0) shows
// what the long names add.
//
// With --one-frame CASE it draws warm-up frames, then exactly one frame of
// that case (month, week, day, search, popover, categories, accounts, form,
// picker, switcher, reports) with the long names between callgrind's start
// and stop requests, for
//   valgrind --tool=callgrind --instr-atstart=no bench_long_names --one-frame month
#include "name_cases.h"

#include "app/frame.h"
#include "app/navigation.h"
#include "app/today.h"
#include "model/store.h"
#include "pages/calendar/calendar_state.h"
#include "pages/editing/editing.h"
#include "pages/editing/txform.h"
#include "pages/page_entries.h"
#include "pages/reports/report_model.h"
#include "pages/search/search_page.h"
#include "pages/search/typed_search.h"
#include "platform/render/renderer.h"
#include "ui/hit_test.h"
#include "ui/input.h"
#include "ui/widget_id.h"

#include <benchmark/benchmark.h>
#include <valgrind/callgrind.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>

namespace {

using namespace qm;
using bench::NameScene;
using bench::Undo;

constexpr Date kToday{2026, 6, 15};
constexpr int64_t kLongAccountId = 4;

// Words of every length, so that splitting, lower-casing and eliding walk
// a name as they would a real one; "Groceries" leads, as a user's name would.
std::string longName(std::string_view lead, bool longOne)
{
    std::string s(lead);
    if (!longOne)
        return s;
    static constexpr std::string_view kWords[] = {" and", " More", " weekly", " Shared", " ÉTÉ", " x"};
    for (size_t i = 0; s.size() < (size_t(1) << 20); ++i)
        s += kWords[i % std::size(kWords)];
    return s;
}

Budget longNamesBudget(bool longOnes)
{
    Budget b;
    const std::string category = longName("Groceries", longOnes);
    const std::string account = longName("Household", longOnes);
    const char* const accounts[] = {"Checking", "Savings", "Cash"};
    for (int64_t i = 0; i < 3; ++i) {
        Account a;
        a.id = i + 1;
        a.name = accounts[i];
        a.display_order = int32_t(i);
        b.accounts.push_back(a);
    }
    Account a;
    a.id = kLongAccountId;
    a.name = account;
    a.display_order = 3;
    b.accounts.push_back(a);
    const char* const categories[] = {"Dining", "Rent", "Salary", "Fuel", "Travel", "Phone"};
    for (int64_t i = 0; i < 6; ++i) {
        Category c;
        c.id = 100 + i;
        c.name = categories[i];
        b.categories.push_back(c);
    }
    Category c;
    c.id = 200;
    c.name = category;
    b.categories.push_back(c);

    int64_t id = 1;
    Transaction daily;
    daily.id = id++;
    daily.start_date = {2026, 1, 1};
    daily.amount = -12.5;
    daily.description = "Market";
    daily.category = category;
    daily.account = account;
    daily.is_recurring = true;
    daily.recurring_period = "nth_1_days";
    b.transactions.push_back(daily);
    Transaction weekly;
    weekly.id = id++;
    weekly.start_date = {2026, 1, 2};
    weekly.amount = -200;
    weekly.description = "Allowance";
    weekly.category = category;
    weekly.account = "Checking";
    weekly.transfer_to_account = account;
    weekly.is_recurring = true;
    weekly.recurring_period = "nth_1_weeks";
    b.transactions.push_back(weekly);
    // Ordinary one-offs beside them, a few a day, in every account.
    for (int32_t day = 1; day <= 30; ++day)
        for (int32_t k = 0; k < 3; ++k) {
            Transaction t;
            t.id = id++;
            t.start_date = {2026, 6, day};
            t.amount = -double(10 + day + k);
            t.description = "Item " + std::to_string(t.id);
            t.category = categories[size_t(day + k) % 6];
            t.account = accounts[size_t(k)];
            b.transactions.push_back(t);
        }
    RunningTotalAdjustment anchor;
    anchor.id = 1;
    anchor.account_id = kLongAccountId;
    anchor.date = {2026, 1, 1};
    anchor.amount = 5000;
    b.running_total_adjustments.push_back(anchor);
    b.user.selected_account_id = kLongAccountId;
    return b;
}

Undo calendarView(NameScene& scene, CalendarView view)
{
    AppState& s = *scene.state;
    s.view = view;
    selectDate(s, kToday.year, kToday.month, kToday.day);
    return [&s] { s.view = viewMonth; };
}

Undo monthCase(NameScene& scene) { return calendarView(scene, viewMonth); }
Undo weekCase(NameScene& scene) { return calendarView(scene, viewWeek); }
Undo dayCase(NameScene& scene) { return calendarView(scene, viewDay); }

Undo searchPageCase(NameScene& scene)
{
    AppState& s = *scene.state;
    showPage(s, pageSearch);
    searchState(s) = SearchPageState{};
    searchState(s).query = "a";
    return [&s] { showPage(s, pageCalendar); };
}

Undo popoverCase(NameScene& scene)
{
    AppState& s = *scene.state;
    calendarView(scene, viewMonth);
    typedSearch(s).text = "a";
    UiContext& ui = *s.ui;
    openPopup(ui, widgetId(ui, "searchpop"), {736, 72, 240, 34});
    return [&s] {
        closePopup(*s.ui);
        typedSearch(s).text.clear();
    };
}

// The transaction form on an entry of the long category and account, with
// the category's select field closed or open.
Undo formCase(NameScene& scene, bool open)
{
    AppState& s = *scene.state;
    const Budget& b = *s.store->budget;
    openAddTransaction(s, txExpense, kToday);
    txFormState(s).category = b.categories.back().name;
    txFormState(s).account = b.accounts.back().name;
    scene.frames(2);
    if (open)
        scene.click("pickertx-cat");
    return [&s] {
        closePopup(*s.ui);
        txFormState(s).window.open = false;
    };
}

Undo formClosedCase(NameScene& scene) { return formCase(scene, false); }
Undo formOpenCase(NameScene& scene) { return formCase(scene, true); }

Undo switcherCase(NameScene& scene)
{
    AppState& s = *scene.state;
    calendarView(scene, viewMonth);
    scene.click("account-switcher");
    return [&s] { closePopup(*s.ui); };
}

Undo reportsCase(NameScene& scene)
{
    AppState& s = *scene.state;
    showPage(s, pageReports);
    reportPage(s).from = {kToday.year, kToday.month, 1};
    reportPage(s).to = lastDayOfMonth(kToday.year, kToday.month);
    return [&s] { showPage(s, pageCalendar); };
}

const bench::NameCases kCases = {{"month", monthCase}, {"week", weekCase}, {"day", dayCase}, {"search", searchPageCase},
    {"popover", popoverCase}, {"categories", bench::categoriesManagerCase}, {"accounts", bench::accountsManagerCase},
    {"form", formClosedCase}, {"picker", formOpenCase}, {"switcher", switcherCase}, {"reports", reportsCase}};

}  // namespace

int main(int argc, char** argv)
{
    return bench::runNameCases(argc, argv, {"long_names", kToday, longNamesBudget}, kCases);
}
