/*
 * Draws popup and context menus as panels that size themselves from what their entries measured on
 * the frame before. beginMenu (or contextMenu) places the panel inside the view from the anchor
 * and the stored PopupState sizes, and beginMenuPanel draws it and pushes a clip, a layout and an
 * id scope. When the content is taller than the panel, it also sets up scroll strips and a clipped
 * body. menuEntry and menuSeparator then lay rows into that layout, and menuEntry widens
 * ctx.menuContentWidth. endPopup must follow a beginMenu that returned true: it pops what was
 * pushed and stores the measured height and width for the next frame.
 */
#include "ui/menu.h"

#include "platform/render/primitives.h"
#include "ui/hit_test.h"
#include "ui/input.h"
#include "ui/layout.h"
#include "ui/text.h"
#include "ui/trail.h"
#include "ui/widget_id.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace qm {

namespace {

constexpr double kDefaultWidthDp = 200;  // when the caller names none
// Content height assumed before the entries have ever been measured.
constexpr double kUnmeasuredHeightDp = 60;
// Lowest height the panel is allowed, even in a view shorter than this.
constexpr double kLeastHeightDp = 60;
// Spread of the panel's soft shadow.
constexpr double kShadowDp = 12;
constexpr double kScrollStripDp = 18;  // the band at each end that scrolls while pointed at
// Side of the chevron drawn centred in each scroll strip.
constexpr double kScrollArrowDp = 14;
constexpr double kEntryTallerDp = 2;  // than a small row
constexpr double kEntryGapDp = 1;
constexpr double kIconLeftDp = 4;
constexpr double kIconDp = 16;
// Leaves room for the icon, which spans 4 to 20 dp.
constexpr double kLabelLeftDp = 26;
constexpr double kLabelRightDp = 4;
constexpr double kLabelTrailDp = 14;  // room after the label when the menu sizes itself
constexpr double kShortcutRightDp = 10;
// Space kept between the label and the shortcut when the menu sizes itself.
constexpr double kShortcutGapDp = 18;
// Height of a separator row; the line is drawn at its middle.
constexpr double kSeparatorDp = 7;
constexpr double kSeparatorInsetDp = 4;

// Entries stand closer than the layout's spacing.
void closeUp(UiContext& ctx) { setLayoutCursor(ctx, layoutCursor(ctx) - (spacing(ctx) - dp(ctx, kEntryGapDp))); }

}  // namespace

void openContextMenu(UiContext& ctx, std::string_view name, double x, double y)
{
    // The id must be built exactly as in contextMenu so both name the same popup; the 1x1 anchor
    // is the point itself.
    openPopup(ctx, widgetId(ctx, "ctx" + std::string(name)), {x, y, 1, 1});
}

bool contextMenu(UiContext& ctx, std::string_view name, double width)
{
    // The scope is pushed as an id prefix for the entries, so menus with different names give
    // equal labels different ids.
    return beginMenu(ctx, widgetId(ctx, "ctx" + std::string(name)), width, "ctxitems" + std::string(name));
}

bool beginMenu(UiContext& ctx, int64_t popupId, double width, std::string_view scope)
{
    if (!isPopupOpen(ctx, popupId))
        return false;
    std::shared_ptr<PopupState> ps = popupState(ctx, popupId);
    // A caller's width is the least width; a wider width measured last frame wins, and NaN means
    // nothing was measured yet.
    double w = width > 0 ? width : dp(ctx, kDefaultWidthDp);
    if (!std::isnan(ps->contentWidth))
        w = std::max(w, ps->contentWidth);
    double contentH = ps->contentHeight > 0 ? ps->contentHeight : dp(ctx, kUnmeasuredHeightDp);
    const Rect& anchor = ctx.popupAnchor;
    double edge = themeDp(ctx, metricPopupMargin);
    // A panel that would run past the right edge is pulled left to end one margin inside the view.
    // For example, view width 800, w 200, anchor.x 700 gives x = 600 - edge.
    double x = anchor.x + w > ctx.viewWidth ? ctx.viewWidth - w - edge : anchor.x;
    double maxH = std::max(dp(ctx, kLeastHeightDp), ctx.viewHeight - 2 * edge);
    double h = std::min(contentH, maxH);
    // A panel that would run past the bottom is raised to end one margin above it, but its top
    // stays at least one margin below the view's top. For example, view height 600, h 300,
    // anchor.y 400, edge 8 gives y = 292.
    double y = h + anchor.y > ctx.viewHeight ? std::max(edge, ctx.viewHeight - h - edge) : anchor.y;
    // Its size is known only once its entries are laid out: until then it
    // would show (and take clicks) at a guessed size and place.
    ctx.menuMeasuring = !(ps->contentHeight > 0);
    // Marks the layout changed, as the panel shown once measured will differ from this guess.
    if (ctx.menuMeasuring)
        ctx.layoutChanged = true;
    beginMenuPanel(ctx, {x, y, w, h}, contentH, scope);
    return true;
}

