// Windows and dialogs, and the combo box, through the frame driver.
#include "ui/combo_box.h"
#include "ui/window.h"

#include "codecs/font/cmap.h"
#include "platform/render/glyph_atlas.h"
#include "ui/button.h"
#include "ui/hit_test.h"
#include "ui/label.h"
#include "ui/layout.h"
#include "ui/text_input.h"
#include "ui/trail.h"
#include "ui/widget_id.h"
#include "ui_harness.h"

#include <gtest/gtest.h>

namespace qm {
namespace {

using testing::Shape;
using testing::UiHarness;

// Wraps one window for the tests. draw calls endWindow only when beginWindow reports the window
// shown, and shown keeps that result for the test to check.
struct Dialog {
    WindowState st;
    std::string name = "dlg";
    double width = 400, height = 300;
    bool modal = true, resizable = false;
    std::function<void()> body;
    bool shown = false;

    void draw(UiContext& ctx)
    {
        shown = beginWindow(ctx, name, "Settings", st, width, height, {.modal = modal, .resizable = resizable});
        if (shown) {
            if (body)
                body();
            endWindow(ctx);
        }
    }
};

TEST(Window, TinyViewNeverPlaces)
{
    // A 150×100 view is too small to place a 400×300 dialog. The window stays open and unplaced
    // until the view grows.
    UiHarness h(150, 100);
    Dialog d;
    d.st.open = true;
    h.frame([&] { d.draw(*h.ctx); });
    EXPECT_FALSE(d.shown);
    EXPECT_TRUE(d.st.open);
    EXPECT_FALSE(d.st.positioned);
    h.setSize(800, 600);
    h.frame([&] { d.draw(*h.ctx); });
    EXPECT_TRUE(d.shown);
}

TEST(Window, TooWideDialogIsSqueezedCentredAndRecentredAfterWidening)
{
    UiHarness h(600, 500);
    Dialog d;
    d.width = 700;
    d.st.open = true;
    h.frames(2, [&] { d.draw(*h.ctx); });
    // A 700-wide dialog in a 600-wide view is narrowed to 584 and placed at x = 8, leaving 8 on
    // each side.
    EXPECT_DOUBLE_EQ(d.st.rect.w, 584);
    EXPECT_DOUBLE_EQ(d.st.rect.x, 8);
    EXPECT_TRUE(d.st.squeezed);
    h.setSize(1000, 700);
    h.frame([&] { d.draw(*h.ctx); });
    EXPECT_DOUBLE_EQ(d.st.rect.w, 700);
    // In a 1000-wide view the dialog goes back to 700, centred at (1000 − 700) / 2 = 150.
    // recentreFrames then counts the three frames of re-centring down to zero.
    EXPECT_DOUBLE_EQ(d.st.rect.x, 150);
    EXPECT_EQ(d.st.recentreFrames, 3);
    h.frames(3, [&] { d.draw(*h.ctx); });
    EXPECT_EQ(d.st.recentreFrames, 0);

    // A window the user moved keeps its y while re-centring.
    Dialog m;
    m.width = 700;
    m.st.open = true;
    UiHarness k(600, 500);
    k.frames(2, [&] { m.draw(*k.ctx); });
    m.st.moved = true;
    m.st.rect.y = 20;
    k.setSize(1000, 700);
    k.frames(5, [&] { m.draw(*k.ctx); });
    EXPECT_DOUBLE_EQ(m.st.rect.y, 20);
}

TEST(Window, TitleDragStaysInViewAndGripHasAMinimum)
{
    UiHarness h(800, 600);
    Dialog d;
    d.resizable = true;
    d.width = 500;
    d.st.open = true;
    h.frames(2, [&] { d.draw(*h.ctx); });
    Rect r = d.st.rect;
    // This press lands 10 below the window's top edge, on the title bar. Dragging to (-500, -500)
    // then pins the window at the view's origin.
    h.move(r.x + 50, r.y + 10);
    h.press();
    h.frame([&] { d.draw(*h.ctx); });
    h.move(-500, -500);
    h.frame([&] { d.draw(*h.ctx); });
    EXPECT_DOUBLE_EQ(d.st.rect.x, 0);
    EXPECT_DOUBLE_EQ(d.st.rect.y, 0);
    EXPECT_TRUE(d.st.moved);
    h.release();
    h.frame([&] { d.draw(*h.ctx); });
    r = d.st.rect;
    // 4 in from the bottom-right corner is the resize grip. Dragging it to (10, 10) shrinks the
    // window to its minimum.
    h.move(r.x + r.w - 4, r.y + r.h - 4);
    h.press();
    h.frame([&] { d.draw(*h.ctx); });
    h.move(10, 10);
    h.frame([&] { d.draw(*h.ctx); });
    EXPECT_DOUBLE_EQ(d.st.rect.w, 250);  // max(500 / 2, 200)
    EXPECT_DOUBLE_EQ(d.st.rect.h, 150);  // max(300 / 2, 120)
    h.release();
    h.frame([&] { d.draw(*h.ctx); });
}

TEST(Window, EscapeClosesOnlyTheTopmostModalOncePerPress)
{
    UiHarness h;
    Dialog a, b;
    b.name = "second";
    a.st.open = b.st.open = true;
    auto draw = [&] {
        a.draw(*h.ctx);
        b.draw(*h.ctx);
    };
    // Both modals are open and b is drawn last, so b is the topmost one.
    h.frames(2, draw);
    h.key(keyEscape);
    h.frame(draw);
    EXPECT_TRUE(a.st.open);
    EXPECT_FALSE(b.st.open);
    h.frame(draw);
    EXPECT_TRUE(a.st.open);  // the press was used up
    h.key(keyEscape);
    h.frames(2, draw);
    EXPECT_FALSE(a.st.open);
}

TEST(Window, BackdropFromTheSecondFrameAndTrailOnFirstPlacement)
{
    UiHarness h(800, 600);
    Dialog d;
    d.st.open = true;
    // The backdrop is the flat shape covering the whole 800×600 view. It reads as transparent when
    // no such shape was drawn.
    auto backdrop = [&] {
        for (const Shape& s : h.shapes())
            if (s.mode == modeFlat && s.rect == Rect{0, 0, 800, 600})
                return s.color;
        return colorTransparent;
    };
    h.frame([&] { d.draw(*h.ctx); });
    // On the first frame the window is only placed: there is no backdrop yet, and the trail gets
    // "Window: Settings".
    EXPECT_EQ(backdrop().a, 0);
    EXPECT_EQ(actionTrail().back(), "Window: Settings");
    int32_t version = trailVersion();
    h.frame([&] { d.draw(*h.ctx); });
    EXPECT_TRUE(testing::sameColor(backdrop(), withAlpha(colorBlack, 0.25)));
    d.st.open = false;
    h.frame([&] { d.draw(*h.ctx); });
    d.st.open = true;
    h.frames(2, [&] { d.draw(*h.ctx); });
    EXPECT_EQ(trailVersion(), version);  // opened again: no new entry
}

TEST(Window, FocusOnOpenEditsWithAllSelected)
{
    UiHarness h;
    Dialog d;
    std::string bound = "Groceries";
    int64_t fieldId = 0;
    d.body = [&] {
        textInput(*h.ctx, "Name", bound);
        fieldId = h.ctx->lastWidgetId;
    };
    d.st.open = true;
    d.st.focusOnOpen = "Name";
    h.frames(2, [&] { d.draw(*h.ctx); });
    auto st = textEditState(*h.ctx, fieldId);
    EXPECT_EQ(h.ctx->focusId, fieldId);
    EXPECT_TRUE(st->editing);
    EXPECT_EQ(st->anchor, 0);
    // Caret 9 is the length of "Groceries" and the anchor is 0, so the whole text starts selected.
    EXPECT_EQ(st->caret, 9);
}

TEST(Window, EscapeThenReopenShowsTheBoundText)
{
    UiHarness h;
    Dialog d;
    std::string bound = "Rent";
    int64_t fieldId = 0;
    TextEditResult result = editNone;
    d.body = [&] {
        result = textInput(*h.ctx, "Name", bound);
        fieldId = h.ctx->lastWidgetId;
    };
    d.st.open = true;
    d.st.focusOnOpen = "Name";
    h.frames(2, [&] { d.draw(*h.ctx); });
    // The typed text goes into the focused field's buffer. Escape then closes the window instead
    // of reaching the field.
    h.type("Typed");
    h.frame([&] { d.draw(*h.ctx); });
    h.key(keyEscape);
    h.frame([&] { d.draw(*h.ctx); });
    EXPECT_FALSE(d.st.open);
    EXPECT_NE(result, editEscape);  // the window took Escape first
    h.frames(2, [&] { d.draw(*h.ctx); });
    // The bound string changes while the window is closed. On reopen the field must reload it, not
    // show the discarded "Typed" edit.
    bound = "Mortgage";  // the page loads another record
    d.st.open = true;
    d.st.focusOnOpen = "Name";
    h.frames(2, [&] { d.draw(*h.ctx); });
    EXPECT_EQ(bound, "Mortgage");
    EXPECT_EQ(textEditState(*h.ctx, fieldId)->buffer, "Mortgage");
}

TEST(Window, FooterBandAndFitHeight)
{
    UiHarness h;
    Dialog d;
    d.height = 500;
    Rect footerButton;
    d.body = [&] {
        for (int i = 0; i < 3; ++i)
            textInput(*h.ctx, "f" + std::to_string(i), d.name);
        windowFooter(*h.ctx, 0);
        beginRow(*h.ctx, rowHeight(*h.ctx), {-1, 100});
        skipRowCell(*h.ctx);
        iconButton(*h.ctx, "OK", {.style = buttonPrimary});
        footerButton = h.ctx->lastWidgetRect;
        endRow(*h.ctx);
    };
    d.st.open = true;
    h.frames(3, [&] { d.draw(*h.ctx); });
    double p = 12, title = 32;
    // Three fields of height 32, each followed by a spacing of 8, give 120. The footer band is one
    // 32 row with 8 above and below, 48 in all.
    EXPECT_DOUBLE_EQ(d.st.contentHeight, 3 * (32 + 8));
    EXPECT_DOUBLE_EQ(d.st.footerHeight, 2 * 8 + 32);
    // The band sits at the bottom of the window above the inner margin; its
    // row starts a spacing below the band's top.
    EXPECT_DOUBLE_EQ(footerButton.y + footerButton.h, d.st.rect.y + d.st.rect.h - p - 8);
    double fit = fitWindowHeight(*h.ctx, d.st, 500);
    // fit = two margins of 12, the 32 title bar, content 120 and footer 48, which is 236, well
    // under the 500 limit.
    EXPECT_DOUBLE_EQ(fit, 2 * p + title + 120 + 48);
}

// The body scrolls only when its fields reach past it; the spacing after
// the last one is no content.
TEST(Window, ABodyScrollsOnlyWhenItsFieldsReachPastIt)
{
    // The three heights cover three cases: exactly the chrome plus the fields, which needs no bar;
    // one pixel short, which needs a bar; and one pixel spare.
    const double fields = 3 * 32 + 2 * 8, chrome = 2 * 12 + 32;
    for (auto [height, bar] : {std::pair{chrome + fields, false}, std::pair{chrome + fields - 1, true},
             std::pair{chrome + fields + 1, false}}) {
        SCOPED_TRACE(height);
        UiHarness h;
        h.recordWidgets();
        Dialog d;
        d.height = height;
        d.body = [&] {
            for (int i = 0; i < 3; ++i)
                textInput(*h.ctx, "f" + std::to_string(i), d.name);
        };
        d.st.open = true;
        h.frames(3, [&] { d.draw(*h.ctx); });
        // The scrollbar record exists only when the body overflows, so its recorded width tells
        // whether a bar was drawn.
        EXPECT_EQ(h.rectOf("scrollbarwindlg").w > 0, bar);
    }
}

TEST(Window, OverflowingBodyScrollsAndStartsAtTheTopWhenReopened)
{
    UiHarness h;
    Dialog d;
    d.height = 200;
    d.body = [&] {
        for (int i = 0; i < 20; ++i)
            textBlock(*h.ctx, "Line " + std::to_string(i), 0, 0, 0, 0);
    };
    d.st.open = true;
    h.frames(3, [&] { d.draw(*h.ctx); });
    Rect r = d.st.rect;
    h.move(r.x + 50, r.y + 100);
    // The wheel is moved with the pointer inside the body. After one frame the test expects the
    // body offset to be 80.
    h.wheel(-2);
    h.frame([&] { d.draw(*h.ctx); });
    auto body = [&] {
        // The window's scroll id is hashed with an empty stack. The caller's stack is saved and
        // restored so that lookups made mid-frame leave it unchanged.
        std::vector<int64_t> saved = h.ctx->idStack;
        h.ctx->idStack.clear();
        int64_t id = widgetId(*h.ctx, "scrollwindlg");
        h.ctx->idStack = saved;
        return scrollState(*h.ctx, id);
    };
    EXPECT_DOUBLE_EQ(body()->offset, 80);
    d.st.open = false;
    h.frames(2, [&] { d.draw(*h.ctx); });
    d.st.open = true;
    h.frames(2, [&] { d.draw(*h.ctx); });
    // After closing and reopening, the scroll offset is back at 0.
    EXPECT_DOUBLE_EQ(body()->offset, 0);
}

TEST(Window, LayerRestoredAfterTwoModalsAndANonModalInsideAModal)
{
    UiHarness h;
    Dialog a, b, inner;
    b.name = "b";
    inner.name = "inner";
    inner.modal = false;
    // With the pointer at a's bottom-left corner, inner's 200×200 centred rect does not cover it.
    inner.width = inner.height = 200;  // centred: clear of the pointer below
    a.st.open = b.st.open = inner.st.open = true;
    int32_t afterTwo = -1, afterInner = -1, insideBefore = -1;
    InteractResult late;
    h.frames(3, [&] {
        a.draw(*h.ctx);
        b.draw(*h.ctx);
        afterTwo = currentLayer(*h.ctx->renderer);
        Dialog* outer = &a;
        (void)outer;
    });
    // Once two modals are drawn and closed, the current layer is back at 0.
    EXPECT_EQ(afterTwo, 0);
    a.body = [&] {
        insideBefore = currentLayer(*h.ctx->renderer);
        inner.draw(*h.ctx);
        afterInner = currentLayer(*h.ctx->renderer);
        // "late" covers the whole view after the inner window is drawn. It must still be hovered,
        // which shows the layer was restored to the outer modal's.
        late = interact(*h.ctx, widgetId(*h.ctx, "late"), {0, 0, 2000, 2000}, mouseLeft);
    };
    b.st.open = false;
    Rect ar = a.st.rect;
    h.move(ar.x + 5, ar.y + ar.h - 5);
    h.frames(3, [&] { a.draw(*h.ctx); });
    EXPECT_EQ(afterInner, insideBefore);
    EXPECT_TRUE(late.hovered);  // not hidden under the inner window's layer
}

TEST(Window, ManyOpenCloseCyclesLeaveNoState)
{
    UiHarness h;
    Dialog d;
    for (int i = 0; i < 50; ++i) {
        // Every third frame has the window closed, so the loop mixes open-to-closed and
        // closed-to-open transitions.
        d.st.open = i % 3 != 0;
        h.frame([&] { d.draw(*h.ctx); });
    }
    EXPECT_TRUE(h.ctx->windowStack.empty());
    // After the loop, the layout stack keeps only its single root entry.
    EXPECT_EQ(h.ctx->layoutStack.size(), 1u);
    EXPECT_TRUE(h.ctx->idStack.empty());
}

struct Combo {
    UiHarness h{800, 600};
    int32_t selected = -1;
    std::vector<std::string> items;
    Rect bar{100, 100, 200, 32};
    bool changed = false, disabled = false;
    // Recording is turned on for each combo so that the popup's rows and thumb can be found by
    // label.
    Combo(int n)
    {
        for (int i = 0; i < n; ++i)
            items.push_back("Item " + std::to_string(i));
        h.recordWidgets();
    }
    int64_t id() { return widgetId(*h.ctx, "combo"); }
    void frame()
    {
        h.frame([&] { changed = comboBox(*h.ctx, id(), selected, items, bar, {.disabled = disabled}); });
    }
    // The bar is clicked at an offset of 10 from its corner. popupRect and the recorded rows are
    // read after the two frames that follow.
    void open()
    {
        h.click(bar.x + 10, bar.y + 10);
        frame();
        frame();
    }
    ScrollState& scroll() { return *scrollState(*h.ctx, id()); }
};

TEST(Combo, TwelveAndThirteenItems)
{
    Combo twelve(12);
    twelve.open();
    EXPECT_DOUBLE_EQ(twelve.h.ctx->popupRect.h, 12 * 26 + 8);
    // The thumb's label is built from the combo id masked to 31 bits. With twelve rows at 26 each
    // plus 8 of padding, the list fits, so no thumb is recorded and the wheel leaves the offset at
    // 0.
    EXPECT_EQ(twelve.h.widget("cmbbar#" + std::to_string(twelve.id() & 0x7FFFFFFF)), nullptr);
    twelve.h.move(150, 200);
    twelve.h.wheel(-3);
    twelve.frame();
    EXPECT_DOUBLE_EQ(twelve.scroll().offset, 0);

    Combo thirteen(13);
    thirteen.open();
    const WidgetRecord* thumb = thirteen.h.widget("cmbbar#" + std::to_string(thirteen.id() & 0x7FFFFFFF));
    ASSERT_NE(thumb, nullptr);
    // With thirteen items the list overflows and a thumb is recorded. The test expects it to be 8
    // − 4 wide.
    EXPECT_DOUBLE_EQ(thumb->rect.w, 8 - 4);
    thirteen.h.move(150, 200);
    thirteen.h.wheel(-3);
    thirteen.frame();
    EXPECT_DOUBLE_EQ(thirteen.scroll().offset, 26);  // one row at most
}

TEST(Combo, NoCentringWithoutSelectionCentringWithOne)
{
    Combo c(40);
    c.scroll().offset = 52;
    c.open();
    EXPECT_DOUBLE_EQ(c.scroll().offset, 52);  // index -1 keeps the offset
    c.h.key(keyEscape);
    c.frame();
    c.selected = 20;
    c.open();
    // With row 20 selected, the list scrolls to 20·26 − 5.5·26 = 377, so the chosen row sits 5.5
    // rows below the top.
    EXPECT_DOUBLE_EQ(c.scroll().offset, 20 * 26 - 5.5 * 26);
}

// An item may be a name of megabytes from a snapshot: the bar and each row
// of the open list measure only as much of it as the box and the list's clip
// can show, so no glyph of the letters that lie only in its middle is ever
// measured, whichever of the items is chosen.
TEST(Combo, LongItemsAreMeasuredOnlyAsFarAsTheyShow)
{
    const std::string band = "QWXZJK";
    std::string half;
    // half is built from 10-byte pieces until it reaches at least 1 << 19 bytes. The band letters
    // appear only in the middle of each long item.
    while (half.size() < (1u << 19))
        half += "pay 12.50 ";
    for (int32_t chosen : {-1, 0, 2}) {
        Combo c(0);
        c.items = {half + band + half, "Rent", half + band + half};
        c.selected = chosen;
        c.frame();
        c.open();
        ASSERT_TRUE(isPopupOpen(*c.h.ctx, c.id())) << chosen;
        const GlyphAtlas& atlas = *c.h.ctx->font;
        for (char letter : band) {
            // The band's letters are measured when their glyph indices show up in the atlas cache.
            // For every selection, including none, no such entry may exist.
            uint32_t glyph = uint32_t(glyphIndex(*atlas.font, letter));
            for (const auto& [key, entry] : atlas.cache)
                EXPECT_NE(entry.glyph, glyph) << chosen << ": " << letter << " measured";
        }
    }
}

TEST(Combo, ChoosingRowsAndTheTrail)
{
    Combo c(5);
    c.selected = 2;
    c.open();
    int32_t version = trailVersion();
    Rect row = c.h.rectOf("cmbitem#2");
    // Clicking the row that is already selected closes the list without reporting a change or
    // adding a trail entry.
    c.h.click(row.x + 5, row.y + 5);
    c.frame();
    EXPECT_FALSE(c.changed);
    EXPECT_FALSE(isPopupOpen(*c.h.ctx, c.id()));
    EXPECT_EQ(trailVersion(), version);
    c.open();
    row = c.h.rectOf("cmbitem#4");
    c.h.click(row.x + 5, row.y + 5);
    c.frame();
    EXPECT_TRUE(c.changed);
    EXPECT_EQ(c.selected, 4);
    EXPECT_EQ(actionTrail().back(), "List: Item 4");
}

TEST(Combo, OpensAboveNearTheBottomAndDisabledNeverOpens)
{
    Combo c(12);
    c.bar = {100, 300, 200, 32};
    c.open();
    EXPECT_DOUBLE_EQ(c.h.ctx->popupRect.y, 2);  // 300 - 320 - 2 < 2: kept 2 from the top
    Combo d(3);
    d.bar = {100, 550, 200, 32};
    d.open();
    // The list opens above the bar: 550 − (3·26 + 8) − 2 = 462.
    EXPECT_DOUBLE_EQ(d.h.ctx->popupRect.y, 550 - (3 * 26 + 8) - 2);
    Combo off(3);
    off.disabled = true;
    off.open();
    EXPECT_FALSE(isPopupOpen(*off.h.ctx, off.id()));
}

TEST(Combo, ThumbHasATwentyDpMinimum)
{
    Combo c(400);
    c.open();
    const WidgetRecord* thumb = c.h.widget("cmbbar#" + std::to_string(c.id() & 0x7FFFFFFF));
    ASSERT_NE(thumb, nullptr);
    // With 400 items the thumb would be smaller than the minimum, so its height is held at 20.
    EXPECT_DOUBLE_EQ(thumb->rect.h, 20);
}

}  // namespace
}  // namespace qm
