/*
 * Supplies recording replacements for the Wayland client library, wayland-egl, EGL and
 * wayland-cursor. The FakeWayland constructor installs a resolver that hands out tags for the
 * known sonames. It answers *_interface symbols from the real dlopen'd client library and every
 * other symbol from the tables here. Marshalled requests are decoded against the interface's own
 * message signature and appended to requests, and constructor requests also create a new
 * FakeProxy. Round trips announce the globals once per registry and configure each new toplevel
 * once. Only one FakeWayland can exist at a time, because every function reaches it through the
 * global fake.
 */
#include "wl_fake.h"

#include "platform/wayland/wl_protocols.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace qm::test {

// Set by the constructor and cleared by the destructor; every replacement function dereferences
// it, so they may only run while a FakeWayland exists.
FakeWayland* fake = nullptr;

namespace {

// A pipe nothing is ever written to; its read end serves as the display fd, so polling never
// reports events. It is created once and kept for later FakeWayland instances.
int idlePipe[2] = {-1, -1};

FakeProxy* P(void* p) { return static_cast<FakeProxy*>(p); }

// Each signature letter other than '?' and a version digit consumes one wl_argument. A fixed value
// is divided by 256, so raw 384 decodes as 1.5. An fd is duplicated so the record owns its copy,
// and new_id and array arguments keep only their type letter.
std::vector<FakeArg> decode(const wl_message& m, const wl_argument* args)
{
    std::vector<FakeArg> out;
    bool nullable = false;
    size_t k = 0;
    for (const char* c = m.signature; *c; ++c) {
        if (*c == '?') {
            nullable = true;
            continue;
        }
        if (*c >= '0' && *c <= '9')
            continue;
        FakeArg a;
        a.type = *c;
        const wl_argument& v = args[k++];
        switch (*c) {
        case 'i':
            a.i = v.i;
            break;
        case 'u':
            a.u = v.u;
            break;
        case 'f':
            a.f = v.f / 256.0;
            break;
        case 's':
            a.null = v.s == nullptr;
            // A null in a slot not marked '?' throws, failing the test at the call that sent it.
            if (!nullable && a.null)
                throw std::logic_error(std::string("null string for ") + m.name);
            a.s = v.s ? v.s : "";
            break;
        case 'o':
            a.null = v.o == nullptr;
            if (!nullable && a.null)
                throw std::logic_error(std::string("null object for ") + m.name);
            a.o = P(v.o);
            break;
        case 'h':
            a.fd = dup(v.h);
            break;
        default:
            break;
        }
        // Reset after every argument, so a '?' applies only to the letter right after it.
        nullable = false;
        out.push_back(a);
    }
    return out;
}

// Throws on a destroyed proxy or an opcode past method_count; a proxy with no interface, such as
// an EGL window handle, rejects every request.
FakeRequest record(wl_proxy* proxy, uint32_t opcode, wl_argument* args)
{
    FakeProxy* p = P(proxy);
    if (p->destroyed)
        throw std::logic_error("request on a destroyed proxy");
    const wl_interface* iface = p->iface;
    if (!iface || opcode >= uint32_t(iface->method_count))
        throw std::logic_error("bad opcode " + std::to_string(opcode) + " on " + p->name());
    FakeRequest r;
    r.proxy = p;
    r.iface = p->name();
    r.name = iface->methods[opcode].name;
    r.opcode = opcode;
    r.args = decode(iface->methods[opcode], args);
    return r;
}

// The client library.
wl_display* fConnect(const char*)
{
    fake->calls.push_back("wl_display_connect");
    if (fake->connectFails) {
        errno = fake->failureErrno;
        return nullptr;
    }
    return reinterpret_cast<wl_display*>(fake->display());
}
void fDisconnect(wl_display*) { fake->calls.push_back("wl_display_disconnect"); }
// The idle pipe's read end.
int fGetFd(wl_display*) { return idlePipe[0]; }

// Announces globals only the first time a registry is seen, naming them 1, 2, … in vector order.
// Then each not-yet-configured toplevel gets, in order, an optional bounds event, the decoration
// mode on every live decoration object, its configure, and finally the xdg_surface configure
// carrying the next serial.
void announceAndConfigure()
{
    FakeWayland& f = *fake;
    FakeProxy* registry = f.last("wl_registry");
    if (registry && !registry->destroyed && f.announced.insert(registry).second) {
        uint32_t name = 1;
        for (const FakeGlobal& g : f.globals)
            f.event(registry, 0, {argUint(name++), argString(g.iface.c_str()), argUint(g.version)});
    }
    if (f.autoConfigure) {
        for (const FakeRequest& r : f.requestsNamed("xdg_surface", "get_toplevel")) {
            FakeProxy* top = r.created;
            if (top->destroyed || top->id == 0xFFFFFFFF)
                continue;
            // Reusing the id field as the mark keeps a toplevel from being configured again on
            // later round trips.
            top->id = 0xFFFFFFFF;  // configured once
            if (f.boundsWidth || f.boundsHeight)
                f.event(top, 2, {argInt(f.boundsWidth), argInt(f.boundsHeight)});
            for (FakeProxy* d : f.all("zxdg_toplevel_decoration_v1"))
                if (f.decorationMode && !d->destroyed)
                    f.event(d, 0, {argUint(f.decorationMode)});
            // wl_array takes size, alloc and data; sizes are bytes, so two states give 8.
            wl_array states{f.configureStates.size() * 4, f.configureStates.size() * 4, f.configureStates.data()};
            wl_argument a[3] = {argInt(f.configureWidth), argInt(f.configureHeight), {}};
            a[2].a = &states;
            f.event(top, 0, {a[0], a[1], a[2]});
            f.event(r.proxy, 0, {argUint(f.serial++)});
        }
    }
}

// The test hook runs after the built-in answers, so it already sees announced globals and
// configured toplevels. A nonzero displayError turns the result into -1.
int fRoundtrip(wl_display*)
{
    ++fake->roundtrips;
    announceAndConfigure();
    if (fake->onRoundtrip)
        fake->onRoundtrip();
    return fake->displayError ? -1 : 0;
}
int fDispatchPending(wl_display*)
{
    int n = 0;
    // The queue is rechecked every pass, so events queued by a running event are also dispatched,
    // in FIFO order.
    while (!fake->queued.empty()) {
        auto f = std::move(fake->queued.front());
        fake->queued.pop_front();
        f();
        ++n;
    }
    return fake->displayError ? -1 : n;
}
int fPrepareRead(wl_display*) { return 0; }
int fReadEvents(wl_display*) { return 0; }
void fCancelRead(wl_display*) { }
int fFlush(wl_display*) { return 0; }
int fGetError(wl_display*) { return fake->displayError; }

// For receive, the fd duplicated by decode passes to a writer thread, which owns and closes it.
// Clearing args[1].fd stops clearRequests and the destructor from closing it too. An unknown MIME
// type writes nothing, so the reader just sees end of file.
void fMarshal(wl_proxy* p, uint32_t opcode, wl_argument* args)
{
    FakeRequest r = record(p, opcode, args);
    if (r.iface == "wl_data_offer" && r.name == "receive") {
        auto it = fake->offerPayloads.find(r.args[0].s);
        int fd = r.args[1].fd;
        r.args[1].fd = -1;
        std::string payload = it == fake->offerPayloads.end() ? "" : it->second;
        fake->writers.emplace_back([fd, payload] {
            size_t done = 0;
            while (done < payload.size()) {
                ssize_t n = write(fd, payload.data() + done, payload.size() - done);
                if (n <= 0)
                    break;
                done += size_t(n);
            }
            close(fd);
        });
    }
    fake->requests.push_back(r);
}

// The new proxy gets the interface and version the caller asked for; the record keeps both.
wl_proxy* fMarshalConstructor(
    wl_proxy* p, uint32_t opcode, wl_argument* args, const wl_interface* iface, uint32_t version)
{
    FakeRequest r = record(p, opcode, args);
    r.created = fake->newProxy(iface, version);
    r.version = version;
    fake->requests.push_back(r);
    return reinterpret_cast<wl_proxy*>(r.created);
}

int fAddDispatcher(wl_proxy* p, wl_dispatcher_func_t f, const void* implementation, void*)
{
    P(p)->dispatcher = f;
    P(p)->implementation = implementation;
    return 0;
}
// Only marks the proxy: the deque keeps owning it, so pointers held in requests stay valid. A
// second destroy throws.
void fDestroy(wl_proxy* p)
{
    if (P(p)->destroyed)
        throw std::logic_error("proxy destroyed twice: " + P(p)->name());
    P(p)->destroyed = true;
}
uint32_t fGetVersion(wl_proxy* p) { return P(p)->version; }

// wayland-egl.
wl_egl_window* fEglWindowCreate(wl_surface*, int w, int h)
{
    // Records the starting size and returns a fresh interface-less proxy as the handle.
    fake->eglWindowSizes.push_back({w, h});
    return reinterpret_cast<wl_egl_window*>(fake->newProxy(nullptr, 0));
}
void fEglWindowResize(wl_egl_window*, int w, int h, int, int) { fake->eglWindowSizes.push_back({w, h}); }
void fEglWindowDestroy(wl_egl_window*) { fake->calls.push_back("wl_egl_window_destroy"); }

// EGL.
EGLDisplay fGetDisplay(EGLNativeDisplayType) { return reinterpret_cast<EGLDisplay>(0x10); }
EGLBoolean fInitialize(EGLDisplay, EGLint*, EGLint*) { return EGL_TRUE; }
EGLBoolean fBindApi(EGLenum) { return EGL_TRUE; }
// Reports configs as handles 1..n, capped at size, so no handle is null; fGetConfigAttrib
// subtracts one to index eglConfigs.
EGLBoolean fChooseConfig(EGLDisplay, const EGLint*, EGLConfig* configs, EGLint size, EGLint* count)
{
    *count = 0;
    for (size_t i = 0; i < fake->eglConfigs.size() && EGLint(i) < size; ++i)
        configs[(*count)++] = reinterpret_cast<EGLConfig>(i + 1);
    return EGL_TRUE;
}
EGLBoolean fGetConfigAttrib(EGLDisplay, EGLConfig c, EGLint attribute, EGLint* value)
{
    const auto& s = fake->eglConfigs[reinterpret_cast<size_t>(c) - 1];
    // Any attribute other than red, green or blue reads the fourth entry.
    int k = attribute == EGL_RED_SIZE ? 0 : attribute == EGL_GREEN_SIZE ? 1 : attribute == EGL_BLUE_SIZE ? 2 : 3;
    *value = s[size_t(k)];
    return EGL_TRUE;
}
EGLContext fCreateContext(EGLDisplay, EGLConfig c, EGLContext, const EGLint*)
{
    // The config handle is logged so tests can see which config was picked.
    fake->calls.push_back("eglCreateContext " + std::to_string(reinterpret_cast<size_t>(c)));
    if (fake->contextFails) {
        errno = fake->failureErrno;
        return nullptr;
    }
    return reinterpret_cast<EGLContext>(0x20);
}
EGLSurface fCreateWindowSurface(EGLDisplay, EGLConfig, EGLNativeWindowType, const EGLint*)
{
    return reinterpret_cast<EGLSurface>(0x30);
}
EGLBoolean fMakeCurrent(EGLDisplay, EGLSurface, EGLSurface, EGLContext) { return EGL_TRUE; }
EGLBoolean fSwapBuffers(EGLDisplay, EGLSurface)
{
    fake->calls.push_back("eglSwapBuffers");
    return EGL_TRUE;
}
EGLBoolean fSwapInterval(EGLDisplay, EGLint) { return EGL_TRUE; }
EGLBoolean fDestroySurface(EGLDisplay, EGLSurface)
{
    fake->calls.push_back("eglDestroySurface");
    return EGL_TRUE;
}
EGLBoolean fDestroyContext(EGLDisplay, EGLContext)
{
    fake->calls.push_back("eglDestroyContext");
    return EGL_TRUE;
}
EGLBoolean fTerminate(EGLDisplay)
{
    fake->calls.push_back("eglTerminate");
    return EGL_TRUE;
}
__eglMustCastToProperFunctionPointerType fGetProcAddress(const char*) { return nullptr; }

// wayland-cursor.
wl_cursor_theme* fThemeLoad(const char*, int size, wl_shm*)
{
    fake->themeSizes.push_back(size);
    return reinterpret_cast<wl_cursor_theme*>(fake->newProxy(nullptr, 0));
}
// Refills one shared image on every call: a square of cursorImageSize with hotspot 4,4. The
// returned pointer stays valid while this FakeWayland lives.
wl_cursor* fThemeGetCursor(wl_cursor_theme*, const char*)
{
    FakeCursorImage& c = fake->cursorImage;
    c.image.width = c.image.height = uint32_t(fake->cursorImageSize);
    c.image.hotspot_x = c.image.hotspot_y = 4;
    c.list[0] = &c.image;
    c.cursor.image_count = 1;
    c.cursor.images = c.list;
    return &c.cursor;
}
wl_buffer* fImageGetBuffer(wl_cursor_image*)
{
    // With the real wl_buffer interface the buffer's requests can be decoded; without the client
    // library its iface is null and record rejects them.
    return reinterpret_cast<wl_buffer*>(fake->newProxy(
        fake->realClient ? static_cast<const wl_interface*>(dlsym(fake->realClient, "wl_buffer_interface")) : nullptr,
        1));
}

[[noreturn]] void unexpected()
{
    // Every symbol without an entry resolves here, so a call aborts the test run instead of
    // crashing somewhere obscure.
    std::fprintf(stderr, "fake Wayland: a function without a fake was called\n");
    std::abort();
}

const std::map<std::string, void*>& fakeFunctions()
{
    // Built on first use and then shared.
    static const std::map<std::string, void*> table = {
        {"wl_display_connect", reinterpret_cast<void*>(fConnect)},
        {"wl_display_disconnect", reinterpret_cast<void*>(fDisconnect)},
        {"wl_display_get_fd", reinterpret_cast<void*>(fGetFd)},
        {"wl_display_roundtrip", reinterpret_cast<void*>(fRoundtrip)},
        {"wl_display_dispatch_pending", reinterpret_cast<void*>(fDispatchPending)},
        {"wl_display_prepare_read", reinterpret_cast<void*>(fPrepareRead)},
        {"wl_display_read_events", reinterpret_cast<void*>(fReadEvents)},
        {"wl_display_cancel_read", reinterpret_cast<void*>(fCancelRead)},
        {"wl_display_flush", reinterpret_cast<void*>(fFlush)},
        {"wl_display_get_error", reinterpret_cast<void*>(fGetError)},
        {"wl_proxy_marshal_array", reinterpret_cast<void*>(fMarshal)},
        {"wl_proxy_marshal_array_constructor_versioned", reinterpret_cast<void*>(fMarshalConstructor)},
        {"wl_proxy_add_dispatcher", reinterpret_cast<void*>(fAddDispatcher)},
        {"wl_proxy_destroy", reinterpret_cast<void*>(fDestroy)},
        {"wl_proxy_get_version", reinterpret_cast<void*>(fGetVersion)},
        {"wl_egl_window_create", reinterpret_cast<void*>(fEglWindowCreate)},
        {"wl_egl_window_resize", reinterpret_cast<void*>(fEglWindowResize)},
        {"wl_egl_window_destroy", reinterpret_cast<void*>(fEglWindowDestroy)},
        {"eglGetDisplay", reinterpret_cast<void*>(fGetDisplay)},
        {"eglInitialize", reinterpret_cast<void*>(fInitialize)},
        {"eglBindAPI", reinterpret_cast<void*>(fBindApi)},
        {"eglChooseConfig", reinterpret_cast<void*>(fChooseConfig)},
        {"eglGetConfigAttrib", reinterpret_cast<void*>(fGetConfigAttrib)},
        {"eglCreateContext", reinterpret_cast<void*>(fCreateContext)},
        {"eglCreateWindowSurface", reinterpret_cast<void*>(fCreateWindowSurface)},
        {"eglMakeCurrent", reinterpret_cast<void*>(fMakeCurrent)},
        {"eglSwapBuffers", reinterpret_cast<void*>(fSwapBuffers)},
        {"eglSwapInterval", reinterpret_cast<void*>(fSwapInterval)},
        {"eglDestroySurface", reinterpret_cast<void*>(fDestroySurface)},
        {"eglDestroyContext", reinterpret_cast<void*>(fDestroyContext)},
        {"eglTerminate", reinterpret_cast<void*>(fTerminate)},
        {"eglGetProcAddress", reinterpret_cast<void*>(fGetProcAddress)},
        {"wl_cursor_theme_load", reinterpret_cast<void*>(fThemeLoad)},
        {"wl_cursor_theme_get_cursor", reinterpret_cast<void*>(fThemeGetCursor)},
        {"wl_cursor_image_get_buffer", reinterpret_cast<void*>(fImageGetBuffer)},
    };
    return table;
}

}  // namespace

