// The Wayland back end against recording fakes of the client library, EGL
// and wayland-cursor: what no headless compositor offers on demand.
#include "wl_fake.h"

#include "core/errors.h"
#include "core/ui_wake.h"
#include "platform/wayland/wl_protocols.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <new>
#include <thread>

namespace qm::test {
namespace {

// The interface names and versions the fake registry announces. Each test's fake starts from
// these.
std::vector<FakeGlobal> standardGlobals()
{
    return {{"wl_compositor", 4}, {"wl_subcompositor", 1}, {"wl_shm", 1}, {"xdg_wm_base", 6}, {"wl_seat", 5},
        {"wl_output", 2}, {"wl_data_device_manager", 3}};
}

struct WaylandFixture : ::testing::Test {
    FakeWayland f;
    WaylandFixture() { f.globals = standardGlobals(); }

    // Clears the request log after creation, so tests count only the requests made afterwards.
    WlWindowRef open(int32_t w = 800, int32_t h = 600)
    {
        WlWindowRef win = createWlWindow("Demo", w, h, false);
        f.clearRequests();
        return win;
    }
    // Filters the window's queue by kind without removing anything.
    std::vector<WindowEvent> kinds(WlWindow& w, WindowEventKind kind)
    {
        std::vector<WindowEvent> out;
        for (const WindowEvent& e : w.queue.events)
            if (e.kind == kind)
                out.push_back(e);
        return out;
    }
};

// Uses a fresh fake on each call so every load starts over, and returns the message kept in
// wl.loadError.
std::string loadFailure(const std::function<void(FakeWayland&)>& setup)
{
    FakeWayland f;
    setup(f);
    EXPECT_FALSE(loadWaylandLibraries());
    return wl.loadError;
}

TEST(WaylandLoading, reportsTheFirstMissingPiece)
{
    // Missing libraries and missing symbols are each reported by name, in their own message form.
    EXPECT_EQ(loadFailure([](FakeWayland& f) { f.missingLibraries = {"libwayland-client.so.0"}; }),
        "libwayland-client.so.0 not found");
    EXPECT_EQ(loadFailure([](FakeWayland& f) { f.missingSymbols = {"wl_data_offer_interface"}; }),
        "missing wl_data_offer_interface");
    EXPECT_EQ(
        loadFailure([](FakeWayland& f) { f.missingSymbols = {"eglGetProcAddress"}; }), "missing eglGetProcAddress");
    EXPECT_EQ(
        loadFailure([](FakeWayland& f) { f.missingLibraries = {"libxkbcommon.so.0"}; }), "libxkbcommon.so.0 not found");
}

TEST(WaylandLoading, optionalPartsMayBeMissing)
{
    FakeWayland f;
    // Compose support and the cursor library are optional. Loading succeeds, both are reported
    // absent, and the protocol interfaces are still set up.
    f.missingSymbols = {"xkb_compose_state_feed"};
    f.missingLibraries = {"libwayland-cursor.so.0"};
    ASSERT_TRUE(loadWaylandLibraries());
    EXPECT_FALSE(wl.hasCompose());
    EXPECT_FALSE(wl.hasCursorLibrary());
    EXPECT_NE(wlp.xdg_toplevel, nullptr);
}

TEST(WaylandLoading, aFailureIsKeptAndRaisedByWindowCreation)
{
    FakeWayland f;
    f.missingLibraries = {"libwayland-client.so.0"};
    // The failure is kept: making the library available does not let a second load succeed.
    EXPECT_FALSE(loadWaylandLibraries());
    f.missingLibraries.clear();
    EXPECT_FALSE(loadWaylandLibraries());  // not retried
    EXPECT_EQ(wl.loadError, "libwayland-client.so.0 not found");
    // Window creation raises the kept message as an OSError.
    try {
        createWlWindow("x", 10, 10, false);
        FAIL();
    } catch (const OSError& e) {
        EXPECT_STREQ(e.what(), "libwayland-client.so.0 not found");
    }
}

TEST(WaylandConnecting, failuresAndTheirMessages)
{
    // Each case breaks one step of connecting. A missing wl_shm is reported with the same message
    // as a missing xdg_wm_base.
    struct Case {
        std::function<void(FakeWayland&)> setup;
        const char* message;
    } cases[] = {
        {[](FakeWayland& f) { f.connectFails = true; }, "cannot connect to the Wayland compositor"},
        {[](FakeWayland& f) { std::erase_if(f.globals, [](auto& g) { return g.iface == "xdg_wm_base"; }); },
            "the compositor has no xdg-shell"},
        {[](FakeWayland& f) { std::erase_if(f.globals, [](auto& g) { return g.iface == "wl_shm"; }); },
            "the compositor has no xdg-shell"},
        {[](FakeWayland& f) { f.eglConfigs.clear(); }, "no suitable EGL config"},
        {[](FakeWayland& f) { f.autoConfigure = false; }, "The Wayland compositor did not configure the window"},
    };
    for (const Case& c : cases) {
        FakeWayland f;
        f.globals = standardGlobals();
        c.setup(f);
        try {
            createWlWindow("x", 100, 100, false);
            ADD_FAILURE() << c.message;
        } catch (const OSError& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
        // Nothing stays open for the fall-back.
        EXPECT_EQ(wls.display, nullptr) << c.message;
        EXPECT_TRUE(wls.windows.empty());
        if (!f.connectFails) {
            // Whenever a connection was made, it is disconnected exactly once and every proxy
            // except the display (object id 1) is destroyed.
            EXPECT_EQ(std::count(f.calls.begin(), f.calls.end(), "wl_display_disconnect"), 1) << c.message;
            for (auto& p : f.proxies) {
                if (p->iface && p->id != 1) {
                    EXPECT_TRUE(p->destroyed) << c.message << " " << p->name();
                }
            }
        }
        if (!f.autoConfigure) {
            // With no configure ever sent, creation gives up after a bounded wait: the fake counts
            // 2 round trips plus 50 more.
            EXPECT_EQ(f.roundtrips, 2 + 50);
        }
    }
}

// A connection or a context that found no memory says memory, which the
// start turns into the one line, rather than a missing compositor or OpenGL
// and a fall-back to X11; the same failures for other reasons stay as they were.
TEST(WaylandConnecting, aConnectionOrContextWithoutMemoryRaisesMemory)
{
    struct Case {
        bool connectFails, contextFails;
        int failureErrno;
        bool memory;
    } cases[] = {
        {true, false, ENOMEM, true},
        {false, true, ENOMEM, true},
        {true, false, ECONNREFUSED, false},
        {false, true, 0, false},
    };
    for (const Case& c : cases) {
        FakeWayland f;
        f.globals = standardGlobals();
        f.connectFails = c.connectFails;
        f.contextFails = c.contextFails;
        f.failureErrno = c.failureErrno;
        bool memory = false, other = false;
        try {
            createWlWindow("x", 100, 100, false);
        } catch (const std::bad_alloc&) {
            memory = true;
        } catch (const OSError&) {
            other = true;
        }
        EXPECT_EQ(memory, c.memory) << c.connectFails << " " << c.failureErrno;
        EXPECT_EQ(other, !c.memory) << c.connectFails << " " << c.failureErrno;
        EXPECT_EQ(wls.display, nullptr);
    }
}

TEST(WaylandConnecting, prefersAnExactEightBitConfig)
{
    // Traced: an exact 8-8-8 config with no alpha wins (index 3). Without one, a config with no
    // alpha beats 8-bit with alpha (index 1). With no alpha-free config, index 0 is taken, which
    // is both the 8-bit one and the first.
    EXPECT_EQ(pickEglConfig({{10, 10, 10, 2}, {10, 10, 10, 0}, {8, 8, 8, 8}, {8, 8, 8, 0}}), 3u);
    EXPECT_EQ(pickEglConfig({{10, 10, 10, 2}, {10, 10, 10, 0}, {8, 8, 8, 8}}), 1u);
    EXPECT_EQ(pickEglConfig({{8, 8, 8, 8}, {10, 10, 10, 2}}), 0u);
}

TEST_F(WaylandFixture, createsAToplevelWithItsRequests)
{
    // The configure gives 800 by 634 for the whole window. The content is 600 high because the
    // title bar takes 34.
    f.configureWidth = 800;
    f.configureHeight = 634;
    // The last argument asks for a maximised window, hence the set_maximized below.
    WlWindowRef w = createWlWindow("Demo", 640, 400, true);
    EXPECT_EQ(f.requestsNamed("xdg_toplevel", "set_title")[0].args[0].s, "Demo");
    EXPECT_EQ(f.requestsNamed("xdg_toplevel", "set_app_id")[0].args[0].s, "quenmrk");
    EXPECT_EQ(f.requestsNamed("xdg_toplevel", "set_min_size")[0].args[0].i, 360);
    EXPECT_EQ(f.requestsNamed("xdg_toplevel", "set_maximized").size(), 1u);
    EXPECT_TRUE(w->clientDecorations);
    EXPECT_EQ(w->width, 800);
    EXPECT_EQ(w->height, 600);  // 634 less the title bar
    // The geometry is x, y, width, height, and it starts 34 px above the content to take in the
    // title bar.
    auto geometry = f.requestsNamed("xdg_surface", "set_window_geometry").back().args;
    EXPECT_EQ(geometry[1].i, -34);
    EXPECT_EQ(geometry[3].i, 634);
    EXPECT_TRUE(w->queue.events.empty());
    // Five subsurfaces are made: the title bar and four borders.
    EXPECT_EQ(f.requestsNamed("wl_subcompositor", "get_subsurface").size(), 5u);
    EXPECT_EQ(f.requestsNamed("wl_data_device_manager", "get_data_device").size(), 1u);
    EXPECT_EQ(f.calls[std::find(f.calls.begin(), f.calls.end(), "eglCreateContext 1") - f.calls.begin()],
        "eglCreateContext 1");
}

TEST_F(WaylandFixture, zeroConfigureIsLimitedByTheBounds)
{
    // A 0 by 0 configure lets the client choose its size. The requested 1200 by 800 is cut to the
    // 1000 by 700 bounds, less 34 for the title bar, giving 1000 by 666.
    f.boundsWidth = 1000;
    f.boundsHeight = 700;
    WlWindowRef w = open(1200, 800);
    EXPECT_EQ(w->width, 1000);
    EXPECT_EQ(w->height, 666);
    EXPECT_EQ(f.eglWindowSizes.front(), (std::pair<int32_t, int32_t>{1000, 666}));
}

TEST_F(WaylandFixture, serverSideDecorationsDrawNothing)
{
    // Mode 2 is server_side in xdg-decoration. The window then makes no subsurfaces and keeps the
    // requested height.
    f.globals.push_back({"zxdg_decoration_manager_v1", 1});
    f.decorationMode = 2;
    WlWindowRef w = createWlWindow("Demo", 640, 400, false);
    EXPECT_FALSE(w->clientDecorations);
    EXPECT_EQ(f.requestsNamed("zxdg_toplevel_decoration_v1", "set_mode")[0].args[0].u, 2u);
    EXPECT_TRUE(f.requestsNamed("wl_subcompositor", "get_subsurface").empty());
    EXPECT_EQ(w->height, 400);
    // The compositor changes its mind: the frame comes, the content keeps its size.
    f.event(w->decoration, 0, {argUint(1)});
    EXPECT_TRUE(w->clientDecorations);
    EXPECT_EQ(f.requestsNamed("wl_subcompositor", "get_subsurface").size(), 5u);
}

TEST_F(WaylandFixture, suspendAndResumeResize)
{
    WlWindowRef w = open(640, 400);
    // State 9 (suspended) reports a 0 by 0 resize, and state 4 (activated) restores the previous
    // 640 by 400. Each configure is acknowledged.
    f.configure(*w, 0, 0, {9});
    auto r = kinds(*w, weResize);
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].width, 0);
    EXPECT_EQ(r[0].height, 0);
    w->queue.events.clear();
    f.configure(*w, 0, 0, {4});
    r = kinds(*w, weResize);
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].width, 640);
    EXPECT_EQ(r[0].height, 400);
    EXPECT_EQ(f.requestsNamed("xdg_surface", "ack_configure").size(), 2u);
}

