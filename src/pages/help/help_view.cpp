/*
 * Draws and drives the help book's reading view. The book is loaded once and shared, and the
 * current section's page is laid out at a bounded column width. That layout is painted inside a
 * clipped, scrolled card with a scroll bar. The layout is cached in HelpViewState and rebuilt only
 * when the page, width or base font size changes. openHelpSection records history and leaves a
 * pending section, which the next helpDocumentView frame turns into a scroll offset. Link hits go
 * from laid-out x positions back to document cells, and a clicked link is followed only after the
 * whole frame is drawn.
 */
#include "pages/help/help_view.h"

#include <algorithm>
#include <cmath>

#include "app/app_text.h"
#include "app/budget_io.h"
#include "app/card_sizes.h"
#include "app/icon_textures.h"
#include "app/page_state.h"
#include "app/theme_apply.h"
#include "core/unicode.h"
#include "core/utf8.h"
#include "pages/help/help_view_internal.h"
#include "platform/keys.h"
#include "platform/render/primitives.h"
#include "ui/hit_test.h"
#include "ui/input.h"
#include "ui/text_measure.h"
#include "ui/tooltip.h"
#include "ui/widget_id.h"

namespace qm {

namespace {

// Margin around the column: the first value when state.compact is set, the second otherwise. The
// same margin also pads the content above and below, so the content height is the layout height
// plus two margins.
constexpr double kPhoneMarginDp = 16;
constexpr double kDesktopMarginDp = 32;
// Bounds on the column width. The least wins over both the most and the room the view leaves.
constexpr double kLeastColumnDp = 40;
constexpr double kMostColumnDp = 760;
// An opened section's heading stands this far below the view's top edge.
constexpr double kHeadingBelowTopDp = 12;
// The wheel step is handed to wheelScroll. The arrow step is how far one Up or Down key press
// moves the page.
constexpr double kWheelStepDp = 48;
constexpr double kArrowStepDp = 40;
// Boxes of the document: a code span's shade lower than kSmallBoxBelowDp sits
// in a line of text and takes the smaller corner.
constexpr double kSmallBoxBelowDp = 40;
constexpr double kSmallBoxRadiusDp = 3;
constexpr double kBoxRadiusDp = 6;
constexpr double kTaskBoxRadiusDp = 3;
// The scroll bar: a track inset from the view's right end, a thumb inside it.
constexpr double kTrackDp = 8;
constexpr double kTrackRightDp = 10;
constexpr double kTrackInsetDp = 4;
constexpr double kThumbDp = 4;
constexpr double kThumbInsetDp = 2;
// However long the page is, the thumb is never shorter than this.
constexpr double kLeastThumbDp = 24;
constexpr double kThumbRadiusDp = 3;

// The mono atlas is used only when it is loaded. Bold and bold italic take the semibold face.
// Every other style, including mono without its atlas, falls back to the regular face.
const GlyphAtlasRef& faceForStyle(const AppState& state, DocFontStyle style)
{
    if (style == fsMono && state.fonts.mono0)
        return state.fonts.mono0;
    return atlasFor(state, style == fsBold || style == fsBoldItalic ? TextFace::semibold : TextFace::regular);
}

// Layout measurement and drawing both pick faces through faceForStyle, so text is measured with
// the face it is drawn in.
GlyphAtlas& atlasForStyle(const AppState& state, DocFontStyle style) { return *faceForStyle(state, style); }

// The UI font size is scaled by 1.08 and rounded to whole units, so 14 gives 15.12, which becomes
// 15. This value is also part of the layout cache key in helpPageLayout.
double helpBaseSize(const AppState& state) { return std::round(fontSize(*state.ui) * 1.08); }

// Lowercases each code point with simpleLowerCase. highlightHelpMatches lowercases cells the same
// way, so the two compare like with like.
std::u32string lowerCodePoints(std::string_view text)
{
    std::u32string out;
    forEachLenientCodePoint(text, [&](uint32_t cp) { out.push_back(char32_t(simpleLowerCase(cp))); });
    return out;
}

// The scroll offset that shows a section: its page from the top when it is
// the page's first, else its heading a little below the top edge.
double scrollForSection(
    const AppState& state, const HelpBook& book, int32_t page, const DocLayout& layout, int32_t section, double margin)
{
    // The page index is not checked here, so the caller must pass a valid page.
    const HelpPage& p = book.pages[size_t(page)];
    // Returns 0, the page top, for the page's first section, for an out-of-range section and for a
    // section that belongs to another page.
    if (section == p.firstSection || section < 0 || size_t(section) >= book.sections.size()
        || book.sections[size_t(section)].page != page)
        return 0;
    // The block's y is measured from the layout origin, which sits one margin below the content
    // top, so the margin is added. The fixed gap is then subtracted. Example with dp at 1: heading
    // at 400 and margin 32 give 400 + 32 − 12 = 420. helpDocumentView clamps the result to the
    // scroll range.
    return laidOutBlockY(layout, book.sections[size_t(section)].headingBlock) + margin - dp(state, kHeadingBelowTopDp);
}

}  // namespace

// One HelpViewState per AppState, reached through ownState.
HelpViewState& helpView(AppState& state) { return ownState<HelpViewState>(state); }

std::shared_ptr<HelpBook> sharedHelpBook(AppState& state)
{
    HelpViewState& view = helpView(state);
    // The book is loaded on first use only. Any pending scroll request is dropped when it loads.
    if (!view.book) {
        std::shared_ptr<HelpBook> book = loadHelp();
        view.book = std::move(book);
        view.pendingSection = -1;
    }
    // The caller gets its own shared_ptr, so the book stays alive for that caller even if
    // view.book is later replaced.
    return view.book;
}

void openHelpSection(AppState& state, int32_t section, bool remember)
{
    std::shared_ptr<HelpBook> book = sharedHelpBook(state);
    // An invalid section is ignored before history is touched.
    if (section < 0 || size_t(section) >= book->sections.size())
        return;
    HelpViewState& view = helpView(state);
    // Works like browser history. Moving to a different section pushes the one being left and
    // clears the forward stack. Reopening the current section adds nothing.
    if (remember && section != view.currentSection) {
        view.backStack.push_back(view.currentSection);
        view.forwardStack.clear();
    }
    view.currentSection = section;
    // The scroll position is not set here. The next frame of helpDocumentView reads pendingSection
    // once the page is laid out at its real width.
    view.pendingSection = section;
    view.contentsOpen = false;
    requestAppRedraw(state);
}

// Builds the measuring callbacks that layoutDocument uses. Each lambda captures a pointer to
// state, so the metrics must not outlive that AppState.
LayoutMetrics newHelpLayoutMetrics(AppState& state)
{
    const AppState* s = &state;
    LayoutMetrics m;
    m.measureText = [s](std::string_view text, DocFontStyle style, double size) {
        return textWidth(atlasForStyle(*s, style), text, size);
    };
    m.ascent = [s](DocFontStyle style, double size) { return ascent(atlasForStyle(*s, style), size); };
    // The atlas's descent is negated, so the layout receives the opposite sign.
    m.descent = [s](DocFontStyle style, double size) { return -descent(atlasForStyle(*s, style), size); };
    // Every image measures as empty, in keeping with piImage drawing nothing.
    m.imageSize = [](std::string_view) { return ImageSize{}; };
    // One walk over the text instead of a measurement per prefix; the
    // running total adds exactly what textWidth adds.
    m.prefixWidths = [s](std::string_view text, const std::vector<size_t>& ends, DocFontStyle style, double size,
                         std::vector<double>& widths) {
        // ends must be ascending byte offsets. Each end adds one width, and an end past the text
        // stops at the text's end. Example: "ab" with ends {1, 2} gives {w(a), w(a)+w(b)}. An end
        // smaller than the one before repeats the previous total.
        widths.clear();
        RunningWidth running(atlasForStyle(*s, style), size);
        size_t at = 0;
        for (size_t end : ends) {
            while (at < end && at < text.size()) {
                Utf8Step step = decodeUtf8(text, at);
                at += step.length;
                running.add(step.codePoint);
            }
            widths.push_back(running.total);
        }
    };
    m.baseSize = helpBaseSize(state);
    m.scale = 1.0;
    return m;
}

double helpMargin(const AppState& state) { return dp(state, state.compact ? kPhoneMarginDp : kDesktopMarginDp); }

// Example with dp at 1 and margin 16: a 500-wide view gives min(760, 468) = 468. A 60-wide view
// gives 28, which is raised to 40.
double helpColumnWidth(const AppState& state, double rectWidth)
{
    // Never wider than the view, or a narrow window cuts every line's end.
    return std::max(dp(state, kLeastColumnDp), std::min(dp(state, kMostColumnDp), rectWidth - 2 * helpMargin(state)));
}

// The returned reference is view.layout itself. The next call with a different page, width or base
// size rebuilds it in place. view.book must already be loaded, and layoutsMade counts the
// rebuilds.
const DocLayout& helpPageLayout(AppState& state, int32_t page, double width)
{
    HelpViewState& view = helpView(state);
    const double base = helpBaseSize(state);
    // Width and base size are compared exactly, so any change, however small, lays the page out
    // again.
    if (!view.layoutValid || view.layoutPage != page || view.layoutWidth != width || view.layoutBaseSize != base) {
        const HelpPage& p = view.book->pages[size_t(page)];
        view.layout = layoutDocument(*p.doc, newHelpLayoutMetrics(state), width, p.boxes);
        view.layoutValid = true;
        view.layoutPage = page;
        view.layoutWidth = width;
        view.layoutBaseSize = base;
        ++view.layoutsMade;
    }
    return view.layout;
}

double laidOutBlockY(const DocLayout& layout, int32_t blockIndex)
{
    // A linear search over laid-out blocks. A block that is not laid out yields 0, which reads as
    // the page top.
    for (const LaidOutBlock& block : layout.blocks)
        if (block.blockIndex == blockIndex)
            return block.y;
    return 0;
}

// x and y are relative to the layout origin. Returns a 1-based index into doc.links, or 0 when the
// point is over no link.
int32_t helpLinkAtPoint(const RichDoc& doc, const std::vector<LaidOutBlock>& blocks, double x, double y)
{
    for (const LaidOutBlock& block : blocks) {
        if (y < block.y || y > block.y + block.height)
            continue;
        const double ly = y - block.y;
        for (const LaidOutLine& line : block.lines) {
            const std::vector<double>& xs = line.xPositions;
            // xPositions are cell boundaries, so n entries bound n−1 cells. A line with fewer than
            // two entries has no cell to hit.
            if (xs.size() < 2 || x < xs.front() || x > xs.back() || ly < line.top || ly > line.bottom)
                continue;
            size_t i = 0;
            // Finds the cell whose span holds x, and the last cell takes anything up to the line's
            // end. Example: xs {0, 10, 20, 30}: x = 15 stops at i = 1, and x = 25 stops at i = 2.
            while (i + 2 < xs.size() && x > xs[i + 1])
                ++i;
            const CellPosition& at = line.position;
            // A line whose cell position is invalid is skipped, and the search goes on with the
            // next line rather than failing.
            if (!richCellValid(doc, size_t(at.block), at.row, at.column))
                continue;
            const RichCells& cells = richCells(doc, size_t(at.block), at.row, at.column);
            const size_t cell = size_t(at.firstCell) + i;
            if (at.firstCell < 0 || cell >= cells.size())
                continue;
            const int32_t link = cells[cell].link;
            if (link >= 1 && size_t(link) <= doc.links.size())
                return link;
        }
    }
    return 0;
}

// Paints a translucent box under each match of any word in one block's lines. It runs before the
// block's items are drawn, so the text stays on top. Matches are found within a line only, so a
// word broken across lines is not marked.
void highlightHelpMatches(AppState& state, const RichDoc& doc, const LaidOutBlock& block, double originX,
    double originY, const std::vector<std::u32string>& words)
{
    // A fixed colour, not taken from the theme.
    static const Color kMatch = rgba(1.0, 0.82, 0.2, 0.45);
    Renderer& r = *state.renderer;
    std::u32string text;
    for (const LaidOutLine& line : block.lines) {
        const CellPosition& at = line.position;
        if (line.xPositions.empty() || at.firstCell < 0 || !richCellValid(doc, size_t(at.block), at.row, at.column))
            continue;
        const RichCells& cells = richCells(doc, size_t(at.block), at.row, at.column);
        const size_t first = size_t(at.firstCell);
        // Only cells that exist and have a boundary on both sides are compared. A first cell past
        // the end leaves nothing to compare.
        const size_t count = first >= cells.size() ? 0 : std::min(line.xPositions.size() - 1, cells.size() - first);
        text.clear();
        for (size_t k = 0; k < count; ++k)
            text.push_back(char32_t(simpleLowerCase(uint32_t(cells[first + k].codePoint))));
        const size_t last = line.xPositions.size() - 1;
        for (const std::u32string& word : words) {
            if (word.empty())
                continue;
            // Matches are non-overlapping and scanned left to right. Each word is searched on its
            // own, so matches of different words may overlap and both get painted.
            for (size_t i = 0; i + word.size() <= count;) {
                if (text.compare(i, word.size(), word) != 0) {
                    ++i;
                    continue;
                }
                // The box reaches one unit past the match on each side. Its right edge is clamped
                // to the line's last boundary.
                const double x0 = originX + line.xPositions[i] - 1;
                const double x1 = originX + line.xPositions[std::min(i + word.size(), last)] + 1;
                const double y0 = originY + block.y + line.top;
                fillRoundRect(r, {x0, y0, x1 - x0, line.bottom - line.top}, 2, kMatch);
                i += word.size();
            }
        }
    }
}

// Maps the layout's colour codes to theme colours, some with reduced alpha. Any code not listed
// takes the secondary text colour.
Color helpRunColour(const AppState& state, uint8_t code)
{
    const Theme& t = state.ui->theme;
    switch (code) {
    case 0:
    case 3:
        return t.base[slotText];
    case 2:
        return t.base[slotLink];
    case 4:
        return withAlpha(t.base[slotText], 0.06);
    case 5:
        return t.base[slotAccent];
    case 6:
    case 7:
        return t.base[slotShadeStrong];
    case 8:
        return t.base[slotBackgroundDeep];
    case 11:
        return t.base[slotDanger];
    case 12:
        return withAlpha(t.base[slotAccentBackground], 0.5);
    case 13:
        return t.base[slotSuccess];
    case 14:
    case 16:
        return t.base[slotWarning];
    case 15:
        return withAlpha(t.base[slotWarning], 0.1);
    case 17:
        return withAlpha(t.base[slotDanger], 0.1);
    default:
        return t.base[slotTextSecondary];
    }
}

// Draws one placed item offset by the origin. In helpDocumentView, originY is already the block's
// top on screen.
void drawLaidOutBlock(AppState& state, const PlacedItem& item, double originX, double originY)
{
    Renderer& r = *state.renderer;
    const Theme& t = state.ui->theme;
    const double x = originX + item.x, y = originY + item.y;
    const double line = hairline(state);
    const Color colour = helpRunColour(state, item.colour);
    switch (item.kind) {
    case piText:
        drawTextAtIn(state, faceForStyle(state, item.style), item.text, x, y, item.size, colour);
        break;
    case piRect: {
        const bool small = item.colour == 4 && item.h < dp(state, kSmallBoxBelowDp);
        fillRoundRect(r, {x, y, item.w, item.h}, dp(state, small ? kSmallBoxRadiusDp : kBoxRadiusDp), colour);
        break;
    }
    case piLine:
        // A rule with zero height is horizontal, and any other is vertical. The position is
        // rounded along the thin axis so the hairline lands on whole pixels.
        if (item.h == 0)
            fillRect(r, {x, std::round(y), item.w, line}, colour);
        else
            fillRect(r, {std::round(x), y, line, item.h}, colour);
        break;
    case piTaskBox: {
        const Rect box{x, y, item.w, item.h};
        // A checked box is filled with the accent colour and carries a check icon. An unchecked
        // box is a surface fill with a strong outline.
        if (item.checked) {
            fillRoundRect(r, box, dp(state, kTaskBoxRadiusDp), t.base[slotAccent]);
            drawAppIcon(r, "check", box, t.base[slotContrastLight]);
        } else {
            fillRoundRect(r, box, dp(state, kTaskBoxRadiusDp), t.base[slotSurface]);
            strokeRoundRect(r, box, dp(state, kTaskBoxRadiusDp), 1, t.base[slotShadeStrong]);
        }
        break;
    }
    case piBullet:
        // Tag 2 draws a square at 80% of the item, tag 1 a ring, and any other tag a filled disc.
        if (item.tag == 2)
            fillRect(r, {x + 0.1 * item.w, y + 0.1 * item.h, 0.8 * item.w, 0.8 * item.h}, colour);
        else if (item.tag == 1)
            strokeCircle(r, x + item.w / 2, y + item.h / 2, 0.45 * item.w, line, colour);
        else
            fillCircle(r, x + item.w / 2, y + item.h / 2, 0.5 * item.w, colour);
        break;
    case piImage:
        break;  // the help view shows no pictures
    }
}

bool helpTargetLeavesBook(const std::string& target)
{
    // A target leaves the book when it is non-empty, does not start with '#' and does not begin
    // with "help:". The rfind at position 0 is a prefix test.
    return !target.empty() && target.front() != '#' && target.rfind("help:", 0) != 0;
}

void followHelpLink(AppState& state, const std::string& target)
{
    HelpViewState& view = helpView(state);
    if (view.book) {
        // A target that resolves inside the book opens that section with history kept and clears
        // the search highlights.
        const int32_t section = resolveHelpTarget(*view.book, target);
        if (section >= 0) {
            view.highlightWords.clear();
            openHelpSection(state, section, true);
            return;
        }
    }
    // A target meant for the book that leads nowhere is left alone: the
    // desktop's opener would only fail on it.
    if (!helpTargetLeavesBook(target))
        return;
    // Only outside targets reach openUrl, and a failure shows an error naming the target.
    if (!openUrl(target))
        showError(state, "Could not open " + target);
}

HelpScrollBar helpScrollBar(
    const AppState& state, const Rect& rect, double scroll, double maxScroll, double contentHeight)
{
    HelpScrollBar bar;
    bar.track = {rect.x + rect.w - dp(state, kTrackRightDp), rect.y + dp(state, kTrackInsetDp), dp(state, kTrackDp),
        rect.h - dp(state, 2 * kTrackInsetDp)};
    // The thumb's share of the track matches the view's share of the content. Example: view 400,
    // track 392 and content 1600 give 98. It is called only while maxScroll > 0, so the content is
    // taller than the view.
    const double thumbH = std::max(dp(state, kLeastThumbDp), rect.h * bar.track.h / contentHeight);
    const double travel = bar.track.h - thumbH;
    // The thumb's offset is travel × scroll / maxScroll, so at maxScroll it rests at the track's
    // bottom.
    bar.thumb = {bar.track.x + dp(state, kThumbInsetDp),
        bar.track.y + (maxScroll > 0 ? travel * scroll / maxScroll : 0), dp(state, kThumbDp), thumbH};
    return bar;
}

// Runs one frame of the help view. The steps are, in order: apply a pending section jump, take
// wheel and key scrolling, hit-test links, draw the visible blocks with highlights, draw the
// tooltip and scroll bar, and finally follow a clicked link.
void helpDocumentView(AppState& state, const Rect& rect)
{
    UiContext& ui = *state.ui;
    Renderer& r = *state.renderer;
    std::shared_ptr<HelpBook> book = sharedHelpBook(state);
    if (book->pages.empty())
        return;
    HelpViewState& view = helpView(state);
    // The page comes from the current section. It falls back to page 0 when the section has no
    // page or the index is out of range.
    int32_t page = helpSectionPage(*book, view.currentSection).value_or(0);
    if (size_t(page) >= book->pages.size())
        page = 0;
    const HelpPage& hp = book->pages[size_t(page)];
    const RichDoc& doc = *hp.doc;

    const double m = helpMargin(state);
    const double w = helpColumnWidth(state, rect.w);
    const DocLayout& layout = helpPageLayout(state, page, w);
    const double contentHeight = layout.height + 2 * m;
    // Negative when the page fits in the view. Wheel and drag scrolling are then off, and the
    // clamp holds the scroll at 0.
    const double maxScroll = contentHeight - rect.h;

    if (view.pendingSection >= 0) {
        view.scroll = scrollForSection(state, *book, page, layout, view.pendingSection, m);
        view.pendingSection = -1;
    }

    const bool hovered = mouseIn(ui, rect);
    const int64_t pageId = widgetId(ui, "helppage");
    if (maxScroll > 0)
        view.scroll -= wheelScroll(ui, pageId, rect, dp(state, kWheelStepDp), dp(state, kTrackDp));
    // Keys act only while the pointer is over the view and no widget has focus, so a focused field
    // keeps its keys. Page keys move 90% of the view height.
    if (hovered && ui.focusId == 0) {
        const struct {
            uint8_t key;
            double delta;
        } steps[] = {{keyPageDown, 0.9 * rect.h}, {keyPageUp, -0.9 * rect.h}, {keyDown, dp(state, kArrowStepDp)},
            {keyUp, -dp(state, kArrowStepDp)}};
        for (const auto& step : steps)
            if (keyPressed(ui, step.key, 0, false)) {
                view.scroll += step.delta;
                consumeKey(ui, step.key);
            }
        if (keyPressed(ui, keyHome, 0, false)) {
            view.scroll = 0;
            consumeKey(ui, keyHome);
        }
        if (keyPressed(ui, keyEnd, 0, false)) {
            // maxScroll may be negative here, but the clamp that follows brings it to 0.
            view.scroll = maxScroll;
            consumeKey(ui, keyEnd);
        }
    }
    view.scroll = std::clamp(view.scroll, 0.0, std::max(0.0, maxScroll));

    // The column is centred in the view but never starts closer than one margin to its left edge.
    const double left = rect.x + std::max(m, (rect.w - w) / 2);
    // top is the layout origin on screen, one margin below the view's top and moved up by the
    // scroll.
    const double top = rect.y + m - view.scroll;

    const Theme& t = ui.theme;
    fillRoundRect(r, rect, dp(state, kCardRadiusDp), t.base[slotSurface]);
    strokeRoundRect(r, rect, dp(state, kCardRadiusDp), hairline(state), t.base[slotShadeStrong]);

    std::string hoveredTarget, clickedTarget;
    if (hovered) {
        const int32_t k = helpLinkAtPoint(doc, layout.blocks, ui.pointerX - left, ui.pointerY - top);
        // Image links are not treated as links here.
        if (k > 0 && !doc.links[size_t(k - 1)].isImage) {
            hoveredTarget = doc.links[size_t(k - 1)].destination;
            ui.cursorShape = curHand;
            // The press claims the page widget only if nothing else is active. The release follows
            // whichever link lies under the pointer at release time, which may differ from the one
            // pressed.
            if (ui.buttonsPressed[mouseLeft] && ui.activeId == 0)
                setActive(ui, pageId);
            if (ui.buttonsReleased[mouseLeft] && ui.activeId == pageId) {
                ui.activeId = 0;
                clickedTarget = hoveredTarget;
            }
        }
    }

    std::vector<std::u32string> words;
    // Search words are lowercased again on each frame.
    for (const std::string& word : view.highlightWords)
        words.push_back(lowerCodePoints(word));

    // The clip sits one unit inside the card so blocks do not paint over its outline.
    pushClip(r, {rect.x + 1, rect.y + 1, rect.w - 2, rect.h - 2});
    for (const LaidOutBlock& block : layout.blocks) {
        const double by = top + block.y;
        // Blocks wholly above or below the view are neither highlighted nor drawn.
        if (by + block.height < rect.y || by > rect.y + rect.h)
            continue;
        if (!words.empty())
            highlightHelpMatches(state, doc, block, left, top, words);
        for (const PlacedItem& item : block.items)
            drawLaidOutBlock(state, item, left, by);
    }
    popClip(r);

    // Only targets that leave the book get a tooltip.
    if (helpTargetLeavesBook(hoveredTarget))
        tooltip(ui, hoveredTarget, rect);

    if (maxScroll > 0) {
        HelpScrollBar bar = helpScrollBar(state, rect, view.scroll, maxScroll, contentHeight);
        // The whole track responds, so pressing anywhere on it jumps there and dragging follows
        // the pointer.
        InteractResult res = interact(ui, widgetId(ui, "helpscroll"), bar.track, mouseLeft);
        if (res.held) {
            // The pointer maps to scroll with the thumb centred under it. Travel is at least 1, so
            // a thumb as long as the track does not divide by zero.
            const double travel = std::max(1.0, bar.track.h - bar.thumb.h);
            view.scroll =
                std::clamp((ui.pointerY - bar.track.y - bar.thumb.h / 2) / travel * maxScroll, 0.0, maxScroll);
            requestAppRedraw(state);
        }
        fillRoundRect(r, bar.thumb, dp(state, kThumbRadiusDp),
            res.hovered || res.held ? t.derived[derivedScrollThumbHover] : t.derived[derivedScrollThumb]);
    }

    // Last, so this frame drew one page throughout.
    if (!clickedTarget.empty())
        followHelpLink(state, clickedTarget);
}

}  // namespace qm
