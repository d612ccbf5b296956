/*
 * Draws a tick box bound to a caller's bool. Its id comes from the label with a "chk" prefix. The
 * label may wrap outside a row, with wrapInRow, or in an overflowing row, and the wrapped line
 * count sets the height taken from the layout. After interaction, the box is drawn filled with a
 * tick when on and outlined when off, with the label beside it. A click flips the value, writes
 * the trail and returns true for that frame.
 */
#include "ui/checkbox.h"

#include "platform/render/primitives.h"
#include "ui/icons.h"
#include "ui/layout.h"
#include "ui/text.h"
#include "ui/trail.h"
#include "ui/widget_id.h"
#include "ui/wrap.h"

#include <string>

namespace qm {

namespace {

constexpr double kBoxDp = 16;
constexpr double kLabelGapDp = 7;
constexpr double kWrapPadDp = 4;  // around the lines of a wrapped label
constexpr double kWrapTopDp = 3;  // from the top to the first wrapped line
constexpr double kTickInsetDp = 1;

}  // namespace

bool checkbox(UiContext& ctx, std::string_view label, bool& value, const CheckboxOptions& options)
{
    const bool disabled = options.disabled;
    const Theme& t = ctx.theme;
    Renderer& r = *ctx.renderer;
    int64_t id = widgetId(ctx, "chk" + std::string(label));
    LayoutFrame& f = currentLayout(ctx);
    bool inRow = f.kind == layoutRow;
    bool mayWrap = !inRow || options.wrapInRow || f.overflow;
    double box = dp(ctx, kBoxDp), labelX = dp(ctx, kBoxDp + kLabelGapDp);
    double size = fontSize(ctx);
    // In a row, the full one-line width of box, gap and label is reported, even if the label later
    // wraps.
    if (inRow && !label.empty())
        noteColumnWidth(ctx, box + dp(ctx, kLabelGapDp) + uiTextWidth(ctx, label, size, 0));

    std::vector<std::string> lines;
    double lh = lineHeight(*ctx.font, size);
    double height = smallRowHeight(ctx);
    // Wrapping happens into the width left after the box and gap. The height grows only for two or
    // more lines: three 20 px lines at scale 1 give 64 px instead of the small row height.
    if (mayWrap && uiTextWidth(ctx, label, size, 0) > availableWidth(ctx) - labelX) {
        lines = wrapText(ctx, label, availableWidth(ctx) - labelX, size);
        if (lines.size() >= 2)
            height = double(lines.size()) * lh + dp(ctx, kWrapPadDp);
    }
    bool wrapped = lines.size() >= 2;
    Rect rect = nextLayoutRect(ctx, height, 0);

    InteractResult res = interactIfEnabled(ctx, id, rect, !disabled);

    // When wrapped, the box is centred on the first line's band rather than on the whole tall
    // rect.
    double bandH = wrapped ? dp(ctx, kWrapPadDp) + lh : rect.h;
    Rect boxRect{rect.x, rect.y + (bandH - box) * 0.5, box, box};
    double radius = themeDp(ctx, metricSmallCornerRadius);
    if (value) {
        Color fill = disabled ? t.base[slotTextTertiary]
            : res.held        ? t.base[slotAccentPressed]
            : res.hovered     ? t.base[slotAccentHover]
                              : t.base[slotAccent];
        fillRoundRect(r, boxRect, radius, fill);
        double inset = dp(ctx, kTickInsetDp);
        drawIcon(r, icCheck, {boxRect.x + inset, boxRect.y + inset, box - 2 * inset, box - 2 * inset}, colorWhite, 1);
    } else {
        fillRoundRect(r, boxRect, radius, disabled ? t.base[slotBackground] : t.base[slotSurface]);
        strokeRoundRect(r, boxRect, radius, 1, res.hovered ? t.base[slotTextTertiary] : t.base[slotBorder]);
    }

    Color ink = disabled ? t.base[slotTextTertiary] : t.base[slotText];
    if (wrapped) {
        // Wrapped lines are placed by baseline, starting 3 dp plus the font's ascent below the
        // top, then stepping one line height each.
        double baseline = rect.y + dp(ctx, kWrapTopDp) + ascent(*ctx.font, size);
        for (const std::string& line : lines) {
            renderText(r, ctx.font, line, rect.x + labelX, baseline, size, ink);
            baseline += lh;
        }
    } else {
        uiDrawText(ctx, label, {rect.x + labelX, rect.y, rect.w - labelX, rect.h}, size, ink, 0, 0);
    }

    // The bound value changes only here, in the frame of the click.
    if (res.clicked) {
        value = !value;
        addTrail("Tick box: " + std::string(label) + (value ? " (on)" : " (off)"));
        return true;
    }
    return false;
}

}  // namespace qm
