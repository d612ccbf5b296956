#include "model/store_sync.h"

#include "core/ascii.h"
#include "core/cpus.h"
#include "core/flat_index.h"
#include "core/shown_text.h"
#include "model/adjustments.h"
#include "model/budget_json.h"
#include "model/projection.h"
#include "model/projection_internal.h"
#include "model/record_edits.h"
#include "model/record_faults.h"
#include "model/record_fields.h"
#include "model/store_text_internal.h"

#include <algorithm>
#include <limits>
#include <optional>
#include <tuple>
#include <type_traits>
#include <unordered_map>
#include <unordered_set>
#include <utility>

namespace qm {

namespace {

// An id mapping as a hash table: firstWins keeps the first pair of an old
// id (a lookup that stops at the first match), otherwise the last.
class IdMap {
public:
    IdMap(const std::vector<IdPair>& pairs, bool firstWins)
        : m_ids(pairs.size())
    {
        m_newIds.reserve(pairs.size());
        for (const IdPair& p : pairs) {
            auto [number, added] = m_ids.insert(p.oldId);
            if (added)
                m_newIds.push_back(p.newId);
            else if (!firstWins)
                m_newIds[number] = p.newId;
        }
    }
    IdMap() = default;

    void add(int64_t oldId, int64_t newId)
    {
        if (m_ids.insert(oldId).second)
            m_newIds.push_back(newId);
    }
    int64_t operator()(int64_t id) const { return find(id).value_or(id); }
    std::optional<int64_t> find(int64_t id) const
    {
        if (const std::optional<uint32_t> number = m_ids.find(id))
            return m_newIds[*number];
        return std::nullopt;
    }

private:
    FlatIndex<int64_t, std::hash<int64_t>> m_ids;
    std::vector<int64_t> m_newIds;  // by the old id's number
};

template <typename List>
void remapIds(List& records, const IdMap& map)
{
    // Read through the const list, written only where an id changes: a save
    // under way keeps a copy of each record reached mutably
    // (StableList::freeze).
    const List& read = records;
    for (size_t i = 0; i < read.size(); ++i)
        if (const int64_t to = map(read[i].id); to != read[i].id)
            records[i].id = to;
}

// The icon an op's record names, whichever form the op holds it in.
std::optional<int64_t> iconOf(const JournalOp& op)
{
    if (!op.data)
        return std::nullopt;
    if (const Transaction* t = op.data.get_if<Transaction>())
        return t->icon_id != 0 ? std::optional<int64_t>(t->icon_id) : std::nullopt;
    if (const Category* c = op.data.get_if<Category>())
        return c->icon_id != 0 ? std::optional<int64_t>(c->icon_id) : std::nullopt;
    const JsonPtr* doc = op.data.get_if<JsonPtr>();
    if (!doc || !*doc || !(*doc)->is_object())
        return std::nullopt;
    auto icon = (*doc)->find("icon_id");
    if (icon == (*doc)->end() || !icon->is_number_integer())
        return std::nullopt;
    return icon->get<int64_t>();
}

}  // namespace

OutgoingOps outgoingOps(const LocalStore& store)
{
    OutgoingOps out;
    out.ops = store.journal;
    for (const CustomIcon& icon : store.budget->icons)
        out.iconNames.insert_or_assign(icon.id, icon.name);  // the last icon of an id wins
    return out;
}

size_t appendOpsText(std::string& out, const OutgoingOps& ops, size_t at, size_t piece)
{
    const size_t count = ops.ops.size();
    if (at == 0)
        out += '[';
    for (; at < count; ++at) {
        if (at > 0)
            out += ',';
        const JournalOp& op = ops.ops[at];
        const std::string* iconName = nullptr;
        if (op.entity == entTransaction || op.entity == entCategory)
            if (const std::optional<int64_t> icon = iconOf(op)) {
                auto named = ops.iconNames.find(*icon);
                if (named != ops.iconNames.end())
                    iconName = &named->second;
            }
        appendSentOpText(out, op, iconName);
        if (out.size() >= piece && at + 1 < count)
            return at + 1;
    }
    out += ']';
    return count + 1;
}

std::shared_ptr<const void> opsAfter(LocalStore& store, int32_t seq)
{
    auto dropped =
        std::make_shared<OpList::Released>(store.journal.eraseIf([&](const JournalOp& op) { return op.seq <= seq; }));
    // Only the journal changed, no record: the figures, made anew whenever
    // the change count moves, stay as they are.
    store.dirty = true;
    return dropped;
}

int64_t remapId(int64_t id, const std::vector<IdPair>& mapping)
{
    for (const IdPair& p : mapping)
        if (p.oldId == id)
            return p.newId;
    return id;
}

void remapDataIds(LocalStore& store, Entity entity, const std::vector<IdPair>& mapping)
{
    if (mapping.empty())
        return;
    const IdMap map(mapping, true);
    Budget& b = *store.budget;
    switch (entity) {
    case entTransaction:
        remapIds(b.transactions, map);
        for (size_t i = 0; i < b.transaction_adjustments.size(); ++i)
            if (const int64_t was = std::as_const(b.transaction_adjustments)[i].transaction_id; map(was) != was)
                b.transaction_adjustments[i].transaction_id = map(was);
        break;
    case entAdjustment:
        remapIds(b.transaction_adjustments, map);
        break;
    case entAnchor:
        remapIds(b.running_total_adjustments, map);
        break;
    case entAccount:
        remapIds(b.accounts, map);
        for (RunningTotalAdjustment& r : b.running_total_adjustments)
            r.account_id = map(r.account_id);
        b.user.selected_account_id = map(b.user.selected_account_id);
        b.user.default_account_id = map(b.user.default_account_id);
        break;
    case entCategory:
        remapIds(b.categories, map);
        break;
    case entPrefs:
    case entityCount:
        break;
    }
    // Written only where an id changes: a copy of the journal (a request, a
    // save) keeps the chunks no write reaches.
    for (size_t i = 0; i < store.journal.size(); ++i)
        if (const JournalOp& op = store.journal[i]; op.entity == entity && map(op.id) != op.id)
            store.journal.writable(i).id = map(op.id);
    markDirty(store);
}

void replaceBudget(LocalStore& store, BudgetPtr budget, std::string etag)
{
    store.budget = std::move(budget);
    store.etag = std::move(etag);
    store.last_sync = unixNow();
    markDirty(store);
}

namespace {

// The user's name for a record: "Rent" in a sentence, as a message shows a
// user's text (another device may have stored a megabyte of it, line breaks
// and all), or what it is when it has no name.
std::string quotedName(std::string_view name, const char* unnamed = "")
{
    const std::string shown = shownText(name);
    if (shown.empty() && *unnamed)
        return unnamed;
    return '"' + shown + '"';
}

// How the user knows a record of b: "Rent", a change to one day of "Rent",
// the balance set for "Checking".
template <class R>
std::string recordName(const Budget& b, const R& r)
{
    if constexpr (std::is_same_v<R, Transaction>) {
        return quotedName(r.description, "a transaction");
    } else if constexpr (std::is_same_v<R, TransactionAdjustment>) {
        const auto t = std::find_if(b.transactions.begin(), b.transactions.end(),
            [&](const Transaction& t) { return t.id == r.transaction_id; });
        return "a change to one day of "
            + (t == b.transactions.end() ? "a transaction" : quotedName(t->description, "a transaction"));
    } else if constexpr (std::is_same_v<R, RunningTotalAdjustment>) {
        const auto a =
            std::find_if(b.accounts.begin(), b.accounts.end(), [&](const Account& a) { return a.id == r.account_id; });
        return "the balance set for "
            + (r.account_id == 0            ? "all accounts"
                    : a == b.accounts.end() ? "an account"
                                            : quotedName(a->name, "an account"));
    } else if constexpr (std::is_same_v<R, Account>) {
        return quotedName(r.name, "an account");
    } else if constexpr (std::is_same_v<R, Category>) {
        return quotedName(r.name, "a category");
    } else {
        static_assert(std::is_same_v<R, CustomIcon>);
        return quotedName(r.name, "an icon");
    }
}

// "its start date is not a real date"
std::string faultReason(const RecordFault& fault)
{
    std::string member(fault.member);
    std::replace(member.begin(), member.end(), '_', ' ');
    return "its " + member + " " + faultPhrase(fault.kind);
}

// Names a record of b held back, and why.
template <class R>
HeldBackRecord heldBack(const Budget& b, const R& r, const RecordFault& fault)
{
    return {recordName(b, r), faultReason(fault)};
}

// The service keeps records as our edits sent them. Our own file is read
// leniently, every oddity taking a default; a snapshot read that way would
// put records of no id, of one id twice, of dates that never come or of
// amounts no page can show in place of ours, and its etag would keep them
// there. A null, like a member left out, is the default, as our writer puts
// it for several members; whether the record may have that default is the
// record's rule (recordFault). Each member is judged as it is read
// (memberFault), the first refused of each record kept.
template <class R, size_t kList>
void checkMember(SnapshotFacts& facts, size_t record, size_t member, const StoredScalar& value)
{
    std::vector<SnapshotFacts::Refusal>& refused = facts.refusals[kList];
    if (value.type == StoredScalar::null || (!refused.empty() && refused.back().record == record))
        return;
    if (const std::optional<RecordFaultKind> fault = memberFault<R>(member, value))
        refused.push_back({record, {kFieldNames<R>[member], *fault}});
}

// The settle step turns a theme that holds no text into "system", so only
// the text tells it from one named so.
void noteTheme(SnapshotFacts& facts, size_t, size_t member, const StoredScalar& value)
{
    if (kFieldNames<User>[member] == "theme_preference")
        facts.themeNamed = value.type == StoredScalar::text && !value.s.empty();
}

// By the lists' places in kDataKeys, which RecordList follows.
constexpr SnapshotChecks kSnapshotChecks = {
    {checkMember<Account, 0>, checkMember<Category, 1>, checkMember<CustomIcon, 2>, checkMember<Transaction, 3>,
        checkMember<TransactionAdjustment, 4>, checkMember<RunningTotalAdjustment, 5>, noteTheme}};
static_assert(kDataKeys[0] == "accounts" && kDataKeys[1] == "categories" && kDataKeys[2] == "icons"
    && kDataKeys[3] == "transactions" && kDataKeys[4] == "transaction_adjustments"
    && kDataKeys[5] == "running_total_adjustments");
static_assert(size_t(RecordList::accounts) == 0 && size_t(RecordList::categories) == 1 && size_t(RecordList::icons) == 2
    && size_t(RecordList::transactions) == 3 && size_t(RecordList::adjustments) == 4
    && size_t(RecordList::anchors) == 5);
constexpr size_t kRecordLists = SnapshotFacts::kLists;

// The records of a list that our edits could not have written, by their
// places (ascending), each named in `refused`.
template <class List>
std::vector<size_t> refusedRecords(const SnapshotFacts& facts, const Budget& b, const List& records, RecordList list,
    std::vector<RefusedRecord>& refused)
{
    using R = typename List::value_type;
    std::vector<size_t> places;
    const size_t at = size_t(list);
    if (facts.lists[at] != SnapshotFacts::Shape::expected)
        return places;
    // The service lists records by id: while each id is above the one
    // before, none can repeat, and only a list out of that order is counted.
    std::unordered_map<int64_t, uint32_t> idCounts;
    for (size_t i = 1; i < records.size(); ++i)
        if (records[i].id <= records[i - 1].id) {
            idCounts.reserve(records.size());
            for (const R& r : records)
                ++idCounts[r.id];
            break;
        }
    const std::vector<SnapshotFacts::Refusal>& memberFaults = facts.refusals[at];
    size_t nextFault = 0;
    for (size_t i = 0; i < records.size(); ++i) {
        const R& r = records[i];
        while (nextFault < memberFaults.size() && memberFaults[nextFault].record < i)
            ++nextFault;
        // An id of another kind, or past int64, reads as 0. No record of
        // this device could be told to stay in the place of such a one, so
        // the whole snapshot is refused rather than lose that record.
        if (r.id <= 0)
            throw ValueError(
                "the snapshot's \"" + std::string(kDataKeys[at]) + "\" holds a record with no id of the service's");
        std::string reason;
        if (!idCounts.empty() && idCounts[r.id] > 1)
            reason = "another record has its id";
        else if (nextFault < memberFaults.size() && memberFaults[nextFault].record == i)
            reason = faultReason(memberFaults[nextFault].fault);
        else if (const std::optional<RecordFault> fault = recordFault(r))
            reason = faultReason(*fault);
        if (reason.empty())
            continue;
        places.push_back(i);
        refused.push_back({list, r.id, {recordName(b, r), std::move(reason)}, false});
    }
    return places;
}

// Adds to places (ascending) those of the records that depend on one of
// ids, and to keptOutWith the ids of those not there before.
template <class List, class DependsOn>
void addDependants(std::vector<size_t>& places, const List& records, RecordList list,
    const std::unordered_set<int64_t>& ids, DependsOn dependsOn, std::vector<ListedId>& keptOutWith)
{
    if (ids.empty())
        return;
    std::vector<size_t> all;
    size_t next = 0;
    for (size_t i = 0; i < records.size(); ++i) {
        const bool refused = next < places.size() && places[next] == i;
        next += refused;
        const bool dependant = !refused && ids.count(dependsOn(records[i])) > 0;
        if (dependant)
            keptOutWith.push_back({list, records[i].id});
        if (refused || dependant)
            all.push_back(i);
    }
    places = std::move(all);
}

template <class T>
void eraseAt(std::vector<T>& records, const std::vector<size_t>& places)
{
    size_t kept = 0, next = 0;
    for (size_t i = 0; i < records.size(); ++i) {
        if (next < places.size() && places[next] == i)
            ++next;
        else if (kept++ != i)
            records[kept - 1] = std::move(records[i]);
    }
    records.resize(kept);
}

template <class T>
void eraseAt(StableList<T>& records, const std::vector<size_t>& places)
{
    records.eraseAt(places);
}

// Takes the refused records out of b, and those of b that depend on one of
// them (noted in keptOutWith); gives the refused ones.
std::vector<RefusedRecord> keepOutRefused(Budget& b, const SnapshotFacts& facts, std::vector<ListedId>& keptOutWith)
{
    std::vector<RefusedRecord> refused;
    std::vector<size_t> places[kRecordLists] = {refusedRecords(facts, b, b.accounts, RecordList::accounts, refused),
        refusedRecords(facts, b, b.categories, RecordList::categories, refused),
        refusedRecords(facts, b, b.icons, RecordList::icons, refused),
        refusedRecords(facts, b, b.transactions, RecordList::transactions, refused),
        refusedRecords(facts, b, b.transaction_adjustments, RecordList::adjustments, refused),
        refusedRecords(facts, b, b.running_total_adjustments, RecordList::anchors, refused)};
    if (refused.empty())
        return refused;
    std::unordered_set<int64_t> accounts, transactions;
    for (const RefusedRecord& r : refused) {
        if (r.list == RecordList::accounts)
            accounts.insert(r.id);
        if (r.list == RecordList::transactions)
            transactions.insert(r.id);
    }
    addDependants(
        places[size_t(RecordList::adjustments)], b.transaction_adjustments, RecordList::adjustments, transactions,
        [](const TransactionAdjustment& a) { return a.transaction_id; }, keptOutWith);
    addDependants(
        places[size_t(RecordList::anchors)], b.running_total_adjustments, RecordList::anchors, accounts,
        [](const RunningTotalAdjustment& r) { return r.account_id; }, keptOutWith);
    eraseAt(b.accounts, places[size_t(RecordList::accounts)]);
    eraseAt(b.categories, places[size_t(RecordList::categories)]);
    eraseAt(b.icons, places[size_t(RecordList::icons)]);
    eraseAt(b.transactions, places[size_t(RecordList::transactions)]);
    eraseAt(b.transaction_adjustments, places[size_t(RecordList::adjustments)]);
    eraseAt(b.running_total_adjustments, places[size_t(RecordList::anchors)]);
    return refused;
}

// A member left out is the service keeping none; one that is there must
// have the right shape, null included. Icons that are no list leave ours
// (they are never journaled). A newer version's records are refused as
// such before their records are checked.
ServiceSnapshot checkedSnapshot(BudgetPtr budget, const SnapshotFacts& facts)
{
    using Shape = SnapshotFacts::Shape;
    for (size_t at = 0; at < kRecordLists; ++at) {
        const std::string name(kDataKeys[at]);
        // Icons that are no list leave ours.
        if (at == size_t(RecordList::icons)) {
            if (facts.lists[at] == Shape::expected && facts.nonRecords[at])
                throw ValueError("the snapshot's \"icons\" holds something other than records");
            continue;
        }
        if (facts.lists[at] == Shape::other)
            throw ValueError("the snapshot's \"" + name + "\" is not a list");
        if (facts.nonRecords[at])
            throw ValueError("the snapshot's \"" + name + "\" holds something other than records");
    }
    if (facts.user == Shape::other)
        throw ValueError("the snapshot's \"user\" is not an object");
    if (!facts.newer.empty())
        throw NewerFormatError(facts.newer);
    ServiceSnapshot theirs;
    theirs.refused = keepOutRefused(*budget, facts, theirs.keptOutWith);
    theirs.budget = std::move(budget);
    const size_t icons = size_t(RecordList::icons);
    theirs.absent = {
        .icons = facts.lists[icons] != Shape::expected, .theme = facts.user != Shape::expected || !facts.themeNamed};
    return theirs;
}

// The ids among `ids` that records of the list hold.
template <class List>
std::unordered_set<int64_t> idsHeld(const List& records, const std::unordered_set<int64_t>& ids)
{
    std::unordered_set<int64_t> held;
    if (!ids.empty())
        for (const auto& r : records)
            if (ids.count(r.id))
                held.insert(r.id);
    return held;
}

// This device's records of the ids the snapshot kept out, copied aside in
// the order the install adds them, and the room made for them.
struct OursKept {
    std::vector<Account> accounts;
    std::vector<Category> categories;
    std::vector<CustomIcon> icons;
    std::vector<Transaction> transactions;
    std::vector<TransactionAdjustment> adjustments;
    std::vector<RunningTotalAdjustment> anchors;
    // Each kept record's entity and id, in the order they are added, to
    // note them in the projection (none for an icon, which it never reads).
    std::vector<ProjectionNote> notes;
    std::unordered_set<int64_t> ids[kRecordLists];
};

// Of this device's records, those of each id the snapshot kept out, with
// their own adjustments and balances set, copied aside: what depends on a
// record comes back only beside it, and none beside the snapshot's record
// of its id. Reads `theirs`, the snapshot's budget, without changing it.
OursKept oursOfRefused(const Budget& theirs, const Budget& ours, const std::vector<RefusedRecord>& refused,
    const std::vector<ListedId>& keptOutWith)
{
    std::unordered_set<int64_t> withheld[kRecordLists];
    for (const RefusedRecord& r : refused)
        withheld[size_t(r.list)].insert(r.id);
    for (const ListedId& r : keptOutWith)
        withheld[size_t(r.list)].insert(r.id);
    OursKept out;
    auto keep = [&](RecordList list, std::optional<Entity> entity, auto& into, const auto& there, const auto& from,
                    auto wanted) {
        std::unordered_set<int64_t> ids;
        for (const auto& r : from)
            if (wanted(r))
                ids.insert(r.id);
        const std::unordered_set<int64_t> theirsHeld = idsHeld(there, ids);
        for (const auto& r : from) {
            if (!wanted(r) || theirsHeld.count(r.id) || !out.ids[size_t(list)].insert(r.id).second)
                continue;
            into.push_back(r);
            if (entity)
                out.notes.push_back({*entity, opCreate, r.id});
        }
    };
    auto withheldId = [&](RecordList list) {
        return [&withheld, list](const auto& r) { return withheld[size_t(list)].count(r.id) > 0; };
    };
    keep(RecordList::accounts, entAccount, out.accounts, theirs.accounts, ours.accounts,
        withheldId(RecordList::accounts));
    keep(RecordList::categories, entCategory, out.categories, theirs.categories, ours.categories,
        withheldId(RecordList::categories));
    keep(RecordList::icons, std::nullopt, out.icons, theirs.icons, ours.icons, withheldId(RecordList::icons));
    keep(RecordList::transactions, entTransaction, out.transactions, theirs.transactions, ours.transactions,
        withheldId(RecordList::transactions));

    // Of ours of a withheld id, what it depends on must be in the budget
    // then, the snapshot's or ours; with a record of ours kept, it is.
    const std::unordered_set<int64_t>& adjustments = withheld[size_t(RecordList::adjustments)];
    const std::unordered_set<int64_t>& keptTransactions = out.ids[size_t(RecordList::transactions)];
    std::unordered_set<int64_t> parents;
    for (const TransactionAdjustment& a : ours.transaction_adjustments)
        if (adjustments.count(a.id))
            parents.insert(a.transaction_id);
    const std::unordered_set<int64_t> transactionsThere = idsHeld(theirs.transactions, parents);
    keep(RecordList::adjustments, entAdjustment, out.adjustments, theirs.transaction_adjustments,
        ours.transaction_adjustments, [&](const TransactionAdjustment& a) {
            return keptTransactions.count(a.transaction_id)
                || (adjustments.count(a.id) && transactionsThere.count(a.transaction_id));
        });

    const std::unordered_set<int64_t>& anchors = withheld[size_t(RecordList::anchors)];
    const std::unordered_set<int64_t>& keptAccounts = out.ids[size_t(RecordList::accounts)];
    parents.clear();
    for (const RunningTotalAdjustment& r : ours.running_total_adjustments)
        if (anchors.count(r.id))
            parents.insert(r.account_id);
    const std::unordered_set<int64_t> accountsThere = idsHeld(theirs.accounts, parents);
    keep(RecordList::anchors, entAnchor, out.anchors, theirs.running_total_adjustments, ours.running_total_adjustments,
        [&](const RunningTotalAdjustment& r) {
            return keptAccounts.count(r.account_id)
                || (anchors.count(r.id) && (r.account_id == 0 || accountsThere.count(r.account_id)));
        });
    return out;
}

template <class List, class Records>
void makeRoom(List& into, const Records& added)
{
    if (!added.empty())
        into.reserve(into.size() + added.size());
}

// Adds what makeRoom made room for: moving a record into reserved room
// takes no memory.
template <class List, class Records>
void moveInto(List& into, Records& added) noexcept
{
    for (auto& r : added)
        into.push_back(std::move(r));
}

}  // namespace

ServiceSnapshot snapshotBudget(const JsonNode& snapshot)
{
    SnapshotFacts facts;
    BudgetPtr budget = readSnapshotDocument(snapshot, kSnapshotChecks, facts);
    return checkedSnapshot(std::move(budget), facts);
}

SyncReplyRead readSyncReply(std::string_view text)
{
    SyncReplyRead read;
    SnapshotFacts facts;
    BudgetPtr budget;
    if (!readTextWithSnapshot(text, "snapshot", read.members, budget, kSnapshotChecks, facts))
        return read;
    try {
        read.snapshot = checkedSnapshot(std::move(budget), facts);
        read.snapshotRead = SnapshotRead::read;
    } catch (const NewerFormatError&) {
        read.snapshotRead = SnapshotRead::newer;
    } catch (const ValueError& e) {
        read.snapshotRead = SnapshotRead::refused;
        read.snapshotRefusal = e.what();
    }
    return read;
}

SnapshotInstalled installSnapshot(
    LocalStore& store, ServiceSnapshot&& theirs, std::string etag, std::shared_ptr<BudgetProjection> made)
{
    // Held until the swap, which may free the store's own.
    const BudgetPtr ours = std::experimental::get_underlying(store.budget);
    Budget& b = *theirs.budget;
    // Everything that takes memory is made aside first: ours of the records
    // the snapshot kept out, the room for them in its budget, what is kept
    // of ours where the snapshot is silent, and the projection's room for
    // the notes. Memory that runs out here leaves the store and the
    // snapshot as they were, so the install can be tried again.
    OursKept kept;
    std::vector<CustomIcon> icons;
    std::string theme;
    if (!theirs.refused.empty() || !theirs.keptOutWith.empty())
        kept = oursOfRefused(b, *ours, theirs.refused, theirs.keptOutWith);
    if (theirs.absent.icons)
        icons = ours->icons;
    if (theirs.absent.theme)
        theme = ours->user.theme_preference;
    makeRoom(b.accounts, kept.accounts);
    makeRoom(b.categories, kept.categories);
    makeRoom(b.icons, kept.icons);
    makeRoom(b.transactions, kept.transactions);
    makeRoom(b.transaction_adjustments, kept.adjustments);
    makeRoom(b.running_total_adjustments, kept.anchors);
    if (made)
        made->notes.reserve(std::min(kept.notes.size(), kMaxProjectionNotes));

    // From here on nothing takes memory: the install is whole or not at all.
    moveInto(b.accounts, kept.accounts);
    moveInto(b.categories, kept.categories);
    moveInto(b.icons, kept.icons);
    moveInto(b.transactions, kept.transactions);
    moveInto(b.transaction_adjustments, kept.adjustments);
    moveInto(b.running_total_adjustments, kept.anchors);
    if (theirs.absent.icons)
        b.icons.swap(icons);
    if (theirs.absent.theme)
        b.user.theme_preference.swap(theme);
    for (RefusedRecord& r : theirs.refused)
        r.keptOurs = kept.ids[size_t(r.list)].count(r.id) > 0;
    replaceBudget(store, std::move(theirs.budget), std::move(etag));
    SnapshotInstalled installed;
    installed.replaced = adoptProjection(store, std::move(made));
    // Each record of ours noted as made, so that the projection follows
    // rather than being made anew.
    for (const ProjectionNote& note : kept.notes) {
        markDirty(store);
        noteChange(store, note.kind, note.entity, note.id);
    }
    installed.refused = std::move(theirs.refused);
    return installed;
}

std::string namedRecords(const std::vector<HeldBackRecord>& records)
{
    constexpr size_t kNamed = 3;  // past these, only how many more
    std::string text;
    for (size_t i = 0; i < records.size() && i < kNamed; ++i)
        text += (i ? "; " : "") + records[i].record + " (" + records[i].reason + ")";
    if (records.size() > kNamed)
        text += "; and " + std::to_string(records.size() - kNamed) + " more";
    return text;
}

bool hasRealData(const LocalStore& store)
{
    const Budget& b = *store.budget;
    for (const Transaction& t : b.transactions)
        if (!t.is_demo)
            return true;
    for (const RunningTotalAdjustment& r : b.running_total_adjustments)
        if (!r.is_demo)
            return true;
    return false;
}

namespace {

// Which transactions of b are held back, by id (the last of an id wins, as
// the merge maps them).
std::unordered_map<int64_t, bool> heldTransactions(const Budget& b)
{
    std::unordered_map<int64_t, bool> held;
    held.reserve(b.transactions.size());
    for (const Transaction& t : b.transactions)
        held.insert_or_assign(t.id, recordFault(t).has_value());
    return held;
}

// Whether an adjustment goes where its transaction does not, or with it.
bool adjustmentHeld(const TransactionAdjustment& a, const std::unordered_map<int64_t, bool>& transactions)
{
    const auto t = transactions.find(a.transaction_id);
    return (t != transactions.end() && t->second) || recordFault(a).has_value();
}

}  // namespace

std::vector<HeldBackRecord> rekeyForUpload(LocalStore& store)
{
    Budget& b = *store.budget;

    // New ids count down from below every id that stays, so that a kept
    // local id and a new one can never meet in one list. Worked out before
    // anything changes: a budget with no room below its lowest id is left
    // as it was.
    int64_t lowestKept = 0;
    uint64_t toRekey = 0;
    auto scan = [&](const auto& records, bool rekeyed) {
        for (const auto& r : records) {
            if (r.id <= 0)
                lowestKept = std::min(lowestKept, r.id);
            else if (rekeyed)
                ++toRekey;
        }
    };
    scan(b.accounts, true);
    scan(b.categories, true);
    scan(b.icons, false);  // icons keep their ids
    scan(b.transactions, true);
    scan(b.transaction_adjustments, true);
    scan(b.running_total_adjustments, true);
    // Ids from lowestKept - 1 down to lowestKept - toRekey, and next_local one
    // below them, must all stay within int64 (next_local may reach its
    // lowest value, where nextLocalId refuses).
    const uint64_t room = uint64_t(lowestKept) - uint64_t(std::numeric_limits<int64_t>::min());
    if (room < toRekey + 1 && toRekey > 0)
        throw ValueError("local id overflow");
    int64_t counter = room == 0 ? lowestKept : lowestKept - 1;

    store.journal.clear();
    store.next_seq = 1;
    // The journal the mark referred to is gone.
    clearSentMark(store);

    IdMap accounts, transactions;
    auto rekey = [&](auto& records, IdMap* pairs) {
        for (auto& r : records) {
            if (r.id <= 0)
                continue;
            if (pairs)
                pairs->add(r.id, counter);
            r.id = counter--;
        }
    };
    rekey(b.accounts, &accounts);
    rekey(b.categories, nullptr);
    rekey(b.transactions, &transactions);
    rekey(b.transaction_adjustments, nullptr);
    rekey(b.running_total_adjustments, nullptr);

    for (TransactionAdjustment& a : b.transaction_adjustments)
        a.transaction_id = transactions(a.transaction_id);
    for (RunningTotalAdjustment& r : b.running_total_adjustments)
        r.account_id = accounts(r.account_id);
    b.user.selected_account_id = accounts(b.user.selected_account_id);
    b.user.default_account_id = accounts(b.user.default_account_id);
    store.next_local = counter;

    std::vector<HeldBackRecord> heldBackRecords;
    for (const Account& a : b.accounts)
        appendOp(store, opCreate, entAccount, a.id, OpRecord(a));
    for (const Category& c : b.categories)
        appendOp(store, opCreate, entCategory, c.id, OpRecord(c));
    for (const Transaction& t : b.transactions) {
        if (const std::optional<RecordFault> fault = recordFault(t))
            heldBackRecords.push_back(heldBack(b, t, *fault));
        else
            appendOp(store, opCreate, entTransaction, t.id, OpRecord(t));
    }
    // An adjustment of a transaction held back goes unnamed: it stays with it.
    const std::unordered_map<int64_t, bool> held = heldTransactions(b);
    for (const TransactionAdjustment& a : b.transaction_adjustments) {
        if (!adjustmentHeld(a, held))
            appendOp(store, opCreate, entAdjustment, a.id, OpRecord(a));
        else if (const std::optional<RecordFault> fault = recordFault(a))
            heldBackRecords.push_back(heldBack(b, a, *fault));
    }
    for (const RunningTotalAdjustment& r : b.running_total_adjustments) {
        if (const std::optional<RecordFault> fault = recordFault(r))
            heldBackRecords.push_back(heldBack(b, r, *fault));
        else
            appendOp(store, opCreate, entAnchor, r.id, OpRecord(r));
    }
    appendOp(store, opUpdate, entPrefs, 0, OpRecord(b.user));
    store.etag.clear();
    markDirty(store);
    return heldBackRecords;
}

namespace {

// Of b's transactions, adjustments and anchors, those keepRecords keeps.
struct KeptRecords {
    TransactionList transactions;
    AdjustmentList adjustments;
    std::vector<RunningTotalAdjustment> anchors;
};

KeptRecords keptRecords(const Budget& b, RecordsKept kept)
{
    const bool keepHeld = kept == RecordsKept::heldBack;
    const std::unordered_map<int64_t, bool> held = heldTransactions(b);
    KeptRecords out;
    for (const Transaction& t : b.transactions)
        if (recordFault(t).has_value() == keepHeld)
            out.transactions.push_back(t);
    for (const TransactionAdjustment& a : b.transaction_adjustments)
        if (adjustmentHeld(a, held) == keepHeld)
            out.adjustments.push_back(a);
    for (const RunningTotalAdjustment& r : b.running_total_adjustments)
        if (recordFault(r).has_value() == keepHeld)
            out.anchors.push_back(r);
    return out;
}

void keepOnly(Budget& b, KeptRecords kept)
{
    b.transactions = std::move(kept.transactions);
    b.transaction_adjustments = std::move(kept.adjustments);
    b.running_total_adjustments = std::move(kept.anchors);
}

// The long lists of a budget a merge took in: the journal's ops of the
// records merged from them hold those records where they lie, under their
// new ids, rather than copies of their own, and keep the lists, unchanged,
// for as long as one of them lives.
struct TakenLists {
    TransactionList transactions;
    AdjustmentList transaction_adjustments;
};

// An op of a short list, made as its record goes into the budget and
// journaled once every record is in.
struct LaterOp {
    OpKind kind;
    Entity entity;
    int64_t id;
    OpRecord data;
};

// The transactions a merge added, from `from` on in the budget's list.
struct MergedTransactions {
    std::vector<IdPair> pairs;  // other's id, then the merged one's
    // Where each lies in other, when other is taken.
    std::vector<uint32_t> taken;
    size_t from = 0;
};

// The adjustments a merge added, from `from` on in the budget's list: one
// for each occurrence other adjusts, in the order other first adjusts it.
struct MergedAdjustments {
    std::vector<uint32_t> lastOf;         // the place in other of the one merged
    std::vector<int64_t> transactionIds;  // the merged transaction each adjusts
    size_t from = 0;
};

// What a merge put in the budget, to be journaled in the order it went in.
struct MergedRecords {
    // The short lists' ops: the accounts' and categories' come before the
    // long lists', the anchors' after.
    std::vector<LaterOp> before, after;
    MergedTransactions transactions;
    MergedAdjustments adjustments;
    std::shared_ptr<TakenLists> taken;  // other's long lists, when other is taken
};

// A transaction's occurrence by its id and original date, or an anchor's
// place by its account and date.
using Occurrence = std::tuple<int64_t, int32_t, int32_t, int32_t>;
struct OccurrenceHash {
    size_t operator()(const Occurrence& k) const
    {
        auto [id, y, m, d] = k;
        return std::hash<int64_t>()(id * 1000003 ^ (int64_t(y) << 16 ^ int64_t(m) << 8 ^ d));
    }
};
using OccurrenceIndex = FlatIndex<Occurrence, OccurrenceHash>;

Occurrence occurrenceOf(int64_t id, Date d) { return Occurrence{id, d.year, d.month, d.day}; }

// Adds other's accounts whose names the budget lacks. Gives the account
// each of other's named accounts merges into, by their ids. Names are
// looked up by hash so that a large budget merges in linear time; the first
// account of a name is the one findAccountByName gives.
std::vector<IdPair> mergeAccounts(
    LocalStore& store, const Budget& other, std::vector<LaterOp>& ops, MergeCounts& counts)
{
    Budget& b = *store.budget;
    std::unordered_map<std::string, int64_t> accountIds;
    int32_t order = 0;
    for (const Account& a : b.accounts) {
        accountIds.try_emplace(a.name, a.id);
        if (a.display_order < std::numeric_limits<int32_t>::max())
            order = std::max(order, a.display_order + 1);
    }
    std::vector<IdPair> accountPairs;
    for (const Account& a : other.accounts) {
        std::string name(trimAsciiBlanks(a.name));
        if (name.empty())
            continue;
        auto [it, added] = accountIds.try_emplace(name, 0);
        if (added) {
            Account copy = a;
            copy.id = nextLocalId(store);
            copy.name = name;
            copy.display_order = order;
            if (order < std::numeric_limits<int32_t>::max())
                ++order;
            it->second = copy.id;
            b.accounts.push_back(copy);
            ops.push_back({opCreate, entAccount, copy.id, OpRecord(std::move(copy))});
            counts.accountsAdded += 1;
        }
        accountPairs.push_back({a.id, it->second});
    }
    return accountPairs;
}

// Adds other's categories whose names the budget lacks.
void mergeCategories(LocalStore& store, const Budget& other, std::vector<LaterOp>& ops, MergeCounts& counts)
{
    Budget& b = *store.budget;
    std::unordered_set<std::string> categoryNames;
    for (const Category& c : b.categories)
        categoryNames.insert(c.name);
    for (const Category& c : other.categories) {
        std::string name(trimAsciiBlanks(c.name));
        if (name.empty() || !categoryNames.insert(name).second)
            continue;
        Category copy = c;
        copy.id = nextLocalId(store);
        copy.name = name;
        b.categories.push_back(copy);
        ops.push_back({opCreate, entCategory, copy.id, OpRecord(std::move(copy))});
        counts.categoriesAdded += 1;
    }
}

// Adds other's transactions, each under a new id; `taking` keeps where
// each lies in other.
MergedTransactions mergeTransactions(LocalStore& store, const Budget& other, bool taking, MergeCounts& counts)
{
    Budget& b = *store.budget;
    MergedTransactions merged;
    merged.pairs.reserve(other.transactions.size());
    merged.from = b.transactions.size();
    for (size_t i = 0; i < other.transactions.size(); ++i) {
        const Transaction& t = other.transactions[i];
        if (t.is_demo || trimAsciiBlanks(t.description).empty())
            continue;
        if (const std::optional<RecordFault> fault = recordFault(t)) {
            counts.heldBack.push_back(heldBack(other, t, *fault));
            continue;
        }
        Transaction copy = t;
        copy.id = nextLocalId(store);
        merged.pairs.push_back({t.id, copy.id});
        b.transactions.push_back(std::move(copy));
        if (taking)
            merged.taken.push_back(uint32_t(i));
        counts.transactionsAdded += 1;
    }
    return merged;
}

// Adds other's adjustments of the transactions merged (`transactionPairs`).
// They go to transactions made just above, which no adjustment of the open
// budget can name: only one of the other budget's can hold the same
// occurrence, and the last of those wins. Each is gathered with its final
// values first and then added once, so the merge stays linear in the
// records however often the other budget repeats one.
MergedAdjustments mergeAdjustments(
    LocalStore& store, const Budget& other, const std::vector<IdPair>& transactionPairs, MergeCounts& counts)
{
    Budget& b = *store.budget;
    const IdMap transactions(transactionPairs, false);
    // Each occurrence is numbered where the other budget first adjusts it,
    // and remembers the last of its adjustments, which is the one merged.
    OccurrenceIndex adjusted(other.transaction_adjustments.size());
    MergedAdjustments merged;
    merged.lastOf.reserve(other.transaction_adjustments.size());
    merged.transactionIds.reserve(other.transaction_adjustments.size());
    for (size_t i = 0; i < other.transaction_adjustments.size(); ++i) {
        const TransactionAdjustment& a = other.transaction_adjustments[i];
        const std::optional<int64_t> mapped = a.is_demo ? std::nullopt : transactions.find(a.transaction_id);
        if (!mapped)
            continue;
        const int64_t id = *mapped;
        if (const std::optional<RecordFault> fault = recordFault(a)) {
            counts.heldBack.push_back(heldBack(other, a, *fault));
            continue;
        }
        auto [number, added] = adjusted.insert(occurrenceOf(id, a.original_date));
        if (added) {
            merged.lastOf.push_back(uint32_t(i));
            merged.transactionIds.push_back(id);
        } else
            merged.lastOf[number] = uint32_t(i);
    }
    merged.from = b.transaction_adjustments.size();
    for (size_t i = 0; i < merged.lastOf.size(); ++i) {
        TransactionAdjustment copy = other.transaction_adjustments[merged.lastOf[i]];
        copy.id = nextLocalId(store);
        copy.transaction_id = merged.transactionIds[i];
        b.transaction_adjustments.push_back(std::move(copy));
    }
    return merged;
}

// Sets other's anchors on the accounts they merged into (`accountPairs`):
// an anchor lands on the first of its account and day, one of the open
// budget's or one set here.
void mergeAnchors(LocalStore& store, const Budget& other, const std::vector<IdPair>& accountPairs,
    std::vector<LaterOp>& ops, MergeCounts& counts)
{
    const IdMap accounts(accountPairs, false);
    auto& anchors = store.budget->running_total_adjustments;
    // Each account and day is numbered where an anchor first lands on it.
    OccurrenceIndex anchored(anchors.size() + other.running_total_adjustments.size());
    std::vector<size_t> anchorAt;  // by the number: its place in anchors
    anchorAt.reserve(anchors.size() + other.running_total_adjustments.size());
    for (size_t i = 0; i < anchors.size(); ++i)
        if (anchored.insert(occurrenceOf(anchors[i].account_id, anchors[i].date)).second)
            anchorAt.push_back(i);
    for (const RunningTotalAdjustment& r : other.running_total_adjustments) {
        if (r.is_demo)
            continue;
        // An anchor on no account stays on none.
        const std::optional<int64_t> mapped =
            r.account_id == 0 ? std::optional<int64_t>(0) : accounts.find(r.account_id);
        if (!mapped)
            continue;
        const int64_t id = *mapped;
        if (const std::optional<RecordFault> fault = recordFault(r)) {
            counts.heldBack.push_back(heldBack(other, r, *fault));
            continue;
        }
        auto [number, added] = anchored.insert(occurrenceOf(id, r.date));
        if (added) {
            RunningTotalAdjustment copy;
            copy.id = nextLocalId(store);
            copy.account_id = id;
            copy.date = r.date;
            copy.amount = r.amount;
            anchorAt.push_back(anchors.size());
            anchors.push_back(copy);
            ops.push_back({opCreate, entAnchor, copy.id, OpRecord(copy)});
        } else {
            RunningTotalAdjustment& kept = anchors[anchorAt[number]];
            kept.amount = r.amount;
            // The user's own balance: removing demo data must not take it.
            kept.is_demo = false;
            ops.push_back({opUpdate, entAnchor, kept.id, OpRecord(kept)});
        }
        counts.anchorsSet += 1;
    }
}

// Takes the long lists of a budget merged in (`taken`) for the journal, its
// merged records under their new ids, once what stays with it is copied out.
std::shared_ptr<TakenLists> takeLists(
    Budget& taken, const Budget& b, const MergedTransactions& transactions, const MergedAdjustments& adjustments)
{
    KeptRecords kept = keptRecords(std::as_const(taken), RecordsKept::heldBack);
    auto lists = std::make_shared<TakenLists>(
        TakenLists{std::move(taken.transactions), std::move(taken.transaction_adjustments)});
    keepOnly(taken, std::move(kept));
    for (size_t i = 0; i < transactions.taken.size(); ++i)
        lists->transactions[transactions.taken[i]].id = b.transactions[transactions.from + i].id;
    for (size_t i = 0; i < adjustments.lastOf.size(); ++i) {
        TransactionAdjustment& a = lists->transaction_adjustments[adjustments.lastOf[i]];
        a.id = b.transaction_adjustments[adjustments.from + i].id;
        a.transaction_id = adjustments.transactionIds[i];
    }
    return lists;
}

// Journals what the merge of other put in the budget, in the order it went
// in. The journal reads the budget only through its const lists, which a
// reader beside it may read too. An update finds the op it rewrites (an
// anchor's) through the index; the long lists' records are fresh, so the
// index is spared them.
void journalMerge(LocalStore& store, const Budget& other, MergedRecords& records)
{
    PendingOps pending = pendingOps(store);
    const std::shared_ptr<TakenLists>& lists = records.taken;
    if (!lists
        && SharedBlocks::worthBlocks(
            (other.transactions.size() + other.transaction_adjustments.size()) * sizeof(OpRecord)))
        pending.records.emplace();
    for (LaterOp& op : records.before)
        appendOp(store, pending, op.kind, op.entity, op.id, std::move(op.data));
    const Budget& merged = *store.budget;
    if (lists) {
        const TakenLists& from = *lists;
        for (uint32_t at : records.transactions.taken)
            appendFreshCreate(store, entTransaction, from.transactions[at].id,
                OpData::sharing(std::shared_ptr<const Transaction>(lists, &from.transactions[at])));
        for (uint32_t at : records.adjustments.lastOf)
            appendFreshCreate(store, entAdjustment, from.transaction_adjustments[at].id,
                OpData::sharing(
                    std::shared_ptr<const TransactionAdjustment>(lists, &from.transaction_adjustments[at])));
    } else {
        for (size_t i = records.transactions.from; i < merged.transactions.size(); ++i)
            appendFreshCreate(store, pending, entTransaction, merged.transactions[i].id, merged.transactions[i]);
        for (size_t i = records.adjustments.from; i < merged.transaction_adjustments.size(); ++i)
            appendFreshCreate(
                store, pending, entAdjustment, merged.transaction_adjustments[i].id, merged.transaction_adjustments[i]);
    }
    for (LaterOp& op : records.after)
        appendOp(store, pending, op.kind, op.entity, op.id, std::move(op.data));
    markDirty(store);
}

// mergeBudget; with `taken` (other itself), other's long lists go to the
// journal's ops and other is left as keepRecords(heldBack) leaves it.
MergeCounts merge(LocalStore& store, const Budget& other, Budget* taken, const std::function<void()>& beside)
{
    Budget& b = *store.budget;
    MergeCounts counts;
    // The records go into the budget first and are journaled after, in the
    // same order, so that work on the merged budget can run beside the
    // journaling. The short lists' ops wait; the long lists' are made from
    // the records themselves.
    MergedRecords records;
    const std::vector<IdPair> accountPairs = mergeAccounts(store, other, records.before, counts);
    mergeCategories(store, other, records.before, counts);
    b.transactions.reserveToFill(b.transactions.size() + other.transactions.size());
    b.transaction_adjustments.reserveToFill(b.transaction_adjustments.size() + other.transaction_adjustments.size());
    records.transactions = mergeTransactions(store, other, taken != nullptr, counts);
    records.adjustments = mergeAdjustments(store, other, records.transactions.pairs, counts);
    mergeAnchors(store, other, accountPairs, records.after, counts);
    if (taken)
        records.taken = takeLists(*taken, b, records.transactions, records.adjustments);

    auto journal = [&] { journalMerge(store, other, records); };
    if (!beside)
        journal();
    else if (std::exception_ptr failed = runSideBySide({journal, beside}))
        std::rethrow_exception(failed);
    return counts;
}

}  // namespace

MergeCounts mergeBudget(LocalStore& store, const Budget& other, const std::function<void()>& beside)
{
    return merge(store, other, nullptr, beside);
}

MergeCounts mergeBudget(LocalStore& store, Budget&& other, const std::function<void()>& beside)
{
    return merge(store, other, &other, beside);
}

void keepRecords(Budget& b, RecordsKept kept) { keepOnly(b, keptRecords(std::as_const(b), kept)); }

}  // namespace qm