void beginMenuPanel(UiContext& ctx, const Rect& rect, double contentH, std::string_view scope)
{
    Renderer& r = *ctx.renderer;
    const Theme& t = ctx.theme;
    setPopupRect(ctx, rect);
    // Reset each frame so that only this frame's entries set the width endPopup stores.
    ctx.menuContentWidth = 0;
    beginOverlay(ctx, rect);
    if (ctx.menuMeasuring)
        pushClip(r, Rect{0, 0, 0, 0});
    double radius = cornerRadius(ctx);
    drawShadowRect(r, rect, radius, dp(ctx, kShadowDp), withAlpha(t.base[slotShadowSoft], 0.2));
    fillRoundRect(r, rect, radius, t.derived[derivedMenuFill]);
    strokeRoundRect(r, rect, radius, 1, t.derived[derivedMenuBorder]);
    endOverlayLayout(ctx);
    // Overflow only when the content exceeds the panel by more than half a pixel, so fractional
    // rounding alone does not add scroll strips.
    ctx.menuOverflow = contentH > rect.h + 0.5;
    double pad = themeDp(ctx, metricPopupPadding);
    double contentTop;
    if (ctx.menuOverflow) {
        double strip = dp(ctx, kScrollStripDp);
        // The body leaves out the top and bottom strips that hold the arrows.
        ctx.menuBodyRect = {rect.x, rect.y + strip, rect.w, rect.h - 2 * strip};
        double maxScroll = std::max(0.0, contentH - ctx.menuBodyRect.h);
        // A wheel notch moves two small rows.
        ctx.menuScroll -= wheelScroll(ctx, ctx.popupId, ctx.menuBodyRect, 2 * smallRowHeight(ctx), 0);
        // That is 14 rows a second scaled by the frame time, with the frame time taken as at least
        // 1/120 s. For example, a 20 px row at dt 1/60 moves about 4.7 px a frame, or three times
        // that while the left button is down.
        double speed = smallRowHeight(ctx) * 14 * std::max(ctx.dt, 1.0 / 120);
        if (ctx.buttonsDown[mouseLeft])
            speed *= 3;
        double px = ctx.pointerX, py = ctx.pointerY;
        if (px >= rect.x && px < rect.x + rect.w) {
            // Pointing into a strip scrolls only while there is more to reveal that way, and keeps
            // the layout marked changed.
            if (py >= rect.y && py < rect.y + strip && ctx.menuScroll > 0) {
                ctx.menuScroll -= speed;
                ctx.layoutChanged = true;
            } else if (py >= rect.y + rect.h - strip && py < rect.y + rect.h && ctx.menuScroll < maxScroll) {
                ctx.menuScroll += speed;
                ctx.layoutChanged = true;
            }
        }
        // Clamped after the wheel and the strips have both moved it.
        ctx.menuScroll = std::clamp(ctx.menuScroll, 0.0, maxScroll);
        double arrow = dp(ctx, kScrollArrowDp);
        // An arrow is dimmed when the menu can scroll no further in its direction.
        Color up = ctx.menuScroll > 0 ? t.derived[derivedText] : t.derived[derivedTextTertiary];
        Color down = ctx.menuScroll < maxScroll ? t.derived[derivedText] : t.derived[derivedTextTertiary];
        drawIcon(r, icChevronUp, {rect.x + (rect.w - arrow) / 2, rect.y + (strip - arrow) / 2, arrow, arrow}, up, 1);
        drawIcon(r, icChevronDown,
            {rect.x + (rect.w - arrow) / 2, rect.y + rect.h - strip + (strip - arrow) / 2, arrow, arrow}, down, 1);
        // Entries scrolled under the strips are clipped away; endPopup pops this clip because
        // menuOverflow is set.
        pushClip(r, ctx.menuBodyRect);
        contentTop = ctx.menuBodyRect.y + pad - ctx.menuScroll;
    } else {
        contentTop = rect.y + pad;
    }
    // The tall layout never runs out of room; endPopup reads the real height from where its bottom
    // ends.
    pushLayout(ctx, {rect.x + pad, contentTop, rect.w - 2 * pad, 1e9});
    pushId(ctx, scope);
}