TEST_F(WaylandFixture, closeEventQueuesAClose)
{
    WlWindowRef w = open();
    // Toplevel event 1 is close.
    f.event(w->toplevel, 1, {});
    EXPECT_TRUE(w->closeRequested);
    ASSERT_EQ(w->queue.events.size(), 1u);
    EXPECT_EQ(w->queue.events[0].kind, weClose);
}

TEST_F(WaylandFixture, fractionalScaleUsesTheViewport)
{
    f.globals.push_back({"wp_viewporter", 1});
    f.globals.push_back({"wp_fractional_scale_manager_v1", 1});
    WlWindowRef w = open(641, 401);
    ASSERT_NE(w->fractionalScale, nullptr);
    // preferred_scale is given in 120ths, so 180 means 1.5.
    f.event(w->fractionalScale, 0, {argUint(180)});
    EXPECT_EQ(w->scale, 1.5);
    auto scale = kinds(*w, weScaleChanged);
    ASSERT_EQ(scale.size(), 1u);
    EXPECT_EQ(scale[0].scale, 1.5);
    auto resize = kinds(*w, weResize);
    ASSERT_EQ(resize.size(), 1u);
    EXPECT_EQ(resize[0].width, 962);   // round(961.5)
    EXPECT_EQ(resize[0].height, 602);  // round(601.5)
    EXPECT_EQ(f.eglWindowSizes.back(), (std::pair<int32_t, int32_t>{962, 602}));
    // The viewport keeps the logical size while the buffer is 962 by 602.
    auto dest = f.requestsNamed("wp_viewport", "set_destination").back().args;
    EXPECT_EQ(dest[0].i, 641);
    EXPECT_EQ(dest[1].i, 401);
    EXPECT_TRUE(f.requestsNamed("wl_surface", "set_buffer_scale").size() <= 5u);  // decorations only
    // Decorations draw at whole scales, rounding 1.5 up to 2.
    EXPECT_EQ(w->decorationScale, 2);
}

