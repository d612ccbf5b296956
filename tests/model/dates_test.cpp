/*
 * Checks the date library through its public functions: day numbers and weekdays, month lengths
 * and validity, day, month and year arithmetic and its overflow errors, week helpers, text output,
 * and the ISO and named-month parsers. Each test builds dates with date() or the local iso()
 * helper. Results are compared either with sameDate or as formatIso text, so a formatting fault
 * can also show up in the arithmetic tests. The parser tests pin both the accepted forms and the
 * exact error messages.
 */
#include "model/dates.h"

#include "core/errors.h"

#include <gtest/gtest.h>

#include <climits>

using namespace qm;

namespace {

// Lets the tables be written as ISO text; parseIso throws ValueError on text it refuses, so a typo
// in a table makes the test error instead of quietly using some date.
Date iso(const char* s) { return parseIso(s); }

}  // namespace

TEST(Dates, DayNumbersAndWeekdays)
{
    // Day 0 is 1970-01-01. For 2000-03-01: 30 years of 365 days plus the 7 leap days 1972 to 1996
    // gives 10957 for 2000-01-01, and January plus the leap February add 60, giving 11017.
    EXPECT_EQ(dayNumber(date(1970, 1, 1)), 0);
    EXPECT_EQ(dayNumber(date(2000, 3, 1)), 11017);
    EXPECT_TRUE(sameDate(fromDayNumber(-1), date(1969, 12, 31)));
    // Thursday 1970-01-01 is weekday 3, so Monday is 0. Sunday 1969-12-28 has day number -4, which
    // must still wrap into 0..6 and come out as 6.
    EXPECT_EQ(weekday(date(1970, 1, 1)), 3);
    EXPECT_EQ(weekday(date(1969, 12, 28)), 6);  // negative day numbers
    // Round trip at both ends of the 32-bit day range: the dates fromDayNumber makes there must
    // convert back without dayNumber overflowing.
    EXPECT_TRUE(sameDate(fromDayNumber(INT32_MIN), fromDayNumber(dayNumber(fromDayNumber(INT32_MIN)))));
    EXPECT_TRUE(sameDate(fromDayNumber(INT32_MAX), fromDayNumber(dayNumber(fromDayNumber(INT32_MAX)))));
}

TEST(Dates, MonthLengths)
{
    // 1900 is divisible by 100 but not by 400, so its February has 28 days; 2000 is divisible by
    // 400, so it has 29.
    EXPECT_EQ(daysInMonth(1900, 2), 28);
    EXPECT_EQ(daysInMonth(2000, 2), 29);
    // A month outside 1..12 is not refused here: daysInMonth gives 30, and lastDayOfMonth for
    // month 0 gives day 30. Only isValidDate refuses such months.
    EXPECT_EQ(daysInMonth(2024, 13), 30);
    EXPECT_TRUE(sameDate(lastDayOfMonth(date(2024, 2, 10)), date(2024, 2, 29)));
    EXPECT_TRUE(sameDate(lastDayOfMonth(2024, 0), date(2024, 0, 30)));
    EXPECT_FALSE(isValidDate(2023, 2, 29));
    EXPECT_FALSE(isValidDate(2023, 0, 1));
    // Negative years use the same divisible-by-4 leap rule, so year -4 has a 29 February.
    EXPECT_TRUE(isValidDate(-4, 2, 29));
}

