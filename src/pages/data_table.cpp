/*
 * Lays out and draws a table card. placeColumns turns a TableSpec's dp widths into pixel lefts and
 * widths. drawTable draws the card, then the wide form's captions and rule, then only the rows
 * that clipListRows reports in sight of view. Each of those rows sits at the y it would have if
 * every row were drawn. Each drawn row is handed to the caller's drawRow with the shared columns;
 * when the spec names a rowId, the row is also a pressable, and drawTable returns its index if
 * clicked. tableHeight gives the card height that matches drawTable's row offsets.
 */
#include "pages/data_table.h"

#include <algorithm>

#include "app/card_sizes.h"
#include "app/display_elements.h"
#include "app/popover.h"
#include "app/pressable.h"
#include "platform/render/primitives.h"
#include "ui/list_clipper.h"
#include "ui/spacing.h"
#include "ui/widget_id.h"

namespace qm {

namespace {

// Corner radius of the hover fill on a pressable row, in dp; the card's own corners use
// kCompactCardRadiusDp instead.
constexpr double kLitRowRadiusDp = 8;

// Fixed columns keep their own width, and each column with widthDp 0 gets rest: the card width
// less the fixed columns and both side margins, but never less than leastDp. Example at scale 1: a
// card 600 wide, sides 16 and fixed columns of 300 give rest = 600 − 300 − 32 = 268. Columns are
// laid left to right from the side margin with no space between them; the gap is taken off only
// inside cell.
TableColumns placeColumns(const UiContext& ui, const TableSpec& spec, const Rect& card)
{
    TableColumns c;
    c.gap = dp(ui, kSpaceRoomy);
    const double rest =
        std::max(dp(ui, spec.leastDp), card.w - dp(ui, fixedColumnsDp(spec.columns)) - dp(ui, 2 * spec.sideDp));
    double x = card.x + dp(ui, spec.sideDp);
    for (const TableColumn& column : spec.columns) {
        const double w = column.widthDp > 0 ? dp(ui, column.widthDp) : rest;
        c.lefts.push_back(x);
        c.widths.push_back(w);
        x += w;
    }
    return c;
}

}  // namespace

// A column narrower than the gap yields a zero-width cell rather than a negative one; i must be
// below the column count, as lefts and widths are indexed directly.
Rect TableColumns::cell(size_t i, const Rect& row) const
{
    return {lefts[i], row.y, std::max(0.0, widths[i] - gap), row.h};
}

// Example: 10 rows of 40 dp under a 30 dp header give 400 + 30 dp plus two tight steps, each part
// scaled by dp separately.
double tableHeight(const UiContext& ui, const TableSpec& spec, size_t rows)
{
    return double(rows) * dp(ui, spec.rowDp) + dp(ui, spec.headerDp + 2 * kSpaceTight);
}

// The filled look paints the surface, then strokes a one-pixel edge; the outlined look only
// strokes, at hairline width, leaving what lies beneath showing through.
void drawTableCard(AppState& state, const Rect& card, TableCard look)
{
    const UiContext& ui = *state.ui;
    const Color edge = ui.theme.base[slotShadeStrong];
    if (look == TableCard::filled) {
        fillRoundRect(*state.renderer, card, dp(ui, kCompactCardRadiusDp), ui.theme.base[slotSurface]);
        strokeRoundRect(*state.renderer, card, dp(ui, kCompactCardRadiusDp), 1, edge);
    } else {
        strokeRoundRect(*state.renderer, card, dp(ui, kCompactCardRadiusDp), hairline(ui), edge);
    }
}

// card places the rows and view decides which of them are drawn; the result is the clicked row's
// index, or nothing when rowId is empty or no row was clicked this frame.
std::optional<size_t> drawTable(AppState& state, const TableSpec& spec, const Rect& card, const Rect& view, size_t rows,
    const TableRowDraw& drawRow, const TableCaptionDraw& caption)
{
    UiContext& ui = *state.ui;
    const Color edge = ui.theme.base[slotShadeStrong];
    drawTableCard(state, card, spec.card);
    const TableColumns columns = placeColumns(ui, spec, card);
    // An empty column list selects the compact form: no captions, no rule, and rows that start
    // from the card's top.
    const bool header = !spec.columns.empty();
    if (header) {
        const double h = dp(ui, spec.headerDp);
        for (size_t i = 0; i < spec.columns.size(); ++i) {
            const TableColumn& column = spec.columns[i];
            // A right-aligned caption ends where its column's figures do; a
            // left one spans its column, as a click on a sorting header does.
            const double end = column.align == TextAlign::right ? columns.gap : 0;
            const Rect at{columns.lefts[i], card.y, columns.widths[i] - end, h};
            sectionCaption(state, column.caption, at, column.align);
            if (caption)
                caption(i, at);
        }
        // The rule spans the whole card width; with ruleInHeader it sits one pixel higher, on the
        // header's last line.
        drawDivider(state, card.x, card.x + card.w, card.y + h - (spec.ruleInHeader ? 1 : 0), edge);
    }
    // The rows start a tight step below the header, or the card's top.
    const double rowH = dp(ui, spec.rowDp);
    const double top = card.y + dp(ui, header ? spec.headerDp + kSpaceTight : kSpaceTight);
    const double inset = dp(ui, spec.rowInsetDp), dividerInset = dp(ui, spec.dividerInsetDp);
    std::optional<size_t> clicked;
    // The loop runs from first up to but not including last; rows outside that range are skipped
    // entirely, so drawRow is never called for them.
    const ListRows inSight = clipListRows(view, top, rowH, rows);
    for (size_t i = inSight.first; i < inSight.last; ++i) {
        // The y comes from the index, not from a running cursor, so skipping rows above the view
        // leaves each drawn row in place. Example: top 50 and rowH 40 put row 3 at y 170.
        Rect row{card.x + inset, top + double(i) * rowH, card.w - 2 * inset, rowH};
        if (!spec.rowId.empty()) {
            // The id joins rowId with the row index, so each row keeps its own hover and press
            // state whichever rows happen to be in sight.
            InteractResult res = pressable(state, widgetIdIndexed(ui, spec.rowId, int64_t(i)), row,
                {.radius = dp(ui, kLitRowRadiusDp), .hoverFill = ui.theme.base[slotHover]});
            if (res.clicked)
                clicked = i;
        }
        // Dividers fall only between rows; the first row has the header rule or the card's edge
        // above it.
        if (i > 0)
            drawDivider(state, row.x + dividerInset, row.x + row.w - dividerInset, row.y, edge);
        // drawRow runs after the pressable and the divider, so its content paints over the hover
        // fill.
        drawRow(i, row, columns);
    }
    return clicked;
}

}  // namespace qm