void* fakeSymbol(const std::string& name);
void* fakeSymbol(const std::string& name)
{
    // Searches this table first, then the xkbcommon table. An unknown name yields unexpected
    // rather than null, so the back end treats the symbol as present.
    extern std::map<std::string, void*>& xkbFakeFunctions();
    auto& table = fakeFunctions();
    auto it = table.find(name);
    if (it != table.end())
        return it->second;
    auto& xkb = xkbFakeFunctions();
    auto x = xkb.find(name);
    if (x != xkb.end())
        return x->second;
    return reinterpret_cast<void*>(unexpected);
}

FakeWayland::FakeWayland()
{
    // Creating the pipe failing aborts, since nothing could poll without it.
    fake = this;
    if (idlePipe[0] < 0 && pipe(idlePipe) != 0)
        std::abort();
    realClient = dlopen("libwayland-client.so.0", RTLD_NOW | RTLD_LOCAL);
    // Static so the tag addresses stay valid after the constructor returns; each known soname gets
    // its own distinct address.
    static char tags[5];
    setWaylandResolver({[this](const char* soname) -> void* {
                            if (missingLibraries.count(soname))
                                return nullptr;
                            for (int i = 0; i < 5; ++i)
                                if (std::strcmp(soname, kWaylandSonames[i]) == 0)
                                    return &tags[i];
                            return nullptr;
                        },
        [this](void*, const char* symbol) -> void* {
            std::string name = symbol;
            if (missingSymbols.count(name))
                return nullptr;
            // Interface descriptions come from the real library so that requests decode as the
            // library itself would decode them.
            if (name.size() > 10 && name.substr(name.size() - 10) == "_interface")
                return realClient ? dlsym(realClient, symbol) : nullptr;
            return fakeSymbol(name);
        }});
    // Resets the back end's shared state so each test starts from nothing.
    wls = WaylandState{};
    wlProcess.xkbContext = nullptr;
    wlProcess.composeState = nullptr;
    wlTestSeams = WaylandTestSeams{};
}

