#pragma once
// A rectangle whose content is an unbounded column clipped to it and shifted
// up by an offset. The content height is only known at the end, so it sizes
// the scrollbar and clamps the offset one frame later. The area scrolls, and
// shows its bar, only when the content down to its last item's foot is
// taller than it: the spacing laid after that item alone never does.
#include <string_view>

#include "ui/context.h"

namespace qm {

struct ScrollAreaOptions {
    Color background = colorTransparent;  // filled behind the content; alpha 0 for none
    bool border = false;                  // a divider line around the area
};

// Returns the visible content rect (without the scrollbar strip).
Rect beginScrollArea(UiContext& ctx, std::string_view name, const Rect& rect, const ScrollAreaOptions& options = {});
void endScrollArea(UiContext& ctx, std::string_view name);
// Scrolls the innermost open area so that rect comes into its visible part.
void revealInScrollArea(UiContext& ctx, const Rect& rect);

}  // namespace qm
