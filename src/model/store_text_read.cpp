#include "core/ascii.h"
#include "core/decimal.h"
#include "core/files.h"
#include "core/json.h"
#include "core/large_allocator.h"
#include "core/shared_blocks.h"
#include "core/utf8.h"
#include "model/budget_json.h"
#include "model/money.h"
#include "model/record_fields.h"
#include "model/store_text_internal.h"

// The parser's own vector scans (RAPIDJSON_SSE2) stay off: they start each
// string byte by byte up to an aligned block and measured slower on the
// short strings of a budget.
#include <rapidjson/reader.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <limits>
#include <new>
#include <optional>
#include <unordered_set>

namespace qm {

namespace {

// A number as the parser hands it over, classed as the document parser
// classes it.
StoredScalar numberScalar(std::string_view text)
{
    StoredScalar v;
    bool whole = true;
    for (char c : text)
        whole &= c != '.' && c != 'e' && c != 'E';
    if (whole) {
        const char* end = text.data() + text.size();
        if (std::from_chars(text.data(), end, v.i).ec == std::errc() && !text.empty()) {
            v.type = StoredScalar::integer;
            return v;
        }
        if (text[0] != '-' && std::from_chars(text.data(), end, v.u).ec == std::errc()) {
            v.type = StoredScalar::unsignedInteger;
            return v;
        }
    }
    v.type = StoredScalar::floating;
    v.d = decimalToDouble(text);
    return v;
}

enum RecordKind : uint8_t {
    kindAccount,
    kindCategory,
    kindIcon,
    kindTransaction,
    kindAdjustment,
    kindAnchor,
    kindUser
};
constexpr int kListCount = kindUser;  // the kinds before it come in lists
// data.json names the lists and the preferences in the order of the kinds,
// and "meta" after them.
constexpr int kMetaAt = kindUser + 1;
static_assert(kDataKeys[kindAccount] == "accounts" && kDataKeys[kindCategory] == "categories"
    && kDataKeys[kindIcon] == "icons" && kDataKeys[kindTransaction] == "transactions"
    && kDataKeys[kindAdjustment] == "transaction_adjustments" && kDataKeys[kindAnchor] == "running_total_adjustments"
    && kDataKeys[kindUser] == "user" && kDataKeys[kMetaAt] == "meta");

// What the reader needs of a kind of record, with the record passed untyped:
// its table's names, a reading of each member by its position among them,
// and the last step, which also hands over the members kept unknown.
struct RecordReading {
    std::string_view name;
    std::span<const std::string_view> names;
    const ReadMember* read;  // one for each name
    // Gives whether the rules between members changed the record.
    bool (*finish)(void* record, JsonPtr unknown);
    int idAt;  // the position of "id" among the names, or -1
};

template <class R>
constexpr RecordReading readingOf()
{
    static_assert(kFieldCount<R> <= 32, "a record's members are marked seen by the bits of a word");
    int idAt = -1;
    for (size_t k = 0; k < kFieldNames<R>.size(); ++k)
        if (kFieldNames<R>[k] == "id")
            idAt = int(k);
    return {StoredRecord<R>::name, kFieldNames<R>, kMemberReadings<R>.data(),
        [](void* r, JsonPtr unknown) {
            R& record = *static_cast<R*>(r);
            record.unknown_members = std::move(unknown);
            return StoredRecord<R>::settle(record);
        },
        idAt};
}

// By RecordKind.
constexpr RecordReading kReadings[] = {readingOf<Account>(), readingOf<Category>(), readingOf<CustomIcon>(),
    readingOf<Transaction>(), readingOf<TransactionAdjustment>(), readingOf<RunningTotalAdjustment>(),
    readingOf<User>()};
static_assert(std::size(kReadings) == kindUser + 1 && kReadings[kindAccount].name == StoredRecord<Account>::name
    && kReadings[kindCategory].name == StoredRecord<Category>::name
    && kReadings[kindIcon].name == StoredRecord<CustomIcon>::name
    && kReadings[kindTransaction].name == StoredRecord<Transaction>::name
    && kReadings[kindAdjustment].name == StoredRecord<TransactionAdjustment>::name
    && kReadings[kindAnchor].name == StoredRecord<RunningTotalAdjustment>::name
    && kReadings[kindUser].name == StoredRecord<User>::name);
static_assert(kListCount == SnapshotFacts::kLists && std::size(SnapshotChecks{}.member) == kindUser + 1);

// Member names are short: compared a word at a time here rather than by a
// call of memcmp for each.
bool sameName(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    size_t i = 0;
    for (; i + 8 <= a.size(); i += 8) {
        uint64_t x, y;
        std::memcpy(&x, a.data() + i, 8);
        std::memcpy(&y, b.data() + i, 8);
        if (x != y)
            return false;
    }
    for (; i < a.size(); ++i)
        if (a[i] != b[i])
            return false;
    return true;
}

// The position of key among names, or -1. Files this program wrote hold the
// members in the writer's order, so the one after the last found is tried
// first.
int keyIndex(std::span<const std::string_view> names, std::string_view key, int after)
{
    const int n = int(names.size());
    if (after + 1 < n && sameName(names[size_t(after + 1)], key))
        return after + 1;
    for (int k = 0; k < n; ++k)
        if (sameName(names[size_t(k)], key))
            return k;
    return -1;
}

struct RecordCounts {
    size_t transactions = 0;
    size_t adjustments = 0;
    size_t anchors = 0;
};

// The records of the three large lists as this program writes them: each
// starts with its id and then the member that tells its kind. In JSON text
// `{"id":` cannot lie inside a string, so only objects are counted; an
// object kept unknown of the same form is counted too, and a text written
// otherwise counts none: the counts only size the lists. Adds those that
// start in the first `scanned` bytes of text; their look ahead may reach on
// to text's end.
void countRecordsIn(std::string_view text, size_t scanned, RecordCounts& counts)
{
    const char* begin = text.data();
    const char* end = begin + text.size();
    const char* stop = begin + scanned;
    constexpr std::string_view kStart = "{\"id\":";
    auto look = [&](const char* p) {
        if (end - p <= 32 || std::memcmp(p, kStart.data(), kStart.size()) != 0)
            return;
        const char* q = p + kStart.size();
        q += *q == '-';
        while (q < end && isAsciiDigit(*q))
            ++q;
        if (end - q > 3 && q[0] == ',' && q[1] == '"') {
            counts.transactions += q[2] == 's';
            counts.adjustments += q[2] == 't';
            counts.anchors += q[2] == 'a';
        }
    };
    const char* p = begin;
#if defined(__SSE2__)
    // Sixteen bytes at a time: a call of memchr for each brace costs more
    // than the scan.
    const __m128i brace = _mm_set1_epi8('{');
    for (; stop - p >= 16; p += 16) {
        unsigned mask =
            unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), brace)));
        for (; mask != 0; mask &= mask - 1)
            look(p + __builtin_ctz(mask));
    }
#endif
    for (; p < stop; ++p)
        if (*p == '{')
            look(p);
}

// A record as this program writes it takes more than 64 bytes: a text made
// to look otherwise reserves no more than a few times its size.
RecordCounts capped(RecordCounts counts, size_t textBytes)
{
    const size_t most = textBytes / 64;
    counts.transactions = std::min(counts.transactions, most);
    counts.adjustments = std::min(counts.adjustments, most);
    counts.anchors = std::min(counts.anchors, most);
    return counts;
}

RecordCounts countRecords(std::string_view text)
{
    RecordCounts counts;
    countRecordsIn(text, text.size(), counts);
    return capped(counts, text.size());
}

// The same over a file's pieces, each read again from a little before the
// previous one's end, so that a record whose start straddles two pieces is
// counted once.
RecordCounts countRecords(FilePieces& file)
{
    constexpr size_t kOverlap = 64;  // more than the look ahead of a start
    RecordCounts counts;
    size_t offset = 0;
    for (;;) {
        const std::string_view piece = file.pieceAt(offset);
        const bool last = piece.size() < file.pieceBytes() || piece.size() <= kOverlap;
        const size_t scanned = last ? piece.size() : piece.size() - kOverlap;
        countRecordsIn(piece, scanned, counts);
        offset += scanned;
        if (last)
            return capped(counts, offset);
    }
}

// Texts the quick parser let through that the document parser would
// repair: those go the slow way.
bool checkText(std::string_view s)
{
    uint64_t high = 0;
    size_t i = 0;
    for (; i + 8 <= s.size(); i += 8) {
        uint64_t word;
        std::memcpy(&word, s.data() + i, 8);
        high |= word;
    }
    for (; i < s.size(); ++i)
        high |= uint8_t(s[i]);
    return (high & 0x8080808080808080ull) == 0 || isValidUtf8(s);
}

