// An edit's success toast says its change was saved: it shows once the
// save that holds the change has landed, and never when that save fails,
// whose failure is said alone.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

#include "app/budget_io.h"
#include "app/toasts.h"
#include "model/store_saver.h"
#include "pages/dialog_driving.h"
#include "pages/editing/editing.h"
#include "pages/editing/txform.h"
#include "pages/sample_budget.h"

namespace qm {
namespace {

using testing::PageHarness;
using testing::SampleBudget;

int shown(PageHarness& h, const std::string& text)
{
    const std::vector<std::string> toasts = h.toasts();
    return int(std::count(toasts.begin(), toasts.end(), text));
}

TEST(SaveToasts, ASuccessShowsOnlyOnceItsSaveHasLanded)
{
    struct Case {
        const char* toast;
        std::function<void(PageHarness&, const SampleBudget&)> act;
    };
    const Case cases[] = {
        {"Running balance set",
            [](PageHarness& h, const SampleBudget&) {
                openSetRunningBalance(*h, 2025, 3, 12);
                h.frames(3);
                testing::typeInto(h, "bal-amount", "300", keyEnter);
            }},
        {"Category added",
            [](PageHarness& h, const SampleBudget&) {
                openManageCategories(*h);
                h.frames(3);
                testing::typeInto(h, "cat-new", "Pets", keyEnter);
            }},
        {"Balances saved",
            [](PageHarness& h, const SampleBudget& s) {
                openManageAccounts(*h);
                h.frames(3);
                testing::typeInto(h, "acc-bal-" + std::to_string(s.checking), "-5", keyTab);
                h.clickWidget("acc-savebal");
                h.frames(2);
            }},
        {"Transaction added",
            [](PageHarness& h, const SampleBudget&) {
                openAddTransaction(*h, txExpense, testing::kPinnedToday);
                h.frames(3);
                txFormState(*h).amountText = "30";
                testing::typeInto(h, "tx-desc", "Books", keyEnter);
            }},
        {"Marked as paid",
            [](PageHarness& h, const SampleBudget& s) {
                h->selectedOccurrence = {s.coffee, 0, testing::kPinnedToday, true};
                h.frame();
                h.key(keyA + ('p' - 'a'));
                h.frames(2);
            }},
    };
    for (const bool diskFails : {false, true})
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.toast) + (diskFails ? ", the disk failing" : ""));
            PageHarness h;
            SampleBudget s = testing::addSampleBudget(*h);
            ASSERT_FALSE(trySaveBudget(*h));
            h->storeSaver = newStoreSaver();
            h.frames(2);
            if (diskFails) {
                testing::writeText(h.app.dir / "blocker", "a file");
                h.store().folder = h.app.dir / "blocker/budget";
            }
            c.act(h, s);
            // The saver's thread may have written it by now; the loop has
            // not seen it land, and nothing says it was saved.
            EXPECT_EQ(shown(h, c.toast), 0);
            EXPECT_FALSE(h.drewText(c.toast));
            // A save that takes longer than a toast shows.
            advanceToastClock(kSuccessToastSeconds + 1);
            // The loop's next turn sees the save end.
            waitForSaves(*h->storeSaver);
            pollSaves(*h);
            h.frame();
            const std::vector<std::string> toasts = h.toasts();
            if (diskFails) {
                ASSERT_EQ(toasts.size(), 1u);
                EXPECT_EQ(toasts[0].rfind("Could not save the budget: ", 0), 0u) << toasts[0];
            } else {
                EXPECT_EQ(toasts, std::vector<std::string>{c.toast});
                EXPECT_TRUE(h.drewText(c.toast));
                // Shown once, for its own time from when it showed.
                pollSaves(*h);
                h.frames(3);
                EXPECT_EQ(shown(h, c.toast), 1);
                advanceToastClock(kSuccessToastSeconds);
                h.frame();
                EXPECT_EQ(shown(h, c.toast), 0);
            }
        }
}

}  // namespace
}  // namespace qm
