#include "ui/tooltip.h"

#include "platform/render/primitives.h"
#include "ui/input.h"
#include "ui/text.h"
#include "ui/text_measure.h"
#include "ui/wrap.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace qm {

namespace {

constexpr double kPadXDp = 8;
constexpr double kPadYDp = 5;  // above and below the lines of a tip of several
constexpr double kLineDp = 17;
constexpr double kOneLineDp = 22;
constexpr double kRightOfPointerDp = 12;
constexpr double kBelowPointerDp = 18;
constexpr double kAbovePointerDp = 6;
constexpr double kViewEdgeDp = 4;
constexpr double kShadowDp = 6;
// A tip covers at most this much of the window's height: one that would need
// more is cut, its end kept, rather than hiding what it is about.
constexpr double kMostOfViewHeight = 0.5;

// Tests read which widgets ask for a tip (a frame where every widget takes
// itself for hovered lists them all): the tip goes on the widget's record.
void recordTip(UiContext& ctx, std::string_view text)
{
    if (!ctx.recorder || ctx.lastWidgetId == 0)
        return;
    std::vector<WidgetRecord>& records = ctx.recorder->records;
    for (auto it = records.rbegin(); it != records.rend(); ++it) {
        if (it->id == ctx.lastWidgetId) {
            it->tip = std::string(text);
            return;
        }
    }
}

// The most lines a tip has: it covers at most kMostOfViewHeight of the
// window.
size_t mostTipLines(const UiContext& ctx)
{
    const double edge = dp(ctx, kViewEdgeDp);
    const double tallest = std::min(ctx.viewHeight * kMostOfViewHeight, ctx.viewHeight - 2 * edge);
    return size_t(std::max(1.0, std::floor((tallest - dp(ctx, 2 * kPadYDp)) / dp(ctx, kLineDp))));
}

// A tip of the widget whose popup is open would lie over what it opened.
bool popupOpenedFrom(const UiContext& ctx, const Rect& rect) { return ctx.popupId != 0 && ctx.popupAnchor == rect; }

}  // namespace

void setTooltip(UiContext& ctx, std::string_view text)
{
    recordTip(ctx, text);
    if (!text.empty() && ctx.lastWidgetId != 0 && ctx.lastWidgetId == ctx.hotIdLast) {
        ctx.tooltipText = std::string(text);
        ctx.tooltipRect = ctx.lastWidgetRect;
    }
}

void tooltip(UiContext& ctx, std::string_view text, const Rect& rect)
{
    if (!text.empty() && rectContains(rect, ctx.pointerX, ctx.pointerY)) {
        if (!(ctx.tooltipCandidateRect == rect && ctx.tooltipCandidateText == text)) {
            ctx.tooltipCandidateRect = rect;
            ctx.tooltipCandidateText = std::string(text);
            ctx.tooltipCandidateStart = ctx.time;
        }
        if (ctx.time - ctx.tooltipCandidateStart > kTooltipDelay) {
            ctx.tooltipText = std::string(text);
            ctx.tooltipRect = rect;
        }
    } else if (ctx.tooltipCandidateRect == rect) {
        ctx.tooltipCandidateText.clear();
    }
}

void cutLineTooltip(UiContext& ctx, std::string_view text, const Rect& rect)
{
    if (!rectContains(rect, ctx.pointerX, ctx.pointerY))
        return tooltip(ctx, {}, rect);
    // A tip wraps to the window's width in at most mostTipLines lines: no
    // more of a long text can show, so no more is read or copied.
    const double room = ctx.viewWidth * double(mostTipLines(ctx));
    const ShownHead head = shownHead(*ctx.font, text, tooltipFontSize(ctx), room);
    if (head.whole)
        return tooltip(ctx, head.text(), rect);
    tooltip(ctx, std::string(head.text()) + "\xE2\x80\xA6", rect);
}

void drawTooltip(UiContext& ctx)
{
    bool anchored = ctx.hotIdLast == ctx.lastWidgetId || rectContains(ctx.tooltipRect, ctx.pointerX, ctx.pointerY);
    ctx.tooltipShown.clear();
    if (!ctx.tooltipText.empty() && anchored && ctx.time - ctx.hoverStart > kTooltipDelay && !ctx.buttonsDown[mouseLeft]
        && !popupOpenedFrom(ctx, ctx.tooltipRect)) {
        Renderer& r = *ctx.renderer;
        int32_t layer = currentLayer(r);
        setLayer(r, 10);
        double size = tooltipFontSize(ctx);
        double edge = dp(ctx, kViewEdgeDp);
        double lineH = dp(ctx, kLineDp);
        double room = ctx.viewWidth - 2 * edge - dp(ctx, 2 * kPadXDp);
        std::vector<std::string> lines = wrapTextWithin(ctx, ctx.tooltipText, room, size, mostTipLines(ctx));
        double widest = 0;
        for (const std::string& line : lines)
            widest = std::max(widest, uiTextWidth(ctx, line, size, 0));
        double width = widest + dp(ctx, 2 * kPadXDp);
        double height = lines.size() == 1 ? dp(ctx, kOneLineDp) : double(lines.size()) * lineH + dp(ctx, 2 * kPadYDp);
        double x = ctx.pointerX + dp(ctx, kRightOfPointerDp);
        if (x + width > ctx.viewWidth)
            x = std::max(edge, ctx.viewWidth - width - edge);
        double y = ctx.pointerY + dp(ctx, kBelowPointerDp);
        if (y + height > ctx.viewHeight)
            y = std::max(edge, ctx.pointerY - height - dp(ctx, kAbovePointerDp));
        Rect box{x, y, width, height};
        drawShadowRect(r, box, cornerRadius(ctx), dp(ctx, kShadowDp), withAlpha(ctx.theme.base[slotShadowSoft], 0.2));
        fillRoundRect(r, box, cornerRadius(ctx), ctx.theme.derived[derivedTooltipFill]);
        Color ink = ctx.theme.derived[derivedTooltipText];
        if (lines.size() == 1) {
            uiDrawText(ctx, lines[0], box, size, ink, 0.5, 0);
        } else {
            for (size_t k = 0; k < lines.size(); ++k) {
                Rect line{x + dp(ctx, kPadXDp), y + dp(ctx, kPadYDp) + double(k) * lineH, width - dp(ctx, 2 * kPadXDp),
                    lineH};
                uiDrawText(ctx, lines[k], line, size, ink, 0.5, 0);
            }
        }
        ctx.tooltipShown = ctx.tooltipText;
        setLayer(r, layer);
    }
    ctx.tooltipText.clear();
}

}  // namespace qm
