#pragma once
// What the sync client does to the open store: send the journal, take the
// service's ids for records made here, drop acknowledged ops, install the
// service's snapshot, and, after sign-in, upload the budget kept on this
// device as a new one or merge it into the account's. Saving stays with the
// caller.
#include "model/budget_json.h"
#include "model/journal.h"
#include "model/store.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace qm {

struct IdPair {
    int64_t oldId = 0;
    int64_t newId = 0;
};

// A record that is not sent because the service's snapshot of it would be
// refused (model/record_faults.h): how the user knows it, and what is wrong
// with it, both to be read in a sentence.
struct HeldBackRecord {
    std::string record;  // "Rent", a change to one day of "Rent", the balance set for "Checking"
    std::string reason;  // its start date is not a real date
};

// The records of several such, as a sentence names them: `"Rent" (its start
// date is not a real date); ...`, the first few, then how many more.
std::string namedRecords(const std::vector<HeldBackRecord>& records);

struct MergeCounts {
    int32_t transactionsAdded = 0;
    int32_t anchorsSet = 0;
    int32_t accountsAdded = 0;
    int32_t categoriesAdded = 0;
    std::vector<HeldBackRecord> heldBack;
};

// The journal as a sync request carries it, taken on the UI thread and
// written out on the network worker. The ops share the journal's chunks,
// so taking them copies neither a record nor an op.
struct OutgoingOps {
    OpList ops;
    std::unordered_map<int64_t, std::string> iconNames;  // the custom icons' names by id
};
OutgoingOps outgoingOps(const LocalStore& store);
// The ops' text as sent, added to out: a list of the ops oldest first, with
// no "at", and transaction and category data naming their icon in
// "icon_name"; compact, the bytes dumpJson gives for the same ops made a
// document, without making one. Written from op `at` on, it stops at the end
// of the first op that leaves out holding `piece` bytes or more, and gives
// the op to go on from; ops.size() + 1 once the list is closed.
size_t appendOpsText(std::string& out, const OutgoingOps& ops, size_t at = 0, size_t piece = SIZE_MAX);
// Keeps only the ops after seq and marks the store for saving; the figures
// stay as they are. Gives what held the dropped ops, to be freed where that
// costs no frame (the acknowledged ops of a first upload are the whole
// budget).
std::shared_ptr<const void> opsAfter(LocalStore& store, int32_t seq);
// The new id of the first pair for id, or id itself.
int64_t remapId(int64_t id, const std::vector<IdPair>& mapping);
// Puts the service's ids in place of one entity kind's ids, in the records,
// the references to them and the journal's ops (not in the ops' data).
void remapDataIds(LocalStore& store, Entity entity, const std::vector<IdPair>& mapping);
void replaceBudget(LocalStore& store, BudgetPtr budget, std::string etag);

// A snapshot's record lists.
enum class RecordList : uint8_t { accounts, categories, icons, transactions, adjustments, anchors };

// A record of the service's snapshot that no edit of ours could have written
// (see snapshotBudget): kept out of the budget read from it, with the records
// of the snapshot that depend on it (a transaction's adjustments, an
// account's balances set). The install puts this device's record of that id
// in its place, with its own dependants, where this device holds one.
struct RefusedRecord {
    RecordList list = RecordList::transactions;
    int64_t id = 0;         // the service's: a record of none refuses the snapshot whole
    HeldBackRecord named;   // by its description or name, and why
    bool keptOurs = false;  // the install kept this device's record of the id
};

// A record of one of a snapshot's lists, by its id.
struct ListedId {
    RecordList list = RecordList::transactions;
    int64_t id = 0;
};

// The budget in the service's snapshot, and what the snapshot left out.
struct ServiceSnapshot {
    BudgetPtr budget;
    AbsentMembers absent;
    std::vector<RefusedRecord> refused;
    // The snapshot's records kept out only for depending on a refused one
    // (a refused transaction's adjustments, a refused account's balances
    // set): the install puts this device's record of such an id in its
    // place too, as it does for a refused record.
    std::vector<ListedId> keptOutWith;
};

// What became of the snapshot in a sync's reply.
enum class SnapshotRead : uint8_t {
    none,     // no snapshot: none sent, or the budget is unchanged
    read,     // the snapshot holds it
    newer,    // a newer version's records (NewerFormatError)
    refused,  // not a budget this version takes
};

