// The application's styled buttons and segmented control through the
// harness's read-back of the drawn shapes.
#include "app/styled_buttons.h"

#include "app/app_text.h"

#include "core/utf8.h"
#include "platform/cursor.h"
#include "ui/layout.h"
#include "ui/theme.h"

#include "kit_harness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>

namespace qm {
namespace {

using testing::fillsOn;
using testing::glyphsIn;
using testing::KitHarness;
using testing::sameColor;
using testing::Shape;

// Shared button rectangle, 160 by 34 at (100, 100), in the harness's pixels.
const Rect kButton{100, 100, 160, 34};

// Returns the colour of the first rounded outline lining up with the rectangle, or nullopt when
// there is none. It allows x to drift by up to 0.6 and the width by up to 1.2, so sub-pixel
// placement of the stroke still matches.
std::optional<Color> outlineAt(const std::vector<Shape>& shapes, const Rect& rect)
{
    for (const Shape& s : shapes)
        if (s.mode == modeRoundOutline && std::abs(s.rect.x - rect.x) < 0.6 && std::abs(s.rect.w - rect.w) < 1.2)
            return s.color;
    return std::nullopt;
}

// Every style is drawn in both themes, idle and with the pointer over it. Its fill, outline and
// label colours are compared with the theme slots the table names.
TEST(StyledButton, StylesTableIdleAndHovered)
{
    struct Case {
        ButtonStyle style;
        int idleFill, hotFill;  // slot, -1 none, -2 white
        int border;
        int text;
    } cases[] = {
        {buttonPrimary, slotAccent, slotAccentHover, -1, -2}, {buttonDanger, slotDanger, slotDangerStrong, -1, -2},
        {buttonQuiet, -1, slotHover, -1, slotText}, {buttonQuietDanger, -1, slotDangerBackground, -1, slotDanger},
        {buttonLink, -1, -1, -1, slotLink}, {buttonNormal, slotSurface, slotHover, slotBorder, slotText},
        {ButtonStyle(99), slotSurface, slotHover, slotBorder, slotText},  // unknown: drawn as normal
    };
    for (bool darkTheme : {false, true}) {
        for (const Case& c : cases) {
            // A fresh harness per style keeps one case's hover and click state out of the next.
            KitHarness k;
            if (darkTheme)
                k.dark();
            const Theme& t = k.h.ctx->theme;
            // Maps a table entry to a colour: −2 is white, anything else a theme slot. −1 is
            // handled before this is called.
            auto slot = [&](int s) { return s == -2 ? colorWhite : t.base[size_t(s)]; };
            for (bool hot : {false, true}) {
                if (hot)
                    k.h.move(kButton.x + 20, kButton.y + 10);
                k.h.frames(2, [&] { button(k.state, "b", "Save", kButton, {.style = c.style}); });
                std::vector<Shape> shapes = k.h.shapes();
                std::vector<Color> fills = fillsOn(shapes, kButton);
                int want = hot ? c.hotFill : c.idleFill;
                SCOPED_TRACE(
                    std::to_string(int(c.style)) + (hot ? " hovered" : " idle") + (darkTheme ? " dark" : " light"));
                // A style with no fill must draw nothing filled on the button; any other style
                // draws exactly one fill, in the expected colour.
                if (want == -1) {
                    EXPECT_TRUE(fills.empty());
                } else {
                    ASSERT_EQ(fills.size(), 1u);
                    EXPECT_TRUE(sameColor(fills[0], slot(want)));
                }
                std::optional<Color> border = outlineAt(shapes, kButton);
                // The outline must exist exactly when the table names a border slot.
                EXPECT_EQ(border.has_value(), c.border >= 0);
                if (border && c.border >= 0) {
                    EXPECT_TRUE(sameColor(*border, slot(c.border)));
                }
                std::vector<Shape> glyphs = glyphsIn(shapes, kButton);
                // "Save" has four letters, and each glyph must carry the label colour.
                ASSERT_EQ(glyphs.size(), 4u);
                for (const Shape& g : glyphs)
                    EXPECT_TRUE(sameColor(g.color, slot(c.text)));
            }
        }
    }
}

// For each style a disabled button is hovered and clicked. It must never report a click or show
// the hand, and its label and icon take the tertiary text colour. Filled styles lose their colour
// to the deep background, and the normal style keeps its surface fill.
TEST(StyledButton, DisabledLookNeverReacts)
{
    for (ButtonStyle style : {buttonPrimary, buttonDanger, buttonQuiet, buttonNormal}) {
        SCOPED_TRACE(int(style));
        KitHarness k;
        const Theme& t = k.h.ctx->theme;
        bool clicked = false;
        k.h.move(kButton.x + 20, kButton.y + 10);
        k.h.frame([&] {
            clicked |= button(k.state, "b", "Save", kButton, {.style = style, .icon = "add", .disabled = true});
        });
        k.h.click(kButton.x + 20, kButton.y + 10);
        k.h.frames(2, [&] {
            clicked |= button(k.state, "b", "Save", kButton, {.style = style, .icon = "add", .disabled = true});
        });
        EXPECT_FALSE(clicked);
        EXPECT_NE(k.h.ctx->cursorShape, curHand);
        std::vector<Shape> shapes = k.h.shapes();
        std::vector<Color> fills = fillsOn(shapes, kButton);
        bool filled = style == buttonPrimary || style == buttonDanger;
        if (filled) {
            ASSERT_EQ(fills.size(), 1u);
            EXPECT_TRUE(sameColor(fills[0], t.base[slotBackgroundDeep]));
        } else if (style == buttonQuiet) {
            EXPECT_TRUE(fills.empty());  // the inactive look, though the pointer is over it
        } else {
            ASSERT_EQ(fills.size(), 1u);
            EXPECT_TRUE(sameColor(fills[0], t.base[slotSurface]));
        }
        for (const Shape& g : glyphsIn(shapes, kButton))
            EXPECT_TRUE(sameColor(g.color, t.base[slotTextTertiary]));
        std::vector<Shape> icons = testing::texturesIn(shapes, kButton);
        ASSERT_EQ(icons.size(), 1u);
        EXPECT_TRUE(sameColor(icons[0].color, t.base[slotTextTertiary]));
    }
}

// Hovering alone sets the hand; one click then yields true on exactly one of the following three
// frames.
TEST(StyledButton, ClickReturnsTrueOnceAndSetsTheHand)
{
    KitHarness k;
    int clicks = 0;
    k.h.move(kButton.x + 5, kButton.y + 5);
    k.h.frames(2, [&] { clicks += button(k.state, "b", "Go", kButton, {.style = buttonPrimary}); });
    EXPECT_EQ(k.h.ctx->cursorShape, curHand);
    k.h.click(kButton.x + 5, kButton.y + 5);
    k.h.frames(3, [&] { clicks += button(k.state, "b", "Go", kButton, {.style = buttonPrimary}); });
    EXPECT_EQ(clicks, 1);
}

// At both scales the icon sits 6 dp from the left. The label starts after 6 dp of padding, a 15 dp
// icon and a 6 dp gap, and may run to 6 dp before the right edge. At scale 1 that is x = 77 and
// room 50 + 90 − 77 − 6 = 57, far too little for the label.
TEST(StyledButton, LongLabelElidedFromSixDp)
{
    for (double scale : {1.0, 2.0}) {
        SCOPED_TRACE(scale);
        KitHarness k(800, 600, scale);
        Rect rect{50, 50, 90 * scale, 34 * scale};
        const std::string label = "A label far too long for this button";
        k.h.frame([&] { button(k.state, "b", label, rect, {.icon = "add"}); });
        std::vector<Shape> shapes = k.h.shapes();
        std::vector<Shape> icons = testing::texturesIn(shapes, rect);
        ASSERT_EQ(icons.size(), 1u);
        EXPECT_NEAR(icons[0].bounds.x, rect.x + 6 * scale, 0.01);
        double textX = rect.x + 6 * scale + 15 * scale + 6 * scale;
        double room = rect.x + rect.w - textX - 6 * scale;
        std::string elided = elideText(k.state, label, room, 13 * scale, TextFace::semibold);
        ASSERT_NE(elided, label);
        // The last three bytes must be the UTF-8 ellipsis.
        EXPECT_EQ(elided.substr(elided.size() - 3), "\xE2\x80\xA6");
        std::vector<Shape> glyphs = glyphsIn(shapes, rect);
        size_t spaces = 0;
        for (char c : elided)
            spaces += c == ' ';
        // One glyph is drawn per code point except spaces, so the count shows that the elided
        // text, not the full label, was drawn.
        EXPECT_EQ(glyphs.size(), utf8Length(elided) - spaces);
        for (const Shape& g : glyphs)
            EXPECT_LE(g.bounds.x + g.bounds.w, rect.x + rect.w - 6 * scale + 2);
    }
}

// A two-letter label is centred to within 2 pixels, and its glyph span matches its measured
// semibold width to within 3.
TEST(StyledButton, ShortLabelCentred)
{
    KitHarness k;
    k.h.frame([&] { button(k.state, "b", "OK", kButton); });
    std::vector<Shape> glyphs = glyphsIn(k.h.shapes(), kButton);
    ASSERT_EQ(glyphs.size(), 2u);
    double w = measureText(k.state, "OK", 13, TextFace::semibold);
    double left = glyphs[0].bounds.x, right = glyphs[1].bounds.x + glyphs[1].bounds.w;
    EXPECT_NEAR(left + (right - left) / 2, kButton.x + kButton.w / 2, 2.0);
    EXPECT_NEAR(right - left, w, 3.0);
}

// The 1 px underline of a hovered link button.
std::vector<Shape> underlines(const std::vector<Shape>& shapes)
{
    std::vector<Shape> out;
    for (const Shape& s : shapes)
        if (s.mode == modeFlat && s.bounds.h == 1)
            out.push_back(s);
    return out;
}

// A link shows its underline only while hovered. The underline spans the whole label's measured
// width even when the box is too narrow and the label is elided.
TEST(StyledButton, LinkUnderlinedOnlyWhenHoveredAsWideAsTheWholeLabel)
{
    for (bool elided : {false, true}) {
        SCOPED_TRACE(elided);
        KitHarness k;
        const std::string label = "Manage categories";
        Rect rect = elided ? Rect{100, 100, 70, 28} : Rect{100, 100, 200, 28};
        auto draw = [&] { button(k.state, "l", label, rect, {.style = buttonLink}); };
        k.h.frame(draw);
        EXPECT_TRUE(underlines(k.h.shapes()).empty());
        k.h.move(rect.x + 20, rect.y + 5);
        k.h.frames(2, draw);
        std::vector<Shape> lines = underlines(k.h.shapes());
        ASSERT_EQ(lines.size(), 1u);
        double full = measureText(k.state, label, 13, TextFace::semibold);
        EXPECT_NEAR(lines[0].bounds.w, full, 1e-3);
        // The underline lies 7 pixels above the bottom: 100 + 28 − 7 = 121.
        EXPECT_NEAR(lines[0].bounds.y, rect.y + rect.h - 7, 1e-3);
        EXPECT_TRUE(sameColor(lines[0].color, k.h.ctx->theme.base[slotLink]));
        // An elided label starts 6 pixels into the box. A label that fits is centred, so its line
        // starts (200 − full) / 2 from the left edge.
        double x0 = elided ? rect.x + 6 : rect.x + (rect.w - full) / 2;
        EXPECT_NEAR(lines[0].bounds.x, x0, 1e-3);
    }
}

// flowButton sizes itself to its label plus 28 of padding, with 22 more for an icon, at height 34.
// An explicit width of 77 overrides that, and so does a row's fixed 120 column.
TEST(StyledButton, FlowButtonWidths)
{
    KitHarness k;
    Rect plain, withIcon, given, inRow;
    k.h.frame([&] {
        pushLayout(*k.h.ctx, {10, 10, 500, 400});
        flowButton(k.state, "a", "Import");
        plain = k.h.ctx->lastWidgetRect;
        flowButton(k.state, "b", "Import", {.icon = "upload"});
        withIcon = k.h.ctx->lastWidgetRect;
        flowButton(k.state, "c", "Import", {}, 77);
        given = k.h.ctx->lastWidgetRect;
        beginRow(*k.h.ctx, 34, {120, -1});
        flowButton(k.state, "d", "Import");
        inRow = k.h.ctx->lastWidgetRect;
        endRow(*k.h.ctx);
        popLayout(*k.h.ctx);
    });
    double label = measureText(k.state, "Import", 13, TextFace::semibold);
    EXPECT_NEAR(plain.w, label + 28, 1e-9);
    EXPECT_NEAR(withIcon.w, label + 28 + 22, 1e-9);
    EXPECT_EQ(plain.h, 34);
    EXPECT_EQ(given.w, 77);
    EXPECT_EQ(inRow.w, 120);
}

// A button given buttonWidth in a column takes exactly that width and draws
// its whole label, unelided, with the icon and the label inside it.
TEST(StyledButton, ButtonWidthIsTheWidthDrawn)
{
    // For each case, buttonWidth must equal the width the flow layout gives the drawn button. That
    // rectangle must also hold every glyph of the label, and the icon if there is one.
    struct Case {
        const char* label;
        StyledButtonOptions options;
        double scale;
        double themeFontDp = 13;
    } cases[] = {
        {"Delete", {.style = buttonQuietDanger}, 1.0}, {"Start tour", {.icon = "tour", .padding = 18}, 1.0},
        {"Export XLSX", {.icon = "table", .padding = 44}, 2.0}, {"Select All", {.fontSize = 12, .padding = 24}, 1.0},
        {"Open on example.org", {.style = buttonLink, .padding = 48}, 2.0},
        {"Privacy Policy", {}, 1.0, 16},  // the label follows the theme's font size
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        KitHarness k(800, 600, c.scale);
        // The theme's font size metric, in dp, sets the label size when the options give none.
        k.h.ctx->theme.metrics[metricFontSize] = c.themeFontDp;
        Rect drawn;
        k.h.frame([&] {
            pushLayout(*k.h.ctx, {10, 10, 700, 400});
            flowButton(k.state, "b", c.label, c.options);
            drawn = k.h.ctx->lastWidgetRect;
            popLayout(*k.h.ctx);
        });
        // The label is measured at the option's font size, or else the theme size times the scale.
        // Padding is the option's value, or else 28 × scale, and an icon adds 22 × scale. "Export
        // XLSX" at scale 2 thus takes its width measured at 26, plus 44 of padding and 44 for the
        // icon.
        double size = c.options.fontSize > 0 ? c.options.fontSize : c.themeFontDp * c.scale;
        double label = measureText(k.state, c.label, size, TextFace::semibold);
        double chrome = c.options.padding > 0 ? c.options.padding : 28 * c.scale;
        EXPECT_NEAR(buttonWidth(k.state, c.label, c.options),
            label + chrome + (c.options.icon.empty() ? 0 : 22 * c.scale), 1e-9);
        EXPECT_EQ(drawn.w, buttonWidth(k.state, c.label, c.options));
        std::vector<Shape> shapes = k.h.shapes();
        std::vector<Shape> glyphs = glyphsIn(shapes, drawn);
        size_t spaces = 0;
        for (const char* ch = c.label; *ch; ++ch)
            spaces += *ch == ' ';
        EXPECT_EQ(glyphs.size(), utf8Length(c.label) - spaces);
        EXPECT_EQ(testing::texturesIn(shapes, drawn).size(), c.options.icon.empty() ? 0u : 1u);
    }
}

// Every look, with the hand wherever the pointer is over an enabled button.
TEST(IconOnlyButton, Looks)
{
    // Each case draws the "today" icon in one look, state and hover. It checks the fill, outline,
    // icon colour and icon size, and that the hand shows exactly when an enabled button is
    // hovered.
    KitHarness k;
    const Theme& t = k.h.ctx->theme;
    Rect rect{40, 40, 32, 32};
    Color tint = hexColor(0x336699, 1);
    constexpr IconButtonLook plain = IconButtonLook::plain, accent = IconButtonLook::accent,
                             framed = IconButtonLook::framed;
    struct Case {
        IconButtonLook look;
        bool active, disabled, hover, tinted;
        int fill;    // -1 none
        int border;  // -1 none
        int ink;     // -2 white, -3 the tint
        // Plain and accent icons are 0.55 of the 32-pixel side, 17.6, which rounds to 18; framed
        // icons are a fixed 18.
        double iconSide;
    } cases[] = {
        {accent, false, false, false, false, slotAccent, -1, -2, 0.55 * 32},
        {accent, false, false, true, false, slotAccentHover, -1, -2, 0.55 * 32},
        {accent, false, true, false, false, slotAccent, -1, slotTextTertiary, 0.55 * 32},
        {plain, false, false, false, false, -1, -1, slotTextSecondary, 0.55 * 32},
        {plain, false, false, true, true, slotHover, -1, -3, 0.55 * 32},
        {plain, false, true, true, true, -1, -1, slotTextTertiary, 0.55 * 32},
        {plain, true, false, false, false, slotHover, -1, slotTextSecondary, 0.55 * 32},
        {framed, false, false, false, false, slotSurface, slotBorder, slotText, 18},
        {framed, false, false, true, false, slotHover, slotBorder, slotText, 18},
        {framed, true, false, false, false, slotAccentBackground, slotAccent, slotLink, 18},
        {framed, true, false, true, false, slotAccentBackground, slotAccent, slotLink, 18},
    };
    // A disabled accent keeps its fill but inks the icon tertiary. A disabled plain button ignores
    // both hover and tint. An active framed button takes the accent background and border with
    // link ink, hovered or not.
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(std::vector<int>{int(c.look), c.active, c.disabled, c.hover, c.tinted}));
        // Each case gets its own harness; k only supplies the theme colours compared against.
        KitHarness k2;
        if (c.hover)
            k2.h.move(rect.x + 3, rect.y + 3);
        k2.h.frames(2, [&] {
            iconOnlyButton(k2.state, "i", "today", rect,
                {.tooltip = "Pick a date",
                    .look = c.look,
                    .active = c.active,
                    .disabled = c.disabled,
                    .tint = c.tinted ? tint : colorTransparent});
        });
        std::vector<Shape> shapes = k2.h.shapes();
        std::vector<Color> fills = fillsOn(shapes, rect);
        if (c.fill < 0) {
            EXPECT_TRUE(fills.empty());
        } else {
            ASSERT_EQ(fills.size(), 1u);
            EXPECT_TRUE(sameColor(fills[0], t.base[size_t(c.fill)]));
        }
        std::optional<Color> border = outlineAt(shapes, rect);
        ASSERT_EQ(border.has_value(), c.border >= 0);
        if (border) {
            EXPECT_TRUE(sameColor(*border, t.base[size_t(c.border)]));
        }
        std::vector<Shape> icons = testing::texturesIn(shapes, rect);
        ASSERT_EQ(icons.size(), 1u);
        // −2 stands for white and −3 for the tint; other values are theme slots.
        Color ink = c.ink == -2 ? colorWhite : c.ink == -3 ? tint : t.base[size_t(c.ink)];
        EXPECT_TRUE(sameColor(icons[0].color, ink));
        EXPECT_NEAR(icons[0].bounds.w, std::round(c.iconSide), 1.0);
        EXPECT_EQ(k2.h.ctx->cursorShape == curHand, c.hover && !c.disabled);
    }
}

