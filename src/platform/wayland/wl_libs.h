/*
 * Declares the one process-wide table of typed function pointers, protocol interface pointers and
 * load status that every Wayland, wayland-egl, EGL and xkbcommon call goes through. Four X-macro
 * lists name each symbol together with the index of the library it comes from. The struct expands
 * these lists into fields, so adding a symbol to a list is enough to give it a typed slot. Every
 * pointer starts null, and only a true result from loadWaylandLibraries makes the required ones
 * usable. The optional group can still be null after a successful load, which is what hasCompose
 * and hasCursorLibrary report.
 */
#pragma once
// The Wayland client library, wayland-egl, EGL, xkbcommon and (optionally)
// wayland-cursor, opened with dlopen on first use and resolved into one
// table. Nothing links against them; their headers give the types only.
// Where the symbols come from can be replaced, so tests stand in recording
// fakes for the real libraries.
#define EGL_NO_PLATFORM_SPECIFIC_TYPES
#include <EGL/egl.h>
#include <wayland-client-core.h>
#include <wayland-cursor.h>
#include <wayland-egl-core.h>
#include <xkbcommon/xkbcommon-compose.h>
#include <xkbcommon/xkbcommon.h>

#include <functional>
#include <string>

namespace qm {

// F(library, name): functions, required, in loading order. Library 0 is the
// client library, 1 wayland-egl, 2 EGL, 3 xkbcommon.
// clang-format off
#define QM_WL_FUNCTIONS(F)                                                                                             \
    F(0, wl_display_connect)                                                                                           \
    F(0, wl_display_disconnect)                                                                                        \
    F(0, wl_display_get_fd)                                                                                            \
    F(0, wl_display_roundtrip)                                                                                         \
    F(0, wl_display_dispatch_pending)                                                                                  \
    F(0, wl_display_prepare_read)                                                                                      \
    F(0, wl_display_read_events)                                                                                       \
    F(0, wl_display_cancel_read)                                                                                       \
    F(0, wl_display_flush)                                                                                             \
    F(0, wl_display_get_error)                                                                                         \
    F(0, wl_proxy_marshal_array)                                                                                       \
    F(0, wl_proxy_marshal_array_constructor_versioned)                                                                 \
    F(0, wl_proxy_add_dispatcher)                                                                                      \
    F(0, wl_proxy_destroy)                                                                                             \
    F(0, wl_proxy_get_version)
// clang-format on

// I(name): the client library's interface descriptions, required.
// clang-format off
#define QM_WL_INTERFACES(I)                                                                                            \
    I(wl_registry_interface)                                                                                           \
    I(wl_callback_interface)                                                                                           \
    I(wl_compositor_interface)                                                                                         \
    I(wl_subcompositor_interface)                                                                                      \
    I(wl_surface_interface)                                                                                            \
    I(wl_subsurface_interface)                                                                                         \
    I(wl_region_interface)                                                                                             \
    I(wl_seat_interface)                                                                                               \
    I(wl_pointer_interface)                                                                                            \
    I(wl_keyboard_interface)                                                                                           \
    I(wl_touch_interface)                                                                                              \
    I(wl_output_interface)                                                                                             \
    I(wl_shm_interface)                                                                                                \
    I(wl_shm_pool_interface)                                                                                           \
    I(wl_buffer_interface)                                                                                             \
    I(wl_data_device_manager_interface)                                                                                \
    I(wl_data_device_interface)                                                                                        \
    I(wl_data_source_interface)                                                                                        \
    I(wl_data_offer_interface)
// clang-format on

// clang-format off
#define QM_WL_LATER_FUNCTIONS(F)                                                                                       \
    F(1, wl_egl_window_create)                                                                                         \
    F(1, wl_egl_window_resize)                                                                                         \
    F(1, wl_egl_window_destroy)                                                                                        \
    F(2, eglGetDisplay)                                                                                                \
    F(2, eglInitialize)                                                                                                \
    F(2, eglBindAPI)                                                                                                   \
    F(2, eglChooseConfig)                                                                                              \
    F(2, eglGetConfigAttrib)                                                                                           \
    F(2, eglCreateContext)                                                                                             \
    F(2, eglCreateWindowSurface)                                                                                       \
    F(2, eglMakeCurrent)                                                                                               \
    F(2, eglSwapBuffers)                                                                                               \
    F(2, eglSwapInterval)                                                                                              \
    F(2, eglDestroySurface)                                                                                            \
    F(2, eglDestroyContext)                                                                                            \
    F(2, eglTerminate)                                                                                                 \
    F(2, eglGetProcAddress)                                                                                            \
    F(3, xkb_context_new)                                                                                              \
    F(3, xkb_keymap_new_from_string)                                                                                   \
    F(3, xkb_keymap_unref)                                                                                             \
    F(3, xkb_keymap_key_repeats)                                                                                       \
    F(3, xkb_keymap_key_get_syms_by_level)                                                                             \
    F(3, xkb_state_new)                                                                                                \
    F(3, xkb_state_unref)                                                                                              \
    F(3, xkb_state_update_mask)                                                                                        \
    F(3, xkb_state_key_get_one_sym)                                                                                    \
    F(3, xkb_state_key_get_utf32)                                                                                      \
    F(3, xkb_state_mod_name_is_active)                                                                                 \
    F(3, xkb_keysym_to_utf32)
// clang-format on

// Optional: xkbcommon's compose functions (library 3), then wayland-cursor (4).
// clang-format off
#define QM_WL_OPTIONAL_FUNCTIONS(F)                                                                                    \
    F(3, xkb_compose_table_new_from_locale)                                                                            \
    F(3, xkb_compose_state_new)                                                                                        \
    F(3, xkb_compose_state_feed)                                                                                       \
    F(3, xkb_compose_state_reset)                                                                                      \
    F(3, xkb_compose_state_get_status)                                                                                 \
    F(3, xkb_compose_state_get_one_sym)                                                                                \
    F(4, wl_cursor_theme_load)                                                                                         \
    F(4, wl_cursor_theme_get_cursor)                                                                                   \
    F(4, wl_cursor_image_get_buffer)
// clang-format on

extern const char* const kWaylandSonames[5];

// A value-initialised instance means nothing is loaded: every pointer is null and every flag is
// false. The global wl is the only instance this code declares, and setWaylandResolver is
// documented to forget any earlier load held in it.
struct WaylandApi {
// Each entry becomes a pointer whose type is taken from the header's own declaration through
// decltype, so every call through it is checked against the real prototype. The library index is
// ignored here and only matters when the symbol is resolved.
#define QM_WL_FIELD(lib, name) decltype(&::name) name = nullptr;
    // The required functions come first, then the wayland-egl, EGL and xkbcommon ones, then the
    // optional compose and cursor functions. The interface description pointers follow after all
    // of these.
    QM_WL_FUNCTIONS(QM_WL_FIELD)
    QM_WL_LATER_FUNCTIONS(QM_WL_FIELD)
    QM_WL_OPTIONAL_FUNCTIONS(QM_WL_FIELD)
#undef QM_WL_FIELD
#define QM_WL_IFACE_FIELD(name) const wl_interface* name = nullptr;
    QM_WL_INTERFACES(QM_WL_IFACE_FIELD)
#undef QM_WL_IFACE_FIELD
    bool tried = false;
    // tried records that a load was attempted and loaded records that it succeeded. Per the
    // contract of loadWaylandLibraries, once tried is set a failed load is not attempted again
    // until the resolver is replaced.
    bool loaded = false;
    // createWlWindow throws this message as an OSError when connecting fails for any reason other
    // than memory.
    std::string loadError;       // last failure of loading, connecting or EGL set-up
    // connectWayland clears this flag before each attempt. When it is set, createWlWindow throws
    // std::bad_alloc instead of OSError.
    bool loadForMemory = false;  // the connection or the context found no memory

