/*
 * Draws text labels, either as one line or wrapped, with optional inline links. textBlock chooses
 * the path. In an overflowing row or a stacked first cell, empty text only skips the cell.
 * Overlong text in a column-like frame wraps, through wrappedLabel when it has links. Anything
 * else gets one row-high rect, where it is fitted or drawn through drawLinkedLine. drawLinkedLine
 * turns each link label into a clickable widget with an accent colour, a hover underline and a
 * tooltip. Each entry point returns the clicked link's target, or empty, and every path that draws
 * sets ctx.lastWidgetRect.
 */
#include "ui/label.h"

#include "platform/render/primitives.h"
#include "ui/layout.h"
#include "ui/text.h"
#include "ui/text_internal.h"
#include "ui/tooltip.h"
#include "ui/widget_id.h"
#include "ui/wrap.h"

#include <algorithm>
#include <cmath>

namespace qm {

namespace {

constexpr double kUnderlineDropDp = 1.5;  // below the baseline of a pointed link
constexpr double kWrapPadDp = 2;          // above and below a wrapped label's lines
constexpr double kLinkWrapPadDp = 1;      // the same for a wrapped label with links

// Truncates toward zero: 12.7 gives "12" and -3.5 gives "-3". The result goes into widget ids
// built from rect positions.
std::string intPart(double v) { return std::to_string(int64_t(v)); }

// Appends rather than chaining operator+, which trips a false -Wrestrict in
// GCC 12's optimiser.
std::string concat(std::initializer_list<std::string_view> parts)
{
    std::string out;
    for (std::string_view p : parts)
        out.append(p);
    return out;
}

}  // namespace

Color textColor(const UiContext& ctx, int colorIndex)
{
    // derivedText + index must stay inside the derived slots.
    int slot = std::clamp(derivedText + colorIndex, 0, derivedSlotCount - 1);
    return ctx.theme.derived[size_t(slot)];
}

// The link's tooltip text. A URL is shown whole, "#name" is shown without its '#', and anything
// else shows the fixed text "Open the folder".
std::string linkTarget(std::string_view target)
{
    if (target.find("://") != std::string_view::npos)
        return std::string(target);
    if (!target.empty() && target[0] == '#')
        return std::string(target.substr(1));
    return "Open the folder";
}

// Each round draws the plain text before the earliest link label found from p, then draws that
// label as a link. On equal positions the span listed first wins. The clicked target is returned,
// and the last click drawn wins.
std::string drawLinkedLine(UiContext& ctx, std::string_view line, double x, double baseline, double size, Color color,
    const std::vector<LinkSpan>& links, std::string_view linePrefix)
{
    if (line.empty())
        return {};
    Renderer& r = *ctx.renderer;
    GlyphAtlas& atlas = *ctx.font;
    double a = ascent(atlas, size), d = descent(atlas, size);
    Color accent = ctx.theme.base[slotAccent];
    std::string result;
    size_t p = 0;
    while (p < line.size()) {
        size_t best = std::string_view::npos;
        const LinkSpan* found = nullptr;
        for (const LinkSpan& span : links) {
            if (span.label.empty())
                continue;
            size_t at = line.find(span.label, p);
            if (at != std::string_view::npos && (best == std::string_view::npos || at < best)) {
                best = at;
                found = &span;
            }
        }
        // With no further link, npos draws the rest of the line before the loop breaks.
        std::string_view plain = line.substr(p, best == std::string_view::npos ? std::string_view::npos : best - p);
        x += renderText(r, ctx.font, plain, x, baseline, size, color);
        if (!found)
            break;
        double w = textWidth(atlas, found->label, size);
        // The id is indexed by the label's byte offset, so two equal labels on one line get
        // distinct ids.
        std::string idText = concat({"link", linePrefix, found->label});
        int64_t id = widgetIdIndexed(ctx, idText, int64_t(best));
        // The hit rect starts at the ascent above the baseline and is a - d tall, using the
        // atlas's metrics.
        InteractResult res = interact(ctx, id, {x, baseline - a, w, a - d}, mouseLeft);
        renderText(r, ctx.font, found->label, x, baseline, size, accent);
        if (res.hovered) {
            ctx.cursorShape = curHand;
            fillRect(r, {x, baseline + dp(ctx, kUnderlineDropDp), w, hairline(ctx)}, accent);
        }
        setTooltip(ctx, linkTarget(found->target));
        if (res.clicked)
            result = found->target;
        x += w;
        // Resumes past the label, so overlapping occurrences are not matched.
        p = best + found->label.size();
    }
    return result;
}

std::string wrappedLabel(
    UiContext& ctx, std::string_view text, int colorIndex, double size, const std::vector<LinkSpan>& links)
{
    double s = size > 0 ? size : fontSize(ctx);
    GlyphAtlas& atlas = *ctx.font;
    double h = lineHeight(atlas, s);
    double avail = availableWidth(ctx);
    std::string work(text);
    // Spaces inside a link label that fits the width become '\x01', so wrapText cannot break the
    // link across lines. Labels wider than the line stay breakable. Each glued copy has the same
    // length as the label, and the search resumes past it.
    for (const LinkSpan& span : links) {
        if (span.label.find(' ') == std::string::npos || textWidth(atlas, span.label, s) > avail)
            continue;
        std::string glued = span.label;
        std::replace(glued.begin(), glued.end(), ' ', '\x01');
        for (size_t at = work.find(span.label); at != std::string::npos; at = work.find(span.label, at + glued.size()))
            work.replace(at, span.label.size(), glued);
    }
    std::vector<std::string> lines = wrapText(ctx, work, avail, s, LongWords::breakApart);
    // Example: 3 lines of height 20, with dp(ctx, 2) giving 2, make a rect 62 tall.
    Rect rect = nextLayoutRect(ctx, double(lines.size()) * h + dp(ctx, 2 * kLinkWrapPadDp), 0);
    double baseline = rect.y + ascent(atlas, s) + dp(ctx, kLinkWrapPadDp);
    Color color = textColor(ctx, colorIndex);
    std::string result;
    size_t searchFrom = 0;
    for (size_t i = 0; i < lines.size(); ++i, baseline += h) {
        std::string line = lines[i];
        // Restores the glued spaces before drawing.
        std::replace(line.begin(), line.end(), '\x01', ' ');
        logDrawnText(line, {rect.x, baseline - ascent(atlas, s), rect.w, h}, s, color);
        if (links.empty()) {
            renderText(*ctx.renderer, ctx.font, line, rect.x, baseline, s, color);
            continue;
        }
        // Maps the line back to byte offsets in the original text, searching on from where the
        // previous line ended. If the line is not found, it gets no spans and draws as plain text.
        size_t start = text.find(line, searchFrom);
        std::vector<LinkSpan> lineSpans;
        if (start != std::string_view::npos && !line.empty()) {
            size_t end = start + line.size();
            searchFrom = end;
            // Every occurrence overlapping the line gives the line the part of
            // it that lies inside, with the span's target.
            for (const LinkSpan& span : links) {
                if (span.label.empty())
                    continue;
                // Example: a label spanning bytes 10..23 and a line spanning 0..15 give that line
                // the part "text[10..15]" with the label's target.
                for (size_t at = text.find(span.label); at != std::string_view::npos;
                     at = text.find(span.label, at + 1)) {
                    size_t a = std::max(at, start), b = std::min(at + span.label.size(), end);
                    if (a < b)
                        lineSpans.push_back({std::string(text.substr(a, b - a)), span.target});
                }
            }
        }
        // Unique per rect position and line index, which keeps link ids apart between lines.
        std::string prefix = concat({"w", intPart(rect.y), ".", std::to_string(i)});
        std::string clicked = drawLinkedLine(ctx, line, rect.x, baseline, s, color, lineSpans, prefix);
        if (!clicked.empty())
            result = clicked;
    }
    ctx.lastWidgetRect = rect;
    return result;
}

std::string textBlock(UiContext& ctx, std::string_view text, double width, double align, int colorIndex, int font,
    const std::vector<LinkSpan>& links)
{
    LayoutFrame& f = currentLayout(ctx);
    // Only advances the column, without taking a line.
    if (text.empty() && f.kind == layoutRow && (f.overflow || (f.stacked && f.column == 0))) {
        skipRowCell(ctx);
        return {};
    }
    Color color = textColor(ctx, colorIndex);
    bool columnLike = f.kind == layoutColumn || f.overflow;
    double avail = availableWidth(ctx);
    // Wraps only when no width is given, the text is nonempty, the frame is a column or an
    // overflowing row, and the text exceeds the space by more than half a pixel.
    if (width <= 0 && !text.empty() && columnLike && uiTextWidth(ctx, text, 0, font) > avail + 0.5) {
        if (!links.empty())
            return wrappedLabel(ctx, text, colorIndex, 0, links);
        // Font 1 wraps at 92% of the available width. A result of one line falls through to the
        // one-line path.
        std::vector<std::string> lines = wrapText(ctx, text, font == 1 ? avail * 0.92 : avail, 0);
        if (lines.size() > 1) {
            double lh = lineHeight(*uiFont(ctx, font), fontSize(ctx));
            Rect rect = nextLayoutRect(
                ctx, std::max(double(lines.size()) * lh + dp(ctx, 2 * kWrapPadDp), smallRowHeight(ctx)), 0);
            for (size_t i = 0; i < lines.size(); ++i)
                uiDrawText(ctx, lines[i], {rect.x, rect.y + dp(ctx, kWrapPadDp) + double(i) * lh, rect.w, lh}, 0, color,
                    align, font);
            ctx.lastWidgetRect = rect;
            return {};
        }
    }
    Rect rect = nextLayoutRect(ctx, smallRowHeight(ctx), width);
    if (!links.empty()) {
        GlyphAtlas& atlas = *ctx.font;
        double size = fontSize(ctx);
        double a = ascent(atlas, size), d = descent(atlas, size);
        // Centres the text box vertically. Example: with rect.y=100, h=24, a-d=16 and a=12, the
        // baseline is 100+4+12=116.
        double baseline = rect.y + (rect.h - (a - d)) * 0.5 + a;
        // This path clips instead of fitting, so the line is never shortened or given a cut
        // tooltip.
        pushClip(*ctx.renderer, rect);
        std::string clicked =
            drawLinkedLine(ctx, text, rect.x, baseline, size, color, links, concat({"l", intPart(rect.y)}));
        popClip(*ctx.renderer);
        ctx.lastWidgetRect = rect;
        return clicked;
    }
    // Shortens the text to the rect's width. A cut line shows the full text in a tooltip.
    const FittedLine line = fitLine(ctx, text, rect.w, 0);
    uiDrawText(ctx, line.shown, rect, 0, color, align, font);
    if (line.cut)
        cutLineTooltip(ctx, text, rect);
    ctx.lastWidgetRect = rect;
    return {};
}

}  // namespace qm
