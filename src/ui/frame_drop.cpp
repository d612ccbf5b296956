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

KeptKeys setKeysAside(UiContext& ctx)
{
    KeptKeys kept{std::move(ctx.keyPresses), std::move(ctx.typedRunes), std::exchange(ctx.tabPressed, false)};
    ctx.keyPresses.clear();
    ctx.typedRunes.clear();
    return kept;
}

void putKeysBack(UiContext& ctx, KeptKeys&& kept)
{
    ctx.keyPresses = std::move(kept.keys);
    ctx.typedRunes = std::move(kept.runes);
    // A Tab the frame's start had not reached yet moves the focus next frame.
    ctx.tabPressed = kept.tab;
}

bool holdsKeptKeys(const UiContext& ctx) { return !ctx.keyPresses.empty() || !ctx.typedRunes.empty(); }

void dropFrame(UiContext& ctx)
{
    KeptKeys kept = setKeysAside(ctx);
    forgetFrame(ctx);
    putKeysBack(ctx, std::move(kept));
    dropRendererFrame(*ctx.renderer);
}

}  // namespace qm
