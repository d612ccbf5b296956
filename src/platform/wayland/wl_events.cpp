// Waiting for and polling events, the clipboard, file drops, the pointer
// shape, activation and the release of shared-memory buffers.
#include "core/ascii.h"
#include "core/ui_wake.h"
#include "core/utf8.h"
#include "platform/desktop_query.h"
#include "platform/urilist.h"
#include "platform/wayland/wl_input.h"
#include "platform/wayland/wl_protocols.h"
#include "platform/wayland/wl_window_internal.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace qm {

namespace {

const char* const kTextTypes[5] = {"text/plain;charset=utf-8", "UTF8_STRING", "text/plain", "TEXT", "STRING"};
constexpr const char* kUriList = "text/uri-list";

bool offerHas(wl_proxy* offer, const std::string& type)
{
    auto it = wls.offers.find(offer);
    if (it == wls.offers.end())
        return false;
    for (const std::string& t : it->second)
        if (t == type)
            return true;
    return false;
}

void destroyOffer(wl_proxy* offer)
{
    if (!offer)
        return;
    wls.offers.erase(offer);
    sendDestructorRequest(offer, 2);
}

bool windowOpen(const WlWindowRef& w)
{
    for (const WlWindowRef& x : wls.windows)
        if (x == w)
            return true;
    return false;
}

// Runs on the drop event. The drag offer is cleared first, so a later leave does not destroy it a
// second time. Each path in the URI list becomes one file-drop event at the last enter or motion
// position, in pixels. For example, a drop at 100.5, 40 on a window of scale 2 is queued at 201,
// 80.
void handleDrop()
{
    wl_proxy* offer = wls.dragOffer;
    if (!offer)
        return;
    wls.dragOffer = nullptr;
    WlWindowRef w = wls.dropWindow;
    if (w && windowOpen(w) && offerHas(offer, kUriList)) {
        std::string bytes = receiveOffer(offer, kUriList);
        for (const std::string& path : parseUriList(bytes)) {
            WindowEvent e;
            e.kind = weFileDrop;
            e.text = path;
            e.x = wls.dropX * w->scale;
            e.y = wls.dropY * w->scale;
            w->queue.events.push_back(e);
        }
        // This request is sent only to data device managers of version 3 or later, the same gate
        // used for the action request in enter.
        if (wls.dataDeviceManagerVersion >= 3)
            sendRequest(offer, 3);
    }
    // The drag offer may also be the current selection. Destroying it here would leave
    // getWlClipboardText with a dead proxy, so it is kept and freed when the selection changes.
    if (offer != wls.selectionOffer)
        destroyOffer(offer);
}

// Keeps wls.dragOffer, wls.dropWindow, the drop position and wls.selectionOffer in step with the
// data device's events. The only offers destroyed here are those that neither the drag nor the
// selection still holds.
void handleDataDevice(uint32_t opcode, const wl_argument* a)
{
    switch (opcode) {
    case 0: {  // data_offer
        wl_proxy* offer = reinterpret_cast<wl_proxy*>(a[0].o);
        if (!offer)
            return;
        // Each new offer starts with an empty type list. handleDataEvent fills the list from the
        // offer's own events before enter or selection names the offer.
        wls.offers[offer] = {};
        setProxyKind(offer, okDataOffer);
        break;
    }
    case 1: {  // enter
        wl_proxy* offer = reinterpret_cast<wl_proxy*>(a[4].o);
        wls.dragOffer = offer;
        wls.dropWindow = windowOfSurface(reinterpret_cast<wl_proxy*>(a[1].o));
        wls.dragSerial = a[0].u;
        wls.dropX = fixedToDouble(a[2].f);
        wls.dropY = fixedToDouble(a[3].f);
        // The enter fields are stored even for a null offer, so leave and drop see a cleared drag.
        // With no offer there is nothing to accept or decline.
        if (!offer)
            return;
        // Only a URI list over a known window is accepted, using the enter serial. Every other
        // drag is answered with a null type, which declines it.
        if (offerHas(offer, kUriList) && wls.dropWindow) {
            sendRequest(offer, 0, {argUint(wls.dragSerial), argString(kUriList)});
            if (wls.dataDeviceManagerVersion >= 3)
                sendRequest(offer, 4, {argUint(1), argUint(1)});
        } else {
            sendRequest(offer, 0, {argUint(wls.dragSerial), argString(nullptr)});
        }
        break;
    }
    case 2:  // leave
        if (wls.dragOffer && wls.dragOffer != wls.selectionOffer)
            destroyOffer(wls.dragOffer);
        wls.dragOffer = nullptr;
        break;
    case 3:  // motion
        wls.dropX = fixedToDouble(a[1].f);
        wls.dropY = fixedToDouble(a[2].f);
        break;
    case 4:
        handleDrop();
        break;
    case 5: {  // selection
        wl_proxy* offer = reinterpret_cast<wl_proxy*>(a[0].o);
        // The old selection is destroyed only when it is neither the new one nor the drag still in
        // progress. Setting the same offer twice keeps it alive.
        if (wls.selectionOffer && wls.selectionOffer != offer && wls.selectionOffer != wls.dragOffer)
            destroyOffer(wls.selectionOffer);
        wls.selectionOffer = offer;
        break;
    }
    default:
        break;
    }
}

// Answers paste requests. The text is written only while the source is still this client's current
// one, and the fd is closed in every case so the reader sees end of file. On cancel, ownSource is
// cleared, so getWlClipboardText falls back to the compositor's selection.
void handleDataSource(wl_proxy* source, uint32_t opcode, const wl_argument* a)
{
    if (opcode == 1) {  // send
        int fd = a[1].h;
        if (source == wls.ownSource)
            writeAllToFd(fd, wls.ownText);
        ::close(fd);
    } else if (opcode == 2) {  // cancelled
        if (source == wls.ownSource)
            wls.ownSource = nullptr;
        wl.wl_proxy_destroy(source);
    }
}

// The token is matched to the window it was requested for, and that entry is removed. The window
// is activated only if it is still open, and the token is destroyed either way. A null token
// string is sent as empty.
void handleTokenDone(wl_proxy* token, const char* text)
{
    auto it = wls.activationTokens.find(token);
    WlWindowRef w;
    if (it != wls.activationTokens.end()) {
        w = it->second;
        wls.activationTokens.erase(it);
    }
    if (w && windowOpen(w))
        sendRequest(wls.activation, 2, {argString(text ? text : ""), argObject(w->surface)});
    sendDestructorRequest(token, 4);
}

// After this, waitWaylandEvents returns at once. Every open window is asked to close, since none
// can be drawn or receive input.
void reportLostConnection()
{
    wls.connectionLost = true;
    std::fprintf(stderr, "Quenmark: the connection to the Wayland compositor was lost (error %d)\n",
        wl.wl_display_get_error(wls.display));
    std::fflush(stderr);
    for (const WlWindowRef& w : wls.windows)
        w->closeRequested = true;
}

}  // namespace