// Takes the text's events and fills the store. Faults of shape and of newer
// versions are kept, not raised, until the whole text has proved to be JSON,
// and then the first by the order in which a tree would have been checked.
// Anything the quick path must not decide (a repeated member, nesting past
// the parser's limit) makes the handler give up, and the text is read again
// through the document parser.
//
// A service's snapshot is read by the same rules, with `checks` given: each
// member of a record goes through its check as it is read, and the facts
// its caller's checks need are gathered instead of faults raised; members
// that are no list and not the user are skipped.
class DataReader {
public:
    explicit DataReader(LocalStore& store, const SnapshotChecks* checks = nullptr, SnapshotFacts* facts = nullptr)
        : store_(store)
        , budget_(*store.budget)
        , checks_(checks)
        , facts_(facts)
    {
    }

    // Left holding members when memory ran out.
    ~DataReader()
    {
        for (std::optional<Json>* held : {&unknown_, &unknownTop_, &unknownMeta_})
            if (*held)
                dismantleJson(**held);
        dismantleJson(captureRoot_);
    }

    DataReader(const DataReader&) = delete;
    DataReader& operator=(const DataReader&) = delete;

    bool startObject()
    {
        if (!enter())
            return false;
        switch (top()) {
        case atStart:
            frames_.push_back(inData);
            return true;
        case inData:
            return dataMember(nullptr, StoredScalar::null, true);
        case inList:
            beginRecord(RecordKind(listKind_));
            return true;
        case inRecord:
            return recordStructured(true);
        case inMeta:
            return metaStructured(true);
        case inCapture:
            return captureStart(Json::object());
        case inSkip:
            frames_.push_back(inSkip);
            return true;
        }
        return true;
    }

    bool startArray()
    {
        if (!enter())
            return false;
        switch (top()) {
        case atStart:
            shapeTop_ = true;
            frames_.push_back(inSkip);
            return true;
        case inData:
            return dataMember(nullptr, StoredScalar::null, false);
        case inList:
            listFault();
            frames_.push_back(inSkip);
            return true;
        case inRecord:
            return recordStructured(false);
        case inMeta:
            return metaStructured(false);
        case inCapture:
            return captureStart(Json::array());
        case inSkip:
            frames_.push_back(inSkip);
            return true;
        }
        return true;
    }

    bool end()
    {
        --depth_;
        Frame f = top();
        frames_.pop_back();
        if (f == inRecord)
            endRecord();
        else if (f == inCapture)
            captureEnd();
        else if (f == inList)
            listKind_ = -1;
        return true;
    }

    bool key(std::string_view k)
    {
        // Known names are kept as their index, and need no check of their
        // text; the parser may reuse the key's bytes for the value that
        // follows, so others are copied.
        if (top() == inRecord) {
            recordKey_ = keyIndex(kReadings[kind_].names, k, lastKey_);
            if (recordKey_ >= 0)
                return true;
        }
        if (!checkText(k))
            return false;
        switch (top()) {
        case inRecord:
        case inData:
        case inMeta:
            key_.assign(k);
            return true;
        case inCapture: {
            Json& obj = *captures_.back();
            if (obj.contains(k))
                return false;
            captureKey_ = std::string(k);
            return true;
        }
        default:
            return true;
        }
    }

    bool scalar(const StoredScalar& v)
    {
        if (depth_ > kMaxDepth)
            return false;
        if (v.type == StoredScalar::text && !checkText(v.s))
            return false;
        switch (top()) {
        case atStart:
            shapeTop_ = true;
            frames_.push_back(inSkip);  // nothing follows a scalar document
            return true;
        case inData:
            return dataMember(&v, v.type, false);
        case inList:
            listFault();
            return true;
        case inRecord:
            return recordScalar(v);
        case inMeta:
            return metaScalar(v);
        case inCapture:
            return captureValue(v.toJson());
        case inSkip:
            return true;
        }
        return true;
    }

    // Room for the records the text is likely to hold, so that the large
    // lists are neither moved while they grow nor trimmed at the end, and
    // for those the session adds: a full list grows by moving every record,
    // which in a large budget would stall the first edit that adds one for
    // as long as copying the list takes. Room never written holds address
    // space, not memory, beyond the page a list ends in.
    void reserve(const RecordCounts& counts)
    {
        budget_.transactions.reserve(withRoom(counts.transactions));
        budget_.transaction_adjustments.reserve(withRoom(counts.adjustments));
        budget_.running_total_adjustments.reserve(withRoom(counts.anchors));
        pages_ = FreshPagesAhead({pagesOf(budget_.transactions, counts.transactions),
            pagesOf(budget_.transaction_adjustments, counts.adjustments)});
    }

    static size_t withRoom(size_t n) { return n + n / 8 + 64; }

    // A large list keeps the room it was given, unless the text held far
    // fewer records than it seemed to.
    template <class List>
    static void keepRoom(List& list)
    {
        if (list.capacity() > 2 * withRoom(list.size()))
            list.shrink_to_fit();
    }

    // Raises the first fault found, by the order of the checks of a tree.
    void finish()
    {
        pages_.stop();  // before a list may move
        if (facts_) {
            for (const std::string& fault : newerFaults_)
                if (!fault.empty() && facts_->newer.empty())
                    facts_->newer = fault;
        } else {
            raiseFaults();
        }
        // A list grows by doubling while it is read; what it holds is kept
        // for as long as the budget is open.
        budget_.accounts.shrink_to_fit();
        budget_.categories.shrink_to_fit();
        budget_.icons.shrink_to_fit();
        keepRoom(budget_.transactions);
        keepRoom(budget_.transaction_adjustments);
        keepRoom(budget_.running_total_adjustments);
        if (unknownTop_)
            store_.unknown_members = sharedJson(std::move(*unknownTop_));
        if (unknownMeta_)
            store_.unknown_meta = sharedJson(std::move(*unknownMeta_));
    }

private:
    static constexpr int kMaxDepth = 512;  // the document parser's limit

    void raiseFaults() const
    {
        if (shapeTop_)
            throw StoreShapeError("data.json", "its top level is not an object");
        for (const std::string& fault : shapeFaults_)
            if (!fault.empty())
                throw StoreShapeError("data.json", fault);
        if (!userShape_.empty())
            throw StoreShapeError("data.json", userShape_);
        for (const std::string& fault : newerFaults_)
            if (!fault.empty())
                throw NewerFormatError(fault);
        if (!metaNewer_.empty())
            throw NewerFormatError(metaNewer_);
        if (seqOutOfRange_)
            throw ValueError("\"next_seq\" of \"meta\" is out of range");
    }

    // The pages of a large list that the counted records will fill, never
    // the room after them.
    template <class List>
    static FreshPagesAhead::Range pagesOf(List& list, size_t count)
    {
        char* begin = static_cast<char*>(const_cast<void*>(list.storage()));
        return {begin, begin + std::min(count, list.capacity()) * sizeof(typename List::value_type)};
    }

    // The list (range `range` of pages_) is about to take its next record.
    // One that is full moves as it grows: its pages are no longer the ones
    // being readied, so the readying stops before it moves.
    template <class List>
    void readyFor(size_t range, const List& list)
    {
        if (list.size() == list.capacity()) {
            pages_ = FreshPagesAhead();
            return;
        }
        using T = typename List::value_type;
        pages_.writing(range, static_cast<const char*>(list.storage()) + list.size() * sizeof(T), sizeof(T));
    }

    enum Frame : uint8_t { atStart, inData, inList, inRecord, inMeta, inCapture, inSkip };

    Frame top() const { return frames_.empty() ? atStart : frames_.back(); }

    // A value inside more containers than the parser's limit is refused.
    bool enter() { return ++depth_ <= kMaxDepth + 1; }

