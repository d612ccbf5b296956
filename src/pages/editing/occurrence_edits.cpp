/*
 * Finds a chosen occurrence again and applies one edit to it: move, duplicate, flip its paid mark,
 * delete it, or delete its whole transaction. Lookup builds a one-day ledger from the store's
 * projection and matches the transaction and adjustment ids. Each edit runs the model's setter
 * through tryEdit, with an EditToast made first, and hands any result to applyEdit. Moving and
 * deleting first turn the shown date into the original date that the setters take. Afterwards the
 * selection moves with the occurrence or is cleared.
 */
#include "pages/editing/occurrence_edits.h"

#include "app/budget_io.h"
#include "app/navigation.h"
#include "model/adjustments.h"
#include "model/projection.h"
#include "model/store_lookup.h"
#include "model/transaction_edits.h"

#include <new>

namespace qm {

namespace {

// The adjustment that carries an occurrence after an edit through
// setOccurrenceDate: the one named by id, else the first of the transaction
// with that original date (the setter's own rule); 0 when none.
int64_t adjustmentCarrying(const LocalStore& store, int64_t transactionId, Date original, int64_t adjustmentId)
{
    // An id that still names a stored adjustment is kept as it is; an id of 0 or a stale one falls
    // back to the lookup by original date.
    if (adjustmentId != 0 && findStoreAdjustment(store, adjustmentId))
        return adjustmentId;
    // Brought up to date (as the next frame would), the projection finds it
    // without a walk through every adjustment.
    storeProjection(store);
    const std::optional<size_t> i = findStoreOccurrence(store, transactionId, original, false);
    // i indexes transaction_adjustments, so the id read here is the adjustment's, not the
    // transaction's.
    return i ? store.budget->transaction_adjustments[*i].id : 0;
}

}  // namespace

std::optional<LedgerEntry> findOccurrenceIn(const AppState& state, const OccurrenceRef& ref, int64_t accountId)
{
    if (!ref.valid || !isValidDate(ref.date.year, ref.date.month, ref.date.day))
        return std::nullopt;
    // The range runs from ref.date to ref.date, so the ledger holds at most that one day and
    // front() is it.
    Ledger ledger = accountLedger(storeProjection(*state.store), ref.date, ref.date, accountId, state.todayDate);
    if (ledger.days.empty())
        return std::nullopt;
    std::optional<LedgerEntry> first;
    // Example: transaction 5 has entries with adjustments 0 and 9 on the day. A ref of (5, 9)
    // returns the second at once; a stale ref of (5, 3) gets the first, adjustment 0.
    for (LedgerEntry& e : ledger.days.front().entries) {
        if (!e.transaction || e.transaction->id != ref.transactionId)
            continue;
        if (e.adjustmentId == ref.adjustmentId)
            return std::move(e);
        if (!first)
            first = std::move(e);
    }
    return first;
}

std::optional<LedgerEntry> findSelectedOccurrence(const AppState& state, const OccurrenceRef& ref)
{
    return findOccurrenceIn(state, ref, selectedAccountId(state));
}

void moveOccurrence(AppState& state, const OccurrenceRef& ref, Date day)
{
    // Moving to the same day, or a stale or invalid reference, changes nothing and leaves the
    // selection as it was.
    if (!ref.valid || day == ref.date || !isValidDate(day.year, day.month, day.day))
        return;
    LocalStore& store = *state.store;
    // The setter identifies the occurrence by its original date, which differs from ref.date once
    // an adjustment has moved it.
    Date original = originalDateOf(store, ref.date, ref.adjustmentId);
    EditToast toast(state, "Moved to " + shortDate(day));
    std::optional<bool> moved = tryEdit(state, "the occurrence was not moved",
        [&] { return setOccurrenceDate(store, ref.transactionId, original, day, ref.adjustmentId); });
    if (!moved || !applyEdit(state, *moved, toast))
        return;
    // The move is made: the selection follows it without memory of its own
    // if need be, by its transaction and day alone.
    int64_t carrying = 0;
    // Running out of memory here only costs the adjustment id: carrying stays 0.
    try {
        carrying = adjustmentCarrying(store, ref.transactionId, original, ref.adjustmentId);
    } catch (const std::bad_alloc&) {
    }
    state.selectedOccurrence = {ref.transactionId, carrying, day, true};
    state.focusedDay = day;
    state.focusedDayValid = true;
}

void duplicateOccurrence(AppState& state, const OccurrenceRef& ref, Date day)
{
    if (!ref.valid)
        return;
    EditToast toast(state, "Transaction duplicated");
    std::optional<int64_t> copy = tryEdit(state, "the transaction was not duplicated",
        [&] { return copyTransactionTo(*state.store, ref.transactionId, day, true); });
    // A copy id of 0 counts as no change for applyEdit.
    if (copy)
        applyEdit(state, *copy != 0, toast);
}

void togglePaid(AppState& state, const OccurrenceRef& ref)
{
    std::optional<LedgerEntry> found = findSelectedOccurrence(state, ref);
    if (!found)
        return;
    LocalStore& store = *state.store;
    // These values are read before the edit because the entry's transaction pointer holds only
    // until the budget changes.
    bool wasPaid = found->isPaid;
    int64_t transactionId = found->transaction->id;
    Date original = originalDateOf(store, found->date, found->adjustmentId);
    EditToast toast(state, wasPaid ? "Marked as unpaid" : "Marked as paid");
    std::optional<bool> marked =
        tryEdit(state, wasPaid ? "the occurrence was not marked as unpaid" : "the occurrence was not marked as paid",
            [&] { return setOccurrencePaid(store, transactionId, original, !wasPaid, found->adjustmentId); });
    if (marked)
        applyEdit(state, *marked, toast);
}

void deleteOneOccurrence(AppState& state, const OccurrenceRef& ref)
{
    // A stale reference skips the edit, but the selection below is cleared all the same.
    if (ref.valid) {
        LocalStore& store = *state.store;
        Date original = originalDateOf(store, ref.date, ref.adjustmentId);
        EditToast toast(state, "Occurrence deleted");
        std::optional<bool> deleted = tryEdit(state, "the occurrence was not deleted",
            [&] { return deleteOccurrence(store, ref.transactionId, original, ref.adjustmentId); });
        if (deleted)
            applyEdit(state, *deleted, toast);
    }
    state.selectedOccurrence = {};
    state.redrawRequested = true;
}

void deleteWholeTransaction(AppState& state, int64_t transactionId)
{
    EditToast toast(state, "Transaction deleted");
    std::optional<bool> deleted = tryEdit(
        state, "the transaction was not deleted", [&] { return deleteTransaction(*state.store, transactionId); });
    if (deleted)
        applyEdit(state, *deleted, toast);
    // The selection is cleared even when the delete failed or was refused.
    state.selectedOccurrence = {};
    state.redrawRequested = true;
}

}  // namespace qm
