#pragma once
// What of the window the renderer's last flush drew, and how much of it
// reaches the framebuffer the window shows. With keepUnchanged, frames are
// drawn on a canvas that holds the frame on screen, and a frame that
// differs from it in a few shapes draws again only the box around them.
#include "platform/render/rect.h"
#include "platform/render/renderer.h"

namespace qm {

// The area, in pixels (y downwards), the last flush drew: the viewport for
// a frame drawn whole, the box around what changed for a frame drawn in
// part, empty for a frame kept.
Rect lastDrawnArea(const Renderer& r);

// With `only`, a frame drawn in part is copied from the canvas to the
// framebuffer within its area alone, the rest left as it was: for a caller
// that shows that area alone (showArea in platform/window_area.h). Off, as
// at first, every frame drawn reaches the framebuffer whole.
void copyOnlyDrawnArea(Renderer& r, bool only);

}  // namespace qm