FakeWayland::~FakeWayland()
{
    // Disconnecting runs while the resolver is still installed, so teardown calls reach these
    // functions and are logged. Writer threads are then joined before state and fds are released.
    if (wls.display)
        disconnectWayland();
    for (std::thread& t : writers)
        t.join();
    wls = WaylandState{};
    wlProcess.xkbContext = nullptr;
    wlProcess.composeState = nullptr;
    wlProcess.decorationFont.reset();
    wlTestSeams = WaylandTestSeams{};
    for (FakeRequest& r : requests)
        for (FakeArg& a : r.args)
            if (a.fd >= 0)
                close(a.fd);
    setWaylandResolver({});
    fake = nullptr;
}

FakeProxy* FakeWayland::display()
{
    // The display is the only proxy given id 1, created lazily on the first lookup.
    for (auto& p : proxies)
        if (p->id == 1)
            return p.get();
    FakeProxy* d =
        newProxy(realClient ? static_cast<const wl_interface*>(dlsym(realClient, "wl_display_interface")) : nullptr, 0);
    d->id = 1;
    return d;
}

FakeProxy* FakeWayland::newProxy(const wl_interface* iface, uint32_t version)
{
    proxies.push_back(std::make_unique<FakeProxy>());
    FakeProxy* p = proxies.back().get();
    p->iface = iface;
    p->version = version;
    // Ids run from 2 upward: the first proxy gets 2, the next 3, leaving 1 for the display.
    p->id = uint32_t(proxies.size()) + 1;
    return p;
}

