/*
 * Tests of the JSON layer: compact and indented writing, repair of invalid UTF-8, shortest
 * locale-free doubles, reading of edge numbers and escapes, duplicate keys, refusal of bad text
 * and deep nesting, `stringMember`, and behaviour when memory runs out. The two memory tests first
 * count the allocations of an undisturbed run with `test::allocationsHere`, then repeat the run
 * with each counted allocation failing in turn. Each failing run sits between `failAllocations`
 * and `stopFailingAllocations`, so the dumps and expectations that follow can allocate again.
 */
#include "core/allocation_faults.h"
#include "core/decimal.h"
#include "core/errors.h"
#include "core/json.h"
#include "core/utf8.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <optional>
#include <string>

using namespace qm;

TEST(Json, WritesCompactStrictTextInMemberOrder)
{
    Json j = Json::object();
    j["z"] = 1;
    // Doubles with whole values keep ".0" so they read back as floats, -0.0 keeps its sign, and
    // 1e300 is written 1e+300.
    j["a"] = Json::array({nullptr, true, -5, 18446744073709551615ull, 0.1, 3.0, 1e300, -0.0});
    // NaN and both infinities have no JSON form and are written as null.
    j["nan"] = NAN;
    j["inf"] = -INFINITY;
    // Only the quote, backslash and control bytes are escaped; \x7f and '/' pass through as they
    // are.
    j["s"] = "q\"\\\n\x01\x7f/";
    EXPECT_EQ(dumpJson(j),
        R"({"z":1,"a":[null,true,-5,18446744073709551615,0.1,3.0,1e+300,-0.0],"nan":null,)"
        R"("inf":null,"s":"q\"\\\n\u0001)"
        "\x7f"
        R"(/"})");
    EXPECT_EQ(dumpJson(Json::object()), "{}");
    EXPECT_EQ(dumpJson(Json::array(), 2), "[]");
    // With an indent of 2, nested containers go on their own lines, but an empty one stays "{}" on
    // a single line.
    EXPECT_EQ(dumpJson(parseJson(R"({"a":[1,{}],"b":{"c":null}})"), 2),
        "{\n  \"a\": [\n    1,\n    {}\n  ],\n  \"b\": {\n    \"c\": null\n  }\n}");
}

TEST(Json, InvalidUtf8IsReplacedNotThrown)
{
    struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"ok \xc3\xa9 \xf0\x9f\x98\x80", "ok \xc3\xa9 \xf0\x9f\x98\x80"}, {"\xff", "\xef\xbf\xbd"},
        {"a\xc3", "a\xef\xbf\xbd"},                                                // truncated
        {"\xe0\x80\x80", "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"},                  // overlong
        {"\xed\xa0\x80", "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"},                  // surrogate
        {"\xf4\x90\x80\x80", "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"},  // above U+10FFFF
        {"\xe2\x88x", "\xef\xbf\xbdx"},                                            // one unit for a broken sequence
    };
    // Each case is checked four ways: repaired directly, as a string value, as an object key, and
    // when read back.
    for (const auto& c : cases) {
        EXPECT_EQ(repairUtf8(c.in), c.out) << c.in;
        EXPECT_EQ(dumpJson(Json(c.in)), std::string("\"") + c.out + "\"");
        Json key = Json::object();
        key[c.in] = 1;
        EXPECT_EQ(dumpJson(key), std::string("{\"") + c.out + "\":1}");
        // Reading is equally lenient.
        EXPECT_EQ(parseJson(std::string("\"") + c.in + "\"").get<std::string>(), c.out);
    }
}

TEST(Json, DoublesAreShortestAndIgnoreTheLocale)
{
    // The locale's name is copied into `saved` before switching, since the pointer setlocale
    // returns may not outlive the next call.
    const char* previous = std::setlocale(LC_NUMERIC, nullptr);
    std::string saved = previous ? previous : "C";
    // If neither locale is installed, `switched` is false and the cases run under the current
    // locale.
    bool switched = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") || std::setlocale(LC_NUMERIC, "fr_FR.UTF-8");
    struct {
        double v;
        const char* text;
    } cases[] = {{0.1, "0.1"}, {2.675, "2.675"}, {-0.1 - 0.2, "-0.30000000000000004"}, {100, "100.0"}, {1e21, "1e+21"},
        {5e-324, "5e-324"}, {1.7976931348623157e308, "1.7976931348623157e+308"}, {123456.789, "123456.789"}};
    for (const auto& c : cases) {
        EXPECT_EQ(shortestDouble(c.v), c.text);
        // The shortest text must parse back to exactly the same double.
        EXPECT_EQ(parseJson(c.text).get<double>(), c.v);
    }
    // Under a comma-decimal locale this would give 1.5; here the comma ends the number, so only
    // "1" is read.
    EXPECT_EQ(decimalToDouble("1,5"), 1.0) << "the comma is no decimal point";
    if (switched)
        std::setlocale(LC_NUMERIC, saved.c_str());
}

