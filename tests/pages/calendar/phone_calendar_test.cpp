// The narrow calendar on a phone-sized window: the pickers, the day sheet,
// the action sheet and the toolbar, driven through the page with the sample
// budget; what an action stores is read back from the files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "app/navigation.h"
#include "app/paths.h"
#include "core/files.h"
#include "model/adjustments.h"
#include "model/money.h"
#include "model/projection.h"
#include "model/record_edits.h"
#include "model/store.h"
#include "model/transaction_edits.h"
#include "pages/calendar/calendar_state.h"
#include "pages/calendar/phone_calendar.h"
#include "pages/editing/editing.h"
#include "pages/editing/txform.h"
#include "pages/page_harness.h"
#include "pages/sample_budget.h"
#include "platform/events.h"
#include "platform/render/color.h"
#include "ui/hit_test.h"
#include "ui/input.h"
#include "ui/theme.h"
#include "ui/widget_id.h"

namespace qm {
namespace {

using testing::PageHarness;
using testing::SampleBudget;

// Builds the page harness at a phone size and sets the phone switch in its environment before the
// sample budget is added and the view chosen. It then runs two frames so widget rects and drawn
// texts exist before a test looks them up. The default is portrait 390×844 in the month view.
struct Phone {
    PageHarness h;
    SampleBudget s;
    explicit Phone(int32_t width = 390, int32_t height = 844, CalendarView view = viewMonth)
        : h(width, height)
    {
        // Set before any frame, so every frame this harness draws goes through the narrow layout.
        h.app.env.set("QUENMRK_PHONE", "1");
        s = testing::addSampleBudget(*h);
        h->view = view;
        h.frames(2);
    }
    // Feeds one raw window event at the point. The caller picks the kind, so a test can split a
    // press from its release across frames.
    void press(double x, double y, MouseButton button, WindowEventKind kind)
    {
        WindowEvent e;
        e.kind = kind;
        e.x = x;
        e.y = y;
        e.button = button;
        h.app.feed(e);
    }
    // Taps the centre of the widget's recorded rect. A move comes first so the pointer is over it,
    // then down and up with no frame between. Two frames follow so whatever the tap opened or
    // changed has been drawn.
    void tap(const std::string& id, MouseButton button = mouseLeft)
    {
        Rect r = h.rectOf(id);
        double x = r.x + r.w / 2, y = r.y + r.h / 2;
        press(x, y, button, weMouseMove);
        press(x, y, button, weMouseDown);
        press(x, y, button, weMouseUp);
        h.frames(2);
    }
    // Scans recorded widgets in recording order. rfind(prefix, 0) matches only at position 0, so
    // this is a starts-with test. Returns an empty string when nothing matches.
    std::string firstLabel(const std::string& prefix)
    {
        for (const WidgetRecord& w : h->ui->recorder->records)
            if (w.label.rfind(prefix, 0) == 0)
                return w.label;
        return {};
    }
    // Single-letter texts of that size, left to right.
    std::string letters(double size)
    {
        std::vector<testing::DrawnText> found;
        for (const testing::DrawnText& t : h.texts)
            if (t.text.size() == 1 && std::fabs(t.size - size) < 0.01)
                found.push_back(t);
        // Sorting by x gives the header letters in on-screen order, so "SMTWTFS" proves the week
        // starts on Sunday.
        std::sort(found.begin(), found.end(), [](auto& a, auto& b) { return a.rect.x < b.rect.x; });
        std::string out;
        for (const auto& t : found)
            out += t.text;
        return out;
    }
    bool popupOpen(const char* name) { return isPopupOpen(*h->ui, widgetId(*h->ui, name)); }
    // Focuses the day, then taps the transaction's first "more" widget on that day. Its label
    // joins the id and the ISO date, as in "ptxm-7-2025-03-12".
    void openSheetFor(int64_t transactionId, Date day)
    {
        selectDay(*h, day.year, day.month, day.day);
        h.frames(2);
        tap(firstLabel("ptxm-" + std::to_string(transactionId) + "-" + formatIso(day)));
    }
};

// The amounts drawn at the size, in drawing order.
std::vector<std::string> textsOfSize(PageHarness& h, double size)
{
    // Only texts holding '$' count, so other labels drawn at the same size are skipped. The
    // drawing order is kept, so back() is the last amount drawn.
    std::vector<std::string> out;
    for (const testing::DrawnText& t : h.texts)
        if (std::fabs(t.size - size) < 0.01 && t.text.find('$') != std::string::npos)
            out.push_back(t.text);
    return out;
}

TEST(PhoneCalendar, PickersStartOnSundayWithTheirLetters)
{
    // The same two sizes swapped give portrait and landscape; phoneLandscape must follow width >
    // height in both.
    for (auto [w, h] : {std::pair{390, 844}, std::pair{844, 390}}) {
        Phone p(w, h);
        EXPECT_EQ(p.h->phoneLandscape, w > h);
        // March 2025 begins on a Saturday: the grid's first cell is Feb 23.
        EXPECT_EQ(p.firstLabel("pcell-"), "pcell-2025-02-23");
        // The Sunday column sits flush with the window's left edge.
        EXPECT_EQ(p.h.rectOf("pcell-2025-02-23").x, 0);
        // The month grid's letters are drawn at 10.5 and the week strip's at 10, so each call
        // picks out one header.
        EXPECT_EQ(p.letters(10.5), "SMTWTFS");

        p.h->view = viewWeek;
        p.h.frames(2);
        // The strip holds the week of the pinned today, March 12, which starts on Sunday March 9.
        EXPECT_EQ(p.firstLabel("pweek-"), "pweek-2025-03-09");
        EXPECT_EQ(p.letters(10), "SMTWTFS");
    }
    EXPECT_EQ(weekdayLetter(weekday({2025, 3, 9})), "S");
    EXPECT_EQ(weekdayLetter(weekday({2025, 3, 10})), "M");
}

TEST(PhoneCalendar, LandscapeDayViewShowsTheMonthGridBesideTheSheet)
{
    Phone p(844, 390, viewDay);
    ASSERT_TRUE(p.h->phoneLandscape);
    EXPECT_NE(p.h.widget("pcell-2025-03-12"), nullptr);
    EXPECT_EQ(p.h.widget("ph-view#2"), nullptr);  // Month and Week only
    EXPECT_NE(p.h.widget("ph-menu-l"), nullptr);
    // The month grid's cells stay left of 464, the pane width phoneLeftPaneWidth gives for 844.
    // The day sheet's add button starts from 465.
    EXPECT_LT(p.h.rectOf("pcell-2025-03-31").x, 464);
    EXPECT_GE(p.h.rectOf("ph-dayadd").x, 465);
    p.h.clickWidget("ph-menu-l");
    p.h.frames(2);
    EXPECT_TRUE(p.popupOpen("phonemenu"));
}

TEST(PhoneCalendar, AtMostFourDotsADay)
{
    Phone p;
    // Five extras on March 20 plus the daily lunch make six entries, more than a cell has dots
    // for.
    for (int i = 0; i < 5; ++i) {
        Transaction t;
        t.description = "Extra " + std::to_string(i);
        t.amount = -1;
        t.start_date = {2025, 3, 20};
        t.account = "Checking";
        ASSERT_TRUE(addTransaction(p.h.store(), t).ok);
    }
    p.h.frame();
    // Counts 5×5 shapes whose top-left corner lies in the cell; the size alone tells a dot from
    // other shapes.
    auto dotsIn = [&](const Rect& cell) {
        int n = 0;
        for (const testing::Shape& s : p.h.shapes())
            n += std::fabs(s.rect.w - 5) < 0.01 && std::fabs(s.rect.h - 5) < 0.01
                && rectContains(cell, s.rect.x, s.rect.y);
        return n;
    };
    EXPECT_EQ(dotsIn(p.h.rectOf("pcell-2025-03-20")), 4);  // six entries with the daily lunch
    EXPECT_EQ(dotsIn(p.h.rectOf("pcell-2025-03-12")), 2);  // coffee and lunch
}

TEST(PhoneCalendar, DayBalanceColours)
{
    Theme t;
    fillLightTheme(t);
    // An unanchored non-negative balance uses the success colour blended 40% toward the secondary
    // text colour.
    Color muted = lerpColor(t.base[slotSuccess], t.base[slotTextSecondary], 0.4);
    struct Case {
        double balance;
        bool anchored;
        Color want;
    };
    // Anything at or below -0.01 is danger, anchored or not. The sub-cent -0.004 gets the muted
    // colour like zero, zero anchored takes chart slot 10, and a positive unanchored balance is
    // muted.
    const Case cases[] = {
        {-0.01, true, t.base[slotDanger]},
        {-0.01, false, t.base[slotDanger]},
        {-0.004, false, muted},
        {0, false, muted},
        {0, true, t.base[slotChart10]},
        {250, false, muted},
    };
    for (const Case& c : cases) {
        Color got = dayBalanceColor(t, c.balance, c.anchored);
        // Colour has no comparison used here, so the four channels are compared one by one.
        EXPECT_TRUE(got.r == c.want.r && got.g == c.want.g && got.b == c.want.b && got.a == c.want.a)
            << c.balance << " " << c.anchored;
    }
}

TEST(PhoneCalendar, FittedRowHeight)
{
    Phone p;
    struct Case {
        double given, space;
        size_t weeks;
        double want;
    };
    // A positive given height is kept even with room for more: 60 while 500/6 would give 83. With
    // none given, the space is split over the weeks: 300/6 = 50 and 300/1 = 300. Zero weeks keeps
    // the whole space. 100/6 ≈ 16.7 is raised to the 36 floor, and so are a negative height and 20
    // of space.
    const Case cases[] = {
        {60, 500, 6, 60},
        {0, 300, 6, 50},
        {0, 300, 1, 300},
        {0, 300, 0, 300},
        {0, 100, 6, 36},
        {-5, 20, 0, 36},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(phoneGridRowHeight(*p.h, c.given, c.space, c.weeks), c.want) << c.space << "/" << c.weeks;
}

TEST(PhoneCalendar, TappingADayFocusesItAndShowsItsMonth)
{
    Phone p;
    // An in-month tap focuses the day and draws its long heading.
    p.tap("pcell-2025-03-20");
    EXPECT_EQ(p.h->focusedDay, (Date{2025, 3, 20}));
    EXPECT_EQ(p.h->shownMonth.month, 3);
    EXPECT_TRUE(p.h.drewText("March 20, 2025"));
    // April 5 is a trailing cell of March's grid; tapping it also moves the shown month to April.
    p.tap("pcell-2025-04-05");
    EXPECT_EQ(p.h->focusedDay, (Date{2025, 4, 5}));
    EXPECT_EQ(p.h->shownMonth.month, 4);

    // The strip steps into the next month the same way.
    p.h->view = viewWeek;
    // March 30 is a Sunday, so the strip shows March 30 to April 5 while March stays the shown
    // month.
    selectDay(*p.h, 2025, 3, 30);
    showMonth(*p.h, 2025, 3);
    p.h.frames(2);
    p.tap("pweek-2025-04-01");
    EXPECT_EQ(p.h->focusedDay, (Date{2025, 4, 1}));
    EXPECT_EQ(p.h->shownMonth.month, 4);
}

TEST(PhoneCalendar, DoubleTapOnTheFocusedCellAddsAndRightClickOpensTheDayMenu)
{
    Phone p;
    Rect cell = p.h.rectOf("pcell-2025-03-20");
    double x = cell.x + cell.w / 2, y = cell.y + cell.h / 2;
    p.press(x, y, mouseLeft, weMouseMove);
    p.press(x, y, mouseLeft, weMouseDown);
    p.press(x, y, mouseLeft, weMouseUp);
    // After one full click and a frame, the cell is focused but no form is open.
    p.h.frame();
    EXPECT_EQ(p.h->focusedDay, (Date{2025, 3, 20}));
    EXPECT_FALSE(txFormState(*p.h).window.open);
    // A second press on the now-focused cell opens the form on the press itself, before any
    // release.
    p.press(x, y, mouseLeft, weMouseDown);
    p.h.frame();
    EXPECT_TRUE(txFormState(*p.h).window.open);
    // After the release the form is a new entry, not an edit, dated the tapped day.
    p.press(x, y, mouseLeft, weMouseUp);
    p.h.frames(2);
    EXPECT_EQ(txFormState(*p.h).date, (Date{2025, 3, 20}));
    EXPECT_FALSE(txFormState(*p.h).editing);
    // The form is closed by setting its state directly.
    txFormState(*p.h).window.open = false;
    p.h.frames(2);

    // A right tap also focuses its day, records that day for the day menu and opens the "ctxday"
    // popup.
    p.tap("pcell-2025-03-25", mouseRight);
    EXPECT_EQ(p.h->focusedDay, (Date{2025, 3, 25}));
    EXPECT_EQ(calendarState(*p.h).dayMenuDay, (Date{2025, 3, 25}));
    EXPECT_TRUE(p.popupOpen("ctxday"));
}

TEST(PhoneCalendar, DaySheetCardsEmptyBoxAndPaste)
{
    Phone p;
    selectDay(*p.h, 2025, 2, 10);  // before any plan
    showMonth(*p.h, 2025, 2);
    p.h.frames(2);
    // Even with no entries, the day sheet draws its three balance cards and the empty-day message.
    for (const char* text : {"OPENING", "NET", "CLOSING", "Nothing on this day yet. Tap + to add a transaction."})
        EXPECT_TRUE(p.h.drewText(text)) << text;
    // With nothing on the clipboard there is no paste button, while the add button always shows.
    EXPECT_EQ(p.h.widget("ph-paste"), nullptr);
    EXPECT_NE(p.h.widget("ph-dayadd"), nullptr);

    // Once the clipboard holds a copy, the paste button must show a shape at its top-left in the
    // accent background colour. Alpha is left out of the match.
    calendarState(*p.h).clipboardMode = clipCopy;
    p.h.frame();
    ASSERT_NE(p.h.widget("ph-paste"), nullptr);
    Rect paste = p.h.rectOf("ph-paste");
    Color active = p.h->ui->theme.base[slotAccentBackground];
    bool filledActive = false;
    for (const testing::Shape& s : p.h.shapes())
        filledActive = filledActive
            || (s.rect.x == paste.x && s.rect.y == paste.y && s.color.r == active.r && s.color.g == active.g
                && s.color.b == active.b);
    EXPECT_TRUE(filledActive);
}

TEST(PhoneCalendar, TransferRunningBalanceMeetsClosingAndBadgeOnlyWithoutFilter)
{
    Phone p;
    selectDay(*p.h, 2025, 3, 14);  // lunch and the transfer to savings
    p.h.frames(2);
    // The amounts at 10.5 are the rows' running balances, one each for the lunch and the transfer.
    std::vector<std::string> balances = textsOfSize(p.h, 10.5);
    ASSERT_EQ(balances.size(), 2u);
    // The last running balance must equal the ledger's closing balance for that day. Account 0 is
    // used while no account is selected, as of the pinned today.
    DayRow row = dayLedger(projectBudget(*p.h->store->budget), {2025, 3, 14}, 0, testing::kPinnedToday);
    EXPECT_EQ(balances.back(), formatMoney(row.balance));
    // Unfiltered, the transfer shows the ⇄ badge with its amount. With checking selected the badge
    // goes, the transfer shows as a signed -$100 outflow, and the running balance meets checking's
    // own closing balance.
    EXPECT_TRUE(p.h.drewText("\u21c4 $100.00"));

    setSelectedAccount(p.h.store(), p.s.checking);
    p.h.frames(2);
    EXPECT_FALSE(p.h.drewText("\u21c4 $100.00"));
    EXPECT_TRUE(p.h.drewText(formatMoneySigned(-100)));
    row = dayLedger(projectBudget(*p.h->store->budget), {2025, 3, 14}, p.s.checking, testing::kPinnedToday);
    EXPECT_EQ(textsOfSize(p.h, 10.5).back(), formatMoney(row.balance));
}

TEST(PhoneCalendar, PillsWhereRoomAllows)
{
    // Without the phone switch a window under 640 wide is compact too.
    struct Case {
        int32_t width;
        bool phone;
        bool paid, adjusted;
    };
    // The 639-wide window without the switch is compact yet still has room for both pills. The
    // 300-wide phone shows neither.
    const Case cases[] = {{639, false, true, true}, {300, true, false, false}};
    for (const Case& c : cases) {
        PageHarness h(c.width, 800);
        if (c.phone)
            h.app.env.set("QUENMRK_PHONE", "1");
        SampleBudget s = testing::addSampleBudget(*h);
        const Date day{2025, 3, 12};
        // Marks the coffee paid, then sets its amount to -6 through the adjustment id the paid
        // mark left on the occurrence. The day then carries both a paid and an adjusted pill.
        ASSERT_TRUE(setOccurrencePaid(h.store(), s.coffee, day, true, 0));
        int64_t adjustment = testing::occurrencesOn(h.budget(), s.coffee, day).at(0).adjustmentId;
        ASSERT_TRUE(setOccurrenceAmount(h.store(), s.coffee, day, -6, true, adjustment));
        h.frames(3);
        // Both widths are compact, so the pills depend on the room available, not on compact
        // alone.
        ASSERT_TRUE(h->compact);
        EXPECT_EQ(h.drewText("\u2713 Paid"), c.paid) << c.width;
        EXPECT_EQ(h.drewText("Adjusted"), c.adjusted) << c.width;
    }
}

TEST(PhoneCalendar, ActionSheetColumnsAroundItsHeight)
{
    // Entries of 46 dp under 76 dp of heading and paddings, 8 dp above and
    // below: one column from there up.
    const int32_t entries = [] {
        PageHarness h(390, 844);
        h.frame();
        return actionSheetLayout(*h).entries;
    }();
    ASSERT_GT(entries, 0);
    // Height at which every entry fits one column: entries×46 + 76 + 8 above + 8 below. Eight
    // entries, for example, give 368 + 92 = 460.
    const int32_t oneColumn = entries * 46 + 76 + 16;
    struct Case {
        int32_t height;
        int32_t columns;
    };
    // The cases go one over, exactly at and one under that height, plus the 390-high landscape
    // window.
    for (Case c : {Case{oneColumn + 1, 1}, Case{oneColumn, 1}, Case{oneColumn - 1, 2}, Case{390, 2}}) {
        PageHarness h(390, c.height);
        h.app.env.set("QUENMRK_PHONE", "1");
        h.frame();
        ActionSheetLayout at = actionSheetLayout(*h);
        EXPECT_EQ(at.columns, c.columns) << c.height;
        // rows is entries divided by columns, rounded up: eight entries in two columns give 4
        // rows.
        EXPECT_EQ(at.rows, (entries + c.columns - 1) / c.columns) << c.height;
        EXPECT_EQ(at.sheet.h, at.rows * 46 + 76) << c.height;
        // The sheet's bottom sits 8 above the window's bottom. When the sheet is taller than that
        // leaves room for, its top is held at 8 instead.
        EXPECT_EQ(at.sheet.y + at.sheet.h, std::max(8.0 + at.sheet.h, c.height - 8.0)) << c.height;
        for (int32_t i = 0; i < entries; ++i) {
            Rect e = actionSheetEntry(*h, at, i);
            // Entries fill column by column. Entry i goes to column i / rows and row i % rows,
            // starting 6 in from the sheet's left and 56 below its top.
            EXPECT_DOUBLE_EQ(e.x, at.sheet.x + 6 + i / at.rows * e.w) << i;
            EXPECT_DOUBLE_EQ(e.y, at.sheet.y + 56 + i % at.rows * 46) << i;
        }
    }
}

TEST(PhoneCalendar, EachSheetEntryActsOnItsOwnOccurrence)
{
    // The sheet is opened on the coffee while the lunch of the same day is
    // selected: each entry acts on the coffee alone.
    const Date day{2025, 3, 12};
    // Opens a second store on the same folder, so the check sees what was written to the files
    // rather than the page's memory.
    auto coffeeOnDisk = [day](Phone& p) {
        LocalStorePtr disk = openStore(p.h.store().folder);
        return testing::occurrencesOn(*disk->budget, p.s.coffee, day).at(0);
    };
    auto openOnCoffee = [day](Phone& p, const WindowState& window, const OccurrenceRef& occurrence) {
        EXPECT_TRUE(window.open);
        EXPECT_EQ(occurrence.transactionId, p.s.coffee);
        EXPECT_EQ(occurrence.date, day);
    };
    auto coffeeClipped = [](Phone& p, ClipboardMode mode) {
        EXPECT_EQ(calendarState(*p.h).clipboardMode, mode);
        EXPECT_EQ(calendarState(*p.h).clipboard.transaction.id, p.s.coffee);
    };
    struct Case {
        std::string id;
        std::function<void(Phone&)> check;
    };
    const Case cases[] = {
        {"sheet-edit",
            [](Phone& p) {
                const TxFormState& form = txFormState(*p.h);
                EXPECT_TRUE(form.window.open && form.editing);
                EXPECT_EQ(form.editedId, p.s.coffee);
            }},
        {"sheet-paid", [&](Phone& p) { EXPECT_TRUE(coffeeOnDisk(p).paid); }},
        {"sheet-adjust",
            [&](Phone& p) { openOnCoffee(p, editDialogs(*p.h).adjust.window, editDialogs(*p.h).adjust.occurrence); }},
        {"sheet-move",
            [&](Phone& p) { openOnCoffee(p, editDialogs(*p.h).move.window, editDialogs(*p.h).move.occurrence); }},
        {"sheet-duplicate",
            [&](Phone& p) {
                LocalStorePtr disk = openStore(p.h.store().folder);
                int coffees = 0, lunches = 0;
                for (const Transaction& t : disk->budget->transactions) {
                    // The duplicate adds a second coffee starting that day, and the selected lunch
                    // stays a single transaction.
                    coffees += t.description == "Coffee" && t.start_date == day;
                    lunches += t.description == "Lunch";
                }
                EXPECT_EQ(coffees, 2);
                EXPECT_EQ(lunches, 1);
            }},
        {"sheet-cut", [&](Phone& p) { coffeeClipped(p, clipCut); }},
        {"sheet-copy", [&](Phone& p) { coffeeClipped(p, clipCopy); }},
        {"sheet-delete",
            [&](Phone& p) {
                // Delete asks first: the confirm window opens with the coffee as the menu target,
                // and nothing is removed yet.
                EXPECT_TRUE(p.h->confirm.window->open);
                EXPECT_EQ(calendarState(*p.h).menuTarget.transactionId, p.s.coffee);
            }},
    };
    // The lunch is made the selected occurrence after the sheet opens. Any entry that acted on the
    // selection would then hit the lunch instead of the coffee.
    auto open = [day](Phone& p) {
        p.openSheetFor(p.s.coffee, day);
        p.h->selectedOccurrence = {p.s.lunch, 0, day, true};
        p.h.frames(2);
    };
    // The entries as the sheet draws them: each has its case, and each case
    // its entry.
    std::vector<std::string> drawn;
    {
        Phone p;
        open(p);
        ASSERT_TRUE(p.popupOpen("txsheet"));
        for (const WidgetRecord& w : p.h->ui->recorder->records)
            if (w.label.starts_with("sheet-"))
                drawn.push_back(w.label);
        ASSERT_EQ(int32_t(drawn.size()), actionSheetLayout(*p.h).entries);
    }
    // The two loops check both ways: every drawn entry needs a case, and every case needs a drawn
    // entry.
    for (const std::string& id : drawn)
        EXPECT_TRUE(std::any_of(std::begin(cases), std::end(cases), [&](const Case& c) { return c.id == id; }))
            << "the action sheet's entry " << id << " has no case here: add what it does to its occurrence";
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.id);
        if (std::find(drawn.begin(), drawn.end(), c.id) == drawn.end()) {
            ADD_FAILURE() << "no entry " << c.id << " in the action sheet";
            continue;
        }
        Phone p(390, i % 2 ? 844 : 420, viewDay);  // one column and two
        open(p);
        ASSERT_TRUE(p.popupOpen("txsheet"));
        // The tap's release landed where "Delete transaction" now shows.
        EXPECT_FALSE(p.h->confirm.window->open);
        EXPECT_TRUE(p.h.drewText("Coffee"));
        p.tap(c.id);
        // Each entry closes the sheet before its effect is checked.
        EXPECT_FALSE(p.popupOpen("txsheet"));
        c.check(p);
    }
}

TEST(PhoneCalendar, MoreClosesDeleteRecurringAndAVanishedTargetDrawsNothing)
{
    Phone p;
    const Date day{2025, 3, 12};
    // The prompt opens between the press on "more" and its release.
    Rect more = p.h.rectOf(p.firstLabel("ptxm-" + std::to_string(p.s.lunch) + "-2025-03-12"));
    double x = more.x + more.w / 2, y = more.y + more.h / 2;
    // Press on the lunch's "more" and draw a frame, then open the recurring-delete prompt before
    // the release arrives.
    p.press(x, y, mouseLeft, weMouseMove);
    p.press(x, y, mouseLeft, weMouseDown);
    p.h.frame();
    openDeleteRecurring(*p.h, {p.s.lunch, 0, day, true});
    // That release must close the prompt and open the action sheet with its entries.
    p.press(x, y, mouseLeft, weMouseUp);
    p.h.frames(2);
    EXPECT_FALSE(editDialogs(*p.h).recurringDelete.window.open);
    ASSERT_TRUE(p.popupOpen("txsheet"));
    EXPECT_NE(p.h.widget("sheet-edit"), nullptr);

    // A window grown past the narrow layout closes the sheet it cannot draw.
    p.h.app.env.set("QUENMRK_PHONE", std::nullopt);
    p.h.resize(1280, 820);
    p.h.frames(2);
    EXPECT_FALSE(p.popupOpen("txsheet"));
    p.h.app.env.set("QUENMRK_PHONE", "1");
    p.h.resize(390, 844);
    p.h.frames(2);
    p.tap(p.firstLabel("ptxm-" + std::to_string(p.s.lunch) + "-2025-03-12"));
    ASSERT_TRUE(p.popupOpen("txsheet"));

    // Deleting the sheet's transaction while the sheet is open must leave the next frame drawing
    // none of its entries.
    ASSERT_TRUE(deleteTransaction(p.h.store(), p.s.lunch));
    p.h.frame();
    EXPECT_EQ(p.h.widget("sheet-edit"), nullptr);
}

TEST(PhoneCalendar, ToolbarStepsTodayAndTheSavedView)
{
    Phone p;
    // In the month view, next and previous step a whole month.
    p.tap("ph-next");
    EXPECT_EQ(p.h->shownMonth.month, 4);
    p.tap("ph-prev");
    p.tap("ph-prev");
    EXPECT_EQ(p.h->shownMonth.month, 2);
    p.tap("pcell-2025-02-01");    // the rent
    // A row tap opens the form and leaves the occurrence selected. The form is then closed through
    // its state.
    p.tap(p.firstLabel("ptx-"));  // a row opens the form; the selection stays
    ASSERT_TRUE(txFormState(*p.h).window.open);
    txFormState(*p.h).window.open = false;
    p.h.frames(2);
    ASSERT_TRUE(p.h->selectedOccurrence.valid);
    // Today goes back to March, focuses the pinned today and clears the selected occurrence.
    p.tap("ph-today");
    EXPECT_EQ(p.h->shownMonth.month, 3);
    EXPECT_EQ(p.h->focusedDay, testing::kPinnedToday);
    EXPECT_FALSE(p.h->selectedOccurrence.valid);

    // The second view segment is Week, and the choice is written to the settings file as "week".
    p.tap("ph-view#1");
    EXPECT_EQ(p.h->view, viewWeek);
    EXPECT_NE(readFile(settingsPath()).find("\"week\""), std::string::npos);
    // In the week view, next steps seven days from the focused day.
    p.tap("ph-next");  // a week on from today
    EXPECT_EQ(p.h->focusedDay, (Date{2025, 3, 19}));
}

TEST(PhoneCalendar, ToolbarPaneTodayAndSearch)
{
    // Both widths give 55% of the width: 700 × 0.55 = 385, and 844 × 0.55 = 464.2 is shown as 464.
    EXPECT_EQ(phoneLeftPaneWidth(700), 385);
    EXPECT_EQ(phoneLeftPaneWidth(844), 464);

    Phone p;
    // With the focused day marked invalid, the sheet stays on the pinned today even though March
    // 20 was just selected.
    p.h->focusedDayValid = false;
    selectDate(*p.h, 2025, 3, 20);
    p.h.frame();
    EXPECT_EQ(phoneSheetDay(*p.h), testing::kPinnedToday);

    // Search switches the page and records the calendar as the page to return to.
    p.tap("ph-search");
    EXPECT_EQ(p.h->page, pageSearch);
    EXPECT_EQ(p.h->previousPage, pageCalendar);
}

}  // namespace
}  // namespace qm
