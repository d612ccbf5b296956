#include "model/ofx_range.h"

#include <gtest/gtest.h>

using namespace qm;

TEST(OfxRange, FirstOfTheMonthToTheLastDayThreeMonthsOn)
{
    struct Case {
        Date today;
        const char* from;
        const char* to;
    } cases[] = {
        {{2026, 12, 11}, "2026-12-01", "2027-03-31"},  // across the year's end
        {{2027, 1, 31}, "2027-01-01", "2027-04-30"},   // a 31st into a 30-day month
        {{2026, 11, 30}, "2026-11-01", "2027-02-28"},  // into a common February
        {{2027, 11, 15}, "2027-11-01", "2028-02-29"},  // into a leap February
        {{2028, 2, 29}, "2028-02-01", "2028-05-31"}    // from a leap day
    };
    for (const Case& c : cases) {
        const OfxRange range = defaultOfxRange(c.today);
        EXPECT_EQ(formatIso(range.from), c.from) << formatIso(c.today);
        EXPECT_EQ(formatIso(range.to), c.to) << formatIso(c.today);
    }
}