TEST(Json, Reads)
{
    Json j = parseJson(" {\"b\":1,\"a\":[-9223372036854775808,18446744073709551615,"
                       "18446744073709551616,1e999,-1e999,1e-999,0.5E+1],\"b\":2,"
                       "\"s\":\"\\u00e9\\ud83d\\ude00\\ud800x\\/\\t\"} ");
    EXPECT_EQ(dumpJson(j),
        "{\"b\":2,\"a\":[-9223372036854775808,18446744073709551615,"
        "18446744073709551616.0,null,null,0.0,5.0],\"s\":\"\xc3\xa9\xf0\x9f\x98\x80"
        "\xef\xbf\xbdx/\\t\"}");
    // -9223372036854775808 fits int64 and stays signed, while 18446744073709551615 fits only
    // unsigned.
    EXPECT_TRUE(j["a"][0].is_number_integer());
    EXPECT_TRUE(j["a"][1].is_number_unsigned());
    EXPECT_TRUE(std::isinf(j["a"][3].get<double>()));
    EXPECT_TRUE(parseJson("[1.0]")[0].is_number_float());
}

TEST(Json, LargeObjectsKeepOrderAndLastValues)
{
    std::string text = "{";
    // Keys k0..k99999 each appear twice, so key kN is last set at i = N + 100000; for example, k0
    // ends at 100000 and k99999 at 199999.
    for (int i = 0; i < 200000; ++i)
        text += "\"k" + std::to_string(i % 100000) + "\":" + std::to_string(i) + ",";
    // k5 is set a third time; it changes its value but not its place.
    text += "\"k5\":-1}";
    Json j = parseJson(text);
    ASSERT_EQ(j.size(), 100000u);
    auto it = j.begin();
    EXPECT_EQ(it.key(), "k0");
    EXPECT_EQ(*it, 100000);
    EXPECT_EQ(std::next(it, 5).key(), "k5");
    EXPECT_EQ(j["k5"], -1);
    EXPECT_EQ(j["k99999"], 199999);
    EXPECT_EQ(dumpJson(parseJson(R"({"a":1,"b":2,"a":3})")), R"({"a":3,"b":2})");
}

TEST(Json, RefusesWhatIsNotJson)
{
    const char* bad[] = {"", " ", "{", "[1,]", "{\"a\" 1}", "{\"a\":1,}", "01", "1.", ".5", "-", "+1", "1e", "NaN",
        "nan", "Infinity", "tru", "'a'", "\"a\nb\"", "\"\\x\"", "\"\\u12\"", "[1] x", "{\"a\":1}}", "\"abc"};
    for (const char* text : bad)
        EXPECT_THROW(parseJson(text), ValueError) << text;
    // 100000 nested arrays are refused rather than read, while 400 levels are still accepted.
    std::string deep(100000, '[');
    EXPECT_THROW(parseJson(deep), ValueError);
    std::string fine = std::string(400, '[') + std::string(400, ']');
    EXPECT_NO_THROW(parseJson(fine));
}

TEST(Json, StringMemberTakesOnlyAText)
{
    const Json object = parseJson(R"({"t":"x","empty":"","n":7,"null":null,"list":["x"],"obj":{"t":"y"}})");
    struct Case {
        Json node;
        const char* key;
        std::optional<std::string> text;  // none where the member holds no text
    };
    // Only a member holding a string gives text; other kinds, missing keys and nodes that are not
    // objects give the default.
    const Case cases[] = {{object, "t", "x"}, {object, "empty", ""}, {object, "n", {}}, {object, "null", {}},
        {object, "list", {}}, {object, "obj", {}}, {object, "missing", {}}, {Json::array({"x"}), "0", {}},
        {Json("x"), "t", {}}};
    for (const Case& c : cases) {
        EXPECT_EQ(stringMember(c.node, c.key), c.text.value_or("")) << c.key;
        EXPECT_EQ(stringMember(c.node, c.key, "kept"), c.text.value_or("kept")) << c.key;
    }
}