TEST_F(WaylandFixture, noViewporterNoFractionalObject)
{
    // Without wp_viewporter, no fractional-scale object is made even though the manager exists.
    f.globals.push_back({"wp_fractional_scale_manager_v1", 1});
    WlWindowRef w = open();
    EXPECT_EQ(w->fractionalScale, nullptr);
    EXPECT_TRUE(f.all("wp_fractional_scale_v1").empty());
}

TEST_F(WaylandFixture, outputScales)
{
    // Adding a second output gives two in total.
    f.globals.push_back({"wl_output", 2});
    WlWindowRef w = open();
    ASSERT_EQ(wls.outputs.size(), 2u);
    // Output event 3 is scale.
    f.event(wls.outputs[0].proxy, 3, {argInt(2)});
    f.event(wls.outputs[1].proxy, 3, {argInt(3)});
    EXPECT_EQ(w->scale, 3);  // on no known output: the largest
    // Surface event 0 (enter) puts the window on the first output. Its scale of 2 then applies and
    // is sent as the buffer scale.
    f.event(w->surface, 0, {argObject(wls.outputs[0].proxy)});
    EXPECT_EQ(w->scale, 2);
    EXPECT_EQ(f.requestsNamed("wl_surface", "set_buffer_scale").back().args[0].i, 2);
    // The output goes away: the window is on none, and none is left.
    f.event(wls.registry, 1, {argUint(6)});
    f.event(wls.registry, 1, {argUint(8)});
    EXPECT_TRUE(wls.outputs.empty());
    EXPECT_EQ(w->scale, 1);
}