// The service's snapshot, read as data.json is, but only when each record
// list it holds is a list of objects (the icons too when they are a list)
// and its user an object: our own file, read leniently, turns a list of
// another kind into an empty one, and a snapshot read that way would replace
// every local record with nothing. Raises ValueError for such a snapshot,
// naming the list; NewerFormatError as budgetFromJson does (first, when both
// would). Of a snapshot of sound shape, each record must be one our edits
// could have written: a positive id no other record of its list holds, and
// neither a member fault nor a record fault (model/record_faults.h): each
// member it knows of the kind the writer puts (or null), each date that is
// there reading as one, each amount in the money range, and the dates a
// record must have there. The others are kept out (`refused`), with the
// records that depend on them, rather than read as defaults; one such
// record must not stop every other from coming in. But a record whose id
// does not read (none, or not a positive whole number) raises ValueError
// for the whole snapshot: the install could not tell which record of this
// device it stands for, and would lose that one.
ServiceSnapshot snapshotBudget(const JsonNode& snapshot);
// A sync's reply, read from its text (followed by a zero byte): its members
// but the snapshot as a document, and the snapshot, when an object, read and
// checked as snapshotBudget does it but straight into records, with no
// document of the budget. Raises ValueError when the text is not JSON.
struct SyncReplyRead {
    Json members;
    SnapshotRead snapshotRead = SnapshotRead::none;
    ServiceSnapshot snapshot;
    std::string snapshotRefusal;  // why it was refused
};
SyncReplyRead readSyncReply(std::string_view text);
// Puts the snapshot's budget in place of the store's (see replaceBudget),
// keeping of ours what the snapshot left out: the service not knowing the
// theme must not undo the one chosen here, and icons are never journaled,
// so a service that keeps none leaves ours. Of each record it kept out
// (refused, or with a refused record it depends on), ours of that id stays
// (marked in `refused`), and with a transaction or account of ours kept,
// its adjustments or balances set of ours. A record of ours comes back only
// beside the transaction or account it depends on (a balance set for all
// accounts depends on none), and never beside a record of the snapshot of
// its id: where the snapshot holds the id under another transaction or
// account than ours, the snapshot's record, which the service holds, stays
// and ours goes. So every list holds each id once. `made`,
// the projection of the snapshot's budget made beside it, becomes the
// store's (adoptProjection), following the records kept; gives the one it
// replaces, to be freed where it costs no frame. Gives the refused records.
struct SnapshotInstalled {
    std::shared_ptr<BudgetProjection> replaced;
    std::vector<RefusedRecord> refused;
};
// Whole or not at all: memory that runs out leaves the store as it was and
// `theirs` as it was given, to be installed again; once installed, `theirs`
// holds no budget.
SnapshotInstalled installSnapshot(
    LocalStore& store, ServiceSnapshot&& theirs, std::string etag, std::shared_ptr<BudgetProjection> made = nullptr);
// Whether the budget holds plans of the user's own, not only defaults and
// demonstration records.
bool hasRealData(const LocalStore& store);
// Gives every server id a fresh local id and journals the whole budget as
// new, but for the records the service's snapshot check would refuse (and
// the adjustments of a transaction among them): those stay in the budget,
// unjournaled, and are named in what it gives. The store must then be saved
// and reopened before anything is added.
std::vector<HeldBackRecord> rekeyForUpload(LocalStore& store);
// Adds other's accounts and categories that the store lacks by name, its
// transactions, adjustments and anchors (demonstration records left out),
// each with a new local id and a journal op. A record the service's
// snapshot check would refuse is held back (not added, and named in the
// counts), with the adjustments of a transaction held back. beside, when
// given, runs once the records are in while their ops are journaled: work
// that reads the merged budget and nothing else of the store.
MergeCounts mergeBudget(LocalStore& store, const Budget& other, const std::function<void()>& beside = {});
// The same, taking other in: the journal's ops of the transactions and
// adjustments merged hold other's own records (their ids made the merged
// ones'), which a merge of a large budget would otherwise copy once more,
// and other is left as keepRecords(heldBack) leaves it.
MergeCounts mergeBudget(LocalStore& store, Budget&& other, const std::function<void()>& beside = {});
// Leaves in b, of its transactions, adjustments and anchors, only those a
// merge or an upload of b holds back (what stays on the device once the rest
// is sent), or only the others (what the account's budget keeps of an
// upload).
enum class RecordsKept : uint8_t { heldBack, sent };
void keepRecords(Budget& b, RecordsKept kept);

}  // namespace qm
