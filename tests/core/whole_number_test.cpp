/*
 * Checks that parseWholeNumber accepts only an optionally signed run of decimal digits that fits
 * in int32_t, and gives nullopt for anything else.
 */
#include "core/whole_number.h"

#include <gtest/gtest.h>

#include <utility>

namespace qm {
namespace {

TEST(WholeNumber, OnlyTheNumberAndNothingElse)
{
    // "2147483648" is one past INT32_MAX and is refused, while "-2147483648" fits; blanks,
    // decimals, exponents and hex are refused.
    const std::pair<const char*, std::optional<int32_t>> cases[] = {{"0", 0}, {"12", 12}, {"+12", 12}, {"-12", -12},
        {"007", 7}, {"2147483647", 2147483647}, {"-2147483648", INT32_MIN}, {"2147483648", std::nullopt},
        {"", std::nullopt}, {"+", std::nullopt}, {"-", std::nullopt}, {"12a", std::nullopt}, {" 3", std::nullopt},
        {"3 ", std::nullopt}, {"1.0", std::nullopt}, {"1e3", std::nullopt}, {"0x10", std::nullopt},
        {"++1", std::nullopt}};
    for (const auto& [text, want] : cases)
        EXPECT_EQ(parseWholeNumber(text), want) << text;
}

}  // namespace
}  // namespace qm