TEST_F(WaylandFixture, aFailingHandlerLeavesTheConnectionUsable)
{
    WlWindowRef w = open();
    int calls = 0;
    // The seam runs before each event handler, and the first output event throws a ValueError.
    wlTestSeams.beforeEvent = [&](uint8_t kind, uint32_t) {
        if (kind == okOutput && calls++ == 0)
            throw ValueError("broken");
    };
    // The throwing event changes nothing, and the connection still delivers the next one.
    f.event(wls.outputs[0].proxy, 3, {argInt(2)});
    EXPECT_EQ(w->scale, 1);
    f.event(wls.outputs[0].proxy, 3, {argInt(2)});
    EXPECT_EQ(w->scale, 2);
    // An internal error waits until the library's call has returned.
    wlTestSeams.beforeEvent = [](uint8_t kind, uint32_t) {
        if (kind == okOutput)
            throw std::logic_error("internal");
    };
    // Queued actions run during the wait. The first event's logic_error is held while dispatch
    // goes on, so the second action clears the seam, and the error is thrown only once the library
    // call returns.
    f.queued.push_back([&] { f.event(wls.outputs[0].proxy, 3, {argInt(3)}); });
    f.queued.push_back([&] { wlTestSeams.beforeEvent = {}; });
    EXPECT_THROW(waitWaylandEvents(0), std::logic_error);
    // The connection keeps working after the error has been rethrown.
    f.queued.push_back([&] { f.event(wls.outputs[0].proxy, 3, {argInt(3)}); });
    waitWaylandEvents(0);
    EXPECT_EQ(w->scale, 3);
}

