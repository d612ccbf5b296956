#include "ui/list_clipper.h"

#include <gtest/gtest.h>

namespace qm {
namespace {

// Rows 10 tall unless a case says otherwise; a row is in sight when any of
// it is, and one that only touches an edge of the view is not.
TEST(ListClipper, RowsInSight)
{
    struct Case {
        const char* name;
        Rect view;
        double listTop;
        double rowHeight;
        size_t count;
        size_t first;
        size_t last;
    };
    const Case cases[] = {
        {"empty list", {0, 0, 100, 50}, 0, 10, 0, 0, 0},
        {"all in sight", {0, 0, 100, 100}, 0, 10, 5, 0, 5},
        {"partial rows at both ends", {0, 15, 100, 30}, 0, 10, 9, 1, 5},
        {"rows touching the edges", {0, 10, 100, 30}, 0, 10, 9, 1, 4},
        {"list starts lower in the view", {0, 0, 100, 50}, 30, 10, 9, 0, 2},
        {"list starts below the view", {0, 0, 100, 50}, 60, 10, 9, 0, 0},
        {"view reaches past the last row", {0, 35, 100, 100}, 0, 10, 5, 3, 5},
        {"scrolled past the end", {0, 200, 100, 50}, 0, 10, 5, 5, 5},
        {"view shorter than a row", {0, 104, 100, 2}, 0, 10, 20, 10, 11},
        {"list scrolled above the view's top", {0, 100, 100, 40}, -25, 12.5, 100, 10, 14},
    };
    for (const Case& c : cases) {
        ListRows rows = clipListRows(c.view, c.listTop, c.rowHeight, c.count);
        EXPECT_EQ(rows.first, c.first) << c.name;
        EXPECT_EQ(rows.last, c.last) << c.name;
    }
}

}  // namespace
}  // namespace qm