// Memory that runs out anywhere in a reading is raised as bad_alloc: the
// document read so far goes without taking memory, which a failure to
// allocate leaves none of, so the caller's catch is reached rather than the
// program's end.
TEST(Json, RunningOutOfMemoryWhileReadingIsRaised)
{
    const std::string text =
        R"({"a":[{"b":[1,2,{"c":"x"}],"d":{"e":[[],[3]],"f":"some text"}},[4,5]],"g":{"h":[{"i":null}]},)"
        R"("j":[{"k":1},{"l":2}],"m":"tail"})";
    // Counting the allocations of one clean parse gives the points at which to fail; a count above
    // 20 makes sure many points are tried.
    const uint64_t before = test::allocationsHere();
    const Json whole = parseJson(text);
    const uint64_t made = test::allocationsHere() - before;
    ASSERT_GT(made, 20u);
    // `after` stays below `made`, so one of the parse's own allocations always fails and a
    // bad_alloc is expected every time.
    for (uint64_t after = 0; after < made; ++after) {
        SCOPED_TRACE(after);
        std::optional<Json> read;  // freed once memory is back
        bool raised = false;
        test::failAllocations({.after = size_t(after)});
        try {
            read = parseJson(text);
        } catch (const std::bad_alloc&) {
            raised = true;
        }
        // Failing stops before the checks, so the test framework's own allocations succeed.
        test::stopFailingAllocations();
        EXPECT_TRUE(raised);
        EXPECT_FALSE(read.has_value());
    }
}

// A document grown where memory runs out, each allocation from the first
// failing in turn (and every one after it), is as it was or grown whole, and
// what a failure leaves is freed taking no memory: the program lives.
TEST(Json, GrowingWhereMemoryRunsOutLeavesTheDocumentAsItWasOrGrown)
{
    const char* const object = R"({"a":[1,[2]],"b":{"c":[3]},"d":"text"})";
    struct Growth {
        const char* name;
        const char* start;
        // The growths are captureless lambdas, so they convert to this plain function pointer.
        void (*grow)(Json&);
    };
    const Growth growths[] = {
        {"a member set anew", object,
            [](Json& d) {
                setMember(d, "e", Json::array({4, 5}));
            }},
        {"a member set again", object, [](Json& d) { setMember(d, "b", Json("x")); }},
        {"a member added", object, [](Json& d) { addMember(d, "e", Json(6)); }},
        {"room for members", object, [](Json& d) { reserveMembers(d, 9); }},
        {"an item appended", object, [](Json& d) { appendItem(d.at("a"), Json::object()); }},
        {"a null made a list", "null", [](Json& d) { appendItem(d, Json(7)); }},
        {"a null made an object", "null", [](Json& d) { setMember(d, "f", Json::array({8})); }},
    };
    for (const Growth& growth : growths) {
        SCOPED_TRACE(growth.name);
        Json undisturbed = parseJson(growth.start);
        const std::string before = dumpJson(undisturbed);
        const uint64_t first = test::allocationsHere();
        growth.grow(undisturbed);
        const uint64_t made = test::allocationsHere() - first;
        // The texts before and after an undisturbed growth are the only two results a failing run
        // may leave.
        const std::string after = dumpJson(undisturbed);
        ASSERT_GT(made, 0u);
        // `n` runs up to `made` inclusive: with n == made, no allocation fails and the growth must
        // finish whole.
        for (uint64_t n = 0; n <= made; ++n) {
            SCOPED_TRACE(n);
            Json d = parseJson(growth.start);
            bool raised = false;
            test::failAllocations({.after = size_t(n)});
            try {
                growth.grow(d);
            } catch (const std::bad_alloc&) {
                raised = true;
            }
            test::stopFailingAllocations();
            const std::string now = dumpJson(d);
            EXPECT_TRUE((raised && now == before) || (!raised && now == after)) << now;
        }
    }
}
