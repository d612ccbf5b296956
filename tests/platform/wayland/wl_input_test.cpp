// Seat input and the drawn decorations' pointer handling, against the fakes.
#include "wl_fake.h"

#include "platform/keys.h"
#include "platform/wayland/wl_protocols.h"

#include <gtest/gtest.h>

namespace qm::test {
namespace {

// Each test gets a window on a fake connection whose globals include a version-5 seat. SetUp then
// empties the request log and the window's queue, so each test sees only what its own events
// cause.
struct InputFixture : ::testing::Test {
    FakeWayland f;
    WlWindowRef w;
    // Seconds returned by the clock seam installed in SetUp. Tests advance it by hand to drive
    // double clicks, key repeat and touch timing.
    double clock = 1000;

    void SetUp() override
    {
        f.globals = {{"wl_compositor", 4}, {"wl_subcompositor", 1}, {"wl_shm", 1}, {"xdg_wm_base", 6}, {"wl_seat", 5},
            {"wl_output", 2}, {"wl_data_device_manager", 3}};
        w = createWlWindow("Demo", 400, 300, false);
        wlTestSeams.clock = [this] { return clock; };
        // Seat capabilities 7 set the pointer, keyboard and touch bits of wl_seat, so all three
        // devices exist before any test runs.
        f.event(wls.seat, 0, {argUint(7)});
        f.clearRequests();
        w->queue.events.clear();
    }
    void enter(DecorationPartIndex part, double x, double y)
    {
        // The content is the window's main surface and every other part has its own subsurface, so
        // x and y are local to whichever surface is entered.
        wl_proxy* surface = part == partContent ? w->surface : w->parts[part].surface;
        f.event(wls.pointer, 0, {argUint(f.serial++), argObject(surface), argFixed(x), argFixed(y)});
    }
    void button(uint32_t code, bool pressed)
    {
        // Each call takes a fresh serial, so requests sent on a press can be checked against the
        // last input serial. Codes are Linux input codes: 272 left, 273 right, 274 middle, and 275
        // and 276 the side buttons.
        f.event(wls.pointer, 3, {argUint(f.serial++), argUint(0), argUint(code), argUint(pressed ? 1 : 0)});
    }
    std::vector<WindowEvent> take()
    {
        std::vector<WindowEvent> out;
        // Swapping empties the window's queue, so successive calls return separate batches.
        out.swap(w->queue.events);
        return out;
    }
};

TEST_F(InputFixture, hitTests)
{
    // Title bar at W = 400: y is content-relative, so the button line is y = 17 - 34.
    struct {
        double x, y;
        TitleButton button;
    } buttons[] = {{382, -17, buttonClose}, {350, -17, buttonMaximise}, {318, -17, buttonMinimise},
        {394, -17, buttonClose}, {395, -17, buttonNone}, {382, -5, buttonClose}, {382, -4, buttonNone},
        {382, -29, buttonClose}, {382, -30, buttonNone}, {200, -17, buttonNone}};
    // Button centres are 32 px apart, with close at 382 = W - 18. A hit reaches 12 px either way
    // from a centre, inclusive: 394, -5 and -29 hit, while 395, -4 and -30 miss. x = 200 is far
    // from all three buttons.
    for (auto c : buttons)
        EXPECT_EQ(titleButtonAt(*w, c.x, c.y), c.button) << c.x << "," << c.y;
    struct {
        DecorationPartIndex part;
        double x, y;
    } edges[] = {{partTop, 10 - 8, -42}, {partTop, 200, -42}, {partTop, 390, -42}, {partBottom, 5, 304},
        {partBottom, 200, 304}, {partBottom, 395, 304}, {partLeft, -4, -30}, {partLeft, -4, 100}, {partLeft, -4, 290},
        {partRight, 404, -30}, {partRight, 404, 100}, {partRight, 404, 290}};
    // These are xdg_toplevel resize_edge bits: 1 top, 2 bottom, 4 left and 8 right, combined into
    // 5, 6, 9 and 10 for corners. Points near a border's ends give a corner and its middle gives a
    // single edge.
    const uint32_t expected[] = {5, 1, 9, 6, 2, 10, 5, 4, 6, 9, 8, 10};
    for (size_t i = 0; i < std::size(edges); ++i)
        EXPECT_EQ(resizeEdgesAt(*w, edges[i].part, edges[i].x, edges[i].y), expected[i]) << i;
    // Opposite edges share a cursor, as do the two corners on each diagonal. No edge gives the
    // arrow.
    const std::pair<uint32_t, CursorKind> cursors[] = {{1, curSizeNS}, {2, curSizeNS}, {4, curSizeWE}, {8, curSizeWE},
        {5, curSizeNWSE}, {10, curSizeNWSE}, {6, curSizeNESW}, {9, curSizeNESW}, {0, curArrow}};
    for (auto [e, kind] : cursors)
        EXPECT_EQ(edgeCursor(e), kind) << e;
}

TEST_F(InputFixture, topBorderNearItsLeftEndResizesTopLeft)
{
    // With a cursor-shape device bound, entering a border sets the cursor through a shape request.
    wls.cursorShapeDevice = reinterpret_cast<wl_proxy*>(f.newProxy(wlp.wp_cursor_shape_device_v1, 1));
    // 10 logical pixels from the border's left end.
    enter(partTop, 10, 4);
    auto shape = f.requestsNamed("wp_cursor_shape_device_v1", "set_shape");
    ASSERT_EQ(shape.size(), 1u);
    EXPECT_EQ(shape[0].args[1].u, 29u);  // nwse_resize
    // A left press on the border asks for an interactive resize with the seat, this press's serial
    // and the top-left edge.
    button(272, true);
    auto resize = f.requestsNamed("xdg_toplevel", "resize");
    ASSERT_EQ(resize.size(), 1u);
    EXPECT_EQ(resize[0].args[0].o, reinterpret_cast<FakeProxy*>(wls.seat));
    EXPECT_EQ(resize[0].args[1].u, wls.lastInputSerial);
    EXPECT_EQ(resize[0].args[2].u, 5u);
    // wls outlives the fixture, so the device made here is destroyed and unset before the next
    // test.
    sendDestructorRequest(wls.cursorShapeDevice, 0);
    wls.cursorShapeDevice = nullptr;
}

TEST_F(InputFixture, titleButtons)
{
    enter(partTitleBar, 382, 17);
    EXPECT_EQ(w->hoveredButton, buttonClose);
    button(272, true);
    EXPECT_EQ(w->pressedButton, buttonClose);
    button(272, false);
    auto events = take();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].kind, weClose);
    EXPECT_TRUE(w->closeRequested);
    // Released off the button: only a redraw.
    w->closeRequested = false;
    button(272, true);
    // Motion to x = 200 leaves the close button while it is held. The log is cleared so that the
    // create_buffer counted below comes from the release alone.
    f.event(wls.pointer, 2, {argUint(0), argFixed(200), argFixed(17)});
    f.clearRequests();
    button(272, false);
    EXPECT_TRUE(take().empty());
    EXPECT_FALSE(w->closeRequested);
    EXPECT_GE(f.requestsNamed("wl_shm_pool", "create_buffer").size(), 1u);  // redrawn
    // Minimise and maximise.
    f.event(wls.pointer, 2, {argUint(0), argFixed(318), argFixed(17)});
    // The motion first makes the button hovered; a press and release on that same button then send
    // its request.
    button(272, true);
    button(272, false);
    EXPECT_EQ(f.requestsNamed("xdg_toplevel", "set_minimized").size(), 1u);
    f.event(wls.pointer, 2, {argUint(0), argFixed(350), argFixed(17)});
    button(272, true);
    button(272, false);
    EXPECT_EQ(f.requestsNamed("xdg_toplevel", "set_maximized").size(), 1u);
}

