// Confirmed actions run in the frame after "qmconfirm-yes", never in the
// frame of the click, and act on the pending targets as they are then.
#include <gtest/gtest.h>

#include <functional>

#include "app/account_state.h"
#include "model/store.h"
#include "pages/editing/editing.h"
#include "pages/page_harness.h"
#include "pages/sample_budget.h"

namespace qm {
namespace {

using testing::PageHarness;
using testing::SampleBudget;

// One confirmable action: arrange sets the pending targets before the dialog opens, check runs
// after the action ran, and toast is the only toast expected.
struct Case {
    const char* name;
    const char* action;
    std::function<void(PageHarness&, const SampleBudget&)> arrange;
    std::function<void(PageHarness&, const SampleBudget&)> check;
    const char* toast;  // "" = none
};

int64_t categoryNamed(const Budget& b, const char* name) { return b.categories[*findCategoryByName(b, name)].id; }

TEST(ConfirmedActions, EachRunsInTheFrameAfterTheConfirmation)
{
    // Covers each action the handler knows, the cases whose target vanished before confirming, and
    // an action name with no handler, which must do nothing.
    const Case cases[] = {
        {"logout", "logout", {}, [](PageHarness& h, const SampleBudget&) { EXPECT_TRUE(h->signOutRequested); }, ""},
        {"delete-tx", "delete-tx",
            [](PageHarness& h, const SampleBudget& s) {
                // A deletion target plus a selected occurrence of it, which the delete must clear.
                editDialogs(*h).deleteTransactionId = s.coffee;
                h->selectedOccurrence = {s.coffee, 0, {2025, 3, 12}, true};
            },
            [](PageHarness& h, const SampleBudget& s) {
                EXPECT_FALSE(findTransaction(h.budget(), s.coffee));
                EXPECT_FALSE(h->selectedOccurrence.valid);
                EXPECT_EQ(editDialogs(*h).deleteTransactionId, 0);
                // The deletion is also on disk, read back through a fresh store.
                EXPECT_FALSE(findTransaction(*openStore(h.store().folder)->budget, s.coffee));
            },
            "Transaction deleted"},
        {"delete-tx without a target", "delete-tx", {},
            [](PageHarness& h, const SampleBudget& s) { EXPECT_TRUE(findTransaction(h.budget(), s.coffee)); }, ""},
        {"delete-tx gone meanwhile", "delete-tx",
            [](PageHarness& h, const SampleBudget& s) {
                // An id no transaction has: the target is cleared, while the selection and the
                // budget stay as they were.
                editDialogs(*h).deleteTransactionId = -4242;
                h->selectedOccurrence = {s.coffee, 0, {2025, 3, 12}, true};
            },
            [](PageHarness& h, const SampleBudget& s) {
                EXPECT_EQ(editDialogs(*h).deleteTransactionId, 0);
                EXPECT_TRUE(h->selectedOccurrence.valid);
                EXPECT_TRUE(findTransaction(h.budget(), s.coffee));
            },
            ""},
        {"delete-account", "delete-account",
            [](PageHarness& h, const SampleBudget& s) {
                // The selected account and a pending balance row for it; both go once the account
                // is deleted.
                editDialogs(*h).accounts.selectedId = s.savings;
                editDialogs(*h).accounts.balanceRows = {{s.savings, "10"}};
            },
            [](PageHarness& h, const SampleBudget& s) {
                EXPECT_FALSE(findAccount(h.budget(), s.savings));
                EXPECT_EQ(editDialogs(*h).accounts.selectedId, 0);
                EXPECT_TRUE(editDialogs(*h).accounts.balanceRows.empty());
                // Its transactions stay, as the model's deleteAccount keeps them.
                EXPECT_TRUE(findTransaction(h.budget(), s.transfer));
            },
            "Account deleted"},
        {"delete-account gone meanwhile", "delete-account",
            [](PageHarness& h, const SampleBudget&) {
                // With no such account only the selection is reset; the pending balance row stays
                // and the sample's 7 accounts remain.
                editDialogs(*h).accounts.selectedId = -4242;
                editDialogs(*h).accounts.balanceRows = {{-4242, "10"}};
            },
            [](PageHarness& h, const SampleBudget&) {
                EXPECT_EQ(h.budget().accounts.size(), 7u);
                EXPECT_EQ(editDialogs(*h).accounts.selectedId, 0);
                EXPECT_EQ(editDialogs(*h).accounts.balanceRows.size(), 1u);
            },
            ""},
        {"delete-category", "delete-category",
            [](PageHarness& h, const SampleBudget&) {
                editDialogs(*h).categories.selectedId = categoryNamed(h.budget(), "Groceries");
            },
            [](PageHarness& h, const SampleBudget&) {
                EXPECT_FALSE(findCategoryByName(h.budget(), "Groceries"));
                EXPECT_EQ(editDialogs(*h).categories.selectedId, 0);
            },
            "Category deleted"},
        {"delete-user", "delete-user", {},
            [](PageHarness& h, const SampleBudget&) { EXPECT_EQ(h->request.kind, akDeleteAccount); }, ""},
        {"regen-token", "regen-token", {},
            [](PageHarness& h, const SampleBudget&) { EXPECT_EQ(h->request.kind, akCalendarToken); }, ""},
        {"calsync-off", "calsync-off", {},
            [](PageHarness& h, const SampleBudget&) {
                // Account-service actions only queue a request of the matching kind; calsync-off
                // queues its request pending with empty fields.
                EXPECT_EQ(h->request.kind, akCalendarTokenOff);
                EXPECT_TRUE(h->request.pending);
                EXPECT_TRUE(h->request.fields == AccountFields{});
            },
            ""},
        {"an id not in the table", "delete",
            [](PageHarness& h, const SampleBudget& s) { editDialogs(*h).deleteTransactionId = s.coffee; },
            [](PageHarness& h, const SampleBudget& s) {
                // An action name no handler knows leaves the transaction, sign-out and requests
                // untouched, even with a delete target set.
                EXPECT_TRUE(findTransaction(h.budget(), s.coffee));
                EXPECT_FALSE(h->signOutRequested);
                EXPECT_FALSE(h->request.pending);
            },
            ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PageHarness h;
        SampleBudget s = testing::addSampleBudget(*h);
        if (c.arrange)
            c.arrange(h, s);
        // Journal length before confirming, to show that nothing ran in the click's frame.
        size_t ops = h.store().journal.size();
        // Opens the confirmation with the case's action; the following frame draws it so its yes
        // button can be clicked.
        showConfirm(*h, "Sure?", "Really?", c.action, "Yes", "Cancel", true);
        h.frame();
        h.clickWidget("qmconfirm-yes");
        h.frame();
        // Confirmed, not yet carried out.
        EXPECT_EQ(h->confirm.confirmed, c.action);
        EXPECT_EQ(h.store().journal.size(), ops);
        EXPECT_FALSE(h->signOutRequested);
        // The next frame runs the action and clears confirmed, so it runs once.
        h.frame();
        EXPECT_EQ(h->confirm.confirmed, "");
        c.check(h, s);
        // An empty toast string means no toast at all.
        EXPECT_EQ(h.toasts(), *c.toast ? std::vector<std::string>{c.toast} : std::vector<std::string>{});
    }
}

TEST(ConfirmedActions, AFailedSaveSaysItsFailureAloneAndTheNextSaveWritesEverything)
{
    PageHarness h;
    SampleBudget s = testing::addSampleBudget(*h);
    std::string folder = h.store().folder;
    // A regular file at blocker makes blocker/budget impossible to create, so saving there fails.
    testing::writeText(h.app.dir / "blocker", "a file");
    h.store().folder = h.app.dir / "blocker/budget";
    editDialogs(*h).deleteTransactionId = s.coffee;
    // Sets confirmed directly and runs the handler, without the dialog.
    h->confirm.confirmed = "delete-tx";
    runConfirmedAction(*h);
    ASSERT_EQ(h.toasts().size(), 1u);
    // A single toast, the save failure, with no success toast; the real folder still holds coffee.
    EXPECT_EQ(h.toasts()[0].rfind("Could not save the budget: ", 0), 0u);
    EXPECT_TRUE(findTransaction(*openStore(folder)->budget, s.coffee));

    // Back to the real folder: the next confirmed action's save writes its own change and the
    // earlier deletion kept in memory.
    h.store().folder = folder;
    editDialogs(*h).categories.selectedId = categoryNamed(h.budget(), "Groceries");
    h->confirm.confirmed = "delete-category";
    runConfirmedAction(*h);
    LocalStorePtr disk = openStore(folder);
    EXPECT_FALSE(findTransaction(*disk->budget, s.coffee));
    EXPECT_FALSE(findCategoryByName(*disk->budget, "Groceries"));
}

}  // namespace
}  // namespace qm
