#pragma once
// The room a new window may take on the screen. A window that opens larger
// than the screen leaves what sits along its right and bottom edges (the
// calendar's Add and search field, the account button) where no pointer
// reaches, and with no window manager to maximise it nothing ever brings
// them back. Each back end finds the room it knows of and fits a new window
// to it here.
#include <cstdint>

namespace qm {

// In the back end's own units; a width or height of 0 is not known.
struct ScreenRoom {
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;
};

struct WindowExtent {
    int32_t width = 0;
    int32_t height = 0;
};

// Each side no larger than the room's where that is known, and at least 1.
WindowExtent fitToRoom(int32_t width, int32_t height, const ScreenRoom& room);

}  // namespace qm
