/*
 * Vertically scrolling regions whose scroll range comes from the heights their content measured on
 * the frame before. beginScrollArea clamps the stored offset to that range, draws and drives the
 * scrollbar thumb, and pushes a clip, a layout shifted up by the offset, an id scope and the
 * area's id on ctx.scrollAreaStack. endScrollArea must get the same name: it pops these in
 * reverse, records the new content heights and applies the wheel. revealInScrollArea scrolls the
 * innermost area on that stack.
 */
#include "ui/scroll_area.h"

#include "platform/render/primitives.h"
#include "ui/hit_test.h"
#include "ui/layout.h"
#include "ui/widget_id.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace qm {

namespace {

// Least thumb height, so a very long content still leaves a thumb that can be grabbed.
constexpr double kLeastThumbDp = 24;
constexpr double kRevealMarginDp = 12;  // kept between a revealed field and the area's edge

std::string prefixed(const char* prefix, std::string_view name) { return std::string(prefix) + std::string(name); }

// How far the content scrolls in a view of height viewH: nothing unless
// what must show is taller, by more than the half pixel a fractional scale
// rounds away.
double scrollRange(const ScrollState& st, double viewH)
{
    // For example, viewH 300 with neededHeight 300.4 gives 0, while neededHeight 320 and
    // contentHeight 330 give 30.
    return st.neededHeight > viewH + 0.5 ? std::max(0.0, st.contentHeight - viewH) : 0.0;
}

}  // namespace

Rect beginScrollArea(UiContext& ctx, std::string_view name, const Rect& rect, const ScrollAreaOptions& options)
{
    Renderer& r = *ctx.renderer;
    int64_t id = widgetId(ctx, prefixed("scroll", name));
    std::shared_ptr<ScrollState> st = scrollState(ctx, id);
    if (options.background.a > 0)
        fillRect(r, rect, options.background);
    if (options.border)
        strokeRect(r, rect, 1, ctx.theme.derived[derivedDivider]);
    double viewH = rect.h;
    double maxOffset = scrollRange(*st, viewH);
    bool bar = maxOffset > 0;
    double barW = bar ? themeDp(ctx, metricScrollbarWidth) : 0;
    // On a window's first frame the area starts at the top with no drag in progress.
    if (!ctx.windowStack.empty() && ctx.windowStack.back().firstFrame) {
        st->offset = 0;
        st->dragging = false;
    }
    // The range may have shrunk since the offset was set, so it is clamped again here.
    st->offset = std::clamp(st->offset, 0.0, maxOffset);
    if (bar) {
        Rect track{rect.x + rect.w - barW, rect.y, barW, rect.h};
        // The thumb is to the track as the view is to the content. For example, viewH 300 and
        // contentHeight 900 give a 100 px thumb, and a NaN result falls back to the least height.
        double ratio = viewH / st->contentHeight * viewH;
        double thumbH = std::isnan(ratio) ? dp(ctx, kLeastThumbDp) : std::max(ratio, dp(ctx, kLeastThumbDp));
        double inset = themeDp(ctx, metricScrollThumbInset);
        // The thumb's top travels over rect.h - thumbH as the offset goes from 0 to maxOffset.
        Rect thumb{track.x + inset, rect.y + st->offset / maxOffset * (rect.h - thumbH), barW - 2 * inset, thumbH};
        InteractResult res = interact(ctx, widgetId(ctx, prefixed("scrollbar", name)), thumb, mouseLeft);
        // A press records where the pointer and the offset started, so a drag moves by the
        // pointer's change, not to the pointer's place.
        if (res.pressed) {
            st->dragging = true;
            st->dragStartY = ctx.pointerY;
            st->dragStartOffset = st->offset;
        }
        if (res.held && st->dragging) {
            // The track's free length is held to at least 1 so the division stays bounded. For
            // example, a 50 px drag over a 200 px range with maxOffset 600 adds 150.
            double range = rect.h - thumbH;
            if (!(range > 1))
                range = 1;
            st->offset =
                std::clamp((ctx.pointerY - st->dragStartY) / range * maxOffset + st->dragStartOffset, 0.0, maxOffset);
        } else if (!res.held) {
            st->dragging = false;
        }
        fillRect(r, track, ctx.theme.derived[derivedScrollTrack]);
        fillRoundRect(r, thumb, 0.5 * barW - inset,
            res.held || res.hovered ? ctx.theme.derived[derivedScrollThumbHover]
                                    : ctx.theme.derived[derivedScrollThumb]);
    }
    st->rect = rect;
    // Content is clipped clear of the scrollbar strip.
    pushClip(r, {rect.x, rect.y, rect.w - barW, rect.h});
    // Content starts offset above the area's top, and its layout height is effectively unbounded.
    pushLayout(ctx, {rect.x, rect.y - st->offset, rect.w - barW, 1e9});
    pushId(ctx, prefixed("scroll", name));
    // Records this area as the innermost open one, for revealInScrollArea.
    ctx.scrollAreaStack.push_back(id);
    return {rect.x, rect.y, rect.w - barW, rect.h};
}

