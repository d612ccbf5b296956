#pragma once
// A table as the full-width pages draw it: a rounded card, a header of column
// captions over a rule, and the rows in sight under dividers, each where it
// would stand were all drawn, so a long list costs only what shows. A table
// comes in a wide form, with columns under their captions, and a compact one
// without a header whose rows its page draws whole. Each table's figures
// (row height, insets, column widths) are its own and come in its spec.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "app/app_state.h"
#include "app/app_text.h"

namespace qm {

struct TableColumn {
    std::string_view caption;
    double widthDp = 0;  // 0: the room the other columns leave
    TextAlign align = TextAlign::left;
};

// The width of the columns that have one, in dp.
constexpr double fixedColumnsDp(std::span<const TableColumn> columns)
{
    double sum = 0;
    for (const TableColumn& c : columns)
        sum += c.widthDp;
    return sum;
}

enum class TableCard : uint8_t {
    filled,    // in the surface colour, a hairline round it
    outlined,  // an outline alone, a dp wide and a pixel at least
};

struct TableSpec {
    // None: the compact form, with no header.
    std::span<const TableColumn> columns{};
    double sideDp = 0;    // from the card's sides to the columns
    double leastDp = 0;   // the column without a width keeps this much, past the card's edge if need be
    double headerDp = 0;  // the compact form's card keeps the header's room too
    double rowDp = 0;
    double rowInsetDp = 0;      // from the card's sides to the rows
    double dividerInsetDp = 0;  // from the rows' ends to the dividers between them
    TableCard card = TableCard::filled;
    bool ruleInHeader = false;  // the header's rule on its last line rather than under it
    // Set: each row takes the pointer under this label and its index, and
    // is lit under it.
    std::string_view rowId{};
};

// Where a wide table's columns fall.
struct TableColumns {
    std::vector<double> lefts, widths;
    double gap = 0;  // kept free at a cell's end, before the next column

    // Column i's part of row, less the gap.
    Rect cell(size_t i, const Rect& row) const;
};

// Draws a row in sight, after the divider above it.
using TableRowDraw = std::function<void(size_t row, const Rect& rect, const TableColumns& columns)>;
// Does more with a caption after it is drawn, for a header that sorts.
using TableCaptionDraw = std::function<void(size_t column, const Rect& caption)>;

// The card's height for this many rows: theirs, the header's and a tight
// step above and below them.
double tableHeight(const UiContext& ui, const TableSpec& spec, size_t rows);

// The card alone, as under a table's empty state.
void drawTableCard(AppState& state, const Rect& card, TableCard look);

// Draws the card (tableHeight tall), the header of the wide form and the rows
// that show in view; returns the row clicked, when the rows take the pointer.
std::optional<size_t> drawTable(AppState& state, const TableSpec& spec, const Rect& card, const Rect& view, size_t rows,
    const TableRowDraw& drawRow, const TableCaptionDraw& caption = {});

}  // namespace qm
