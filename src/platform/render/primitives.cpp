/*
 * Turns each shape into quads through pushQuad, mostly on the renderer's white texture. Every
 * vertex carries the shape's centre and half size, radius or endpoints, so the shader can cut and
 * anti-alias the edge. Box fills and outlines are first reported to the box-ink log. Text is drawn
 * glyph by glyph from an atlas at rounded pen positions and culled against the current clip. The
 * atlas is noted so the flush can retire its old textures.
 */
#include "platform/render/primitives.h"

#include "codecs/font/cmap.h"
#include "core/utf8.h"
#include "platform/render/box_ink_internal.h"

#include <algorithm>
#include <cmath>

namespace qm {

namespace {

// Shape parameters left zero for quads whose mode reads none of them.
constexpr std::array<double, 4> kNoShape{0, 0, 0, 0};
// Most dashes drawDashedLine queues before it draws the segment solid.
constexpr double kMaxDashes = 65536;

// The full 0..1 texture span over a white texel leaves the vertex colour and the shader's shape
// mask to set the pixel.
void whiteQuad(Renderer& r, double x0, double y0, double x1, double y1, Color color, const std::array<double, 4>& p,
    double qx, double qy, ShapeMode mode)
{
    pushQuad(r, x0, y0, x1, y1, color, p, qx, qy, float(mode), r.whiteTextureName, 0, 0, 1, 1);
}

// The form the shader's round-rect distance takes: a rect {10, 20, 40, 30} gives {30, 35, 20, 15}.
std::array<double, 4> centreAndHalfSize(const Rect& rect)
{
    return {rect.x + rect.w / 2, rect.y + rect.h / 2, rect.w / 2, rect.h / 2};
}

// Each atlas is listed once per frame; the flush retires textures of the listed atlases and then
// clears the list.
void noteAtlas(Renderer& r, const GlyphAtlasRef& atlas)
{
    if (std::find(r.frameAtlases.begin(), r.frameAtlases.end(), atlas) == r.frameAtlases.end())
        r.frameAtlases.push_back(atlas);
}

}  // namespace

void fillRect(Renderer& r, const Rect& rect, Color color)
{
    // Returning before the log keeps invisible boxes out of it.
    if (color.a <= 0)
        return;
    logBoxInk(r, rect, 0);
    whiteQuad(r, rect.x, rect.y, rect.x + rect.w, rect.y + rect.h, color, kNoShape, 0, 0, modeFlat);
}

void fillRoundRect(Renderer& r, const Rect& rect, double radius, Color color)
{
    if (color.a <= 0)
        return;
    if (radius <= 0.5) {
        fillRect(r, rect, color);
        return;
    }
    logBoxInk(r, rect, 0);
    // The quad grows a pixel on each side so the anti-aliased edge, which fades over half a pixel
    // either way, is not cut off.
    double rad = std::min(radius, std::min(rect.w, rect.h) / 2);
    whiteQuad(r, rect.x - 1, rect.y - 1, rect.x + rect.w + 1, rect.y + rect.h + 1, color, centreAndHalfSize(rect), rad,
        0, modeRoundRect);
}

void strokeRoundRect(Renderer& r, const Rect& rect, double radius, double lineWidth, Color color)
{
    if (color.a <= 0)
        return;
    logBoxInk(r, rect, lineWidth);
    double rad = std::min(radius, std::min(rect.w, rect.h) / 2);
    whiteQuad(r, rect.x - 1, rect.y - 1, rect.x + rect.w + 1, rect.y + rect.h + 1, color, centreAndHalfSize(rect), rad,
        lineWidth, modeRoundOutline);
}

void strokeRect(Renderer& r, const Rect& rect, double lineWidth, Color color)
{
    if (color.a <= 0)
        return;
    logBoxInk(r, rect, lineWidth);
    // For any rectangle of non-negative size this is 0, giving square corners in the round-outline
    // mode.
    double rad = std::min(std::min(rect.w, rect.h) / 2, 0.0);
    whiteQuad(r, rect.x - 1, rect.y - 1, rect.x + rect.w + 1, rect.y + rect.h + 1, color, centreAndHalfSize(rect), rad,
        lineWidth, modeRoundOutline);
}

void drawShadowRect(Renderer& r, const Rect& rect, double radius, double blur, Color color)
{
    if (color.a <= 0)
        return;
    // Grown by the blur on every side, as the shader fades the shadow from blur inside the edge to
    // blur outside it; not logged as box ink.
    whiteQuad(r, rect.x - blur, rect.y - blur, rect.x + rect.w + blur, rect.y + rect.h + blur, color,
        centreAndHalfSize(rect), radius, blur, modeShadow);
}

void fillCircle(Renderer& r, double cx, double cy, double radius, Color color)
{
    if (color.a <= 0)
        return;
    // A radius of 0.5 or less reaches fillRect and draws a square, for example a 0.8-pixel square
    // for radius 0.4.
    fillRoundRect(r, Rect{cx - radius, cy - radius, 2 * radius, 2 * radius}, radius, color);
}

void strokeCircle(Renderer& r, double cx, double cy, double radius, double lineWidth, Color color)
{
    if (color.a <= 0)
        return;
    // The ring reaches half a line width past the radius; a whole line width plus a pixel leaves
    // room for the anti-aliased rim.
    double e = radius + lineWidth + 1;
    whiteQuad(r, cx - e, cy - e, cx + e, cy + e, color, {cx, cy, radius, 0}, 0, lineWidth, modeRing);
}

void drawLine(Renderer& r, double x0, double y0, double x1, double y1, double lineWidth, Color color)
{
    if (color.a <= 0)
        return;
    // The quad is the segment's bounding box, grown by half the width and a pixel; the shader
    // keeps pixels within lineWidth / 2 of the segment, which rounds its ends.
    double grow = 1 + lineWidth / 2;
    whiteQuad(r, std::min(x0, x1) - grow, std::min(y0, y1) - grow, std::max(x0, x1) + grow, std::max(y0, y1) + grow,
        color, {x0, y0, x1, y1}, lineWidth / 2, 0, modeLine);
}

void drawTextureRect(
    Renderer& r, const Texture& texture, const Rect& rect, Color color, double u0, double v0, double u1, double v1)
{
    pushQuad(r, rect.x, rect.y, rect.x + rect.w, rect.y + rect.h, color, kNoShape, 0, 0, float(modeTexture),
        texture.name, u0, v0, u1, v1);
}

void drawDashedLine(
    Renderer& r, double x0, double y0, double x1, double y1, double lineWidth, Color color, double dash, double gap)
{
    double dx = x1 - x0, dy = y1 - y0;
    double length = std::sqrt(dx * dx + dy * dy);
    // Written as a negated comparison so a NaN length also returns.
    if (color.a <= 0 || !(length >= 1e-9))
        return;
    double period = dash + gap;
    // A loop that would not advance, or would queue millions of quads, draws
    // the segment solid instead.
    if (!(period > 0) || !std::isfinite(period) || length / period > kMaxDashes) {
        drawLine(r, x0, y0, x1, y1, lineWidth, color);
        return;
    }
    // Example: length 100, dash 4, gap 2 gives period 6 and 17 dashes starting at 0, 6 and so on
    // up to 96; the last one is cut at 100.
    double ux = dx / length, uy = dy / length;
    for (double s = 0; s < length;) {
        double end = std::min(s + dash, length);
        drawLine(r, x0 + ux * s, y0 + uy * s, x0 + ux * end, y0 + uy * end, lineWidth, color);
        double next = end + gap;
        if (!(next > s))
            break;  // a negative gap would walk back over the same dash forever
        s = next;
    }
}

void drawPolyline(
    Renderer& r, const std::vector<std::pair<double, double>>& points, double lineWidth, Color color, bool closed)
{
    if (points.size() < 2 || color.a <= 0)
        return;
    // Each pair of neighbouring points is its own line, and the rounded ends fill the joins.
    for (size_t i = 0; i + 1 < points.size(); ++i)
        drawLine(r, points[i].first, points[i].second, points[i + 1].first, points[i + 1].second, lineWidth, color);
    if (closed)
        drawLine(r, points.back().first, points.back().second, points[0].first, points[0].second, lineWidth, color);
}

void fillConvexPolygon(Renderer& r, const std::vector<std::pair<double, double>>& points, Color color)
{
    if (points.size() < 3)
        return;
    // One state set before the fan is enough, as pushVertex adds to the last command; 5 points
    // make 3 triangles of 9 vertices from points[0].
    setDrawState(r, r.whiteTextureName);
    for (size_t i = 1; i + 1 < points.size(); ++i) {
        for (const auto& [x, y] : {points[0], points[i], points[i + 1]})
            pushVertex(r, x, y, 0, 0, color, kNoShape, 0, 0, float(modeFlat));
    }
}

double renderText(
    Renderer& r, const GlyphAtlasRef& atlas, std::string_view text, double x, double y, double size, Color color)
{
    // Only measures, over the whole text.
    if (color.a <= 0 || text.empty())
        return textWidth(*atlas, text, size);
    noteAtlas(r, atlas);
    int32_t pixelSize = atlasPixelSize(size);
    // A rounded baseline, with rounded pen positions below, keeps atlas texels on whole pixels.
    double baseline = std::round(y);
    setDrawState(r, atlas->texture->name);
    // The pixels the scissor lets through: it rounds the clip outwards. A
    // glyph wholly outside them gets no quad, and once the pen is past the
    // right edge by more than any glyph's ink reaches back (an em and the
    // bitmap's border), nothing after it can show.
    Rect clip = currentClip(r);
    double left = std::floor(clip.x), top = std::floor(clip.y);
    double right = std::ceil(clip.x + clip.w), bottom = std::ceil(clip.y + clip.h);
    // Example: clip right 800, x 100, size 16 gives 718, so the loop stops once the pen passes 818
    // on screen.
    double stop = right - x + size + 2;
    // The pen is kept as the distance from x, summed exactly as textWidth
    // sums it, so the returned width is textWidth's to the last bit.
    double advance = 0;
    int32_t previous = 0;
    for (size_t at = 0; at < text.size();) {
        Utf8Step step = decodeUtf8(text, at);
        at += step.length;
        int32_t g = glyphIndex(*atlas->font, int32_t(step.codePoint));
        // Kerning is added before the stop test, so a stopped line's width includes it.
        if (previous != 0)
            advance += kerningPixels(*atlas, previous, g, size);
        if (advance > stop)
            break;
        GlyphEntry entry = getGlyph(*atlas, g, pixelSize);
        double gx = std::round(x + advance) + entry.xOffset;
        double gy = baseline + entry.yOffset;
        if (entry.bitmapWidth >= 1 && entry.bitmapHeight >= 1 && gx + entry.bitmapWidth > left && gx < right
            && gy + entry.bitmapHeight > top && gy < bottom) {
            // Re-read after getGlyph; setDrawState adds no command when the name and clip match
            // the last one.
            setDrawState(r, atlas->texture->name);
            pushQuad(r, gx, gy, gx + entry.bitmapWidth, gy + entry.bitmapHeight, color, kNoShape, 0, 0, float(modeText),
                atlas->texture->name, entry.u0, entry.v0, entry.u1, entry.v1);
        }
        // Advanced for culled glyphs too, so the width still matches textWidth.
        advance += entry.advance;
        previous = g;
    }
    return advance;
}

void drawTextInRect(Renderer& r, const GlyphAtlasRef& atlas, std::string_view text, const Rect& rect, double size,
    Color color, double alignment)
{
    // A text set from the left needs no width, and renderText goes only as
    // far as the clip shows: a line of megabytes costs what shows of it.
    double w = alignment == 0 ? 0 : textWidth(*atlas, text, size);
    double a = ascent(*atlas, size), d = descent(*atlas, size);
    // Example: alignment 0.5, rect.w 100 and w 60 start the text 20 in; rect.h 20, ascent 12 and
    // descent -4 put the baseline 14 below rect.y.
    renderText(r, atlas, text, rect.x + (rect.w - w) * alignment, rect.y + (rect.h - (a - d)) / 2 + a, size, color);
}

}  // namespace qm