TEST_F(InputFixture, titleDoubleClickMoveAndMenu)
{
    // Fractional coordinates show that the menu position below is truncated, not rounded.
    enter(partTitleBar, 100.7, 20.6);
    button(272, true);
    button(272, false);
    // A single press on the empty title bar starts an interactive move at once.
    auto move = f.requestsNamed("xdg_toplevel", "move");
    ASSERT_EQ(move.size(), 1u);
    // Presses 0.3 s apart form a double click, which toggles maximisation. The configure with
    // state 1 (maximized) then makes the window maximised, so the next toggle must unset it.
    clock += 0.3;
    button(272, true);
    EXPECT_EQ(f.requestsNamed("xdg_toplevel", "set_maximized").size(), 1u);
    f.configure(*w, 900, 700, {1});
    clock += 0.3;
    // Double clicks do not chain. This press, 0.3 s after the last one, starts a new pair and only
    // the next press completes it, so exactly one unset_maximized follows.
    button(272, true);
    clock += 0.3;
    button(272, true);
    EXPECT_EQ(f.requestsNamed("xdg_toplevel", "unset_maximized").size(), 1u);
    // Slower than 0.4 s: two moves, no toggle.
    clock += 1;
    button(272, true);
    clock += 0.5;
    button(272, true);
    EXPECT_EQ(f.requestsNamed("xdg_toplevel", "unset_maximized").size(), 1u);
    // A right press opens the window menu at the pointer, with x = 100 truncated from 100.7.
    button(273, true);
    auto menu = f.requestsNamed("xdg_toplevel", "show_window_menu");
    ASSERT_EQ(menu.size(), 1u);
    // Menu coordinates are relative to the window geometry, which starts at the title bar's top 34
    // px above the content. That gives the - 34 + 34 applied to the pointer's y.
    EXPECT_EQ(menu[0].args[2].i, 100);
    EXPECT_EQ(menu[0].args[3].i, 20);  // trunc(20.6 - 34 + 34)
}

