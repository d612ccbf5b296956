// A frame dropped part-way, as when memory runs out while it is drawn: the
// next frame's hit tests see what the last whole frame drew, a click that
// reached the dropped frame is not handed on again while keys and text no
// widget took are, and what the frame had batched is freed.
#include "ui/frame_drop.h"

#include "platform/keys.h"
#include "ui/button.h"
#include "ui/text_edit.h"
#include "ui/widget_state.h"
#include "ui/window.h"
#include "ui_harness.h"

#include <gtest/gtest.h>

#include <cstring>
#include <new>
#include <string>
#include <vector>

namespace qm {
namespace {

using testing::UiHarness;

// A button and a window drawn after it that covers it.
struct Scene {
    WindowState window;
    bool modal = false;
    int clicks = 0;

    Scene() { window.open = true; }

    void drawButton(UiContext& ctx)
    {
        if (qm::drawButton(ctx, 7, "Below", {250, 200, 100, 40}))
            ++clicks;
    }
    void draw(UiContext& ctx)
    {
        drawButton(ctx);
        if (beginWindow(ctx, "cover", "Cover", window, 400, 300, {.modal = modal}))
            endWindow(ctx);
    }
};

// Memory ran out after the button, before the window: the dropped frame
// never drew the window. A click on the window in the next frame must not
// reach the button it covers, as the whole frame before showed it on top.
TEST(FrameDrop, TheNextFramesHitTestsSeeTheLastWholeFrame)
{
    for (bool modal : {false, true}) {
        SCOPED_TRACE(modal);
        UiHarness h;
        Scene s;
        s.modal = modal;
        h.frames(2, [&] { s.draw(*h.ctx); });
        const Rect button{250, 200, 100, 40};
        ASSERT_EQ(intersectRect(s.window.rect, button), button);
        EXPECT_THROW(h.frame([&] {
            s.drawButton(*h.ctx);
            throw std::bad_alloc();
        }),
            std::bad_alloc);
        dropFrame(*h.ctx);
        h.click(300, 220);
        h.frames(2, [&] { s.draw(*h.ctx); });
        EXPECT_EQ(s.clicks, 0);
    }
}

// What the dropped frame did not reach sees no gap in its frames: a text
// being typed is still being typed (as the edit of a field left undrawn it
// would be dropped), and a window is drawn as before, not measured anew.
TEST(FrameDrop, WhatTheDroppedFrameDidNotReachSeesNoGap)
{
    UiHarness h;
    Scene s;
    std::string bound = "old";
    auto draw = [&] {
        s.draw(*h.ctx);
        textEdit(*h.ctx, 9, bound, {20, 20, 160, 30});
    };
    h.frames(3, draw);
    h.click(100, 35);
    h.frame(draw);
    h.key(keyEnd);
    h.type(" and new");
    h.frame(draw);
    // Time stands still, so that the caret draws alike in every frame.
    h.dt = 0;
    h.frames(10, draw);
    const std::vector<Vertex> before = h.renderer->vertices;
    EXPECT_THROW(h.frame([] { throw std::bad_alloc(); }), std::bad_alloc);
    dropFrame(*h.ctx);
    h.frame(draw);
    const std::vector<Vertex>& after = h.renderer->vertices;
    EXPECT_TRUE(
        after.size() == before.size() && std::memcmp(after.data(), before.data(), after.size() * sizeof(Vertex)) == 0);
    EXPECT_TRUE(textEditState(*h.ctx, 9)->editing);
    h.key(keyEnter);
    h.frame(draw);
    EXPECT_EQ(bound, "old and new");
}

// A click the dropped frame took acted there (or not, if memory ran out
// first): handed to the next frame as well, it would act twice.
TEST(FrameDrop, InputTheDroppedFrameTookIsNotHandedOn)
{
    UiHarness h;
    Scene s;
    s.window.open = false;
    h.frame([&] { s.draw(*h.ctx); });
    h.click(300, 220);
    EXPECT_THROW(h.frame([&] {
        s.draw(*h.ctx);
        throw std::bad_alloc();
    }),
        std::bad_alloc);
    ASSERT_EQ(s.clicks, 1);
    dropFrame(*h.ctx);
    h.frames(2, [&] { s.draw(*h.ctx); });
    EXPECT_EQ(s.clicks, 1);
    // Clicked again, it acts again.
    h.click(300, 220);
    h.frame([&] { s.draw(*h.ctx); });
    EXPECT_EQ(s.clicks, 2);
}

// Keys and text typed in a frame dropped before the field they go to (memory
// ran out higher up the page) reach it in the next frame, in their order: a
// Tab the dropped frame took moved the focus, and what was typed after it
// goes to the field it moved to.
TEST(FrameDrop, KeysAndTextNoWidgetTookGoToTheNextFrame)
{
    UiHarness h;
    std::string first = "Coffee", second;
    auto draw = [&] {
        textEdit(*h.ctx, 9, first, {20, 20, 160, 30});
        textEdit(*h.ctx, 10, second, {20, 60, 160, 30});
    };
    h.frame(draw);
    h.click(100, 35);
    h.frame(draw);
    h.key(keyEnd);
    h.frame(draw);
    h.type(" tea");
    EXPECT_THROW(h.frame([] { throw std::bad_alloc(); }), std::bad_alloc);
    dropFrame(*h.ctx);
    h.frame(draw);
    EXPECT_EQ(textEditState(*h.ctx, 9)->buffer, "Coffee tea");
    h.key(keyTab);
    h.type("milk");
    EXPECT_THROW(h.frame([] { throw std::bad_alloc(); }), std::bad_alloc);
    dropFrame(*h.ctx);
    h.frame(draw);
    EXPECT_EQ(first, "Coffee tea");
    EXPECT_EQ(textEditState(*h.ctx, 10)->buffer, "milk");
    // Taken by the field, they are not handed on again.
    h.type(" and sugar");
    EXPECT_THROW(h.frame([&] {
        draw();
        throw std::bad_alloc();
    }),
        std::bad_alloc);
    dropFrame(*h.ctx);
    h.frame(draw);
    EXPECT_EQ(textEditState(*h.ctx, 10)->buffer, "milk and sugar");
}

// What the dropped frame had batched, and the copy of the frame on screen,
// go: the next frame is drawn and shown whole, even if it equals the last.
TEST(FrameDrop, TheBatchesAndTheShownCopyAreFreed)
{
    UiHarness h;
    Scene s;
    h.renderer->keepUnchanged = true;
    // The window settles in its first frames.
    for (int i = 0; i < 10 && !h.renderer->lastFrameKept; ++i)
        h.frame([&] { s.draw(*h.ctx); });
    ASSERT_TRUE(h.renderer->lastFrameKept);
    EXPECT_THROW(h.frame([&] {
        s.draw(*h.ctx);
        throw std::bad_alloc();
    }),
        std::bad_alloc);
    dropFrame(*h.ctx);
    EXPECT_EQ(h.renderer->vertices.capacity(), 0u);
    EXPECT_EQ(h.renderer->shown.vertices.capacity(), 0u);
    EXPECT_FALSE(h.renderer->shown.valid);
    h.frame([&] { s.draw(*h.ctx); });
    EXPECT_FALSE(h.renderer->lastFrameKept);
    h.frame([&] { s.draw(*h.ctx); });
    EXPECT_TRUE(h.renderer->lastFrameKept);
}

}  // namespace
}  // namespace qm
