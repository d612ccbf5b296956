// What every dialog writes reaches the record the user meant: after a sync
// renamed the ids while the dialog was open, and when the save itself
// fails (the change is kept and written by the next save).
#include <gtest/gtest.h>

#include <functional>

#include "app/budget_io.h"
#include "app/page_table.h"
#include "model/adjustments.h"
#include "model/record_edits.h"
#include "model/store_saver.h"
#include "model/store_sync.h"
#include "pages/dialog_driving.h"
#include "pages/editing/editing.h"
#include "pages/editing/occurrence_edits.h"
#include "pages/sample_budget.h"

namespace qm {
namespace {

using testing::PageHarness;
using testing::SampleBudget;

using Step = std::function<void(PageHarness&, const SampleBudget&)>;
using Check = std::function<void(const Budget&, const SampleBudget&)>;

// Renames one id as a sync would: first in the stored data, then in the ids the open pages and
// dialogs hold, so a dialog opened before still finds its record.
void rename(PageHarness& h, Entity entity, int64_t from, int64_t to)
{
    std::vector<IdPair> pairs{{from, to}};
    remapDataIds(h.store(), entity, pairs);
    remapPageIds(*h, entity, pairs);
}

int64_t categoryId(const Budget& b, const char* name) { return b.categories[*findCategoryByName(b, name)].id; }

// First adjustment of the transaction, whatever its date, or nullptr.
const TransactionAdjustment* adjustmentOf(const Budget& b, int64_t transactionId)
{
    for (const TransactionAdjustment& a : b.transaction_adjustments)
        if (a.transaction_id == transactionId)
            return &a;
    return nullptr;
}

// Whether the account has an anchor of exactly this amount dated testing::kPinnedToday; exact
// comparison works for the whole values typed here.
bool anchored(const Budget& b, int64_t accountId, double amount)
{
    for (const RunningTotalAdjustment& r : b.running_total_adjustments)
        if (r.account_id == accountId && r.date == testing::kPinnedToday && r.amount == amount)
            return true;
    return false;
}

// Clicks and draws two frames, so the click is handled before the next step reads the state.
void press(PageHarness& h, const std::string& label)
{
    h.clickWidget(label);
    h.frames(2);
}

TEST(DialogRecords, EachSavesTheRenamedRecord)
{
    struct Case {
        const char* name;
        Step openAndRename;
        Step finish;
        Check check;
    };
    const Case cases[] = {
        {"adjust amount",
            [](PageHarness& h, const SampleBudget& s) {
                openAdjustAmount(*h, {s.coffee, 0, {2025, 3, 12}, true});
                // Coffee is an expense, so 3 typed is stored as -3, under 9001 and as the only
                // adjustment.
                rename(h, entTransaction, s.coffee, 9001);
            },
            [](PageHarness& h, const SampleBudget&) { testing::typeInto(h, "adj-amount", "3", keyEnter); },
            [](const Budget& b, const SampleBudget&) {
                const TransactionAdjustment* a = adjustmentOf(b, 9001);
                ASSERT_TRUE(a);
                EXPECT_EQ(a->amount, -3);
                EXPECT_EQ(b.transaction_adjustments.size(), 1u);
            }},
        {"move, adjusted occurrence",
            [](PageHarness& h, const SampleBudget& s) {
                // Moving the lunch occurrence first makes it an adjusted occurrence with its own
                // adjustment id; both the transaction and that adjustment are renamed before OK.
                moveOccurrence(*h, {s.lunch, 0, {2025, 3, 5}, true}, {2025, 3, 6});
                openMoveTransaction(*h, h->selectedOccurrence);
                rename(h, entTransaction, s.lunch, 9002);
                rename(h, entAdjustment, h->selectedOccurrence.adjustmentId, 9003);
                editDialogs(*h).move.newDate = {2025, 3, 20};
            },
            [](PageHarness& h, const SampleBudget&) { press(h, "move-ok"); },
            [](const Budget& b, const SampleBudget&) {
                // The move updates the renamed adjustment to the new date instead of adding a
                // second one.
                ASSERT_EQ(b.transaction_adjustments.size(), 1u);
                EXPECT_EQ(b.transaction_adjustments[0].id, 9003);
                EXPECT_EQ(b.transaction_adjustments[0].new_date, (Date{2025, 3, 20}));
            }},
        {"delete one occurrence",
            [](PageHarness& h, const SampleBudget& s) {
                // Deleting one occurrence records an is_deleted adjustment keyed by its original
                // date, under the renamed transaction id.
                openDeleteRecurring(*h, {s.lunch, 0, {2025, 3, 5}, true});
                rename(h, entTransaction, s.lunch, 9002);
            },
            [](PageHarness& h, const SampleBudget&) { press(h, "ra-one"); },
            [](const Budget& b, const SampleBudget&) {
                const TransactionAdjustment* a = adjustmentOf(b, 9002);
                ASSERT_TRUE(a);
                EXPECT_TRUE(a->is_deleted);
                EXPECT_EQ(a->original_date, (Date{2025, 3, 5}));
            }},
        {"running balance",
            [](PageHarness& h, const SampleBudget& s) {
                // The dialog is scoped to savings before its id becomes 9004; the anchor must
                // carry the new id.
                setSelectedAccount(h.store(), s.savings);
                openSetRunningBalance(*h, 2025, 3, 12);
                rename(h, entAccount, s.savings, 9004);
            },
            [](PageHarness& h, const SampleBudget&) { testing::typeInto(h, "bal-amount", "75", keyEnter); },
            [](const Budget& b, const SampleBudget&) { EXPECT_TRUE(anchored(b, 9004, 75)); }},
        {"category edit",
            [](PageHarness& h, const SampleBudget&) {
                openManageCategories(*h);
                h.frames(3);
                // The edit is opened on Groceries' old id, then that id is renamed to 9005.
                press(h, "cat-edit-" + std::to_string(categoryId(h.budget(), "Groceries")));
                rename(h, entCategory, categoryId(h.budget(), "Groceries"), 9005);
            },
            [](PageHarness& h, const SampleBudget&) { testing::typeInto(h, "cat-edit-name", "Food", keyEnter); },
            [](const Budget& b, const SampleBudget&) { EXPECT_EQ(b.categories[*findCategory(b, 9005)].name, "Food"); }},
        {"account edit and balances",
            [](PageHarness& h, const SampleBudget& s) {
                openManageAccounts(*h);
                h.frames(3);
                // A pending balance of 640 and an open edit both refer to savings when it becomes
                // 9006; saving the name and then the balances must both land on 9006.
                testing::typeInto(h, "acc-bal-" + std::to_string(s.savings), "640", keyTab);
                press(h, "acc-edit-" + std::to_string(s.savings));
                rename(h, entAccount, s.savings, 9006);
            },
            [](PageHarness& h, const SampleBudget&) {
                testing::typeInto(h, "acc-edit-name", "Rainy day", keyEnter);
                press(h, "acc-savebal");
            },
            [](const Budget& b, const SampleBudget&) {
                EXPECT_EQ(b.accounts[*findAccount(b, 9006)].name, "Rainy day");
                EXPECT_TRUE(anchored(b, 9006, 640));
            }},
    };
    // Each case runs on its own harness and sample budget and is checked against what reached
    // disk.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PageHarness h;
        SampleBudget s = testing::addSampleBudget(*h);
        c.openAndRename(h, s);
        // Three frames after the rename let the dialog redraw with the remapped ids before finish
        // acts.
        h.frames(3);
        c.finish(h, s);
        c.check(testing::savedBudget(h), s);
    }
}

TEST(DialogRecords, AFailedSaveKeepsTheChangeForTheNextSave)
{
    struct Case {
        const char* name;
        Step act;
        Check check;
    };
    // Each case makes one saving edit through its dialog while the store's folder cannot be
    // written.
    const Case cases[] = {
        {"apply a balance",
            [](PageHarness& h, const SampleBudget&) {
                openSetRunningBalance(*h, 2025, 3, 12);
                h.frames(3);
                testing::typeInto(h, "bal-amount", "300", keyEnter);
            },
            [](const Budget& b, const SampleBudget&) { EXPECT_TRUE(anchored(b, 0, 300)); }},
        {"adjust an amount",
            [](PageHarness& h, const SampleBudget& s) {
                openAdjustAmount(*h, {s.coffee, 0, {2025, 3, 12}, true});
                h.frames(3);
                // 3 typed on the coffee expense is kept as -3.
                testing::typeInto(h, "adj-amount", "3", keyEnter);
            },
            [](const Budget& b, const SampleBudget& s) { EXPECT_EQ(adjustmentOf(b, s.coffee)->amount, -3); }},
        {"move",
            [](PageHarness& h, const SampleBudget& s) {
                openMoveTransaction(*h, {s.coffee, 0, {2025, 3, 12}, true});
                editDialogs(*h).move.newDate = {2025, 3, 20};
                h.frames(3);
                press(h, "move-ok");
            },
            [](const Budget& b, const SampleBudget& s) {
                EXPECT_EQ(adjustmentOf(b, s.coffee)->new_date, (Date{2025, 3, 20}));
            }},
        {"delete one occurrence",
            [](PageHarness& h, const SampleBudget& s) {
                openDeleteRecurring(*h, {s.lunch, 0, {2025, 3, 5}, true});
                h.frames(3);
                press(h, "ra-one");
            },
            [](const Budget& b, const SampleBudget& s) { EXPECT_TRUE(adjustmentOf(b, s.lunch)->is_deleted); }},
        {"add a category",
            [](PageHarness& h, const SampleBudget&) {
                openManageCategories(*h);
                h.frames(3);
                testing::typeInto(h, "cat-new", "Pets", keyEnter);
            },
            [](const Budget& b, const SampleBudget&) { EXPECT_TRUE(findCategoryByName(b, "Pets")); }},
        {"hide a category",
            [](PageHarness& h, const SampleBudget&) {
                openManageCategories(*h);
                h.frames(3);
                press(h, "cat-hide-" + std::to_string(categoryId(h.budget(), "Groceries")));
            },
            [](const Budget& b, const SampleBudget&) {
                EXPECT_TRUE(b.categories[*findCategoryByName(b, "Groceries")].hidden);
            }},
        {"add an account",
            [](PageHarness& h, const SampleBudget&) {
                openManageAccounts(*h);
                h.frames(3);
                testing::typeInto(h, "acc-new", "Travel", keyEnter);
            },
            [](const Budget& b, const SampleBudget&) { EXPECT_TRUE(findAccountByName(b, "Travel")); }},
        {"star an account",
            [](PageHarness& h, const SampleBudget& s) {
                openManageAccounts(*h);
                h.frames(3);
                // Starring makes the account the user's default account.
                press(h, "acc-star-" + std::to_string(s.savings));
            },
            [](const Budget& b, const SampleBudget& s) { EXPECT_EQ(b.user.default_account_id, s.savings); }},
        {"save balances",
            [](PageHarness& h, const SampleBudget& s) {
                openManageAccounts(*h);
                h.frames(3);
                testing::typeInto(h, "acc-bal-" + std::to_string(s.checking), "-5", keyTab);
                // A negative typed balance is anchored as -5 on checking.
                press(h, "acc-savebal");
            },
            [](const Budget& b, const SampleBudget& s) { EXPECT_TRUE(anchored(b, s.checking, -5)); }},
    };
    // Saved on the UI thread, and by the saver as the running program saves:
    // either way the failure is said alone, never after the edit's success.
    for (bool saver : {false, true})
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (saver ? ", by the saver" : ""));
            PageHarness h;
            SampleBudget s = testing::addSampleBudget(*h);
            // With a saver the write runs apart from the page; waitForSaves lets it finish and
            // pollSaves brings its result, here the failure, back to the page.
            if (saver)
                h->storeSaver = newStoreSaver();
            std::string folder = h.store().folder;
            // A file named blocker stands where a directory must be, so writing blocker/budget
            // fails.
            testing::writeText(h.app.dir / "blocker", "a file");
            h.store().folder = h.app.dir / "blocker/budget";
            c.act(h, s);
            if (saver) {
                waitForSaves(*h->storeSaver);
                pollSaves(*h);
            }
            std::vector<std::string> toasts = h.toasts();
            // Exactly one toast, the save failure; the edit's success toast must not appear with
            // it.
            ASSERT_EQ(toasts.size(), 1u) << (toasts.empty() ? "" : toasts.back());
            EXPECT_EQ(toasts[0].rfind("Could not save the budget: ", 0), 0u) << toasts[0];
            // The store stays dirty, so the change is kept for a later save.
            EXPECT_TRUE(h.store().dirty);
            // Restoring the folder and saving writes the kept change; with the saver the test
            // waits for that write before reading the disk.
            h.store().folder = folder;
            saveBudget(*h);
            if (saver)
                waitForSaves(*h->storeSaver);
            c.check(testing::savedBudget(h), s);
        }
}

}  // namespace
}  // namespace qm