TEST_F(WaylandFixture, aLostConnectionIsReportedOnce)
{
    WlWindowRef w = open();
    // A nonzero display error makes the connection count as lost.
    f.displayError = 32;
    ::testing::internal::CaptureStderr();
    waitWaylandEvents(0);
    // Two waits produce only one message.
    waitWaylandEvents(0);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
        "Quenmark: the connection to the Wayland compositor was lost (error 32)\n");
    EXPECT_TRUE(w->closeRequested);
    f.displayError = 0;
    // Closing the last window disconnects and clears the lost flag.
    closeWlWindow(*w);
    EXPECT_EQ(wls.display, nullptr);
    EXPECT_FALSE(wls.connectionLost);
    // A new connection starts clean.
    WlWindowRef again = open();
    EXPECT_FALSE(again->closeRequested);
    EXPECT_EQ(wls.windows.size(), 1u);
}

TEST_F(WaylandFixture, closingReleasesEverything)
{
    WlWindowRef w = open();
    // A swap requests a frame callback, which closing must destroy as well.
    swapWlBuffers(*w);
    ASSERT_NE(w->frameCallback, nullptr);
    closeWlWindow(*w);
    for (auto& p : f.proxies) {
        // wl_buffer proxies and the display are left out of the check.
        if (p->iface && p->id != 1 && p->name() != "wl_buffer") {
            EXPECT_TRUE(p->destroyed) << p->name();
        }
    }
    // EGL is terminated exactly once, and no shm buffer stays mapped.
    EXPECT_EQ(std::count(f.calls.begin(), f.calls.end(), "eglTerminate"), 1);
    EXPECT_EQ(wls.display, nullptr);
    EXPECT_TRUE(wls.mappedBuffers.empty());
}

TEST_F(WaylandFixture, framesArePacedByCallbacks)
{
    WlWindowRef w = open();
    swapWlBuffers(*w);
    wl_proxy* first = w->frameCallback;
    ASSERT_NE(first, nullptr);
    // Queued for the next swap's wait is the compositor's done event, which lets that swap destroy
    // the callback and request a new one.
    f.queued.push_back([&] { f.event(first, 0, {argUint(0)}); });
    swapWlBuffers(*w);
    EXPECT_NE(w->frameCallback, first);
    EXPECT_TRUE(reinterpret_cast<FakeProxy*>(first)->destroyed);
    // No callback arrives: the wait gives up and asks for no second one.
    auto start = std::chrono::steady_clock::now();
    wl_proxy* second = w->frameCallback;
    swapWlBuffers(*w);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(45));
    EXPECT_EQ(w->frameCallback, second);
    EXPECT_EQ(std::count(f.calls.begin(), f.calls.end(), "eglSwapBuffers"), 3);
}

