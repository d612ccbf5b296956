#include "ui/frame_drop.h"

#include "ui/input.h"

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

void forgetFrame(UiContext& ctx)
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

    endFrameInput(ctx);
    ctx.tabPressed = false;
}

void dropFrame(UiContext& ctx)
{
    forgetFrame(ctx);
    dropRendererFrame(*ctx.renderer);
}

}  // namespace qm
