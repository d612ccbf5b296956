// The occurrence actions on a real store: each changes exactly the
// occurrence picked, checked in the budget, the journal, the model's own
// expansion of occurrences and the files written.
#include <gtest/gtest.h>

#include "app/budget_io.h"
#include "model/adjustments.h"
#include "model/record_edits.h"
#include "model/store.h"
#include "model/transaction_edits.h"
#include "pages/calendar/calendar_state.h"
#include "pages/calendar/occurrence_actions.h"
#include "pages/editing/editing.h"
#include "pages/editing/occurrence_edits.h"
#include "pages/page_harness.h"
#include "pages/sample_budget.h"

namespace qm {
namespace {

using testing::occurrencesOf;
using testing::occurrencesOn;
using testing::PageHarness;
using testing::SampleBudget;

// Days of March 2025 used as move and paste targets and to look up occurrences.
constexpr Date d12{2025, 3, 12}, d14{2025, 3, 14}, d20{2025, 3, 20}, d22{2025, 3, 22}, d25{2025, 3, 25};

// Each test starts from a fresh harness holding the sample budget; s holds the ids of its records.
struct OccurrencesTest : ::testing::Test {
    PageHarness h;
    SampleBudget s = testing::addSampleBudget(*h);

    // The journal's length is taken before an action and compared after, to tell whether the
    // action recorded any edit.
    size_t journal() { return h.store().journal.size(); }
    size_t adjustments() { return h.budget().transaction_adjustments.size(); }
    CalendarPageState& cal() { return calendarState(*h); }
    // An adjustment id of 0 names the series' own occurrence on that day rather than a moved one.
    OccurrenceRef lunchOn(Date day, int64_t adjustmentId = 0) { return {s.lunch, adjustmentId, day, true}; }
    // Lunch moved from the 12th to the 20th, where it has an occurrence of
    // its own: two occurrences of one transaction on one day.
    int64_t moveLunchOnto20th()
    {
        moveOccurrence(*h, lunchOn(d12), d20);
        // The move leaves the selection on the moved occurrence, so its adjustment id is read from
        // there.
        return h->selectedOccurrence.adjustmentId;
    }
};

TEST_F(OccurrencesTest, MoveEdges)
{
    const Transaction before = h.budget().transactions[*findTransaction(h.budget(), s.lunch)];
    size_t ops = journal();
    // A move onto the day it is already on records nothing and says nothing.
    moveOccurrence(*h, lunchOn(d12), d12);
    EXPECT_EQ(journal(), ops);
    EXPECT_TRUE(h.toasts().empty());

    int64_t moved = moveLunchOnto20th();
    ASSERT_EQ(adjustments(), 1u);
    const TransactionAdjustment& a = h.budget().transaction_adjustments[0];
    EXPECT_EQ(a.id, moved);
    EXPECT_EQ(a.original_date, d12);
    EXPECT_EQ(a.new_date, d20);
    const Transaction& after = h.budget().transactions[*findTransaction(h.budget(), s.lunch)];
    // The move is kept as one adjustment from the 12th to the 20th; the series itself keeps its
    // start and period.
    EXPECT_EQ(after.start_date, before.start_date);
    EXPECT_EQ(after.recurring_period, before.recurring_period);
    EXPECT_EQ(h->selectedOccurrence, (OccurrenceRef{s.lunch, moved, d20, true}));
    EXPECT_EQ(h->focusedDay, d20);
    EXPECT_EQ(h.toasts(), std::vector<std::string>{"Moved to Mar 20, 2025"});
    EXPECT_TRUE(occurrencesOn(h.budget(), s.lunch, d12).empty());
    EXPECT_EQ(occurrencesOn(h.budget(), s.lunch, d20).size(), 2u);

    // Reopening the store from its folder checks that the move reached the files, not only memory.
    LocalStorePtr disk = openStore(h.store().folder);
    ASSERT_EQ(disk->budget->transaction_adjustments.size(), 1u);
    EXPECT_EQ(disk->budget->transaction_adjustments[0].new_date, d20);
}

TEST_F(OccurrencesTest, LookupPrefersBothIdsThenTheFirstOfTheTransaction)
{
    int64_t moved = moveLunchOnto20th();
    // With both ids the moved occurrence is found and with adjustment 0 the day's own one; nothing
    // is found for the emptied 12th, an empty ref or a date that does not exist.
    std::optional<LedgerEntry> e = findSelectedOccurrence(*h, lunchOn(d20, moved));
    ASSERT_TRUE(e);
    EXPECT_EQ(e->adjustmentId, moved);
    e = findSelectedOccurrence(*h, lunchOn(d20));
    ASSERT_TRUE(e);
    EXPECT_EQ(e->adjustmentId, 0);
    // An adjustment id that is gone falls back to the first of the day.
    e = findSelectedOccurrence(*h, lunchOn(d20, -999));
    ASSERT_TRUE(e);
    EXPECT_EQ(e->transaction->id, s.lunch);
    EXPECT_FALSE(findSelectedOccurrence(*h, lunchOn(d12)));
    EXPECT_FALSE(findSelectedOccurrence(*h, {}));
    EXPECT_FALSE(findSelectedOccurrence(*h, {s.coffee, 0, Date{2025, 2, 30}, true}));
}

// After a move the selection names the moved occurrence, so the next action
// on it changes that one occurrence and no other.
TEST_F(OccurrencesTest, ActionsAfterAMoveChangeTheMovedOccurrence)
{
    struct Case {
        const char* name;
        void (*act)(AppState&);
        // Of Lunch on the 20th: how many remain, and how many are paid.
        size_t shown;
        size_t paid;
        size_t adjustments;
    };
    // Each action is taken on the selection the move left. In every case the adjustment count
    // stays 1, so the action changed the move's own adjustment instead of adding one; after the
    // cut and paste only the 20th's own occurrence remains.
    const Case cases[] = {
        {"mark paid", [](AppState& a) { togglePaid(a, a.selectedOccurrence); }, 2, 1, 1},
        {"delete this occurrence", [](AppState& a) { deleteOneOccurrence(a, a.selectedOccurrence); }, 1, 0, 1},
        {"cut and paste on the 22nd",
            [](AppState& a) {
                cutOccurrence(a, a.selectedOccurrence);
                pasteOnDay(a, {2025, 3, 22});
            },
            1, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh harness per case keeps one case's edits from reaching the next.
        PageHarness fresh;
        SampleBudget sample = testing::addSampleBudget(*fresh);
        moveOccurrence(*fresh, {sample.lunch, 0, d12, true}, d20);
        int64_t moved = fresh->selectedOccurrence.adjustmentId;
        c.act(*fresh);
        std::vector<testing::Shown> on20 = occurrencesOn(fresh.budget(), sample.lunch, d20);
        EXPECT_EQ(on20.size(), c.shown);
        size_t paid = 0;
        for (const testing::Shown& o : on20) {
            paid += o.paid;
            if (o.paid) {
                // Only the moved occurrence may be the paid one.
                EXPECT_EQ(o.adjustmentId, moved);
            }
        }
        EXPECT_EQ(paid, c.paid);
        EXPECT_EQ(fresh.budget().transaction_adjustments.size(), c.adjustments);
        EXPECT_TRUE(occurrencesOn(fresh.budget(), sample.lunch, d12).empty());
    }
}

TEST_F(OccurrencesTest, TwoOccurrencesOfOneTransactionOnADay)
{
    int64_t moved = moveLunchOnto20th();
    // Marking the series' own occurrence paid adds a second adjustment; each occurrence's paid
    // mark then follows only its own ref.
    togglePaid(*h, lunchOn(d20));  // the 20th's own occurrence
    ASSERT_EQ(adjustments(), 2u);
    for (const testing::Shown& o : occurrencesOn(h.budget(), s.lunch, d20))
        EXPECT_EQ(o.paid, o.adjustmentId != moved);
    togglePaid(*h, lunchOn(d20, moved));
    for (const testing::Shown& o : occurrencesOn(h.budget(), s.lunch, d20))
        EXPECT_TRUE(o.paid);
    EXPECT_EQ(h.toasts(), (std::vector<std::string>{"Moved to Mar 20, 2025", "Marked as paid", "Marked as paid"}));
    // Toggling the moved one again unmarks it through its existing adjustment, so the count stays
    // at two.
    togglePaid(*h, lunchOn(d20, moved));
    EXPECT_EQ(h.toasts().back(), "Marked as unpaid");
    EXPECT_EQ(adjustments(), 2u);
}

TEST_F(OccurrencesTest, CutThenPasteFindsTheItemWhereItWas)
{
    // On its own day: nothing changes and the clipboard empties.
    cutOccurrence(*h, lunchOn(d14));
    EXPECT_EQ(cal().clipboardMode, clipCut);
    EXPECT_EQ(h.toasts(), std::vector<std::string>{"Cut \u2014 pick a day and paste"});
    size_t ops = journal();
    // Pasting a cut onto the day it came from changes nothing, adds no toast, and still empties
    // the clipboard.
    pasteOnDay(*h, d14);
    EXPECT_EQ(journal(), ops);
    EXPECT_EQ(cal().clipboardMode, clipEmpty);
    EXPECT_EQ(h.toasts().size(), 1u);

    // Deleted after the cut: the paste finds nothing and edits nothing.
    cutOccurrence(*h, lunchOn(d14));
    deleteOneOccurrence(*h, lunchOn(d14));
    ops = journal();
    size_t toasts = h.toasts().size();
    // The cut occurrence was deleted, so the paste finds nothing to move: no edit, no toast, and
    // the one Lunch on the 25th is the series' own.
    pasteOnDay(*h, d25);
    EXPECT_EQ(journal(), ops);
    EXPECT_EQ(h.toasts().size(), toasts);
    EXPECT_EQ(cal().clipboardMode, clipEmpty);
    EXPECT_EQ(occurrencesOn(h.budget(), s.lunch, d25).size(), 1u);
}

TEST_F(OccurrencesTest, CutThenSplitThenPaste)
{
    struct Case {
        Date split;
        size_t originalOn25;  // Lunch's own occurrences on the 25th after the paste
        bool moved;
    };
    // Split before the cut day: the cut occurrence now belongs to the new
    // series and the paste does nothing. Split after it: it is still
    // Lunch's and moves.
    for (const Case& c : {Case{{2025, 3, 10}, 0, false}, Case{{2025, 3, 20}, 1, true}}) {
        SCOPED_TRACE(formatIso(c.split));
        PageHarness fresh;
        SampleBudget sample = testing::addSampleBudget(*fresh);
        cutOccurrence(*fresh, {sample.lunch, 0, d14, true});
        Transaction changed = fresh.budget().transactions[*findTransaction(fresh.budget(), sample.lunch)];
        changed.description = "Lunch out";
        // The update with a new description splits Lunch at c.split; the asserts need it to
        // succeed and return an id other than Lunch's.
        EditResult split = updateTransaction(fresh.store(), sample.lunch, changed, true, c.split, true);
        ASSERT_TRUE(split.ok) << split.error;
        ASSERT_NE(split.id, sample.lunch);
        size_t ops = fresh.store().journal.size();
        pasteOnDay(*fresh, d25);
        EXPECT_EQ(calendarState(*fresh).clipboardMode, clipEmpty);
        // The journal grows only when the cut occurrence was still Lunch's and so moved.
        EXPECT_EQ(fresh.store().journal.size() > ops, c.moved);
        EXPECT_EQ(occurrencesOn(fresh.budget(), sample.lunch, d25).size(), c.originalOn25);
        EXPECT_EQ(occurrencesOn(fresh.budget(), split.id, d25).size(), 1u);
        // Split on the 10th, the 14th stays with the new series since the paste did nothing; split
        // on the 20th, it moved to the 25th, so neither series keeps the 14th.
        EXPECT_EQ(occurrencesOn(fresh.budget(), split.id, d14).size(), c.split.day == 10 ? 1u : 0u);
        EXPECT_EQ(occurrencesOn(fresh.budget(), sample.lunch, d14).size(), 0u);
    }
}

TEST_F(OccurrencesTest, CutOfAMovedOccurrenceMovesItsAdjustmentAgain)
{
    int64_t moved = moveLunchOnto20th();
    // Cutting an occurrence that was already moved and pasting it moves the same adjustment from
    // the 20th to the 22nd instead of stacking a second one.
    cutOccurrence(*h, h->selectedOccurrence);
    pasteOnDay(*h, d22);
    ASSERT_EQ(adjustments(), 1u);
    EXPECT_EQ(h.budget().transaction_adjustments[0].id, moved);
    EXPECT_EQ(h.budget().transaction_adjustments[0].new_date, d22);
    EXPECT_EQ(occurrencesOn(h.budget(), s.lunch, d20).size(), 1u);
    // The 20th keeps only its own occurrence and the 22nd has its own plus the moved one.
    EXPECT_EQ(occurrencesOn(h.budget(), s.lunch, d22).size(), 2u);
    EXPECT_EQ(h->selectedOccurrence, (OccurrenceRef{s.lunch, moved, d22, true}));
}

TEST_F(OccurrencesTest, CopyPastesTheSeriesOnEveryDay)
{
    // A copy stays in the clipboard, so each of three pastes adds a transaction starting on its
    // day with Rent's period and amount.
    copyOccurrence(*h, {s.rent, 0, {2025, 3, 1}, true});
    EXPECT_EQ(h.toasts(), std::vector<std::string>{"Copied \u2014 pick a day and paste"});
    size_t before = h.budget().transactions.size();
    for (int day : {10, 11, 12})
        pasteOnDay(*h, {2025, 4, day});
    EXPECT_EQ(cal().clipboardMode, clipCopy);
    ASSERT_EQ(h.budget().transactions.size(), before + 3);
    for (int i = 0; i < 3; ++i) {
        const Transaction& t = h.budget().transactions[before + size_t(i)];
        EXPECT_EQ(t.start_date, (Date{2025, 4, 10 + i}));
        EXPECT_EQ(t.recurring_period, "dom_1_every");
        EXPECT_EQ(t.amount, -1200);
        // Records added by a paste carry negative ids.
        EXPECT_LT(t.id, 0);
    }
    // Four toasts: the copy's, then one per paste.
    EXPECT_EQ(h.toasts().size(), 4u);
    EXPECT_EQ(h.toasts().back(), "Transaction duplicated");
    // Duplicating an id that does not exist adds no transaction.
    duplicateOccurrence(*h, {-12345, 0, d12, true}, d25);
    EXPECT_EQ(h.budget().transactions.size(), before + 3);
}

TEST_F(OccurrencesTest, TheAccountFilterHidesOccurrencesFromActions)
{
    // With Savings as the selected account, Coffee is hidden, so paid, cut, copy and delete all do
    // nothing, not even a toast or an open confirm.
    setSelectedAccount(h.store(), s.savings);
    size_t ops = journal();
    const OccurrenceRef coffee{s.coffee, 0, d12, true};
    togglePaid(*h, coffee);
    cutOccurrence(*h, coffee);
    copyOccurrence(*h, coffee);
    confirmDeleteTransaction(*h, coffee);
    EXPECT_EQ(journal(), ops);
    EXPECT_TRUE(h.toasts().empty());
    EXPECT_EQ(cal().clipboardMode, clipEmpty);
    EXPECT_FALSE(h->confirm.window->open);
    // The transfer reaches Savings, so it is found there.
    togglePaid(*h, {s.transfer, 0, d14, true});
    EXPECT_EQ(h.toasts(), std::vector<std::string>{"Marked as paid"});
}

TEST_F(OccurrencesTest, DeleteRequestsAskByKind)
{
    // A Coffee occurrence asks through the plain confirm, keyed to its transaction id; the moved
    // Lunch occurrence skips that and opens the recurring-delete dialog naming that occurrence.
    confirmDeleteTransaction(*h, {s.coffee, 0, d12, true});
    EXPECT_TRUE(h->confirm.window->open);
    EXPECT_EQ(h->confirm.action, "delete-tx");
    EXPECT_EQ(h->confirm.title, "Delete Transaction");
    EXPECT_EQ(editDialogs(*h).deleteTransactionId, s.coffee);
    // Closing the confirm lets the second request show that it leaves it shut.
    h->confirm.window->open = false;

    int64_t moved = moveLunchOnto20th();
    confirmDeleteTransaction(*h, lunchOn(d20, moved));
    EXPECT_FALSE(h->confirm.window->open);
    EXPECT_TRUE(editDialogs(*h).recurringDelete.window.open);
    EXPECT_EQ(editDialogs(*h).recurringDelete.occurrence, lunchOn(d20, moved));
}

TEST_F(OccurrencesTest, AFailedSaveReportsAndTheNextGoodSaveWritesEverything)
{
    std::string folder = h.store().folder;
    // With a plain file at blocker, the folder blocker/budget cannot be made, so every save fails.
    testing::writeText(h.app.dir / "blocker", "a file");
    h.store().folder = h.app.dir / "blocker/budget";
    moveOccurrence(*h, lunchOn(d12), d20);
    togglePaid(*h, {s.coffee, 0, d12, true});
    std::vector<std::string> toasts = h.toasts();
    // Each failure said alone, without the success of the edit it failed.
    ASSERT_EQ(toasts.size(), 2u);
    // rfind at 0 checks that each toast starts with the failure text.
    EXPECT_EQ(toasts[0].rfind("Could not save the budget: ", 0), 0u);
    EXPECT_EQ(toasts[1].rfind("Could not save the budget: ", 0), 0u);

    h.store().folder = folder;
    copyOccurrence(*h, {s.rent, 0, {2025, 3, 1}, true});
    pasteOnDay(*h, d25);
    LocalStorePtr disk = openStore(folder);
    // Once the folder works, one save writes all: both earlier adjustments, the move and the paid
    // mark, and every transaction and journal entry reach disk.
    EXPECT_EQ(disk->budget->transaction_adjustments.size(), 2u);
    EXPECT_EQ(disk->budget->transactions.size(), h.budget().transactions.size());
    EXPECT_EQ(disk->journal.size(), h.store().journal.size());
}

// Local ids repeat from one budget to the next: what was copied in one must
// not paste as another's transaction.
TEST_F(OccurrencesTest, OpeningAnotherBudgetEmptiesTheClipboard)
{
    copyOccurrence(*h, {s.rent, 0, {2025, 3, 1}, true});
    calendarState(*h).menuTarget = {s.rent, 0, {2025, 3, 1}, true};
    // Both the copied Rent and the menu target name ids that the new sample budget reuses; the
    // paste must add nothing and both must be cleared.
    openBudget(*h, "other");
    testing::addSampleBudget(*h);
    size_t before = h.budget().transactions.size();
    pasteOnDay(*h, d25);
    EXPECT_EQ(h.budget().transactions.size(), before);
    EXPECT_EQ(calendarState(*h).clipboardMode, clipEmpty);
    EXPECT_FALSE(calendarState(*h).menuTarget.valid);
}

}  // namespace
}  // namespace qm
