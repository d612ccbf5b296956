// Form rows, labels, dialog sizes, footers with notes and the money field.
#include "app/form_layout.h"

#include "app/app_text.h"
#include "app/money_field.h"

#include "platform/keys.h"
#include "ui/layout.h"
#include "ui/theme.h"
#include "ui/widget_id.h"
#include "ui/window.h"
#include "ui/wrap.h"

#include "kit_harness.h"

#include <gtest/gtest.h>

#include <cmath>

namespace qm {
namespace {

using testing::KitHarness;
using testing::Shape;

TEST(FormColumns, StackedOnCompactColumnsOtherwise)
{
    struct Case {
        bool compact, allowStack;
        int32_t count;
        double scale;
    } cases[] = {{true, true, 3, 1}, {false, true, 3, 1}, {true, false, 3, 1}, {true, true, 1, 1}, {true, true, 3, 2},
        {false, false, 2, 2}, {false, false, 0, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.compact << c.allowStack << c.count << " x" << c.scale);
        KitHarness k(1000, 800, c.scale);
        k.state.compact = c.compact;
        std::vector<Rect> cols;
        double after = 0;
        k.frame([&] {
            pushLayout(*k.h.ctx, {10, 20, 600, 700});
            cols = formColumns(k.state, c.count, 0, 12, c.allowStack);
            after = layoutCursor(*k.h.ctx);
            popLayout(*k.h.ctx);
        });
        // Expected row height and spacing for this scale: h = round(32 * s) + 22 * s and sp =
        // round(8 * s), so scale 1 gives 54 and 8, and scale 2 gives 64 + 44 = 108 and 16.
        double s = c.scale, h = std::round(32 * s) + 22 * s, sp = std::round(8 * s);
        ASSERT_EQ(cols.size(), size_t(std::max(c.count, 0)));
        // A single column never stacks, even on a compact layout that allows it. Columns stack
        // only when all three conditions hold.
        bool stacked = c.compact && c.allowStack && c.count > 1;
        for (size_t i = 0; i < cols.size(); ++i) {
            EXPECT_EQ(cols[i].h, h);
            if (stacked) {
                EXPECT_EQ(cols[i].x, 10);
                EXPECT_EQ(cols[i].w, 600);
                // Stacked columns sit one below another, each step adding an extra 6 * s. At scale
                // 1 the second column starts at 20 + 54 + 8 + 6 = 88.
                EXPECT_NEAR(cols[i].y, 20 + double(i) * (h + sp + 6 * s), 1e-9);
            } else {
                // Side by side, the 600 width is shared after the gaps. Three columns at scale 1
                // give (600 - 24) / 3 = 192 each, at x = 10, 214 and 418. With zero columns this
                // loop body never runs, so the division is never reached.
                double w = (600 - (c.count - 1) * 12 * s) / c.count;
                EXPECT_NEAR(cols[i].w, w, 1e-9);
                EXPECT_NEAR(cols[i].x, 10 + double(i) * (w + 12 * s), 1e-9);
                EXPECT_EQ(cols[i].y, 20);
            }
        }
        // The row (or the stack) is taken from the layout even with no columns.
        double rows = stacked ? c.count : 1;
        // Three stacked columns at scale 1 end the cursor at 20 + 3 * 62 + 2 * 6 = 218. A single
        // row ends it at 20 + 62 = 82.
        EXPECT_NEAR(after, 20 + rows * (h + sp) + (stacked ? (c.count - 1) * 6 * s : 0), 1e-9);
    }
}

TEST(FieldLabel, UpperCasedOnCompactAndPullsTheFieldUp)
{
    for (bool compact : {false, true}) {
        KitHarness k;
        k.state.compact = compact;
        double cursor = 0;
        k.frame([&] {
            pushLayout(*k.h.ctx, {10, 10, 300, 300});
            fieldLabel(k.state, "Amount");
            cursor = layoutCursor(*k.h.ctx);
            popLayout(*k.h.ctx);
        });
        // The label takes an 18-high band plus 8 spacing, less 4 that pulls the field up. That
        // puts the cursor at 32 in both modes.
        EXPECT_EQ(cursor, 10 + 18 + 8 - 4);
        std::vector<Shape> glyphs = testing::glyphsIn(k.h.shapes(), {10, 10, 300, 18});
        // One glyph for each of the six letters, drawn inside the label's 18-high band.
        ASSERT_EQ(glyphs.size(), 6u);
        for (const Shape& g : glyphs)
            EXPECT_TRUE(testing::sameColor(g.color, k.h.ctx->theme.base[slotTextSecondary]));
        // "AMOUNT" at 11 dp is as wide as measured in that size, "Amount" at 12 dp.
        double w = glyphs.back().bounds.x + glyphs.back().bounds.w - glyphs.front().bounds.x;
        double want = compact ? measureText(k.state, "AMOUNT", 11, TextFace::semibold)
                              : measureText(k.state, "Amount", 12, TextFace::semibold);
        // Glyph bounds are compared with the measured text width, so a small tolerance absorbs
        // side bearings.
        EXPECT_NEAR(w, want, 3.5);
        // Capitals stand as tall as the first letter; "mount" is shorter than "A".
        double lo = 1e9, hi = 0;
        for (const Shape& g : glyphs) {
            lo = std::min(lo, g.bounds.h);
            hi = std::max(hi, g.bounds.h);
        }
        // All capitals stay within about a pixel of one height. Mixed case differs by at least 2.
        if (compact)
            EXPECT_LE(hi - lo, 1.01);
        else
            EXPECT_GE(hi - lo, 2);
    }
}

TEST(DialogSize, CompactAndWide)
{
    struct Case {
        bool compact;
        double scale;
        int32_t vw, vh;
        DialogSize want;
    } cases[] = {
        {false, 1, 1000, 800, {400, 300}},
        {false, 2, 2000, 1600, {800, 600}},
        {true, 2, 700, 1200, {700 - 16, 300}},  // the height stays in pixels: at most 300
        {true, 1, 360, 250, {352, 250 - 16}},
    };
    for (const Case& c : cases) {
        KitHarness k(c.vw, c.vh, c.scale);
        k.state.compact = c.compact;
        DialogSize got;
        // The requested 400 by 300 scales with the display in wide mode, so scale 2 gives 800 by
        // 600. In compact mode the width is the view width less 8 dp: 360 - 8 = 352 at scale 1 and
        // 700 - 16 = 684 at scale 2. The height is the smaller of 300 and the view height less 16.
        k.frame([&] { got = dialogSize(k.state, 400, 300); });
        EXPECT_NEAR(got.width, c.want.width, 1e-9);
        EXPECT_NEAR(got.height, c.want.height, 1e-9);
        if (c.compact) {
            EXPECT_LE(got.height, 300);
        }
    }
}

// A 900 by 700 harness holding one 500 by 400 window. Each draw records the layout frame left
// after the footer note, and the layout cursor where the buttons would start.
struct FooterRig {
    KitHarness k{900, 700};
    WindowState st;
    double buttonsY = 0;
    Rect footer;