// Routes events of the data, activation and buffer proxies by the kind given to setProxyKind. Each
// type an offer announces is appended to its list in wls.offers; null types and unknown offers are
// ignored. When a buffer is released, its shared memory is unmapped if it was recorded in
// wls.mappedBuffers, and the buffer proxy is destroyed.
void handleDataEvent(uint8_t kind, wl_proxy* proxy, uint32_t opcode, const wl_argument* a)
{
    switch (kind) {
    case okActivationToken:
        if (opcode == 0)
            handleTokenDone(proxy, a[0].s);
        break;
    case okDataDevice:
        handleDataDevice(opcode, a);
        break;
    case okDataOffer:
        if (opcode == 0) {
            auto it = wls.offers.find(proxy);
            if (it != wls.offers.end() && a[0].s)
                it->second.push_back(a[0].s);
        }
        break;
    case okDataSource:
        handleDataSource(proxy, opcode, a);
        break;
    case okShmBuffer:
        if (opcode == 0) {
            auto it = wls.mappedBuffers.find(proxy);
            if (it != wls.mappedBuffers.end()) {
                munmap(it->second.address, it->second.size);
                wls.mappedBuffers.erase(it);
            }
            sendDestructorRequest(proxy, 0);
        }
        break;
    default:
        break;
    }
}

