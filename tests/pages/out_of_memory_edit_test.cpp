// Edits made from the pages in a frame that runs out of memory part-way,
// under the allocation-failure model: each allocation failing in turn.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <new>
#include <string>
#include <vector>

#include "app/app_state.h"
#include "app/budget_io.h"
#include "app/page_draw_harness.h"
#include "core/allocation_faults.h"
#include "core/json.h"
#include "core/memory_reserve.h"
#include "model/budget.h"
#include "model/record_edits.h"
#include "model/store.h"
#include "model/store_saver.h"
#include "model/transaction_edits.h"
#include "pages/dialog_driving.h"
#include "pages/editing/txform.h"
#include "pages/import/import_commit.h"
#include "pages/import/import_wizard.h"
#include "pages/page_harness.h"
#include "pages/sample_budget.h"

namespace qm {
namespace {

using testing::PageHarness;

constexpr const char* kAdded = "Books for the course";

std::vector<int64_t> addedIds(PageHarness& h)
{
    std::vector<int64_t> ids;
    for (const Transaction& t : std::as_const(h.budget().transactions))
        if (t.description == kAdded)
            ids.push_back(t.id);
    return ids;
}

// Whether the journal holds the record's create, with the record as it is.
bool journaled(PageHarness& h, int64_t id)
{
    for (const JournalOp& op : h.store().journal)
        if (op.op == opCreate && op.entity == entTransaction && op.id == id)
            return dumpJson(opDataJson(op)).find(std::string("\"description\":\"") + kAdded + "\"")
                != std::string::npos;
    return false;
}

void openFilledForm(PageHarness& h)
{
    openAddTransaction(*h, txExpense, testing::kPinnedToday);
    h.frames(2);
    TxFormState& f = txFormState(*h);
    f.description = kAdded;
    f.amountText = "30";
    h.frames(2);
}

// The frame that takes the press of Add, with allocations failing from the
// n-th on; gives whether the record was made in it.
bool pressAddFailingFrom(PageHarness& h, uint64_t n)
{
    h.clickWidget("tx-save");
    bool raised = false;
    test::failAllocations({.after = size_t(n)});
    try {
        h.frame();
    } catch (const std::bad_alloc&) {
        raised = true;
    }
    test::stopFailingAllocations();
    EXPECT_FALSE(raised);
    const std::vector<int64_t> ids = addedIds(h);
    EXPECT_LE(ids.size(), 1u);
    // The form closes with the edit made, and only then.
    EXPECT_EQ(txFormState(*h).window.open, ids.empty());
    for (int64_t id : ids)
        EXPECT_TRUE(journaled(h, id));
    return !ids.empty();
}

// Wherever memory runs out in that frame, the program lives and the record
// is made whole (with its op, the form closed) or not at all (the form open,
// the user told); Add pressed again then makes it once.
TEST(OutOfMemoryEdits, TheFormsAddMakesOneRecordOrNoneWhereverMemoryRunsOut)
{
    PageHarness h;
    testing::addSampleBudget(*h);
    h.frames(2);
    openFilledForm(h);
    h.clickWidget("tx-save");
    const uint64_t start = test::allocationsHere();
    h.frame();
    const uint64_t made = test::allocationsHere() - start;
    ASSERT_EQ(addedIds(h).size(), 1u);
    ASSERT_FALSE(txFormState(*h).window.open);

    int dropped = 0;
    bool told = false;
    // Whether the record was made in the failing frame.
    auto tryAt = [&](uint64_t n) {
        SCOPED_TRACE(n);
        for (int64_t id : addedIds(h))
            deleteTransaction(h.store(), id);
        openFilledForm(h);
        if (pressAddFailingFrom(h, n))
            return true;
        ++dropped;
        const std::vector<std::string> toasts = h.toasts();
        told = told
            || std::find(toasts.begin(), toasts.end(), "Not enough memory: the transaction was not added")
                != toasts.end();
        // A frame with memory draws the form again before Add is pressed.
        h.frame();
        h.clickWidget("tx-save");
        h.frame();
        EXPECT_EQ(addedIds(h).size(), 1u);
        EXPECT_FALSE(txFormState(*h).window.open);
        return false;
    };
    // Coarsely over the whole frame, then every allocation around the edit:
    // from well before the first failure that still made the record to after.
    constexpr uint64_t kStride = 16, kBefore = 256, kAfter = 64;
    uint64_t firstMade = made + 1;
    for (uint64_t n = 0; n <= made; n += kStride) {
        if (tryAt(n) && firstMade > made)
            firstMade = n;
        if (HasFailure())
            return;
    }
    ASSERT_LE(firstMade, made);
    for (uint64_t n = firstMade > kBefore ? firstMade - kBefore : 0; n <= std::min(made, firstMade + kAfter); ++n) {
        tryAt(n);
        if (HasFailure())
            return;
    }
    EXPECT_GT(dropped, 0);
    EXPECT_TRUE(told);
}

// The budget on disk and a saver new to the session, as the program has
// them when it starts, and the form filled in with Add pressed: the next
// frame takes the press. Each try starts from here, so that its frame makes
// the same allocations.
struct AddPressed {
    PageHarness h;