TEST(Dates, Arithmetic)
{
    // months picks addMonths when true and addYears when false; n may be negative.
    struct Case {
        const char* from;
        int n;
        bool months;
        const char* want;
    } cases[] = {
        {"2024-01-31", 1, true, "2024-02-29"},
        {"2024-03-31", -1, true, "2024-02-29"},
        {"2024-01-15", -13, true, "2022-12-15"},
        {"2024-02-29", 1, false, "2025-02-28"},
        {"2024-02-29", -4, false, "2020-02-29"},
    };
    for (const auto& c : cases) {
        // Month and year steps clamp the day to the target month. 2024-01-31 plus one month lands
        // on 2024-02-29, and 2024-02-29 plus one year on 2025-02-28. Minus four years reaches the
        // leap year 2020 and keeps the 29th.
        Date got = c.months ? addMonths(iso(c.from), c.n) : addYears(iso(c.from), c.n);
        EXPECT_EQ(formatIso(got), c.want) << c.from << " " << c.n;
    }
    // A clamp is not undone later: 2023-01-31 plus one month is 2023-02-28, and another month
    // keeps the 28th rather than going back to the 31st.
    EXPECT_EQ(formatIso(addMonths(addMonths(iso("2023-01-31"), 1), 1)), "2023-03-28");
    EXPECT_EQ(formatIso(addDays(iso("2024-02-28"), 2)), "2024-03-01");
    EXPECT_EQ(formatIso(subDays(iso("2024-03-01"), 1)), "2024-02-29");
    // With the later date first, daysBetween counts the 366 days of the leap year 2024.
    EXPECT_EQ(daysBetween(iso("2025-01-01"), iso("2024-01-01")), 366);
    // dateCmp is three-way: 1 when the first date is later, 0 when both are equal.
    EXPECT_EQ(dateCmp(iso("2024-01-02"), iso("2024-01-01")), 1);
    EXPECT_EQ(dateCmp(iso("2024-01-01"), iso("2024-01-01")), 0);
    EXPECT_TRUE(dateLess(iso("2023-12-31"), iso("2024-01-01")));
    EXPECT_TRUE(dateLessEq(iso("2024-01-01"), iso("2024-01-01")));
}

TEST(Dates, OverflowIsAnErrorNotUndefined)
{
    // Stepping one day past either end of the 32-bit day-number range must raise ValueError
    // instead of wrapping round.
    EXPECT_THROW(addDays(fromDayNumber(INT32_MAX), 1), ValueError);
    EXPECT_THROW(subDays(fromDayNumber(INT32_MIN), 1), ValueError);
    // Huge 64-bit counts must be refused as well, including LLONG_MIN, whose negation does not fit
    // in a long long.
    EXPECT_THROW(addDays(date(2024, 1, 1), LLONG_MAX), ValueError);
    EXPECT_THROW(subDays(date(2024, 1, 1), LLONG_MIN), ValueError);
    EXPECT_THROW(addYears(date(INT32_MAX, 1, 1), 1), ValueError);
    EXPECT_THROW(addMonths(date(INT32_MAX, 12, 1), 1), ValueError);
    EXPECT_THROW(addMonths(date(2024, 1, 1), LLONG_MIN), ValueError);
    // A year that fits in int32 can still give a day number that does not. Six million years is
    // about 2.19 billion days, past INT32_MAX of 2147483647, so dayNumber itself throws.
    EXPECT_THROW(dayNumber(date(INT32_MAX, 12, INT32_MAX)), ValueError);
    EXPECT_THROW(dayNumber(date(6000000, 1, 1)), ValueError);
}

TEST(Dates, Weeks)
{
    // Weeks start on Sunday: a Sunday is its own start, and the following Saturday goes back six
    // days.
    EXPECT_EQ(formatIso(startOfWeek(iso("2024-03-03"))), "2024-03-03");  // Sunday
    EXPECT_EQ(formatIso(startOfWeek(iso("2024-03-09"))), "2024-03-03");  // Saturday
    // Weekday 4 is Friday and n = -1 asks for the last one. February 2024 ends on Thursday the
    // 29th, so its last Friday is the 23rd.
    EXPECT_EQ(formatIso(nthWeekdayOfMonth(2024, 2, 4, -1)), "2024-02-23");
    // A fifth Friday that February lacks is not clamped: the first Friday, the 2nd, plus four
    // weeks spills over to 1 March.
    EXPECT_EQ(formatIso(nthWeekdayOfMonth(2024, 2, 4, 5)), "2024-03-01");
    EXPECT_EQ(formatIso(nthWeekdayOfMonth(2024, 2, 3, 1)), "2024-02-01");
    EXPECT_EQ(formatIso(nthWeekdayOfMonth(2024, 3, 6, -1)), "2024-03-31");
    // A weekday outside 0..6 is refused with ValueError, whatever n is.
    EXPECT_THROW(nthWeekdayOfMonth(2024, 2, 7, 1), ValueError);
    EXPECT_THROW(nthWeekdayOfMonth(2024, 2, -1, -1), ValueError);
}