namespace {

// The most events of ours one wait dispatches: what libwayland read before
// and what it reads now, a buffer of 4096 bytes each, in which each event of
// ours takes 8 bytes at least (a message's header; a key's 24 make a key and
// its character).
constexpr size_t kMostOfADispatch = 1024;
// Two 4096-byte buffers at 8 bytes per event give exactly 1024, so the bound covers the worst case
// with no slack.
static_assert(kMostOfADispatch >= 2 * 4096 / 8);

// Whether every window holds room for what a dispatch may give it: the
// compositor's events are read only then, as a dispatched event that found
// no room would be lost, where one left in the socket is only late.
bool roomForADispatch()
{
    for (const WlWindowRef& w : wls.windows)
        if (!holdEventRoom(w->queue, kMostOfADispatch))
            return false;
    return true;
}

}  // namespace

// Dispatches compositor events, waiting up to timeoutMs for more. It follows libwayland's read
// protocol: queued events are dispatched until prepare_read succeeds, the display is flushed, and
// then either read_events or cancel_read is called. Returns whether a wake, rather than socket
// input, ended the wait. It returns false at once when there is no display or the connection is
// lost.
bool waitWaylandEvents(int32_t timeoutMs, const WlWindow* window)
{
    if (!wls.display || wls.connectionLost)
        return false;
    if (!roomForADispatch()) {
        // Until memory is back the events wait in the socket, and only the
        // wake (the window's own wait) ends the wait early.
        if (window)
            return waitReadableOrWoken(-1, timeoutMs).woken;
        poll(nullptr, 0, timeoutMs);
        return false;
    }
    wl_display* d = wls.display;
    // prepare_read fails while events are already queued. Dispatching them empties the queue, so
    // the loop ends once the queue is drained.
    while (wl.wl_display_prepare_read(d) != 0) {
        if (wl.wl_display_dispatch_pending(d) < 0)
            break;
        rethrowPendingWaylandError();
    }
    // The flush sends queued requests before the thread may sleep in the wait below.
    wl.wl_display_flush(d);
    // Events the dispatch above gave the window are the loop's to take now.
    if (window && !window->queue.events.empty())
        timeoutMs = 0;
    // Without the window, a wake is left for the loop's own wait to take.
    const int fd = wl.wl_display_get_fd(d);
    WakeWait got;
    if (window) {
        got = waitReadableOrWoken(fd, timeoutMs);
    } else {
        pollfd p{fd, POLLIN, 0};
        got.readable = poll(&p, 1, timeoutMs) > 0;
    }
    // After a successful prepare_read, exactly one of these two calls must follow, whether or not
    // the socket became readable.
    if (got.readable)
        wl.wl_display_read_events(d);
    else
        wl.wl_display_cancel_read(d);
    int result = wl.wl_display_dispatch_pending(d);
    rethrowPendingWaylandError();
    // A negative dispatch result or any display error is treated as a lost connection, which stops
    // further waits.
    if (result < 0 || wl.wl_display_get_error(d) != 0)
        reportLostConnection();
    return got.woken;
}

// Returns false at once when events are already queued, so they are handed out without waiting.
// The timeout is shortened for gesture polls and for the next key repeat. For example, a repeat
// due in 30.4 ms gives ceil(30.4) = 31 ms; an overdue repeat clamps to 0.
bool waitWlEvents(WlWindow& w, int32_t timeoutMs)
{
    if (!w.queue.events.empty())
        return false;
    if (gestureNeedsPolls(w.gestures))
        timeoutMs = std::min(timeoutMs, kPromptPollMs);
    if (wls.repeatKey && wls.keyboardWindow && wls.repeatRate > 0) {
        const double untilRepeat = std::ceil((wls.nextRepeat - monotonicSeconds()) * 1000);
        timeoutMs = int32_t(std::clamp(untilRepeat, 0.0, double(timeoutMs)));
    }
    return waitWaylandEvents(timeoutMs, &w);
}

