/*
 * Edits the per-occurrence adjustments of recurring transactions in the store's budget. A setter
 * finds the adjustment for one occurrence, by id or else by transaction and original date. It
 * changes that adjustment under a WholeEdit and journals the change with appendOp. putAdjustment
 * replaces the first adjustment with the same transaction and original date, and only adds a new
 * one when none matches. A replacement keeps the existing id, while a new adjustment takes
 * nextLocalId.
 */
#include "model/adjustments.h"

#include "model/budget_json.h"
#include "model/store_lookup.h"
#include "model/whole_edit.h"

#include <functional>

namespace qm {

namespace {

// The adjustment an occurrence setter changes: the one named by id, else the
// first (or last) for this transaction and original date.
std::optional<size_t> findOccurrence(
    const LocalStore& store, int64_t transactionId, Date original, int64_t adjustmentId, bool last)
{
    // An id of 0 means none. An id that matches no adjustment also falls back to the lookup by
    // transaction and date.
    if (adjustmentId != 0) {
        if (std::optional<size_t> i = findStoreAdjustment(store, adjustmentId))
            return i;
    }
    return findStoreOccurrence(store, transactionId, original, last);
}

void journalUpdate(LocalStore& store, const TransactionAdjustment& a)
{
    // The journal entry carries the whole record as an update, not only the changed field.
    appendOp(store, opUpdate, entAdjustment, a.id, OpRecord(a));
}

// change alters an existing adjustment; fresh fills the fields of a new one
// (create false: leave the occurrence without an adjustment).
bool changeOccurrence(LocalStore& store, int64_t transactionId, Date original, int64_t adjustmentId, bool last,
    const std::function<void(TransactionAdjustment&)>& change, bool create)
{
    Budget& b = *store.budget;
    // The setters return false only for an unknown transaction.
    if (!findStoreTransaction(store, transactionId))
        return false;
    std::optional<size_t> i = findOccurrence(store, transactionId, original, adjustmentId, last);
    WholeEdit whole(store);
    if (i.has_value()) {
        // The change is made through the reference whole.keep returns. The record is then re-read
        // by index for the journal.
        change(whole.keep(b.transaction_adjustments, *i));
        journalUpdate(store, b.transaction_adjustments[*i]);
    } else if (create) {
        TransactionAdjustment a;
        a.transaction_id = transactionId;
        // A created adjustment starts unmoved, with new date equal to original date, before the
        // change is applied.
        a.original_date = a.new_date = original;
        change(a);
        putAdjustment(store, a);
    }
    // This is true even when nothing was changed because create was false and no adjustment
    // existed.
    return true;
}

}  // namespace

Date originalDateOf(const LocalStore& store, Date date, int64_t adjustmentId)
{
    if (adjustmentId == 0)
        return date;
    std::optional<size_t> i = findStoreAdjustment(store, adjustmentId);
    // An unknown id leaves the given date as the original.
    return i ? store.budget->transaction_adjustments[*i].original_date : date;
}

int64_t putAdjustment(LocalStore& store, TransactionAdjustment a)
{
    if (std::optional<size_t> i = findStoreOccurrence(store, a.transaction_id, a.original_date, false))
        return replaceAdjustment(store, *i, std::move(a));
    return addAdjustment(store, std::move(a));
}

int64_t replaceAdjustment(LocalStore& store, size_t index, TransactionAdjustment a)
{
    WholeEdit whole(store);
    TransactionAdjustment& existing = whole.keep(store.budget->transaction_adjustments, index);
    // The caller's id is ignored; the replacement keeps the stored id and replaces every other
    // field.
    a.id = existing.id;
    existing = std::move(a);
    journalUpdate(store, existing);
    return existing.id;
}

int64_t addAdjustment(LocalStore& store, TransactionAdjustment a)
{
    WholeEdit whole(store);
    // The id is set on the record before it is stored, so the stored copy and the journalled one
    // agree.
    const int64_t id = a.id = nextLocalId(store);
    whole.added(store.budget->transaction_adjustments);
    store.budget->transaction_adjustments.push_back(a);
    appendOp(store, opCreate, entAdjustment, id, OpRecord(std::move(a)));
    return id;
}

bool setOccurrenceDate(LocalStore& store, int64_t transactionId, Date original, Date newDate, int64_t adjustmentId)
{
    // Finds the first adjustment for the date and creates one when none exists.
    return changeOccurrence(
        store, transactionId, original, adjustmentId, false, [&](TransactionAdjustment& a) { a.new_date = newDate; },
        true);
}

bool setOccurrencePaid(LocalStore& store, int64_t transactionId, Date original, bool paid, int64_t adjustmentId)
{
    return changeOccurrence(
        store, transactionId, original, adjustmentId, false, [&](TransactionAdjustment& a) { a.is_paid = paid; }, true);
}

bool setOccurrenceAmount(
    LocalStore& store, int64_t transactionId, Date original, double amount, bool hasAmount, int64_t adjustmentId)
{
    // Looks from the last adjustment for the date. It creates one only when setting an amount, so
    // clearing the amount of an occurrence with no adjustment changes nothing.
    return changeOccurrence(
        store, transactionId, original, adjustmentId, true,
        [&](TransactionAdjustment& a) {
            a.has_amount = hasAmount;
            // The amount is zeroed when cleared, so a stale value is not kept.
            a.amount = hasAmount ? amount : 0;
        },
        hasAmount);
}

bool deleteOccurrence(LocalStore& store, int64_t transactionId, Date original, int64_t adjustmentId)
{
    Budget& b = *store.budget;
    if (!findStoreTransaction(store, transactionId))
        return false;
    // Unlike the setters, an id of 0 or an unknown id is not looked up here; such a deletion falls
    // through to putAdjustment.
    std::optional<size_t> i = adjustmentId != 0 ? findStoreAdjustment(store, adjustmentId) : std::nullopt;
    if (i.has_value()) {
        WholeEdit whole(store);
        // A deletion by id keeps the adjustment's other fields.
        whole.keep(b.transaction_adjustments, *i).is_deleted = true;
        journalUpdate(store, b.transaction_adjustments[*i]);
        return true;
    }
    // Replacing every field drops the occurrence's own amount and paid mark.
    TransactionAdjustment a;
    a.transaction_id = transactionId;
    a.original_date = a.new_date = original;
    a.is_deleted = true;
    putAdjustment(store, a);
    return true;
}

}  // namespace qm
