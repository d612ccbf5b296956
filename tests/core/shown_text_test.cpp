/*
 * Each case pairs a raw text with the exact string shownText should return, and may set its own
 * length limit; otherwise kShownNameChars applies. Every result is also checked in three ways: it
 * is well-formed UTF-8, it is no longer than the limit counted in characters, and it comes back
 * unchanged when passed through shownText again. Cut cases end in the dots and keep one character
 * fewer than the limit.
 */
#include "core/shown_text.h"

#include "core/utf8.h"

#include <gtest/gtest.h>

namespace qm {
namespace {

using namespace std::string_literals;

// One character but three bytes, so 39 kept characters plus these dots fill the 40 that the
// default limit allows, as the 40-'y' case shows.
const std::string kDots = "\u2026";

// What a message quotes of a user's text: on one line, nothing drawn as a
// box or turning the sentence around, well-formed, and no longer than a
// name in a sentence reads, cut between characters.
TEST(ShownText, OneLineOfReadableLength)
{
    // A single megabyte run of one letter shows that any input length still comes out at the
    // limit.
    const std::string mebibyte(1 << 20, 'x');
    // manyE is 50 of these, 100 bytes; a cut counted in bytes could fall inside one, so cutE keeps
    // 39 whole characters.
    const std::string e = "\xC3\xA9";  // two bytes
    std::string manyE;
    for (int i = 0; i < 50; ++i)
        manyE += e;
    std::string cutE;  // the first 39 of them and the dots
    for (int i = 0; i < 39; ++i)
        cutE += e;
    struct Case {
        const char* what;
        std::string text;
        std::string shown;
        // Cases that leave this out use the default limit.
        size_t most = kShownNameChars;
    };
    const Case cases[] = {
        {"plain", "Rent", "Rent"},
        {"blanks trimmed", " \t Rent \n", "Rent"},
        {"a megabyte", mebibyte, std::string(39, 'x') + kDots},
        {"a megabyte after a line break, an escape and an override", "Rent\n\x1B[31m\u202Ex" + mebibyte,
            "Rent [31mx" + std::string(29, 'x') + kDots},
        {"line breaks and tabs are spaces, a run of them one", "Rent\r\n\tMarch\u2028April\u2029May\xC2\x85June",
            "Rent March April May June"},
        {"runs of spaces are one", "Rent   in  March", "Rent in March"},
        {"C0, DEL and C1 controls left out",
            "a\x01\x07\x1B"
            "b\x7F"
            "c\xC2\x80\xC2\x9F"
            "d\0e"s,
            "abcde"},
        {"direction controls left out",
            "a\u202Ab\u202Bc\u202Cd\u202De\u202Ef\u2066g\u2067h\u2068i\u2069j\u200Ek\u200Fl\u061Cm", "abcdefghijklm"},
        {"only controls is nothing", "\n\x1B\u202E\t", ""},
        {"letters of other scripts stay", "\u05E9\u05DC\u05D5\u05DD \u4F60\u597D \U0001F4B0",
            "\u05E9\u05DC\u05D5\u05DD \u4F60\u597D \U0001F4B0"},
        {"a stray byte",
            "a\xFF"
            "b",
            "a\uFFFD"
            "b"},
        {"a character cut short at the end", "Caf\xC3", "Caf\uFFFD"},
        {"an encoded surrogate", "\xED\xA0\x80", "\uFFFD\uFFFD\uFFFD"},
        {"the cut falls between two-byte characters", manyE, cutE + kDots},
        {"exactly as long as allowed is whole", std::string(40, 'y'), std::string(40, 'y')},
        {"trailing controls past the length are no cut", std::string(40, 'y') + "\n\x1B ", std::string(40, 'y')},
        {"a space before the cut goes", "abcd efgh", "abcd" + kDots, 5},
        {"one character leaves only the dots", "Rent", kDots, 1},
        {"a longer length", "Rent in March", "Rent in March", 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string shown = shownText(c.text, c.most);
        EXPECT_EQ(shown, c.shown);
        // The stray-byte and surrogate cases would break this check if bad bytes were passed
        // through rather than replaced with U+FFFD.
        EXPECT_TRUE(isValidUtf8(shown));
        // utf8Length counts code points, so the dots count as one although they take three bytes.
        EXPECT_LE(utf8Length(shown), c.most);
        // Shown text must be a fixed point, so quoting an already quoted name neither cuts it
        // again nor adds more dots.
        EXPECT_EQ(shownText(shown, c.most), shown) << "shown again, it stays";
    }
}

}  // namespace
}  // namespace qm
