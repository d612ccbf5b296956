#include "ui/text.h"

#include "core/utf8.h"
#include "platform/render/primitives.h"
#include "ui/text_ink_internal.h"
#include "ui/text_internal.h"
#include "ui/text_measure.h"

#include <algorithm>
#include <limits>
#include <utility>

namespace qm {

namespace {

TextDrawLog& textLog()
{
    static TextDrawLog log;
    return log;
}

}  // namespace

void setTextDrawLog(TextDrawLog log) { textLog() = std::move(log); }

void logDrawnText(std::string_view text, const Rect& rect, double size, Color color)
{
    if (textLog())
        textLog()(text, rect, size, color);
}

const GlyphAtlasRef& uiFont(const UiContext& ctx, int font) { return font == 1 && ctx.font2 ? ctx.font2 : ctx.font; }

FittedLine fitLine(UiContext& ctx, std::string_view text, double maxWidth, double size)
{
    if (size <= 0)
        size = fontSize(ctx);
    GlyphAtlas& atlas = *ctx.font;
    const ShownHead shown = shownHead(atlas, text, size, maxWidth);
    if (shown.whole)
        return {std::string(shown.text()), false};
    text = shown.text();
    static constexpr std::string_view kEllipsis = "\xE2\x80\xA6";
    double ellipsisWidth = textWidth(atlas, kEllipsis, size);
    // The prefix grows a code point at a time; its width is kept running
    // rather than measured afresh for every candidate.
    std::string prefix;
    RunningWidth width(atlas, size);
    for (size_t at = 0; at < text.size();) {
        Utf8Step step = decodeUtf8(text, at);
        RunningWidth next = width;
        next.add(step.codePoint);
        if (next.total + ellipsisWidth > maxWidth)
            break;
        width = next;
        appendUtf8(prefix, step.codePoint);
        at += step.length;
    }
    return {prefix + std::string(kEllipsis), true};
}

std::string ellipsize(UiContext& ctx, std::string_view text, double maxWidth, double size)
{
    return fitLine(ctx, text, maxWidth, size).shown;
}

void uiDrawText(
    UiContext& ctx, std::string_view text, const Rect& rect, double size, Color color, double align, int font)
{
    if (size <= 0)
        size = fontSize(ctx);
    const GlyphAtlasRef& atlas = uiFont(ctx, font);
    // Set from the left, a line shows nothing past the window's edge: only
    // that much of a long text is read, as renderText draws no further.
    const double limit =
        align == 0 ? std::max(0.0, ctx.viewWidth - rect.x) + size : std::numeric_limits<double>::infinity();
    const ShownHead shown = shownHead(*atlas, text, size, limit);
    logTextInkInRect(*ctx.renderer, *atlas, shown.text(), rect, size, align);
    drawTextInRect(*ctx.renderer, atlas, shown.text(), rect, size, color, align);
}

double uiTextWidth(UiContext& ctx, std::string_view text, double size, int font)
{
    if (size <= 0)
        size = fontSize(ctx);
    return shownLine(*uiFont(ctx, font), text, size).width;
}

}  // namespace qm