    // A member of the document: a list, the preferences, meta, or one kept
    // unknown. v is null for an object or list, whose kind `object` says.
    bool dataMember(const StoredScalar* v, StoredScalar::Type type, bool object)
    {
        const int k = keyIndex(kDataKeys, key_, -1);
        if (k >= 0) {
            if (seenData_ & (1u << k))
                return false;
            seenData_ |= 1u << k;
        } else if (unknownTop_ && unknownTop_->contains(key_)) {
            return false;
        }
        const bool structured = v == nullptr;
        if (facts_ && (k < 0 || k == kMetaAt)) {
            if (structured)
                frames_.push_back(inSkip);
            return true;
        }
        using Shape = SnapshotFacts::Shape;
        if (k >= 0 && k < kListCount) {
            if (facts_)
                facts_->lists[size_t(k)] = structured && !object ? Shape::expected : Shape::other;
            if (structured && !object) {
                frames_.push_back(inList);
                listKind_ = k;
            } else if (type != StoredScalar::null || structured) {
                shapeFaults_[size_t(k)] = "\"" + std::string(kDataKeys[size_t(k)]) + "\" is not a list";
                if (structured)
                    frames_.push_back(inSkip);
            }
            return true;
        }
        if (k == kindUser) {
            if (facts_)
                facts_->user = structured && object ? Shape::expected : Shape::other;
            if (structured && object)
                beginRecord(kindUser);
            else if (type != StoredScalar::null || structured) {
                userShape_ = "\"user\" is not an object";
                if (structured)
                    frames_.push_back(inSkip);
            }
            return true;
        }
        if (k == kMetaAt) {  // only an object is read
            if (structured)
                frames_.push_back(object ? inMeta : inSkip);
            return true;
        }
        if (!unknownTop_)
            unknownTop_ = Json::object();
        if (!structured) {
            Json value = v->toJson();
            setMember(*unknownTop_, key_, value);
        } else
            startCapture(&*unknownTop_, object);
        return true;
    }

    void listFault()
    {
        if (facts_)
            facts_->nonRecords[size_t(listKind_)] = true;
        std::string& fault = shapeFaults_[size_t(listKind_)];
        if (fault.empty())
            fault = "an element of \"" + std::string(kDataKeys[size_t(listKind_)]) + "\" is not an object";
    }

    void beginRecord(RecordKind kind)
    {
        frames_.push_back(inRecord);
        kind_ = kind;
        lastKey_ = -1;
        seen_ = 0;
        recordId_ = 0;
        newer_.clear();
        unknown_.reset();
        switch (kind) {
        case kindAccount:
            record_ = &budget_.accounts.emplace_back();
            recordAt_ = budget_.accounts.size() - 1;
            break;
        case kindCategory:
            record_ = &budget_.categories.emplace_back();
            recordAt_ = budget_.categories.size() - 1;
            break;
        case kindIcon:
            record_ = &budget_.icons.emplace_back();
            recordAt_ = budget_.icons.size() - 1;
            break;
        case kindTransaction:
            readyFor(0, budget_.transactions);
            record_ = &budget_.transactions.emplace_back();
            recordAt_ = budget_.transactions.size() - 1;
            break;
        case kindAdjustment:
            readyFor(1, budget_.transaction_adjustments);
            record_ = &budget_.transaction_adjustments.emplace_back();
            recordAt_ = budget_.transaction_adjustments.size() - 1;
            break;
        case kindAnchor:
            record_ = &budget_.running_total_adjustments.emplace_back();
            recordAt_ = budget_.running_total_adjustments.size() - 1;
            break;
        case kindUser:
            user_ = User{};
            record_ = &user_;
            recordAt_ = 0;
            break;
        }
    }

    // Gives the known member's index, -1 for an unknown one, or -2 when the
    // member repeats.
    int recordKey()
    {
        const int k = recordKey_;
        if (k >= 0) {
            if (seen_ & (1u << k))
                return -2;
            seen_ |= 1u << k;
            lastKey_ = k;
        } else if (unknown_ && unknown_->contains(key_)) {
            return -2;
        }
        return k;
    }

    bool recordStructured(bool object)
    {
        const int k = recordKey();
        if (k == -2)
            return false;
        if (k >= 0) {
            if (newer_.empty())
                newer_ = "\"" + std::string(kReadings[kind_].names[size_t(k)]) + "\" of %s holds "
                    + (object ? "an object" : "a list");
            frames_.push_back(inSkip);
            return true;
        }
        if (!unknown_)
            unknown_ = Json::object();
        startCapture(&*unknown_, object);
        return true;
    }

    bool recordScalar(const StoredScalar& v)
    {
        const int k = recordKey();
        if (k == -2)
            return false;
        if (k >= 0 ? k == kReadings[kind_].idAt : key_ == "id")
            recordId_ = v.asInt();
        if (k < 0) {
            if (!unknown_)
                unknown_ = Json::object();
            Json value = v.toJson();
            setMember(*unknown_, key_, value);
            return true;
        }
        if (checks_)
            checks_->member[kind_](*facts_, recordAt_, size_t(k), v);
        if (v.type != StoredScalar::null)
            kReadings[kind_].read[k](record_, v);
        return true;
    }

    void endRecord()
    {
        // A record let go of while memory runs out frees these without
        // taking any.
        JsonPtr unknown = unknown_ ? sharedJson(std::move(*unknown_)) : nullptr;
        unknown_.reset();
        if (!newer_.empty()) {
            std::string& fault = kind_ == kindUser ? newerFaults_[kListCount] : newerFaults_[kind_];
            if (fault.empty()) {
                std::string whose(kReadings[kind_].name);
                if (recordId_ != 0)
                    whose += " " + std::to_string(recordId_);
                const size_t at = newer_.find("%s");
                fault = newer_.substr(0, at) + whose + newer_.substr(at + 2);
            }
        }
        kReadings[kind_].finish(record_, std::move(unknown));
        if (kind_ == kindUser)
            budget_.user = std::move(user_);
    }

    int metaKey()
    {
        const int k = keyIndex(kMetaKeys, key_, -1);
        if (k >= 0) {
            if (seenMeta_ & (1u << k))
                return -2;
            seenMeta_ |= 1u << k;
        } else if (unknownMeta_ && unknownMeta_->contains(key_)) {
            return -2;
        }
        return k;
    }

    bool metaStructured(bool object)
    {
        const int k = metaKey();
        if (k == -2)
            return false;
        if (k >= 0) {
            if (metaNewer_.empty())
                metaNewer_ = "\"" + std::string(key_) + "\" of \"meta\" holds " + (object ? "an object" : "a list");
            frames_.push_back(inSkip);
            return true;
        }
        if (!unknownMeta_)
            unknownMeta_ = Json::object();
        startCapture(&*unknownMeta_, object);
        return true;
    }

    bool metaScalar(const StoredScalar& v)
    {
        const int k = metaKey();
        if (k == -2)
            return false;
        switch (k) {
        case -1: {
            if (!unknownMeta_)
                unknownMeta_ = Json::object();
            Json value = v.toJson();
            setMember(*unknownMeta_, key_, value);
            break;
        }
        case metaNextLocal:
            if (v.isInteger())
                store_.next_local = v.asInt();
            break;
        case metaNextSeq:
            if (v.type == StoredScalar::unsignedInteger ? v.u > uint64_t(std::numeric_limits<int32_t>::max())
                    : v.type == StoredScalar::integer
                    ? v.i < std::numeric_limits<int32_t>::min() || v.i > std::numeric_limits<int32_t>::max()
                    : false)
                seqOutOfRange_ = true;
            else if (v.isInteger())
                store_.next_seq = int32_t(v.asInt());
            break;
        case metaLastSync:
            if (v.isNumber())
                store_.last_sync = v.asFloat();
            break;
        case metaEtag:
            v.textInto(store_.etag);
            break;
        case metaSentUpTo:
            // Only a mark of ops actually sent counts; anything else reads as none.
            if (v.isInteger() && v.asInt() > 0 && v.asInt() <= std::numeric_limits<int32_t>::max())
                store_.sent_up_to = int32_t(v.asInt());
            break;
        case metaMergedDevice:
            v.textInto(store_.merged_device);
        }
        return true;
    }

    // A member kept unknown that holds an object or a list is built as a
    // document into its owner.
    void startCapture(Json* owner, bool object)
    {
        frames_.push_back(inCapture);
        captures_.clear();
        captureOwner_ = owner;
        captureOwnerKey_ = std::string(key_);
        captureRoot_ = object ? Json::object() : Json::array();
        captures_.push_back(&captureRoot_);
    }

    Json* captureSlot(Json value)
    {
        Json& parent = *captures_.back();
        if (parent.is_array())
            parent.push_back(std::move(value));
        else
            setMember(parent, captureKey_, value);  // a key new to it
        return &parent.back();
    }

    bool captureStart(Json value)
    {
        Json* child = captureSlot(std::move(value));
        frames_.push_back(inCapture);
        captures_.push_back(child);
        return true;
    }

    bool captureValue(Json value)
    {
        captureSlot(std::move(value));
        return true;
    }

    void captureEnd()
    {
        captures_.pop_back();
        if (captures_.empty())
            setMember(*captureOwner_, captureOwnerKey_, captureRoot_);
    }

    LocalStore& store_;
    Budget& budget_;
    const SnapshotChecks* checks_;
    SnapshotFacts* facts_;
    FreshPagesAhead pages_;  // of the transactions, then of the adjustments
    std::vector<Frame> frames_;
    int depth_ = 0;
    std::string key_;
    uint32_t seenData_ = 0;
    int listKind_ = -1;

