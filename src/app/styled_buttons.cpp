/*
 * Draws the app's own buttons as immediate-mode widgets: each call handles input for its
 * rectangle, paints it, and returns true on the frame it is clicked. Text buttons take their
 * colours from styleColors by style, hover or held state, and disabled state. They can size
 * themselves through buttonWidth, which flowButton uses inside a column layout. Icon-only buttons
 * go through pressable with a look chosen here, and the segmented control writes a click into the
 * caller's selected index.
 */
#include "app/styled_buttons.h"

#include "app/app_text.h"
#include "app/theme_apply.h"

#include "app/icon_textures.h"
#include "app/pressable.h"
#include "platform/cursor.h"
#include "platform/render/primitives.h"
#include "ui/layout.h"
#include "ui/spacing.h"
#include "ui/tooltip.h"
#include "ui/widget_id.h"

#include <algorithm>

namespace qm {

namespace {

constexpr double kPaddingDp = 28;   // beside the label of a button sized to it, both sides together
constexpr double kIconRoomDp = 22;  // what a leading icon adds to that width
constexpr double kButtonRadiusDp = 9;
constexpr double kButtonIconDp = 15;
constexpr double kContentInsetDp = 6;   // the least room left of the content and right of the label
constexpr double kUnderlineLiftDp = 7;  // a link's underline above the bottom edge
constexpr double kFlowButtonHDp = 34;

constexpr double kIconButtonRadiusDp = 8;
constexpr double kIconShare = 0.55;  // of the smaller side, for the plain and accent looks' icon
constexpr double kFramedRadiusDp = 11;
constexpr double kFramedIconDp = 18;

constexpr double kSegmentsRadiusDp = 9;
constexpr double kSegmentInsetDp = 3;
constexpr double kSegmentRadiusDp = 7;
constexpr double kSegmentShadowDp = 4;
constexpr double kSegmentTextDp = 12.5;

struct StyleColors {
    Color fill, border, text;
};

// Primary and danger fill with their strong colour, use a deeper shade when hovered or held, and
// use the deep background when disabled. The quiet styles stay transparent until active, and link
// is never filled. Any other style is a bordered surface. Disabled text is tertiary for every
// style.
StyleColors styleColors(const Theme& t, ButtonStyle style, bool active, bool disabled)
{
    const auto& b = t.base;
    StyleColors c;
    if (style == buttonPrimary)
        c = {disabled    ? b[slotBackgroundDeep]
                : active ? b[slotAccentHover]
                         : b[slotAccent],
            colorTransparent, colorWhite};
    else if (style == buttonDanger)
        c = {disabled    ? b[slotBackgroundDeep]
                : active ? b[slotDangerStrong]
                         : b[slotDanger],
            colorTransparent, colorWhite};
    else if (style == buttonQuiet)
        c = {active ? b[slotHover] : colorTransparent, colorTransparent, b[slotText]};
    else if (style == buttonQuietDanger)
        c = {active ? b[slotDangerBackground] : colorTransparent, colorTransparent, b[slotDanger]};
    else if (style == buttonLink)
        c = {colorTransparent, colorTransparent, b[slotLink]};
    else
        c = {active ? b[slotHover] : b[slotSurface], b[slotBorder], b[slotText]};
    if (disabled)
        c.text = b[slotTextTertiary];
    return c;
}

}  // namespace

double buttonLabelSize(const AppState& state, const StyledButtonOptions& options)
{
    // Unrounded, unlike the toolkit's text at the same metric.
    const UiContext& ui = *state.ui;
    // A positive fontSize is used as given; otherwise the theme's font-size metric is scaled by
    // dp.
    return options.fontSize > 0 ? options.fontSize : dp(ui, ui.theme.metrics[metricFontSize]);
}

double buttonWidth(const AppState& state, std::string_view label, const StyledButtonOptions& options)
{
    const UiContext& ui = *state.ui;
    double padding = options.padding > 0 ? options.padding : dp(ui, kPaddingDp);
    double iconRoom = options.icon.empty() ? 0 : dp(ui, kIconRoomDp);
    // Example at scale 1: a 60-pixel label with an icon and default padding is 60 + 28 + 22 = 110
    // wide.
    return measureText(state, label, buttonLabelSize(state, options), TextFace::semibold) + (padding + iconRoom);
}

bool button(
    AppState& state, std::string_view id, std::string_view label, const Rect& rect, const StyledButtonOptions& options)
{
    const std::string_view icon = options.icon;
    const bool disabled = options.disabled;
    UiContext& ui = *state.ui;
    Renderer& r = *ui.renderer;
    const Theme& t = ui.theme;
    InteractResult res = interactIfEnabled(ui, widgetId(ui, id), rect, !disabled);
    bool active = res.hovered || res.held;
    StyleColors c = styleColors(t, options.style, active, disabled);
    double radius = dp(state, kButtonRadiusDp);
    // Transparent parts are skipped rather than drawn with alpha 0.
    if (c.fill.a > 0)
        fillRoundRect(r, rect, radius, c.fill);
    if (c.border.a > 0)
        strokeRoundRect(r, rect, radius, 1, c.border);

    double size = buttonLabelSize(state, options);
    double iconSize = dp(state, kButtonIconDp), gap = dp(state, kSpaceSmall);
    double labelWidth = measureText(state, label, size, TextFace::semibold);
    double content = labelWidth + (icon.empty() ? 0 : gap + iconSize);
    // Content is centred but never starts closer than kContentInsetDp to the left edge: at scale
    // 1, a 100-wide button with 120 of content gets x = rect.x + 6.
    double x = rect.x + std::max(dp(state, kContentInsetDp), (rect.w - content) / 2);
    if (!icon.empty()) {
        drawAppIcon(r, icon, {x, rect.y + (rect.h - iconSize) / 2, iconSize, iconSize}, c.text);
        x += iconSize + gap;
    }
    // A link shows a one-pixel underline beneath its label only while hovered.
    if (options.style == buttonLink && res.hovered)
        fillRect(r, {x, rect.y + rect.h - dp(state, kUnderlineLiftDp), labelWidth, 1}, c.text);
    // The label gets the room left after the icon and a right inset, and is elided to fit it.
    double room = rect.x + rect.w - x - dp(state, kContentInsetDp);
    drawText(state, elideText(state, label, room, size, TextFace::semibold), {x, rect.y, room, rect.h},
        {.size = size, .color = c.text, .face = TextFace::semibold});
    if (res.hovered)
        ui.cursorShape = curHand;
    // A disabled button never reports a click, whatever the interaction result says.
    return res.clicked && !disabled;
}

bool flowButton(
    AppState& state, std::string_view id, std::string_view label, const StyledButtonOptions& options, double width)
{
    UiContext& ui = *state.ui;
    double w = width;
    // With no width given, a column sizes the button to its label; elsewhere 0 is passed and
    // nextLayoutRect decides.
    if (w <= 0) {
        if (currentLayout(ui).kind == layoutColumn)
            w = buttonWidth(state, label, options);
        else
            w = 0;
    }
    Rect rect = nextLayoutRect(ui, dp(state, kFlowButtonHDp), w);
    return button(state, id, label, rect, options);
}

bool iconOnlyButton(
    AppState& state, std::string_view id, std::string_view icon, const Rect& rect, const IconOnlyOptions& options)
{
    const auto& b = state.ui->theme.base;
    const bool framed = options.look == IconButtonLook::framed, active = options.active;
    PressableOptions look{.radius = dp(state, framed ? kFramedRadiusDp : kIconButtonRadiusDp),
        .lit = active,
        .litWhileHeld = true,
        .disabled = options.disabled,
        .tooltip = options.tooltip};
    // A tint with alpha above 0 replaces the secondary text colour; the accent look ignores it and
    // uses white.
    Color ink = options.tint.a > 0 ? options.tint : b[slotTextSecondary];
    if (options.look == IconButtonLook::accent) {
        look.fill = b[slotAccent];
        look.hoverFill = b[slotAccentHover];
        ink = colorWhite;
    } else if (framed) {
        look.fill = b[slotSurface];
        look.hoverFill = active ? b[slotAccentBackground] : b[slotHover];
        look.border = active ? b[slotAccent] : b[slotBorder];
        // When framed and active, the ink is the link colour and the border the accent colour,
        // with the accent background on hover.
        ink = active ? b[slotLink] : options.tint.a > 0 ? options.tint : b[slotText];
    } else {
        look.hoverFill = b[slotHover];
    }
    // Disabled overrides the ink of every look.
    if (options.disabled)
        ink = b[slotTextTertiary];
    InteractResult res = pressable(state, id, rect, look);
    // Framed icons are a fixed 18 dp; the others take 0.55 of the rectangle's smaller side, for
    // example 15.4 in a 32 by 28 button.
    double side = framed ? dp(state, kFramedIconDp) : kIconShare * std::min(rect.w, rect.h);
    drawAppIcon(
        *state.ui->renderer, icon, {rect.x + (rect.w - side) / 2, rect.y + (rect.h - side) / 2, side, side}, ink);
    return res.clicked && !options.disabled;
}

bool segmentedControl(
    AppState& state, std::string_view id, int32_t& selected, const std::vector<std::string>& labels, const Rect& rect)
{
    UiContext& ui = *state.ui;
    Renderer& r = *ui.renderer;
    const Theme& t = ui.theme;
    fillRoundRect(r, rect, dp(state, kSegmentsRadiusDp), t.base[slotBackgroundDeep]);
    // The track is drawn even with no labels, and the call then reports no change.
    if (labels.empty())
        return false;
    double b = dp(state, kSegmentInsetDp), radius = dp(state, kSegmentRadiusDp);
    // Segments share the inset track equally: at scale 1, 300 wide with three labels gives (300 -
    // 6) / 3 = 98 each.
    double segW = (rect.w - 2 * b) / double(labels.size());
    bool changed = false;
    int32_t shown = selected;  // every segment of this frame draws the selection it started with
    for (size_t i = 0; i < labels.size(); ++i) {
        Rect seg{rect.x + b + double(i) * segW, rect.y + b, segW, rect.h - 2 * b};
        // Each segment gets its own id from its index, so hover and clicks are tracked per
        // segment.
        InteractResult res = interact(ui, widgetIdIndexed(ui, id, int64_t(i)), seg, mouseLeft);
        bool isSelected = int32_t(i) == shown;
        if (isSelected) {
            drawShadowRect(r, seg, radius, dp(state, kSegmentShadowDp), withAlpha(t.base[slotShadowSoft], 0.12));
            fillRoundRect(r, seg, radius, t.base[slotSurface]);
        } else if (res.hovered) {
            fillRoundRect(r, seg, radius, t.base[slotHover]);
        }
        drawText(state, labels[i], seg,
            {.size = dp(state, kSegmentTextDp),
                .color = isSelected ? t.base[slotText] : t.base[slotTextSecondary],
                .align = TextAlign::centre,
                .face = TextFace::semibold});
        // A click on the segment already selected changes nothing and returns false.
        if (res.clicked && !isSelected) {
            selected = int32_t(i);
            changed = true;
        }
    }
    return changed;
}

}  // namespace qm
