#pragma once
// A frame the toolkit could not finish: memory ran out somewhere between
// beginFrame and the end of endFrame. Nothing of it reaches the screen, and
// the next frame must start as though it had never begun.
#include "ui/context.h"

namespace qm {

// Puts back what the next frame's hit tests and focus read of the frame
// before (its overlays, windows, focusables, hovered widget and modal
// window), empties the frame's stacks and the renderer's batches, freeing
// their memory, and ends the frame's input as endFrame would: a click or
// key that reached some widgets of the dropped frame may have acted there,
// so none is handed to the next frame again. What is held down and where
// the pointer is stay. The dropped frame is not counted: a widget it did
// not reach sees no gap in its frames (a window is not shown anew, a text
// being typed is not dropped as left behind). Allocates nothing, as
// memory is short.
void dropFrame(UiContext& ctx);

// The same for the toolkit alone, the renderer's batches left as they are:
// after a frame that stood in for the one that could not be drawn (a notice
// that memory is short) and reached the screen, the next whole frame starts
// as though neither had begun.
void forgetFrame(UiContext& ctx);

}  // namespace qm
