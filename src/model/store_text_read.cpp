#include "core/ascii.h"
#include "core/files.h"
#include "core/json.h"
#include "core/large_allocator.h"
#include "core/shared_blocks.h"
#include "model/budget_json.h"
#include "model/money.h"
#include "model/record_fields.h"
#include "model/store_text_internal.h"
#include "model/store_text_lexing.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <limits>
#include <optional>
#include <unordered_set>
#include <utility>

namespace qm {

using namespace store_text;

namespace {

constexpr int kListCount = kindUser;  // the kinds before it come in lists
// data.json names the lists and the preferences in the order of the kinds,
// and "meta" after them.
constexpr int kMetaAt = kindUser + 1;
static_assert(kDataKeys[kindAccount] == "accounts" && kDataKeys[kindCategory] == "categories"
    && kDataKeys[kindIcon] == "icons" && kDataKeys[kindTransaction] == "transactions"
    && kDataKeys[kindAdjustment] == "transaction_adjustments" && kDataKeys[kindAnchor] == "running_total_adjustments"
    && kDataKeys[kindUser] == "user" && kDataKeys[kMetaAt] == "meta");
static_assert(kListCount == SnapshotFacts::kLists && std::size(SnapshotChecks{}.member) == kindUser + 1);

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
            JsonNode& obj = *captures_.back();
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
            if (std::optional<int32_t> mark = sentMarkOf(v))
                store_.sent_up_to = *mark;
            break;
        case metaMergedDevice:
            v.textInto(store_.merged_device);
        }
        return true;
    }

    // A member kept unknown that holds an object or a list is built as a
    // document into its owner.
    void startCapture(JsonNode* owner, bool object)
    {
        frames_.push_back(inCapture);
        captures_.clear();
        captureOwner_ = owner;
        captureOwnerKey_ = std::string(key_);
        captureRoot_ = object ? Json::object() : Json::array();
        captures_.push_back(&captureRoot_);
    }

    JsonNode* captureSlot(Json value)
    {
        JsonNode& parent = *captures_.back();
        if (parent.is_array())
            appendItem(parent, value);
        else
            setMember(parent, captureKey_, value);  // a key new to it
        return &parent.back();
    }

    bool captureStart(Json value)
    {
        JsonNode* child = captureSlot(std::move(value));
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

    JsonNode* captureOwner_ = nullptr;
    std::string captureOwnerKey_;
    std::string captureKey_;
    Json captureRoot_;
    std::vector<JsonNode*> captures_;

    bool shapeTop_ = false;
    std::string shapeFaults_[kListCount];
    std::string userShape_;
    std::string newerFaults_[kListCount + 1];
    std::string metaNewer_;
    bool seqOutOfRange_ = false;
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
// The same events from a document the slow path parsed.
void replay(const JsonNode& node, DataReader& r)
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
        for (const JsonNode& item : node)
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
}  // namespace
}  // namespace qm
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
    QuickParser parser;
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

}  // namespace

void readDataText(LocalStore& store, const std::string& text) { readZeroEnded(store, text); }

BudgetPtr readSnapshotDocument(const JsonNode& snapshot, const SnapshotChecks& checks, SnapshotFacts& facts)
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
        QuickParser parser;
        // A std::string_view of a std::string: the zero after it stops the parser.
        if (!parser.Parse<rapidjson::kParseNumbersAsStringsFlag>(stream, events).IsError()
            && stream.Tell() == text.size()) {
            rest = Json::object();
            reserveMembers(rest, members.members().size());
            for (SnapshotMemberReader::Member& m : members.members()) {
                const size_t colon = text.find(':', m.from);
                addMember(rest, m.key, parseJson(text.substr(colon + 1, m.to - colon - 1)));
            }
            if (!members.found())
                return false;
            reader.finish();
            budget = std::experimental::get_underlying(scratch.budget);
            return true;
        }
    }
    // A text the quick parser refused or left undecided: read whole, its
    // other members moved out and the snapshot emptied where it lies once
    // read, rather than held on to beside the budget made of it.
    std::experimental::get_underlying(scratch.budget).reset();
    facts = SnapshotFacts();
    Json whole = parseJson(text);
    if (!whole.is_object()) {
        rest = std::move(whole);
        return false;
    }
    bool object = false;
    rest = Json::object();
    reserveMembers(rest, whole.size());
    for (auto it = whole.begin(); it != whole.end(); ++it) {
        JsonNode& value = it.value();
        if (it.key() != name) {
            addMember(rest, it.key(), Json(std::move(value)));
            continue;
        }
        object = value.is_object();
        if (object)
            budget = readSnapshotDocument(value, checks, facts);
        dismantleJson(value);
    }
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
}  // namespace qm
