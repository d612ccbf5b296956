#include "ui/wrap.h"

#include "core/utf8.h"
#include "ui/text.h"
#include "ui/text_measure.h"
#include "ui/wrap_internal.h"

#include <algorithm>
#include <cstddef>
#include <iterator>

namespace qm {

namespace {

template <typename F>
void forEachPiece(std::string_view text, char sep, F f)
{
    size_t start = 0;
    for (;;) {
        size_t at = text.find(sep, start);
        f(text.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
        if (at == std::string_view::npos)
            return;
        start = at + 1;
    }
}

// Adds a text's code points, a 0x01 counting as a space.
void addMeasured(RunningWidth& w, std::string_view text)
{
    for (size_t at = 0; at < text.size();) {
        Utf8Step step = decodeUtf8(text, at);
        at += step.length;
        w.add(step.codePoint == 1 ? uint32_t(' ') : step.codePoint);
    }
}

// Splits a word wider than the line between code points: every piece but
// the last fills a line of its own (at least one code point each), and the
// last one starts the line that follows.
void breakWord(
    std::string_view word, double maxWidth, std::vector<std::string>& lines, std::string& line, RunningWidth& lineWidth)
{
    lineWidth.reset();
    size_t start = 0;
    for (size_t at = 0; at < word.size();) {
        Utf8Step step = decodeUtf8(word, at);
        uint32_t codePoint = step.codePoint == 1 ? uint32_t(' ') : step.codePoint;
        if (at > start && lineWidth.peek(codePoint) > maxWidth) {
            lines.emplace_back(word.substr(start, at - start));
            start = at;
            lineWidth.reset();
        }
        lineWidth.add(codePoint);
        at += step.length;
    }
    line = std::string(word.substr(start));
}

}  // namespace

std::vector<std::string> wrapText(
    UiContext& ctx, std::string_view text, double maxWidth, double size, LongWords longWords)
{
    if (size <= 0)
        size = fontSize(ctx);
    std::vector<std::string> lines;
    GlyphAtlas& atlas = *ctx.font;
    forEachPiece(text, '\n', [&](std::string_view paragraph) {
        std::string line;
        // The line's width so far, kept instead of measuring every candidate
        // from its start: the sums run in textWidth's order, so the widths
        // are the same to the bit.
        RunningWidth lineWidth(atlas, size);
        forEachPiece(paragraph, ' ', [&](std::string_view word) {
            RunningWidth candidate = lineWidth;
            if (!line.empty())
                candidate.add(uint32_t(' '));
            addMeasured(candidate, word);
            if (candidate.total > maxWidth && (!line.empty() || longWords == LongWords::breakApart)) {
                if (!line.empty())
                    lines.push_back(std::move(line));
                line = std::string(word);
                lineWidth.reset();
                addMeasured(lineWidth, word);
                if (lineWidth.total > maxWidth && longWords == LongWords::breakApart)
                    breakWord(word, maxWidth, lines, line, lineWidth);
            } else {
                if (!line.empty())
                    line += ' ';
                line += word;
                lineWidth = candidate;
            }
        });
        lines.push_back(std::move(line));
    });
    return lines;
}

namespace {

// Every wrapped line but a paragraph's last is followed by a word that did
// not fit on it, so two lines hold more than maxWidth of the text: text of
// this width gives more than `lines` lines.
double widthForMoreLines(double maxWidth, size_t lines) { return 2 * maxWidth * double(lines + 2); }

// The text's paragraphs wrapped until more than `most` lines are there,
// each measured only as far as that takes; whether they are the whole text.
bool wrapHead(
    UiContext& ctx, std::string_view text, double maxWidth, double size, size_t most, std::vector<std::string>& lines)
{
    const double enough = widthForMoreLines(maxWidth, most);
    for (size_t start = 0; lines.size() <= most;) {
        const size_t nl = text.find('\n', start);
        const std::string_view paragraph = text.substr(start, nl == std::string_view::npos ? nl : nl - start);
        const MeasuredHead head = measureHead(*ctx.font, paragraph, size, enough);
        std::vector<std::string> wrapped = wrapText(ctx, head.head, maxWidth, size, LongWords::breakApart);
        lines.insert(lines.end(), std::make_move_iterator(wrapped.begin()), std::make_move_iterator(wrapped.end()));
        if (!head.whole)
            return false;
        if (nl == std::string_view::npos)
            return true;
        start = nl + 1;
    }
    return false;
}

// The text's last `count` lines, measured back from its end only as far as
// they need. Kerning is left out of that measure, which only bounds it.
std::vector<std::string> wrapTail(UiContext& ctx, std::string_view text, double maxWidth, double size, size_t count)
{
    const double enough = widthForMoreLines(maxWidth, count);
    RunningWidth one(*ctx.font, size);
    double width = 0;
    size_t breaks = 0;
    size_t start = text.size();
    while (start > 0 && width <= enough) {
        size_t at = start - 1;
        while (at > 0 && start - at < 4 && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80)
            --at;
        if (text[at] == '\n' && ++breaks > count)
            break;
        width += one.peek(decodeUtf8(text, at).codePoint);
        start = at;
    }
    std::vector<std::string> lines = wrapText(ctx, text.substr(start), maxWidth, size, LongWords::breakApart);
    // A line begun where the measure stopped, inside a paragraph, is no line
    // of the text's.
    if (start > 0 && text[start - 1] != '\n' && lines.size() > 1)
        lines.erase(lines.begin());
    if (lines.size() > count)
        lines.erase(lines.begin(), lines.end() - ptrdiff_t(count));
    return lines;
}

}  // namespace

std::vector<std::string> wrapTextWithin(
    UiContext& ctx, std::string_view text, double maxWidth, double size, size_t most)
{
    if (size <= 0)
        size = fontSize(ctx);
    most = std::max<size_t>(most, 1);
    std::vector<std::string> lines;
    const bool whole = wrapHead(ctx, text, maxWidth, size, most, lines);
    if (lines.size() <= most)
        return lines;
    const size_t tailCount = most / 3;
    std::vector<std::string> tail;
    if (whole)
        tail.assign(std::make_move_iterator(lines.end() - ptrdiff_t(tailCount)), std::make_move_iterator(lines.end()));
    else if (tailCount > 0)
        tail = wrapTail(ctx, text, maxWidth, size, tailCount);
    const size_t headCount = most - tail.size();
    // The cut is marked even where the last line shown has room to spare.
    std::string& last = lines[headCount - 1];
    if (std::string marked = last + "\u2026"; uiTextWidth(ctx, marked, size, 0) <= maxWidth)
        last = std::move(marked);
    else
        last = ellipsize(ctx, last + " " + lines[headCount], maxWidth, size);
    lines.resize(headCount);
    lines.insert(lines.end(), std::make_move_iterator(tail.begin()), std::make_move_iterator(tail.end()));
    return lines;
}

std::vector<std::string> wrapTextLiteral(UiContext& ctx, std::string_view text, double maxWidth, double size)
{
    if (size <= 0)
        size = fontSize(ctx);
    std::vector<std::string> lines;
    forEachPiece(text, '\n', [&](std::string_view paragraph) {
        std::string line;
        forEachPiece(paragraph, ' ', [&](std::string_view word) {
            std::string candidate = line.empty() ? std::string(word) : line + " " + std::string(word);
            std::string measured = candidate;
            std::replace(measured.begin(), measured.end(), '\x01', ' ');
            double width = textWidth(*ctx.font, measured, size);
            if (width > maxWidth && !line.empty()) {
                lines.push_back(line);
                line = std::string(word);
            } else {
                line = candidate;
            }
        });
        lines.push_back(line);
    });
    return lines;
}

}  // namespace qm