// Never blocks: it dispatches whatever is already available with a zero timeout. Gesture events
// and due key repeats are then added, and the whole queue is handed out. The scale is copied first
// because the window's scale may have changed since the last touch.
std::vector<WindowEvent> pollWlEvents(WlWindow& w)
{
    waitWaylandEvents(0);
    double now = monotonicSeconds();
    w.gestures.scale = w.scale;
    takeGestureEvents(w.queue, w.gestures, now);
    runKeyRepeat(now);
    return handOutEvents(w.queue);
}

// The new source is offered in every text type and made the selection with the last input serial
// before the old source is destroyed. wls.ownText is updated even when no data device exists.
void setWlClipboardText(const std::string& text)
{
    wls.ownText = text;
    if (!wls.dataDeviceManager || !wls.dataDevice)
        return;
    wl_proxy* source = sendConstructorRequest(wls.dataDeviceManager, 0, {argNewId()}, wl.wl_data_source_interface);
    if (!source)
        return;
    setProxyKind(source, okDataSource);
    for (const char* type : kTextTypes)
        sendRequest(source, 0, {argString(type)});
    sendRequest(wls.dataDevice, 1, {argObject(source), argUint(wls.lastInputSerial)});
    sendDestructorRequest(wls.ownSource, 1);
    wls.ownSource = source;
    wl.wl_display_flush(wls.display);
}

// While this client owns the selection, its own text is returned directly. Going through a pipe
// would stall, because the send event that fills the pipe is only handled by the event loop this
// call blocks. With no offer, or no text type on it, the result is empty.
std::string getWlClipboardText()
{
    if (wls.ownSource)
        return wls.ownText;
    if (!wls.selectionOffer)
        return "";
    for (const char* type : kTextTypes)
        if (offerHas(wls.selectionOffer, type))
            return receiveOffer(wls.selectionOffer, type);
    return "";
}

// The local copy of the write end is closed so end of file arrives once the source closes its own
// copy. The flush sends the request before the blocking read starts. Returns empty if no pipe can
// be made.
std::string receiveOffer(wl_proxy* offer, const char* mimeType)
{
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0)
        return "";
    sendRequest(offer, 1, {argString(mimeType), argFd(fds[1])});
    ::close(fds[1]);
    wl.wl_display_flush(wls.display);
    std::string bytes = readPipeToEnd(fds[0]);
    ::close(fds[0]);
    return bytes;
}

// Reads until end of file, a read error, or 20 polls of 100 ms in a row with no data. That is
// about 2 s of silence, so a source that never closes cannot hang the caller. Any data resets the
// count.
std::string readPipeToEnd(int fd)
{
    std::string out;
    int silent = 0;
    std::vector<char> chunk(65536);
    while (silent < 20) {
        pollfd p{fd, POLLIN, 0};
        int ready = poll(&p, 1, 100);
        if (ready < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        if (ready == 0) {
            ++silent;
            continue;
        }
        ssize_t n = read(fd, chunk.data(), chunk.size());
        if (n == 0)
            break;
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN)
                continue;
            break;
        }
        out.append(chunk.data(), size_t(n));
        silent = 0;
    }
    return out;
}

// The fd is made non-blocking so a reader that stops reading cannot block the event loop. Writing
// gives up after 20 idle polls of 100 ms, on an error other than EINTR or EAGAIN, or when the
// reader hangs up.
void writeAllToFd(int fd, const std::string& bytes)
{
    int flags = fcntl(fd, F_GETFL);
    if (flags >= 0)
        fcntl(fd, F_SETFL, flags | O_NONBLOCK);
    size_t done = 0;
    int silent = 0;
    while (done < bytes.size() && silent < 20) {
        ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += size_t(n);
            silent = 0;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno != EAGAIN)
            return;
        pollfd p{fd, POLLOUT, 0};
        int ready = poll(&p, 1, 100);
        if (ready == 0)
            ++silent;
        else if (ready < 0 && errno != EINTR)
            return;
        else if (ready > 0 && (p.revents & (POLLERR | POLLHUP)))
            return;
    }
}