    // One missing compose pointer is enough to make this false, so a caller that checks it never
    // proceeds with a partly resolved compose set.
    bool hasCompose() const
    {
        return xkb_compose_table_new_from_locale && xkb_compose_state_new && xkb_compose_state_feed
            && xkb_compose_state_reset && xkb_compose_state_get_status && xkb_compose_state_get_one_sym;
    }
    // True only when all three wayland-cursor functions resolved. If the library could not be
    // opened, all three stay null and this reports false.
    bool hasCursorLibrary() const
    {
        return wl_cursor_theme_load && wl_cursor_theme_get_cursor && wl_cursor_image_get_buffer;
    }
};

// Calls are written as wl.name(...) in the platform code. Every field stays null until
// loadWaylandLibraries fills it.
extern WaylandApi wl;

// Where libraries and symbols come from: dlopen and dlsym unless replaced.
struct WaylandResolver {
    // Takes a soname from kWaylandSonames and returns a library handle. By default this is dlopen,
    // which gives null when the library cannot be opened.
    std::function<void*(const char* soname)> open;
    // Looks up a symbol in a handle returned by open. By default this is dlsym, which gives null
    // for a name the library does not export.
    std::function<void*(void* library, const char* symbol)> symbol;
};

// Replaces the resolver and forgets any earlier load (tests only).
void setWaylandResolver(WaylandResolver resolver);

// True when every required library and symbol is there and the protocol
// descriptions are built. Only the first call does the work; a failure
// leaves its reason in wl.loadError and is not retried.
bool loadWaylandLibraries();

}  // namespace qm
