// The kit's pressable: the fill it draws for each pointer state and option,
// and the hand and tooltip only while the pointer is over it.
#include "app/pressable.h"

#include "platform/cursor.h"
#include "ui/theme.h"

#include "kit_harness.h"

#include <gtest/gtest.h>

namespace qm {
namespace {

using testing::fillsOn;
using testing::KitHarness;
using testing::sameColor;

TEST(Pressable, LookFollowsThePointerAndTheOptions)
{
    const Rect rect{100, 100, 120, 40};
    enum Pointer { away, over, heldOff };
    struct Case {
        const char* what;
        Pointer pointer;
        bool lit, litWhileHeld, disabled;
        bool litLook, hovered;
    } cases[] = {
        {"at rest", away, false, false, false, false, false},
        {"under the pointer", over, false, false, false, true, true},
        {"lit without the pointer", away, true, false, false, true, false},
        {"pressed, then held off it", heldOff, false, false, false, false, false},
        {"held off it, lit while held", heldOff, false, true, false, true, false},
        {"disabled under the pointer", over, false, false, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        KitHarness k;
        const Theme& t = k.h.ctx->theme;
        PressableOptions options{.radius = 8,
            .fill = t.base[slotSurface],
            .hoverFill = t.base[slotHover],
            .border = t.base[slotBorder],
            .lit = c.lit,
            .litWhileHeld = c.litWhileHeld,
            .disabled = c.disabled,
            .tooltip = "Tip"};
        InteractResult res;
        bool tip = false;  // the frame's tooltip, which the frame's end clears
        auto draw = [&] {
            res = pressable(k.state, "p", rect, options);
            tip = k.h.ctx->tooltipText == "Tip";
        };
        if (c.pointer != away)
            k.h.move(rect.x + 10, rect.y + 10);
        k.h.frames(2, draw);
        if (c.pointer == heldOff) {
            k.h.press();
            k.h.frame(draw);
            k.h.move(rect.x + rect.w + 50, rect.y + 10);
            k.h.frame(draw);
            EXPECT_TRUE(res.held);
        }
        k.h.frame(draw);
        std::vector<Color> fills = fillsOn(k.h.shapes(), rect);
        ASSERT_EQ(fills.size(), 1u);
        EXPECT_TRUE(sameColor(fills[0], t.base[c.litLook ? slotHover : slotSurface]));
        EXPECT_EQ(res.hovered, c.hovered);
        EXPECT_EQ(k.h.ctx->cursorShape == curHand, c.hovered);
        EXPECT_EQ(tip, c.hovered);
    }
}

}  // namespace
}  // namespace qm