    AddPressed()
    {
        testing::addSampleBudget(*h);
        EXPECT_FALSE(trySaveBudget(*h));
        h->storeSaver = newStoreSaver();
        h.frames(2);
        openFilledForm(h);
        h.clickWidget("tx-save");
    }
};

// The form's Add with the saver of the running program, on a session's first
// save, memory running out from each allocation after the record is made:
// the save begins, or its failure is said (alone, without "Transaction
// added") with the budget still dirty. Either way the record is on disk
// once the program has closed, whose save writes a dirty budget.
TEST(OutOfMemoryEdits, TheFormsAddIsOnDiskAfterTheCloseWhereverItsSaveRunsOutOfMemory)
{
    uint64_t made = 0;
    {
        AddPressed undisturbed;
        const uint64_t start = test::allocationsHere();
        undisturbed.h.frame();
        made = test::allocationsHere() - start;
        ASSERT_EQ(addedIds(undisturbed.h).size(), 1u);
    }
    const std::string failed = "Could not save the budget: could not start the save: not enough memory";
    enum class Outcome { dropped, failureSaid, saved };
    auto tryAt = [&](uint64_t n) {
        SCOPED_TRACE(n);
        AddPressed run;
        PageHarness& h = run.h;
        test::failAllocations({.after = size_t(n)});
        h.frame();
        test::stopFailingAllocations();
        // The loop's next turns, with memory.
        waitForSaves(*h->storeSaver);
        pollSaves(*h);
        const std::vector<int64_t> ids = addedIds(h);
        if (ids.empty())
            return Outcome::dropped;
        const std::vector<std::string> toasts = h.toasts();
        const bool said = std::find(toasts.begin(), toasts.end(), failed) != toasts.end();
        if (said) {
            EXPECT_TRUE(h.store().dirty);
            EXPECT_EQ(std::count(toasts.begin(), toasts.end(), "Transaction added"), 0);
        }
        // The close, and the budget read again.
        EXPECT_FALSE(trySaveBudget(*h));
        EXPECT_TRUE(findTransaction(*openStore(h.store().folder)->budget, ids[0]));
        return said ? Outcome::failureSaid : Outcome::saved;
    };
    // Coarsely up to the first failure that still made the record, then each
    // allocation from there until the save has long begun.
    constexpr uint64_t kStride = 16, kSavedInARow = 16;
    uint64_t from = made + 1;
    for (uint64_t n = 0; n <= made && from > made; n += kStride) {
        if (tryAt(n) != Outcome::dropped)
            from = n > kStride ? n - kStride : 0;
        if (HasFailure())
            return;
    }
    ASSERT_LE(from, made);
    int said = 0;
    for (uint64_t n = from, inARow = 0; n <= made && inARow < kSavedInARow; ++n) {
        const Outcome outcome = tryAt(n);
        said += outcome == Outcome::failureSaid;
        inARow = said > 0 && outcome == Outcome::saved ? inARow + 1 : 0;
        if (HasFailure())
            return;
    }
    EXPECT_GT(said, 0);
}

// The budget's stored text and each op but the time it was made at.
std::string stateOf(const LocalStore& store)
{
    std::string out = storeDataJson(store);
    for (const JournalOp& op : store.journal)
        out += "\n" + std::to_string(op.seq) + " " + opKindName(op.op) + " " + entityName(op.entity) + " "
            + std::to_string(op.id) + " " + dumpJson(opDataJson(op));
    return out;
}

// A statement under review: a monthly series of two rows kept as one
// recurring record, and a single row (and extraRows single rows after them),
// over a budget with a record already.
struct ImportUnderReview {
    testing::PageDrawHarness h{800, 600};
    AppState& s = h.start();