    RecordKind kind_ = kindAccount;
    int lastKey_ = -1;
    int recordKey_ = -1;  // the index of the record member being read
    uint32_t seen_ = 0;
    int64_t recordId_ = 0;
    size_t recordAt_ = 0;  // the record's place in its list
    std::string newer_;
    std::optional<Json> unknown_;
    void* record_ = nullptr;  // the record being read, of kind_
    User user_;               // the lists' records are read in place at their ends

    uint32_t seenMeta_ = 0;
    std::optional<Json> unknownTop_;
    std::optional<Json> unknownMeta_;

    Json* captureOwner_ = nullptr;
    std::string captureOwnerKey_;
    std::string captureKey_;
    Json captureRoot_;
    std::vector<Json*> captures_;

    bool shapeTop_ = false;
    std::string shapeFaults_[kListCount];
    std::string userShape_;
    std::string newerFaults_[kListCount + 1];
    std::string metaNewer_;
    bool seqOutOfRange_ = false;
};

// Where the run of plain text characters from p on ends (none a quote, a
// backslash or a control character), at `end` at the latest; sixteen bytes
// at a time, none read past `end`.
const char* plainRunEnd(const char* p, const char* end)
{
#if defined(__SSE2__)
    const __m128i quote = _mm_set1_epi8('"');
    const __m128i backslash = _mm_set1_epi8('\\');
    const __m128i control = _mm_set1_epi8(0x1f);
    for (; end - p >= 16; p += 16) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i stops = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(x, quote), _mm_cmpeq_epi8(x, backslash)),
            _mm_cmpeq_epi8(_mm_max_epu8(x, control), control));
        if (const unsigned mask = unsigned(_mm_movemask_epi8(stops)))
            return p + __builtin_ctz(mask);
    }
#endif
    while (p < end && *p != '"' && *p != '\\' && static_cast<unsigned char>(*p) >= 0x20)
        ++p;
    return p;
}

// The parser's own stack, which holds each text while it is read: one that
// cannot grow raises bad_alloc, as every other allocation does, rather than
// leave the parser writing through a null pointer.
struct RaisingAllocator : rapidjson::CrtAllocator {
    void* Malloc(size_t size)
    {
        void* block = CrtAllocator::Malloc(size);
        if (!block && size != 0)
            throw std::bad_alloc();
        return block;
    }
    void* Realloc(void* block, size_t size, size_t newSize)
    {
        void* grown = CrtAllocator::Realloc(block, size, newSize);
        if (!grown && newSize != 0)
            throw std::bad_alloc();
        return grown;
    }
};

// A zero-ended text whose place the handler may ask: the parser reads a
// rapidjson::StringStream through a copy it writes back only after the
// handler has seen a text or a number.
struct PlacedStream : rapidjson::StringStream {
    explicit PlacedStream(std::string_view text)
        : rapidjson::StringStream(text.data())
        , end(text.data() + text.size())
    {
    }

    // The run of plain text characters from here on, handed over and passed.
    std::string_view takePlainRun()
    {
        const char* from = src_;
        src_ = plainRunEnd(src_, end);
        return {from, size_t(src_ - from)};
    }

    const char* end;  // where the zero is
};

// A text whose top level is an object, one member of which is a snapshot:
// its events go to a DataReader; of every other member only the place of
// its value in the text is kept, to be parsed on its own. The handler gives
// up, and the text goes to the document parser, on a top level of another
// kind, a repeated member or nesting past the parser's limit.
class SnapshotMemberReader {
public:
    struct Member {
        std::string key;
        size_t from;  // just past the key
        size_t to;    // just past the value
    };

    SnapshotMemberReader(DataReader& data, std::string_view name, const PlacedStream& stream)
        : data_(data)
        , name_(name)
        , stream_(stream)
    {
    }

    bool startObject() { return open(true); }
    bool startArray() { return open(false); }

    bool end()
    {
        --depth_;
        if (routing_) {
            routing_ = depth_ > 1;
            return data_.end();
        }
        if (depth_ == 1)
            memberRead();
        return true;
    }

    bool key(std::string_view k)
    {
        if (routing_)
            return data_.key(k);
        if (depth_ != 1)
            return true;
        if (!keys_.emplace(k).second)
            return false;
        isName_ = k == name_;
        key_.assign(k);
        from_ = stream_.Tell();
        return true;
    }

    bool scalar(const StoredScalar& v)
    {
        if (routing_)
            return data_.scalar(v);
        if (depth_ == 0)
            return false;
        if (depth_ == 1)
            memberRead();
        return true;
    }

    bool found() const { return found_; }
    std::vector<Member>& members() { return members_; }

private:
    static constexpr int kMaxDepth = 512;  // the document parser's limit

    bool open(bool object)
    {
        if (routing_) {
            ++depth_;
            return object ? data_.startObject() : data_.startArray();
        }
        if (depth_ == 0 && !object)
            return false;
        if (depth_ == 1 && isName_ && object) {
            routing_ = found_ = true;
            ++depth_;
            return data_.startObject();
        }
        return ++depth_ <= kMaxDepth + 1;
    }

    // Of the snapshot's member, only an object is read.
    void memberRead()
    {
        if (!isName_)
            members_.push_back({key_, from_, stream_.Tell()});
    }

    DataReader& data_;
    std::string_view name_;
    const PlacedStream& stream_;
    int depth_ = 0;
    bool routing_ = false;  // the events are the snapshot's
    bool found_ = false;
    bool isName_ = false;  // the member being read is the snapshot's
    std::string key_;
    size_t from_ = 0;
    std::unordered_set<std::string> keys_;
    std::vector<Member> members_;
};

// The quick parser's events, handed on.
template <class Reader>
struct RapidEvents : rapidjson::BaseReaderHandler<rapidjson::UTF8<>, RapidEvents<Reader>> {
    explicit RapidEvents(Reader& reader)
        : r(reader)
    {
    }
    bool Null() { return r.scalar(StoredScalar{}); }
    bool Bool(bool b)
    {
        StoredScalar v;
        v.type = StoredScalar::boolean;
        v.b = b;
        return r.scalar(v);
    }
    bool RawNumber(const char* s, rapidjson::SizeType n, bool) { return r.scalar(numberScalar({s, n})); }
    bool String(const char* s, rapidjson::SizeType n, bool)
    {
        StoredScalar v;
        v.type = StoredScalar::text;
        v.s = {s, n};
        return r.scalar(v);
    }
    bool Key(const char* s, rapidjson::SizeType n, bool) { return r.key({s, n}); }
    bool StartObject() { return r.startObject(); }
    bool EndObject(rapidjson::SizeType) { return r.end(); }
    bool StartArray() { return r.startArray(); }
    bool EndArray(rapidjson::SizeType) { return r.end(); }
    Reader& r;
};

// The same events from a document the slow path parsed.
void replay(const Json& node, DataReader& r)
{
    switch (node.type()) {
    case Json::value_t::object:
        r.startObject();
        for (auto it = node.begin(); it != node.end(); ++it) {
            r.key(it.key());
            replay(it.value(), r);
        }
        r.end();
        return;
    case Json::value_t::array:
        r.startArray();
        for (const Json& item : node)
            replay(item, r);
        r.end();
        return;
    default:
        r.scalar(storedScalar(node));
    }
}

// What a reading sets in the store, so that a second reading starts where the
// first did.
struct StoreStart {
    int64_t nextLocal;
    int32_t nextSeq;
    double lastSync;
    int32_t sentUpTo;

    explicit StoreStart(const LocalStore& store)
        : nextLocal(store.next_local)
        , nextSeq(store.next_seq)
        , lastSync(store.last_sync)
        , sentUpTo(store.sent_up_to)
    {
    }

    void reset(LocalStore& store) const
    {
        store.budget = newBudget();
        store.next_local = nextLocal;
        store.next_seq = nextSeq;
        store.last_sync = lastSync;
        store.sent_up_to = sentUpTo;
        store.etag.clear();
        store.merged_device.clear();
        store.unknown_members = nullptr;
        store.unknown_meta = nullptr;
    }
};

// A file's text as the parser takes it, one piece at a time. The parser
// copies every text it hands on, so a piece may go once it has been read.
class PieceStream {
public:
    using Ch = char;

    explicit PieceStream(FilePieces& file)
        : file_(file)
    {
        load(0);
    }

    [[gnu::always_inline]] Ch Peek() const { return *at_; }
    [[gnu::always_inline]] Ch Take()
    {
        const Ch c = *at_;
        if (at_ + 1 < end_)
            ++at_;
        else if (at_ != end_)
            load(start_ + size_t(end_ - begin_));
        return c;
    }
    size_t Tell() const { return start_ + size_t(at_ - begin_); }

