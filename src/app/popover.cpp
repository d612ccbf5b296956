#include "app/popover.h"

#include "app/app_text.h"
#include "app/pressable.h"
#include "app/theme_apply.h"

#include "platform/render/primitives.h"
#include "ui/hit_test.h"
#include "ui/layout.h"
#include "ui/widget_id.h"

#include <algorithm>
#include <cmath>

namespace qm {

namespace {

// Sizes in dp.
constexpr double kViewMarginDp = 6;  // between a panel and the view's edges, and the panel and its anchor
constexpr double kPanelRadiusDp = 12;
constexpr double kPanelShadowDp = 16;
// A menu entry: a rounded fill when picked or hovered, an optional leading
// box, then the label, or the label over a smaller detail line.
constexpr double kItemRadiusDp = 8;
constexpr double kItemTextLeftDp = 10;
constexpr double kItemTextRightDp = 8;
constexpr double kLeadingDp = 22;
constexpr double kLeadingStepDp = 28;  // the leading box and the gap after it
constexpr double kLabelDropDp = 4;     // the label's half under the entry's top
constexpr double kDetailRiseDp = 2;    // the detail's half over the entry's middle

}  // namespace

Rect placePopover(AppState& state, const Rect& anchor, double width, double height, const PopoverPlacement& placement)
{
    const bool alignRight = placement.alignRight, above = placement.above;
    const UiContext& ui = *state.ui;
    double m = dp(state, kViewMarginDp);
    double x = alignRight ? anchor.x + anchor.w - width : anchor.x;
    x = std::min(x, ui.viewWidth - width - m);
    x = std::max(m, x);
    double h = std::min(height, ui.viewHeight - dp(state, 2 * kViewMarginDp));
    double y = anchor.y + anchor.h + m;
    if (above || y + h > ui.viewHeight - m) {
        y = anchor.y - m - h;
        if (y < m)
            y = std::max(m, ui.viewHeight - h - m);
    }
    return {std::round(x), std::round(y), std::round(width), std::round(h)};
}

int32_t beginPopover(AppState& state, const Rect& rect)
{
    UiContext& ui = *state.ui;
    Renderer& r = *ui.renderer;
    const Theme& t = ui.theme;
    setPopupRect(ui, rect);
    int32_t previous = beginOverlay(ui, rect);
    double radius = dp(state, kPanelRadiusDp);
    drawShadowRect(r, rect, radius, dp(state, kPanelShadowDp), withAlpha(t.base[slotShadowSoft], 0.3));
    fillRoundRect(r, rect, radius, t.base[slotRaised]);
    strokeRoundRect(r, rect, radius, 1, t.base[slotBorder]);
    popLayout(ui);
    double p = dp(state, kPopoverPadDp);
    pushLayout(ui, {rect.x + p, rect.y + p, rect.w - 2 * p, rect.h - 2 * p});
    pushClip(r, rect);
    return previous;
}

void endPopover(AppState& state, int32_t previousLayer)
{
    UiContext& ui = *state.ui;
    popClip(*ui.renderer);
    popLayout(ui);
    setLayer(*ui.renderer, previousLayer);
}

bool menuItem(
    AppState& state, std::string_view id, std::string_view label, const Rect& rect, const MenuItemOptions& options)
{
    const Theme& t = state.ui->theme;
    InteractResult res = pressable(state, id, rect,
        {.radius = dp(state, kItemRadiusDp),
            .hoverFill = options.selected ? t.base[slotAccentBackground] : t.base[slotHover],
            .lit = options.selected});
    double x = rect.x + dp(state, kItemTextLeftDp);
    if (options.leading) {
        options.leading({x, rect.y, dp(state, kLeadingDp), rect.h});
        x += dp(state, kLeadingStepDp);
    }
    Color ink = options.danger ? t.base[slotDanger] : t.base[slotText];
    double w = rect.x + rect.w - x - dp(state, kItemTextRightDp);
    double size = bodyTextSize(state);
    std::string shown = elideText(state, label, w, size, TextFace::medium);
    if (options.detail.empty()) {
        drawText(state, shown, {x, rect.y, w, rect.h}, {.size = size, .color = ink, .face = TextFace::medium});
    } else {
        drawText(state, shown, {x, rect.y + dp(state, kLabelDropDp), w, rect.h / 2},
            {.size = size, .color = ink, .face = TextFace::medium});
        double small = dp(state, t.metrics[metricSmallFontSize]);
        drawText(state, elideText(state, options.detail, w, small, TextFace::regular),
            {x, rect.y + rect.h / 2 - dp(state, kDetailRiseDp), w, rect.h / 2},
            {.size = small, .color = t.base[slotTextTertiary]});
    }
    return res.clicked;
}

void drawDivider(AppState& state, double x0, double x1, double y, Color color)
{
    fillRect(*state.ui->renderer, {x0, std::round(y), x1 - x0, hairline(state)}, color);
}

void togglePopup(AppState& state, std::string_view name, const Rect& anchor)
{
    UiContext& ui = *state.ui;
    int64_t id = widgetId(ui, name);
    if (isPopupOpen(ui, id))
        closePopup(ui);
    else
        openPopup(ui, id, anchor);
    state.redrawRequested = true;
}

}  // namespace qm
