// Fitting a new window to the room the screen has, and reading that room
// from an X11 window manager's work area.
#include "platform/window_room.h"
#include "platform/x11/x11_window_internal.h"

#include <gtest/gtest.h>

#include <vector>

namespace qm {
namespace {

// Checks two helpers row by row: fitToRoom shrinks a requested window size to a ScreenRoom one
// side at a time, and workAreaRoom picks the current desktop's entry from a work-area list and
// clips it to the root. Each row's name is streamed into its failures so a broken row can be told
// apart.
TEST(WindowRoom, FitsEachSideToTheRoomItKnows)
{
    struct Case {
        const char* name;
        int32_t width, height;
        ScreenRoom room;
        int32_t fitWidth, fitHeight;
    };
    // In the first row, a 2560 x 1640 request is longer on both sides than a 1600 x 1000 room, so
    // each side becomes the room's. A room side of 0 or below leaves that side as asked.
    const Case cases[] = {
        {"1280 x 820 at 200 % on a 1600 x 1000 screen", 2560, 1640, {0, 0, 1600, 1000}, 1600, 1000},
        {"a window that fits keeps its size", 1280, 820, {0, 0, 1600, 1000}, 1280, 820},
        {"only the side that is too long shrinks", 1000, 1200, {0, 0, 1600, 1000}, 1000, 1000},
        {"the room's origin does not count", 2000, 900, {200, 40, 1400, 900}, 1400, 900},
        {"a side the room does not know stays", 2560, 1640, {0, 0, 0, 700}, 2560, 700},
        {"a side of the room below 0 is not known", 2560, 1640, {0, 0, -5, 0}, 2560, 1640},
        {"never below one pixel", 0, -3, {0, 0, 1600, 1000}, 1, 1},
    };
    for (const Case& c : cases) {
        WindowExtent got = fitToRoom(c.width, c.height, c.room);
        EXPECT_EQ(got.width, c.fitWidth) << c.name;
        EXPECT_EQ(got.height, c.fitHeight) << c.name;
    }
}

TEST(WindowRoom, TakesTheCurrentDesktopsWorkAreaWithinTheRoot)
{
    struct Case {
        const char* name;
        std::vector<long> workArea;
        long desktop;
        ScreenRoom room;
    };
    // Each desktop takes four longs, so desktop 1 reads entries 4 to 7. In the cut row, 100 + 3000
    // runs past 1600, so the width becomes 1600 - 100 = 1500 and the height 1000 - 50 = 950.
    const Case cases[] = {
        {"no work area: the whole root", {}, 0, {0, 0, 1600, 1000}},
        {"the first desktop's", {0, 0, 1400, 900}, 0, {0, 0, 1400, 900}},
        {"a panel above and one at the left", {64, 32, 1536, 968}, 0, {64, 32, 1536, 968}},
        {"the current desktop's, not the first", {0, 0, 1400, 900, 0, 30, 1600, 970}, 1, {0, 30, 1600, 970}},
        {"a desktop the list does not reach", {0, 0, 1400, 900}, 1, {0, 0, 1600, 1000}},
        {"a desktop below 0", {0, 0, 1400, 900}, -1, {0, 0, 1600, 1000}},
        {"an unfinished entry", {0, 0, 1400}, 0, {0, 0, 1600, 1000}},
        {"cut to the root", {100, 50, 3000, 3000}, 0, {100, 50, 1500, 950}},
        {"empty", {0, 0, 0, 900}, 0, {0, 0, 1600, 1000}},
        {"outside the root", {1700, 0, 200, 900}, 0, {0, 0, 1600, 1000}},
        {"sides that would wrap 32 bits", {0, 0, 0xFFFFFFFFL, 0xFFFFFFFFL}, 0, {0, 0, 1600, 1000}},
    };
    for (const Case& c : cases) {
        // Comparing all four fields as one vector prints the whole room when a row fails.
        ScreenRoom got = workAreaRoom(c.workArea, c.desktop, 1600, 1000);
        EXPECT_EQ((std::vector<int32_t>{got.x, got.y, got.width, got.height}),
            (std::vector<int32_t>{c.room.x, c.room.y, c.room.width, c.room.height}))
            << c.name;
    }
}

}  // namespace
}  // namespace qm