    // Reads the piece being parsed again, after the file's buffer was used
    // for another piece: the same bytes at the same places.
    void reload()
    {
        const size_t at = size_t(at_ - begin_);
        load(start_);
        at_ = begin_ + at;
    }

    // The run of plain text characters from here on within the piece (none
    // a quote, a backslash or a control character), short of the piece's
    // last byte, which Take() must pass itself; handed over and passed.
    std::string_view takePlainRun() { return pass(plainRunEnd(at_, end_ - 1)); }

    // Whether every byte of the file was taken: the zero the parser stopped
    // at is the one after the file, not one inside it.
    bool atEnd() const { return at_ == end_; }

    // Only a parser that writes into its text calls these.
    Ch* PutBegin()
    {
        RAPIDJSON_ASSERT(false);
        return nullptr;
    }
    void Put(Ch) { RAPIDJSON_ASSERT(false); }
    void Flush() { RAPIDJSON_ASSERT(false); }
    size_t PutEnd(Ch*)
    {
        RAPIDJSON_ASSERT(false);
        return 0;
    }

private:
    std::string_view pass(const char* to)
    {
        const std::string_view run(at_, size_t(to - at_));
        at_ = to;
        return run;
    }

    void load(size_t offset)
    {
        const std::string_view piece = file_.pieceAt(offset);
        start_ = offset;
        begin_ = at_ = piece.data();
        end_ = piece.data() + piece.size();
    }

    FilePieces& file_;
    size_t start_ = 0;  // the file offset of begin_
    const char* begin_ = nullptr;
    const char* at_ = nullptr;
    const char* end_ = nullptr;  // the piece's end, where a zero follows
};

// Copies the stream's plain run at once onto the parser's stack.
template <class Stream, class Stack>
void copyPlainRun(Stream& is, Stack& os)
{
    const std::string_view run = is.takePlainRun();
    if (!run.empty())
        std::memcpy(os.Push(rapidjson::SizeType(run.size())), run.data(), run.size());
}

}  // namespace
}  // namespace qm

// The parser copies a text character by character, with several tests for
// each: the plain run of a piece is found sixteen bytes at a time and copied
// at once instead (a budget's texts are mostly short and plain).
template <>
template <>
inline void
rapidjson::GenericReader<rapidjson::UTF8<>, rapidjson::UTF8<>, rapidjson::CrtAllocator>::ScanCopyUnescapedString(
    qm::PieceStream& is, StackStream<char>& os)
{
    qm::copyPlainRun(is, os);
}

// The same for a sync's reply, read whole.
template <>
template <>
inline void
rapidjson::GenericReader<rapidjson::UTF8<>, rapidjson::UTF8<>, qm::RaisingAllocator>::ScanCopyUnescapedString(
    qm::PlacedStream& is, StackStream<char>& os)
{
    qm::copyPlainRun(is, os);
}

namespace qm {
namespace {

// Gives false when the quick parser refused the text or left it undecided:
// `tookAll` tells whether it stopped at the text's end.
template <unsigned kFlags, typename Stream, typename TookAll>
bool readQuickly(
    LocalStore& store, const StoreStart& start, Stream& stream, const RecordCounts& counts, TookAll tookAll)
{
    start.reset(store);
    DataReader reader(store);
    reader.reserve(counts);
    RapidEvents<DataReader> events(reader);
    rapidjson::Reader parser;
    // Texts are checked by the handler, which sends what the parser's own
    // check would refuse, and more, the slow way. The parser recurses no
    // deeper than the handler's nesting limit, which stops it.
    // It stops at the first zero byte, which must be the text's end.
    if (parser.Parse<kFlags | rapidjson::kParseNumbersAsStringsFlag>(stream, events).IsError() || !tookAll())
        return false;
    reader.finish();
    return true;
}

// Whatever the quick parser refused or left undecided: the document parser
// names a fault of syntax, or reads the text leniently.
void readThroughDocument(LocalStore& store, const StoreStart& start, std::string_view text)
{
    Json doc = parseJson(text);
    start.reset(store);
    DataReader reader(store);
    replay(doc, reader);
    reader.finish();
}

// The text must be followed by a zero byte. It is only read, never changed.
void readZeroEnded(LocalStore& store, std::string_view text)
{
    const StoreStart start(store);
    rapidjson::StringStream stream(text.data());
    if (!readQuickly<rapidjson::kParseDefaultFlags>(
            store, start, stream, countRecords(text), [&] { return stream.Tell() == text.size(); }))
        readThroughDocument(store, start, text);
}

// A piece of 128 KB is read out of the page cache about as fast as a larger
// one, and stays in the cache while the parser goes through it.
constexpr size_t kReadPiece = size_t(128) << 10;

}  // namespace

void readDataText(LocalStore& store, const std::string& text) { readZeroEnded(store, text); }

BudgetPtr readSnapshotDocument(const Json& snapshot, const SnapshotChecks& checks, SnapshotFacts& facts)
{
    LocalStore scratch;
    scratch.budget = newBudget();
    if (snapshot.is_object()) {
        DataReader reader(scratch, &checks, &facts);
        replay(snapshot, reader);
        reader.finish();
    }
    return std::experimental::get_underlying(scratch.budget);
}

bool readTextWithSnapshot(std::string_view text, std::string_view name, Json& rest, BudgetPtr& budget,
    const SnapshotChecks& checks, SnapshotFacts& facts)
{
    LocalStore scratch;
    scratch.budget = newBudget();
    {
        DataReader reader(scratch, &checks, &facts);
        reader.reserve(countRecords(text));
        PlacedStream stream(text);
        SnapshotMemberReader members(reader, name, stream);
        RapidEvents<SnapshotMemberReader> events(members);
        rapidjson::GenericReader<rapidjson::UTF8<>, rapidjson::UTF8<>, RaisingAllocator> parser;
        // A std::string_view of a std::string: the zero after it stops the parser.
        if (!parser.Parse<rapidjson::kParseNumbersAsStringsFlag>(stream, events).IsError()
            && stream.Tell() == text.size()) {
            // Made in room taken first: an object that grows copies its
            // documents and frees the copies, which takes memory.
            rest = Json::object();
            auto& kept = static_cast<Json::object_t::Container&>(rest.get_ref<Json::object_t&>());
            kept.reserve(members.members().size());
            for (SnapshotMemberReader::Member& m : members.members()) {
                const size_t colon = text.find(':', m.from);
                kept.emplace_back(std::move(m.key), parseJson(text.substr(colon + 1, m.to - colon - 1)));
            }
            if (!members.found())
                return false;
            reader.finish();
            budget = std::experimental::get_underlying(scratch.budget);
            return true;
        }
    }
    // A text the quick parser refused or left undecided: read whole, its
    // other members moved out and the snapshot emptied where it lies
    // (freeing the document of a large budget whole takes megabytes).
    std::experimental::get_underlying(scratch.budget).reset();
    facts = SnapshotFacts();
    Json whole = parseJson(text);
    if (!whole.is_object()) {
        rest = std::move(whole);
        return false;
    }
    bool object = false;
    try {
        auto& members = static_cast<Json::object_t::Container&>(whole.get_ref<Json::object_t&>());
        rest = Json::object();
        auto& kept = static_cast<Json::object_t::Container&>(rest.get_ref<Json::object_t&>());
        kept.reserve(members.size());
        for (auto& [key, value] : members) {
            if (key != name) {
                kept.emplace_back(key, std::move(value));
                continue;
            }
            object = value.is_object();
            if (object)
                budget = readSnapshotDocument(value, checks, facts);
            dismantleJson(value);
        }
    } catch (...) {
        dismantleJson(whole);
        throw;
    }
    dismantleJson(whole);
    return object;
}

void readDataFile(LocalStore& store, const std::string& path)
{
    FilePieces file(path, kReadPiece);
    const RecordCounts counts = countRecords(file);
    const StoreStart start(store);
    PieceStream stream(file);
    if (readQuickly<rapidjson::kParseDefaultFlags>(store, start, stream, counts, [&] { return stream.atEnd(); }))
        return;
    // Only a text the quick parser would not decide is held whole, and read
    // from the file already open, so that both readings see the same text.
    std::string text;
    for (std::string_view piece; !(piece = file.pieceAt(text.size())).empty();)
        text.append(piece);
    readThroughDocument(store, start, text);
}

namespace {

// Whether a member's rule writes back the very value it was read from: the
// rule's `put` hands its value here to be compared with what was read.
struct WritesBack {
    const StoredScalar& v;
    bool same = false;
    void integer(int64_t x) { same = v.type == StoredScalar::integer && v.i == x; }
    void amount(double x)
    {
        same = v.type == StoredScalar::floating && std::isfinite(x)
            && std::memcmp(&v.d, &x, sizeof x) == 0;  // -0.0 is written as such
    }
    void boolean(bool x) { same = v.type == StoredScalar::boolean && v.b == x; }
    void null() { same = v.type == StoredScalar::null; }
    void text(std::string_view x) { same = v.type == StoredScalar::text && v.s == x; }
    void date(Date d)
    {
        char digits[10];
        same = v.type == StoredScalar::text
            && (isoDigits(d, digits) ? v.s == std::string_view(digits, sizeof digits) : v.s == formatIso(d));
    }
};

using MemberWritesBack = bool (*)(const void* record, const StoredScalar& v);

template <class R, size_t... I>
constexpr std::array<MemberWritesBack, sizeof...(I)> memberWritesBack(std::index_sequence<I...>)
{
    return {[](const void* r, const StoredScalar& v) {
        WritesBack check{v};
        std::get<I>(StoredRecord<R>::fields).rule.put(check, *static_cast<const R*>(r));
        return check.same;
    }...};
}

template <class R>
inline constexpr std::array<MemberWritesBack, kFieldCount<R>> kMemberWritesBack = memberWritesBack<R>(
    std::make_index_sequence<kFieldCount<R>>());

// By RecordKind, as kReadings.
constexpr const MemberWritesBack* kWritesBack[] = {kMemberWritesBack<Account>.data(),
    kMemberWritesBack<Category>.data(), kMemberWritesBack<CustomIcon>.data(), kMemberWritesBack<Transaction>.data(),
    kMemberWritesBack<TransactionAdjustment>.data(), kMemberWritesBack<RunningTotalAdjustment>.data(),
    kMemberWritesBack<User>.data()};
static_assert(std::size(kWritesBack) == std::size(kReadings));

// The record each entity's ops hold, as a kind of the reader's.
constexpr RecordKind kEntityKinds[] = {
    kindTransaction, kindAdjustment, kindAnchor, kindAccount, kindCategory, kindUser};
static_assert(std::size(kEntityKinds) == entityCount && kEntityKinds[entTransaction] == kindTransaction
        && kEntityKinds[entAdjustment] == kindAdjustment && kEntityKinds[entAnchor] == kindAnchor
        && kEntityKinds[entAccount] == kindAccount && kEntityKinds[entCategory] == kindCategory
        && kEntityKinds[entPrefs] == kindUser,
    "every Entity needs its record kind in kEntityKinds (model/store_text_read.cpp), in the entities' order");

// Takes journal.json's events and appends its ops to the journal, each
// op's data read into its record by data.json's rules as it comes. Data
// the record would write back otherwise (see OpRecord) is read again as a
// document from its text, which `documentAt` gives; anything else off the
// form this program writes (a member of the change mistyped, repeated or
// holding an object, data before its entity, text the document parser
// would repair) makes the handler give up, and the text goes to the
// document reader, whose leniency and faults are the rule.
class JournalReader {
public:
    // `textBytes`: the journal's size, which tells whether its records are
    // many enough to be made in blocks.
    JournalReader(OpList& journal, const std::function<size_t()>& tell,
        const std::function<OpData(Entity, size_t, size_t)>& documentAt, size_t textBytes)
        : journal_(journal)
        , tell_(tell)
        , documentAt_(documentAt)
    {
        if (SharedBlocks::worthBlocks(textBytes))
            records_.emplace();
    }

