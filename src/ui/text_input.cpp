/*
 * Two widgets that take their place from the layout. textInput takes the next row-high rect,
 * derives the field's id from its label and returns textEdit's result unchanged. progressBar takes
 * a 16 dp strip and draws a track, an accent fill for the clamped fraction, a border and an
 * optional caption.
 */
#include "ui/text_input.h"

#include "platform/render/primitives.h"
#include "ui/layout.h"
#include "ui/text.h"
#include "ui/widget_id.h"

#include <algorithm>
#include <cmath>

namespace qm {

namespace {

constexpr double kProgressBarDp = 16;
constexpr double kCaptionInsetDp = 10;

}  // namespace

TextEditResult textInput(
    UiContext& ctx, std::string_view label, std::string& text, const TextEditOptions& options, double width)
{
    Rect rect = nextLayoutRect(ctx, rowHeight(ctx), width);
    int64_t id = widgetId(ctx, label);
    return textEdit(ctx, id, text, rect, options);
}

void progressBar(UiContext& ctx, double fraction, std::string_view label)
{
    const Theme& t = ctx.theme;
    Renderer& r = *ctx.renderer;
    Rect rect = nextLayoutRect(ctx, dp(ctx, kProgressBarDp), 0);
    double radius = themeDp(ctx, metricSmallCornerRadius);
    fillRoundRect(r, rect, radius, t.derived[derivedScrollTrack]);
    // A fraction that is not a number draws no fill rather than NaN vertices.
    if (!std::isnan(fraction)) {
        // A fraction of 1.7 draws a full bar, and -0.2 clamps to 0, which the f > 0 test then
        // turns into no fill at all.
        double f = std::clamp(fraction, 0.0, 1.0);
        if (f > 0)
            fillRoundRect(r, {rect.x, rect.y, f * rect.w, rect.h}, radius, t.base[slotAccent]);
    }
    strokeRoundRect(r, rect, radius, 1, t.base[slotBorder]);
    if (!label.empty()) {
        double size = smallFontSize(ctx);
        // The caption is shortened against the bar's width less 10 dp, so that it keeps clear of
        // both rounded ends.
        std::string caption = ellipsize(ctx, label, rect.w - dp(ctx, kCaptionInsetDp), size);
        uiDrawText(ctx, caption, rect, size, t.base[slotText], 0.5, 0);
    }
}

}  // namespace qm
