#include "core/json.h"
#include "core/shared_blocks.h"
#include "model/budget_json.h"
#include "model/journal.h"
#include "model/record_fields.h"
#include "model/store_text_internal.h"
#include "model/store_text_lexing.h"

#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <limits>
#include <optional>

namespace qm {

using namespace store_text;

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
    "every Entity needs its record kind in kEntityKinds (model/journal_text_read.cpp), in the entities' order");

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
            setMember(*opUnknown_, key_, v.toJson());
            return true;
        }
    }

    void endOp()
    {
        if (opUnknown_) {
            op_.unknown_members = sharedJson(std::move(*opUnknown_));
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
            setMember(*unknown_, key_, v.toJson());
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
        JsonPtr unknown = unknown_ ? sharedJson(std::move(*unknown_)) : nullptr;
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
OpData dataFromValue(Entity entity, std::string_view value) { return opDataFromJson(entity, parseJson(value)); }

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
        "every Entity needs its record's reading in kRecords (model/journal_text_read.cpp), in the entities' order");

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

void readJournalDocument(LocalStore& store, const JsonNode& doc)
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
    QuickParser parser;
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
        QuickParser parser;
        if (!parser.Parse<rapidjson::kParseNumbersAsStringsFlag>(stream, events).IsError() && stream.atEnd())
            return;
    }
    // Read again from the file already open, so that both readings see the
    // same text.
    readJournalThroughDocument(store, textAt(0, SIZE_MAX));
}

}  // namespace qm