    void draw(const std::string& note, double leftReserve, double rightReserve)
    {
        // The window state is reopened on every draw, so repeated draws show the same open dialog.
        st.open = true;
        k.frame([&] {
            if (beginWindow(*k.h.ctx, "dlg", "Title", st, 500, 400)) {
                footerNote(k.state, note, colorTransparent, leftReserve, rightReserve);
                const LayoutFrame& f = currentLayout(*k.h.ctx);
                // The footer rect is the current layout frame right after footerNote. The later
                // glyph searches use it.
                footer = {f.x, f.y, f.w, f.h};
                buttonsY = f.cursorY;
                endWindow(*k.h.ctx);
            }
        });
    }
};

TEST(FooterNote, NarrowNoteNotDrawnThreeLinesSetTheHeight)
{
    const std::string note = "Changes are saved on this device and sent with the next sync of the budget.";
    {
        FooterRig rig;
        // Drawn twice so that the footer height found in one frame is the one laid out in the
        // next.
        for (int i = 0; i < 2; ++i)
            rig.draw(note, 200, 220);  // leaves less than 40 dp
        // With the note left out, the footer keeps its base height of 2 * 8 + 32 = 48. The buttons
        // then start at the footer's top.
        EXPECT_EQ(rig.st.footerHeight, 2 * 8 + 32);
        EXPECT_TRUE(testing::glyphsIn(rig.k.h.shapes(), rig.footer).empty());
        EXPECT_EQ(rig.buttonsY, rig.footer.y);
    }
    {
        FooterRig rig;
        for (int i = 0; i < 2; ++i)
            rig.draw(note, 0, 250);
        // Width left to the note: the footer width less the right reserve and a 12 gap.
        double m = rig.footer.w - 250 - 12;
        std::vector<std::string> lines;
        // Wrapping at size 12.5 in that width must give three lines. The 48-high note row checked
        // below depends on that.
        rig.k.frame([&] { lines = wrapText(*rig.k.h.ctx, note, m, 12.5); });
        ASSERT_EQ(lines.size(), 3u);
        // The window measures its new height in a frame it hides, then shows it.
        for (int i = 0; i < 2; ++i)
            rig.draw(note, 0, 250);
        // Three note lines make the row 48 high, so the footer is 2 * 8 + 48 = 64.
        EXPECT_EQ(rig.st.footerHeight, 2 * 8 + 48);
        // The buttons are centred in the taller row: (48 - 32) / 2 = 8 below the footer's top.
        EXPECT_EQ(rig.buttonsY, rig.footer.y + (48 - 32) / 2.0);
        std::vector<Shape> glyphs = testing::glyphsIn(rig.k.h.shapes(), {rig.footer.x, rig.footer.y, m, 48});
        EXPECT_GT(glyphs.size(), 40u);
        for (const Shape& g : glyphs)
            EXPECT_TRUE(testing::sameColor(g.color, rig.k.h.ctx->theme.base[slotTextSecondary]));
    }
}

TEST(AmountField, SelectsAllOnFocusAndDrawsTheDollar)
{
    KitHarness k;
    std::string text = "12.50";
    Rect rect{50, 50, 160, 32};
    TextEditResult last = editNone;
    auto draw = [&] { last = amountField(k.state, "amt", text, rect, {.placeholder = "0.00"}); };
    k.frame(draw);
    // The "$" sits left of the box in the first mono face, textSecondary.
    std::vector<Shape> dollar = testing::glyphsIn(k.h.shapes(), {rect.x, rect.y, 18 + 8, rect.h});
    ASSERT_EQ(dollar.size(), 1u);
    EXPECT_TRUE(testing::sameColor(dollar[0].color, k.h.ctx->theme.base[slotTextSecondary]));
    // The glyph there must come from the first mono font's texture.
    EXPECT_EQ(
        testing::glyphTextureIn(*k.h.renderer, {rect.x, rect.y, 20, rect.h}), testing::kitFonts().mono0->texture->name);

    // A focus from Tab or the program selects everything; typing replaces it.
    int64_t id = widgetId(*k.h.ctx, "amt");
    setFocus(*k.h.ctx, id);
    k.frame(draw);
    // The edit state is a shared pointer, so the later checks read the live state after each
    // frame.
    std::shared_ptr<TextEditState> st = textEditState(*k.h.ctx, id);
    EXPECT_EQ(st->anchor, 0);
    // A caret of 5 is the full length of "12.50", so everything is selected.
    EXPECT_EQ(st->caret, 5);
    // A double click selects all of it as well, not a word.
    setFocus(*k.h.ctx, 0);
    k.frame(draw);
    // The text changes before the clicks, so the selection must cover the new 8-byte "1 234.50".
    text = "1 234.50";
    k.h.click(rect.x + 40, rect.y + 10);
    k.frame(draw);
    // A second click on the same spot in the next frame makes the double click.
    k.h.click(rect.x + 40, rect.y + 10);
    k.frame(draw);
    EXPECT_EQ(st->anchor, 0);
    EXPECT_EQ(st->caret, 8);
    k.h.type("99");
    k.frame(draw);
    k.h.key(keyEnter);
    k.frame(draw);
    // Enter ends the edit with editEnter, and the typed "99" has replaced the whole selection.
    EXPECT_EQ(last, editEnter);
    EXPECT_EQ(text, "99");
}

}  // namespace
}  // namespace qm