bool menuEntry(UiContext& ctx, std::string_view label, std::string_view shortcut, bool enabled, IconKind icon)
{
    const Theme& t = ctx.theme;
    // The id comes from the label inside the menu's scope, so two entries with the same label in
    // one menu share an id.
    int64_t id = widgetId(ctx, "mi" + std::string(label));
    Rect rect = nextLayoutRect(ctx, smallRowHeight(ctx) + dp(ctx, kEntryTallerDp), 0);
    closeUp(ctx);
    InteractResult res = interactIfEnabled(
        ctx, id, rect, enabled && (!ctx.menuOverflow || rectContains(ctx.menuBodyRect, ctx.pointerX, ctx.pointerY)));
    if (res.hovered)
        fillRoundRect(*ctx.renderer, rect, themeDp(ctx, metricSmallCornerRadius), t.derived[derivedMenuHover]);
    if (icon != icNone) {
        double side = dp(ctx, kIconDp);
        drawIcon(*ctx.renderer, icon, {rect.x + dp(ctx, kIconLeftDp), rect.y + (rect.h - side) / 2, side, side},
            enabled ? t.derived[derivedTextSecondary] : t.derived[derivedTextTertiary], 1);
    }
    uiDrawText(ctx, label,
        {rect.x + dp(ctx, kLabelLeftDp), rect.y, rect.w - dp(ctx, kLabelLeftDp + kLabelRightDp), rect.h}, 0,
        enabled ? t.derived[derivedText] : t.derived[derivedTextTertiary], 0, 0);
    // The width this entry needs is measured from its label, whatever width it is drawn at, so a
    // menu can grow to fit it on the next frame.
    double width = dp(ctx, kLabelLeftDp) + uiTextWidth(ctx, label, 0, 0) + dp(ctx, kLabelTrailDp);
    if (!shortcut.empty()) {
        // The shortcut is right-aligned (align 1) in the smaller font.
        uiDrawText(ctx, shortcut, {rect.x, rect.y, rect.w - dp(ctx, kShortcutRightDp), rect.h}, smallFontSize(ctx),
            t.derived[derivedTextSecondary], 1, 0);
        width += dp(ctx, kShortcutGapDp) + uiTextWidth(ctx, shortcut, smallFontSize(ctx), 0);
    }
    ctx.menuContentWidth = std::max(ctx.menuContentWidth, width);
    if (res.clicked) {
        // A chosen entry is recorded by label in the trail, and the popup closes in the same
        // frame.
        addTrail("Menu: " + std::string(label));
        closePopup(ctx);
        return true;
    }
    return false;
}

void menuSeparator(UiContext& ctx)
{
    Rect rect = nextLayoutRect(ctx, dp(ctx, kSeparatorDp), 0);
    closeUp(ctx);
    // A one-pixel line across the middle of the row, inset on both sides.
    fillRect(*ctx.renderer,
        {rect.x + dp(ctx, kSeparatorInsetDp), rect.y + rect.h * 0.5, rect.w - dp(ctx, 2 * kSeparatorInsetDp), 1},
        ctx.theme.derived[derivedDivider]);
}

void endPopup(UiContext& ctx)
{
    // Pops in the reverse order of beginMenuPanel's pushes.
    popId(ctx);
    LayoutFrame content = popLayout(ctx);
    if (ctx.menuOverflow) {
        // The body clip was pushed after the measuring clip, so it comes off first.
        popClip(*ctx.renderer);
        ctx.menuOverflow = false;
    }
    if (ctx.menuMeasuring) {
        popClip(*ctx.renderer);
        ctx.menuMeasuring = false;
    }
    // With no current popup id there is no state to store the measurement in.
    if (ctx.popupId != 0) {
        std::shared_ptr<PopupState> ps = popupState(ctx, ctx.popupId);
        double pad = themeDp(ctx, metricPopupPadding);
        // Measured height is the laid-out content plus padding above and below; beginMenu reads it
        // on the next frame.
        ps->contentHeight = content.bottom - content.y + 2 * pad;
        ps->contentWidth = 2 * pad + ctx.menuContentWidth;
    }
    // Goes back one renderer layer, not going below 0.
    setLayer(*ctx.renderer, std::max(0, currentLayer(*ctx.renderer) - 1));
}

}  // namespace qm