    ~JournalReader()
    {
        if (unknown_)
            dismantleJson(*unknown_);
        if (opUnknown_)
            dismantleJson(*opUnknown_);
    }

    JournalReader(const JournalReader&) = delete;
    JournalReader& operator=(const JournalReader&) = delete;

    bool startObject() { return open(true); }
    bool startArray() { return open(false); }

    bool end()
    {
        --depth_;
        const Frame f = frames_.back();
        frames_.pop_back();
        if (f == inOp)
            endOp();
        else if (f == inData)
            endData();
        return true;
    }

    bool key(std::string_view k)
    {
        if (frames_.empty())
            return false;
        switch (frames_.back()) {
        case inOp: {
            const int at = keyIndex(kOpKeys, k, opKey_);
            if (at >= 0) {
                if (opSeen_ & (1u << at))
                    return false;
                opSeen_ |= 1u << at;
                opKey_ = at;
                if (at == opData)
                    dataFrom_ = tell_();
                return true;
            }
            if (!checkText(k))
                return false;
            key_.assign(k);
            opKey_ = -1;
            return !opUnknown_ || !opUnknown_->contains(key_);
        }
        case inData:
            if (!checkText(k))
                return false;
            if (!exact_)
                return true;
            recordKey_ = keyIndex(kReadings[kind_].names, k, lastKey_);
            if (recordKey_ < 0)
                key_.assign(k);
            return true;
        default:
            return checkText(k);
        }
    }

    bool scalar(const StoredScalar& v)
    {
        if (frames_.empty() || (v.type == StoredScalar::text && !checkText(v.s)))
            return false;
        switch (frames_.back()) {
        case inOp:
            return opScalar(v);
        case inData:
            if (exact_)
                dataScalar(v);
            return true;
        case inNested:
            return true;
        default:  // a journal or a change that is not of this program's form
            return false;
        }
    }

private:
    static constexpr int kMaxDepth = 512;  // the document parser's limit
    enum Frame : uint8_t { inJournal, inOp, inData, inNested };
    // The members of a change by their place in kOpKeys.
    enum OpMember : int { opSeq, opKind, opEntity, opId, opData, opAt };

    bool open(bool object)
    {
        if (++depth_ > kMaxDepth)
            return false;
        if (frames_.empty()) {
            if (object)
                return false;
            frames_.push_back(inJournal);
            return true;
        }
        switch (frames_.back()) {
        case inJournal:
            if (!object)
                return false;
            frames_.push_back(inOp);
            op_ = JournalOp();
            opSeen_ = 0;
            opKey_ = -1;
            opUnknown_.reset();
            return true;
        case inOp:
            // Only the data holds an object, and it is read by its entity.
            if (!object || opKey_ != opData || !(opSeen_ & (1u << opEntity)))
                return false;
            beginData();
            return true;
        case inData:
            exact_ = false;
            frames_.push_back(inNested);
            return true;
        case inNested:
            frames_.push_back(inNested);
            return true;
        }
        return false;
    }

    bool opScalar(const StoredScalar& v)
    {
        switch (opKey_) {
        case opSeq:
            if (v.type != StoredScalar::integer || v.i < std::numeric_limits<int32_t>::min()
                || v.i > std::numeric_limits<int32_t>::max())
                return false;
            op_.seq = int32_t(v.i);
            return true;
        case opKind:
        case opEntity: {
            if (v.type != StoredScalar::text)
                return false;
            if (opKey_ == opKind) {
                std::optional<OpKind> kind = opKindNamed(v.s);
                if (kind)
                    op_.op = *kind;
                return kind.has_value();
            }
            std::optional<Entity> entity = entityNamed(v.s);
            if (entity)
                op_.entity = *entity;
            return entity.has_value();
        }
        case opId:
            if (v.type != StoredScalar::integer)
                return false;
            op_.id = v.i;
            return true;
        case opData:
            return v.type == StoredScalar::null;
        case opAt:
            if (!v.isNumber())
                return false;
            op_.at = v.asFloat();
            return true;
        default:
            if (!opUnknown_)
                opUnknown_ = Json::object();
            (*opUnknown_)[key_] = v.toJson();
            return true;
        }
    }

    void endOp()
    {
        if (opUnknown_) {
            op_.unknown_members = std::make_shared<const Json>(std::move(*opUnknown_));
            opUnknown_.reset();
        }
        journal_.push_back(std::move(op_));
    }

    void beginData()
    {
        frames_.push_back(inData);
        kind_ = kEntityKinds[op_.entity];
        exact_ = true;
        lastKey_ = -1;
        seen_ = 0;
        unknown_.reset();
        switch (op_.entity) {
        case entTransaction:
            record_ = &data_.emplace<Transaction>();
            break;
        case entAdjustment:
            record_ = &data_.emplace<TransactionAdjustment>();
            break;
        case entAnchor:
            record_ = &data_.emplace<RunningTotalAdjustment>();
            break;
        case entAccount:
            record_ = &data_.emplace<Account>();
            break;
        case entCategory:
            record_ = &data_.emplace<Category>();
            break;
        case entPrefs:
            record_ = &data_.emplace<User>();
            break;
        case entityCount:
            break;
        }
    }

