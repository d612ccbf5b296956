/*
 * Draws push buttons for an immediate-mode UI. buttonColors picks fill, outline and ink from the
 * theme by style and by the hovered, held, active and disabled states. drawButton takes the
 * interaction for its rect, paints the rounded body, then centres an optional icon and a label
 * that stays on one line, wraps into several lines or is cut with an ellipsis. iconButton measures
 * a natural width, reserves extra height when the label will wrap, takes the next layout rect and
 * hands it to drawButton; plainIconButton draws a label-less quiet button with an optional
 * tooltip. Each returns true in the frame of a click, which is also written to the trail.
 */
#include "ui/button.h"

#include "platform/render/primitives.h"
#include "ui/layout.h"
#include "ui/text.h"
#include "ui/tooltip.h"
#include "ui/trail.h"
#include "ui/widget_id.h"
#include "ui/wrap.h"

#include <algorithm>
#include <string>
#include <vector>

namespace qm {

namespace {

constexpr double kIconGapDp = 4;
constexpr double kLabelInsetDp = 8;  // the label's room is the button less this
constexpr double kNaturalPadDp = 24;
constexpr double kColumnShrinkDp = 16;  // of its padding a button gives up in a full row
constexpr double kLeastWidthDp = 40;
constexpr double kWrapSpareDp = 4;  // wrapped lines need this much room to spare
constexpr double kWrapPadDp = 8;    // a button sized to wrapped lines is this taller

struct ButtonColors {
    Color fill, outline, ink;
};

// Disabled wins over every other state. Quiet, quiet-danger and link buttons keep a transparent
// body and outline unless active, and any style not named in the switch falls to the default look.
ButtonColors buttonColors(const Theme& t, ButtonStyle style, bool hovered, bool held, bool active, bool disabled)
{
    const auto& b = t.base;
    if (disabled) {
        if (style == buttonQuiet || style == buttonQuietDanger || style == buttonLink)
            return {active ? b[slotAccentBackground] : colorTransparent, active ? b[slotBorder] : colorTransparent,
                b[slotTextTertiary]};
        return {b[slotBackground], b[slotBorder], b[slotTextTertiary]};
    }
    switch (style) {
    case buttonPrimary: {
        // Held is tested before hovered, so a pressed button under the pointer shows the pressed
        // shade.
        Color fill = held ? b[slotAccentPressed] : hovered ? b[slotAccentHover] : b[slotAccent];
        return {fill, fill, b[slotContrastLight2]};
    }
    case buttonQuiet: {
        Color fill = held || active ? b[slotAccentBackground] : hovered ? b[slotHover] : colorTransparent;
        return {fill, active ? b[slotBorder] : colorTransparent, b[slotText]};
    }
    case buttonDanger: {
        // The pressed and hover shades are derived from the danger colour itself rather than read
        // from separate slots.
        Color fill = held ? darken(b[slotDanger], 0.15) : hovered ? lighten(b[slotDanger], 0.1) : b[slotDanger];
        return {fill, fill, colorWhite};
    }
    case buttonQuietDanger: {
        Color fill = held || active || hovered ? b[slotDangerBackground] : colorTransparent;
        return {fill, colorTransparent, b[slotDanger]};
    }
    case buttonLink:
        return {colorTransparent, colorTransparent, b[slotLink]};
    default: {
        Color fill = held || active ? b[slotAccentBackground] : hovered ? b[slotHover] : b[slotSurface];
        return {fill, hovered ? b[slotTextTertiary] : b[slotBorder], b[slotText]};
    }
    }
}

}  // namespace

bool drawButton(UiContext& ctx, int64_t id, std::string_view label, const Rect& rect, const ButtonOptions& options)
{
    const IconKind icon = options.icon;
    const bool disabled = options.disabled;
    const Theme& t = ctx.theme;
    Renderer& r = *ctx.renderer;
    InteractResult res = interactIfEnabled(ctx, id, rect, !disabled);
    ButtonColors c = buttonColors(t, options.style, res.hovered, res.held, options.active, disabled);
    double radius = cornerRadius(ctx);
    fillRoundRect(r, rect, radius, c.fill);
    // Styles whose outline is fully transparent skip the stroke call.
    if (c.outline.a > 0)
        strokeRoundRect(r, rect, radius, 1, c.outline);

    double iconSize = themeDp(ctx, metricIconSize);
    double gap = dp(ctx, kIconGapDp);
    double size = fontSize(ctx);
    double iconRoom = icon != icNone ? iconSize + gap : 0;
    // Clamped at zero so that a button narrower than its inset and icon never passes a negative
    // width to measuring, wrapping or ellipsizing.
    double room = std::max(rect.w - dp(ctx, kLabelInsetDp) - iconRoom, 0.0);
    std::vector<std::string> lines;
    std::string single(label);
    double lh = lineHeight(*ctx.font, size);
    // Wrapping is tried only when the whole label does not fit. Wrapped lines are kept only when
    // there are at least two and the rect is tall enough for them plus kWrapSpareDp. For example,
    // with three lines of 20 px at scale 1 the rect must be at least 64 px high; otherwise the
    // label becomes one ellipsized line.
    if (!label.empty() && uiTextWidth(ctx, label, size, 0) > room) {
        lines = wrapText(ctx, label, room, size);
        if (lines.size() < 2 || rect.h < double(lines.size()) * lh + dp(ctx, kWrapSpareDp)) {
            lines.clear();
            single = ellipsize(ctx, label, room, size);
        }
    }
    double labelWidth = 0;
    if (lines.empty()) {
        labelWidth = single.empty() ? 0 : uiTextWidth(ctx, single, size, 0);
    } else {
        for (const std::string& line : lines)
            labelWidth = std::max(labelWidth, uiTextWidth(ctx, line, size, 0));
    }
    // With no label the icon is centred alone, without the trailing gap.
    double iconBlock = icon == icNone ? 0 : label.empty() ? iconSize : iconSize + gap;
    // The icon and label are centred together as one block; labelWidth is the widest wrapped line
    // when the label wraps.
    double x = rect.x + (rect.w - (iconBlock + labelWidth)) * 0.5;
    if (icon != icNone) {
        drawIcon(r, icon, {x, rect.y + (rect.h - iconSize) * 0.5, iconSize, iconSize}, c.ink, 1.0);
        x += iconSize + gap;
    }
    if (lines.empty()) {
        if (!single.empty())
            uiDrawText(ctx, single, {x, rect.y, rect.w - (x - rect.x), rect.h}, size, c.ink, 0, 0);
    } else {
        double y = rect.y + (rect.h - double(lines.size()) * lh) * 0.5;
        for (const std::string& line : lines) {
            uiDrawText(ctx, line, {x, y, labelWidth, lh}, size, c.ink, 0.5, 0);
            y += lh;
        }
    }
    if (res.hovered)
        ctx.cursorShape = curArrow;
    // A label-less button is named in the trail by its icon.
    if (res.clicked)
        addTrail("Button: " + (label.empty() ? std::string(iconName(icon)) : std::string(label)));
    return res.clicked;
}

bool iconButton(UiContext& ctx, std::string_view label, const ButtonOptions& options, double width)
{
    const IconKind icon = options.icon;
    int64_t id = widgetId(ctx, label);
    double size = fontSize(ctx);
    // The natural width is the label, 24 dp of padding, and the icon size plus its gap when there
    // is an icon.
    double natural = uiTextWidth(ctx, label, size, 0) + dp(ctx, kNaturalPadDp)
        + (icon != icNone ? dp(ctx, ctx.theme.metrics[metricIconSize] + kIconGapDp) : 0);
    LayoutFrame& f = currentLayout(ctx);
    bool column = f.kind == layoutColumn;
    // In a column the natural width is capped by the available width, though never below 40 dp. In
    // a row, a width of zero is passed to nextLayoutRect.
    if (width <= 0)
        width = column ? std::min(natural, std::max(availableWidth(ctx), dp(ctx, kLeastWidthDp))) : 0;
    double height = rowHeight(ctx);
    if (!label.empty()) {
        noteColumnWidth(ctx, natural - dp(ctx, kColumnShrinkDp));
        // This uses the same room arithmetic as drawButton, so the reserved height matches the
        // lines drawButton will wrap. The height is lines times the line height plus 8 dp, which
        // always clears drawButton's 4 dp spare test; two 18 px lines give max(row height, 44).
        if (column || f.overflow) {
            double given = column ? width : f.w;
            double room = given - dp(ctx, kLabelInsetDp)
                - (icon != icNone ? themeDp(ctx, metricIconSize) + dp(ctx, kIconGapDp) : 0);
            if (uiTextWidth(ctx, label, size, 0) > room) {
                std::vector<std::string> lines = wrapText(ctx, label, room, size);
                if (lines.size() >= 2)
                    height = std::max(
                        rowHeight(ctx), double(lines.size()) * lineHeight(*ctx.font, size) + dp(ctx, kWrapPadDp));
            }
        }
    }
    Rect rect = nextLayoutRect(ctx, height, width);
    return drawButton(ctx, id, label, rect, options);
}

bool plainIconButton(
    UiContext& ctx, int64_t id, const Rect& rect, std::string_view tooltipText, const ButtonOptions& options)
{
    // A copy of the options is forced to the quiet style; the empty label makes drawButton centre
    // the icon alone.
    ButtonOptions quiet = options;
    quiet.style = buttonQuiet;
    bool clicked = drawButton(ctx, id, "", rect, quiet);
    if (!tooltipText.empty())
        setTooltip(ctx, tooltipText);
    return clicked;
}

}  // namespace qm
