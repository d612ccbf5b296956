#pragma once
// A press area drawn by its caller: a tab, a row of a list, the header's
// balance or a toolbar's account box. It runs the toolkit's interaction, draws
// the fill and outline that tell hovered from at rest, shows the hand while
// the pointer is over it and returns what happened, so the caller draws only
// what lies on top. The kit's icon button draws itself through it.
#include <cstdint>
#include <string_view>

#include "app/app_state.h"
#include "ui/widget_id.h"

namespace qm {

struct PressableOptions {
    double radius = 0;                   // of the fill and the outline, in pixels
    Color fill = colorTransparent;       // at rest; nothing drawn while transparent
    Color hoverFill = colorTransparent;  // in place of fill while lit
    Color border = colorTransparent;     // an outline 1 dp wide, at least 1 px
    bool lit = false;                    // lit without the pointer: a current choice, an open popup's button
    bool litWhileHeld = false;           // stays lit while a press that began on it is held elsewhere
    bool disabled = false;               // never hovered, held or clicked, and drawn at rest
    std::string_view tooltip = {};       // shown while hovered; empty for none
};

InteractResult pressable(AppState& state, int64_t id, const Rect& rect, const PressableOptions& options = {});
InteractResult pressable(AppState& state, std::string_view id, const Rect& rect, const PressableOptions& options = {});
// The look and the hand for an interaction run apart: a button inside a text
// field asks for the press before the field does and is drawn over it
// afterwards; a row's look may span more than the area that takes its press.
void drawPressable(AppState& state, const Rect& rect, const InteractResult& res, const PressableOptions& options = {});

}  // namespace qm