void endScrollArea(UiContext& ctx, std::string_view name)
{
    popId(ctx);
    if (!ctx.scrollAreaStack.empty())
        ctx.scrollAreaStack.pop_back();
    LayoutFrame content = popLayout(ctx);
    popClip(*ctx.renderer);
    // The id is rebuilt from the name, so it has to match the name given to beginScrollArea.
    int64_t id = widgetId(ctx, prefixed("scroll", name));
    std::shared_ptr<ScrollState> st = scrollState(ctx, id);
    // contentHeight runs to the layout's bottom, including trailing spacing, while neededHeight
    // stops at the last item's foot and decides whether the area scrolls.
    st->contentHeight = content.bottom - content.y;
    st->neededHeight = content.foot - content.y;
    double maxOffset = scrollRange(*st, st->rect.h);
    // The wheel is ignored while a popup is open or when there is nothing to scroll; the new
    // offset shows on the next frame.
    if (ctx.popupId == 0 && maxOffset > 0) {
        double d = wheelScroll(ctx, id, st->rect, dp(ctx, kScrollWheelStepDp), themeDp(ctx, metricScrollbarWidth));
        st->offset = std::clamp(st->offset - d, 0.0, maxOffset);
    }
    // The enclosing layout continues below the area's full rectangle.
    extendLayout(ctx, st->rect.y + st->rect.h);
}

void revealInScrollArea(UiContext& ctx, const Rect& rect)
{
    if (ctx.scrollAreaStack.empty())
        return;
    std::shared_ptr<ScrollState> st = scrollState(ctx, ctx.scrollAreaStack.back());
    double areaBottom = st->rect.y + st->rect.h;
    // The visible part stops at the view's bottom when the view height is known, that is, when it
    // is not NaN.
    double visibleBottom = std::isnan(ctx.viewHeight) ? areaBottom : std::min(ctx.viewHeight, areaBottom);
    double top = st->rect.y;
    double visibleH = visibleBottom - top;
    double margin = dp(ctx, kRevealMarginDp);
    // A rect that cannot fit with its margin is left where it is.
    if (rect.h + margin > visibleH)
        return;
    double delta = 0;
    // Below the visible part: scroll down until its bottom plus the margin meets visibleBottom.
    // For example, visibleBottom 500, y 480, h 30 and margin 12 give a delta of 22. Above the
    // area's top: scroll up until it sits one margin below the top.
    if (rect.y + rect.h + margin - visibleBottom > 0)
        delta = rect.y + rect.h + margin - visibleBottom;
    else if (top > rect.y - margin)
        delta = rect.y - margin - top;
    // Moves under half a pixel are ignored, both before and after clamping, so the offset does not
    // jitter.
    if (std::fabs(delta) >= 0.5) {
        double next = std::clamp(st->offset + delta, 0.0, scrollRange(*st, visibleH));
        if (std::fabs(next - st->offset) >= 0.5) {
            st->offset = next;
            ctx.layoutChanged = true;
        }
    }
}

}  // namespace qm