TEST(SegmentedControl, ClicksAndLooks)
{
    KitHarness k;
    const Theme& t = k.h.ctx->theme;
    Rect rect{20, 20, 306, 36};
    std::vector<std::string> labels = {"Month", "Week", "Day"};
    int32_t selected = 1;
    std::vector<bool> results;
    auto draw = [&] { results.push_back(segmentedControl(k.state, "view", selected, labels, rect)); };
    // Three segments share the 306-pixel control inside a 3-pixel inset, each (306 − 6) / 3 = 100
    // wide. Segment i is therefore centred at x = 23 + 100 (i + 0.5) and y = 38.
    double segW = (306 - 6) / 3.0;
    auto segCentre = [&](int i) { return std::pair{rect.x + 3 + segW * (i + 0.5), rect.y + 18}; };

    // The control paints one deep-background fill. The selected segment gets a surface fill with
    // text-coloured glyphs, and the others get secondary-coloured glyphs.
    k.h.frame(draw);
    std::vector<Shape> shapes = k.h.shapes();
    std::vector<Color> fills = fillsOn(shapes, rect);
    ASSERT_EQ(fills.size(), 1u);
    EXPECT_TRUE(sameColor(fills[0], t.base[slotBackgroundDeep]));
    Rect seg1{rect.x + 3 + segW, rect.y + 3, segW, 30};
    fills = fillsOn(shapes, seg1);
    ASSERT_EQ(fills.size(), 1u);
    EXPECT_TRUE(sameColor(fills[0], t.base[slotSurface]));
    for (const Shape& g : glyphsIn(shapes, seg1))
        EXPECT_TRUE(sameColor(g.color, t.base[slotText]));
    Rect seg0{rect.x + 3, rect.y + 3, segW, 30};
    for (const Shape& g : glyphsIn(shapes, seg0))
        EXPECT_TRUE(sameColor(g.color, t.base[slotTextSecondary]));

    // The selected segment ignores a click.
    auto [x1, y1] = segCentre(1);
    k.h.click(x1, y1);
    results.clear();
    k.h.frames(2, draw);
    // segmentedControl returns a result each frame, and a click on the selected segment changes
    // nothing on either frame.
    EXPECT_EQ(results, (std::vector<bool>{false, false}));
    EXPECT_EQ(selected, 1);

    // Another segment selects it once.
    auto [x2, y2] = segCentre(2);
    k.h.click(x2, y2);
    results.clear();
    k.h.frames(2, draw);
    // Clicking segment 2 returns true on the first frame only and writes 2 into selected.
    EXPECT_EQ(results, (std::vector<bool>{true, false}));
    EXPECT_EQ(selected, 2);
}

// With no labels, a click inside reports no change and only the background shape is drawn.
TEST(SegmentedControl, EmptyListDrawsOnlyTheBackground)
{
    KitHarness k;
    Rect rect{20, 20, 200, 36};
    int32_t selected = 0;
    bool changed = true;
    k.h.click(40, 30);
    k.h.frames(2, [&] { changed = segmentedControl(k.state, "none", selected, {}, rect); });
    EXPECT_FALSE(changed);
    std::vector<Shape> shapes = k.h.shapes();
    ASSERT_EQ(shapes.size(), 1u);
    EXPECT_TRUE(sameColor(shapes[0].color, k.h.ctx->theme.base[slotBackgroundDeep]));
}

}  // namespace
}  // namespace qm
