// The day and transaction menus: which entries each shows, and what each
// entry does, read back from the budget on disk where it changes it.
#include <gtest/gtest.h>

#include <functional>

#include "model/record_edits.h"
#include "model/store.h"
#include "model/transaction_edits.h"
#include "pages/calendar/calendar_state.h"
#include "pages/calendar/occurrence_actions.h"
#include "pages/editing/editing.h"
#include "pages/editing/txform.h"
#include "pages/page_harness.h"
#include "pages/sample_budget.h"
#include "ui/menu.h"

namespace qm {
namespace {

using testing::PageHarness;
using testing::SampleBudget;

constexpr Date d12{2025, 3, 12}, d14{2025, 3, 14};

// Each test builds its own Menus, so no clipboard, anchor or paid flag carries over between tests.
// The constructor draws one frame before any menu is opened.
struct Menus {
    PageHarness h;
    // The sample budget is added through h, which is usable here because h is declared first and
    // so is constructed before s.
    SampleBudget s = testing::addSampleBudget(*h);
    Menus() { h.frame(); }

    // The target day is written into the calendar state before the popup opens, because the day
    // menu's entries depend on it. Two frames then run before shows or choose look for entries.
    void openDayMenu(Date day)
    {
        calendarState(*h).dayMenuDay = day;
        openContextMenu(*h->ui, "day", 300, 300);
        h.frames(2);
    }
    // Works like openDayMenu, but the tx menu's target is an occurrence rather than a day.
    void openTxMenu(OccurrenceRef ref)
    {
        calendarState(*h).menuTarget = ref;
        openContextMenu(*h->ui, "tx", 300, 200);
        h.frames(2);
    }
    bool shows(const std::string& entry) { return h.widget("mi" + entry) != nullptr; }
    void choose(const std::string& entry)
    {
        // An ASSERT inside a void helper returns only from choose, not from the test. The failure
        // is still recorded, but the caller's checks go on running.
        ASSERT_TRUE(shows(entry)) << entry;
        h.clickWidget("mi" + entry);
        h.frames(2);
    }
    // Opens the store again from its folder, so checks read what was saved rather than what is
    // held in memory.
    LocalStorePtr disk() { return openStore(h.store().folder); }
    // The coffee occurrence on the 12th, which every tx-menu check uses as its target.
    OccurrenceRef coffee() { return {s.coffee, 0, d12, true}; }
};

TEST(CalendarMenus, PasteOnlyWithAClipboard)
{
    Menus m;
    m.openDayMenu(d14);
    EXPECT_TRUE(m.shows("Add transaction"));
    EXPECT_FALSE(m.shows("Paste"));
    m.openTxMenu(m.coffee());
    EXPECT_TRUE(m.shows("Copy"));
    EXPECT_FALSE(m.shows("Paste"));
    // Paste appears only once the clipboard holds an occurrence. From then on, both menus offer
    // it, even when reopened on the same target.
    copyOccurrence(*m.h, m.coffee());
    m.openTxMenu(m.coffee());
    EXPECT_TRUE(m.shows("Paste"));
    m.openDayMenu(d14);
    EXPECT_TRUE(m.shows("Paste"));
}

TEST(CalendarMenus, RemoveBalanceAdjustmentOnlyOnADayAnchoredInTheScope)
{
    Menus m;
    setAnchor(m.h.store(), d14, 500, m.s.checking);
    m.openDayMenu(d14);  // all accounts: the account's anchor is not this scope's
    EXPECT_FALSE(m.shows("Remove balance adjustment"));
    // Selecting the checking account narrows the scope to it. From then on the anchor on the 14th
    // counts in this scope.
    m.h.budget().user.selected_account_id = m.s.checking;
    // The 15th has no anchor of its own, so the entry stays hidden on that day.
    m.openDayMenu({2025, 3, 15});
    EXPECT_FALSE(m.shows("Remove balance adjustment"));
    // The tx menu offers removal for an occurrence whose day is anchored, here the transfer on the
    // 14th.
    m.openTxMenu({m.s.transfer, 0, d14, true});
    EXPECT_TRUE(m.shows("Remove balance adjustment"));
    m.openDayMenu(d14);
    // Clearing toasts first means the check sees only the toast raised by this removal.
    m.h->toasts.clear();
    m.choose("Remove balance adjustment");
    EXPECT_EQ(m.h.toasts(), std::vector<std::string>{"Balance adjustment removed"});
    EXPECT_TRUE(m.disk()->budget->running_total_adjustments.empty());
    m.openDayMenu(d14);
    EXPECT_FALSE(m.shows("Remove balance adjustment"));
}

TEST(CalendarMenus, PaidEntryAndAVanishedTarget)
{
    Menus m;
    m.openTxMenu(m.coffee());
    // occurrencesOn(...).at(0) throws if the coffee has no occurrence on the 12th, so a lost
    // occurrence fails loudly.
    m.choose("Mark as Paid");
    EXPECT_TRUE(testing::occurrencesOn(*m.disk()->budget, m.s.coffee, d12).at(0).paid);
    m.openTxMenu(m.coffee());
    // Once the occurrence is paid, the menu swaps Mark as Paid for Mark as Unpaid instead of
    // showing both.
    EXPECT_FALSE(m.shows("Mark as Paid"));
    m.choose("Mark as Unpaid");
    EXPECT_FALSE(testing::occurrencesOn(*m.disk()->budget, m.s.coffee, d12).at(0).paid);

    // After the delete, the menu target still names the coffee but points at nothing. None of the
    // entries that act on the transaction may appear.
    ASSERT_TRUE(deleteTransaction(m.h.store(), m.s.coffee));
    m.openTxMenu(m.coffee());
    for (const char* entry : {"Edit transaction", "Duplicate", "Delete transaction", "Cut"})
        EXPECT_FALSE(m.shows(entry)) << entry;
}

TEST(CalendarMenus, EveryEntryActs)
{
    struct Case {
        const char* menu;  // "day" on the 14th, "tx" on the coffee of the 12th
        const char* entry;
        std::function<void(Menus&)> setup;
        std::function<void(Menus&)> check;
    };
    // Builds a check that the add form is open for a new transaction, with the given kind and
    // date.
    auto form = [](TxKind kind, Date day) {
        return [kind, day](Menus& m) {
            ASSERT_TRUE(txFormState(*m.h).window.open);
            EXPECT_FALSE(txFormState(*m.h).editing);
            EXPECT_EQ(txFormState(*m.h).kind, kind);
            EXPECT_EQ(txFormState(*m.h).date, day);
        };
    };
    // The sample budget starts with 4 transactions, so transactions(5) means one was added.
    auto transactions = [](size_t n) { return [n](Menus& m) { EXPECT_EQ(m.disk()->budget->transactions.size(), n); }; };
    auto copied = [](Menus& m) { copyOccurrence(*m.h, m.coffee()); };
    auto none = [](Menus&) {};
    // Puts an anchor on the 12th, the coffee's day, so the tx menu has a balance adjustment to
    // remove.
    auto anchor = [](Menus& m) { setAnchor(m.h.store(), d12, 800, 0); };
    auto anchorGone = [](Menus& m) { EXPECT_TRUE(m.disk()->budget->running_total_adjustments.empty()); };
    const Case cases[] = {
        {"day", "Add transaction", none, form(txExpense, d14)},
        {"day", "Add income", none, form(txIncome, d14)},
        {"day", "Add transfer", none, form(txTransfer, d14)},
        {"day", "Paste", copied,
            [](Menus& m) {
                LocalStorePtr d = m.disk();
                ASSERT_EQ(d->budget->transactions.size(), 5u);
                // The pasted copy is appended last and starts on the day the day menu was opened
                // for, the 14th, not on the copied coffee's 12th.
                EXPECT_EQ(d->budget->transactions.back().start_date, d14);
            }},
        {"day", "Open day view", none,
            [](Menus& m) {
                EXPECT_EQ(m.h->view, viewDay);
                EXPECT_EQ(m.h->selectedDate, d14);
                EXPECT_EQ(m.h->focusedDay, d14);
            }},
        {"day", "Set running balance\u2026", none,
            [](Menus& m) { EXPECT_TRUE(editDialogs(*m.h).balance.window.open); }},
        {"tx", "Edit transaction", none,
            [](Menus& m) {
                ASSERT_TRUE(txFormState(*m.h).window.open);
                EXPECT_EQ(txFormState(*m.h).editedId, m.s.coffee);
            }},
        {"tx", "Adjust amount\u2026", none, [](Menus& m) { EXPECT_TRUE(editDialogs(*m.h).adjust.window.open); }},
        {"tx", "Move to date\u2026", none, [](Menus& m) { EXPECT_TRUE(editDialogs(*m.h).move.window.open); }},
        {"tx", "Duplicate", none, transactions(5)},
        {"tx", "Cut", none, [](Menus& m) { EXPECT_EQ(calendarState(*m.h).clipboardMode, clipCut); }},
        {"tx", "Copy", none, [](Menus& m) { EXPECT_EQ(calendarState(*m.h).clipboardMode, clipCopy); }},
        {"tx", "Paste", copied, transactions(5)},
        {"tx", "Add transaction here", none, form(txExpense, d12)},
        {"tx", "Set running balance\u2026", none, [](Menus& m) { EXPECT_TRUE(editDialogs(*m.h).balance.window.open); }},
        {"tx", "Remove balance adjustment", anchor, anchorGone},
        {"tx", "Delete transaction", none,
            [](Menus& m) {
                // Delete only asks for confirmation here. The id is kept for the "delete-tx"
                // action, and nothing leaves the budget yet.
                EXPECT_TRUE(m.h->confirm.window->open);
                EXPECT_EQ(m.h->confirm.action, "delete-tx");
                EXPECT_EQ(editDialogs(*m.h).deleteTransactionId, m.s.coffee);
            }},
    };
    // A fresh Menus for each case keeps one entry's effects on disk or in the clipboard out of the
    // next case.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.menu) + " " + c.entry);
        Menus m;
        c.setup(m);
        // c.menu is a const char*, so it is compared through string_view. Comparing with ==
        // directly would compare pointers.
        if (std::string_view(c.menu) == "day")
            m.openDayMenu(d14);
        else
            m.openTxMenu(m.coffee());
        m.choose(c.entry);
        c.check(m);
    }
}

}  // namespace
}  // namespace qm
