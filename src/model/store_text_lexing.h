#pragma once
// What the quick readers of data.json and journal.json share: the parser's
// streams and handler, the readings of each kind of record by its table, and
// the scans of names, texts and numbers both make where they lie.
#include "core/decimal.h"
#include "core/files.h"
#include "core/utf8.h"
#include "model/record_fields.h"
#include "model/stored_scalar.h"

// The parser's own vector scans (RAPIDJSON_SSE2) stay off: they start each
// string byte by byte up to an aligned block and measured slower on the
// short strings of a budget.
#include <rapidjson/reader.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <limits>
#include <new>
#include <optional>
#include <span>
#include <string_view>

// Kept in a namespace of their own: the names are short and the two readers
// are their only users.
namespace qm::store_text {

// A number as the parser hands it over, classed as the document parser
// classes it.
inline StoredScalar numberScalar(std::string_view text)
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

// Only a mark of ops actually sent counts; anything else reads as none.
inline std::optional<int32_t> sentMarkOf(const StoredScalar& v)
{
    if (v.isInteger() && v.asInt() > 0 && v.asInt() <= std::numeric_limits<int32_t>::max())
        return int32_t(v.asInt());
    return std::nullopt;
}

// The kinds of record the files hold, in the order data.json names their
// lists (which its reader checks).
enum RecordKind : uint8_t {
    kindAccount,
    kindCategory,
    kindIcon,
    kindTransaction,
    kindAdjustment,
    kindAnchor,
    kindUser
};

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
inline constexpr RecordReading kReadings[] = {readingOf<Account>(), readingOf<Category>(), readingOf<CustomIcon>(),
    readingOf<Transaction>(), readingOf<TransactionAdjustment>(), readingOf<RunningTotalAdjustment>(),
    readingOf<User>()};
static_assert(std::size(kReadings) == kindUser + 1 && kReadings[kindAccount].name == StoredRecord<Account>::name
    && kReadings[kindCategory].name == StoredRecord<Category>::name
    && kReadings[kindIcon].name == StoredRecord<CustomIcon>::name
    && kReadings[kindTransaction].name == StoredRecord<Transaction>::name
    && kReadings[kindAdjustment].name == StoredRecord<TransactionAdjustment>::name
    && kReadings[kindAnchor].name == StoredRecord<RunningTotalAdjustment>::name
    && kReadings[kindUser].name == StoredRecord<User>::name);

// Member names are short: compared a word at a time here rather than by a
// call of memcmp for each.
inline bool sameName(std::string_view a, std::string_view b)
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
inline int keyIndex(std::span<const std::string_view> names, std::string_view key, int after)
{
    const int n = int(names.size());
    if (after + 1 < n && sameName(names[size_t(after + 1)], key))
        return after + 1;
    for (int k = 0; k < n; ++k)
        if (sameName(names[size_t(k)], key))
            return k;
    return -1;
}

// Texts the quick parser let through that the document parser would
// repair: those go the slow way.
inline bool checkText(std::string_view s)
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

// Where the run of plain text characters from p on ends (none a quote, a
// backslash or a control character), at `end` at the latest; sixteen bytes
// at a time, none read past `end`.
inline const char* plainRunEnd(const char* p, const char* end)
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

// The parser's own stack, which holds each text while it is read. The C
// library's allocator that rapidjson offers hands on a null when a block
// cannot grow, and the parser then writes through it: this one takes its
// blocks from operator new, as every other allocation does, so that memory
// running out raises bad_alloc and meets the same catch.
struct RaisingAllocator {
    static constexpr bool kNeedFree = true;
    void* Malloc(size_t size) { return size == 0 ? nullptr : ::operator new(size); }
    void* Realloc(void* block, size_t size, size_t newSize)
    {
        if (newSize == 0) {
            ::operator delete(block);
            return nullptr;
        }
        // The stack grows by half again each time: copying it costs no more
        // than the copies of its texts did.
        void* grown = ::operator new(newSize);
        if (block) {
            std::memcpy(grown, block, std::min(size, newSize));
            ::operator delete(block);
        }
        return grown;
    }
    static void Free(void* block) { ::operator delete(block); }
};

// The one parser every reader of the files and replies takes.
using QuickParser = rapidjson::GenericReader<rapidjson::UTF8<>, rapidjson::UTF8<>, RaisingAllocator>;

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

// A piece of 128 KB is read out of the page cache about as fast as a larger
// one, and stays in the cache while the parser goes through it.
inline constexpr size_t kReadPiece = size_t(128) << 10;

}  // namespace qm::store_text

// The parser copies a text character by character, with several tests for
// each: the plain run of a piece is found sixteen bytes at a time and copied
// at once instead (a budget's texts are mostly short and plain).
template <>
template <>
inline void rapidjson::GenericReader<rapidjson::UTF8<>, rapidjson::UTF8<>,
    qm::store_text::RaisingAllocator>::ScanCopyUnescapedString(qm::store_text::PieceStream& is, StackStream<char>& os)
{
    qm::store_text::copyPlainRun(is, os);
}

// The same for a sync's reply, read whole.
template <>
template <>
inline void rapidjson::GenericReader<rapidjson::UTF8<>, rapidjson::UTF8<>,
    qm::store_text::RaisingAllocator>::ScanCopyUnescapedString(qm::store_text::PlacedStream& is, StackStream<char>& os)
{
    qm::store_text::copyPlainRun(is, os);
}
