// The table drawer: of a long list, only the rows that show in the view are
// drawn and take the pointer, one cut by the view's edge included.
#include "pages/data_table.h"

#include <gtest/gtest.h>

#include "app/page_draw_harness.h"

namespace qm {
namespace {

TEST(DataTable, OnlyRowsInTheViewAreDrawnAndClickable)
{
    testing::PageDrawHarness h(800, 600);
    h.start();
    constexpr TableColumn columns[] = {{"Name"}, {"Amount", 100, TextAlign::right}};
    const TableSpec spec{.columns = columns, .headerDp = 32, .rowDp = 40, .rowInsetDp = 4, .rowId = "dt-row"};
    // Rows start at 36, one every 40: the band from 100 to 300 cuts rows 1
    // and 6 and holds 2 to 5 whole.
    const Rect card{0, 0, 800, tableHeight(h.ui(), spec, 50)};
    const Rect view{0, 100, 800, 200};
    std::vector<size_t> drawn;
    std::optional<size_t> clicked;
    auto table = [&] {
        drawn.clear();
        std::optional<size_t> c = drawTable(
            h.state(), spec, card, view, 50, [&](size_t i, const Rect&, const TableColumns&) { drawn.push_back(i); });
        if (c)
            clicked = c;
    };
    h.frame(table);
    EXPECT_EQ(drawn, (std::vector<size_t>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(h.labelsStartingWith("dt-row#"),
        (std::vector<std::string>{"dt-row#1", "dt-row#2", "dt-row#3", "dt-row#4", "dt-row#5", "dt-row#6"}));

    struct Case {
        double y;
        std::optional<size_t> row;
    };
    for (const Case& c : {Case{290, 6}, Case{110, 1}, Case{200, 4}, Case{330, std::nullopt}}) {
        SCOPED_TRACE(c.y);
        clicked.reset();
        h.click(400, c.y);
        h.frames(2, table);
        EXPECT_EQ(clicked, c.row);
    }
}

}  // namespace
}  // namespace qm
