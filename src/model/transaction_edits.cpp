#include "model/transaction_edits.h"
#include "model/transaction_edits_internal.h"

#include "core/ascii.h"
#include "core/errors.h"
#include "model/adjustments.h"
#include "model/budget_json.h"
#include "model/recurrence.h"
#include "model/store_lookup.h"
#include "model/whole_edit.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace qm {

namespace {

constexpr const char* needDescription = "A description is needed";
constexpr int maxSeriesSteps = 20000;

bool hasDescription(const Transaction& t) { return !trimAsciiBlanks(t.description).empty(); }

// Journaled as the record itself, not as a document made of it: a statement
// adds thousands, and a document would take memory to free while a failure
// unwinds.
void journalTransaction(LocalStore& store, OpKind kind, const Transaction& t)
{
    appendOp(store, kind, entTransaction, t.id, OpRecord(t));
}

// "" or the message refusing t; a valid transfer's amount is made negative.
std::string checkTransfer(Transaction& t)
{
    if (!isTransfer(t))
        return "";
    if (t.account.empty())
        return "Transfers need a source account";
    if (t.account == t.transfer_to_account)
        return "Transfer source and destination must be different accounts";
    t.amount = -std::abs(t.amount);
    return "";
}

}  // namespace

EditResult addTransaction(LocalStore& store, Transaction t)
{
    if (!hasDescription(t))
        return editFailed(needDescription);
    if (!t.is_recurring)
        t.recurring_period.clear();
    if (std::string message = checkTransfer(t); !message.empty())
        return editFailed(message);
    WholeEdit whole(store);
    t.id = nextLocalId(store);
    t.is_demo = false;
    whole.added(store.budget->transactions);
    store.budget->transactions.push_back(t);
    journalTransaction(store, opCreate, t);
    return {true, "", t.id};
}

EditResult updateTransaction(
    LocalStore& store, int64_t id, Transaction e, bool thisAndFollowing, Date d, bool occurrenceGiven)
{
    Budget& b = *store.budget;
    std::optional<size_t> index = findStoreTransaction(store, id);
    if (!index)
        return editFailed("No such transaction");
    WholeEdit whole(store);
    Transaction o = b.transactions[*index];
    if (thisAndFollowing && occurrenceGiven && o.is_recurring) {
        SplitResult r = splitSeries(store, *index, e, d, e.start_date, !sameDate(e.start_date, o.start_date));
        if (!r.ok)
            return editFailed(r.error);
        if (r.split)
            return {true, "", r.id};
    }
    if (!sameDate(e.start_date, o.start_date)) {
        // The generated occurrence is named by its shifted date, as every
        // adjustment names it; one that already has an adjustment keeps its
        // paid mark and amount.
        Date original = o.is_recurring ? businessDayShift(o, o.start_date) : o.start_date;
        setOccurrenceDate(store, o.id, original, e.start_date, 0);
    }
    // The edit is taken whole, so a member a record gains is carried without
    // a word here; only what an edit never changes is kept from the stored
    // record: its id, its first date (a moved start is the adjustment made
    // above), its kind and demo marks, and what a newer version stored.
    Transaction u = std::move(e);
    u.id = o.id;
    u.start_date = o.start_date;
    u.is_adjustment = o.is_adjustment;
    u.is_demo = o.is_demo;
    u.unknown_members = o.unknown_members;
    if (!u.is_recurring)
        u.recurring_period.clear();
    if (!hasDescription(u))
        return editFailed(needDescription);
    if (std::string message = checkTransfer(u); !message.empty())
        return editFailed(message);
    whole.keep(b.transactions, *index) = u;
    journalTransaction(store, opUpdate, u);
    return {true, "", id};
}

SplitResult splitSeries(LocalStore& store, size_t index, Transaction e, Date d, Date newStart, bool startChanged)
{
    Budget& b = *store.budget;
    if (index >= b.transactions.size())
        throw IndexError("transaction index out of range");
    const Transaction o = b.transactions[index];

    // The occurrence may have been moved to d: split where the series made it.
    Date orig = d;
    for (const TransactionAdjustment& a : b.transaction_adjustments) {
        if (a.transaction_id == o.id && sameDate(a.new_date, d) && !a.is_deleted) {
            orig = a.original_date;
            break;
        }
    }
    if (!dateLess(businessDayShift(o, o.start_date), orig))
        return {true, "", false, 0};

    const SplitResult notFound{false, "Could not find that occurrence in the series", false, 0};
    Date prev = o.start_date;
    Date cur = nextOccurrence(o, prev);
    int steps = 1;
    if (!dateLess(prev, cur))
        return notFound;
    while (dateLess(businessDayShift(o, cur), orig)) {
        Date next = nextOccurrence(o, cur);
        if (!dateLess(cur, next) || ++steps > maxSeriesSteps)
            return notFound;
        prev = cur;
        cur = next;
    }

    Date start = cur;
    if (startChanged && !sameDate(newStart, o.start_date)) {
        if (dateLessEq(newStart, prev))
            return {false, "The new start date must be after " + formatIso(prev), false, 0};
        start = newStart;
    }

    Transaction n = std::move(e);
    n.id = nextLocalId(store);
    n.start_date = start;
    n.is_demo = o.is_demo;
    if (!n.is_recurring)
        n.recurring_period.clear();
    if (std::string message = checkTransfer(n); !message.empty())
        return {false, message, false, 0};

    WholeEdit whole(store);
    Transaction& ended = whole.keep(b.transactions, index);
    ended.has_end_date = true;
    ended.end_date = prev;
    journalTransaction(store, opUpdate, ended);
    whole.added(b.transactions);
    b.transactions.push_back(n);
    journalTransaction(store, opCreate, n);

    // Read through the const list: a write of every record would copy them
    // all for a save under way (see StableList::freeze).
    const AdjustmentList& adjustments = b.transaction_adjustments;
    for (size_t i = 0; i < adjustments.size(); ++i) {
        if (adjustments[i].transaction_id == o.id && dateLessEq(orig, adjustments[i].original_date)) {
            TransactionAdjustment& a = whole.keep(b.transaction_adjustments, i);
            a.transaction_id = n.id;
            appendOp(store, opUpdate, entAdjustment, a.id, adjustmentToJson(a));
        }
    }
    return {true, "", true, n.id};
}