TEST(Dates, Texts)
{
    // Years are zero-padded to four digits, with a leading minus when negative. Wider years print
    // in full, and INT32_MIN prints its whole magnitude.
    EXPECT_EQ(formatIso(date(5, 3, 5)), "0005-03-05");
    EXPECT_EQ(formatIso(date(-5, 3, 5)), "-0005-03-05");
    EXPECT_EQ(formatIso(date(12345, 1, 1)), "12345-01-01");
    EXPECT_EQ(formatIso(date(INT32_MIN, 1, 1)), "-2147483648-01-01");
    // shortDate uses the three-letter month name and does not pad the day; longDate uses the full
    // name.
    EXPECT_EQ(shortDate(date(2025, 3, 5)), "Mar 5, 2025");
    EXPECT_EQ(longDate(date(2025, 3, 5)), "March 5, 2025");
    EXPECT_EQ(shortDate(date(2025, 9, 30)), "Sep 30, 2025");
    // A month outside 1..12 has no name rather than reading out of bounds.
    EXPECT_EQ(monthName(0), "");
    EXPECT_EQ(monthName(13), "");
    // With month 13 the empty name is kept, so the text starts with the space before the day.
    EXPECT_EQ(longDate(date(2025, 13, 1)), " 1, 2025");
    EXPECT_EQ(weekdayName(6), "Sunday");
    EXPECT_EQ(weekdayName(7), "");
    // The suffix follows the last two digits: 11, 12, 13 and 112 take "th" even though they end in
    // 1 to 3, while 103 takes "rd". Zero and negative numbers always take "th".
    struct {
        int64_t n;
        const char* want;
    } ordinals[] = {{1, "1st"}, {2, "2nd"}, {3, "3rd"}, {4, "4th"}, {11, "11th"}, {12, "12th"}, {13, "13th"},
        {21, "21st"}, {22, "22nd"}, {103, "103rd"}, {112, "112th"}, {0, "0th"}, {-1, "-1th"}, {-22, "-22th"}};
    for (const auto& o : ordinals)
        EXPECT_EQ(ordinalSuffix(o.n), o.want);
}

TEST(Dates, ParseIso)
{
    // Whitespace around the date is trimmed, and a time part after T is ignored.
    EXPECT_TRUE(sameDate(parseIso(" \t2025-03-05\r\n"), date(2025, 3, 5)));
    EXPECT_TRUE(sameDate(parseIso("2025-03-05T10:00"), date(2025, 3, 5)));
    // The year may be signed and may have any number of digits. The month and day must each be
    // exactly two characters, and a sign counts as one, so "+1" passes as a month.
    EXPECT_TRUE(sameDate(parseIso("-001-01-01"), date(-1, 1, 1)));
    EXPECT_TRUE(sameDate(parseIso("+202-+1-01"), date(202, 1, 1)));
    // Two kinds of message: text of the right shape whose values make no date gets "not a date:",
    // and text that does not fit the shape gets the "(YYYY-MM-DD)" form. Both quote the input
    // untrimmed, and non-ASCII bytes where a digit belongs are refused.
    struct {
        const char* text;
        const char* message;
    } bad[] = {
        {"2023-02-29", "not a date: 2023-02-29"},
        {" 2024-13-01 ", "not a date:  2024-13-01 "},
        {"2024-04-00", "not a date: 2024-04-00"},
        {"2024-2-9", "not a date (YYYY-MM-DD): 2024-2-9"},
        {"2024-ab-01", "not a date (YYYY-MM-DD): 2024-ab-01"},
        {"2024-0 -01", "not a date (YYYY-MM-DD): 2024-0 -01"},
        {"2024- 1-01", "not a date (YYYY-MM-DD): 2024- 1-01"},
        {"2024-+-01x", "not a date (YYYY-MM-DD): 2024-+-01x"},
        {"", "not a date (YYYY-MM-DD): "},
        {"2024-01-1", "not a date (YYYY-MM-DD): 2024-01-1"},
        {"2024-01-\xd9\xa1\xd9\xa1", "not a date (YYYY-MM-DD): 2024-01-\xd9\xa1\xd9\xa1"},
    };
    // Each text is tried both ways: parseIso must throw with the exact message, and tryParseIso
    // must return an empty optional instead of throwing.
    for (const auto& b : bad) {
        try {
            parseIso(b.text);
            ADD_FAILURE() << "accepted " << b.text;
        } catch (const ValueError& e) {
            EXPECT_EQ(std::string(e.what()), b.message);
        }
        EXPECT_FALSE(tryParseIso(b.text).has_value());
    }
    std::optional<Date> d = tryParseIso("2024-02-29");
    ASSERT_TRUE(d.has_value());
    EXPECT_TRUE(sameDate(*d, date(2024, 2, 29)));
}

