/*
 * Draws a drop-down bound to an index into a list of texts. comboOver, shared by both comboBox
 * overloads, draws the bar, shows the full text in a tooltip when it is cut, and toggles a popup
 * recorded in the context on click. While the popup is open, it places the list below the bar or
 * above it, draws it as an overlay, and keeps a per-id scroll offset that the wheel and
 * comboScrollbar move. Clicking a row selects it, closes the popup and reports a change only when
 * the index differs.
 */
#include "ui/combo_box.h"

#include "platform/render/primitives.h"
#include "ui/hit_test.h"
#include "ui/icons.h"
#include "ui/layout.h"
#include "ui/text.h"
#include "ui/text_edit.h"
#include "ui/tooltip.h"
#include "ui/trail.h"
#include "ui/widget_id.h"

#include <algorithm>

namespace qm {

namespace {

constexpr int kVisibleRows = 12;
constexpr double kLeastThumbDp = 20;
constexpr double kChevronDp = 16;
constexpr double kChevronRightDp = 4;
constexpr double kTextRightDp = 24;  // the chevron and the room around it
constexpr double kLeastListWidthDp = 120;
constexpr double kShadowDp = 10;
constexpr double kRowInsetDp = 3;  // from the list's sides
constexpr double kRowTextLeftDp = 6;
constexpr double kRowTextRightDp = 2;
constexpr double kBarRightDp = 2;

}  // namespace

void comboScrollbar(UiContext& ctx, int64_t comboId, ScrollState& st, const Rect& t, double contentHeight)
{
    // The offset runs from zero to the content height less the track height. The thumb's size is
    // proportional to the visible share, with a 20 dp minimum: a 240 px track over 480 px of
    // content gives a 120 px thumb.
    double maxOffset = contentHeight - t.h;
    double ratio = maxOffset > 0 ? st.offset / maxOffset : 0;
    double thumbH = std::max(t.h / contentHeight * t.h, dp(ctx, kLeastThumbDp));
    double inset = themeDp(ctx, metricScrollThumbInset);
    Rect thumb{t.x + inset, t.y + (t.h - thumbH) * ratio, t.w - 2 * inset, thumbH};
    // The combo id is masked to its low 31 bits to serve as the index of the scroll bar's own id.
    int64_t id = widgetIdIndexed(ctx, "cmbbar", int64_t(uint64_t(comboId) & 0x7FFFFFFFu));
    InteractResult res = interact(ctx, id, thumb, mouseLeft);
    // The pointer and offset are captured when the press starts, so dragging moves relative to
    // them rather than jumping.
    if (res.pressed) {
        st.dragging = true;
        st.dragStartY = ctx.pointerY;
        st.dragStartOffset = st.offset;
    }
    double top = std::max(maxOffset, 0.0);
    // Pointer travel is scaled by the offset range over the free track length. In the example
    // above, the range is 240 and the free track 120, so a 60 px drag adds 120 to the offset,
    // clamped to the range.
    if (res.held && st.dragging)
        st.offset = std::clamp(
            (ctx.pointerY - st.dragStartY) / std::max(t.h - thumbH, 1.0) * top + st.dragStartOffset, 0.0, top);
    else if (!res.held)
        st.dragging = false;
    fillRect(*ctx.renderer, t, ctx.theme.derived[derivedScrollTrack]);
    fillRoundRect(*ctx.renderer, thumb, t.w * 0.5 - inset,
        res.hovered || res.held ? ctx.theme.base[slotTextTertiary] : ctx.theme.derived[derivedScrollThumb]);
}

namespace {

// Either list of texts; an item is read where it lies, never copied.
template <typename Items>
bool comboOver(
    UiContext& ctx, int64_t id, int32_t& selected, const Items& items, const Rect& rect, const ComboBoxOptions& options)
{
    const Theme& t = ctx.theme;
    Renderer& r = *ctx.renderer;
    int32_t count = int32_t(items.size());
    InteractResult bar = interactIfEnabled(ctx, id, rect, !options.disabled);
    bool open = isPopupOpen(ctx, id);
    drawFieldFrame(ctx, rect, {.hovered = bar.hovered, .focused = open, .disabled = options.disabled});
    // A selection outside the list, such as -1, shows an empty bar.
    std::string_view text = selected >= 0 && selected < count ? std::string_view(items[size_t(selected)]) : "";
    double textLeft = t.metrics[metricFieldPadding];
    double room = rect.w - dp(ctx, textLeft + kTextRightDp);
    const FittedLine line = fitLine(ctx, text, room, 0);
    uiDrawText(ctx, line.shown, {rect.x + dp(ctx, textLeft), rect.y, room, rect.h}, 0,
        options.disabled ? t.base[slotTextTertiary] : t.base[slotText], 0, 0);
    // The tooltip is suppressed while the list is open.
    if (line.cut && !open)
        cutLineTooltip(ctx, text, rect);
    double chevron = dp(ctx, kChevronDp);
    drawIcon(r, icChevronDown,
        {rect.x + rect.w - chevron - dp(ctx, kChevronRightDp), rect.y + (rect.h - chevron) * 0.5, chevron, chevron},
        t.base[slotTextSecondary], 1.0);

    bool openedNow = false;
    if (bar.clicked) {
        if (open) {
            closePopup(ctx);
        } else {
            openPopup(ctx, id, rect);
            // openedNow lets the first open frame scroll the selection into view.
            openedNow = true;
        }
    }
    bool changed = false;
    // A closed popup draws nothing more and reports no change.
    if (!isPopupOpen(ctx, id))
        return false;

    double rowH = smallRowHeight(ctx);
    double pad = themeDp(ctx, metricPopupPadding), gap = themeDp(ctx, metricPopupMargin);
    // The list height is the padding plus at most 12 rows; the list is at least 120 dp wide.
    double listH = std::min(count, kVisibleRows) * rowH + 2 * pad;
    double barW = count > kVisibleRows ? themeDp(ctx, metricScrollbarWidth) : 0;
    Rect popup{rect.x, 0, std::max(rect.w, dp(ctx, kLeastListWidthDp)), listH};
    double below = rect.y + rect.h + gap;
    // The list goes below the bar unless it would pass the view's bottom, then above it, but never
    // higher than gap. With a bar at y 500 and height 30, gap 4, a 200 px list and a view 600 px
    // high: 534 + 200 > 600, so the list goes to max(296, 4) = 296.
    popup.y = below + listH > ctx.viewHeight ? std::max(rect.y - listH - gap, gap) : below;
    setPopupRect(ctx, popup);
    int32_t previousLayer = beginOverlay(ctx, popup);
    double radius = cornerRadius(ctx);
    drawShadowRect(r, popup, radius, dp(ctx, kShadowDp), withAlpha(t.base[slotShadowSoft], 0.18));
    fillRoundRect(r, popup, radius, t.base[slotRaised]);
    strokeRoundRect(r, popup, radius, 1, t.base[slotBorder]);

    std::shared_ptr<ScrollState> st = scrollState(ctx, id);
    double maxOffset = count > kVisibleRows ? (count - kVisibleRows) * rowH : 0;
    // On opening, the selected row is placed about 5.5 rows from the top, near the middle of 12.
    // With row 20 of 30 and 24 px rows, the offset is 480 − 132 = 348, under the maximum of 432.
    if (openedNow && selected >= 0)
        st->offset = std::clamp(selected * rowH - 5.5 * rowH, 0.0, maxOffset);
    // The offset is clamped every frame because the item count can shrink between frames.
    st->offset = std::clamp(st->offset, 0.0, maxOffset);
    if (count > kVisibleRows) {
        // The wheel moves the list as it moves a scroll area.
        st->offset -= wheelScroll(ctx, id, popup, 2 * rowH, dp(ctx, kBarRightDp) + barW);
        st->offset = std::clamp(st->offset, 0.0, maxOffset);
    }
    // The clip is inset by one pixel so the rows stay inside the outline.
    pushClip(r, {popup.x + 1, popup.y + 1, popup.w - 2, popup.h - 2});
    double rowRadius = themeDp(ctx, metricSmallCornerRadius);
    for (int32_t i = 0; i < count; ++i) {
        Rect row{popup.x + dp(ctx, kRowInsetDp), popup.y + pad - st->offset + i * rowH,
            popup.w - dp(ctx, 2 * kRowInsetDp) - barW, rowH};
        // Rows wholly outside the popup are neither drawn nor given an interaction.
        if (row.y + row.h <= popup.y || row.y >= popup.y + popup.h)
            continue;
        InteractResult res = interact(ctx, widgetIdIndexed(ctx, "cmbitem", i), row, mouseLeft);
        if (res.hovered)
            fillRoundRect(r, row, rowRadius, t.base[slotHover]);
        // The selection fill is painted after the hover fill, so a hovered selected row shows the
        // selection colour.
        if (i == selected)
            fillRoundRect(r, row, rowRadius, t.base[slotAccentBackground]);
        uiDrawText(ctx, items[size_t(i)],
            {row.x + dp(ctx, kRowTextLeftDp), row.y, row.w - dp(ctx, kRowTextLeftDp + kRowTextRightDp), row.h}, 0,
            t.base[slotText], 0, 0);
        if (res.clicked) {
            // Clicking the already selected row only closes the list.
            if (i != selected) {
                selected = i;
                std::string trail = "List: ";
                trail += items[size_t(i)];
                addTrail(trail);
                changed = true;
            }
            closePopup(ctx);
        }
    }
    popClip(r);
    if (count > kVisibleRows)
        comboScrollbar(ctx, id, *st,
            {popup.x + popup.w - barW - dp(ctx, kBarRightDp), popup.y + pad, barW, listH - 2 * pad}, count * rowH);
    endOverlay(ctx, previousLayer);
    return changed;
}

}  // namespace

bool comboBox(UiContext& ctx, int64_t id, int32_t& selected, const std::vector<std::string>& items, const Rect& rect,
    const ComboBoxOptions& options)
{
    return comboOver(ctx, id, selected, items, rect, options);
}

bool comboBox(UiContext& ctx, int64_t id, int32_t& selected, std::span<const std::string_view> items, const Rect& rect,
    const ComboBoxOptions& options)
{
    return comboOver(ctx, id, selected, items, rect, options);
}

}  // namespace qm