bool deleteTransaction(LocalStore& store, int64_t id)
{
    Budget& b = *store.budget;
    std::optional<size_t> index = findStoreTransaction(store, id);
    if (!index)
        return false;
    WholeEdit whole(store);
    // The deletes first: the lists then close up without taking memory.
    const std::vector<size_t> adjustments = findStoreAdjustmentsOf(store, id);
    for (size_t i : adjustments)
        appendOp(store, opDelete, entAdjustment, b.transaction_adjustments[i].id);
    appendOp(store, opDelete, entTransaction, id);
    b.transaction_adjustments.readyToErase(adjustments);
    b.transactions.readyToErase({*index});
    b.transaction_adjustments.eraseAt(adjustments);
    b.transactions.erase(b.transactions.begin() + std::ptrdiff_t(*index));
    return true;
}

int64_t copyTransactionTo(LocalStore& store, int64_t id, Date date, bool useDate)
{
    Budget& b = *store.budget;
    std::optional<size_t> index = findStoreTransaction(store, id);
    if (!index)
        return 0;
    WholeEdit whole(store);
    Transaction t = b.transactions[*index];
    t.id = nextLocalId(store);
    t.is_demo = false;
    if (useDate)
        t.start_date = date;
    whole.added(b.transactions);
    b.transactions.push_back(t);
    journalTransaction(store, opCreate, t);
    return t.id;
}

void removeDemoData(LocalStore& store)
{
    Budget& b = *store.budget;
    // Read through the const side: with a save under way, a record reached
    // through the mutable side has its run of records copied for the saver.
    const TransactionList& list = b.transactions;
    const AdjustmentList& kept = b.transaction_adjustments;
    // Every start asks for this: with nothing to remove it begins no edit,
    // which a shortage of memory would refuse.
    const auto demo = [](const auto& r) { return r.is_demo; };
    if (std::none_of(list.begin(), list.end(), demo) && std::none_of(kept.begin(), kept.end(), demo)
        && std::none_of(b.running_total_adjustments.cbegin(), b.running_total_adjustments.cend(), demo))
        return;
    WholeEdit whole(store);
    // Every delete is journaled before a record goes, in the order deleting
    // one transaction at a time journals them; the lists close up last.
    std::vector<size_t> transactions;
    std::vector<size_t> adjustments;
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i].is_demo)
            transactions.push_back(i);
    for (size_t i : transactions) {
        for (size_t a : findStoreAdjustmentsOf(store, list[i].id)) {
            appendOp(store, opDelete, entAdjustment, kept[a].id);
            adjustments.push_back(a);
        }
        appendOp(store, opDelete, entTransaction, list[i].id);
    }
    std::sort(adjustments.begin(), adjustments.end());
    std::vector<size_t> demoAdjustments;
    for (size_t i = 0; i < kept.size(); ++i)
        if (kept[i].is_demo && !std::binary_search(adjustments.begin(), adjustments.end(), i)) {
            appendOp(store, opDelete, entAdjustment, kept[i].id);
            demoAdjustments.push_back(i);
        }
    std::vector<size_t> goingAdjustments;
    goingAdjustments.reserve(adjustments.size() + demoAdjustments.size());
    std::merge(adjustments.begin(), adjustments.end(), demoAdjustments.begin(), demoAdjustments.end(),
        std::back_inserter(goingAdjustments));
    b.transactions.readyToErase(transactions);
    b.transaction_adjustments.readyToErase(goingAdjustments);
    removeRecords(store, b.running_total_adjustments, entAnchor, [](const auto& r) { return r.is_demo; });
    b.transactions.eraseAt(transactions);
    b.transaction_adjustments.eraseAt(goingAdjustments);
}

bool hasDemoData(const LocalStore& store)
{
    const auto& list = store.budget->transactions;
    return std::any_of(list.begin(), list.end(), [](const Transaction& t) { return t.is_demo; });
}

}  // namespace qm
