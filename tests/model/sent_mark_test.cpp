// data.json's sent mark read alone (readSentMarkFile): the same mark as the
// whole reading gives, wherever the file's pieces cut the text, and in no
// more memory than a piece's whatever the texts the budget holds.
#include "core/allocation_faults.h"
#include "core/held_memory.h"
#include "model/store.h"
#include "model/store_text_internal.h"
#include "model/store_text_lexing.h"
#include "store_helpers.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

using namespace qm;
using namespace qm::test;

namespace {

// The mark the whole reading takes, or none where it refuses the text.
std::optional<int32_t> wholeReading(const std::string& text)
{
    LocalStore store;
    try {
        readDataText(store, text);
    } catch (const std::exception&) {
        return std::nullopt;
    }
    return store.sent_up_to;
}

std::string nested(int lists, const char* inside)
{
    return R"({"a":)" + std::string(size_t(lists), '[') + inside + std::string(size_t(lists), ']')
        + R"(,"meta":{"sent_up_to":3}})";
}

TEST(SentMark, ReadAloneItIsTheMarkTheWholeReadingTakes)
{
    struct Case {
        const char* name;
        std::string text;
        std::optional<int32_t> mark;
    };
    const std::optional<int32_t> none;
    const Case cases[] = {
        {"a mark", R"({"accounts":[],"meta":{"next_seq":9,"sent_up_to":5}})", 5},
        {"no meta", R"({"accounts":[]})", 0},
        {"an empty object", "{}", 0},
        {"blanks around", " \t\r\n{ \"meta\" : { \"sent_up_to\" : 8 } } \n", 8},
        // A repeated member counts by its last value.
        {"meta twice", R"({"meta":{"sent_up_to":5},"x":1,"meta":{"sent_up_to":7}})", 7},
        {"meta twice, the last unmarked", R"({"meta":{"sent_up_to":5},"meta":{}})", 0},
        {"meta twice, the last a list", R"({"meta":{"sent_up_to":5},"meta":[1]})", 0},
        {"meta twice, the last null", R"({"meta":{"sent_up_to":5},"meta":null})", 0},
        {"meta twice, the first unmarked", R"({"meta":{},"meta":{"sent_up_to":6}})", 6},
        {"the mark twice", R"({"meta":{"sent_up_to":5,"etag":"e","sent_up_to":9}})", 9},
        {"the mark twice, the last a text", R"({"meta":{"sent_up_to":5,"sent_up_to":"x"}})", 0},
        {"the mark twice, the first a list", R"({"meta":{"sent_up_to":[1],"sent_up_to":3}})", 3},
        {"meta twice, the first's mark a list", R"({"meta":{"sent_up_to":[1]},"meta":{"sent_up_to":3}})", 3},
        // Names as the parser decodes them.
        {"escaped names", R"({"\u006deta":{"sent\u005Fup_to":6}})", 6},
        {"a name escaped past ASCII", R"({"met\u00e1":{"sent_up_to":6}})", 0},
        {"a longer name", R"({"meta":{"sent_up_to_and_on":6},"metameta":{"sent_up_to":2}})", 0},
        {"a mark inside another member", R"({"meta":{"kept":{"sent_up_to":5}}})", 0},
        {"a meta inside another member", R"({"kept":{"meta":{"sent_up_to":5}},"meta":{}})", 0},
        {"escapes in texts", R"({"t":"a\"b\\c\/\b\f\n\r\t\u00e9\ud83d\ude00\ud800","meta":{"sent_up_to":6}})", 6},
        {"ill-formed UTF-8 in a text", "{\"t\":\"\xff\xc3\",\"meta\":{\"sent_up_to\":4}}", 4},
        {"every kind of value", R"({"v":[true,false,null,-0.5e+3,0,{},[],{"k":[{}]}],"meta":{"sent_up_to":4}})", 4},
        // The mark's value.
        {"the largest mark", R"({"meta":{"sent_up_to":2147483647}})", 2147483647},
        {"past int32", R"({"meta":{"sent_up_to":2147483648}})", 0},
        {"past int64", R"({"meta":{"sent_up_to":9223372036854775808}})", 0},
        {"past uint64", R"({"meta":{"sent_up_to":123456789012345678901234567890123}})", 0},
        {"zero", R"({"meta":{"sent_up_to":0}})", 0},
        {"minus zero", R"({"meta":{"sent_up_to":-0}})", 0},
        {"negative", R"({"meta":{"sent_up_to":-3}})", 0},
        {"a fraction", R"({"meta":{"sent_up_to":5.0}})", 0},
        {"an exponent", R"({"meta":{"sent_up_to":5e0}})", 0},
        {"too large for a double", R"({"meta":{"sent_up_to":1e400}})", 0},
        {"a text", R"({"meta":{"sent_up_to":"7"}})", 0},
        {"true", R"({"meta":{"sent_up_to":true}})", 0},
        {"null", R"({"meta":{"sent_up_to":null}})", 0},
        {"a list", R"({"meta":{"sent_up_to":[7]}})", none},
        {"an object", R"({"meta":{"sent_up_to":{}}})", none},
        // Not JSON, or no budget.
        {"empty", "", none},
        {"a list at the top", "[]", none},
        {"a number at the top", "5", none},
        {"cut short", R"({"meta":{"sent_up_to":5})", none},
        {"text after it", R"({"meta":{"sent_up_to":5}} x)", none},
        {"two documents", R"({"meta":{"sent_up_to":5}}{})", none},
        {"a leading zero", R"({"meta":{"sent_up_to":05}})", none},
        {"a bare minus", R"({"a":-,"meta":{"sent_up_to":5}})", none},
        {"a bare point", R"({"a":1.,"meta":{"sent_up_to":5}})", none},
        {"a bare exponent", R"({"a":1e,"meta":{"sent_up_to":5}})", none},
        {"a control character in a text", "{\"a\":\"\x01\",\"meta\":{\"sent_up_to\":5}}", none},
        {"a zero byte in a text", std::string("{\"a\":\"") + '\0' + "\",\"meta\":{\"sent_up_to\":5}}", none},
        {"a bad escape", R"({"a":"\q","meta":{"sent_up_to":5}})", none},
        {"a short \\u escape", R"({"a":"\u12g4","meta":{"sent_up_to":5}})", none},
        {"an escape at the end", R"({"a":"\)", none},
        {"a misspelled word", R"({"a":tru,"meta":{"sent_up_to":5}})", none},
        {"a comma before a bracket", R"({"a":[1,],"meta":{"sent_up_to":5}})", none},
        {"a comma before a brace", R"({"meta":{"sent_up_to":5},})", none},
        {"a name without a value", R"({"a":{"b"},"meta":{"sent_up_to":5}})", none},
        {"a form feed", "{\f\"meta\":{\"sent_up_to\":5}}", none},
        {"a name unquoted", R"({meta:{"sent_up_to":5}})", none},
        // Nesting up to the parser's limit, and past it.
        {"nested to the limit", nested(511, "1"), 3},
        {"nested past the limit", nested(512, "1"), none},
        {"empty lists to the limit", nested(512, ""), 3},
        {"empty lists past the limit", nested(513, ""), none},
    };
    TempFolder dir;
    const std::string path = dir.file("data.json");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(wholeReading(c.text), c.mark);
        writeText(path, c.text);
        EXPECT_EQ(readSentMarkFile(path), c.mark);
        // Read in pieces as short as a byte: a name, an escape or a number
        // cut by a piece's end.
        for (size_t bytes : {1, 2, 3, 7}) {
            FilePieces file(path, bytes);
            EXPECT_EQ(readSentMark(file), c.mark) << "in pieces of " << bytes;
        }
    }
}

