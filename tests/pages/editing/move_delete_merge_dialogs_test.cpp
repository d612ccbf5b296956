// Move and Delete Recurring act on the one occurrence they were opened on,
// named to the store by its original date; the device budget prompt closes
// only when the sync code says it merged.
#include <gtest/gtest.h>

#include <new>
#include <stdexcept>

#include "app/app_text.h"
#include "app/budget_io.h"
#include "app/page_table.h"
#include "model/adjustments.h"
#include "model/transaction_edits.h"
#include "net/merge_prompt.h"
#include "pages/dialog_driving.h"
#include "pages/editing/editing.h"
#include "pages/editing/occurrence_edits.h"
#include "pages/sample_budget.h"

namespace qm {
namespace {

using testing::PageHarness;
using testing::SampleBudget;

// The move is recorded against this original date: the assertions below look for it in
// original_date, and expect no Lunch left on the 5th.
constexpr Date kOriginal{2025, 3, 5};
constexpr Date kMovedTo{2025, 3, 7};

// Lunch of the 5th, moved to the 7th before the dialog opens.
OccurrenceRef movedLunch(PageHarness& h, const SampleBudget& s)
{
    // An adjustment id of 0 names the plain series occurrence of the 5th. The move leaves the
    // selection on the moved occurrence, which the helper returns.
    moveOccurrence(*h, {s.lunch, 0, kOriginal, true}, kMovedTo);
    // Cleared so that later toast checks see only the toast of the dialog under test.
    h->toasts.clear();
    return h->selectedOccurrence;
}

TEST(MoveDialog, MovesAnEarlierMovedOccurrenceByItsOriginalDate)
{
    PageHarness h;
    SampleBudget s = testing::addSampleBudget(*h);
    OccurrenceRef ref = movedLunch(h, s);
    // A nonzero adjustment id shows that the returned ref names the adjustment the first move
    // created, not the plain series occurrence.
    ASSERT_NE(ref.adjustmentId, 0);
    openMoveTransaction(*h, ref);
    h.frames(3);
    EXPECT_TRUE(h.drewText("Lunch \u00b7 now on " + shortDate(kMovedTo)));
    Date target{2025, 4, 2};
    // The target is set in the dialog state directly, so the date field is never typed into.
    editDialogs(*h).move.newDate = target;
    h.clickWidget("move-ok");
    h.frame();
    EXPECT_FALSE(editDialogs(*h).move.window.open);
    EXPECT_EQ(h.toasts(), std::vector<std::string>{"Moved to " + shortDate(target)});
    Budget saved = testing::savedBudget(h);
    // Moving again leaves one adjustment, not two, and it still keys on the 5th although the
    // dialog opened on the 7th.
    ASSERT_EQ(saved.transaction_adjustments.size(), 1u);
    EXPECT_EQ(saved.transaction_adjustments[0].original_date, kOriginal);
    EXPECT_EQ(saved.transaction_adjustments[0].new_date, target);
    // The selection follows the occurrence to its new date with the same adjustment id, and the
    // view turns to April.
    EXPECT_EQ(h->selectedOccurrence, (OccurrenceRef{s.lunch, ref.adjustmentId, target, true}));
    EXPECT_EQ(h->selectedDate, target);
    EXPECT_EQ(h->shownMonth, (YearMonth{2025, 4}));

    // P right after: the selection names exactly the moved occurrence.
    togglePaid(*h, h->selectedOccurrence);
    // The range runs from March 1 to April 30, so it covers both the original and the new date.
    // Exactly one paid date, the target, means P marked the moved occurrence and no other.
    std::vector<testing::Shown> shown = testing::occurrencesOf(h.budget(), s.lunch, {2025, 3, 1}, {2025, 4, 30});
    std::vector<Date> paid;
    for (const testing::Shown& o : shown)
        if (o.paid)
            paid.push_back(o.date);
    EXPECT_EQ(paid, std::vector<Date>{target});
}

TEST(MoveDialog, TheSameDateChangesNothing)
{
    PageHarness h;
    SampleBudget s = testing::addSampleBudget(*h);
    openMoveTransaction(*h, {s.coffee, 0, {2025, 3, 12}, true});
    h.frames(3);
    // The journal length before the click: confirming on the unchanged date must add no entries
    // and show no toast.
    size_t ops = h.store().journal.size();
    h.clickWidget("move-ok");
    h.frame();
    EXPECT_FALSE(editDialogs(*h).move.window.open);
    EXPECT_EQ(h.store().journal.size(), ops);
    EXPECT_TRUE(h.toasts().empty());

    // No transaction has id -999, so the dialog does not open.
    openMoveTransaction(*h, {-999, 0, {2025, 3, 12}, true});
    EXPECT_FALSE(editDialogs(*h).move.window.open);
}

TEST(MoveDialog, ARefusedDateHoldsMoveUntilMended)
{
    PageHarness h;
    SampleBudget s = testing::addSampleBudget(*h);
    openMoveTransaction(*h, {s.coffee, 0, {2025, 3, 12}, true});
    h.frames(3);
    size_t ops = h.store().journal.size();
    h.clickWidget("datetextmove-date");
    h.frame();
    // Ctrl+A selects the whole date text so the typed text replaces it rather than adding to it.
    testing::pressKey(h, keyA, modControl);
    h.frame();
    testing::typeText(h, "Feb 30, 2026");
    h.clickWidget("move-ok");
    h.frames(2);
    EXPECT_TRUE(editDialogs(*h).move.window.open);
    EXPECT_EQ(h.store().journal.size(), ops);
    // The refused text leaves the dialog open and the journal unchanged until a date in ISO form
    // is entered and committed with Tab.
    EXPECT_EQ(h.toasts(), std::vector<std::string>{"Dates are written as YYYY-MM-DD"});
    testing::typeInto(h, "datetextmove-date", "2025-03-14", keyTab);
    h.clickWidget("move-ok");
    h.frame();
    EXPECT_FALSE(editDialogs(*h).move.window.open);
    EXPECT_GT(h.store().journal.size(), ops);
}

TEST(MoveDialog, ALongDescriptionStaysInTheWindow)
{
    PageHarness h;
    SampleBudget s = testing::addSampleBudget(*h);
    // The stored coffee transaction is copied, given a 120-character description and written back,
    // so the move headline has to be cut short.
    Transaction t = h.budget().transactions[*findTransaction(h.budget(), s.coffee)];
    t.description = std::string(120, 'x');
    ASSERT_TRUE(updateTransaction(h.store(), t.id, t, false, t.start_date, false).ok);
    openMoveTransaction(*h, {s.coffee, 0, {2025, 3, 12}, true});
    h.frames(3);
    const testing::DrawnText* headline = nullptr;
    // The headline is the drawn text that begins with "xxxx". If several match, the last one drawn
    // is kept.
    for (const testing::DrawnText& d : h.texts)
        if (d.text.rfind("xxxx", 0) == 0)
            headline = &d;
    ASSERT_TRUE(headline);
    // The ellipsis U+2026 is three bytes in UTF-8, so the last three bytes of the text are
    // compared with it.
    EXPECT_EQ(headline->text.substr(headline->text.size() - 3), "\u2026");
    // The headline's right edge, its x plus its measured width, must not pass the right edge of
    // the move window.
    EXPECT_LE(headline->rect.x + measureText(*h, headline->text, headline->size, TextFace::medium),
        editDialogs(*h).move.window.rect.x + editDialogs(*h).move.window.rect.w);
}

TEST(DeleteRecurringDialog, OneOrAllWithTheirToasts)
{
    struct Case {
        const char* button;
        const char* toast;
        // Lunch repeats daily, so March holds 31. Deleting one leaves 30; deleting all leaves 0.
        size_t lunchesLeft;  // of the 31 in March
    };
    const Case cases[] = {{"ra-one", "Occurrence deleted", 30}, {"ra-all", "Transaction deleted", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        PageHarness h;
        SampleBudget s = testing::addSampleBudget(*h);
        OccurrenceRef ref = movedLunch(h, s);
        // Selected first, so the test can check that the delete clears the selection.
        h->selectedOccurrence = ref;
        openDeleteRecurring(*h, ref);
        h.frames(3);
        h.clickWidget(c.button);
        h.frame();
        EXPECT_FALSE(editDialogs(*h).recurringDelete.window.open);
        EXPECT_EQ(h.toasts(), std::vector<std::string>{c.toast});
        EXPECT_FALSE(h->selectedOccurrence.valid);
        Budget saved = testing::savedBudget(h);
        EXPECT_EQ(testing::occurrencesOf(saved, s.lunch, {2025, 3, 1}, {2025, 3, 31}).size(), c.lunchesLeft);
        // The moved one is gone, not another.
        EXPECT_TRUE(testing::occurrencesOn(saved, s.lunch, kMovedTo).size() == (c.lunchesLeft ? 1u : 0u));
        EXPECT_TRUE(testing::occurrencesOn(saved, s.lunch, kOriginal).empty());
    }
}

TEST(MergePrompt, Summaries)
{
    struct Case {
        // A zero balance count drops the "and … balances" clause. A count of 1 takes the singular
        // and any other count the plural, including 0 transactions.
        int32_t transactions, balances;
        const char* text;
    };
    const Case cases[] = {{1, 0, "1 transaction"}, {0, 0, "0 transactions"}, {14, 2, "14 transactions and 2 balances"},
        {3, 1, "3 transactions and 1 balance"}};
    for (const Case& c : cases)
        EXPECT_EQ(mergeSummary(c.transactions, c.balances), c.text);
}

TEST(MergePrompt, StaysOpenWithTheDeviceBudgetUnlessMerged)
{
    // The four ways the merge hook can end: success, a refusal returned as false, a thrown
    // std::runtime_error, and std::bad_alloc.
    enum Answer { merged, refused, raised, outOfMemory };
    struct Case {
        const char* name;
        Answer answer;
        const char* toast;
        bool open;
    };
    const Case cases[] = {
        {"merged", merged, "Merged", false},
        {"refused", refused, "Not merged: no connection", true},
        {"raised", raised, "Could not merge the budget on this device: device budget damaged", true},
        {"out of memory", outOfMemory, "Could not merge the budget on this device: not enough memory", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PageHarness h;
        bool deviceBudget = true;
        PageTable table = pageTable();
        // The hook stands in for the real merge. Only the merged and refused cases show their own
        // toast; the expected toasts for the two throwing cases come from the prompt, which
        // prefixes the runtime_error's message and gives bad_alloc its own wording.
        table.mergeDeviceBudget = [&](AppState& state) {
            if (c.answer == raised)
                throw std::runtime_error("device budget damaged");
            if (c.answer == outOfMemory)
                throw std::bad_alloc();
            showToast(state, c.toast, c.answer == merged ? toastSuccess : toastError, 4);
            // deviceBudget records whether the device budget is still there; only a merge clears
            // it.
            deviceBudget = c.answer != merged;
            return c.answer == merged;
        };
        setPageTable(table);
        // The prompt is opened by hand with counts, so no sign-in or service is involved.
        mergePrompt(*h).transactions = 14;
        mergePrompt(*h).runningBalances = 2;
        mergePrompt(*h).window.open = true;
        h.frames(3);
        h.clickWidget("ma-merge");
        h.frame();
        EXPECT_EQ(mergePrompt(*h).window.open, c.open);
        EXPECT_EQ(h.toasts(), std::vector<std::string>{c.toast});
        EXPECT_EQ(deviceBudget, c.answer != merged);
    }
}

TEST(MergePrompt, WhileAMergeRunsItSaysSoAndTakesNoAnswer)
{
    PageHarness h;
    mergePrompt(*h).window.open = true;
    // While doing is non-empty, the prompt shows that text and draws none of its three answer
    // buttons.
    mergePrompt(*h).doing = "Merging\u2026";
    h.frames(3);
    EXPECT_TRUE(h.drewText(mergePrompt(*h).doing));
    for (const char* button : {"ma-merge", "ma-remove", "ma-later"})
        EXPECT_EQ(h.widget(button), nullptr) << button;
    // Once doing is cleared, the buttons come back on the next frame.
    mergePrompt(*h).doing.clear();
    h.frame();
    EXPECT_NE(h.widget("ma-merge"), nullptr);
}

TEST(MergePrompt, RemoveAndLaterClose)
{
    for (const char* button : {"ma-remove", "ma-later"}) {
        SCOPED_TRACE(button);
        PageHarness h;
        int removed = 0, merged = 0;
        PageTable table = pageTable();
        // Counters record which hooks run. The merge hook returns true if it is ever called, yet
        // the test expects it never to be called for these two buttons.
        table.removeDeviceBudget = [&](AppState&) { ++removed; };
        table.mergeDeviceBudget = [&](AppState&) { return ++merged > 0; };
        setPageTable(table);
        mergePrompt(*h).window.open = true;
        h.frames(3);
        h.clickWidget(button);
        h.frame();
        EXPECT_FALSE(mergePrompt(*h).window.open);
        // Only ma-remove runs the remove hook; ma-later just closes the prompt.
        EXPECT_EQ(removed, std::string(button) == "ma-remove" ? 1 : 0);
        EXPECT_EQ(merged, 0);
    }
}

}  // namespace
}  // namespace qm