// The form a date field shows, typed back as a person would; anything
// looser (no year, two-digit years, other orders) stays refused.
TEST(Dates, ParseNamedMonthDate)
{
    // Accepted: a three-letter or full month name in any case, a day of one or two digits without
    // a sign, a comma right after the day or no comma, and a four-digit year. Word order and
    // spacing are otherwise strict.
    struct {
        const char* text;
        const char* want;  // "" = refused
    } cases[] = {
        {"Dec 15, 2026", "2026-12-15"},
        {"dec 15 2026", "2026-12-15"},
        {"  DECEMBER 5,2026\t", "2026-12-05"},
        {"Sep 09,   1999", "1999-09-09"},
        {"May 31, 2024", "2024-05-31"},
        {"Feb 29, 2024", "2024-02-29"},
        {"Feb 29, 2025", ""},
        {"Apr 31, 2024", ""},
        {"Dec 0, 2026", ""},
        {"Dec 123, 2026", ""},
        {"Dec 15, 26", ""},
        {"Dec 15, 02026", ""},
        {"Dec 15", ""},
        {"Dec15, 2026", ""},
        {"Dec 15 , 2026", ""},
        {"Dec, 15 2026", ""},
        {"15 Dec 2026", ""},
        {"Sept 15, 2026", ""},
        {"Decem 15, 2026", ""},
        {"Dec 15, 2026x", ""},
        {"Dec +5, 2026", ""},
        {"", ""},
    };
    for (const auto& c : cases) {
        std::optional<Date> d = tryParseNamedMonthDate(c.text);
        EXPECT_EQ(d ? formatIso(*d) : "", c.want) << c.text;
    }
    // Every day of 2024 and 2025, leap day included, must parse back from both of its shown forms.
    for (Date d = date(2024, 1, 1); dateLess(d, date(2026, 1, 1)); d = addDays(d, 1)) {
        for (const std::string& shown : {shortDate(d), longDate(d)}) {
            std::optional<Date> back = tryParseNamedMonthDate(shown);
            ASSERT_TRUE(back && sameDate(*back, d)) << shown;
        }
    }
}

TEST(Dates, TodayComesFromTheLocalClock)
{
    // std::tm counts years from 1900 and months from 0, so year 124 and month 1 mean February
    // 2024.
    std::tm t{};
    t.tm_year = 124;
    t.tm_mon = 1;
    t.tm_mday = 29;
    EXPECT_TRUE(sameDate(dateFromDateTime(t), date(2024, 2, 29)));
    Date now = today();
    EXPECT_TRUE(isValidDate(now.year, now.month, now.day));
    // today() reads the real clock, so only validity and a lower bound on the year can be checked.
    EXPECT_GE(now.year, 2024);
}
