// After a sync renames local ids, what the pages hold names the same
// records: each entity's mapping renames exactly its own ids, through the
// hooks the program itself adds to the page table.
#include <gtest/gtest.h>

#include "app/page_table.h"
#include "model/store.h"
#include "model/store_sync.h"
#include "pages/calendar/calendar_state.h"
#include "pages/calendar/occurrence_actions.h"
#include "pages/editing/editing.h"
#include "pages/editing/occurrence_edits.h"
#include "pages/editing/txform.h"
#include "pages/page_harness.h"
#include "pages/sample_budget.h"
#include "pages/search/search_page.h"

namespace qm {
namespace {

using testing::PageHarness;

// Every id the pages keep, as (entity, value) in a fixed order.
std::vector<std::pair<Entity, int64_t>> heldIds(AppState& a)
{
    // Each page's state is taken through its accessor, so these references read the state the
    // remap changed.
    CalendarPageState& cal = calendarState(a);
    EditDialogsState& d = editDialogs(a);
    TxFormState& f = txFormState(a);
    std::vector<std::pair<Entity, int64_t>> out;
    // An OccurrenceRef adds two ids: its transaction under entTransaction and its adjustment under
    // entAdjustment. A remap of one entity must leave the other id as it is.
    auto ref = [&](const OccurrenceRef& r) {
        out.push_back({entTransaction, r.transactionId});
        out.push_back({entAdjustment, r.adjustmentId});
    };
    ref(a.selectedOccurrence);
    ref(cal.menuTarget);
    ref(dragState(a).item);
    // The clipboard's copied transaction and its adjustment id are kept apart, under their own
    // entities.
    out.push_back({entTransaction, cal.clipboard.transaction.id});
    out.push_back({entAdjustment, cal.clipboard.adjustmentId});
    out.push_back({entTransaction, f.editedId});
    out.push_back({entAdjustment, f.occurrenceAdjustmentId});
    out.push_back({entAccount, d.balance.accountId});
    ref(d.adjust.occurrence);
    ref(d.move.occurrence);
    ref(d.recurringDelete.occurrence);
    out.push_back({entTransaction, d.deleteTransactionId});
    out.push_back({entCategory, d.categories.selectedId});
    out.push_back({entAccount, d.accounts.selectedId});
    // One id per balance row. The test sets two rows, -3 and -4, so both pairs of the mapping are
    // used.
    for (const IdLabel& row : d.accounts.balanceRows)
        out.push_back({entAccount, row.id});
    out.push_back({entAccount, searchState(a).accountId});
    return out;
}

TEST(RemapPageIds, EachEntityRenamesItsOwnIds)
{
    // No id in heldIds is under entAnchor, so in that round every held id must stay -3 or -4.
    for (Entity entity : {entTransaction, entAdjustment, entAnchor, entAccount, entCategory}) {
        SCOPED_TRACE(entityName(entity));
        PageHarness h(1280, 820, {}, PageHarness::programEntries);
        // Transaction and adjustment ids are both -3, so renaming one entity's -3 must not touch
        // the other's.
        const OccurrenceRef local{-3, -3, {2025, 3, 12}, true};
        h->selectedOccurrence = local;
        calendarState(*h).menuTarget = local;
        dragState(*h).item = local;
        calendarState(*h).clipboard.transaction.id = -3;
        calendarState(*h).clipboard.adjustmentId = -3;
        txFormState(*h).editedId = -3;
        txFormState(*h).occurrenceAdjustmentId = -3;
        EditDialogsState& d = editDialogs(*h);
        d.balance.accountId = -3;
        d.adjust.occurrence = d.move.occurrence = d.recurringDelete.occurrence = local;
        d.deleteTransactionId = -3;
        d.categories.selectedId = -3;
        d.accounts.selectedId = -3;
        // The only -4 is here, so the {-4, 900} pair is checked through the account rows.
        d.accounts.balanceRows = {{-3, "1"}, {-4, "2"}};
        searchState(*h).accountId = -3;

        // The pairs are given with -4 first, not in the order the ids are held. Each -3 of the
        // chosen entity must become 812, and the -4 must become 900.
        remapPageIds(*h, entity, {{-4, 900}, {-3, 812}});
        for (const auto& [of, id] : heldIds(*h)) {
            if (of != entity)
                EXPECT_TRUE(id == -3 || id == -4) << entityName(of);
            else
                EXPECT_TRUE(id == 812 || id == 900) << entityName(of);
        }
    }
}

// The sync renames the budget and then the pages; the actions that follow
// act on the renamed records.
TEST(RemapPageIds, ActionsAfterARenameReachTheSameRecords)
{
    // programEntries supplies the program's own remap hooks, which the renames below go through.
    PageHarness h(1280, 820, {}, PageHarness::programEntries);
    testing::SampleBudget s = testing::addSampleBudget(*h);
    // Moving an occurrence makes a local adjustment, whose id is negative, as the next assert
    // checks.
    moveOccurrence(*h, {s.lunch, 0, {2025, 3, 12}, true}, {2025, 3, 20});
    OccurrenceRef moved = h->selectedOccurrence;
    ASSERT_LT(moved.adjustmentId, 0);
    // The cut puts the moved occurrence in the clipboard, whose ids must be renamed as well.
    cutOccurrence(*h, moved);
    std::optional<LedgerEntry> e = findSelectedOccurrence(*h, moved);
    ASSERT_TRUE(e);
    // Opening the form puts the transaction's id into the form state, for the save below.
    openEditTransaction(*h, *e);
    editDialogs(*h).accounts.selectedId = s.savings;
    searchState(*h).accountId = s.savings;

    // The sync's renames: the lunch transaction to 812, the new adjustment to 813, savings to 814.
    const std::vector<std::pair<Entity, std::vector<IdPair>>> sync = {{entTransaction, {{s.lunch, 812}}},
        {entAdjustment, {{moved.adjustmentId, 813}}}, {entAccount, {{s.savings, 814}}}};
    for (const auto& [entity, pairs] : sync) {
        // As the sync does it, the budget is renamed before the pages, one entity at a time.
        remapDataIds(h.store(), entity, pairs);
        remapPageIds(*h, entity, pairs);
    }
    // The selected occurrence carries both new ids and keeps its moved date.
    EXPECT_EQ(h->selectedOccurrence, (OccurrenceRef{812, 813, {2025, 3, 20}, true}));
    EXPECT_EQ(buildSearchCriteria(*h).accountId, 814);

    // The renamed ref finds the one existing adjustment; the count stays 1, so no second
    // adjustment was made.
    togglePaid(*h, h->selectedOccurrence);
    ASSERT_EQ(h.budget().transaction_adjustments.size(), 1u);
    EXPECT_TRUE(h.budget().transaction_adjustments[0].is_paid);

    // Pasting the cut occurrence moves that same adjustment instead of adding one.
    pasteOnDay(*h, {2025, 3, 22});
    EXPECT_EQ(h.budget().transaction_adjustments.size(), 1u);
    EXPECT_EQ(h.budget().transaction_adjustments[0].new_date, (Date{2025, 3, 22}));

    txFormState(*h).description = "Lunch, renamed";
    // The form's edited id, now 812, is the transaction the save changes.
    saveTransactionForm(*h, false);
    EXPECT_EQ(h.budget().transactions[*findTransaction(h.budget(), 812)].description, "Lunch, renamed");

    // The account chosen in the dialog, renamed to 814, is the one the confirmed delete removes.
    h->confirm.confirmed = "delete-account";
    runConfirmedAction(*h);
    EXPECT_FALSE(findAccount(h.budget(), 814));
}

}  // namespace
}  // namespace qm
