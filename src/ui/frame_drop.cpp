#include "ui/frame_drop.h"

#include <utility>

namespace qm {

namespace {

// Clears and hands the vector's memory back, without allocating.
template <typename T>
void release(std::vector<T>& items)
{
    std::vector<T>().swap(items);
}

}  // namespace

void dropFrame(UiContext& ctx)
{
    // The next frame takes its number; one the dropped frame reached saw
    // that number already, which reads as drawn in this frame, not as a
    // gap. Its time did pass, and stays counted.
    ctx.frame -= 1;
    // beginFrame moved each of these to its "last" twin: the twin holds the
    // last whole frame's, this frame's own is partial.
    std::swap(ctx.overlays, ctx.overlaysLast);
    std::swap(ctx.windowRects, ctx.windowRectsLast);
    std::swap(ctx.focusables, ctx.focusablesLast);
    ctx.hotId = ctx.hotIdLast;
    ctx.hotLayer = ctx.hotLayerLast;
    ctx.hotRect = ctx.hotRectLast;
    ctx.modalWindowId = ctx.modalWindowIdLast;
    if (ctx.recorder) {
        std::swap(ctx.recorder->labels, ctx.recorder->labelsLast);
        release(ctx.recorder->records);
    }
    release(ctx.scrollRegions);
    release(ctx.windowStack);
    release(ctx.layoutStack);
    ctx.idStack.clear();
    ctx.scrollAreaStack.clear();
    ctx.currentWindowId = 0;
    ctx.tooltipText.clear();
    ctx.textEditing = false;

    ctx.buttonsPressed.fill(false);
    ctx.buttonsReleased.fill(false);
    ctx.doubleClicked.fill(false);
    ctx.wheelX = ctx.wheelY = 0;
    ctx.pinchSum = 0;
    ctx.rotateSum = 0;
    ctx.rotateStarted = false;
    ctx.keyPresses.clear();
    ctx.typedRunes.clear();
    ctx.tabPressed = false;
    ctx.lastPointerX = ctx.pointerX;
    ctx.lastPointerY = ctx.pointerY;
    if (!ctx.buttonsDown[mouseLeft] && !ctx.buttonsDown[mouseMiddle] && !ctx.buttonsDown[mouseRight])
        ctx.activeId = 0;

    dropRendererFrame(*ctx.renderer);
}

}  // namespace qm