TEST_F(InputFixture, pointerOnTheContent)
{
    // At scale 2 every logical position doubles: entering at 10, 20 gives a move at 20, 40.
    w->scale = 2;
    enter(partContent, 10, 20);
    button(272, true);
    button(273, true);
    button(274, false);
    button(275, true);
    button(276, true);
    // Code 280 maps to no mouse button and queues nothing, which keeps the total at ten.
    button(280, true);
    // Pointer event 8 is a discrete vertical step of 1, giving dy -1. The test expects the axis
    // value 10 that follows to add no event of its own. The value 15 gives -1.5 (one step per 10
    // units, sign reversed), and the horizontal 5 gives a positive dx.
    f.event(wls.pointer, 8, {argUint(0), argInt(1)});
    f.event(wls.pointer, 4, {argUint(0), argUint(0), argFixed(10)});
    f.event(wls.pointer, 4, {argUint(0), argUint(0), argFixed(15)});
    f.event(wls.pointer, 4, {argUint(0), argUint(1), argFixed(5)});
    // Leave (event 1) ends the batch with weMouseLeave.
    f.event(wls.pointer, 1, {argUint(0), argObject(w->surface)});
    auto e = take();
    ASSERT_EQ(e.size(), 10u);
    EXPECT_EQ(e[0].kind, weMouseMove);
    EXPECT_EQ(e[0].x, 20);
    EXPECT_EQ(e[0].y, 40);
    const std::pair<uint8_t, MouseButton> buttons[] = {{weMouseDown, mouseLeft}, {weMouseDown, mouseRight},
        {weMouseUp, mouseMiddle}, {weMouseDown, mouseBack}, {weMouseDown, mouseForward}};
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(e[1 + i].kind, buttons[i].first);
        EXPECT_EQ(e[1 + i].button, buttons[i].second);
    }
    EXPECT_EQ(e[6].dy, -1);
    EXPECT_EQ(e[7].dy, -1.5);
    EXPECT_GT(e[8].dx, 0);
    EXPECT_EQ(e[9].kind, weMouseLeave);
}

TEST_F(InputFixture, lostCapabilitiesAreReleasedBySeatVersion)
{
    FakeProxy* pointer = reinterpret_cast<FakeProxy*>(wls.pointer);
    // Capabilities 0 removes every device. A version-5 seat has release requests, so each device
    // is released and its proxy destroyed.
    f.event(wls.seat, 0, {argUint(0)});
    EXPECT_EQ(f.requestsNamed("wl_pointer", "release").size(), 1u);
    EXPECT_EQ(f.requestsNamed("wl_keyboard", "release").size(), 1u);
    EXPECT_EQ(f.requestsNamed("wl_touch", "release").size(), 1u);
    EXPECT_TRUE(pointer->destroyed);
    // A seat below version 3 has no release requests.
    f.event(wls.seat, 0, {argUint(7)});
    // The version is set after the devices are recreated, so it is the value read at removal time
    // that decides.
    wls.seatVersion = 2;
    f.clearRequests();
    FakeProxy* keyboard = reinterpret_cast<FakeProxy*>(wls.keyboard);
    f.event(wls.seat, 0, {argUint(0)});
    EXPECT_TRUE(f.requestsNamed("wl_keyboard", "release").empty());
    EXPECT_TRUE(keyboard->destroyed);
}