// The main loop's wait blocks on the connection only while nothing else is
// due: each case must end a wait of 20 s at once (the bound is generous;
// without the case's cause it would run the whole 20 s).
TEST_F(WaylandFixture, theLoopsWaitEndsForWhatIsDue)
{
    WlWindowRef w = open();
    // Creates the wake descriptor up front, so wakeUiThread from another thread has something to
    // signal.
    uiWakeFd();
    struct Case {
        const char* name;
        std::function<void()> arrange;
        bool woken;
    };
    std::thread waker;
    const Case cases[] = {
        {"events the window holds", [&] { w->queue.events.push_back(WindowEvent{}); }, false},
        {"a held key's next repeat",
            [&] {
                // A held key whose next repeat is due in 10 ms.
                wls.keyboardWindow = w;
                wls.repeatKey = 38;
                wls.repeatRate = 25;
                wls.nextRepeat = monotonicSeconds() + 0.01;
            },
            false},
        {"a finger down", [&] { touchDown(w->gestures, 1, 10, 10, monotonicSeconds()); }, false},
        {"a wake from another thread", [&] { waker = std::thread([] { wakeUiThread(); }); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.arrange();
        const auto start = std::chrono::steady_clock::now();
        // Only a wake from another thread returns true. The other cases end the wait early but
        // report false.
        EXPECT_EQ(waitWlEvents(*w, 20'000), c.woken);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
        if (waker.joinable())
            waker.join();
        // Each case's cause is undone so it cannot end the next case's wait.
        w->queue.events.clear();
        wls.keyboardWindow.reset();
        wls.repeatKey = 0;
        touchCancel(w->gestures);
        w->gestures = {};
    }
    // The wake was taken: a wait after it blocks again, up to its timeout.
    EXPECT_FALSE(waitWlEvents(*w, 1));
}

// Gives the window a pointer that entered with serial 7, and fixes the cursor theme and size
// through the environment.
struct CursorFixture : WaylandFixture {
    WlWindowRef w;
    void SetUp() override
    {
        w = open();
        wls.pointer =
            reinterpret_cast<wl_proxy*>(f.newProxy(static_cast<const wl_interface*>(wl.wl_pointer_interface), 5));
        wls.pointerEnterSerial = 7;
        wls.hasPointerEnterSerial = true;
        wls.pointerWindow = w;
        setenv("XCURSOR_THEME", "test", 1);
        setenv("XCURSOR_SIZE", "24", 1);
    }
    void TearDown() override
    {
        unsetenv("XCURSOR_THEME");
        unsetenv("XCURSOR_SIZE");
        // wls is shared, so the pointer is unset for later tests.
        wls.pointer = nullptr;
    }
};

TEST_F(CursorFixture, shapesWithCursorShape)
{
    wls.cursorShapeDevice = reinterpret_cast<wl_proxy*>(f.newProxy(wlp.wp_cursor_shape_device_v1, 1));
    // These are the cursor-shape-v1 shape values, and every set_shape carries the enter serial 7.
    const std::pair<CursorKind, uint32_t> table[] = {{curArrow, 1}, {curIBeam, 9}, {curCrosshair, 8}, {curHand, 4},
        {curSizeWE, 26}, {curSizeNS, 27}, {curSizeAll, 13}, {curSizeNWSE, 29}, {curSizeNESW, 28}, {curWait, 6}};
    for (auto [kind, shape] : table) {
        f.clearRequests();
        applyPointerCursor(kind);
        auto r = f.requestsNamed("wp_cursor_shape_device_v1", "set_shape");
        ASSERT_EQ(r.size(), 1u) << int(kind);
        EXPECT_EQ(r[0].args[0].u, 7u);
        EXPECT_EQ(r[0].args[1].u, shape) << int(kind);
    }
    f.clearRequests();
    // curNone sends no shape. It hides the cursor with set_cursor and a null surface instead.
    applyPointerCursor(curNone);
    EXPECT_TRUE(f.requestsNamed("wp_cursor_shape_device_v1", "set_shape").empty());
    auto hide = f.requestsNamed("wl_pointer", "set_cursor");
    ASSERT_EQ(hide.size(), 1u);
    EXPECT_TRUE(hide[0].args[1].null);
    wls.cursorShapeDevice = nullptr;
}

TEST_F(CursorFixture, themedCursorFollowsTheScale)
{
    // Scale 1.5 loads the theme at 24 × 2 = 48 and sets buffer scale 2.
    w->scale = 1.5;
    applyPointerCursor(curIBeam);
    ASSERT_EQ(f.themeSizes, std::vector<int32_t>{48});
    EXPECT_EQ(f.requestsNamed("wl_surface", "set_buffer_scale").back().args[0].i, 2);
    auto damage = f.requestsNamed("wl_surface", "damage").back().args;
    // Damage is in surface units, so the image at scale 2 gives 12.
    EXPECT_EQ(damage[2].i, 12);
    auto set = f.requestsNamed("wl_pointer", "set_cursor").back().args;
    EXPECT_EQ(set[2].i, 2);  // hotspot 4 / 2
    // The same scale keeps the theme; an odd-sized image is not scaled.
    f.clearRequests();
    // A 25 px image cannot be halved evenly, so it is shown at buffer scale 1 and full size.
    f.cursorImageSize = 25;
    applyPointerCursor(curArrow);
    // An unchanged scale reuses the loaded theme, so there is no second load.
    EXPECT_EQ(f.themeSizes.size(), 1u);
    EXPECT_EQ(f.requestsNamed("wl_surface", "set_buffer_scale").back().args[0].i, 1);
    EXPECT_EQ(f.requestsNamed("wl_surface", "damage").back().args[2].i, 25);
    w->scale = 1;
    // Back at scale 1, the theme is loaded again at 24.
    applyPointerCursor(curArrow);
    EXPECT_EQ(f.themeSizes, (std::vector<int32_t>{48, 24}));
}

TEST_F(CursorFixture, settingsFromTheEnvironment)
{
    unsetenv("XCURSOR_SIZE");
    std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
    // PATH points nowhere for the read and is restored right after. The theme comes from
    // XCURSOR_THEME, and the size is 24 with XCURSOR_SIZE unset.
    setenv("PATH", "/nonexistent", 1);
    CursorSettings s = readCursorSettings();
    setenv("PATH", path.c_str(), 1);
    EXPECT_EQ(s.theme, "test");
    EXPECT_EQ(s.size, 24);
}

TEST_F(WaylandFixture, ownClipboardNeedsNoPipe)
{
    open();
    wls.lastInputSerial = 55;
    // Sets a selection with the last input serial, offering five types from UTF-8 text down to
    // STRING.
    setWlClipboardText("hello");
    auto offers = f.requestsNamed("wl_data_source", "offer");
    ASSERT_EQ(offers.size(), 5u);
    EXPECT_EQ(offers[0].args[0].s, "text/plain;charset=utf-8");
    EXPECT_EQ(offers[4].args[0].s, "STRING");
    auto sel = f.requestsNamed("wl_data_device", "set_selection");
    ASSERT_EQ(sel.size(), 1u);
    EXPECT_EQ(sel[0].args[1].u, 55u);
    // The text is read back from this client's own source, without asking for it through a pipe.
    EXPECT_EQ(getWlClipboardText(), "hello");
    EXPECT_TRUE(f.requestsNamed("wl_data_offer", "receive").empty());
    // Another client asks for it.
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    // Data source event 1 is send: the text is written to the given descriptor, and the test reads
    // its 5 bytes.
    f.event(wls.ownSource, 1, {argString("STRING"), argFd(fds[1])});
    char buffer[16] = {};
    EXPECT_EQ(read(fds[0], buffer, sizeof buffer), 5);
    EXPECT_EQ(std::string(buffer), "hello");
    close(fds[0]);
    // Cancelled: the next read goes to the selection (none here).
    f.event(wls.ownSource, 2, {});
    EXPECT_EQ(wls.ownSource, nullptr);
    EXPECT_EQ(getWlClipboardText(), "");
}

TEST_F(WaylandFixture, pasteFromAnotherClient)
{
    open();
    // The payloads differ per type, so the test can tell which type was read.
    f.offerPayloads = {{"text/plain;charset=utf-8", "utf8"}, {"STRING", "latin"}};
    FakeProxy* o = f.offer({"STRING", "text/plain;charset=utf-8"});
    // Data device event 5 is selection. UTF-8 text is chosen even though STRING is listed first.
    f.event(wls.dataDevice, 5, {arg(o)});
    EXPECT_EQ(getWlClipboardText(), "utf8");
    FakeProxy* image = f.offer({"image/png"});
    // A new selection destroys the previous offer. An image-only offer gives empty text without
    // any receive.
    f.event(wls.dataDevice, 5, {arg(image)});
    EXPECT_TRUE(o->destroyed);
    f.clearRequests();
    EXPECT_EQ(getWlClipboardText(), "");
    EXPECT_TRUE(f.requestsNamed("wl_data_offer", "receive").empty());
    // 3 MiB with a changed letter every 997 bytes, so a short or misordered read would not compare
    // equal.
    std::string big(3 * 1024 * 1024, 'x');
    for (size_t i = 0; i < big.size(); i += 997)
        big[i] = char('a' + i % 26);
    f.offerPayloads = {{"text/plain", big}};
    FakeProxy* large = f.offer({"text/plain"});
    f.event(wls.dataDevice, 5, {arg(large)});
    EXPECT_EQ(getWlClipboardText(), big);
}

TEST(WaylandPipes, aReaderThatNeverReadsStopsTheWrite)
{
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    auto start = std::chrono::steady_clock::now();
    // 3 MiB is more than the pipe holds. With nobody reading, the write stops after about 2 s,
    // bounded here between 1.9 s and 10 s.
    writeAllToFd(fds[1], std::string(3 * 1024 * 1024, 'x'));
    auto took = std::chrono::steady_clock::now() - start;
    EXPECT_GE(took, std::chrono::milliseconds(1900));
    EXPECT_LT(took, std::chrono::seconds(10));
    close(fds[0]);
    close(fds[1]);
}

TEST_F(WaylandFixture, dropsOfFiles)
{
    WlWindowRef w = open();
    w->scale = 2;
    f.offerPayloads = {{"text/uri-list", "file:///tmp/a.ofx\r\nfile:///tmp/b%20c.qfx\r\n"}};
    FakeProxy* o = f.offer({"text/uri-list", "text/plain"});
    // Data device event 1 is enter with serial 9. The URI list is accepted and an action is set.
    f.event(wls.dataDevice, 1, {argUint(9), argObject(w->surface), argFixed(10), argFixed(20), arg(o)});
    auto accept = f.requestsNamed("wl_data_offer", "accept");
    ASSERT_EQ(accept.size(), 1u);
    EXPECT_EQ(accept[0].args[0].u, 9u);
    EXPECT_EQ(accept[0].args[1].s, "text/uri-list");
    EXPECT_EQ(f.requestsNamed("wl_data_offer", "set_actions").size(), 1u);
    // Motion (event 3) to 12.5, 30 at scale 2 gives a drop position of 25, 60. The drop itself is
    // event 4.
    f.event(wls.dataDevice, 3, {argUint(0), argFixed(12.5), argFixed(30)});
    f.event(wls.dataDevice, 4, {});
    auto drops = kinds(*w, weFileDrop);
    ASSERT_EQ(drops.size(), 2u);
    EXPECT_EQ(drops[0].text, "/tmp/a.ofx");
    EXPECT_EQ(drops[1].text, "/tmp/b c.qfx");
    for (const WindowEvent& e : drops) {
        EXPECT_EQ(e.x, 25);
        EXPECT_EQ(e.y, 60);
    }
    // After the drop, the offer is finished and destroyed.
    EXPECT_EQ(f.requestsNamed("wl_data_offer", "finish").size(), 1u);
    EXPECT_TRUE(o->destroyed);

    f.clearRequests();
    w->queue.events.clear();
    FakeProxy* text = f.offer({"text/plain"});
    // An offer with no URI list is accepted with a null type, which refuses it, and its drop
    // queues nothing.
    f.event(wls.dataDevice, 1, {argUint(10), argObject(w->surface), argFixed(1), argFixed(1), arg(text)});
    accept = f.requestsNamed("wl_data_offer", "accept");
    ASSERT_EQ(accept.size(), 1u);
    EXPECT_TRUE(accept[0].args[1].null);
    f.event(wls.dataDevice, 4, {});
    EXPECT_TRUE(w->queue.events.empty());
    EXPECT_TRUE(text->destroyed);
}

TEST_F(WaylandFixture, activationGoesThroughAToken)
{
    f.globals.push_back({"xdg_activation_v1", 1});
    WlWindowRef w = open();
    wls.lastInputSerial = 3;
    wls.hasInputSerial = true;
    // With a known input serial, activation asks for a token carrying that serial and commits it.
    activateWlWindow(*w);
    FakeProxy* token = f.last("xdg_activation_token_v1");
    ASSERT_NE(token, nullptr);
    EXPECT_EQ(f.requestsNamed("xdg_activation_token_v1", "set_serial")[0].args[0].u, 3u);
    EXPECT_EQ(f.requestsNamed("xdg_activation_token_v1", "commit").size(), 1u);
    // Token event 0 (done) brings the token string. It is passed to activate, and the token object
    // is destroyed.
    f.event(token, 0, {argString("tok")});
    auto act = f.requestsNamed("xdg_activation_v1", "activate");
    ASSERT_EQ(act.size(), 1u);
    EXPECT_EQ(act[0].args[0].s, "tok");
    EXPECT_TRUE(token->destroyed);
    EXPECT_TRUE(wls.activationTokens.empty());
}

TEST_F(WaylandFixture, releasedBuffersAreUnmapped)
{
    WlWindowRef w = open();
    size_t before = wls.mappedBuffers.size();
    ASSERT_EQ(before, 5u);  // title bar and four borders
    wl_proxy* b = wls.mappedBuffers.begin()->first;
    // Buffer event 0 is release: the buffer is unmapped and destroyed.
    f.event(b, 0, {});
    EXPECT_EQ(wls.mappedBuffers.size(), before - 1);
    EXPECT_TRUE(reinterpret_cast<FakeProxy*>(b)->destroyed);
    // A maximised window hides its borders: no new buffer for them.
    f.clearRequests();
    // State 1 maximises the window. Only the title bar gets a new buffer, though all five surfaces
    // are attached.
    f.configure(*w, 900, 700, {1});
    EXPECT_EQ(f.requestsNamed("wl_shm_pool", "create_buffer").size(), 1u);
    EXPECT_EQ(f.requestsNamed("wl_surface", "attach").size(), 5u);
}

}  // namespace
}  // namespace qm::test