    explicit ImportUnderReview(int extraRows = 0)
    {
        EXPECT_TRUE(addAccount(*s.store, "Main", "checking").ok);
        Transaction rent;
        rent.description = "Rent";
        rent.amount = -700;
        rent.start_date = {2026, 1, 1};
        rent.account = "Main";
        EXPECT_TRUE(addTransaction(*s.store, rent).ok);
        const struct {
            Date date;
            double amount;
            const char* description;
            int32_t group;
        } rows[] = {
            {{2026, 1, 5}, -9.99, "Stream", 0}, {{2026, 2, 5}, -9.99, "Stream", 0}, {{2026, 2, 10}, -40, "Garage", -1}};
        ImportWizardState& w = importWizardState(s);
        for (const auto& r : rows) {
            ImportRow row;
            row.date = r.date;
            row.amount = r.amount;
            row.description = r.description;
            row.recurringGroup = r.group;
            row.isRecurring = r.group >= 0;
            ImportRowMore& m = more(row);
            m.account = "Main";
            m.makeRecurring = r.group >= 0;
            m.suggestedPeriod = r.group >= 0 ? "nth_1_months" : "";
            w.importRows.push_back(std::move(row));
        }
        for (int i = 0; i < extraRows; ++i) {
            ImportRow row;
            row.date = addDays({2026, 3, 1}, i % 300);
            row.amount = -double(i % 97) - 1;
            row.description = "Row " + std::to_string(i);
            more(row).account = "Main";
            w.importRows.push_back(std::move(row));
        }
        w.importStep = importReview;
    }
};

bool toastSaid(const AppState& s, const std::string& text)
{
    return std::any_of(s.toasts.begin(), s.toasts.end(), [&](const Toast& t) { return t.text == text; });
}

// Wherever memory runs out in committing a statement, the program lives and
// the budget is as before (the review still open to try again, the user
// told), or holds every record of the statement with its ops as an
// undisturbed commit makes them, and the wizard has moved on so that the
// statement cannot go in twice. What runs after the records are in (the
// summary, the save) may raise: the frame around it drops, as any frame
// without memory does.
TEST(OutOfMemoryEdits, AnImportAddsAllItsRecordsOrNoneWhereverMemoryRunsOut)
{
    std::string before, after;
    uint64_t made = 0;
    {
        ImportUnderReview undisturbed;
        before = stateOf(*undisturbed.s.store);
        holdMemoryAside();
        const uint64_t start = test::allocationsHere();
        commitImport(undisturbed.s);
        made = test::allocationsHere() - start;
        after = stateOf(*undisturbed.s.store);
        ASSERT_EQ(importWizardState(undisturbed.s).importSummary,
            "2 transactions imported \u00b7 1 occurrence merged into recurring transactions");
    }
    ASSERT_NE(after, before);
    ASSERT_GT(made, 0u);
    int dropped = 0;
    for (uint64_t n = 0; n <= made; ++n) {
        SCOPED_TRACE(n);
        ImportUnderReview run;
        holdMemoryAside();
        bool raised = false;
        test::failAllocations({.after = size_t(n)});
        try {
            commitImport(run.s);
        } catch (const std::bad_alloc&) {
            raised = true;
        }
        test::stopFailingAllocations();
        const std::string now = stateOf(*run.s.store);
        const ImportWizardStep step = importWizardState(run.s).importStep;
        if (now == before) {
            ++dropped;
            EXPECT_EQ(step, importReview);
            EXPECT_FALSE(raised);
            EXPECT_TRUE(toastSaid(run.s, "Not enough memory: the statement was not imported"));
        } else {
            EXPECT_EQ(now, after);
            EXPECT_EQ(step, importComplete);
        }
        if (HasFailure())
            return;
    }
    EXPECT_GT(dropped, 0);
}

// Gives the memory held aside back, as a failure before the edit's would.
void spendMemoryHeldAside()
{
    holdMemoryAside();
    test::failAllocations({});
    try {
        ::operator delete(::operator new(64));
    } catch (const std::bad_alloc&) {
    }
    test::stopFailingAllocations();
    EXPECT_FALSE(memoryHeldAside());
}

// The same over a long statement, whose put-backs once took memory of their
// own: each allocation failing in turn (in steps, for time), with the memory
// held aside and with it already spent, the budget holds every row or none,
// each record under an id of its own, and a commit tried again after none
// adds the statement once.
TEST(OutOfMemoryEdits, ALongImportAddsAllItsRecordsOrNoneWhereverMemoryRunsOut)
{
    constexpr int kMore = 1500;
    constexpr uint64_t kRuns = 75;
    std::string before, after;
    uint64_t made = 0;
    {
        ImportUnderReview undisturbed(kMore);
        before = stateOf(*undisturbed.s.store);
        holdMemoryAside();
        const uint64_t start = test::allocationsHere();
        commitImport(undisturbed.s);
        made = test::allocationsHere() - start;
        after = stateOf(*undisturbed.s.store);
        ASSERT_EQ(undisturbed.s.store->budget->transactions.size(), size_t(kMore) + 3);
    }
    for (const bool held : {true, false}) {
        SCOPED_TRACE(held ? "memory held aside" : "memory held aside already spent");
        int dropped = 0;
        // An odd step, so that the failures fall on every kind of allocation.
        for (uint64_t n = 0; n <= made; n += made / kRuns | 1) {
            SCOPED_TRACE(n);
            ImportUnderReview run(kMore);
            if (held)
                holdMemoryAside();
            else
                spendMemoryHeldAside();
            test::failAllocations({.after = size_t(n)});
            try {
                commitImport(run.s);
            } catch (const std::bad_alloc&) {
            }
            test::stopFailingAllocations();
            const TransactionList& list = run.s.store->budget->transactions;
            std::vector<int64_t> ids;
            for (const Transaction& t : list)
                ids.push_back(t.id);
            std::sort(ids.begin(), ids.end());
            EXPECT_EQ(std::adjacent_find(ids.begin(), ids.end()), ids.end());
            const std::string now = stateOf(*run.s.store);
            if (now == before) {
                ++dropped;
                EXPECT_EQ(importWizardState(run.s).importStep, importReview);
                holdMemoryAside();
                commitImport(run.s);
                EXPECT_EQ(stateOf(*run.s.store), after);
            } else {
                EXPECT_EQ(list.size(), size_t(kMore) + 3);
                EXPECT_EQ(now, after);
                EXPECT_EQ(importWizardState(run.s).importStep, importComplete);
            }
            if (HasFailure())
                return;
        }
        EXPECT_GT(dropped, 0);
    }
}

}  // namespace
}  // namespace qm
