/*
 * Turns journal ops into their stored JSON and back, and records each change the store makes into
 * its journal. opFromJson and opToJson carry members this version does not know through unchanged,
 * and refuse an op or entity name they cannot place. opDataFromJson holds a change's data as a
 * typed record only when writing that record gives back the stored text. Every appendOp and
 * appendFreshCreate goes through record, which folds an update into the record's unsent create or
 * update, drops the unsent ops of a deleted negative-id record, and otherwise appends under the
 * next seq. A PendingOps index, when given, replaces the walk for the op to rewrite and stays
 * right only while the journal changes through these calls.
 */
#include "model/journal.h"

#include "core/errors.h"
#include "core/json.h"
#include "model/budget.h"
#include "model/budget_json.h"
#include "model/projection.h"
#include "model/store.h"

#include <algorithm>
#include <chrono>
#include <iterator>
#include <limits>
#include <optional>
#include <string_view>

namespace qm {

namespace {

// The names the files give each kind and entity, in the enums' order.
constexpr std::string_view opKindNames[] = {"create", "update", "delete"};
constexpr std::string_view entityNames[] = {"transaction", "adjustment", "anchor", "account", "category", "prefs"};
// opKindName and entityName index these tables by enum value after checking only against the
// count, so a table shorter than its enum would be read past its end.
static_assert(std::size(opKindNames) == opKindCount,
    "every OpKind needs its name in opKindNames (model/journal.cpp), in the kinds' order");
static_assert(std::size(entityNames) == entityCount,
    "every Entity needs its name in entityNames (model/journal.cpp), in the entities' order");

// The name's position is the enum value: "delete" at index 2 gives opDelete. A linear search over
// a handful of names.
template <class E, size_t N>
std::optional<E> named(const std::string_view (&names)[N], std::string_view name)
{
    auto known = std::find(std::begin(names), std::end(names), name);
    return known == std::end(names) ? std::nullopt : std::optional<E>(E(known - std::begin(names)));
}

bool sameRecord(const JournalOp& op, Entity entity, int64_t id) { return op.entity == entity && op.id == id; }

// Where the member's text stands among the names this version knows. A
// missing or mistyped member keeps its default, as it always has; a name
// that is there but unknown is a newer version's.
template <class E, size_t N>
E namedMember(const JsonNode& node, const char* key, const std::string_view (&names)[N], E fallback, const char* what)
{
    auto it = node.find(key);
    // A missing member, or one that is not a string, gives the fallback.
    if (it == node.end() || !it->is_string())
        return fallback;
    const std::string& name = it->get_ref<const std::string&>();
    std::optional<E> known = named<E>(names, name);
    // A string this version does not know is raised rather than defaulted.
    if (!known)
        throw NewerFormatError(std::string("a change of the unknown ") + what + " \"" + name + "\"");
    return *known;
}

}  // namespace

double unixNow()
{
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count();
}

// Out-of-range values give "", which opToJson would then write as the name.
std::string opKindName(OpKind kind) { return kind < opKindCount ? std::string(opKindNames[kind]) : ""; }

std::string entityName(Entity entity) { return entity < entityCount ? std::string(entityNames[entity]) : ""; }

std::optional<OpKind> opKindNamed(std::string_view name) { return named<OpKind>(opKindNames, name); }

std::optional<Entity> entityNamed(std::string_view name) { return named<Entity>(entityNames, name); }

JournalOp opFromJson(const JsonNode& node)
{
    JournalOp op;
    // Anything but an object gives the default op: seq 0, a delete of prefs with id 0.
    if (!node.is_object())
        return op;
    // Read as defaults, these would turn a newer version's change into a
    // different one that the next sync sends.
    Json unknown;
    // Collects copies of every member outside the five known keys and "data". A known key holding
    // an object or list is raised rather than defaulted.
    for (auto it = node.begin(); it != node.end(); ++it) {
        const std::string& key = it.key();
        if (key == "data")
            continue;
        bool known = key == "seq" || key == "op" || key == "entity" || key == "id" || key == "at";
        if (!known)
            addMember(unknown, key, Json(it.value()));
        else if (it->is_structured())
            throw NewerFormatError("\"" + key + "\" of a change holds " + (it->is_object() ? "an object" : "a list"));
    }
    // An op whose members were all known keeps unknown_members null.
    if (!unknown.is_null())
        op.unknown_members = sharedJson(std::move(unknown));
    auto seq = node.find("seq");
    if (seq != node.end() && seq->is_number_integer()) {
        // Unsigned numbers are checked only against the int32 maximum, and signed ones against
        // both ends: a seq of 3000000000 raises ValueError. A seq that is not an integer leaves
        // seq at 0.
        bool fits = seq->is_number_unsigned() ? seq->get<uint64_t>() <= uint64_t(std::numeric_limits<int32_t>::max())
                                              : seq->get<int64_t>() >= std::numeric_limits<int32_t>::min()
                && seq->get<int64_t>() <= std::numeric_limits<int32_t>::max();
        if (!fits)
            throw ValueError("journal op seq out of range");
        op.seq = int32_t(seq->get<int64_t>());
    }
    op.id = jsonInt(node, "id");
    auto at = node.find("at");
    // "at" is read only when it is a number; otherwise it stays 0.
    if (at != node.end() && at->is_number())
        op.at = jsonFloat(node, "at");
    // These fallbacks match JournalOp's own defaults: a delete of prefs.
    op.op = namedMember(node, "op", opKindNames, opDelete, "kind");
    op.entity = namedMember(node, "entity", entityNames, entPrefs, "record kind");
    // Read last because the record type for "data" depends on the entity just read.
    if (auto data = node.find("data"); data != node.end())
        op.data = opDataFromJson(op.entity, *data);
    return op;
}

Json opToJson(const JournalOp& op)
{
    Json j = Json::object();
    // Six known members plus the unknown ones, so adding them never regrows the object.
    reserveMembers(j, 6 + (op.unknown_members ? op.unknown_members->size() : 0));
    addMember(j, "seq", op.seq);
    addMember(j, "op", opKindName(op.op));
    addMember(j, "entity", entityName(op.entity));
    addMember(j, "id", op.id);
    addMember(j, "data", opDataJson(op));
    addMember(j, "at", op.at);
    // Known members go first; an unknown member whose key matches a known one is skipped, so the
    // known value wins.
    if (op.unknown_members)
        for (auto it = op.unknown_members->begin(); it != op.unknown_members->end(); ++it)
            if (!j.contains(it.key()))
                addMember(j, it.key(), Json(it.value()));
    return j;
}

namespace {

// The record of the entity's kind when the document is one exactly as that
// record's writer makes it, which reading it and writing it again shows.
template <class Record>
OpData recordOrDocument(const JsonNode& data, Record (*read)(const JsonNode&), Json (*write)(const Record&))
{
    // Only an object whose members are all scalars can be a typed record; any nesting keeps the
    // document.
    bool plain = data.is_object();
    for (auto it = data.begin(); plain && it != data.end(); ++it)
        plain = !it->is_structured();
    if (plain) {
        Record r = read(data);
        // Freed without taking memory: memory may run out just there.
        Json written = write(r);
        // Compared as dumped text, so a member out of order, or a value the writer gives in
        // another form, keeps the document instead.
        const bool same = dumpJson(written) == dumpJson(data);
        if (same)
            return OpData::of(std::move(r));
    }
    // The fallback holds a shared copy of the document.
    return OpData::of(sharedJson(Json(data)));
}

}  // namespace

OpData opDataFromJson(Entity entity, const JsonNode& data)
{
    // A null document means no data, as for a delete.
    if (data.is_null())
        return nullptr;
    switch (entity) {
    case entTransaction:
        return recordOrDocument<Transaction>(data, transactionFromJson, transactionToJson);
    case entAdjustment:
        return recordOrDocument<TransactionAdjustment>(data, adjustmentFromJson, adjustmentToJson);
    case entAnchor:
        return recordOrDocument<RunningTotalAdjustment>(data, anchorFromJson, anchorToJson);
    case entAccount:
        return recordOrDocument<Account>(data, accountFromJson, accountToJson);
    case entCategory:
        return recordOrDocument<Category>(data, categoryFromJson, categoryToJson);
    case entPrefs:
        return recordOrDocument<User>(data, userFromJson, userToJson);
    // entityCount is no entity; it and any larger value keep the document as it came.
    case entityCount:
        break;
    }
    return OpData::of(sharedJson(Json(data)));
}

// Builds the record as its own type, inside blocks when given and on the heap otherwise. sharing
// then records which alternative it is.
OpData OpData::of(OpRecord record, SharedBlocks* blocks)
{
    return std::visit(
        [blocks](auto&& r) {
            using Record = std::decay_t<decltype(r)>;
            return sharing<Record>(
                blocks ? makeSharedIn<Record>(*blocks, std::move(r)) : std::make_shared<Record>(std::move(r)));
        },
        std::move(record));
}

Json opDataJson(const OpData& data)
{
    struct ToJson {
        // An empty document pointer writes null.
        Json operator()(const JsonPtr& doc) const { return doc ? *doc : Json(nullptr); }
        Json operator()(const Account& r) const { return accountToJson(r); }
        Json operator()(const Category& r) const { return categoryToJson(r); }
        Json operator()(const Transaction& r) const { return transactionToJson(r); }
        Json operator()(const TransactionAdjustment& r) const { return adjustmentToJson(r); }
        Json operator()(const RunningTotalAdjustment& r) const { return anchorToJson(r); }
        Json operator()(const User& r) const { return userToJson(r); }
    };
    // An op with no data writes null; visit itself requires a record.
    return data ? data.visit(ToJson{}) : Json(nullptr);
}

Json opDataJson(const JournalOp& op) { return opDataJson(op.data); }

namespace {

// Ops up to the sent mark belong to a request in flight: the service will
// apply them as sent, so they are neither rewritten nor dropped.
bool unsent(const LocalStore& store, const JournalOp& op) { return store.sent_up_to == 0 || op.seq > store.sent_up_to; }

bool rewritable(const LocalStore& store, const JournalOp& op)
{
    // A delete is never rewritten; a later change appends a new op after it.
    return (op.op == opCreate || op.op == opUpdate) && unsent(store, op);
}

// One change recorded; with an index, the op an update rewrites is looked
// up there rather than walked to, and the index follows the journal.
void record(LocalStore& store, PendingOps* pending, OpKind kind, Entity entity, int64_t id, OpData data)
{
    // The projection follows the change from the note.
    auto changed = [&] {
        markDirty(store);
        noteChange(store, kind, entity, id);
    };
    auto& journal = store.journal;

    // For a delete of a negative-id record with a create in the journal, every unsent op of that
    // record is erased. When the create itself had been sent, the remaining ops stay, and the
    // delete is appended below.
    if (kind == opDelete && id < 0) {
        auto create = std::find_if(journal.begin(), journal.end(),
            [&](const JournalOp& op) { return sameRecord(op, entity, id) && op.op == opCreate; });
        if (create != journal.end()) {
            bool createSent = !unsent(store, *create);
            journal.eraseIf([&](const JournalOp& op) { return sameRecord(op, entity, id) && unsent(store, op); });
            // The ops behind the ones dropped have moved up.
            if (pending)
                pending->at = pendingOps(store).at;
            if (!createSent) {
                // The service never heard of the record: nothing to send.
                changed();
                return;
            }
        }
    } else if (kind == opUpdate) {
        std::optional<size_t> found;
        // Without an index, the journal is walked. With one, a missing entry means nothing to
        // rewrite, and only a stale entry falls back to a walk.
        bool walk = !pending;
        if (pending) {
            auto& byId = pending->at[entity];
            if (auto it = byId.find(id); it != byId.end()) {
                const size_t i = it->second;
                // The journal moved under the index: walk, as without one.
                walk = i >= journal.size() || !sameRecord(journal[i], entity, id) || !rewritable(store, journal[i]);
                if (!walk)
                    found = i;
            }
        }
        // The first match is the oldest rewritable op, the one pendingOps indexes.
        if (walk) {
            size_t i = 0;
            for (const JournalOp& op : journal) {
                if (sameRecord(op, entity, id) && rewritable(store, op)) {
                    found = i;
                    break;
                }
                ++i;
            }
        }
        if (found) {
            // Written through the list: a copy taken for a save or a request
            // keeps the op as it was.
            JournalOp& op = journal.writable(*found);
            op.data = std::move(data);
            // The op keeps its seq and kind, so an update folded into a create stays a create at
            // its old place.
            op.at = unixNow();
            changed();
            return;
        }
    }
    // Checked before the push, so the journal is left untouched on overflow and the int32 maximum
    // is never given out as a seq.
    if (store.next_seq == std::numeric_limits<int32_t>::max())
        throw ValueError("journal seq overflow");
    journal.push_back(JournalOp{store.next_seq, kind, entity, id, std::move(data), unixNow()});
    ++store.next_seq;
    // Deletes are never indexed, and try_emplace keeps an entry already there.
    if (pending && rewritable(store, journal.back()))
        pending->at[entity].try_emplace(id, journal.size() - 1);
    changed();
}

}  // namespace

namespace {

OpData dataOf(Json json)
{
    // A null document becomes no data rather than a held null.
    if (json.is_null())
        return nullptr;
    return OpData::of(sharedJson(std::move(json)));
}

OpData dataOf(OpRecord data, SharedBlocks* blocks = nullptr)
{
    // An empty document pointer, or one holding null, also becomes no data.
    if (const JsonPtr* doc = std::get_if<JsonPtr>(&data); doc && (!*doc || (*doc)->is_null()))
        return nullptr;
    return OpData::of(std::move(data), blocks);
}

}  // namespace

void appendOp(LocalStore& store, OpKind kind, Entity entity, int64_t id)
{
    // No data, as for a delete.
    record(store, nullptr, kind, entity, id, nullptr);
}

void appendOp(LocalStore& store, OpKind kind, Entity entity, int64_t id, Json data)
{
    record(store, nullptr, kind, entity, id, dataOf(std::move(data)));
}

void appendOp(LocalStore& store, OpKind kind, Entity entity, int64_t id, OpRecord data)
{
    record(store, nullptr, kind, entity, id, dataOf(std::move(data)));
}

PendingOps pendingOps(const LocalStore& store)
{
    PendingOps pending;
    const auto& journal = store.journal;
    // One pass over the journal. try_emplace keeps each record's first rewritable op, the same one
    // record's walk would find. Entity values past the count are skipped, since there is no map
    // for them.
    for (size_t i = 0; i < journal.size(); ++i)
        if (journal[i].entity < entityCount && rewritable(store, journal[i]))
            pending.at[journal[i].entity].try_emplace(journal[i].id, i);
    return pending;
}

void appendOp(LocalStore& store, PendingOps& pending, OpKind kind, Entity entity, int64_t id, Json data)
{
    record(store, &pending, kind, entity, id, dataOf(std::move(data)));
}

void appendOp(LocalStore& store, PendingOps& pending, OpKind kind, Entity entity, int64_t id, OpRecord data)
{
    // The record is made in the run's blocks when the run has them.
    record(store, &pending, kind, entity, id, dataOf(std::move(data), pending.records ? &*pending.records : nullptr));
}

void appendFreshCreate(LocalStore& store, PendingOps& pending, Entity entity, int64_t id, OpRecord data)
{
    // No index is passed, so the op is neither looked up nor noted. A later update of this id
    // through the same index would miss it and append a separate op.
    record(
        store, nullptr, opCreate, entity, id, dataOf(std::move(data), pending.records ? &*pending.records : nullptr));
}

void appendFreshCreate(LocalStore& store, Entity entity, int64_t id, OpData data)
{
    // The data is shared as given; no null-document check is made here.
    record(store, nullptr, opCreate, entity, id, std::move(data));
}

}  // namespace qm
