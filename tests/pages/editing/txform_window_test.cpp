// The transaction form's window as drawn: which controls each kind and
// repeat mode shows, the category and account choices, the pay-early rule,
// Delete, the narrow window, and a refused date holding Add.
#include <gtest/gtest.h>

#include "app/form_layout.h"
#include "model/budget.h"
#include "model/record_edits.h"
#include "pages/dialog_driving.h"
#include "pages/editing/editing.h"
#include "pages/editing/occurrence_edits.h"
#include "pages/editing/txform.h"
#include "pages/page_harness.h"
#include "pages/sample_budget.h"

namespace qm {
namespace {

using testing::PageHarness;

// A label counts as shown when the harness's widget lookup finds it; every check of which controls
// appear goes through here.
bool shown(PageHarness& h, const std::string& label) { return h.widget(label) != nullptr; }

// Opens the Add form on 2025-03-12, then writes the repeat mode straight into the form's state
// instead of using its control, and draws three frames so the widget list reflects that mode.
void openAdd(PageHarness& h, TxKind kind, RepeatMode repeat)
{
    openAddTransaction(*h, kind, {2025, 3, 12});
    txFormState(*h).repeatMode = repeat;
    h.frames(3);
}

TEST(TransactionFormWindow, ControlsOfEachKindAndRepeatMode)
{
    // Labels as the widget list records them (composite fields add a prefix).
    const std::vector<std::string> always = {"tx-kind#0", "tx-kind#2", "tx-desc", "tx-amount", "datetexttx-date",
        "pickertx-acc", "iconpicktx-icon", "tx-repeat", "tx-cancel", "tx-save"};
    const std::vector<std::vector<std::string>> byMode = {{},
        {"tx-nth", "tx-period", "chkBusiness days only", "datetexttx-end"},
        {"tx-dom-day", "tx-dom-month", "chkBusiness days only", "datetexttx-end"},
        {"tx-spec-week", "tx-spec-day", "tx-spec-month", "chkBusiness days only", "datetexttx-end"}};
    // Every mode-dependent label goes into one list, duplicates included, so each one can be
    // checked as both present and absent. "chkBusiness days only" appears three times, which only
    // repeats the same check.
    std::vector<std::string> modeOnly;
    for (const auto& mode : byMode)
        modeOnly.insert(modeOnly.end(), mode.begin(), mode.end());
    // Three kinds times four modes gives twelve fresh harnesses, so no state carries from one
    // combination to the next.
    for (TxKind kind : {txExpense, txIncome, txTransfer}) {
        for (RepeatMode repeat : {repeatNone, repeatEvery, repeatMonthDay, repeatWeekday}) {
            PageHarness h;
            testing::addSampleBudget(*h);
            openAdd(h, kind, repeat);
            std::string where = "kind " + std::to_string(kind) + " repeat " + std::to_string(repeat);
            for (const std::string& id : always)
                EXPECT_TRUE(shown(h, id)) << id << " " << where;
            for (const std::string& id : modeOnly) {
                const auto& own = byMode[size_t(repeat)];
                // A label is expected only when it is in the current mode's row. With
                // repeatMonthDay, for example, "tx-dom-day" must be present and "tx-nth" absent.
                bool expected = std::find(own.begin(), own.end(), id) != own.end();
                EXPECT_EQ(shown(h, id), expected) << id << " " << where;
            }
            // Kind value 2 is compared as the transfer kind: a transfer hides the category picker
            // and its manage button and shows the to-account picker instead.
            EXPECT_EQ(shown(h, "pickertx-cat"), kind != 2) << where;
            EXPECT_EQ(shown(h, "tx-acc-manage"), kind != 2) << where;
            EXPECT_EQ(shown(h, "pickertx-to"), kind == 2) << where;
            EXPECT_FALSE(shown(h, "tx-delete")) << where;
            EXPECT_TRUE(h.drewText(kind == 2 ? "From account" : "Account")) << where;
            EXPECT_TRUE(h.drewText("Add"));
        }
    }
}

TEST(TransactionFormWindow, ARefusedDateHoldsAddUntilMended)
{
    struct Case {
        RepeatMode repeat;
        const char* field;
        const char* mended;
    } cases[] = {{repeatNone, "datetexttx-date", "2026-03-02"}, {repeatEvery, "datetexttx-end", "2026-06-30"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        // No sample budget here, so the transaction list starts empty, and the empty checks below
        // show that nothing was added.
        PageHarness h;
        openAdd(h, txExpense, c.repeat);
        TxFormState& f = txFormState(*h);
        testing::typeInto(h, "tx-desc", "Dentist", keyTab);
        testing::typeInto(h, "tx-amount", "80", keyTab);
        // Typed, then Add clicked at once: the field lets go of the keyboard
        // in the frame of the click.
        h.clickWidget(c.field);
        h.frame();
        // Ctrl+A selects whatever the date field already holds, so the typed text replaces it
        // rather than being appended.
        testing::pressKey(h, keyA, modControl);
        h.frame();
        testing::typeText(h, "Feb 30, 2026");
        // Add is clicked twice. Neither click may save or close the form while the text is not a
        // valid date.
        for (int click = 0; click < 2; ++click) {
            h.clickWidget("tx-save");
            h.frames(2);
            EXPECT_TRUE(h.budget().transactions.empty()) << "click " << click;
            EXPECT_TRUE(f.window.open) << "click " << click;
        }
        // Only one toast after two refused clicks, so the second refusal does not repeat the
        // message.
        EXPECT_EQ(h.toasts(), std::vector<std::string>{"Dates are written as YYYY-MM-DD"});
        testing::typeInto(h, c.field, c.mended, keyTab);
        h.clickWidget("tx-save");
        h.frames(2);
        // The form's error is printed if the save still fails once the date is mended.
        ASSERT_EQ(h.budget().transactions.size(), 1u) << f.error;
        const Transaction& t = h.budget().transactions[0];
        // The mended date ends up in start_date for a one-off transaction and in end_date for a
        // repeating one; has_end_date is set only in the repeating case.
        EXPECT_EQ(formatIso(c.repeat == repeatNone ? t.start_date : t.end_date), c.mended);
        EXPECT_EQ(t.has_end_date, c.repeat != repeatNone);
        EXPECT_FALSE(f.window.open);
    }
}

TEST(TransactionFormWindow, TransferKeepsTheCategoryForTheWayBack)
{
    PageHarness h;
    testing::addSampleBudget(*h);
    openAdd(h, txExpense, repeatNone);
    // The category is set directly in the form state, then one frame draws it before the kind
    // changes.
    txFormState(*h).category = "Groceries";
    h.frame();
    EXPECT_TRUE(h.drewText("Groceries"));
    h.clickWidget("tx-kind#2");
    h.frames(2);
    EXPECT_EQ(txFormState(*h).kind, txTransfer);
    EXPECT_FALSE(shown(h, "pickertx-cat"));
    EXPECT_FALSE(shown(h, "tx-acc-manage"));
    EXPECT_TRUE(h.drewText("To account"));
    h.clickWidget("tx-kind#0");
    h.frames(2);
    EXPECT_TRUE(shown(h, "pickertx-cat"));
    // The category was kept while the transfer hid its picker, so it comes back when the form
    // returns to an expense.
    EXPECT_TRUE(h.drewText("Groceries"));
}

TEST(TransactionFormWindow, HiddenCategoriesOnlyWhenTheFormsOwn)
{
    PageHarness h;
    EditResult pets = addCategory(h.store(), "Pets", "#336699", 0);
    ASSERT_TRUE(pets.ok);
    // Pets is saved again with the last flag set. The checks below expect it then to be left out
    // of the options unless it is the category passed as current.
    ASSERT_TRUE(updateCategory(h.store(), pets.id, "Pets", "#336699", 0, true).ok);
    auto listed = [&](const std::string& current) {
        for (const SelectOption& o : categoryOptions(h.store(), current))
            if (o.label == "Pets")
                return true;
        return false;
    };
    EXPECT_FALSE(listed(""));
    EXPECT_FALSE(listed("Groceries"));
    EXPECT_TRUE(listed("Pets"));
    std::vector<SelectOption> all = categoryOptions(h.store(), "Pets");
    // The options are expected in ascending label order.
    EXPECT_TRUE(std::is_sorted(
        all.begin(), all.end(), [](const SelectOption& a, const SelectOption& b) { return a.label < b.label; }));
    std::vector<SelectOption> accounts = accountSelectOptions(h.store(), true);
    ASSERT_FALSE(accounts.empty());
    for (const SelectOption& a : accounts)
        EXPECT_TRUE(a.detail.empty() || std::isupper(static_cast<unsigned char>(a.detail[0]))) << a.detail;
}

TEST(TransactionFormWindow, UntickingBusinessDaysClearsAndLocksPayEarly)
{
    PageHarness h;
    testing::addSampleBudget(*h);
    openAdd(h, txExpense, repeatEvery);
    TxFormState& f = txFormState(*h);
    // Both flags are set directly so that unticking business days has something to clear.
    f.businessDaysOnly = true;
    f.payEarly = true;
    h.frame();
    h.clickWidget("chkBusiness days only");
    h.frames(2);
    EXPECT_FALSE(f.businessDaysOnly);
    EXPECT_FALSE(f.payEarly);
    // Disabled now: a click on it changes nothing.
    Rect business = h.rectOf("chkBusiness days only");
    // Clicks 20 px right of the business-days checkbox's left edge and 20 px below its bottom,
    // where the test expects the now-disabled pay-early control.
    h.click(business.x + 20, business.y + business.h + 20);
    h.frames(2);
    EXPECT_FALSE(f.payEarly);
}

TEST(TransactionFormWindow, DeleteHandsOverToTheRightPrompt)
{
    for (bool recurring : {true, false}) {
        PageHarness h;
        testing::SampleBudget s = testing::addSampleBudget(*h);
        // The rent entry repeats and the coffee entry is a one-off; each is opened on a day it
        // occurs.
        int64_t id = recurring ? s.rent : s.coffee;
        Date day = recurring ? Date{2025, 3, 1} : Date{2025, 3, 12};
        std::optional<LedgerEntry> entry = findOccurrenceIn(*h, {id, 0, day, true}, 0);
        ASSERT_TRUE(entry);
        openEditTransaction(*h, *entry);
        h.frames(2);
        ASSERT_TRUE(shown(h, "tx-delete"));
        EXPECT_TRUE(h.drewText("Save"));
        h.clickWidget("tx-delete");
        h.frames(2);
        EXPECT_FALSE(txFormState(*h).window.open);
        // A repeating transaction goes to the recurring-delete dialog, which holds the occurrence,
        // and leaves deleteTransactionId at 0. A one-off sets deleteTransactionId and opens the
        // general confirm with action "delete-tx".
        EXPECT_EQ(editDialogs(*h).recurringDelete.window.open, recurring);
        if (recurring) {
            EXPECT_EQ(editDialogs(*h).recurringDelete.occurrence, (OccurrenceRef{id, 0, day, true}));
        }
        EXPECT_EQ(editDialogs(*h).deleteTransactionId, recurring ? 0 : id);
        EXPECT_EQ(h->confirm.window->open, !recurring);
        if (!recurring) {
            EXPECT_EQ(h->confirm.action, "delete-tx");
        }
    }
}

TEST(TransactionFormWindow, NarrowWindowTakesItsWidthLess8)
{
    PageHarness h(500, 800);
    testing::addSampleBudget(*h);
    openAdd(h, txExpense, repeatNone);
    // The form asks for the window's width less 8; the toolkit keeps its
    // own 8 px margins on either side of a window that does not fit.
    EXPECT_EQ(dialogSize(*h, 580, 640).width, 492);
    bool found = false;
    // The toolkit then places the window at x = 8 with width 500 - 2 * 8 = 484, keeping an 8 px
    // margin on each side.
    for (const WindowRect& w : h->ui->windowRectsLast)
        found = found || (w.rect.x == 8 && w.rect.w == 484);
    EXPECT_TRUE(found);
    // The kind control spans the description field's width.
    Rect desc = h.rectOf("tx-desc"), first = h.rectOf("tx-kind#0"), last = h.rectOf("tx-kind#2");
    // The kind control's two ends sit 3 px, within half a pixel, inside the description field's
    // two edges.
    EXPECT_NEAR(first.x - desc.x, 3, 0.5);
    EXPECT_NEAR(desc.x + desc.w - (last.x + last.w), 3, 0.5);

    PageHarness wide;
    testing::addSampleBudget(*wide);
    openAdd(wide, txExpense, repeatNone);
    Rect wideDesc = wide.rectOf("tx-desc"), wideFirst = wide.rectOf("tx-kind#0");
    // In a default-sized harness the kind control is not stretched: its first segment starts more
    // than 50 px inside the description field.
    EXPECT_GT(wideFirst.x - wideDesc.x, 50);
}

}  // namespace
}  // namespace qm
