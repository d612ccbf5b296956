// The connection, its globals, EGL, and the life of a window: creation with
// the wait for the first configure, configures, scale, presenting, closing.
#include "platform/wayland/wl_window.h"

#include "core/errors.h"
#include "platform/render/gl_entry_points.h"
#include "platform/wayland/wl_input.h"
#include "platform/wayland/wl_protocols.h"
#include "platform/wayland/wl_window_internal.h"
#include "platform/window_room.h"

#include <sys/mman.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <new>

namespace qm {

// Connection-wide state: the display, bound globals, windows and focus targets. Both
// connectWayland and disconnectWayland reset it to a default WaylandState, so after a disconnect
// nothing in it points at destroyed objects.
WaylandState wls;
// Unlike wls, this is never reset in this file. glLoaded stays true across reconnects, so GL entry
// points are loaded only once per process.
WaylandProcessState wlProcess;
// Hooks that tests set: a replacement clock and a callback run before each dispatched event. Both
// are empty by default.
WaylandTestSeams wlTestSeams;

// Uses steady_clock, which never goes backwards, so the deadlines in swapWlBuffers are unaffected
// by wall-clock changes. A test clock replaces it when one is set.
double monotonicSeconds()
{
    if (wlTestSeams.clock)
        return wlTestSeams.clock();
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

namespace {

// Passed as the platform to eglGetPlatformDisplayEXT in setUpEgl.
constexpr EGLint kPlatformWayland = 0x31D8;

// Drops every focus reference to a window that is going away. That covers pointer focus (resetting
// the part to the content), keyboard focus (zeroing repeatKey so key repeat stops), the drop
// target, and every touch point mapped to the window. Afterwards, later input events cannot reach
// a stale window.
void forgetWindowFocus(const WlWindowRef& w)
{
    if (wls.pointerWindow == w) {
        wls.pointerWindow.reset();
        wls.pointerPart = partContent;
    }
    if (wls.keyboardWindow == w) {
        wls.keyboardWindow.reset();
        wls.repeatKey = 0;
    }
    if (wls.dropWindow == w)
        wls.dropWindow.reset();
    // erase returns the iterator after the removed entry, so the loop only steps forward itself
    // when nothing was removed.
    for (auto it = wls.touchMap.begin(); it != wls.touchMap.end();)
        it = it->second == w ? wls.touchMap.erase(it) : std::next(it);
}

// Every object of the window, in the order the compositor expects them gone.
void destroyWindowObjects(WlWindow& w)
{
    // The context is unbound first so the EGL surface is not current when it is destroyed. All EGL
    // calls are skipped when there is no EGL display, as after a failed set-up.
    if (wls.eglDisplay) {
        wl.eglMakeCurrent(wls.eglDisplay, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        if (w.eglSurface)
            wl.eglDestroySurface(wls.eglDisplay, w.eglSurface);
    }
    // The EGL surface goes before the wl_egl_window it was created on, and both go before the
    // wl_surface underneath them.
    w.eglSurface = nullptr;
    if (w.eglWindow)
        wl.wl_egl_window_destroy(w.eglWindow);
    w.eglWindow = nullptr;
    if (w.frameCallback)
        wl.wl_proxy_destroy(w.frameCallback);
    w.frameCallback = nullptr;
    // Each decoration part loses its subsurface before its surface and is then reset to an empty
    // part.
    for (DecorationPart& p : w.parts) {
        sendDestructorRequest(p.subsurface, 0);
        sendDestructorRequest(p.surface, 0);
        p = DecorationPart{};
    }
    // Objects built on top of the surface go first; the wl_surface itself is destroyed last.
    sendDestructorRequest(w.decoration, 0);
    sendDestructorRequest(w.toplevel, 0);
    sendDestructorRequest(w.xdgSurface, 0);
    sendDestructorRequest(w.fractionalScale, 0);
    sendDestructorRequest(w.viewport, 0);
    sendDestructorRequest(w.surface, 0);
    // With every handle null, swapWlBuffers and redrawDecorations skip this window instead of
    // using destroyed objects.
    w.decoration = w.toplevel = w.xdgSurface = w.fractionalScale = w.viewport = w.surface = nullptr;
}

// Takes the window out of the list that event routing searches and clears its focus references.
// Its protocol objects are left for the caller to destroy.
void removeWindow(const WlWindowRef& w)
{
    auto it = std::find(wls.windows.begin(), wls.windows.end(), w);
    if (it != wls.windows.end())
        wls.windows.erase(it);
    forgetWindowFocus(w);
}

// Linear search over the open windows. Returns the first window whose fields satisfy match, or
// null, which the event handlers treat as an event for an unknown or closed window.
WlWindowRef windowWhere(auto match)
{
    for (const WlWindowRef& w : wls.windows)
        if (match(*w))
            return w;
    return nullptr;
}

// Opcode 0 announces a global as (name, interface string, version); opcode 1 withdraws one by
// name.
void handleRegistry(uint32_t opcode, const wl_argument* a)
{
    if (opcode == 0) {
        uint32_t name = a[0].u, version = a[2].u;
        // A null interface string becomes empty and matches no branch.
        std::string iface = a[1].s ? a[1].s : "";
        wl_proxy* r = wls.registry;
        // Each single-instance global is bound once; a repeated announcement is ignored by the
        // null checks. The version is the lowest of the library's, the advertised one and 6. For
        // example, a library at 6 and a compositor advertising 5 binds version 5.
        if (iface == "wl_compositor" && !wls.compositor) {
            wls.compositorVersion = std::min({uint32_t(wl.wl_compositor_interface->version), version, 6u});
            wls.compositor = bindGlobal(r, name, wl.wl_compositor_interface, wls.compositorVersion, okNone);
        } else if (iface == "wl_subcompositor" && !wls.subcompositor) {
            wls.subcompositor = bindGlobal(r, name, wl.wl_subcompositor_interface, 1, okNone);
        } else if (iface == "wl_shm" && !wls.shm) {
            wls.shm = bindGlobal(r, name, wl.wl_shm_interface, 1, okNone);
        } else if (iface == "xdg_wm_base" && !wls.wmBase) {
            // xdg_wm_base uses the generated protocol description and is capped only by 6. It gets
            // its own kind so that its events reach dispatchWaylandEvent as okWmBase.
            wls.wmBase = bindGlobal(r, name, wlp.xdg_wm_base, std::min(version, 6u), okWmBase);
        } else if (iface == "wl_seat" && !wls.seat) {
            wls.seatVersion = std::min({uint32_t(wl.wl_seat_interface->version), version, 5u});
            wls.seat = bindGlobal(r, name, wl.wl_seat_interface, wls.seatVersion, okSeat);
        } else if (iface == "wl_output") {
            wl_proxy* o = bindGlobal(r, name, wl.wl_output_interface, std::min(version, 2u), okOutput);
            if (o)
                wls.outputs.push_back({o, name, 1});
        } else if (iface == "wl_data_device_manager" && !wls.dataDeviceManager) {
            wls.dataDeviceManagerVersion = std::min(version, 3u);
            wls.dataDeviceManager =
                bindGlobal(r, name, wl.wl_data_device_manager_interface, wls.dataDeviceManagerVersion, okNone);
        } else {
            // Optional extensions, each bound once at version 1 when announced. Each stays null
            // when the compositor does not offer it.
            struct Optional {
                const char* name;
                wl_proxy** slot;
                const wl_interface* iface;
            };
            const Optional optional[] = {
                {"zxdg_decoration_manager_v1", &wls.decorationManager, wlp.zxdg_decoration_manager_v1},
                {"xdg_activation_v1", &wls.activation, wlp.xdg_activation_v1},
                {"wp_viewporter", &wls.viewporter, wlp.wp_viewporter},
                {"wp_fractional_scale_manager_v1", &wls.fractionalScaleManager, wlp.wp_fractional_scale_manager_v1},
                {"wp_cursor_shape_manager_v1", &wls.cursorShapeManager, wlp.wp_cursor_shape_manager_v1},
                {"zwp_idle_inhibit_manager_v1", &wls.idleInhibitManager, wlp.zwp_idle_inhibit_manager_v1},
            };
            for (const Optional& o : optional)
                if (iface == o.name && !*o.slot)
                    *o.slot = bindGlobal(r, name, o.iface, 1, okNone);
        }
    } else if (opcode == 1) {
        // Only output removals are handled. The output is dropped from every window's entered list
        // before its proxy is destroyed, and then scales are recomputed. The break after erase is
        // needed because the iterator is invalid afterwards.
        for (auto it = wls.outputs.begin(); it != wls.outputs.end(); ++it) {
            if (it->name != a[0].u)
                continue;
            for (const WlWindowRef& w : wls.windows)
                std::erase(w->enteredOutputs, it->proxy);
            wl.wl_proxy_destroy(it->proxy);
            wls.outputs.erase(it);
            rescaleWindows();
            break;
        }
    }
}

// The serial goes back to the compositor first. Then the states gathered by the preceding toplevel
// event are applied in one step.
void handleXdgSurfaceConfigure(WlWindow& w, uint32_t serial)
{
    sendRequest(w.xdgSurface, 4, {argUint(serial)});
    bool wasSuspended = w.suspended;
    // All flags are rebuilt from the pending list, so any state absent from this configure ends up
    // cleared.
    w.maximised = w.fullscreen = w.tiled = w.activated = w.suspended = false;
    for (uint32_t s : w.pendingStates) {
        if (s == 1)
            w.maximised = true;
        else if (s == 2)
            w.fullscreen = true;
        else if (s == 4)
            w.activated = true;
        else if (s >= 5 && s <= 8)
            w.tiled = true;
        else if (s == 9)
            w.suspended = true;
    }
    bool wasConfigured = w.configured;
    w.configured = true;
    // A zero in either dimension leaves the size to the client, so the current size stays. The
    // compositor's height includes the title bar drawn by the client: 800x634 with client
    // decorations (34) gives 800x600. The height never drops below 1.
    if (w.pendingWidth > 0 && w.pendingHeight > 0) {
        w.width = w.pendingWidth;
        w.height = std::max(1, w.pendingHeight - titleBarHeight(w));
    }
    // newWlWindow waits for the first configure, builds the EGL window and calls frameUpdate
    // itself, so only later configures redraw here.
    if (!wasConfigured)
        return;
    frameUpdate(w);
    // Entering or leaving the suspended state is reported as a resize: 0x0 while suspended, and
    // the buffer size when resumed.
    if (w.suspended != wasSuspended) {
        WindowEvent e;
        e.kind = weResize;
        e.width = w.suspended ? 0 : w.bufferWidth;
        e.height = w.suspended ? 0 : w.bufferHeight;
        w.queue.events.push_back(e);
    }
}

// Opcode 0 only stores the proposed size and states; they take effect in the xdg_surface configure
// that follows. Opcode 1 marks a close request and queues weClose. Opcode 2 stores the bounds that
// newWlWindow uses to size a window the compositor leaves unsized.
void handleToplevel(WlWindow& w, uint32_t opcode, const wl_argument* a)
{
    if (opcode == 0) {
        w.pendingWidth = a[0].i;
        w.pendingHeight = a[1].i;
        w.pendingStates.clear();
        // The states array is copied as 32-bit values. Any trailing partial value is dropped by
        // the integer division.
        if (const wl_array* states = a[2].a) {
            const auto* p = static_cast<const uint32_t*>(states->data);
            for (size_t i = 0; i < states->size / sizeof(uint32_t); ++i)
                w.pendingStates.push_back(p[i]);
        }
    } else if (opcode == 1) {
        w.closeRequested = true;
        WindowEvent e;
        e.kind = weClose;
        w.queue.events.push_back(e);
    } else if (opcode == 2) {
        w.boundsWidth = a[0].i;
        w.boundsHeight = a[1].i;
    }
}

// Opcodes 0 and 1 add and remove an entered output, and an output already present is not added
// twice. Opcode 2 stores a preferred buffer scale. Each of these recomputes window scales; other
// opcodes return without doing so.
void handleSurface(wl_proxy* surface, uint32_t opcode, const wl_argument* a)
{
    WlWindowRef w = windowWhere([&](const WlWindow& x) { return x.surface == surface; });
    if (!w)
        return;  // decoration parts and unknown surfaces
    if (opcode == 0) {
        wl_proxy* o = reinterpret_cast<wl_proxy*>(a[0].o);
        if (std::find(w->enteredOutputs.begin(), w->enteredOutputs.end(), o) == w->enteredOutputs.end())
            w->enteredOutputs.push_back(o);
    } else if (opcode == 1) {
        std::erase(w->enteredOutputs, reinterpret_cast<wl_proxy*>(a[0].o));
    } else if (opcode == 2) {
        w->preferredBufferScale = a[0].i;
    } else {
        return;
    }
    rescaleWindows();
}

// Clears the finished callback from its window, so swapWlBuffers stops waiting and may ask for the
// next one. Then the callback object is destroyed.
void handleFrameDone(wl_proxy* callback)
{
    for (const WlWindowRef& w : wls.windows)
        if (w->frameCallback == callback)
            w->frameCallback = nullptr;
    wl.wl_proxy_destroy(callback);
}

}  // namespace

// Maps any surface to its window. The content surface sets part to partContent, and a decoration
// surface sets it to its index 0 to 4. part may be null. A null or unknown surface gives null.
WlWindowRef windowOfSurface(wl_proxy* surface, DecorationPartIndex* part)
{
    if (!surface)
        return nullptr;
    for (const WlWindowRef& w : wls.windows) {
        if (w->surface == surface) {
            if (part)
                *part = partContent;
            return w;
        }
        for (int32_t i = 0; i < 5; ++i) {
            if (w->parts[i].surface == surface) {
                if (part)
                    *part = DecorationPartIndex(i);
                return w;
            }
        }
    }
    return nullptr;
}

// Routes an event by the kind recorded for its proxy with setProxyKind, after letting the test
// hook see it. Seat and input kinds go to handleInputEvent; activation, data-device, offer, source
// and shm buffer kinds go to handleDataEvent. Unlisted kinds are ignored.
void dispatchWaylandEvent(uint8_t kind, wl_proxy* proxy, uint32_t opcode, const wl_argument* a)
{
    if (wlTestSeams.beforeEvent)
        wlTestSeams.beforeEvent(kind, opcode);
    switch (kind) {
    case okRegistry:
        handleRegistry(opcode, a);
        break;
    case okFrameCallback:
        if (opcode == 0)
            handleFrameDone(proxy);
        break;
    case okWmBase:
        // The event's value is sent straight back as request 3.
        if (opcode == 0)
            sendRequest(proxy, 3, {argUint(a[0].u)});
        break;
    case okXdgSurface:
        if (opcode == 0)
            if (WlWindowRef w = windowWhere([&](const WlWindow& x) { return x.xdgSurface == proxy; }))
                handleXdgSurfaceConfigure(*w, a[0].u);
        break;
    case okToplevel:
        if (WlWindowRef w = windowWhere([&](const WlWindow& x) { return x.toplevel == proxy; }))
            handleToplevel(*w, opcode, a);
        break;
    case okSurface:
        handleSurface(proxy, opcode, a);
        break;
    case okSeat:
    case okPointer:
    case okKeyboard:
    case okTouch:
        handleInputEvent(kind, proxy, opcode, a);
        break;
    case okOutput:
        // Opcode 3 carries the output's integer scale. Values below 1 are stored as 1, and then
        // every window is rescaled.
        if (opcode == 3) {
            for (WlOutput& o : wls.outputs)
                if (o.proxy == proxy)
                    o.scale = std::max(1, a[0].i);
            rescaleWindows();
        }
        break;
    case okDecoration:
        if (opcode == 0)
            if (WlWindowRef w = windowWhere([&](const WlWindow& x) { return x.decoration == proxy; })) {
                // Value 1 turns client-side decorations on and any other value turns them off. The
                // frame is redrawn only once the window is configured, since newWlWindow draws it
                // itself.
                bool csd = a[0].u == 1;
                if (csd != w->clientDecorations) {
                    w->clientDecorations = csd;
                    if (w->configured)
                        frameUpdate(*w);
                }
            }
        break;
    case okFractionalScale:
        if (opcode == 0)
            if (WlWindowRef w = windowWhere([&](const WlWindow& x) { return x.fractionalScale == proxy; })) {
                // The value is in 120ths. windowScale uses it only when the window has a viewport.
                w->fractionalScaleValue = int32_t(a[0].u);
                rescaleWindows();
            }
        break;
    case okActivationToken:
    case okDataDevice:
    case okDataOffer:
    case okDataSource:
    case okShmBuffer:
        handleDataEvent(kind, proxy, opcode, a);
        break;
    default:
        break;
    }
}

// Picks among EGL configs by red, green, blue and alpha sizes. First choice is an exact 8/8/8 with
// no alpha, then any config with no alpha, otherwise index 0. For example, {10,10,10,2},
// {8,8,8,8}, {8,8,8,0} gives 2, while {8,8,8,8} alone gives 0. A -1 from a failed query never
// matches.
size_t pickEglConfig(const std::vector<std::array<int32_t, 4>>& sizes)
{
    for (size_t i = 0; i < sizes.size(); ++i)
        if (sizes[i][0] == 8 && sizes[i][1] == 8 && sizes[i][2] == 8 && sizes[i][3] == 0)
            return i;
    for (size_t i = 0; i < sizes.size(); ++i)
        if (sizes[i][3] == 0)
            return i;
    return 0;
}

namespace {

// Records the reason and tears down the partial connection, so a failed connect leaves wls empty.
// Returns false so callers can use it directly in a return statement.
bool failConnect(const char* reason)
{
    wl.loadError = reason;
    disconnectWayland();
    return false;
}

bool setUpEgl()
{
    using GetPlatformDisplay = EGLDisplay (*)(EGLenum, void*, const EGLint*);
    // The platform display entry point is looked up at run time. Without it, eglGetDisplay
    // receives the display pointer cast to a native display.
    auto platformDisplay = reinterpret_cast<GetPlatformDisplay>(wl.eglGetProcAddress("eglGetPlatformDisplayEXT"));
    EGLDisplay d = platformDisplay ? platformDisplay(kPlatformWayland, wls.display, nullptr)
                                   : wl.eglGetDisplay(static_cast<EGLNativeDisplayType>(wls.display));
    if (!d)
        return failConnect("EGL cannot use the Wayland display");
    wls.eglDisplay = d;
    EGLint major = 0, minor = 0;
    if (!wl.eglInitialize(d, &major, &minor)) {
        wls.eglDisplay = nullptr;  // nothing to terminate
        return failConnect("EGL cannot use the Wayland display");
    }
    // Desktop OpenGL is required; OpenGL ES is not accepted.
    if (!wl.eglBindAPI(EGL_OPENGL_API))
        return failConnect("EGL has no desktop OpenGL");
    // Asks for at least 8 bits each of red, green and blue, 24 of depth and 8 of stencil. At most
    // 64 matching configs are considered.
    const EGLint attributes[] = {EGL_SURFACE_TYPE, EGL_WINDOW_BIT, EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT, EGL_RED_SIZE, 8,
        EGL_GREEN_SIZE, 8, EGL_BLUE_SIZE, 8, EGL_DEPTH_SIZE, 24, EGL_STENCIL_SIZE, 8, EGL_NONE};
    EGLConfig configs[64] = {};
    EGLint count = 0;
    if (!wl.eglChooseConfig(d, attributes, configs, 64, &count) || count <= 0)
        return failConnect("no suitable EGL config");
    std::vector<std::array<int32_t, 4>> sizes;
    const EGLint names[4] = {EGL_RED_SIZE, EGL_GREEN_SIZE, EGL_BLUE_SIZE, EGL_ALPHA_SIZE};
    // Reads each config's four sizes. An attribute that cannot be read stays -1, which
    // pickEglConfig never accepts.
    for (EGLint i = 0; i < std::min<EGLint>(count, 64); ++i) {
        std::array<int32_t, 4> s{-1, -1, -1, -1};
        for (int k = 0; k < 4; ++k) {
            EGLint v = 0;
            if (wl.eglGetConfigAttrib(d, configs[i], names[k], &v))
                s[size_t(k)] = v;
        }
        sizes.push_back(s);
    }
    wls.eglConfig = configs[pickEglConfig(sizes)];
    const EGLint contextAttributes[] = {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_CONTEXT_MINOR_VERSION, 3,
        EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT, EGL_NONE};
    // errno is cleared so any ENOMEM afterwards comes from context creation. A 3.3 core context is
    // tried first; a failure not caused by memory is retried with default attributes.
    errno = 0;
    EGLContext c = wl.eglCreateContext(d, wls.eglConfig, EGL_NO_CONTEXT, contextAttributes);
    if (!c && errno != ENOMEM)
        c = wl.eglCreateContext(d, wls.eglConfig, EGL_NO_CONTEXT, nullptr);
    if (!c) {
        // errno is read before failConnect, because its teardown calls can change it.
        // loadForMemory is set after that call.
        const bool forMemory = errno == ENOMEM;
        failConnect("cannot create an OpenGL context");
        wl.loadForMemory = forMemory;
        return false;
    }
    wls.eglContext = c;
    return true;
}

}  // namespace

// Returns true at once if a display is already open. Otherwise it loads the libraries, connects,
// binds globals, creates the data device and sets up EGL. Any failure after connecting leaves wls
// reset and the reason in wl.loadError.
bool connectWayland()
{
    if (wls.display)
        return true;
    if (!loadWaylandLibraries())
        return false;
    // The Mesa overrides are set only when the user has not set the GL one, and the GLSL one only
    // if it too is unset, so an explicit choice is kept.
    if (!std::getenv("MESA_GL_VERSION_OVERRIDE")) {
        setenv("MESA_GL_VERSION_OVERRIDE", "3.3", 1);
        if (!std::getenv("MESA_GLSL_VERSION_OVERRIDE"))
            setenv("MESA_GLSL_VERSION_OVERRIDE", "330", 1);
    }
    // Starts from empty state and a cleared memory flag. errno is zeroed so that an ENOMEM is read
    // from this connect alone.
    wls = WaylandState{};
    wl.loadForMemory = false;
    errno = 0;
    wls.display = wl.wl_display_connect(nullptr);
    if (!wls.display) {
        wl.loadError = "cannot connect to the Wayland compositor";
        wl.loadForMemory = errno == ENOMEM;
        return false;
    }
    wls.registry =
        sendConstructorRequest(reinterpret_cast<wl_proxy*>(wls.display), 1, {argNewId()}, wl.wl_registry_interface);
    setProxyKind(wls.registry, okRegistry);
    // Two roundtrips are needed: the first delivers the announced globals and binds them, and the
    // second delivers the events those new objects send straight away.
    for (int i = 0; i < 2; ++i) {
        wl.wl_display_roundtrip(wls.display);
        rethrowPendingWaylandError();
    }
    // compositor, xdg_wm_base and shm are all required; a missing one fails the whole connection.
    if (!wls.compositor || !wls.wmBase || !wls.shm)
        return failConnect("the compositor has no xdg-shell");
    // The data device needs both a manager and a seat; without either it stays null.
    if (wls.dataDeviceManager && wls.seat) {
        wls.dataDevice = sendConstructorRequest(
            wls.dataDeviceManager, 1, {argNewId(), argObject(wls.seat)}, wl.wl_data_device_interface);
        setProxyKind(wls.dataDevice, okDataDevice);
    }
    if (!setUpEgl())
        return false;
    // With SIGPIPE ignored, writing to a pipe or socket whose reader is gone fails with EPIPE
    // instead of ending the process.
    std::signal(SIGPIPE, SIG_IGN);
    return true;
}

// Destroys every window's objects and marks each closeRequested. Then it releases the EGL context
// and display, input state, mapped shm buffers, offers, activation tokens, outputs and the
// globals, registry last, before disconnecting and resetting wls. A call with no display does
// nothing.
void disconnectWayland()
{
    if (!wls.display)
        return;
    // The windows stay in wls.windows until the reset at the end; their owners learn of the
    // teardown through closeRequested.
    for (const WlWindowRef& w : std::vector<WlWindowRef>(wls.windows)) {
        destroyWindowObjects(*w);
        w->closeRequested = true;
    }
    if (wls.eglDisplay) {
        wl.eglMakeCurrent(wls.eglDisplay, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        if (wls.eglContext)
            wl.eglDestroyContext(wls.eglDisplay, wls.eglContext);
        wl.eglTerminate(wls.eglDisplay);
    }
    releaseInputState();
    // Each mapping is unmapped with its recorded size before its buffer proxy is destroyed.
    for (auto& [buffer, mapping] : wls.mappedBuffers) {
        munmap(mapping.address, mapping.size);
        wl.wl_proxy_destroy(buffer);
    }
    for (auto& [offer, types] : wls.offers)
        wl.wl_proxy_destroy(offer);
    for (auto& [token, window] : wls.activationTokens)
        wl.wl_proxy_destroy(token);
    for (const WlOutput& o : wls.outputs)
        wl.wl_proxy_destroy(o.proxy);
    wl_proxy* proxies[] = {wls.ownSource, wls.cursorSurface, wls.dataDevice, wls.dataDeviceManager, wls.seat,
        wls.idleInhibitManager, wls.cursorShapeManager, wls.fractionalScaleManager, wls.viewporter, wls.activation,
        wls.decorationManager, wls.wmBase, wls.shm, wls.subcompositor, wls.compositor, wls.registry};
    for (wl_proxy* p : proxies)
        if (p)
            wl.wl_proxy_destroy(p);
    wl.wl_display_disconnect(wls.display);
    wls = WaylandState{};
}

// The title bar is 34 pixels while the client draws decorations and the window is not fullscreen;
// otherwise it is 0.
int32_t titleBarHeight(const WlWindow& w) { return w.clientDecorations && !w.fullscreen ? 34 : 0; }

// The first available source wins. Fractional scale comes first but needs a viewport (180/120
// gives 1.5), then the preferred buffer scale, then the largest scale among entered outputs, or
// among all outputs when none is entered. The result is never below 1. For example, outputs at 1
// and 2 give 1 if only the first is entered, and 2 if none is.
double windowScale(const WlWindow& w)
{
    if (w.fractionalScaleValue > 0 && w.viewport)
        return std::max(1.0, w.fractionalScaleValue / 120.0);
    if (w.preferredBufferScale > 0)
        return std::max(1, w.preferredBufferScale);
    int32_t entered = 0, all = 0;
    for (const WlOutput& o : wls.outputs) {
        all = std::max(all, o.scale);
        if (std::find(w.enteredOutputs.begin(), w.enteredOutputs.end(), o.proxy) != w.enteredOutputs.end())
            entered = std::max(entered, o.scale);
    }
    return std::max(1, entered > 0 ? entered : all);
}

// Surface size times scale, rounded to nearest and at least 1: 800x600 at 1.25 gives 1000x750.
std::pair<int32_t, int32_t> bufferSize(const WlWindow& w)
{
    return {
        std::max(1, int32_t(std::lround(w.width * w.scale))), std::max(1, int32_t(std::lround(w.height * w.scale)))};
}

// Places the five decoration parts relative to the content's top-left corner. For 800x600 with
// T=34: the bar is at (0,-34) with size 800x34, the top border at (-8,-42) with 816x8, the sides
// are 8x634 at x=-8 and x=800, and the bottom is at (-8,600) with 816x8. Borders show only when
// the window is neither maximised, fullscreen nor tiled.
void layoutDecorationParts(WlWindow& w)
{
    int32_t T = titleBarHeight(w), W = w.width, H = w.height;
    bool bar = w.clientDecorations && !w.fullscreen;
    bool borders = w.clientDecorations && !w.maximised && !w.fullscreen && !w.tiled;
    // Each part keeps its existing surface and subsurface; only its geometry and visibility
    // change.
    w.parts[partTitleBar] = {w.parts[0].surface, w.parts[0].subsurface, 0, -T, W, T, bar};
    w.parts[partTop] = {w.parts[1].surface, w.parts[1].subsurface, -8, -T - 8, W + 16, 8, borders};
    w.parts[partLeft] = {w.parts[2].surface, w.parts[2].subsurface, -8, -T, 8, T + H, borders};
    w.parts[partRight] = {w.parts[3].surface, w.parts[3].subsurface, W, -T, 8, T + H, borders};
    w.parts[partBottom] = {w.parts[4].surface, w.parts[4].subsurface, -8, H, W + 16, 8, borders};
}

// Builds the surface, the optional viewport and fractional scale, the xdg_surface and the
// toplevel, and registers the window. It then waits up to 50 roundtrips for the first configure.
// The size comes from the compositor or from fitToRoom, and the EGL window and surface are made at
// buffer size. Every failure removes the window and destroys its objects before throwing.
WlWindowRef newWlWindow(
    const std::string& title, int32_t width, int32_t height, const WlWindowRef& parent, bool maximised)
{
    auto w = std::make_shared<WlWindow>();
    w->child = parent != nullptr;
    w->title = title;
    w->surface = sendConstructorRequest(wls.compositor, 0, {argNewId()}, wl.wl_surface_interface);
    setProxyKind(w->surface, okSurface);
    // The fractional scale object is made only when there is a viewport, which matches what
    // windowScale requires.
    if (wls.viewporter) {
        w->viewport = sendConstructorRequest(wls.viewporter, 1, {argNewId(), argObject(w->surface)}, wlp.wp_viewport);
        if (wls.fractionalScaleManager) {
            w->fractionalScale = sendConstructorRequest(
                wls.fractionalScaleManager, 1, {argNewId(), argObject(w->surface)}, wlp.wp_fractional_scale_v1);
            setProxyKind(w->fractionalScale, okFractionalScale);
        }
    }
    w->xdgSurface = sendConstructorRequest(wls.wmBase, 2, {argNewId(), argObject(w->surface)}, wlp.xdg_surface);
    setProxyKind(w->xdgSurface, okXdgSurface);
    w->toplevel = sendConstructorRequest(w->xdgSurface, 1, {argNewId()}, wlp.xdg_toplevel);
    setProxyKind(w->toplevel, okToplevel);
    // Registered before any roundtrip, so that configure events can find the window through
    // windowWhere.
    wls.windows.push_back(w);
    auto fail = [&](const char* message) {
        destroyWindowObjects(*w);
        removeWindow(w);
        throw OSError(message);
    };
    try {
        sendRequest(w->toplevel, 2, {argString(title.c_str())});
        sendRequest(w->toplevel, 3, {argString("quenmrk")});
        if (parent)
            sendRequest(w->toplevel, 1, {argObject(parent->toplevel)});
        sendRequest(w->toplevel, 8, {argInt(360), argInt(240)});
        if (maximised)
            sendRequest(w->toplevel, 9);
        // Client decorations need subsurfaces. With a decoration manager, they stay off until its
        // event reports value 1.
        w->clientDecorations = wls.subcompositor != nullptr;
        if (wls.decorationManager) {
            w->decoration = sendConstructorRequest(
                wls.decorationManager, 1, {argNewId(), argObject(w->toplevel)}, wlp.zxdg_toplevel_decoration_v1);
            setProxyKind(w->decoration, okDecoration);
            sendRequest(w->decoration, 1, {argUint(2)});
            w->clientDecorations = false;
        }
        // Request 6 on the surface comes before the wait. The wait ends as soon as
        // handleXdgSurfaceConfigure sets configured.
        sendRequest(w->surface, 6);
        for (int i = 0; i < 50 && !w->configured; ++i) {
            wl.wl_display_roundtrip(wls.display);
            rethrowPendingWaylandError();
        }
    } catch (...) {
        destroyWindowObjects(*w);
        removeWindow(w);
        throw;
    }
    if (!w->configured)
        fail("The Wayland compositor did not configure the window");
    w->scale = windowScale(*w);
    w->gestures.scale = w->scale;
    // A zero size from the configure leaves the choice to the client. The requested size is fitted
    // to the compositor's bounds with the title bar height taken off, and zero bounds are passed
    // as 0.
    if (w->width < 1 || w->height < 1) {
        // The bounds take in the title bar we draw ourselves.
        int32_t bar = w->clientDecorations ? 34 : 0;
        ScreenRoom room{
            .width = w->boundsWidth, .height = w->boundsHeight > 0 ? std::max(1, w->boundsHeight - bar) : 0};
        WindowExtent size = fitToRoom(width, height, room);
        w->width = size.width;
        w->height = size.height;
    }
    auto [bw, bh] = bufferSize(*w);
    w->eglWindow = wl.wl_egl_window_create(reinterpret_cast<wl_surface*>(w->surface), bw, bh);
    if (!w->eglWindow)
        fail("Cannot create a Wayland EGL window");
    w->eglSurface = wl.eglCreateWindowSurface(
        wls.eglDisplay, wls.eglConfig, reinterpret_cast<EGLNativeWindowType>(w->eglWindow), nullptr);
    if (!w->eglSurface)
        fail("Cannot create an EGL surface");
    w->bufferWidth = bw;
    w->bufferHeight = bh;
    frameUpdate(*w);
    // Events queued while waiting for the configure are dropped, so the caller starts with an
    // empty queue.
    w->queue.events.clear();
    return w;
}

// Connects if needed, creates a top-level window, makes its EGL surface current, and loads GL
// entry points once per process. A connection failure throws std::bad_alloc when memory ran out,
// and otherwise OSError with the recorded reason.
WlWindowRef createWlWindow(const std::string& title, int32_t width, int32_t height, bool maximised)
{
    if (!connectWayland()) {
        // No memory is no reason to fall back to X11, nor to say that a
        // compositor is missing.
        if (wl.loadForMemory)
            throw std::bad_alloc();
        throw OSError(wl.loadError);
    }
    WlWindowRef w;
    try {
        w = newWlWindow(title, width, height, nullptr, maximised);
    } catch (...) {
        // Nothing stays half-open for the fall-back to X11.
        if (wls.windows.empty())
            disconnectWayland();
        throw;
    }
    wl.eglMakeCurrent(wls.eglDisplay, w->eglSurface, w->eglSurface, wls.eglContext);
    if (!wlProcess.glLoaded) {
        wlProcess.glLoaded = true;
        loadGlEntryPoints([](const char* name) { return reinterpret_cast<GlProc>(wl.eglGetProcAddress(name)); });
    }
    // A swap interval of 0 keeps eglSwapBuffers from blocking; swapWlBuffers paces frames with
    // frame callbacks instead.
    wl.eglSwapInterval(wls.eglDisplay, 0);
    wl.wl_display_flush(wls.display);
    return w;
}

// A top-level window with a pending frame callback waits up to 50 ms for it. Each wait lasts the
// remaining milliseconds, at least 1, so 0.4 ms left waits 1 ms. A new callback is requested
// before the swap so it covers this frame. Child windows never wait or request one, and a lost
// connection ends the wait early.
void swapWlBuffers(WlWindow& w)
{
    bool timedOut = false;
    if (!w.child && w.frameCallback) {
        double deadline = monotonicSeconds() + 0.05;
        while (w.frameCallback && !wls.connectionLost) {
            double remaining = deadline - monotonicSeconds();
            if (remaining <= 0) {
                timedOut = true;
                break;
            }
            waitWaylandEvents(std::max(1, int32_t(remaining * 1000)));
        }
    }
    // After a timeout or a lost connection the old callback is still set, so no second one is
    // requested.
    if (!w.child && !w.frameCallback && !timedOut && w.surface) {
        w.frameCallback = sendConstructorRequest(w.surface, 3, {argNewId()}, wl.wl_callback_interface);
        setProxyKind(w.frameCallback, okFrameCallback);
    }
    if (wls.eglDisplay && w.eglSurface)
        wl.eglSwapBuffers(wls.eglDisplay, w.eglSurface);
    w.commitPending = false;
    if (wls.display)
        wl.wl_display_flush(wls.display);
}

// A window not in the list is ignored, as after an earlier close. Closing a child window only
// flushes. Closing a top-level window disconnects, which tears down every remaining window and
// marks it closeRequested.
void closeWlWindow(WlWindow& w)
{
    WlWindowRef ref = windowWhere([&](const WlWindow& x) { return &x == &w; });
    if (!ref)
        return;
    removeWindow(ref);
    destroyWindowObjects(w);
    if (w.child)
        wl.wl_display_flush(wls.display);
    else
        disconnectWayland();
}

void setWlScrollHitTest(WlWindow& w, ScrollHitTest hitTest) { w.gestures.hitTest = std::move(hitTest); }

void redrawDecorations(WlWindow& w)
{
    if (!w.clientDecorations)
        return;
    syncDecorationSurfaces(w);
    // Request 6 goes out only when no commit is pending and an EGL surface exists.
    if (!w.commitPending && w.eglSurface)
        sendRequest(w.surface, 6);
}

void setWlDarkTitleBar(WlWindow& w, bool dark)
{
    // An unchanged value returns early without a redraw.
    if (w.darkTitleBar == dark)
        return;
    w.darkTitleBar = dark;
    redrawDecorations(w);
}

// The font is stored process-wide, and every open window redraws its decorations with it.
void setWlDecorationFont(FontRef font)
{
    wlProcess.decorationFont = std::move(font);
    for (const WlWindowRef& w : std::vector<WlWindowRef>(wls.windows))
        redrawDecorations(*w);
}

}  // namespace qm