// A budget refused at its opening for want of memory may hold a text too
// long to read: its mark, after it, is read in a piece's worth of memory,
// with every allocation larger than that refused (the C library's realloc
// included, which gives a null), and says the budget may hold ops sent.
TEST(SentMark, ALongTextTakesNoMemoryToReadTheMarkAfterIt)
{
    constexpr size_t kLongText = size_t(64) << 20;
    std::string text = R"({"accounts":[],"transactions":[{"id":-1,"description":")";
    text.append(kLongText, 'd');
    text += R"(\"\u00e9"}],"meta":{"next_seq":9,"sent_up_to":8}})";
    TempFolder dir;
    writeText(dir.file("data.json"), text);
    text.clear();
    text.shrink_to_fit();
    std::optional<int32_t> mark;
    bool may = false;
    const int64_t peak = peakHeldBytes([&] {
        failAllocations({.atLeast = 2 * store_text::kReadPiece});
        mark = readSentMarkFile(dir.file("data.json"));
        may = mayHoldSentOps(dir.path);
        stopFailingAllocations();
    });
    EXPECT_EQ(refusedAllocations(), 0u);
    EXPECT_EQ(mark, 8);
    EXPECT_TRUE(may);
    EXPECT_LT(peak, int64_t(2 * store_text::kReadPiece));
}

}  // namespace
