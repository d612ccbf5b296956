// data.json's sent mark, read alone where the budget could not be opened
// (for want of memory, most often): a scan of the text in pieces that keeps
// no text of it, so that it needs the file's buffer and nothing more however
// long the texts the budget holds. It decides what the whole reading
// (readDataFile) would: the text is JSON as the document parser takes it, a
// repeated member counts by its last value, and the mark is read by the
// rules of DataReader.
#include "core/ascii.h"
#include "core/files.h"
#include "core/json_escape.h"
#include "model/store_text_internal.h"
#include "model/store_text_lexing.h"

#include <cstring>
#include <optional>
#include <string_view>

namespace qm {

using namespace store_text;

namespace {

constexpr int kMaxDepth = 512;  // the document parser's limit
constexpr std::string_view kMeta = kDataKeys[kindUser + 1];
static_assert(kMeta == "meta");

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// The first bytes of a member's name as it decodes, enough to tell the two
// names the mark lies under; any other name, however long, is just other.
class Name {
public:
    void add(const char* from, const char* to)
    {
        if (other_)
            return;
        const size_t n = size_t(to - from);
        if (n > sizeof(bytes_) - size_) {
            other_ = true;
            return;
        }
        std::memcpy(bytes_ + size_, from, n);
        size_ += n;
    }
    // A character written as an escape: only one that is ASCII can be part
    // of the names looked for.
    void addEscaped(uint32_t codePoint)
    {
        const char c = char(codePoint);
        if (codePoint >= 0x80)
            other_ = true;
        else
            add(&c, &c + 1);
    }
    bool is(std::string_view name) const { return !other_ && std::string_view(bytes_, size_) == name; }

private:
    char bytes_[16];
    size_t size_ = 0;
    bool other_ = false;
};

// The mark as the last of its members says: `known` is false where that one
// holds a list or an object, which the whole reading refuses as a newer
// version's.
struct Mark {
    int32_t value = 0;
    bool known = true;
};

class MarkScanner {
public:
    explicit MarkScanner(FilePieces& file)
        : file_(file)
    {
    }

    std::optional<int32_t> read()
    {
        skipBlanks();
        // A top level of another kind is no budget: the whole reading refuses it.
        if (!take('{'))
            return std::nullopt;
        Mark mark;
        skipBlanks();
        if (!take('}')) {
            do {
                Name name;
                if (!memberName(&name))
                    return std::nullopt;
                if (name.is(kMeta) ? !readMeta(mark) : !skipValue(1))
                    return std::nullopt;
                skipBlanks();
            } while (take(','));
            if (!take('}'))
                return std::nullopt;
        }
        skipBlanks();
        if (more() || !mark.known)
            return std::nullopt;
        return mark.value;
    }

private:
    // Whether a byte is left, reading the next piece once this one is passed.
    bool more()
    {
        if (at_ != end_)
            return true;
        if (last_)
            return false;
        const std::string_view piece = file_.pieceAt(next_);
        at_ = piece.data();
        end_ = at_ + piece.size();
        next_ += piece.size();
        last_ = piece.size() < file_.pieceBytes();
        return at_ != end_;
    }

    bool take(char c)
    {
        if (!more() || *at_ != c)
            return false;
        ++at_;
        return true;
    }

    bool word(std::string_view w)
    {
        for (char c : w)
            if (!take(c))
                return false;
        return true;
    }

    void skipBlanks()
    {
        while (more() && isBlank(*at_))
            ++at_;
    }

    // Passes a text whose opening quote was taken, escapes checked as the
    // document parser checks them; ill-formed UTF-8 passes, as it reads as
    // U+FFFD there. Only a name's first bytes are kept.
    bool skipText(Name* name)
    {
        for (;;) {
            if (!more())
                return false;
            const char* stop = plainRunEnd(at_, end_);
            if (name)
                name->add(at_, stop);
            at_ = stop;
            if (at_ == end_)
                continue;
            const char c = *at_++;
            if (c == '"')
                return true;
            if (c != '\\')
                return false;  // a control character
            char escape[6] = {'\\'};
            size_t n = 1;
            if (!more())
                return false;
            escape[n++] = *at_++;
            // A surrogate is read alone: whether a pair is one escape or two,
            // each half is as valid, and neither is ASCII.
            while (escape[1] == 'u' && n < sizeof(escape) && more())
                escape[n++] = *at_++;
            const std::optional<JsonEscape> e = readJsonEscape({escape, n}, 0);
            if (!e)
                return false;
            if (name)
                name->addEscaped(e->codePoint);
        }
    }