// Pairs a cursor kind with a number for the cursor-shape device and theme names tried in order.
// Kinds not listed get 0 and no names, so the theme path finds no cursor for them.
CursorNames cursorNamesFor(CursorKind kind)
{
    switch (kind) {
    case curArrow:
        return {1, {"default", "left_ptr"}};
    case curIBeam:
        return {9, {"text", "xterm"}};
    case curCrosshair:
        return {8, {"crosshair", "cross"}};
    case curHand:
        return {4, {"pointer", "hand2", "hand1"}};
    case curSizeWE:
        return {26, {"ew-resize", "sb_h_double_arrow", "h_double_arrow"}};
    case curSizeNS:
        return {27, {"ns-resize", "sb_v_double_arrow", "v_double_arrow"}};
    case curSizeAll:
        return {13, {"move", "fleur"}};
    case curSizeNWSE:
        return {29, {"nwse-resize", "bottom_right_corner", "size_fdiag"}};
    case curSizeNESW:
        return {28, {"nesw-resize", "bottom_left_corner", "size_bdiag"}};
    case curWait:
        return {6, {"wait", "watch"}};
    default:
        return {0, {}};
    }
}

namespace {

// Accepts only a whole decimal string: "24" gives 24, while "24px" and "" give nullopt.
std::optional<int32_t> parseInt(const std::string& text)
{
    if (text.empty())
        return std::nullopt;
    char* end = nullptr;
    long v = std::strtol(text.c_str(), &end, 10);
    if (end == text.c_str() || *end != 0)
        return std::nullopt;
    return int32_t(v);
}

}  // namespace

// Takes the theme and size from XCURSOR_THEME and XCURSOR_SIZE. gsettings is asked only for
// whichever is missing, with one shared deadline of a second covering both calls. Its quoted
// output is unquoted, so 'MyTheme' becomes MyTheme. A size still zero or negative falls back to
// 24.
CursorSettings readCursorSettings()
{
    CursorSettings s;
    const char* theme = std::getenv("XCURSOR_THEME");
    const char* size = std::getenv("XCURSOR_SIZE");
    s.theme = theme ? theme : "";
    s.size = size ? parseInt(size).value_or(0) : 0;
    if ((s.theme.empty() || s.size == 0) && onSearchPath("gsettings")) {
        const int64_t deadline = monotonicMilliseconds() + 1000;
        std::string out;
        if (s.theme.empty()
            && runCapture({"gsettings", "get", "org.gnome.desktop.interface", "cursor-theme"}, out, deadline) == 0) {
            std::string t(trimAsciiBlanks(out));
            if (!t.empty() && t.front() == '\'')
                t.erase(0, 1);
            if (!t.empty() && t.back() == '\'')
                t.pop_back();
            s.theme = t;
        }
        out.clear();
        if (s.size == 0
            && runCapture({"gsettings", "get", "org.gnome.desktop.interface", "cursor-size"}, out, deadline) == 0)
            s.size = parseInt(std::string(trimAsciiBlanks(out))).value_or(0);
    }
    if (s.size <= 0)
        s.size = 24;
    return s;
}

// The cursor is always remembered, but it is applied only while the pointer is over this window's
// content. Decorations set their own cursors, and pointer enter applies w.cursor again.
void setWlCursor(WlWindow& w, CursorKind kind)
{
    w.cursor = kind;
    if (wls.pointerWindow.get() == &w && wls.pointerPart == partContent)
        applyPointerCursor(kind);
}

