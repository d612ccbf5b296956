/*
 * Keeps a stack of layout frames in UiContext, and nextLayoutRect hands out each widget's rect
 * from the top frame and advances it. A frame is a column until beginRow makes it a row, and
 * endRow makes it a column again, in one of three modes. In a plain row the cells sit side by
 * side. A stacked row puts its first cell on a line of its own with the rest beneath it. An
 * overflowing row gives every cell a full-width line. beginRow sizes columns from fixed and
 * weighted widths and checks the widths measured last frame. Those widths are recorded by
 * noteColumnWidth and stored by endRow in ctx.rowWidths under a per-parent row id. bottom tracks
 * the extent including spacing, and foot tracks the drawn extent.
 */
#include "ui/layout.h"

#include "ui/hit_test.h"
#include "ui/widget_id.h"

#include <algorithm>
#include <cmath>

namespace qm {

namespace {

// A row of a fixed first column and weighted others stacks when a weighted
// column would be narrower than kStackNarrowestDp (kStackNarrowestNarrowDp in
// a narrow window, where the first column may be of any width).
constexpr double kStackFirstDp = 50;
constexpr double kStackNarrowestDp = 45;
constexpr double kStackNarrowestNarrowDp = 90;

}  // namespace

// Every extent starts at the rect's top or left edge, so an empty frame reports no extent.
void pushLayout(UiContext& ctx, const Rect& rect)
{
    LayoutFrame f;
    f.x = rect.x;
    f.y = rect.y;
    f.w = rect.w;
    f.h = rect.h;
    f.cursorY = rect.y;
    f.bottom = rect.y;
    f.foot = rect.y;
    f.right = rect.x;
    ctx.layoutStack.push_back(std::move(f));
}

// Raises the renderer layer by one and records the overlay's rect. The returned layer must be
// passed to the matching endOverlay.
int32_t beginOverlay(UiContext& ctx, const Rect& rect)
{
    int32_t previous = currentLayer(*ctx.renderer);
    setLayer(*ctx.renderer, previous + 1);
    addOverlayRect(ctx, rect);
    pushLayout(ctx, rect);
    return previous;
}

void endOverlay(UiContext& ctx, int32_t previousLayer)
{
    endOverlayLayout(ctx);
    setLayer(*ctx.renderer, previousLayer);
}

LayoutFrame popLayout(UiContext& ctx)
{
    LayoutFrame f = std::move(ctx.layoutStack.back());
    // The root frame stays: widgets drawn after an unbalanced pop still get
    // a frame to lay out in.
    if (ctx.layoutStack.size() > 1)
        ctx.layoutStack.pop_back();
    return f;
}

// Grows the parent so its extents include the overlay's content.
LayoutFrame endOverlayLayout(UiContext& ctx)
{
    LayoutFrame f = popLayout(ctx);
    LayoutFrame& parent = ctx.layoutStack.back();
    parent.bottom = std::max(parent.bottom, f.bottom);
    parent.foot = std::max(parent.foot, f.foot);
    return f;
}

LayoutFrame& currentLayout(UiContext& ctx) { return ctx.layoutStack.back(); }

Rect layoutRect(UiContext& ctx)
{
    const LayoutFrame& f = currentLayout(ctx);
    return {f.x, f.y, f.w, f.h};
}

// Example in a column: with cursorY 100, h 20 and spacing 4, the rect is at y=100, cursorY becomes
// 124, foot 120 and bottom 124.
Rect nextLayoutRect(UiContext& ctx, double h, double w)
{
    LayoutFrame& f = currentLayout(ctx);
    double s = spacing(ctx);
    if (f.kind == layoutColumn) {
        Rect r{f.x, f.cursorY, w > 0 ? w : f.w, h};
        f.cursorY += h + s;
        f.bottom = std::max(f.bottom, f.cursorY);
        f.foot = std::max(f.foot, r.y + h);
        return r;
    }
    // The stacked first cell spans the full width on its own line and moves rowY down, so the
    // remaining cells go on the next line. A shorter cell is centred in rowHeight.
    if (!f.overflow && f.stacked && f.column == 0) {
        double ht = h > 0 ? h : f.rowHeight;
        Rect r{f.x, f.rowY + (f.rowHeight - ht) * 0.5, f.w, ht};
        f.foot = std::max(f.foot, f.rowY + f.rowHeight);
        f.rowY += f.rowHeight + s;
        f.rowX = f.x;
        f.column += 1;
        f.bottom = std::max(f.bottom, f.rowY);
        return r;
    }
    if (!f.overflow) {
        size_t c = size_t(f.column);
        // The width comes from a positive column width, else w, else the rest of the row. Example:
        // with f.x 0, f.w 300 and rowX 104, the cell gets 196.
        double width;
        if (c < f.columnWidths.size() && f.columnWidths[c] > 0)
            width = f.columnWidths[c];
        else if (w > 0)
            width = w;
        else
            width = f.x + f.w - f.rowX;
        double ht = h > 0 ? h : f.rowHeight;
        Rect r{f.rowX, f.rowY + (f.rowHeight - ht) * 0.5, width, ht};
        f.rowX += width + s;
        f.column += 1;
        f.bottom = std::max(f.bottom, f.rowY + f.rowHeight);
        f.foot = std::max(f.foot, f.rowY + f.rowHeight);
        f.right = std::max(f.right, f.rowX);
        return r;
    }
    // Overflow: every cell after the first starts a new line. A cell taller than rowHeight pushes
    // rowY by the excess, so the next line starts beneath it.
    if (f.rowX > f.x)
        f.rowY += f.rowHeight + s;
    Rect r;
    if (h <= 0) {
        r = {f.x, f.rowY, f.w, f.rowHeight};
    } else if (h > f.rowHeight) {
        r = {f.x, f.rowY, f.w, h};
        f.rowY += h - f.rowHeight;
    } else {
        r = {f.x, f.rowY + (f.rowHeight - h) * 0.5, f.w, h};
    }
    // Past the right edge, so the next call sees rowX > f.x and opens a new line.
    f.rowX = f.x + f.w + s;
    f.column += 1;
    f.bottom = std::max(f.bottom, f.rowY + f.rowHeight);
    f.foot = std::max(f.foot, f.rowY + f.rowHeight);
    f.right = std::max(f.right, f.rowX);
    return r;
}

void addSpace(UiContext& ctx, double amount)
{
    LayoutFrame& f = currentLayout(ctx);
    // In a plain row the space shifts the next cell right, and in an overflowing row it does
    // nothing.
    if (f.kind == layoutRow) {
        if (!f.overflow)
            f.rowX += amount;
        return;
    }
    f.cursorY += amount;
    f.bottom = std::max(f.bottom, f.cursorY);
    f.foot = std::max(f.foot, f.cursorY);
}

double availableWidth(UiContext& ctx)
{
    const LayoutFrame& f = currentLayout(ctx);
    // For a plain or stacked row, the space left of the row. After a stacked first cell, rowX is
    // back at f.x, so this is the full width.
    if (f.kind == layoutRow && !f.overflow)
        return f.x + f.w - f.rowX;
    return f.w;
}

double layoutCursor(UiContext& ctx) { return currentLayout(ctx).cursorY; }

// Changes no extents; extendLayout does that.
void setLayoutCursor(UiContext& ctx, double y) { currentLayout(ctx).cursorY = y; }

void extendLayout(UiContext& ctx, double y)
{
    LayoutFrame& f = currentLayout(ctx);
    f.bottom = std::max(f.bottom, y);
    f.foot = std::max(f.foot, y);
}

void indent(UiContext& ctx, double amount)
{
    // Moves the left edge in and narrows the frame; unindent with the same amount undoes it.
    LayoutFrame& f = currentLayout(ctx);
    f.x += amount;
    f.w -= amount;
}

void unindent(UiContext& ctx, double amount) { indent(ctx, -amount); }

// False when no window is open.
bool topWindowNarrow(const UiContext& ctx) { return !ctx.windowStack.empty() && ctx.windowStack.back().squeezed; }

bool rowOverflows(UiContext& ctx)
{
    const LayoutFrame& f = currentLayout(ctx);
    return f.kind == layoutRow && f.overflow;
}

// A positive width is fixed pixels, a negative one is a weight of the remaining space, and 0
// leaves the width to nextLayoutRect. Example: with f.w 400, spacing 8 and widths {100, -1, -3},
// fixed is 100, the gaps are 16, rest is 284, and the columns become {100, 71, 213}.
void beginRow(UiContext& ctx, double height, const std::vector<double>& widths)
{
    LayoutFrame& f = currentLayout(ctx);
    double s = spacing(ctx);
    f.kind = layoutRow;
    f.overflow = f.stacked = false;
    f.rowY = f.cursorY;
    f.rowHeight = height;
    f.rowX = f.x;
    f.column = 0;
    f.columnWidths.clear();
    f.measuredWidths.clear();
    ctx.rowsBegun += 1;

    int64_t parent = ctx.idStack.empty() ? 0 : ctx.idStack.back();
    int32_t k = ctx.rowCounters[parent];
    ctx.rowCounters[parent] = k + 1;
    // Row ids come from a per-parent counter in call order, so each row keeps its id across frames
    // while the calls stay the same.
    f.rowId = widgetIdIndexed(ctx, "row", k);

    size_t count = widths.size();
    double fixed = 0, weights = 0;
    for (double w : widths) {
        if (w > 0)
            fixed += w;
        else if (w < 0)
            weights += -w;
    }
    // An empty list has no gaps (and no first width to read below).
    double gaps = double(count > 0 ? count - 1 : 0) * s;
    double rest = std::max(0.0, f.w - fixed - gaps);
    for (double w : widths)
        f.columnWidths.push_back(w > 0 ? w : w < 0 ? -w / weights * rest : 0);
    // Fixed widths plus gaps may exceed the frame by at most half a pixel before the row
    // overflows.
    f.overflow = fixed + gaps > f.w + 0.5;

    bool narrow = topWindowNarrow(ctx);
    // Example: with f.w 200, spacing 8, and dp(45) at 45, widths {150, -1} leave the weighted
    // column 42 wide, which is under 45, so the row stacks. m is then 200, and both columns become
    // 200 wide. m leaves out the first column and its gap, since that column sits on its own line.
    if (count >= 2 && !f.overflow && widths[0] > 0 && weights > 0 && (narrow || widths[0] >= dp(ctx, kStackFirstDp))) {
        double narrowest = INFINITY;
        for (size_t j = 0; j < count; ++j)
            if (widths[j] < 0)
                narrowest = std::min(narrowest, f.columnWidths[j]);
        double threshold = narrow ? kStackNarrowestNarrowDp : kStackNarrowestDp;
        if (narrowest < dp(ctx, threshold)) {
            f.stacked = true;
            f.columnWidths[0] = f.w;
            double m = std::max(0.0, f.w - (fixed - widths[0]) - double(count - 2) * s);
            for (size_t j = 1; j < count; ++j)
                if (widths[j] < 0)
                    f.columnWidths[j] = -widths[j] / weights * m;
        }
    }

    // Last frame's widths decide as well. A column that was measured wider than its space now
    // turns the row into an overflowing one, without stacking.
    if (!f.overflow) {
        auto it = ctx.rowWidths.find(f.rowId);
        if (it != ctx.rowWidths.end()) {
            double x = f.x;
            for (size_t j = 0; j < it->second.size(); ++j) {
                double avail = j < f.columnWidths.size() && f.columnWidths[j] > 0 ? f.columnWidths[j]
                                                                                  : std::max(0.0, f.x + f.w - x);
                if (it->second[j] > avail + 0.5) {
                    f.overflow = true;
                    f.stacked = false;
                    break;
                }
                x += avail + s;
            }
        }
    }
    if (f.overflow)
        ctx.overflowRows += 1;
}

void endRow(UiContext& ctx)
{
    LayoutFrame& f = currentLayout(ctx);
    auto it = ctx.rowWidths.find(f.rowId);
    // Stored widths change only when they differ from what was measured, and layoutChanged reports
    // the change, because the next beginRow bases its mode on them.
    if (f.measuredWidths.empty()) {
        if (it != ctx.rowWidths.end()) {
            ctx.rowWidths.erase(it);
            ctx.layoutChanged = true;
        }
    } else if (it == ctx.rowWidths.end() || it->second != f.measuredWidths) {
        ctx.rowWidths[f.rowId] = f.measuredWidths;
        ctx.layoutChanged = true;
    }
    f.kind = layoutColumn;
    f.overflow = false;
    f.foot = std::max(f.foot, f.rowY + f.rowHeight);
    // Back to a column, with the cursor below the row plus spacing.
    f.cursorY = f.rowY + f.rowHeight + spacing(ctx);
    f.bottom = std::max(f.bottom, f.cursorY);
}

void skipRowCell(UiContext& ctx)
{
    LayoutFrame& f = currentLayout(ctx);
    if (f.kind != layoutRow)
        return;
    // In these modes a skipped cell takes no line. Otherwise it takes a row-high rect and discards
    // it.
    if (f.overflow || (f.stacked && f.column == 0)) {
        f.column += 1;
        return;
    }
    nextLayoutRect(ctx, f.rowHeight, 0);
}

void noteColumnWidth(UiContext& ctx, double width)
{
    LayoutFrame& f = currentLayout(ctx);
    if (f.kind != layoutRow)
        return;
    size_t c = size_t(std::max(f.column, 0));
    if (f.measuredWidths.size() <= c)
        f.measuredWidths.resize(c + 1, 0.0);
    // Keeps the widest width noted for column index f.column in this row, growing the list with
    // zeros as needed.
    f.measuredWidths[c] = std::max(f.measuredWidths[c], width);
}

}  // namespace qm
