#pragma once
// What the sync client does to the open store: send the journal, take the
// service's ids for records made here, drop acknowledged ops, install the
// service's snapshot, and, after sign-in, upload the budget kept on this
// device as a new one or merge it into the account's. Saving stays with the
// caller.
#include "model/budget_json.h"
#include "model/journal.h"
#include "model/store.h"

#include <cstdint>
#include <string>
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

struct MergeCounts {
    int32_t transactionsAdded = 0;
    int32_t anchorsSet = 0;
    int32_t accountsAdded = 0;
    int32_t categoriesAdded = 0;
    std::vector<HeldBackRecord> heldBack;
};

// The ops oldest first, as sent: no "at"; transaction and category data
// name their icon in "icon_name".
Json journalToJson(const LocalStore& store);
// Keeps only the ops after seq.
void opsAfter(LocalStore& store, int32_t seq);
// The new id of the first pair for id, or id itself.
int64_t remapId(int64_t id, const std::vector<IdPair>& mapping);
// Puts the service's ids in place of one entity kind's ids, in the records,
// the references to them and the journal's ops (not in the ops' data).
void remapDataIds(LocalStore& store, Entity entity, const std::vector<IdPair>& mapping);
void replaceBudget(LocalStore& store, BudgetPtr budget, std::string etag);
// The budget in the service's snapshot, and what the snapshot left out.
struct ServiceSnapshot {
    BudgetPtr budget;
    AbsentMembers absent;
};

// The service's snapshot, read as data.json is, but only when each record
// list it holds is a list of objects (the icons too when they are a list)
// and its user an object, and only when each record is one our edits could
// have written: a positive id no other record of its list holds, and
// neither a member fault nor a record fault (model/record_faults.h): each
// member it knows of the kind the writer puts (or null), each date that is
// there reading as one, each amount in the money range, and the dates a
// record must have there. Our own file, read leniently, turns a list of
// another kind into an empty one and an odd member into a default; a
// snapshot read that way would replace every local record with nothing or
// with defaults. Raises ValueError for such a snapshot, naming the list,
// the record and the member; NewerFormatError as budgetFromJson does
// (first, when both would).
ServiceSnapshot snapshotBudget(const Json& snapshot);
// Puts the snapshot's budget in place of the store's (see replaceBudget),
// keeping of ours what the snapshot left out: the service not knowing the
// theme must not undo the one chosen here, and icons are never journaled,
// so a service that keeps none leaves ours.
void installSnapshot(LocalStore& store, ServiceSnapshot theirs, std::string etag);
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
// counts), with the adjustments of a transaction held back.
MergeCounts mergeBudget(LocalStore& store, const Budget& other);
// Leaves in b, of its transactions, adjustments and anchors, only those a
// merge or an upload of b holds back (what stays on the device once the rest
// is sent), or only the others (what the account's budget keeps of an
// upload).
enum class RecordsKept : uint8_t { heldBack, sent };
void keepRecords(Budget& b, RecordsKept kept);

}  // namespace qm
