// A budget of this device and a snapshot of the service's made from the
// input, ids drawn from a few so that records of both meet, the snapshot's
// records now and then of a kind the snapshot check refuses (a member of
// another kind, a date that never comes, an id twice, an id that does not
// read). A snapshot with a record whose id does not read must be refused
// whole. Any other is installed over this device's budget, and then each
// list holds each id once, every adjustment's transaction and every
// balance's account are there, and each list holds exactly what the rule
// gives, worked out here on its own: the snapshot's records it kept in,
// then ours of each id it kept out, or of a transaction or account of ours
// put back, beside what it depends on and where no record of the snapshot
// holds the id. So no record of ours is lost but one the snapshot replaces
// or leaves out by id. The projection followed to the figures of one made
// anew (in a run of four), and merging this device's budget into the
// installed one keeps each id once.
#include "core/errors.h"
#include "core/json.h"
#include "model/budget_json.h"
#include "model/dates.h"
#include "model/projection.h"
#include "model/store.h"
#include "model/store_sync.h"
#include "model/store_text_internal.h"

#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <type_traits>
#include <vector>

using namespace qm;

namespace {

constexpr size_t kLists = size_t(RecordList::anchors) + 1;  // the record lists, first in kDataKeys
constexpr size_t kAccounts = size_t(RecordList::accounts);
constexpr size_t kIcons = size_t(RecordList::icons);
constexpr size_t kTransactions = size_t(RecordList::transactions);
constexpr size_t kAdjustments = size_t(RecordList::adjustments);
constexpr size_t kAnchors = size_t(RecordList::anchors);

// The input read a byte at a time, as zeros once it has run out.
class Bytes {
public:
    Bytes(const uint8_t* data, size_t size)
        : m_data(data)
        , m_size(size)
    {
    }
    uint8_t next() { return m_at < m_size ? m_data[m_at++] : 0; }
    int pick(int n) { return next() % n; }

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_at = 0;
};

enum class Fault : uint8_t { none, member, unreadableId };

struct Record {
    int64_t id = 0;
    int64_t parent = 0;  // an adjustment's transaction, a balance's account (0: all accounts)
    int64_t tag = 0;     // tells the record apart wherever it lands
    Fault fault = Fault::none;
};

struct Side {
    std::vector<Record> lists[kLists];
    bool icons = true;  // the icons' list is there
};

// The record's JSON text; its tag goes where the record keeps it (a name,
// a description, an amount).
std::string recordText(size_t list, const Record& r, int variant)
{
    std::string id;
    if (r.fault != Fault::unreadableId) {
        id = "\"id\":" + std::to_string(r.id) + ",";
    } else {
        const char* unreadable[] = {"", "\"id\":0,", "\"id\":-3,", "\"id\":\"7\",", "\"id\":1.5,", "\"id\":null,"};
        id = unreadable[variant % 6];
    }
    const std::string tag = std::to_string(r.tag);
    const bool faulty = r.fault == Fault::member;
    const std::string day = "\"2025-03-0" + std::to_string(1 + variant % 9) + "\"";
    switch (RecordList(list)) {
    case RecordList::accounts:
        return "{" + id + "\"name\":\"r" + tag + "\"" + (faulty ? ",\"display_order\":\"x\"" : "") + "}";
    case RecordList::categories:
        return "{" + id + "\"name\":\"r" + tag + "\"" + (faulty ? ",\"hidden\":1" : "") + "}";
    case RecordList::icons:
        return "{" + id + "\"name\":\"r" + tag + "\",\"url\":\"builtin:cart\"" + (faulty ? ",\"is_default\":\"y\"" : "")
            + "}";
    case RecordList::transactions:
        return "{" + id + "\"start_date\":" + (faulty ? std::string("\"2025-02-30\"") : day) + ",\"amount\":-"
            + std::to_string(variant % 50) + ",\"description\":\"r" + tag + "\"}";
    case RecordList::adjustments:
        return "{" + id + "\"transaction_id\":" + std::to_string(r.parent)
            + ",\"original_date\":" + (faulty ? std::string("\"2025-13-01\"") : day) + ",\"amount\":" + tag + "}";
    case RecordList::anchors:
        return "{" + id + "\"account_id\":" + std::to_string(r.parent)
            + ",\"date\":" + (faulty ? std::string("null") : day) + ",\"amount\":" + tag + "}";
    }
    std::abort();
}

std::string sideText(const Side& side, Bytes& in)
{
    std::string text = "{";
    for (size_t list = 0; list < kLists; ++list) {
        if (list == kIcons && !side.icons)
            continue;
        text += std::string(text.size() > 1 ? "," : "") + "\"" + std::string(kDataKeys[list]) + "\":[";
        for (size_t i = 0; i < side.lists[list].size(); ++i)
            text += (i ? "," : "") + recordText(list, side.lists[list][i], in.pick(54));
        text += "]";
    }
    return text + "}";
}

// Ours: each list's ids once, every dependant of a record there. Theirs:
// ids may repeat, records may be faulty, and each dependant names a record
// of the snapshot (which may be refused).
Side makeSide(Bytes& in, bool ours, int64_t& tag)
{
    Side side;
    side.icons = ours || in.pick(4) != 0;
    const int most[kLists] = {4, 3, 3, 5, 5, 4};
    for (size_t list = 0; list < kLists; ++list) {
        if (list == kIcons && !side.icons)
            continue;
        const size_t parentList = list == kAdjustments ? kTransactions : kAccounts;
        const std::vector<Record>& parents = side.lists[parentList];
        std::set<int64_t> ids;
        for (int n = in.pick(most[list] + 1); n > 0; --n) {
            Record r;
            r.id = 1 + in.pick(8);
            if (ours && !ids.insert(r.id).second)
                continue;
            r.tag = ++tag;
            if (list == kAdjustments || list == kAnchors) {
                if (list == kAdjustments && parents.empty())
                    continue;
                const int choice = in.pick(int(parents.size()) + (list == kAnchors ? 1 : 0));
                r.parent = size_t(choice) < parents.size() ? parents[size_t(choice)].id : 0;
            }
            if (!ours) {
                const uint8_t f = in.next();
                r.fault = f >= 240 ? Fault::unreadableId : f >= 200 ? Fault::member : Fault::none;
            }
            side.lists[list].push_back(r);
        }
    }
    return side;
}

// The tag of a record of the budget's list.
template <class R>
int64_t tagOf(const R& r)
{
    if constexpr (std::is_same_v<R, TransactionAdjustment> || std::is_same_v<R, RunningTotalAdjustment>)
        return int64_t(r.amount);
    else if constexpr (std::is_same_v<R, Transaction>)
        return std::stoll(r.description.substr(1));
    else
        return std::stoll(r.name.substr(1));
}

template <class List>
std::vector<int64_t> tags(const List& records)
{
    std::vector<int64_t> out;
    for (const auto& r : records)
        out.push_back(tagOf(r));
    return out;
}

std::vector<int64_t> installedTags(const Budget& b, size_t list)
{
    switch (RecordList(list)) {
    case RecordList::accounts:
        return tags(b.accounts);
    case RecordList::categories:
        return tags(b.categories);
    case RecordList::icons:
        return tags(b.icons);
    case RecordList::transactions:
        return tags(b.transactions);
    case RecordList::adjustments:
        return tags(b.transaction_adjustments);
    case RecordList::anchors:
        return tags(b.running_total_adjustments);
    }
    std::abort();
}

template <class List>
void expectIdsOnce(const List& records, std::set<int64_t>* ids = nullptr)
{
    std::set<int64_t> seen;
    for (const auto& r : records)
        if (!seen.insert(r.id).second)
            std::abort();
    if (ids)
        *ids = std::move(seen);
}

// Each list holds each id once; each adjustment's transaction and each
// balance's account are there.
void expectSound(const Budget& b)
{
    std::set<int64_t> accounts, transactions;
    expectIdsOnce(b.accounts, &accounts);
    expectIdsOnce(b.categories);
    expectIdsOnce(b.icons);
    expectIdsOnce(b.transactions, &transactions);
    expectIdsOnce(b.transaction_adjustments);
    expectIdsOnce(b.running_total_adjustments);
    for (const TransactionAdjustment& a : b.transaction_adjustments)
        if (!transactions.count(a.transaction_id))
            std::abort();
    for (const RunningTotalAdjustment& r : b.running_total_adjustments)
        if (r.account_id != 0 && !accounts.count(r.account_id))
            std::abort();
}

// What each list must hold after the install, by tag, in order: the rule
// worked out from the records made, apart from the install's own steps.
std::vector<int64_t> expectedTags(const Side& ours, const Side& theirs, size_t list,
    const std::set<int64_t> (&keptOutIds)[kLists], const std::set<int64_t> (&keptInIds)[kLists],
    std::set<int64_t> (&putBack)[kLists], const std::vector<bool> (&keptIn)[kLists])
{
    std::vector<int64_t> out;
    if (list == kIcons && !theirs.icons) {
        for (const Record& r : ours.lists[list])
            out.push_back(r.tag);
        return out;
    }
    for (size_t i = 0; i < theirs.lists[list].size(); ++i)
        if (keptIn[list][i])
            out.push_back(theirs.lists[list][i].tag);
    const bool dependant = list == kAdjustments || list == kAnchors;
    const size_t parentList = list == kAdjustments ? kTransactions : kAccounts;
    for (const Record& r : ours.lists[list]) {
        bool back = keptOutIds[list].count(r.id) > 0;
        if (dependant) {
            const bool parentThere = (list == kAnchors && r.parent == 0) || keptInIds[parentList].count(r.parent)
                || putBack[parentList].count(r.parent);
            back = putBack[parentList].count(r.parent) || (back && parentThere);
            back = back && !keptInIds[list].count(r.id);
        }
        if (back) {
            putBack[list].insert(r.id);
            out.push_back(r.tag);
        }
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Bytes in(data, size);
    int64_t tag = 0;
    const Side ours = makeSide(in, true, tag);
    const Side theirs = makeSide(in, false, tag);
    const std::string oursText = sideText(ours, in);
    const std::string theirsText = sideText(theirs, in);
    // The figures cost most of a run: followed in one run of four.
    const bool figures = in.pick(4) == 0;

    bool unreadable = false;
    for (const auto& list : theirs.lists)
        for (const Record& r : list)
            unreadable = unreadable || r.fault == Fault::unreadableId;
    const SyncReplyRead read = readSyncReply("{\"etag\":\"e\",\"snapshot\":" + theirsText + "}");
    if (unreadable) {
        if (read.snapshotRead != SnapshotRead::refused)
            std::abort();
        try {
            snapshotBudget(parseJson(theirsText));
            std::abort();
        } catch (const NewerFormatError&) {
            std::abort();
        } catch (const ValueError&) {
        }
        return 0;
    }
    if (read.snapshotRead != SnapshotRead::read)
        std::abort();

    // What the snapshot keeps in and out, as the check's rules say.
    std::vector<bool> keptIn[kLists];
    std::set<int64_t> keptOutIds[kLists], keptInIds[kLists], refusedIds[kLists];
    for (size_t list = 0; list < kLists; ++list) {
        std::map<int64_t, int> counts;
        for (const Record& r : theirs.lists[list])
            ++counts[r.id];
        for (const Record& r : theirs.lists[list])
            if (r.fault == Fault::member || counts[r.id] > 1)
                refusedIds[list].insert(r.id);
    }
    for (size_t list = 0; list < kLists; ++list) {
        const size_t parentList = list == kAdjustments ? kTransactions : kAccounts;
        for (const Record& r : theirs.lists[list]) {
            const bool out = refusedIds[list].count(r.id)
                || ((list == kAdjustments || list == kAnchors) && refusedIds[parentList].count(r.parent));
            keptIn[list].push_back(!out);
            (out ? keptOutIds : keptInIds)[list].insert(r.id);
        }
    }

    LocalStorePtr store = newLocalStore("");
    const BudgetPtr oursBudget = budgetFromJson(parseJson(oursText));
    *store->budget = *oursBudget;
    ServiceSnapshot snapshot = read.snapshot;
    std::shared_ptr<BudgetProjection> made;
    if (figures) {
        (void)storeProjection(*store);
        made = std::make_shared<BudgetProjection>(projectBudget(*snapshot.budget));
    }
    const SnapshotInstalled installed = installSnapshot(*store, std::move(snapshot), "e", made);
    const Budget& b = *store->budget;

    expectSound(b);
    std::set<int64_t> putBack[kLists];
    for (size_t list = 0; list < kLists; ++list)
        if (installedTags(b, list) != expectedTags(ours, theirs, list, keptOutIds, keptInIds, putBack, keptIn))
            std::abort();
    size_t refusedCount = 0;
    for (size_t list = 0; list < kLists; ++list)
        for (const Record& r : theirs.lists[list])
            refusedCount += refusedIds[list].count(r.id);
    if (installed.refused.size() != refusedCount)
        std::abort();
    for (const RefusedRecord& r : installed.refused)
        if (r.keptOurs != (putBack[size_t(r.list)].count(r.id) > 0))
            std::abort();

    if (figures) {
        const BudgetProjection& followed = storeProjection(*store);
        const BudgetProjection fresh = projectBudget(b);
        if (followed.scopes.size() != fresh.scopes.size())
            std::abort();
        for (int64_t n = dayNumber(parseIso("2025-02-27")); n <= dayNumber(parseIso("2025-03-12")); ++n)
            for (uint32_t scope = 0; scope < fresh.scopes.size(); ++scope)
                if (projectedBalance(followed, scope, n) != projectedBalance(fresh, scope, n))
                    std::abort();
    }

    mergeBudget(*store, *oursBudget);
    expectSound(*store->budget);
    return 0;
}