    // Members in the table's order, each written back as it came, and those
    // kept unknown after them, as the record's writer puts them.
    void dataScalar(const StoredScalar& v)
    {
        const int k = recordKey_;
        const uint32_t all = (uint32_t(1) << kReadings[kind_].names.size()) - 1;
        if (k < 0) {
            if (seen_ != all || (unknown_ && unknown_->contains(key_))) {
                exact_ = false;
                return;
            }
            if (!unknown_)
                unknown_ = Json::object();
            (*unknown_)[key_] = v.toJson();
            return;
        }
        if (k != lastKey_ + 1 || (seen_ & (1u << k))) {
            exact_ = false;
            return;
        }
        seen_ |= 1u << k;
        lastKey_ = k;
        if (v.type != StoredScalar::null)
            kReadings[kind_].read[k](record_, v);
        exact_ = kWritesBack[kind_][k](record_, v);
    }

    void endData()
    {
        const uint32_t all = (uint32_t(1) << kReadings[kind_].names.size()) - 1;
        exact_ = exact_ && seen_ == all;
        JsonPtr unknown = unknown_ ? std::make_shared<const Json>(std::move(*unknown_)) : nullptr;
        unknown_.reset();
        if (exact_ && !kReadings[kind_].finish(record_, std::move(unknown)))
            op_.data = OpData::of(std::move(data_), records_ ? &*records_ : nullptr);
        else
            op_.data = documentAt_(op_.entity, dataFrom_, tell_());
        record_ = nullptr;
    }

    OpList& journal_;
    const std::function<size_t()>& tell_;
    const std::function<OpData(Entity, size_t, size_t)>& documentAt_;
    std::vector<Frame> frames_;
    int depth_ = 0;
    std::string key_;

    JournalOp op_;
    uint32_t opSeen_ = 0;
    int opKey_ = -1;  // the member of the change being read, -1 for one kept unknown
    std::optional<Json> opUnknown_;
    size_t dataFrom_ = 0;  // just past the key of the data

    RecordKind kind_ = kindTransaction;
    OpRecord data_;
    std::optional<SharedBlocks> records_;  // where each op's record is made, if not one by one
    void* record_ = nullptr;               // the record in data_
    bool exact_ = true;                    // the data read so far is written back as it came
    int lastKey_ = -1;
    int recordKey_ = -1;
    uint32_t seen_ = 0;
    std::optional<Json> unknown_;
};

// The ops of a journal's text, read as the document reader reads them;
// `text` gives the text from an offset to another.
void readJournalThroughDocument(LocalStore& store, std::string_view text)
{
    store.journal.clear();
    readJournalDocument(store, parseJson(text));
}

// A change's data from its value's text.
OpData dataFromValue(Entity entity, std::string_view value)
{
    Json doc = parseJson(value);
    DismantleOnThrow held(doc);
    return opDataFromJson(entity, doc);
}

// A change's data from the text after its key: the colon, then the value.
OpData dataFromText(Entity entity, std::string_view text)
{
    const size_t colon = text.find(':');
    return dataFromValue(entity, text.substr(colon + 1));
}

// journal.json as this program writes it, read straight from its bytes.
// The writer puts an op's members, and its record's, in the order of their
// tables with nothing between them, so each member's name is a known text
// to compare rather than a key to parse and look up, and each value is
// read once where it lies, into the record made where it stays. Data not
// of that form (a member out of order or kept unknown, an escape in a
// text, data that is no object) is read from its text as a document, as
// the event reader reads it; anything else off the form (a blank, a
// member of the change mistyped or unknown, a text that is not UTF-8, a
// fault of syntax) stops the scan, and the text goes to the event reader,
// whose rules and faults are the rule.
//
// The text comes in windows, each followed by a zero: an op cut by a
// window's end is read again from its start in the next.
class JournalScan {
public:
    explicit JournalScan(size_t textBytes)
    {
        if (SharedBlocks::worthBlocks(textBytes))
            records_.emplace();
    }

    // `windowAt(offset, least)` gives the text from offset on, at least
    // `least` bytes of it unless it ends first, and whether it reaches the
    // end. Gives false when the text is not of this program's form; the
    // journal then holds what was read before.
    template <class WindowAt>
    bool read(OpList& journal, WindowAt&& windowAt)
    {
        size_t offset = 0, least = 0;
        bool first = true;
        for (;;) {
            const auto [window, last] = windowAt(offset, least);
            begin_ = p_ = reach_ = window.data();
            end_ = window.data() + window.size();
            last_ = last;
            least = 0;
            for (;;) {
                const char* const from = item_ = reach_ = p_;
                JournalOp op;
                Step step = first ? opening() : item(op);
                if (step == Step::more && last_)
                    step = Step::off;
                if (step == Step::off)
                    return false;
                if (step == Step::more) {
                    // Read again from the item's start, in a window twice
                    // the size when it began this one.
                    if (from == begin_)
                        least = 2 * size_t(end_ - begin_) + kSlack;
                    offset += size_t(from - begin_);
                    break;
                }
                if (!first)
                    journal.push_back(std::move(op));
                first = false;
                if (step == Step::ended)
                    return true;
            }
        }
    }

private:
    enum class Step : uint8_t { read, ended, more, off };
    // Within this many bytes of a window's end, a fault may be the window's
    // cut: the item is read again in a window that begins with it.
    static constexpr size_t kSlack = 64;
    static constexpr int kMaxDepth = 64;  // the deepest data skipped here

    // The item did not go on as this program writes it. Unless the window
    // reaches the text's end, it may only have been cut short: read again
    // when it did not begin the window, or when the fault lies near its end.
    Step fault() const
    {
        return !last_ && (item_ != begin_ || size_t(end_ - std::max(p_, reach_)) < kSlack) ? Step::more : Step::off;
    }

    // A text known here, compared at its known length.
    template <size_t N>
    bool literal(const char (&text)[N])
    {
        constexpr size_t n = N - 1;
        if (size_t(end_ - p_) < n) {
            reach_ = end_;
            return false;
        }
        if (std::memcmp(p_, text, n) != 0)
            return false;
        p_ += n;
        return true;
    }

    // `,"name":` (`{"name":` for a record's first member).
    bool memberKey(char before, std::string_view name)
    {
        if (size_t(end_ - p_) < name.size() + 4) {
            reach_ = end_;
            return false;
        }
        if (p_[0] != before || p_[1] != '"' || !sameName(std::string_view(p_ + 2, name.size()), name)
            || p_[name.size() + 2] != '"' || p_[name.size() + 3] != ':')
            return false;
        p_ += name.size() + 4;
        return true;
    }

    // The list's opening, and its end when it holds no op.
    Step opening()
    {
        if (!literal("["))
            return fault();
        if (*p_ != ']')
            return Step::read;
        ++p_;
        return ended();
    }

    // What follows the list's end must be the text's end.
    Step ended()
    {
        if (p_ != end_)
            return Step::off;
        return last_ ? Step::ended : Step::more;
    }

    // An op and the comma or the list's end after it.
    Step item(JournalOp& op)
    {
        StoredScalar v;
        if (!literal("{\"seq\":") || !number(v) || v.type != StoredScalar::integer
            || v.i < std::numeric_limits<int32_t>::min() || v.i > std::numeric_limits<int32_t>::max())
            return fault();
        op.seq = int32_t(v.i);
        // A kind or an entity by its name; one unknown goes to the event
        // reader, which names it.
        auto named = [&](auto lookup, auto& out) {
            std::string_view name;
            if (!plainText(name))
                return fault();
            const auto known = lookup(name);
            if (!known)
                return Step::off;
            out = *known;
            return Step::read;
        };
        if (!literal(",\"op\":"))
            return fault();
        if (const Step step = named(opKindNamed, op.op); step != Step::read)
            return step;
        if (!literal(",\"entity\":"))
            return fault();
        if (const Step step = named(entityNamed, op.entity); step != Step::read)
            return step;
        if (!literal(",\"id\":") || !number(v) || v.type != StoredScalar::integer)
            return fault();
        op.id = v.i;
        if (!literal(",\"data\":"))
            return fault();
        if (const Step step = data(op); step != Step::read)
            return step;
        if (!literal(",\"at\":") || !number(v) || !literal("}"))
            return fault();
        op.at = v.asFloat();
        if (*p_ == ',') {
            ++p_;
            return Step::read;
        }
        if (*p_ == ']') {
            ++p_;
            return ended();
        }
        return fault();
    }

    Step data(JournalOp& op)
    {
        const char* const from = p_;
        if (literal("null"))
            return Step::read;
        if (*p_ == '{' && kRecords[op.entity](*this, op))
            return Step::read;
        // Read as a document from its text, as the event reader reads it.
        // A value cut by the window's end ends at its zero.
        p_ = from;
        if (!skipValue() || p_ == end_)
            return fault();
        try {
            op.data = dataFromValue(op.entity, std::string_view(from, size_t(p_ - from)));
        } catch (const std::bad_alloc&) {
            throw;
        } catch (const std::exception&) {
            return Step::off;  // the event reader names the fault
        }
        return Step::read;
    }

