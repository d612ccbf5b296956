#pragma once
// The change journal: every change made on this device, kept until the web
// service acknowledges it. Coalescing keeps it short, but never touches an
// operation that a request in flight has already carried.
#include "core/json_fwd.h"
#include "core/shared_blocks.h"
#include "core/shared_list.h"
#include "model/budget.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <variant>

namespace qm {

struct LocalStore;

enum OpKind : uint8_t {
    opCreate = 0,
    opUpdate = 1,
    opDelete = 2,
    opKindCount,  // not a kind: how many there are
};

enum Entity : uint8_t {
    entTransaction = 0,
    entAdjustment = 1,  // a TransactionAdjustment
    entAnchor = 2,      // a RunningTotalAdjustment
    entAccount = 3,
    entCategory = 4,
    entPrefs = 5,  // the User record; icons are never journaled
    entityCount,   // not an entity: how many there are
};

// The record after a change, held as the record itself (with the members
// kept unknown in its unknown_members) when its record writer gives back
// the very text the change was stored as, and as the stored document
// otherwise (another kind of value, a member out of order, a value the
// record would write in another form, an unknown member holding an object
// or a list): a merge journals hundreds of thousands of records, and a tree
// of each costs an opening or a merge several times the records' own time.
using OpRecord =
    std::variant<JsonPtr, Account, Category, Transaction, TransactionAdjustment, RunningTotalAdjustment, User>;

// An op's record as the journal holds it: shared, never changed once made (a
// copy of the journal shares it), and held at its own kind's size. A merge's
// journal is mostly adjustments, a third of a transaction's size; held as an
// OpRecord, each would take the room of the largest kind.
class OpData {
public:
    OpData() = default;
    OpData(std::nullptr_t) { }

    // The record, made in `blocks` when given, else on its own.
    static OpData of(OpRecord record, SharedBlocks* blocks = nullptr);
    // A record already shared, which the op then shares too.
    template <class Record>
    static OpData sharing(std::shared_ptr<const Record> record)
    {
        OpData data;
        data.m_kind = uint8_t(kindOf<Record>());
        data.m_record = std::move(record);
        return data;
    }

    explicit operator bool() const noexcept { return m_record != nullptr; }
    // Whether two ops hold the very same record.
    friend bool operator==(const OpData& a, const OpData& b) noexcept { return a.m_record == b.m_record; }
    long use_count() const noexcept { return m_record.use_count(); }
    // Watches the record without holding it.
    std::weak_ptr<const void> watch() const { return m_record; }

    // The record when it is of that kind, else none.
    template <class Record>
    const Record* get_if() const noexcept
    {
        return m_record && m_kind == kindOf<Record>() ? static_cast<const Record*>(m_record.get()) : nullptr;
    }
    // Calls f with the record as its own kind; there must be one.
    template <class F>
    decltype(auto) visit(F&& f) const
    {
        return visitFrom<0>(std::forward<F>(f));
    }

private:
    template <class Record, std::size_t I = 0>
    static constexpr std::size_t kindOf()
    {
        static_assert(I < std::variant_size_v<OpRecord>, "not a kind of record an op holds");
        if constexpr (std::is_same_v<std::variant_alternative_t<I, OpRecord>, Record>)
            return I;
        else
            return kindOf<Record, I + 1>();
    }
    template <std::size_t I, class F>
    decltype(auto) visitFrom(F&& f) const
    {
        using Record = std::variant_alternative_t<I, OpRecord>;
        if constexpr (I + 1 == std::variant_size_v<OpRecord>)
            return f(*static_cast<const Record*>(m_record.get()));
        else if (m_kind == I)
            return f(*static_cast<const Record*>(m_record.get()));
        else
            return visitFrom<I + 1>(std::forward<F>(f));
    }

    std::shared_ptr<const void> m_record;
    uint8_t m_kind = 0;
};

struct JournalOp {
    int32_t seq = 0;
    OpKind op = opDelete;
    Entity entity = entPrefs;
    int64_t id = 0;
    OpData data;    // the record after the change; none for a delete
    double at = 0;  // Unix seconds when recorded or last rewritten
    // Members of the stored change this version does not know, written back
    // as they came; none when there were none.
    JsonPtr unknown_members = nullptr;
};

// The journal's ops, oldest first. A copy (a sync's request, a save) shares
// them with the journal, so taking one costs the UI thread no copy of each.
using OpList = SharedList<JournalOp>;

std::string opKindName(OpKind kind);
std::string entityName(Entity entity);
// The kind or entity a file names; none for a name this version does not know.
std::optional<OpKind> opKindNamed(std::string_view name);
std::optional<Entity> entityNamed(std::string_view name);

// Missing, null and mistyped members take their defaults. Raises ValueError
// for a "seq" outside int32, and NewerFormatError for an "op" or "entity"
// this version does not know or a member holding an object or a list.
JournalOp opFromJson(const JsonNode& node);
// The stored form: "seq", "op", "entity", "id", "data", "at".
Json opToJson(const JournalOp& op);

// A change's stored data as the op holds it: the record of the entity's
// kind when writing that record gives the document's text back exactly,
// the document otherwise. A null document is no data.
OpData opDataFromJson(Entity entity, const JsonNode& data);
// The document of an op's data, as it is stored.
Json opDataJson(const OpData& data);
// The same for an op, a null document when it has none.
Json opDataJson(const JournalOp& op);

// Records a change and marks the store changed. data is the record after
// the change, or its JSON; a null document, or none (for a delete), means
// no data.
void appendOp(LocalStore& store, OpKind kind, Entity entity, int64_t id);
void appendOp(LocalStore& store, OpKind kind, Entity entity, int64_t id, Json data);
void appendOp(LocalStore& store, OpKind kind, Entity entity, int64_t id, OpRecord data);

// Where each record's op that its next update rewrites lies in the journal
// (its first create or update no request has carried), by entity and id: a
// run of many changes, such as a merge, finds it without a walk of the
// journal each time. Made from the journal as it is; it stays true while
// only the appendOp below changes the journal and the sent mark stays put.
struct PendingOps {
    std::array<std::unordered_map<int64_t, size_t>, entityCount> at;
    // Where the run's op records are made, when it makes many.
    std::optional<SharedBlocks> records;
};

PendingOps pendingOps(const LocalStore& store);
// appendOp, with the pending op looked up in (and the new op noted in)
// `pending`; the journal and the store end as appendOp leaves them.
void appendOp(LocalStore& store, PendingOps& pending, OpKind kind, Entity entity, int64_t id, Json data);
void appendOp(LocalStore& store, PendingOps& pending, OpKind kind, Entity entity, int64_t id, OpRecord data);
// The create of a record this run made under a fresh id, which no op names
// and no later op of the run rewrites (a merge's copies): the index is left
// without it, which spares a run of hundreds of thousands a node each.
void appendFreshCreate(LocalStore& store, PendingOps& pending, Entity entity, int64_t id, OpRecord data);
// The same for a record already shared, which the op then shares too.
void appendFreshCreate(LocalStore& store, Entity entity, int64_t id, OpData data);

// Unix time in seconds, with fraction, from the real-time clock.
double unixNow();

}  // namespace qm
