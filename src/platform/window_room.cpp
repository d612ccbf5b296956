/*
 * Clamps each side of a new window to the known screen room, never below 1.
 */
#include "platform/window_room.h"

#include <algorithm>

namespace qm {

WindowExtent fitToRoom(int32_t width, int32_t height, const ScreenRoom& room)
{
    auto fit = [](int32_t side, int32_t roomSide) {
        // A room side of 0 leaves the side as asked; 1920 in a room of 1280 gives 1280, and 0
        // gives 1.
        return std::max(1, roomSide > 0 ? std::min(side, roomSide) : side);
    };
    return {fit(width, room.width), fit(height, room.height)};
}

}  // namespace qm