    // The record, when the data holds each of its members in the table's
    // order, each a plain value written back as it came, and nothing else.
    template <class R>
    bool record(JournalOp& op)
    {
        std::shared_ptr<R> r = records_ ? makeSharedIn<R>(*records_) : std::make_shared<R>();
        bool exact = true;
        char before = '{';
        forEachField<R>([&](const auto& field) {
            if (!exact)
                return;
            StoredScalar v;
            if (!memberKey(before, field.name) || !scalar(v)) {
                exact = false;
                return;
            }
            before = ',';
            if (v.type != StoredScalar::null)
                field.rule.read(*r, v);
            WritesBack check{v};
            field.rule.put(check, *r);
            exact = check.same;
        });
        if (!exact || !literal("}") || StoredRecord<R>::settle(*r))
            return false;
        op.data = OpData::sharing<R>(std::move(r));
        return true;
    }

    // The reading of each entity's record, by Entity.
    template <class R>
    static bool readRecord(JournalScan& scan, JournalOp& op)
    {
        return scan.record<R>(op);
    }
    static constexpr bool (*kRecords[])(JournalScan&, JournalOp&) = {readRecord<Transaction>,
        readRecord<TransactionAdjustment>, readRecord<RunningTotalAdjustment>, readRecord<Account>,
        readRecord<Category>, readRecord<User>};
    static_assert(std::size(kRecords) == entityCount,
        "every Entity needs its record's reading in kRecords (model/store_text_read.cpp), in the entities' order");

    // A value that is no object or list; false for one, and for a text
    // with an escape, which the document reader reads.
    bool scalar(StoredScalar& v)
    {
        switch (*p_) {
        case '"':
            v.type = StoredScalar::text;
            return plainText(v.s);
        case 'n':
            return literal("null");
        case 't':
        case 'f':
            v.type = StoredScalar::boolean;
            v.b = *p_ == 't';
            return v.b ? literal("true") : literal("false");
        default:
            return number(v);
        }
    }

    // A text of no escape or control character, in UTF-8 (the document
    // reader would mend one that is not).
    bool plainText(std::string_view& text)
    {
        if (*p_ != '"')
            return false;
        const char* const from = p_ + 1;
        const char* const to = plainRunEnd(from, end_);
        reach_ = std::max(reach_, to);
        if (*to != '"')
            return false;
        text = std::string_view(from, size_t(to - from));
        if (!checkText(text))
            return false;
        p_ = to + 1;
        return true;
    }

    // A number as JSON writes it, classed as numberScalar classes it.
    bool number(StoredScalar& v)
    {
        v = StoredScalar();
        const char* q = p_;
        const bool negative = *q == '-';
        q += negative;
        const char* const digits = q;
        if (*q == '0')
            ++q;
        else if (isAsciiDigit(*q))
            while (isAsciiDigit(*q))
                ++q;
        else
            return false;
        const size_t count = size_t(q - digits);
        bool whole = true;
        if (*q == '.') {
            if (!isAsciiDigit(*++q))
                return false;
            while (isAsciiDigit(*q))
                ++q;
            whole = false;
        }
        if (*q == 'e' || *q == 'E') {
            q += q[1] == '+' || q[1] == '-' ? 2 : 1;
            if (!isAsciiDigit(*q))
                return false;
            while (isAsciiDigit(*q))
                ++q;
            whole = false;
        }
        reach_ = std::max(reach_, q);
        const std::string_view text(p_, size_t(q - p_));
        if (!whole) {
            v.type = StoredScalar::floating;
            v.d = decimalToDouble(text);
        } else if (count <= 18) {
            int64_t x = 0;
            for (const char* d = digits; d < digits + count; ++d)
                x = x * 10 + (*d - '0');
            v.type = StoredScalar::integer;
            v.i = negative ? -x : x;
        } else {
            v = numberScalar(text);
        }
        p_ = q;
        return true;
    }

    // Passes over a value of any kind without reading it: a fault of its
    // syntax is the document reader's to find.
    bool skipValue()
    {
        int depth = 0;
        do {
            switch (*p_) {
            case '"':
                for (++p_;;) {
                    p_ = plainRunEnd(p_, end_);
                    if (*p_ == '"')
                        break;
                    if (*p_ != '\\' || end_ - p_ < 2)
                        return false;
                    p_ += 2;
                }
                ++p_;
                break;
            case '{':
            case '[':
                if (++depth > kMaxDepth)
                    return false;
                ++p_;
                break;
            case '}':
            case ']':
                if (--depth < 0)
                    return false;
                ++p_;
                break;
            case '\0':
                return false;
            default:
                ++p_;
            }
        } while (depth > 0 || (*p_ != ',' && *p_ != '}' && *p_ != ']' && *p_ != '\0'));
        return true;
    }

    std::optional<SharedBlocks> records_;  // where the records are made, if not one by one
    const char* begin_ = nullptr;
    const char* item_ = nullptr;   // where the item being read began
    const char* reach_ = nullptr;  // the furthest byte of it looked at
    const char* p_ = nullptr;
    const char* end_ = nullptr;
    bool last_ = false;
};

}  // namespace

void readJournalDocument(LocalStore& store, const Json& doc)
{
    if (!doc.is_array())
        throw StoreShapeError("journal.json", "its top level is not a list of changes");
    for (const auto& item : doc) {
        if (!item.is_object())
            throw StoreShapeError("journal.json", "a change is not an object");
        store.journal.push_back(opFromJson(item));
    }
}

void readJournalText(LocalStore& store, const std::string& text)
{
    store.journal.clear();
    if (JournalScan(text.size()).read(store.journal, [&](size_t offset, size_t) {
            return std::pair(std::string_view(text).substr(offset), true);
        }))
        return;
    PlacedStream stream(text);
    const std::function<size_t()> tell = [&] { return stream.Tell(); };
    const std::function<OpData(Entity, size_t, size_t)> documentAt = [&](Entity entity, size_t from, size_t to) {
        return dataFromText(entity, std::string_view(text).substr(from, to - from));
    };
    store.journal.clear();
    JournalReader reader(store.journal, tell, documentAt, text.size());
    RapidEvents<JournalReader> events(reader);
    rapidjson::GenericReader<rapidjson::UTF8<>, rapidjson::UTF8<>, RaisingAllocator> parser;
    if (parser.Parse<rapidjson::kParseNumbersAsStringsFlag>(stream, events).IsError() || stream.Tell() != text.size())
        readJournalThroughDocument(store, text);
}

void readJournalFile(LocalStore& store, const std::string& path)
{
    FilePieces file(path, kReadPiece);
    std::error_code ec;
    const size_t bytes = size_t(std::filesystem::file_size(path, ec));
    store.journal.clear();
    {
        // A window longer than a piece is gathered here.
        std::string gathered;
        auto windowAt = [&](size_t offset, size_t least) {
            if (least <= file.pieceBytes()) {
                const std::string_view piece = file.pieceAt(offset);
                return std::pair(piece, piece.size() < file.pieceBytes());
            }
            gathered.clear();
            bool last = false;
            while (!last && gathered.size() < least) {
                const std::string_view piece = file.pieceAt(offset + gathered.size());
                gathered.append(piece);
                last = piece.size() < file.pieceBytes();
            }
            return std::pair(std::string_view(gathered), last);
        };
        if (JournalScan(ec ? 0 : bytes).read(store.journal, windowAt))
            return;
    }
    store.journal.clear();
    PieceStream stream(file);
    auto textAt = [&](size_t from, size_t to) {
        std::string text;
        while (from + text.size() < to) {
            const std::string_view piece = file.pieceAt(from + text.size());
            if (piece.empty())
                break;
            text.append(piece.substr(0, std::min(piece.size(), to - from - text.size())));
        }
        return text;
    };
    const std::function<size_t()> tell = [&] { return stream.Tell(); };
    const std::function<OpData(Entity, size_t, size_t)> documentAt = [&](Entity entity, size_t from, size_t to) {
        OpData data = dataFromText(entity, textAt(from, to));
        stream.reload();
        return data;
    };
    {
        JournalReader reader(store.journal, tell, documentAt, ec ? 0 : bytes);
        RapidEvents<JournalReader> events(reader);
        rapidjson::Reader parser;
        if (!parser.Parse<rapidjson::kParseNumbersAsStringsFlag>(stream, events).IsError() && stream.atEnd())
            return;
    }
    // Read again from the file already open, so that both readings see the
    // same text.
    readJournalThroughDocument(store, textAt(0, SIZE_MAX));
}

}  // namespace qm
