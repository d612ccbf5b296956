#pragma once
// Showing one area of the next frame: a window whose server copies a part of
// the back buffer to the screen leaves the rest as it shows, so a frame that
// changed in one small place (a caret's blink) is shown by copying that
// place alone.
#include "platform/platform_window.h"
#include "platform/render/rect.h"

namespace qm {

// Whether showArea works for the window: on X11 with GLX_MESA_copy_sub_buffer.
// Elsewhere swapBuffers shows every frame whole.
bool showsArea(const PlatformWindow& w);
// Shows the back buffer's area (pixels, y downwards) as swapBuffers shows
// the whole; only where showsArea.
void showArea(PlatformWindow& w, const Rect& area);

}  // namespace qm
