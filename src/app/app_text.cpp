/*
 * Draws and measures single lines of text in the shell's faces. Each call picks a glyph atlas by
 * face and first reduces the text to what one line shows (shownHead or shownLine), then renders,
 * measures or shortens that. placeText is the common path for boxed text: it reads only the head
 * that can fit, elides it when that head is not whole, aligns it across the box, centres it
 * vertically, and logs the drawn text and its ink rectangle before rendering. The elision searches
 * run a binary search over UTF-8 character starts with any measure function. The colour helpers
 * map amounts to theme slots, and category names to chart slots or parsed hex colours.
 */
#include "app/app_text.h"

#include "app/app_text_internal.h"

#include <algorithm>
#include <limits>

#include "core/ascii.h"
#include "model/builtins.h"
#include "platform/render/glyph_atlas.h"
#include "platform/render/primitives.h"
#include "ui/text_ink_internal.h"
#include "ui/text_measure.h"

namespace qm {

namespace {

// Appended to every elided candidate, so its width is counted in each measurement.
constexpr std::string_view kEllipsis = "\u2026";
// Passed as the limit when the box has no width, so shownHead cuts nothing.
constexpr double kNoLimit = std::numeric_limits<double>::infinity();

// In a dark theme, a category colour equal to entry i is replaced by theme slot slotChart0 + i, so
// the order of entries matters.
constexpr std::string_view kStandardCategoryColors[10] = {
    "#378450", "#ad6351", "#ad7b3d", "#4378ad", "#2e828b", "#8160a5", "#a55d96", "#368c74", "#657b3d", "#868d95"};

void placeText(AppState& state, const GlyphAtlasRef& atlas, std::string_view text, const Rect& rect, double size,
    Color color, double align)
{
    // A box too narrow for its text (a narrow window, a large scale) gets the
    // text elided, never glyphs over whatever lies beside the box.
    const ShownHead m = shownHead(*atlas, text, size, rect.w > 0 ? rect.w + 0.5 : kNoLimit);
    text = m.text();
    double w = m.width;
    std::string elided;
    // Only a head that was cut is elided. The width is measured again because the ellipsis changes
    // it.
    if (!m.whole) {
        elided = elideWith(text, rect.w, [&](std::string_view s) { return textWidth(*atlas, s, size); });
        text = elided;
        w = textWidth(*atlas, text, size);
    }
    logDrawnText(text, rect, size, color);
    double up = ascent(*atlas, size);
    double down = descent(*atlas, size);
    // The align fraction spreads the free width. With a box at x 10, 100 wide, and text 40 wide,
    // centring (0.5) starts it at 40.
    double x = rect.x + (rect.w - w) * align;
    // Here up - down is taken as the line's height. With y 0, h 20, up 12 and down -4, the
    // baseline is (20 - 16) * 0.5 + 12 = 14.
    double baseline = rect.y + (rect.h - (up - down)) * 0.5 + up;
    logTextInk(*state.renderer, text, rect, {x, baseline - up, w, up - down});
    renderText(*state.renderer, atlas, text, x, baseline, size, color);
}

double styleSize(const AppState& state, double size) { return size > 0 ? size : fontSize(*state.ui); }

}  // namespace

// TextFace::regular and any value not listed fall through to the 400 sans atlas.
const GlyphAtlasRef& atlasFor(const AppState& state, TextFace face)
{
    switch (face) {
    case TextFace::medium:
        return state.fonts.sans500;
    case TextFace::semibold:
        return state.fonts.sans600;
    case TextFace::bold:
        return state.fonts.sans700;
    case TextFace::mono:
        return state.fonts.mono0;
    case TextFace::monoSemibold:
        return state.fonts.mono1;
    case TextFace::regular:
        break;
    }
    return state.fonts.sans400;
}

void drawText(AppState& state, std::string_view text, const Rect& rect, const TextStyle& style)
{
    // Indexed in TextAlign's order: left, centre, right.
    static constexpr double kAlignFraction[] = {0, 0.5, 1};
    placeText(state, atlasFor(state, style.face), text, rect, styleSize(state, style.size),
        style.color ? *style.color : state.ui->theme.base[slotText], kAlignFraction[size_t(style.align)]);
}

double measureText(const AppState& state, std::string_view text, double size, TextFace face)
{
    return shownLine(*atlasFor(state, face), text, styleSize(state, size)).width;
}

double drawTextAt(AppState& state, std::string_view text, double x, double y, double size, Color color, TextFace face)
{
    const GlyphAtlasRef& atlas = atlasFor(state, face);
    // Only this wrapper reduces the text through shownLine; drawTextAtIn draws what it is given.
    return drawTextAtIn(state, atlas, shownLine(*atlas, text, size).text(), x, y, size, color);
}

double drawTextAtIn(
    AppState& state, const GlyphAtlasRef& face, std::string_view text, double x, double y, double size, Color color)
{
    logDrawnText(text, Rect{x, y, 0, 0}, size, color);
    double w = renderText(*state.renderer, face, text, x, y, size, color);
    double up = ascent(*face, size);
    logTextInk(*state.renderer, text, Rect{x, y, 0, 0}, {x, y - up, w, up - descent(*face, size)});
    return w;
}

std::string elideWith(std::string_view text, double maxWidth, const std::function<double(std::string_view)>& measure)
{
    if (measure(text) <= maxWidth)
        return std::string(text);
    // Byte offsets of every character start after the first, skipping UTF-8 continuation bytes
    // (10xxxxxx), so each cut is a prefix ending on a whole character.
    std::vector<size_t> cuts;
    for (size_t i = 1; i < text.size(); ++i)
        if ((uint8_t(text[i]) & 0xC0) != 0x80)
            cuts.push_back(i);
    auto candidate = [&](ptrdiff_t k) {
        std::string s(text.substr(0, cuts[size_t(k)]));
        s += kEllipsis;
        return s;
    };
    // lo = -1 stands for "no prefix fits". The search keeps the largest index whose candidate
    // fits, and rounding mid up ensures the loop ends.
    ptrdiff_t lo = -1, hi = ptrdiff_t(cuts.size()) - 1;
    while (lo < hi) {
        ptrdiff_t mid = (lo + hi + 1) / 2;
        if (measure(candidate(mid)) <= maxWidth)
            lo = mid;
        else
            hi = mid - 1;
    }
    // Empty when even the first character plus the ellipsis is too wide, or when the text is a
    // single character and so has no cuts.
    return lo < 0 ? std::string() : candidate(lo);
}

std::string elideMiddleWith(
    std::string_view text, double maxWidth, const std::function<double(std::string_view)>& measure)
{
    if (measure(text) <= maxWidth)
        return std::string(text);
    // Where each character starts, and the end.
    std::vector<size_t> starts;
    for (size_t i = 0; i < text.size(); ++i)
        if ((uint8_t(text[i]) & 0xC0) != 0x80)
            starts.push_back(i);
    const size_t n = starts.size();
    if (n == 0)
        return {};
    // A sentinel at the end, so that a tail of 0 characters reads starts[n], the text's end, and
    // gives an empty tail.
    starts.push_back(text.size());
    // k characters kept: the tail takes the odd one, as a path's last name
    // tells most.
    auto candidate = [&](size_t k) {
        // For example, k = 3 keeps 1 character at the head and 2 at the tail.
        const size_t head = k / 2, tail = k - head;
        std::string s(text.substr(0, starts[head]));
        s += kEllipsis;
        s += text.substr(starts[n - tail]);
        return s;
    };
    // Starts at n - 1 because the whole text already failed to fit.
    size_t lo = 0, hi = n - 1;
    while (lo < hi) {
        size_t mid = (lo + hi + 1) / 2;
        if (measure(candidate(mid)) <= maxWidth)
            lo = mid;
        else
            hi = mid - 1;
    }
    // mid is never 0, so the bare ellipsis is measured only here, when no larger candidate fit.
    return lo == 0 && measure(candidate(0)) > maxWidth ? std::string() : candidate(lo);
}

std::string elideText(const AppState& state, std::string_view text, double maxWidth, double size, TextFace face)
{
    GlyphAtlasRef atlas = atlasFor(state, face);
    // Eliding only the head that reaches maxWidth bounds the search however long the text is.
    const ShownHead m = shownHead(*atlas, text, size, maxWidth);
    if (m.whole)
        return std::string(m.text());
    return elideWith(m.text(), maxWidth, [&](std::string_view s) { return textWidth(*atlas, s, size); });
}

std::string elideMiddle(const AppState& state, std::string_view text, double maxWidth, double size, TextFace face)
{
    GlyphAtlasRef atlas = atlasFor(state, face);
    // The whole shown line is kept because the tail is needed as well as the head.
    const ShownHead shown = shownLine(*atlas, text, size);
    return elideMiddleWith(shown.text(), maxWidth, [&](std::string_view s) { return textWidth(*atlas, s, size); });
}

std::string_view textHead(const AppState& state, std::string_view text, double maxWidth, double size, TextFace face)
{
    // A head of the text itself, which the drawing reads by the same rule.
    return text.substr(0, shownHead(*atlasFor(state, face), text, size, maxWidth).end);
}

std::string accountsText(
    const AppState& state, std::string_view account, std::string_view to, double maxWidth, double size)
{
    // Each name is cut to maxWidth on its own, so the combined line can be wider than maxWidth.
    std::string text(textHead(state, account, maxWidth, size, TextFace::regular));
    if (!to.empty()) {
        text += " \u2192 ";
        text += textHead(state, to, maxWidth, size, TextFace::regular);
    }
    return text;
}

std::string_view tooltipHead(const AppState& state, std::string_view text)
{
    // The tooltip's size is above the small font's, so this head holds all
    // that can show.
    const UiContext& ui = *state.ui;
    return textHead(state, text, ui.viewWidth, smallFontSize(ui), TextFace::regular);
}

Color amountColor(const AppState& state, double amount, double warnBelow)
{
    const Theme& t = state.ui->theme;
    // Amounts of -0.004 or above count as zero, so they never take the danger colour.
    if (amount < -0.004)
        return t.base[slotDanger];
    // What is left below zero is less than half a cent: it reads as zero.
    if (std::max(amount, 0.0) < warnBelow)
        return t.base[slotWarning];
    return t.base[slotText];
}

Color parseHexColor(std::string_view text, Color fallback)
{
    if (text.size() != 7 || text[0] != '#')
        return fallback;
    int32_t rgb = 0;
    for (size_t i = 1; i < 7; ++i) {
        int d = hexDigitValue(text[i]);
        if (d < 0)
            return fallback;
        // Builds the value four bits per digit; six digits stay within 0xFFFFFF.
        rgb = rgb * 16 + d;
    }
    return hexColor(rgb, 1.0);
}

Color categoryColor(const AppState& state, std::string_view categoryName)
{
    const Theme& t = state.ui->theme;
    Color fallback = t.base[slotTextSecondary];
    if (categoryName.empty())
        return fallback;
    std::string text = categoryNameColor(*state.store->budget, categoryName);
    if (t.dark) {
        std::string lower = asciiLower(text);
        for (int i = 0; i < 10; ++i)
            if (lower == kStandardCategoryColors[i])
                return t.base[size_t(slotChart0 + i)];
    }
    return parseHexColor(text, fallback);
}

Color transactionColor(const AppState& state, const LedgerEntry& entry)
{
    // Adjustments always take chart slot 10, whatever their category.
    if (entry.transaction->is_adjustment)
        return state.ui->theme.base[slotChart10];
    return categoryColor(state, entry.transaction->category);
}

}  // namespace qm
