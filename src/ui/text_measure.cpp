/*
 * Measures text widths one code point at a time. RunningWidth adds each glyph's kerning against
 * the glyph before it, then the glyph's advance. measureHead and shownHead feed it and stop as
 * soon as the total passes the limit. shownHead reads through shownText's rule and keeps a view
 * into the input until the first changed character, then copies into its own string. shownLine is
 * shownHead with no limit.
 */
#include "ui/text_measure.h"

#include "codecs/font/cmap.h"
#include "core/shown_text.h"
#include "core/utf8.h"

#include <limits>

namespace qm {

RunningWidth::RunningWidth(GlyphAtlas& a, double s)
    : atlas(&a)
    , size(s)
    , pixelSize(atlasPixelSize(s))
{
}

void RunningWidth::add(uint32_t codePoint)
{
    // previous is 0 before the first code point, so the first glyph gets no kerning; a glyph index
    // of 0 stored as previous likewise skips kerning for the next pair.
    int32_t g = glyphIndex(*atlas->font, int32_t(codePoint));
    if (previous != 0)
        total += kerningPixels(*atlas, previous, g, size);
    total += getGlyph(*atlas, g, pixelSize).advance;
    previous = g;
}

void RunningWidth::add(std::string_view text)
{
    for (size_t at = 0; at < text.size();) {
        Utf8Step step = decodeUtf8(text, at);
        at += step.length;
        add(step.codePoint);
    }
}

double RunningWidth::peek(uint32_t codePoint) const
{
    // Works on a copy so that the real total and previous glyph stay untouched; a caller can test
    // whether one more character fits before adding it.
    RunningWidth copy = *this;
    copy.add(codePoint);
    return copy.total;
}

void RunningWidth::reset()
{
    previous = 0;
    total = 0;
}

MeasuredHead measureHead(GlyphAtlas& atlas, std::string_view text, double size, double limit)
{
    // Advances outrun kerning, so a text never narrows as it grows: once past
    // the limit, no longer head comes back within it.
    RunningWidth width(atlas, size);
    for (size_t at = 0; at < text.size();) {
        Utf8Step step = decodeUtf8(text, at);
        at += step.length;
        width.add(step.codePoint);
        // The returned head includes the code point that crossed the limit: with limit 10 and
        // advances of 4, 4 and 4, the head is three code points and width 12.
        if (width.total > limit)
            return {text.substr(0, at), width.total, false};
    }
    return {text, width.total, true};
}

ShownHead shownHead(GlyphAtlas& atlas, std::string_view text, double size, double limit)
{
    ShownHead out;
    RunningWidth width(atlas, size);
    ShownReader reader{text};
    while (const std::optional<ShownChar> c = nextShownChar(reader)) {
        // The first character the rule changes switches to copying. The verbatim prefix read so
        // far goes into changed once, and every later character is appended there, even an
        // unchanged one.
        if (!c->verbatim && !out.copied) {
            out.changed.assign(out.verbatim);
            out.copied = true;
        }
        if (out.copied)
            appendUtf8(out.changed, c->codePoint);
        else
            out.verbatim = text.substr(0, c->end);
        out.end = c->end;
        width.add(c->codePoint);
        // As in measureHead, the character that passes the limit is kept in the head, and whole
        // stays false.
        if (width.total > limit) {
            out.width = width.total;
            return out;
        }
    }
    out.width = width.total;
    out.whole = true;
    return out;
}

ShownHead shownLine(GlyphAtlas& atlas, std::string_view text, double size)
{
    return shownHead(atlas, text, size, std::numeric_limits<double>::infinity());
}

}  // namespace qm
