#include "ui/text.h"
#include "ui/tooltip.h"

#include "platform/render/renderer.h"
#include "ui/combo_box.h"
#include "ui/hit_test.h"
#include "ui/label.h"
#include "ui/layout.h"
#include "ui/text_ink_internal.h"
#include "ui/widget_id.h"
#include "ui_harness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

namespace qm {
namespace {

using testing::Shape;
using testing::UiHarness;

// The tooltip box: the rounded fill on layer 10.
std::vector<Shape> tooltipBoxes(const UiHarness& h)
{
    std::vector<Shape> out;
    for (const Shape& s : h.shapesOfMode(modeRoundRect))
        if (s.layer == 10)
            out.push_back(s);
    return out;
}

void hoverWidget(UiHarness& h, const char* text)
{
    int64_t id = widgetId(*h.ctx, "W");
    interact(*h.ctx, id, {0, 0, 200, 40}, mouseLeft);
    setTooltip(*h.ctx, text);
}

TEST(Tooltip, DelayHoldAndSizes)
{
    UiHarness h;
    h.move(20, 20);
    int shownAt = -1;
    for (int f = 0; f < 40 && shownAt < 0; ++f) {
        h.frame([&] { hoverWidget(h, "Save the budget"); });
        if (!tooltipBoxes(h).empty())
            shownAt = f;
    }
    // 0.45 s at 60 frames a second, counted from the frame the hover began.
    EXPECT_GE(shownAt, 27);
    EXPECT_LE(shownAt, 29);
    std::vector<Shape> box = tooltipBoxes(h);
    ASSERT_EQ(box.size(), 1u);
    EXPECT_DOUBLE_EQ(box[0].rect.h, 22);
    EXPECT_DOUBLE_EQ(box[0].rect.x, 32);
    EXPECT_DOUBLE_EQ(box[0].rect.y, 38);
    EXPECT_TRUE(testing::sameColor(box[0].color, h.ctx->theme.derived[derivedTooltipFill]));

    h.press();
    h.frame([&] { hoverWidget(h, "Save the budget"); });
    EXPECT_TRUE(tooltipBoxes(h).empty());  // hidden while the button is held
    h.release();
    h.frame([&] { hoverWidget(h, "Two\nlines"); });
    h.frames(30, [&] { hoverWidget(h, "Two\nlines"); });
    box = tooltipBoxes(h);
    ASSERT_EQ(box.size(), 1u);
    EXPECT_DOUBLE_EQ(box[0].rect.h, 44);
}

TEST(Tooltip, KeptInsideTheViewAtEdges)
{
    UiHarness h(400, 300);
    auto draw = [&] { tooltip(*h.ctx, "A long tooltip near the corner", {300, 250, 100, 50}); };
    h.move(390, 290);
    h.frames(40, draw);
    std::vector<Shape> box = tooltipBoxes(h);
    ASSERT_EQ(box.size(), 1u);
    EXPECT_NEAR(box[0].rect.x + box[0].rect.w, 400 - 4, 1e-3);  // vertex floats // ends 4 dp inside
    EXPECT_DOUBLE_EQ(box[0].rect.y, 290 - 22 - 6);              // above the pointer
    // Leaving the rect and coming back restarts the delay.
    h.move(10, 10);
    h.frame(draw);
    h.move(390, 290);
    h.frames(5, draw);
    EXPECT_TRUE(tooltipBoxes(h).empty());
}

// A tip wider than the window wraps onto lines that each fit and together
// hold the whole text; one that fits is the single line it always was.
TEST(Tooltip, WrapsToTheWindowsWidth)
{
    const std::string longWord = "https://quenmark.example/" + std::string(90, 'q');
    struct Case {
        const char* name;
        int32_t width;
        std::string text;
        bool oneLine;
        bool atSpaces;  // every line ends at a space of the text
    };
    const Case cases[] = {
        {"short", 800, "Save the budget", true, true},
        {"long", 300,
            "The answer from quenmark.example was not understood (200): the snapshot's \"transactions\" holds "
            "transaction 9100 whose \"start_date\" is not a real date.",
            false, true},
        {"overlong word", 300, "See " + longWord + " for the log", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UiHarness h(c.width, 600);
        auto draw = [&] { tooltip(*h.ctx, c.text, {10, 10, 100, 40}); };
        h.move(20, 20);
        h.frames(40, draw);
        struct Line {
            std::string text;
            Rect ink;
        };
        std::vector<Line> lines;
        setTextInkLog([&](std::string_view t, const Rect&, const Rect& ink, const Rect&) {
            lines.push_back({std::string(t), ink});
        });
        h.frame(draw);
        setTextInkLog({});
        std::vector<Shape> box = tooltipBoxes(h);
        ASSERT_EQ(box.size(), 1u);
        EXPECT_GE(box[0].rect.x, 4 - 1e-3);
        EXPECT_LE(box[0].rect.x + box[0].rect.w, c.width - 4 + 1e-3);
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.size() == 1, c.oneLine) << lines.size();
        if (c.oneLine) {
            EXPECT_DOUBLE_EQ(box[0].rect.h, 22);
        }
        std::string joined, spaced;
        for (const Line& l : lines) {
            EXPECT_GE(l.ink.x, box[0].rect.x) << l.text;
            EXPECT_LE(l.ink.x + l.ink.w, box[0].rect.x + box[0].rect.w) << l.text;
            joined += l.text;
            spaced += (spaced.empty() ? "" : " ") + l.text;
        }
        std::string words = c.text;
        std::erase(words, ' ');
        std::erase(joined, ' ');
        EXPECT_EQ(joined, words);
        if (c.atSpaces) {
            EXPECT_EQ(spaced, c.text);
        } else {
            auto piece = [&](const Line& l) {
                size_t at = longWord.find(l.text);
                return at != 0 && at != std::string::npos;
            };
            EXPECT_TRUE(std::ranges::any_of(lines, piece)) << "the long word is broken";
        }
    }
}

// A tip that would need more than half the window is cut rather than
// covering it: its first lines, the last of them ending in "…", then its
// last lines, where a message says what it is about. Every line fits the
// window's width, and the box lies inside the window.
TEST(Tooltip, ALongTipIsCutKeepingItsEnd)
{
    const std::string end = "(its start date is not a real date). Click to sync now.";
    std::string words, lines;
    while (words.size() < (1 << 20))
        words += "word ";
    for (int i = 0; i < 20000; ++i)
        lines += "line " + std::to_string(i) + "\n";
    struct Case {
        const char* name;
        std::string text;
        std::string last;  // how the lines shown end
    };
    const Case cases[] = {
        {"a megabyte word", "Kept out: \"" + std::string(1 << 20, 'x') + "\" " + end, "Click to sync now."},
        {"a megabyte of words", "Kept out: \"" + words + "\" " + end, "Click to sync now."},
        {"thousands of lines", "Kept out:\n" + lines + end, end},
        {"a megabyte word ending a line", "Kept out:\n" + std::string(1 << 20, 'x') + "\n" + end, end},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UiHarness h(1024, 768);
        auto draw = [&] { tooltip(*h.ctx, c.text, {10, 10, 100, 40}); };
        h.move(20, 20);
        h.frames(40, draw);
        std::vector<std::pair<std::string, Rect>> drawn;
        setTextInkLog(
            [&](std::string_view t, const Rect&, const Rect& ink, const Rect&) { drawn.emplace_back(t, ink); });
        h.frame(draw);
        setTextInkLog({});
        std::vector<Shape> box = tooltipBoxes(h);
        ASSERT_EQ(box.size(), 1u);
        EXPECT_GE(box[0].rect.y, 0);
        EXPECT_LE(box[0].rect.h, 768 / 2);
        ASSERT_GE(drawn.size(), 3u);
        for (const auto& [text, ink] : drawn) {
            EXPECT_GE(ink.x, box[0].rect.x) << text.substr(0, 40);
            EXPECT_LE(ink.x + ink.w, box[0].rect.x + box[0].rect.w) << text.substr(0, 40);
            EXPECT_GE(ink.y, box[0].rect.y) << text.substr(0, 40);
            EXPECT_LE(ink.y + ink.h, box[0].rect.y + box[0].rect.h) << text.substr(0, 40);
        }
        EXPECT_EQ(drawn.front().first.substr(0, 9), "Kept out:");
        std::string joined;
        for (const auto& line : drawn)
            joined += (joined.empty() ? "" : " ") + line.first;
        EXPECT_TRUE(joined.ends_with(c.last)) << drawn.back().first;
        EXPECT_TRUE(std::ranges::any_of(drawn, [](const auto& l) { return l.first.ends_with("\u2026"); }));
    }
}

TEST(Ellipsize, CutsWholeCodePoints)
{
    UiHarness h;
    h.frame();
    UiContext& c = *h.ctx;
    double size = 13;
    const std::string dots = "\xE2\x80\xA6";
    EXPECT_EQ(ellipsize(c, "fits", 1000, size), "fits");
    double three = uiTextWidth(c, "Sav", size, 0) + uiTextWidth(c, dots, size, 0);
    EXPECT_EQ(ellipsize(c, "Saving", three + 0.1, size), "Sav" + dots);
    EXPECT_EQ(ellipsize(c, "Saving", 1, size), dots);
    // "é" is two bytes: never split.
    double oneE = uiTextWidth(c, "\xC3\xA9", size, 0) + uiTextWidth(c, dots, size, 0);
    EXPECT_EQ(ellipsize(c, "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9", oneE + 0.1, size), "\xC3\xA9" + dots);
    // A cut-off tail and a stray byte come back as well-formed text, each
    // ill-formed stretch U+FFFD as a message shows it.
    std::string cut = ellipsize(c,
        "ab\x80"
        "cdefghijklmnop\xE2\x82",
        uiTextWidth(c, "ab\uFFFD", size, 0) + uiTextWidth(c, dots, size, 0) + 0.1, size);
    EXPECT_EQ(cut, "ab\uFFFD" + dots);
    std::string tail = ellipsize(c, std::string(40, 'x') + "\xE2\x82", 1e9, size);
    EXPECT_EQ(tail, std::string(40, 'x') + "\uFFFD");
}

// A widget of the test: where it lies, the layer it is drawn on and its tip.
struct Spot {
    const char* name;
    Rect rect;
    int32_t layer = 0;
};

struct SpotsFrame {
    std::vector<std::string> hovered, pressed;
};

// Draws the spots in their order as a page does: each asks for its tip
// only while hovered.
SpotsFrame drawSpots(UiHarness& h, const std::vector<Spot>& spots)
{
    SpotsFrame out;
    Renderer& r = *h.ctx->renderer;
    for (const Spot& s : spots) {
        int32_t layer = currentLayer(r);
        setLayer(r, s.layer);
        InteractResult res = interact(*h.ctx, widgetId(*h.ctx, s.name), s.rect, mouseLeft);
        if (res.hovered) {
            out.hovered.push_back(s.name);
            setTooltip(*h.ctx, std::string("tip of ") + s.name);
        }
        if (res.pressed)
            out.pressed.push_back(s.name);
        setLayer(r, layer);
    }
    return out;
}

// One widget inside another that both take the pointer: the inner one is
// hovered, lit and tipped whichever order they come in, the outer one
// around it; siblings partly over each other leave it to the first drawn,
// which also takes the press, and a higher layer takes it from a lower.
TEST(Tooltip, OneWidgetHoveredTheInnerOneOfNested)
{
    const Spot tile{"tile", {0, 0, 300, 200}}, line{"line", {20, 60, 260, 20}}, number{"number", {10, 10, 30, 20}},
        other{"other", {150, 100, 200, 200}}, above{"above", {40, 40, 40, 40}, 3};
    struct Case {
        const char* name;
        std::vector<Spot> spots;
        double x, y;
        const char* hovered;
    };
    const Case cases[] = {
        {"line drawn before its tile", {number, line, tile}, 100, 70, "line"},
        {"line drawn after its tile", {tile, number, line}, 100, 70, "line"},
        {"number before", {number, line, tile}, 20, 20, "number"},
        {"number after", {tile, line, number}, 20, 20, "number"},
        {"tile around them", {number, line, tile}, 100, 150, "tile"},
        {"tile around them, drawn first", {tile, number, line}, 100, 150, "tile"},
        {"siblings partly over each other", {tile, other}, 200, 150, "tile"},
        {"higher layer drawn first", {above, tile}, 50, 50, "above"},
        {"higher layer drawn last", {tile, above}, 50, 50, "above"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UiHarness h(400, 400);
        h.move(c.x, c.y);
        SpotsFrame f;
        for (int i = 0; i < 40; ++i)
            h.frame([&] { f = drawSpots(h, c.spots); });
        EXPECT_EQ(f.hovered, std::vector<std::string>{c.hovered});
        EXPECT_EQ(h.ctx->tooltipShown, std::string("tip of ") + c.hovered);
        EXPECT_FALSE(h.ctx->layoutChanged);  // settled: no frame asked for
    }
    // The press agrees with the hover where siblings overlap.
    UiHarness h(400, 400);
    h.move(200, 150);
    h.frame([&] { drawSpots(h, {tile, other}); });
    h.press();
    SpotsFrame f;
    h.frame([&] { f = drawSpots(h, {tile, other}); });
    EXPECT_EQ(f.pressed, std::vector<std::string>{"tile"});
    EXPECT_EQ(f.hovered, std::vector<std::string>{"tile"});
}

// Moving from one inner widget to the next, the outer one drawn first cannot
// know the new inner one yet: the frame that lit both asks for another,
// which lights only the inner one.
TEST(Tooltip, HoverMovingBetweenInnerWidgetsSettlesNextFrame)
{
    const std::vector<Spot> spots{
        {"tile", {0, 0, 300, 200}}, {"first", {20, 60, 260, 20}}, {"second", {20, 90, 260, 20}}};
    UiHarness h(400, 400);
    h.move(100, 70);
    SpotsFrame f;
    for (int i = 0; i < 3; ++i)
        h.frame([&] { f = drawSpots(h, spots); });
    EXPECT_EQ(f.hovered, std::vector<std::string>{"first"});
    h.move(100, 100);
    h.frame([&] { f = drawSpots(h, spots); });
    EXPECT_TRUE(h.ctx->layoutChanged);
    h.frame([&] { f = drawSpots(h, spots); });
    EXPECT_EQ(f.hovered, std::vector<std::string>{"second"});
    EXPECT_FALSE(h.ctx->layoutChanged);
    // The inner one gone (the tile redrawn without it): the tile takes the
    // hover back at the next frame.
    h.frame([&] { f = drawSpots(h, {spots[0]}); });
    EXPECT_TRUE(h.ctx->layoutChanged);
    h.frame([&] { f = drawSpots(h, {spots[0]}); });
    EXPECT_EQ(f.hovered, std::vector<std::string>{"tile"});
}

// A button's tip would cover the popup its click opened: it hides while
// that popup is open, and shows again once it closes.
TEST(Tooltip, HiddenWhileItsButtonsPopupIsOpen)
{
    UiHarness h(400, 400);
    const Rect button{20, 20, 80, 30};
    int64_t popup = widgetId(*h.ctx, "panel");
    auto draw = [&] {
        InteractResult res = interact(*h.ctx, widgetId(*h.ctx, "button"), button, mouseLeft);
        setTooltip(*h.ctx, "Open the panel");
        if (res.clicked)
            openPopup(*h.ctx, popup, button);
        if (isPopupOpen(*h.ctx, popup))
            setPopupRect(*h.ctx, {20, 50, 200, 150});
    };
    h.move(60, 35);
    h.frames(40, draw);
    EXPECT_EQ(h.ctx->tooltipShown, "Open the panel");
    h.click(60, 35);
    h.frames(40, draw);
    ASSERT_TRUE(isPopupOpen(*h.ctx, popup));
    EXPECT_EQ(h.ctx->tooltipShown, "");
    EXPECT_TRUE(tooltipBoxes(h).empty());
    closePopup(*h.ctx);
    h.frames(2, draw);
    EXPECT_EQ(h.ctx->tooltipShown, "Open the panel");
}

// A combo box's chosen item and a label cut to its row show a tip only when
// the line as drawn is too wide for its box, never because the one-line rule
// changed the text (a double space, a break, an escape), and the tip holds
// the line as drawn, not the text's bytes.
TEST(Tooltip, OnlyALineTooWideAsShownTipsAndTheTipIsTheShownLine)
{
    struct Case {
        const char* name;
        std::string text;
        std::string tip;  // none when the line fits
    };
    const Case cases[] = {
        {"double space", "Rent  paid", ""},
        {"line break", "Rent\npaid", ""},
        {"escape", "Rent\x1b paid", ""},
        {"too wide, with breaks and runs of spaces", "Groceries for the week\r\nat the market  by the\tstation",
            "Groceries for the week at the market by the station"},
    };
    const std::function<void(UiHarness&, const std::string&)> widgets[] = {
        [](UiHarness& h, const std::string& text) {
            std::vector<std::string> items = {text};
            int32_t selected = 0;
            comboBox(*h.ctx, widgetId(*h.ctx, "combo"), selected, items, {0, 0, 200, 32});
        },
        [](UiHarness& h, const std::string& text) {
            pushLayout(*h.ctx, {0, 0, 250, 400});
            beginRow(*h.ctx, 26, {150, -1});
            textBlock(*h.ctx, text, 0, 0, 0, 0);
            endRow(*h.ctx);
            popLayout(*h.ctx);
        },
    };
    for (const Case& c : cases) {
        for (size_t w = 0; w < std::size(widgets); ++w) {
            SCOPED_TRACE(std::string(c.name) + (w == 0 ? ", combo box" : ", label"));
            UiHarness h;
            h.move(20, 10);
            h.frames(40, [&] { widgets[w](h, c.text); });
            EXPECT_EQ(h.ctx->tooltipShown, c.tip);
        }
    }
}

}  // namespace
}  // namespace qm