// Needs the serial of the last pointer enter, and does nothing without one. curNone hides the
// pointer by giving it a null surface. The cursor-shape device is preferred when bound. Otherwise
// a theme cursor is loaded through libwayland-cursor at an integer scale.
void applyPointerCursor(CursorKind kind)
{
    if (!wls.pointer || !wls.hasPointerEnterSerial)
        return;
    uint32_t serial = wls.pointerEnterSerial;
    if (kind == curNone) {
        sendRequest(wls.pointer, 0, {argUint(serial), argObject(nullptr), argInt(0), argInt(0)});
        return;
    }
    CursorNames names = cursorNamesFor(kind);
    if (wls.cursorShapeDevice) {
        sendRequest(wls.cursorShapeDevice, 1, {argUint(serial), argUint(names.shape)});
        return;
    }
    if (!wl.hasCursorLibrary())
        return;
    double scale = wls.pointerWindow ? wls.pointerWindow->scale : 1.0;
    // The 0.01 slack keeps scales just over an integer from rounding up. For example, scale 2.005
    // gives ceil(1.995) = 2, and 1.5 gives 2.
    int32_t f = std::max(1, int32_t(std::ceil(scale - 0.01)));
    // The theme is reloaded only on first use or when the integer scale changes, with its size
    // multiplied by that scale.
    if (!wls.cursorTheme || wls.themeScale != f) {
        CursorSettings settings = readCursorSettings();
        wls.cursorTheme = wl.wl_cursor_theme_load(settings.theme.empty() ? nullptr : settings.theme.c_str(),
            settings.size * f, reinterpret_cast<wl_shm*>(wls.shm));
        wls.themeScale = f;
        if (!wls.cursorTheme)
            return;
    }
    wl_cursor* cursor = nullptr;
    for (const char* name : names.names)
        if ((cursor = wl.wl_cursor_theme_get_cursor(wls.cursorTheme, name)))
            break;
    if (!cursor || cursor->image_count == 0 || !cursor->images || !cursor->images[0])
        return;
    wl_cursor_image* image = cursor->images[0];
    wl_buffer* buffer = wl.wl_cursor_image_get_buffer(image);
    if (!buffer)
        return;
    if (!wls.cursorSurface)
        wls.cursorSurface = sendConstructorRequest(wls.compositor, 0, {argNewId()}, wl.wl_surface_interface);
    // A buffer whose size is not a multiple of its scale is a protocol error.
    int32_t bufferScale = image->width % uint32_t(f) == 0 && image->height % uint32_t(f) == 0 ? f : 1;
    if (wls.compositorVersion >= 3)
        sendRequest(wls.cursorSurface, 8, {argInt(bufferScale)});
    sendRequest(wls.cursorSurface, 1, {argObject(buffer), argInt(0), argInt(0)});
    sendRequest(wls.cursorSurface, 2,
        {argInt(0), argInt(0), argInt(int32_t(image->width) / bufferScale),
            argInt(int32_t(image->height) / bufferScale)});
    // The commit applies the attach, damage and scale together before the surface is handed to the
    // pointer.
    sendRequest(wls.cursorSurface, 6);
    sendRequest(wls.pointer, 0,
        {argUint(serial), argObject(wls.cursorSurface), argInt(int32_t(image->hotspot_x) / bufferScale),
            argInt(int32_t(image->hotspot_y) / bufferScale)});
}

// The window's shared reference is found in wls.windows so wls.activationTokens can hold it until
// the token's done event. A window not in the list is ignored. The token gets the last input
// serial and seat when known, the focused window's surface if any, and an app id, and is then
// committed. handleTokenDone completes the activation.
void activateWlWindow(WlWindow& w)
{
    if (!wls.activation)
        return;
    WlWindowRef ref;
    for (const WlWindowRef& x : wls.windows)
        if (x.get() == &w)
            ref = x;
    if (!ref)
        return;
    wl_proxy* token = sendConstructorRequest(wls.activation, 1, {argNewId()}, wlp.xdg_activation_token_v1);
    if (!token)
        return;
    setProxyKind(token, okActivationToken);
    wls.activationTokens[token] = ref;
    if (wls.seat && wls.hasInputSerial)
        sendRequest(token, 0, {argUint(wls.lastInputSerial), argObject(wls.seat)});
    if (wls.keyboardWindow)
        sendRequest(token, 2, {argObject(wls.keyboardWindow->surface)});
    sendRequest(token, 1, {argString("quenmrk")});
    sendRequest(token, 3);
    wl.wl_display_flush(wls.display);
}

}  // namespace qm
