#pragma once
// A frame the toolkit could not finish: memory ran out somewhere between
// beginFrame and the end of endFrame. Nothing of it reaches the screen, and
// the next frame must start as though it had never begun.
#include <cstdint>
#include <vector>

#include "ui/context.h"

namespace qm {

// Puts back what the next frame's hit tests and focus read of the frame
// before (its overlays, windows, focusables, hovered widget and modal
// window), empties the frame's stacks and the renderer's batches, freeing
// their memory, and ends the frame's presses, releases, wheel and gesture
// sums as endFrame would: a click may have acted on a widget the dropped
// frame reached, and no widget marks a press as taken, so handed on it could
// act twice; what the dropped frame did before it failed stands, so the
// next frame may lay out otherwise and put something else under it; and a
// person sees a click do nothing and clicks again. The keys and typed text
// no widget took (a field takes all of them at once, a command its own key
// the moment it acts, so that what follows its act may fail) stay where
// they are for the next frame, in their order: a person typing does not
// look for each key to show, and would lose what was typed while memory
// was short. What is held down and where the pointer is stay. The dropped frame is not
// counted: a widget it did not reach sees no gap in its frames (a window is
// not shown anew, a text being typed is not dropped as left behind).
// Allocates nothing, as memory is short.
void dropFrame(UiContext& ctx);

// The same for the toolkit alone, the renderer's batches left as they are:
// after a frame that stood in for the one that could not be drawn (a notice
// that memory is short) and reached the screen, the next whole frame starts
// as though neither had begun.
void forgetFrame(UiContext& ctx);

// The keys and text a dropped frame left for the next, set aside while a
// frame that stands in for it is drawn (that frame acts on no input) and
// put back after. Moved, never copied: no memory.
struct KeptKeys {
    std::vector<KeyPress> keys;
    std::vector<int32_t> runes;
    bool tab = false;
};
KeptKeys setKeysAside(UiContext& ctx);
void putKeysBack(UiContext& ctx, KeptKeys&& kept);
// Whether a dropped frame left keys or text for the next.
bool holdsKeptKeys(const UiContext& ctx);

}  // namespace qm