    // A member's name and the colon after it, and the blanks up to its value.
    bool memberName(Name* name)
    {
        skipBlanks();
        if (!take('"') || !skipText(name))
            return false;
        skipBlanks();
        if (!take(':'))
            return false;
        skipBlanks();
        return true;
    }

    // Passes a number, its text kept in `text` (of `size` bytes) when it is
    // short enough: a longer one is no integer the mark can hold, as JSON
    // writes no zero before an integer's first digit.
    bool skipNumber(char* text, size_t& size, size_t room)
    {
        auto keep = [&] {
            if (size < room)
                text[size] = *at_;
            ++size;
            ++at_;
        };
        auto digits = [&] {
            size_t n = 0;
            for (; more() && isAsciiDigit(*at_); ++n)
                keep();
            return n;
        };
        if (more() && *at_ == '-')
            keep();
        if (!more() || !isAsciiDigit(*at_))
            return false;
        if (*at_ == '0')
            keep();
        else
            digits();
        if (more() && *at_ == '.') {
            keep();
            if (digits() == 0)
                return false;
        }
        if (more() && (*at_ == 'e' || *at_ == 'E')) {
            keep();
            if (more() && (*at_ == '+' || *at_ == '-'))
                keep();
            if (digits() == 0)
                return false;
        }
        return true;
    }

    bool skipScalar()
    {
        if (!more())
            return false;
        size_t size = 0;
        switch (*at_) {
        case '"':
            ++at_;
            return skipText(nullptr);
        case 't':
            return word("true");
        case 'f':
            return word("false");
        case 'n':
            return word("null");
        default:
            return skipNumber(nullptr, size, 0);
        }
    }

    // Passes the value here, `depth` containers deep, keeping nothing of it:
    // nesting is counted, not followed, so that deep lists take no stack.
    bool skipValue(int depth)
    {
        const int base = depth;
        for (;;) {
            // A value starts here.
            if (depth > kMaxDepth)
                return false;
            const char open = more() ? *at_ : 0;
            if (open == '{' || open == '[') {
                ++at_;
                skipBlanks();
                if (!take(open == '{' ? '}' : ']')) {
                    kinds_[depth - base] = open;
                    ++depth;
                    if (open == '{' && !memberName(nullptr))
                        return false;
                    skipBlanks();
                    continue;
                }
            } else if (!skipScalar()) {
                return false;
            }
            // After a value: the containers it ends, up to one that goes on.
            for (;;) {
                if (depth == base)
                    return true;
                skipBlanks();
                const bool object = kinds_[depth - base - 1] == '{';
                if (take(',')) {
                    if (object && !memberName(nullptr))
                        return false;
                    skipBlanks();
                    break;
                }
                if (!take(object ? '}' : ']'))
                    return false;
                --depth;
            }
        }
    }

    // The value of a member "meta" of the top level: a later one replaces
    // what an earlier one said, and only an object holds a mark.
    bool readMeta(Mark& mark)
    {
        mark = Mark();
        if (!more() || *at_ != '{')
            return skipValue(1);
        ++at_;
        skipBlanks();
        if (take('}'))
            return true;
        do {
            Name name;
            if (!memberName(&name))
                return false;
            if (!(name.is(kMetaKeys[metaSentUpTo]) ? readMark(mark) : skipValue(2)))
                return false;
            skipBlanks();
        } while (take(','));
        return take('}');
    }

    bool readMark(Mark& mark)
    {
        mark = Mark();
        if (!more())
            return false;
        if (*at_ == '{' || *at_ == '[') {
            mark.known = false;
            return skipValue(2);
        }
        if (*at_ != '-' && !isAsciiDigit(*at_))
            return skipScalar();  // no number: no mark
        char text[32];
        size_t size = 0;
        if (!skipNumber(text, size, sizeof(text)))
            return false;
        if (size <= sizeof(text))
            mark.value = sentMarkOf(numberScalar({text, size})).value_or(0);
        return true;
    }

    FilePieces& file_;
    size_t next_ = 0;  // the file offset of the next piece
    bool last_ = false;
    const char* at_ = nullptr;
    const char* end_ = nullptr;
    char kinds_[kMaxDepth + 1];  // the containers skipValue is inside, by their opening
};

}  // namespace

std::optional<int32_t> readSentMark(FilePieces& file) { return MarkScanner(file).read(); }

std::optional<int32_t> readSentMarkFile(const std::string& path)
{
    FilePieces file(path, kReadPiece);
    return readSentMark(file);
}

}  // namespace qm
