#include "core/ascii.h"

#include <gtest/gtest.h>

#include <utility>

namespace qm {
namespace {

TEST(Ascii, HexDigitValue)
{
    // The ends of each run of digits and the bytes just outside them.
    const std::pair<char, int> cases[] = {{'0', 0}, {'9', 9}, {'a', 10}, {'f', 15}, {'A', 10}, {'F', 15}, {'/', -1},
        {':', -1}, {'`', -1}, {'g', -1}, {'@', -1}, {'G', -1}, {' ', -1}, {'x', -1}, {'\0', -1}, {'\x80', -1},
        {'\xe6', -1}, {'\xff', -1}};
    for (const auto& [c, want] : cases)
        EXPECT_EQ(hexDigitValue(c), want) << int(c);
    int digits = 0;
    for (int b = 0; b < 256; ++b)
        digits += hexDigitValue(char(b)) >= 0;
    EXPECT_EQ(digits, 22);
}

}  // namespace
}  // namespace qm
