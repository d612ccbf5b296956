// The desktop calendar's toolbar and month summary, the account switcher
// and the month picker, driven through the page with the sample budget;
// what a choice stores is read back from the files.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "app/navigation.h"
#include "app/theme_apply.h"
#include "model/record_edits.h"
#include "model/store.h"
#include "model/transaction_edits.h"
#include "pages/calendar/account_switcher.h"
#include "pages/calendar/calendar_state.h"
#include "pages/calendar/calendar_step.h"
#include "pages/calendar/calendar_toolbar.h"
#include "pages/calendar/month_picker.h"
#include "pages/dialog_driving.h"
#include "pages/editing/editing.h"
#include "pages/editing/txform.h"
#include "pages/page_harness.h"
#include "pages/sample_budget.h"
#include "pages/search/search_page.h"
#include "pages/search/typed_search.h"
#include "platform/keys.h"
#include "ui/hit_test.h"
#include "ui/spacing.h"
#include "ui/widget_id.h"

namespace qm {
namespace {

using testing::PageHarness;
using testing::SampleBudget;

// d12 is the day the harness starts on: the form's date when no day is focused, and the selected
// date left after a month picker is closed unpicked. d14 is a second day in the same month.
constexpr Date d12{2025, 3, 12}, d14{2025, 3, 14};

// A page harness 820 high at the given width, with the sample budget added. Two frames run before
// a test acts, so the toolbar's widgets are laid out and can be found by name.
struct Toolbar {
    PageHarness h;
    SampleBudget s;
    explicit Toolbar(int32_t width = 1280)
        : h(width, 820)
    {
        s = testing::addSampleBudget(*h);
        h.frames(2);
    }
    // Focuses the search field by its widget id and runs one frame so the focus holds before the
    // characters arrive.
    void type(const std::string& text)
    {
        setFocus(*h->ui, widgetId(*h->ui, "tb-search"));
        h.frame();
        testing::typeText(h, text);
    }
    void enter()
    {
        // Two frames follow the key, so whatever Enter opens or switches to is drawn before the
        // test looks.
        h.key(keyEnter);
        h.frames(2);
    }
    bool popupOpen(const char* name) { return isPopupOpen(*h->ui, widgetId(*h->ui, name)); }
    // Opens the store's folder anew, so a test reads what was written to the files rather than the
    // page's own state.
    LocalStorePtr disk() { return openStore(h.store().folder); }
};

// Week titles start on a Sunday: 12 March 2025 is a Wednesday, so its week runs from the 9th to
// the 15th. A week that crosses a month names both months, and one that crosses a year shows only
// the ending year (Dec 29 – Jan 4, 2025).
TEST(CalendarToolbar, TitleOfEachView)
{
    Toolbar t;
    struct Case {
        CalendarView view;
        Date selected;
        const char* title;
    };
    const Case cases[] = {
        {viewMonth, {2025, 3, 12}, "March 2025"},
        {viewDay, {2025, 3, 12}, "March 12, 2025"},
        {viewWeek, {2025, 3, 12}, "Mar 9 \u2013 15, 2025"},
        {viewWeek, {2025, 1, 2}, "Dec 29 \u2013 Jan 4, 2025"},
        {viewWeek, {2025, 3, 1}, "Feb 23 \u2013 Mar 1, 2025"},
    };
    for (const Case& c : cases) {
        // The view is set directly and one frame is drawn; the title must match both the computed
        // text and a text actually drawn.
        t.h->view = c.view;
        selectDate(*t.h, c.selected.year, c.selected.month, c.selected.day);
        t.h.frame();
        EXPECT_EQ(calendarTitle(*t.h), c.title);
        EXPECT_TRUE(t.h.drewText(c.title)) << c.title;
    }
}

TEST(CalendarToolbar, NavigationGroupNeverStartsLeftOfTheSwitcher)
{
    // Long account names push the switcher right; narrow windows squeeze
    // the group against the search field, then move the field and the view
    // switch to a row of their own. No control ever lies over another.
    const char* ids[] = {"account-switcher", "tb-prev", "tb-month", "tb-next", "tb-today", "tb-view#0", "tb-view#2",
        "tb-search", "tb-add"};
    // Each name is tried at every width in both views, and each combination builds a fresh
    // harness.
    for (const char* name : {"", "Checking", "A very long account name that fills"}) {
        for (int32_t width : {1600, 1280, 1000, 950, 900, 800, 700, 640}) {
            for (CalendarView view : {viewMonth, viewDay}) {
                Toolbar t(width);
                // An empty name leaves the account unrenamed and no account selected.
                if (*name) {
                    ASSERT_TRUE(updateAccount(t.h.store(), t.s.checking, name, "").ok);
                    setSelectedAccount(t.h.store(), t.s.checking);
                }
                t.h->view = view;
                selectDate(*t.h, 2025, 9, 24);
                t.h.frame();
                Rect sw = t.h.rectOf("account-switcher"), prev = t.h.rectOf("tb-prev");
                SCOPED_TRACE(std::string(name) + " at " + std::to_string(width) + " view " + std::to_string(view));
                // The previous button starts at least 14 px right of the switcher's right edge;
                // 1e-9 absorbs floating-point layout error.
                EXPECT_GE(prev.x, sw.x + sw.w + 14 - 1e-9);
                for (const char* a : ids) {
                    Rect ra = t.h.rectOf(a);
                    EXPECT_GE(ra.x, 0) << a;
                    EXPECT_LE(ra.x + ra.w, width + 1e-9) << a;
                    for (const char* b : ids) {
                        Rect rb = t.h.rectOf(b);
                        // Two rectangles are apart when one lies wholly left of, right of, above
                        // or below the other; touching edges count as apart.
                        bool apart = ra.x + ra.w <= rb.x + 1e-9 || rb.x + rb.w <= ra.x + 1e-9
                            || ra.y + ra.h <= rb.y + 1e-9 || rb.y + rb.h <= ra.y + 1e-9;
                        // a == b compares the same literal from ids, so a control is never checked
                        // against itself.
                        EXPECT_TRUE(a == b || apart) << a << " over " << b;
                    }
                }
            }
        }
    }
}

TEST(CalendarToolbar, OneRowJustWhileTheNavigationGroupFitsItsRoom)
{
    // The toolbar adds up the navigation group's widths to choose one row or
    // two, and lays the group out again piece by piece. Were the two sums to
    // differ, a window near the switch point would push the group into the
    // search field's gap, or break into two rows a row that would hold. At
    // the narrowest one-row width the view with the longest title fills the
    // room between the switcher's gap and the search field's exactly.
    Toolbar t;
    selectDate(*t.h, 2025, 9, 24);
    auto layoutAt = [&](double width, CalendarView view) {
        t.h->view = view;
        return toolbarLayout(*t.h, {0, 0, width, 0});
    };
    // Walks the width down from 1600 one pixel at a time while one pixel less still fits the month
    // view on one row, so narrowest ends as the smallest one-row width.
    double narrowest = 1600;
    while (!layoutAt(narrowest - 1, viewMonth).twoRows)
        narrowest -= 1;
    // Fails if even 1599 px breaks into two rows, since the search above would then never have
    // moved.
    ASSERT_LT(narrowest, 1600);
    double tightest = narrowest;
    for (CalendarView view : {viewMonth, viewWeek, viewDay}) {
        // Every view must switch at the same width: one row at narrowest and two at one pixel
        // less, whatever its title.
        ToolbarLayout at = layoutAt(narrowest, view);
        SCOPED_TRACE("view " + std::to_string(view));
        ASSERT_FALSE(at.twoRows);
        EXPECT_TRUE(layoutAt(narrowest - 1, view).twoRows);
        EXPECT_GE(at.prev.x, at.switcher.x + at.switcher.w + 14 - 1e-9);
        // Slack is the room left between the today button's right edge and the search field, after
        // the field's kSpaceBase gap; it must never go negative.
        double slack = at.search.x - kSpaceBase - (at.today.x + at.today.w);
        EXPECT_GE(slack, -1e-9);
        tightest = std::min(tightest, slack);
    }
    // Below one pixel means the tightest view fills its room to within the one-pixel search step.
    EXPECT_LT(tightest, 1);
}

TEST(CalendarToolbar, SearchFieldOpensThePopoverOnlyForText)
{
    Toolbar t;
    // Blank text: no popover, and Enter stays on the calendar page.
    t.type("   ");
    EXPECT_FALSE(t.popupOpen("searchpop"));
    t.enter();
    EXPECT_EQ(t.h->page, pageCalendar);
    EXPECT_FALSE(t.popupOpen("searchpop"));

    // Empties the typed text so the next typing starts from nothing.
    typedSearch(*t.h).text.clear();
    t.type("coff");
    EXPECT_FALSE(t.popupOpen("searchpop"));  // not while typing
    t.h.clickWidget("cell-2025-03-20");      // the field gives up focus with a changed text
    t.h.frames(2);
    EXPECT_EQ(t.h->focusedDay, (Date{2025, 3, 20}));  // and the click reached the day
    EXPECT_TRUE(t.popupOpen("searchpop"));
    EXPECT_TRUE(t.h.drewText("1 match"));
    EXPECT_TRUE(t.h.drewText("Coffee"));
    t.h.key(keyEscape);
    t.h.frame();
    EXPECT_FALSE(t.popupOpen("searchpop"));

    // Leaving it again unchanged shows nothing; a click into the focused
    // field shows the hits again.
    t.h.clickWidget("tb-search");
    t.h.frames(2);
    EXPECT_FALSE(t.popupOpen("searchpop"));
    t.h.clickWidget("cell-2025-03-21");
    t.h.frames(2);
    EXPECT_FALSE(t.popupOpen("searchpop"));
    // The first click only focuses the field; the second lands in the already focused field.
    t.h.clickWidget("tb-search");
    t.h.frames(2);
    t.h.clickWidget("tb-search");
    t.h.frames(2);
    EXPECT_TRUE(t.popupOpen("searchpop"));
}

// The clear button lies inside the field; a click on it empties the search
// and closes the hits, whether or not they are shown or the field is typed in.
TEST(CalendarToolbar, ClearButtonEmptiesTheSearch)
{
    // Run once with the hits still hidden and once with them shown, each on a fresh harness.
    for (bool shown : {false, true}) {
        SCOPED_TRACE(shown);
        Toolbar t;
        t.type("coff");
        t.h.frame();
        if (shown) {
            t.h.clickWidget("cell-2025-03-20");
            t.h.frames(2);
            ASSERT_TRUE(t.popupOpen("searchpop"));
        }
        // The clear button exists only while there is text; after the click it is gone along with
        // the text and the popover.
        ASSERT_NE(t.h.widget("tb-clear"), nullptr);
        t.h.clickWidget("tb-clear");
        t.h.frames(2);
        EXPECT_EQ(typedSearch(*t.h).text, "");
        EXPECT_FALSE(t.popupOpen("searchpop"));
        EXPECT_EQ(t.h.widget("tb-clear"), nullptr);
    }
}

TEST(CalendarToolbar, EnterShowsTheSearchPageWithTheText)
{
    Toolbar t;
    t.type("rent");
    t.enter();
    // Enter switches to the search page and records the calendar as the page to return to; every
    // result must be the Rent transaction.
    EXPECT_EQ(t.h->page, pageSearch);
    EXPECT_EQ(t.h->previousPage, pageCalendar);
    EXPECT_FALSE(t.popupOpen("searchpop"));
    SearchPageState& s = searchState(*t.h);
    EXPECT_EQ(s.query, "rent");
    ASSERT_FALSE(s.results.empty());
    for (const SearchHit& hit : s.results)
        EXPECT_EQ(hit.transaction->description, "Rent");
}

TEST(CalendarToolbar, PopoverShowsEightRowsAndCountsTheRest)
{
    // One match is singular and up to eight are counted plainly; above eight the footer shows "8
    // of N" and points to the search page.
    EXPECT_EQ(searchPopoverFooter(0), "0 matches");
    EXPECT_EQ(searchPopoverFooter(1), "1 match");
    EXPECT_EQ(searchPopoverFooter(8), "8 matches");
    EXPECT_EQ(searchPopoverFooter(23), "8 of 23 matches \u00b7 see Search for all");

    Toolbar t;
    // 23 Gadgets, each 9 days apart, run from 100 days before the 12th to 98 days after it. That
    // spreads them over several months, and all 23 are still counted.
    for (int i = 0; i < 23; ++i) {
        Transaction g;
        g.description = "Gadget " + std::to_string(i);
        g.amount = -5 - i;
        g.account = "Checking";
        g.start_date = addDays(d12, i * 9 - 100);
        ASSERT_TRUE(addTransaction(t.h.store(), g).ok);
    }
    // The text and the popup are set directly, anchored to the search field's rectangle, without
    // going through focus.
    typedSearch(*t.h).text = "gadget";
    openPopup(*t.h->ui, widgetId(*t.h->ui, "searchpop"), t.h.rectOf("tb-search"));
    t.h.frame();
    // Rows sr-0 to sr-7 exist and sr-8 does not: at most eight rows are built.
    for (int i = 0; i < 8; ++i)
        EXPECT_NE(t.h.widget("sr-" + std::to_string(i)), nullptr) << i;
    EXPECT_EQ(t.h.widget("sr-8"), nullptr);
    EXPECT_TRUE(t.h.drewText("8 of 23 matches \u00b7 see Search for all"));

    // A row takes the calendar to its occurrence.
    const SearchHit first = searchPopoverHits(*t.h, "gadget").rows.at(0);
    // A click on the first row closes the popover, selects and focuses that hit's date, and
    // selects that hit's transaction occurrence.
    t.h.clickWidget("sr-0");
    t.h.frame();
    EXPECT_FALSE(t.popupOpen("searchpop"));
    EXPECT_EQ(t.h->selectedDate, first.date);
    EXPECT_EQ(t.h->focusedDay, first.date);
    EXPECT_EQ(t.h->selectedOccurrence.transactionId, first.transaction->id);
}

TEST(CalendarToolbar, PopoverKeepsItsHitsUntilAnInputChanges)
{
    Toolbar t;
    // runs counts the searches actually carried out; asking again with the same inputs must leave
    // it unchanged.
    int64_t runs = searchPopoverHits(*t.h, "lunch").runs;
    EXPECT_EQ(searchPopoverHits(*t.h, "lunch").runs, runs);
    struct Change {
        const char* name;
        std::function<void(Toolbar&)> apply;
    };
    const Change changes[] = {
        {"text", [](Toolbar&) {}},
        {"filter", [](Toolbar& t) { t.h.budget().user.selected_account_id = t.s.savings; }},
        {"shown month", [](Toolbar& t) { showMonth(*t.h, 2025, 4); }},
        {"today", [](Toolbar& t) { t.h->todayDate = d14; }},
        {"budget", [](Toolbar& t) { ASSERT_TRUE(deleteTransaction(t.h.store(), t.s.coffee)); }},
    };
    // Before is read after the change has been applied. A second "lunch" call with the same inputs
    // must not run again.
    for (const Change& c : changes) {
        c.apply(t);
        std::string text = std::string_view(c.name) == "text" ? "lunc" : "lunch";
        int64_t before = searchPopoverHits(*t.h, "lunch").runs;
        // A different text must run exactly once more. "lunch" is then searched again so the next
        // change starts from it.
        if (text == "lunc") {
            EXPECT_EQ(searchPopoverHits(*t.h, "lunc").runs, before + 1) << c.name;
            searchPopoverHits(*t.h, "lunch");
            continue;
        }
        EXPECT_EQ(before, searchPopoverHits(*t.h, "lunch").runs) << c.name;
    }
}

TEST(CalendarToolbar, AddUsesTheFocusedDayElseToday)
{
    for (bool focused : {false, true}) {
        Toolbar t;
        // Both passes set the focused day to the 14th and differ only in whether it counts as
        // valid. The form opens as an expense on the 14th if it does, else on the 12th.
        t.h->focusedDayValid = focused;
        t.h->focusedDay = d14;
        t.h.clickWidget("tb-add");
        t.h.frames(2);
        ASSERT_TRUE(txFormState(*t.h).window.open);
        EXPECT_EQ(txFormState(*t.h).kind, txExpense);
        EXPECT_EQ(txFormState(*t.h).date, focused ? d14 : d12);
    }
}

TEST(CalendarToolbar, ViewSwitchSetsTheViewAndItsSettingName)
{
    Toolbar t;
    selectDay(*t.h, 2025, 4, 2);
    t.h.frame();
    // tb-view#1 is the week view; the setting stores "week" and the selected day stays. 2 April
    // 2025 is a Wednesday, so the title runs from Mar 30 to Apr 5.
    t.h.clickWidget("tb-view#1");
    t.h.frame();
    EXPECT_EQ(t.h->view, viewWeek);
    EXPECT_EQ(t.h->settings.view, "week");
    EXPECT_EQ(t.h->selectedDate, (Date{2025, 4, 2}));
    EXPECT_TRUE(t.h.drewText("Mar 30 \u2013 Apr 5, 2025"));
}

TEST(CalendarToolbar, SummaryFiguresAndSpendingBar)
{
    // The theme lives in a function-local static, so the reference stays valid for the whole test.
    const Theme& light = [] {
        static Theme t;
        fillLightTheme(t);
        deriveThemeColors(t);
        return std::cref(t);
    }();
    // Up to 0.9 of the plan spent, inclusive, the bar uses the accent colour; above 0.9 it turns
    // to the danger colour.
    EXPECT_EQ(spendingBarColor(light, 0.9), light.base[slotAccent]);
    EXPECT_EQ(spendingBarColor(light, 0.91), light.base[slotDanger]);
    EXPECT_EQ(spendingBarColor(light, 0.0), light.base[slotAccent]);

    Toolbar t;
    // March 2025, Checking and Savings: rent 1200, lunch 31 x 10, coffee
    // 4.50; the transfer moves money between the two and is no expense.
    EXPECT_TRUE(t.h.drewText("Spent $1,324.50 of $1,514.50 planned")) << "12 lunches to the 12th";
    EXPECT_TRUE(t.h.drewText("-$1,514.50"));
    // January 2020 has nothing in the sample budget, so the message replaces the figures.
    showMonth(*t.h, 2020, 1);
    t.h.frame();
    EXPECT_TRUE(t.h.drewText("No expenses planned"));
    // Too narrow for the bar beside the five figures.
    Toolbar narrow(900);
    EXPECT_FALSE(narrow.h.drewText("Spent $1,324.50 of $1,514.50 planned"));
}

TEST(AccountSwitcher, RowsCountsAndUnanchoredAccounts)
{
    // Singular only for exactly one account.
    EXPECT_EQ(accountCountText(0), "0 accounts");
    EXPECT_EQ(accountCountText(1), "1 account");
    EXPECT_EQ(accountCountText(3), "3 accounts");

    Toolbar t;
    // A 900 anchor on Checking at the 12th shows as its balance in the switcher; Savings, without
    // one, offers "Set balance".
    setAnchor(t.h.store(), d12, 900, t.s.checking);
    t.h.clickWidget("account-switcher");
    t.h.frames(2);
    ASSERT_TRUE(t.popupOpen("accountpop"));
    EXPECT_TRUE(t.h.drewText(accountCountText(t.h.budget().accounts.size())));
    EXPECT_TRUE(t.h.drewText("$900.00"));      // Checking's anchor
    EXPECT_TRUE(t.h.drewText("Set balance"));  // Savings has none
    EXPECT_NE(t.h.widget("acc-row-" + std::to_string(t.s.savings)), nullptr);

    std::vector<int64_t> others;
    for (const Account& a : t.h.budget().accounts)
        if (a.id != t.s.checking)
            others.push_back(a.id);
    // Deletes every account except Checking. With only Checking left, anchored, no row offers a
    // balance any more.
    for (int64_t id : others)
        ASSERT_TRUE(deleteAccount(t.h.store(), id));
    t.h.frame();
    EXPECT_TRUE(t.h.drewText("1 account"));
    EXPECT_FALSE(t.h.drewText("Set balance"));
    // With no accounts left, the count reads zero and the all-accounts row still exists.
    ASSERT_TRUE(deleteAccount(t.h.store(), t.s.checking));
    t.h.frame();
    EXPECT_TRUE(t.h.drewText("0 accounts"));
    EXPECT_NE(t.h.widget("acc-row-all"), nullptr);
}

TEST(AccountSwitcher, AChoiceFiltersAndIsStoredAsPreferences)
{
    Toolbar t;
    t.h.clickWidget("account-switcher");
    t.h.frames(2);
    t.h.clickWidget("acc-row-" + std::to_string(t.s.savings));
    t.h.frame();
    EXPECT_FALSE(t.popupOpen("accountpop"));
    EXPECT_EQ(selectedAccountId(*t.h), t.s.savings);
    t.h.frame();
    EXPECT_TRUE(t.h.drewText("Savings"));
    // The choice reaches the files, and the last journal entry recorded is a preferences entry.
    LocalStorePtr d = t.disk();
    EXPECT_EQ(d->budget->user.selected_account_id, t.s.savings);
    ASSERT_FALSE(d->journal.empty());
    EXPECT_EQ(d->journal.back().entity, entPrefs);

    t.h.clickWidget("account-switcher");
    t.h.frames(2);
    t.h.clickWidget("acc-row-all");
    t.h.frame();
    // Choosing the all-accounts row stores 0 as the selected account.
    EXPECT_EQ(t.disk()->budget->user.selected_account_id, 0);

    t.h.clickWidget("account-switcher");
    t.h.frames(2);
    // The manage row closes the switcher and opens the accounts dialog.
    t.h.clickWidget("acc-manage");
    t.h.frame();
    EXPECT_FALSE(t.popupOpen("accountpop"));
    EXPECT_TRUE(editDialogs(*t.h).accounts.window.open);
}

TEST(MonthPicker, YearStepsChangeNothingUntilAPick)
{
    Toolbar t;
    t.h.clickWidget("tb-month");
    t.h.frames(2);
    ASSERT_TRUE(t.popupOpen("monthpicker"));
    // Two year steps move only the picker's year, to 2027; the shown month and the selected date
    // stay until a month is picked.
    t.h.clickWidget("mp-next");
    t.h.frame();
    t.h.clickWidget("mp-next");
    t.h.frame();
    EXPECT_EQ(monthPickerYear(*t.h), 2027);
    EXPECT_TRUE(t.h.drewText("2027"));
    EXPECT_EQ(t.h->shownMonth, (YearMonth{2025, 3}));
    t.h.key(keyEscape);
    t.h.frame();
    EXPECT_FALSE(t.popupOpen("monthpicker"));
    EXPECT_EQ(t.h->shownMonth, (YearMonth{2025, 3}));
    EXPECT_EQ(t.h->selectedDate, d12);

    t.h.clickWidget("tb-month");
    t.h.frames(2);
    // Reopening starts again at the shown month's year.
    EXPECT_EQ(monthPickerYear(*t.h), 2025);
    t.h.clickWidget("mp-prev");
    t.h.frame();
    // Month cells are numbered from zero, so mp-m10 is November. Picking it in 2024 shows November
    // 2024 and keeps the selected day, the 12th.
    t.h.clickWidget("mp-m10");
    t.h.frame();
    EXPECT_FALSE(t.popupOpen("monthpicker"));
    EXPECT_EQ(t.h->shownMonth, (YearMonth{2024, 11}));
    EXPECT_EQ(t.h->selectedDate, (Date{2024, 11, 12}));
}

TEST(MonthPicker, TodaysMonthIsTintedOnlyInItsYearWhenNotShown)
{
    struct Case {
        YearMonth shown;
        int32_t pickerSteps;
        bool tinted;
    };
    // Today's month is March 2025. It is tinted only while the picker shows 2025 and March is not
    // the shown month. The shown month's cell gets the accent fill instead, in its own year; March
    // 2024 gets it too.
    const Case cases[] = {
        {{2025, 5}, 0, true},
        {{2025, 3}, 0, false},  // shown: the accent fill instead
        {{2025, 5}, 1, false},
        {{2024, 3}, 0, false},
    };
    for (const Case& c : cases) {
        Toolbar t;
        showMonth(*t.h, c.shown.year, c.shown.month);
        t.h.frame();
        t.h.clickWidget("tb-month");
        t.h.frames(2);
        for (int i = 0; i < c.pickerSteps; ++i) {
            t.h.clickWidget("mp-next");
            t.h.frame();
        }
        // mp-m2 is March; shapes drawn at that cell's x, y and width count as its fill.
        Rect march = t.h.rectOf("mp-m2");
        const Theme& theme = t.h->ui->theme;
        bool tinted = false, accent = false;
        for (const testing::Shape& s : t.h.shapes()) {
            if (s.rect.x != march.x || s.rect.y != march.y || s.rect.w != march.w)
                continue;
            tinted = tinted || s.color == theme.base[slotAccentBackground];
            accent = accent || s.color == theme.base[slotAccent];
        }
        EXPECT_EQ(tinted, c.tinted) << c.shown.year << "-" << c.shown.month << " +" << c.pickerSteps;
        EXPECT_EQ(accent, c.shown.month == 3 && c.pickerSteps == 0);
    }
}

TEST(StepCalendar, DayAndWeekViewsCrossYearsAndMonthViewStepsFromTheFirst)
{
    struct Case {
        CalendarView view;
        Date reference;
        int32_t n;
        Date focused;  // the day view and week view's new day
        YearMonth shown;
    };
    const Case cases[] = {
        {viewDay, {2024, 12, 31}, 1, {2025, 1, 1}, {2025, 1}},
        {viewDay, {2025, 1, 1}, -1, {2024, 12, 31}, {2024, 12}},
        {viewWeek, {2024, 12, 28}, 1, {2025, 1, 4}, {2025, 1}},
        {viewWeek, {2025, 1, 3}, -1, {2024, 12, 27}, {2024, 12}},
        {viewDay, {2024, 2, 28}, 1, {2024, 2, 29}, {2024, 2}},
    };
    for (const Case& c : cases) {
        Toolbar t;
        // An occurrence is selected first, so the test can see that a step clears it.
        t.h->selectedOccurrence = {t.s.coffee, 0, d12, true};
        // Day and week steps move the focused day by one day or seven, across month and year ends.
        // The shown month follows the new day, as with the leap day in 2024.
        stepCalendar(*t.h, c.reference, c.view, c.n);
        EXPECT_EQ(t.h->focusedDay, c.focused) << formatIso(c.reference);
        EXPECT_TRUE(t.h->focusedDayValid);
        EXPECT_FALSE(t.h->selectedOccurrence.valid);
        EXPECT_EQ(t.h->shownMonth, c.shown);
    }
    // The month view steps from the first of the shown month, so 31
    // January lands in February; the focused day stays.
    for (auto [year, last] : {std::pair{2025, 28}, std::pair{2024, 29}}) {
        Toolbar t;
        // The 31st is both selected and focused. Stepping the month view forward shows February
        // and clamps the selected date to its last day (28 in 2025, 29 in 2024). The focused day
        // stays on 31 January.
        selectDate(*t.h, year, 1, 31);
        selectDay(*t.h, year, 1, 31);
        stepCalendar(*t.h, {year, 1, 31}, viewMonth, 1);
        EXPECT_EQ(t.h->shownMonth, (YearMonth{year, 2}));
        EXPECT_EQ(t.h->selectedDate, (Date{year, 2, last}));
        EXPECT_EQ(t.h->focusedDay, (Date{year, 1, 31}));
        // Two steps back end in December of the year before.
        stepCalendar(*t.h, {year, 1, 31}, viewMonth, -1);
        stepCalendar(*t.h, {year, 1, 31}, viewMonth, -1);
        EXPECT_EQ(t.h->shownMonth, (YearMonth{year - 1, 12}));
    }
}

}  // namespace
}  // namespace qm