FakeProxy* FakeWayland::last(const std::string& iface)
{
    // Newest first; interface-less proxies such as EGL windows and cursor themes never match.
    for (auto it = proxies.rbegin(); it != proxies.rend(); ++it)
        if ((*it)->iface && (*it)->name() == iface)
            return it->get();
    return nullptr;
}

std::vector<FakeProxy*> FakeWayland::all(const std::string& iface)
{
    std::vector<FakeProxy*> out;
    for (auto& p : proxies)
        if (p->iface && p->name() == iface)
            out.push_back(p.get());
    return out;
}

std::vector<FakeRequest> FakeWayland::requestsNamed(const std::string& iface, const std::string& name) const
{
    std::vector<FakeRequest> out;
    for (const FakeRequest& r : requests)
        if (r.iface == iface && r.name == name)
            out.push_back(r);
    return out;
}

void FakeWayland::clearRequests()
{
    // Closes the fds the records own before dropping them.
    for (FakeRequest& r : requests)
        for (FakeArg& a : r.args)
            if (a.fd >= 0)
                close(a.fd);
    requests.clear();
}

void FakeWayland::event(FakeProxy* p, uint32_t opcode, std::vector<wl_argument> args)
{
    // Events to null, undispatched or destroyed proxies are dropped silently. The message is null
    // when the proxy has no interface or the opcode is past event_count.
    if (!p || !p->dispatcher || p->destroyed)
        return;
    const wl_message* m = p->iface && opcode < uint32_t(p->iface->event_count) ? &p->iface->events[opcode] : nullptr;
    p->dispatcher(p->implementation, p, opcode, m, args.data());
}

void FakeWayland::configure(const WlWindow& w, int32_t width, int32_t height, std::vector<uint32_t> states)
{
    // Sends the same toplevel-then-surface pair as the automatic configure, without bounds or
    // decoration, and advances the shared serial.
    wl_array a{states.size() * 4, states.size() * 4, states.data()};
    wl_argument s{};
    s.a = &a;
    event(w.toplevel, 0, {argInt(width), argInt(height), s});
    event(w.xdgSurface, 0, {argUint(serial++)});
}

FakeProxy* FakeWayland::offer(const std::vector<std::string>& types)
{
    // Creates a version 3 offer with the real interface and announces it on the data device. One
    // offer event per type follows, so the returned proxy is ready for a following enter or
    // selection event.
    FakeProxy* o = newProxy(static_cast<const wl_interface*>(dlsym(realClient, "wl_data_offer_interface")), 3);
    event(wls.dataDevice, 0, {arg(o)});
    for (const std::string& t : types)
        event(o, 0, {argString(t.c_str())});
    return o;
}

wl_argument arg(FakeProxy* p) { return argObject(p); }

}  // namespace qm::test