TEST_F(InputFixture, touchReachesTheRecogniserInBufferPixels)
{
    // Scale 1.5 turns the touch at 10, 20 into 15, 30 in buffer pixels.
    w->scale = 1.5;
    f.event(wls.touch, 0, {argUint(5), argUint(0), argObject(w->surface), argInt(1), argFixed(10), argFixed(20)});
    f.event(wls.touch, 1, {argUint(6), argUint(0), argInt(1)});
    WindowEvent focus;
    focus.kind = weFocusIn;
    // An event queued by hand shows that polling returns queued events ahead of what the
    // recogniser produces.
    w->queue.events.push_back(focus);
    // The recogniser reads time from the clock seam, so the clock moves on before each poll.
    clock += 0.05;
    auto e = pollWlEvents(*w);
    ASSERT_GE(e.size(), 2u);
    EXPECT_EQ(e[0].kind, weFocusIn);  // dispatched events first
    EXPECT_EQ(e[1].kind, weMouseMove);
    EXPECT_EQ(e[1].x, 15);
    EXPECT_EQ(e[1].y, 30);
    EXPECT_EQ(e[1].fromTouch, 1);
    // A drag cancelled midway gets its button release.
    f.event(wls.touch, 0, {argUint(7), argUint(0), argObject(w->surface), argInt(2), argFixed(10), argFixed(20)});
    // Five 20 px steps, polled 50 ms apart, move finger 2 100 px to the right before the cancel.
    for (int i = 1; i <= 5; ++i) {
        clock += 0.05;
        f.event(wls.touch, 2, {argUint(0), argInt(2), argFixed(10 + 20 * i), argFixed(20)});
        pollWlEvents(*w);
    }
    // Touch event 4 is cancel. It drops every tracked finger, and the next poll still releases the
    // left button the drag held down.
    f.event(wls.touch, 4, {});
    EXPECT_TRUE(wls.touchMap.empty());
    clock += 0.05;
    auto after = pollWlEvents(*w);
    bool released = false;
    for (const WindowEvent& x : after)
        released |= x.kind == weMouseUp && x.button == mouseLeft;
    EXPECT_TRUE(released);
}

TEST_F(InputFixture, keyRepeatAndItsStall)
{
    wls.keymap = reinterpret_cast<xkb_keymap*>(&f);
    wls.xkbState = reinterpret_cast<xkb_state*>(&f);
    // Repeat info says 25 per second after 600 ms, so repeats fall 0.04 s apart.
    f.event(wls.keyboard, 5, {argInt(25), argInt(600)});
    f.event(wls.keyboard, 1, {argUint(1), argObject(w->surface), {}});
    // Key 30 is pressed (state 1). The batch holds the enter's event first, then the key and its
    // text.
    f.event(wls.keyboard, 3, {argUint(2), argUint(0), argUint(30), argUint(1)});
    auto e = take();
    ASSERT_EQ(e.size(), 3u);
    EXPECT_EQ(e[1].kind, weKeyDown);
    EXPECT_EQ(e[1].key, keyA);
    EXPECT_EQ(e[2].codepoint, 'a');
    // 0.59 s is short of the 0.6 s delay. Adding 0.02 passes it and gives one repeat, as a key
    // event plus a text event.
    clock += 0.59;
    EXPECT_TRUE(pollWlEvents(*w).empty());
    clock += 0.02;
    auto first = pollWlEvents(*w);
    ASSERT_EQ(first.size(), 2u);
    EXPECT_EQ(first[0].repeat, 1);
    // After a 2 s stall, 25 per second would owe about 50 repeats, but only 8 come. The schedule
    // then restarts from the present: 0.03 s later nothing is due, and at 0.05 s one is.
    clock += 2;
    auto stalled = pollWlEvents(*w);
    EXPECT_EQ(stalled.size(), 16u);  // 8 repeats, each with its text
    clock += 0.03;
    EXPECT_EQ(pollWlEvents(*w).size(), 0u);  // the next one is a full step away
    clock += 0.02;
    EXPECT_EQ(pollWlEvents(*w).size(), 2u);
    // Release (state 0) stops repeating, so a second later only the key-up comes.
    f.event(wls.keyboard, 3, {argUint(3), argUint(0), argUint(30), argUint(0)});
    clock += 1;
    auto up = pollWlEvents(*w);
    ASSERT_EQ(up.size(), 1u);
    EXPECT_EQ(up[0].kind, weKeyUp);
    // The keymap and state are shared, so they are cleared for later tests.
    wls.keymap = nullptr;
    wls.xkbState = nullptr;
}

}  // namespace
}  // namespace qm::test
