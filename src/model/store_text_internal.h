#pragma once
// The text of data.json and journal.json made straight from the records and
// read straight back into them, without a document tree in between: a tree
// costs several times the budget in memory and most of a save's time. The
// bytes are those the record writers of model/budget_json.h give, member for
// member: both follow the tables of model/record_fields.h.
#include "core/files.h"
#include "model/record_faults.h"
#include "model/store.h"
#include "model/stored_scalar.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qm {

// data.json's own members, then those of its "meta" and of a change.
inline constexpr std::string_view kDataKeys[] = {"accounts", "categories", "icons", "transactions",
    "transaction_adjustments", "running_total_adjustments", "user", "meta"};
inline constexpr std::string_view kMetaKeys[] = {
    "next_local", "next_seq", "last_sync", "etag", "sent_up_to", "merged_device"};
// The members of "meta" by their place in kMetaKeys.
enum MetaMember : int { metaNextLocal, metaNextSeq, metaLastSync, metaEtag, metaSentUpTo, metaMergedDevice };
static_assert(kMetaKeys[metaNextLocal] == "next_local" && kMetaKeys[metaNextSeq] == "next_seq"
    && kMetaKeys[metaLastSync] == "last_sync" && kMetaKeys[metaEtag] == "etag"
    && kMetaKeys[metaSentUpTo] == "sent_up_to" && kMetaKeys[metaMergedDevice] == "merged_device"
    && std::size(kMetaKeys) == metaMergedDevice + 1);
inline constexpr std::string_view kOpKeys[] = {"seq", "op", "entity", "id", "data", "at"};

// The store as it was at one moment, to be written on another thread while
// edits go on: the two long lists frozen (see StableList::freeze), the rest,
// which is small, copied.
struct FrozenStore {
    std::string folder;
    struct Lists {
        std::vector<Account> accounts;
        std::vector<Category> categories;
        std::vector<CustomIcon> icons;
        TransactionList::Frozen transactions;
        AdjustmentList::Frozen transaction_adjustments;
        std::vector<RunningTotalAdjustment> running_total_adjustments;
        User user;
    } budget;
    OpList journal;
    int64_t next_local = -1;
    int32_t next_seq = 1;
    double last_sync = 0;
    std::string etag;
    int32_t sent_up_to = 0;
    std::string merged_device;
    JsonPtr unknown_members;
    JsonPtr unknown_meta;
};

// Takes the store as it is now; the store stays free to change.
FrozenStore freezeStore(LocalStore& store);
// Writes both files as saveStore does, from the frozen store.
void saveFrozenStore(const FrozenStore& store);

void appendDataText(std::string& out, const LocalStore& store);
void appendJournalText(std::string& out, const OpList& journal);
// The same texts handed to `put` in pieces of at least `piece` bytes (the
// last may be shorter), each ending at a record's end and made in `buffer`,
// which is left empty: a save never holds a whole file's text.
void putDataText(const LocalStore& store, std::string& buffer, size_t piece, const PutBytes& put);
void putDataText(const FrozenStore& store, std::string& buffer, size_t piece, const PutBytes& put);
void putJournalText(const OpList& journal, std::string& buffer, size_t piece, const PutBytes& put);
// One op as a sync request carries it, added to out: the stored form
// without "at" and the members kept unknown; with iconName, data (when an
// object) holds that name as "icon_name".
inline constexpr std::string_view kIconNameKey = "icon_name";
void appendSentOpText(std::string& out, const JournalOp& op, const std::string* iconName);

// What the checks of a service's snapshot need of its text beyond the
// records read from it (see snapshotBudget). Lists are by their place in
// kDataKeys, the user after them.
struct SnapshotFacts {
    enum class Shape : uint8_t { absent, expected, other };  // a null is "other"
    static constexpr size_t kLists = 6;
    Shape lists[kLists] = {};      // "expected": a list
    bool nonRecords[kLists] = {};  // the list holds something other than objects
    Shape user = Shape::absent;    // "expected": an object
    bool themeNamed = false;       // the user's theme_preference is a text that is not empty
    // Each record of a list with a member its check refused, in the
    // list's order: its place there and the first such member's fault.
    struct Refusal {
        size_t record = 0;
        RecordFault fault;
    };
    std::vector<Refusal> refusals[kLists];
    std::string newer;  // the first member only a newer version writes, as NewerFormatError says it
};

// The check of each member of a snapshot's record as it is read, by list
// and then the user: `member` is the position of its name in the record's
// table. Nulls come too.
struct SnapshotChecks {
    void (*member[SnapshotFacts::kLists + 1])(
        SnapshotFacts& facts, size_t record, size_t member, const StoredScalar& value);
};

// A snapshot, a JSON object, read as data.json's budget is but for the
// checks, which are left to the caller: nothing is raised for a shape or a
// newer member, and members other than the lists and the user are skipped.
BudgetPtr readSnapshotDocument(const JsonNode& snapshot, const SnapshotChecks& checks, SnapshotFacts& facts);
// A JSON text (followed by a zero byte) whose top level is an object: its
// member `name` read into `budget` as readSnapshotDocument reads it, but
// straight from the text, with no document of it, and its other members as
// documents into `rest`, in their order. Gives whether `name` held an
// object. Raises ValueError when the text is not JSON; a top level of
// another kind is all put in `rest`.
bool readTextWithSnapshot(std::string_view text, std::string_view name, Json& rest, BudgetPtr& budget,
    const SnapshotChecks& checks, SnapshotFacts& facts);

// Reads data.json's text into the store, with the rules of budgetFromJson
// and the store's meta: raises ValueError when the text is not JSON,
// StoreShapeError when it is not a budget and NewerFormatError for what only
// a newer version can read, in that order of precedence.
void readDataText(LocalStore& store, const std::string& text);
// The same for the file at path, read through a small buffer a piece at a
// time (FilePieces): the whole text is never held, neither copied nor mapped,
// unless the quick parser leaves it to the document parser.
void readDataFile(LocalStore& store, const std::string& path);
// The sent mark alone of data.json at path, as readDataFile would read it (0
// where meta holds none it would take), in the memory of one piece of the
// file whatever texts it holds; none where that reading would refuse the
// text as no JSON, its top level as no object or the mark as a newer
// version's. Raises IOError.
std::optional<int32_t> readSentMarkFile(const std::string& path);
// The same through pieces of any size.
std::optional<int32_t> readSentMark(FilePieces& file);

// Reads journal.json's text into the store's journal: each op's data into
// its record by the rules of data.json's records, held as the document
// where the record would not write it back as it came (see OpRecord), and
// the whole text by the document reader when it is not of the form this
// program writes. Raises as readJournalDocument does.
void readJournalText(LocalStore& store, const std::string& text);
// The same for the file at path, read a piece at a time.
void readJournalFile(LocalStore& store, const std::string& path);
// The journal's document: raises StoreShapeError when it is not a list of
// objects, and what opFromJson raises.
void readJournalDocument(LocalStore& store, const JsonNode& doc);

}  // namespace qm
