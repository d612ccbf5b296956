#include "platform/x11/x11_window.h"

#include "core/decimal.h"
#include "core/errors.h"
#include "core/ui_wake.h"
#include "core/utf8.h"
#include "platform/keys.h"
#include "platform/render/gl_entry_points.h"
#include "platform/ui_scale.h"
#include "platform/x11/x11_libs.h"
#include "platform/x11/x11_window_internal.h"

#include <X11/Xatom.h>
#include <X11/cursorfont.h>
#include <dlfcn.h>
#include <langinfo.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <thread>

namespace qm {

// Read by createX11Window: badContextVersion asks the attribs call for a 9.9 context instead of
// 3.3, and noInputMethod skips XOpenIM, so key text then goes through XLookupString.
X11TestSeams x11TestSeams;

namespace {

// Set once at static initialisation; x11SecondsSinceStart and the touch timestamps measure from
// here on the steady clock, so a wall-clock change cannot make gesture times jump.
const auto startTime = std::chrono::steady_clock::now();

// Every window between createX11Window and x11Close. windowFor and handleTouchEvent search it by
// display and window id together, because each window has its own connection and two connections
// can hand out the same id.
std::vector<X11WindowRef> windowList;
// The GL entry points are loaded once, while the first window's context is current; later windows
// use the same pointers.
bool glLoaded = false;

// X errors are recorded, not fatal: a requestor window that has gone, or a
// context the driver refuses, must not end the program.
int lastXError = 0;
// Xlib ignores the return value. Only the last code is kept, so callers set lastXError to 0 before
// a request and call XSync before reading it, which makes sure that request's error has arrived.
int recordXError(Display*, XErrorEvent* event)
{
    lastXError = event->error_code;
    return 0;
}

// libXi state for every window, filled on the first enableTouchInput call.
struct XInput {
    bool tried = false;
    int opcode = -1;  // remembered only when the server speaks 2.2
    decltype(&::XIQueryVersion) queryVersion = nullptr;
    decltype(&::XISelectEvents) selectEvents = nullptr;
};
XInput xinput;

// Only the first call loads libXi and checks the server; tried stays set even when that fails, so
// a missing library or an old server is looked for once, not once per window.
void enableTouchInput(Display* display, Window window)
{
    if (!xinput.tried) {
        xinput.tried = true;
        // The handle is never closed here, so the two resolved pointers stay usable for all later
        // windows.
        if (void* lib = dlopen("libXi.so.6", RTLD_NOW | RTLD_GLOBAL)) {
            xinput.queryVersion = reinterpret_cast<decltype(xinput.queryVersion)>(dlsym(lib, "XIQueryVersion"));
            xinput.selectEvents = reinterpret_cast<decltype(xinput.selectEvents)>(dlsym(lib, "XISelectEvents"));
            int opcode = 0, event = 0, error = 0;
            if (xinput.queryVersion && xinput.selectEvents
                && x11.XQueryExtension(display, "XInputExtension", &opcode, &event, &error)) {
                // The in/out pair tells the server the version this client speaks, and it answers
                // with the version it supports; touch events need 2.2. Example: a server answering
                // 2.1 leaves opcode at -1 and no window gets touch events.
                int major = 2, minor = 2;
                if (xinput.queryVersion(display, &major, &minor) == Success
                    && (major > 2 || (major == 2 && minor >= 2)))
                    xinput.opcode = opcode;
            }
        }
    }
    // No libXi, no XInputExtension, or a server older than 2.2: the window gets core pointer
    // events only.
    if (xinput.opcode < 0)
        return;
    // XISetMask sets bit number evtype in this byte array; the three touch event numbers are all
    // below 32, so four bytes hold them.
    unsigned char mask[4] = {};
    XISetMask(mask, XI_TouchBegin);
    XISetMask(mask, XI_TouchUpdate);
    XISetMask(mask, XI_TouchEnd);
    XIEventMask eventMask{XIAllMasterDevices, sizeof mask, mask};
    xinput.selectEvents(display, window, &eventMask, 1);
}

// Format-32 properties travel as C longs in Xlib, whatever their width.
void setProperty32(X11Window& w, Atom property, Atom type, const std::vector<long>& items)
{
    x11.XChangeProperty(w.display, w.window, property, type, 32, PropModeReplace,
        reinterpret_cast<const unsigned char*>(items.data()), int(items.size()));
}

// only_if_exists False makes the server create the atom if it is new, so a name always gets an
// atom. Each call is a round trip, which is why the window keeps the atoms it uses often.
Atom atom(Display* display, const char* name) { return x11.XInternAtom(display, name, False); }

// A CARDINAL list the window manager keeps on the root window; empty when
// none is set.
std::vector<long> rootCardinals(Display* display, Window root, const char* name)
{
    std::vector<long> items;
    Atom type = None;
    int format = 0;
    unsigned long count = 0, remaining = 0;
    unsigned char* bytes = nullptr;
    // The length argument counts 32-bit units, so up to 4096 CARDINALs are read from offset 0;
    // delete is False because the window manager's property must stay.
    if (x11.XGetWindowProperty(
            display, root, atom(display, name), 0, 4096, False, XA_CARDINAL, &type, &format, &count, &remaining, &bytes)
        != Success)
        return items;
    // A property of another type or format leaves the list empty rather than misreading it;
    // format-32 data arrives as longs, so it is copied as is.
    if (bytes && type == XA_CARDINAL && format == 32) {
        const auto* first = reinterpret_cast<const long*>(bytes);
        items.assign(first, first + count);
    }
    // Freed whenever Xlib returned a buffer, even when its type did not match.
    if (bytes)
        x11.XFree(bytes);
    return items;
}

// Where a new window may go: the current desktop's work area, which leaves
// out the panels, else the whole screen. The display's screen record is
// read as this connection found it, which is current for a window opened now.
ScreenRoom screenRoom(Display* display, int screen, Window root)
{
    // With no current desktop set, desktop 0's work area is used.
    std::vector<long> desktop = rootCardinals(display, root, "_NET_CURRENT_DESKTOP");
    return workAreaRoom(rootCardinals(display, root, "_NET_WORKAREA"), desktop.empty() ? 0 : desktop[0],
        DisplayWidth(display, screen), DisplayHeight(display, screen));
}

bool localeIsUtf8()
{
    // Reflects the user's locale only after createX11Window has called setlocale(LC_ALL, ""); the
    // codeset is accepted in either spelling.
    std::string_view codeset = nl_langinfo(CODESET);
    return codeset == "UTF-8" || codeset == "utf8";
}

X11Window* windowFor(Display* display, Window id, X11Window& fallback)
{
    for (const X11WindowRef& w : windowList)
        if (w->window == id && w->display == display)
            return w.get();
    // Events whose window is not listed, such as the root or a window already closed, go to the
    // window that is polling.
    return &fallback;
}

void queueKeyText(X11Window& w, XKeyEvent& key, uint8_t modifiers)
{
    char buffer[64];
    int count = 0;
    bool utf8 = false;
    KeySym keysym = 0;
    if (w.inputContext) {
        Status status = 0;
        count = x11.Xutf8LookupString(w.inputContext, &key, buffer, 63, &keysym, &status);
        // No chars, only a keysym, or XBufferOverflow all give no text; on overflow the returned
        // count is the size needed, not the bytes written, so it is set to 0.
        if (status != XLookupChars && status != XLookupBoth)
            count = 0;
        utf8 = true;
    } else {
        count = x11.XLookupString(&key, buffer, 63, &keysym, nullptr);
        // Latin-1 in principle, but Xlib follows the locale's encoding, so a
        // UTF-8 locale gets UTF-8 bytes.
        utf8 = localeIsUtf8();
    }
    // With Control or Alt (Mod1) held the key is a shortcut: the key-down event stands but no text
    // is queued, so Alt+a types nothing.
    if (count < 1 || (key.state & (ControlMask | Mod1Mask)))
        return;
    // The min keeps a count above 63 from reading past the bytes the lookup wrote.
    appendKeyTextEvents(w.queue.events, std::string_view(buffer, size_t(std::min(count, 63))), utf8, modifiers);
}

void answerSelectionRequest(X11Window& w, const XSelectionRequestEvent& request)
{
    // The reply echoes the request; setting property to None below tells the requestor its target
    // was refused.
    XSelectionEvent reply{};
    reply.type = SelectionNotify;
    reply.display = request.display;
    reply.requestor = request.requestor;
    reply.selection = request.selection;
    reply.target = request.target;
    reply.property = request.property;
    reply.time = request.time;
    // TARGETS is answered with the two targets this side serves, as format-32 atoms.
    if (request.target == w.targetsAtom) {
        const long targets[] = {long(w.targetsAtom), long(w.utf8StringAtom)};
        x11.XChangeProperty(w.display, request.requestor, request.property, XA_ATOM, 32, PropModeReplace,
            reinterpret_cast<const unsigned char*>(targets), 2);
    } else if (request.target == w.utf8StringAtom) {
        // The whole text goes in one format-8 property; this side never answers in INCR chunks.
        x11.XChangeProperty(w.display, request.requestor, request.property, w.utf8StringAtom, 8, PropModeReplace,
            reinterpret_cast<const unsigned char*>(w.clipboardText.data()), int(w.clipboardText.size()));
    } else {
        reply.property = None;
    }
    XEvent event{};
    event.xselection = reply;
    // A requestor that has gone answers BadWindow; the handler records it.
    x11.XSendEvent(w.display, request.requestor, False, 0, &event);
    x11.XFlush(w.display);
}

void translateX11Event(X11Window& w, XEvent& event)
{
    WindowEvent e;
    switch (event.type) {
    case KeyPress:
    case KeyRelease: {
        // Index 0 of group 0 is the unshifted keysym, so the key code does not change with Shift;
        // shifted text comes from queueKeyText.
        KeySym keysym = x11.XkbKeycodeToKeysym(w.display, KeyCode(event.xkey.keycode), 0, 0);
        e.kind = event.type == KeyPress ? weKeyDown : weKeyUp;
        e.key = keysymToKeyCode(uint32_t(keysym));
        e.modifiers = modifiersFromX11State(event.xkey.state);
        w.queue.events.push_back(e);
        if (event.type == KeyPress)
            queueKeyText(w, event.xkey, e.modifiers);
        return;
    }
    case ButtonPress:
    case ButtonRelease: {
        unsigned button = event.xbutton.button;
        e.x = event.xbutton.x;
        e.y = event.xbutton.y;
        e.modifiers = modifiersFromX11State(event.xbutton.state);
        // Buttons 4 to 7 are wheel steps: 4 up, 5 down, 6 left, 7 right. Each step arrives as a
        // press and a release, so only presses count; button 5 gives dy -1, dx 0.
        if (button >= 4 && button <= 7) {
            if (event.type == ButtonRelease)
                return;
            e.kind = weScroll;
            e.dy = button == 4 ? 1 : button == 5 ? -1 : 0;
            e.dx = button == 6 ? -1 : button == 7 ? 1 : 0;
        } else if (button <= 3 || button == 8 || button == 9) {
            e.kind = event.type == ButtonPress ? weMouseDown : weMouseUp;
            e.button = button == 8 ? mouseBack : button == 9 ? mouseForward : MouseButton(button);
        } else {
            return;
        }
        w.queue.events.push_back(e);
        return;
    }
    case MotionNotify:
        e.kind = weMouseMove;
        e.x = event.xmotion.x;
        e.y = event.xmotion.y;
        e.modifiers = modifiersFromX11State(event.xmotion.state);
        w.queue.events.push_back(e);
        return;
    case LeaveNotify:
        e.kind = weMouseLeave;
        w.queue.events.push_back(e);
        return;
    case FocusIn:
        // Focus goes back to the input context so that composing happens for this window.
        if (w.inputContext)
            x11.XSetICFocus(w.inputContext);
        e.kind = weFocusIn;
        w.queue.events.push_back(e);
        return;
    case FocusOut:
        e.kind = weFocusOut;
        w.queue.events.push_back(e);
        return;
    // ConfigureNotify also comes for moves and restacking; only a new size queues weResize, so a
    // move at the same size queues nothing.
    case ConfigureNotify:
        if (event.xconfigure.width != w.width || event.xconfigure.height != w.height) {
            w.width = event.xconfigure.width;
            w.height = event.xconfigure.height;
            e.kind = weResize;
            e.width = w.width;
            e.height = w.height;
            w.queue.events.push_back(e);
        }
        return;
    // Sets a flag instead of queuing an event.
    case Expose:
        w.exposed = true;
        return;
    case SelectionRequest:
        // Only CLIPBOARD requests are answered.
        if (event.xselectionrequest.selection == w.clipboardAtom)
            answerSelectionRequest(w, event.xselectionrequest);
        return;
    case ClientMessage:
        // The close button arrives as a WM_PROTOCOLS message naming WM_DELETE_WINDOW in data.l[0];
        // the window is not destroyed here, only flagged and reported.
        if (event.xclient.format == 32 && Atom(event.xclient.data.l[0]) == w.wmDeleteWindow) {
            w.closeRequested = 1;
            e.kind = weClose;
            w.queue.events.push_back(e);
        }
        return;
    default:
        return;
    }
}

void handleTouchEvent(Display* display, XEvent& event)
{
    // XGetEventData fetches the extension's payload and must be matched by XFreeEventData; the
    // early return is taken only when no payload was fetched.
    XGenericEventCookie& cookie = event.xcookie;
    if (xinput.opcode < 0 || cookie.extension != xinput.opcode || !x11.XGetEventData(display, &cookie))
        return;
    if (cookie.evtype == XI_TouchBegin || cookie.evtype == XI_TouchUpdate || cookie.evtype == XI_TouchEnd) {
        auto* touch = static_cast<XIDeviceEvent*>(cookie.data);
        for (const X11WindowRef& w : windowList) {
            // touch->event is the window the touch was delivered to, and event_x and event_y are
            // relative to it.
            if (w->window != touch->event || w->display != display)
                continue;
            GestureRecognizer& g = w->gestures;
            // Copied on every event so the recognizer works in the window's current scale.
            g.scale = w->scale;
            double t = x11SecondsSinceStart();
            if (cookie.evtype == XI_TouchBegin)
                touchDown(g, touch->detail, touch->event_x, touch->event_y, t);
            else if (cookie.evtype == XI_TouchUpdate)
                touchMotion(g, touch->detail, touch->event_x, touch->event_y, false, t);
            else
                touchUp(g, touch->detail, touch->event_x, touch->event_y, t);
            // Display and window id pick out one window, so the search stops there.
            break;
        }
    }
    x11.XFreeEventData(display, &cookie);
}

void routeX11Event(X11Window& polling, XEvent& event)
{
    // A GenericEvent's window is inside its payload, not in xany, so handleTouchEvent finds the
    // window itself.
    if (event.type == GenericEvent) {
        handleTouchEvent(polling.display, event);
        return;
    }
    translateX11Event(*windowFor(polling.display, event.xany.window, polling), event);
}

// The transfer property's bytes and type. Format 32 arrives as longs of
// which 4 bytes count, format 16 as shorts; offsets count 32-bit units.
std::string readTransferProperty(X11Window& w, Atom& type)
{
    std::string data;
    long offset = 0;
    type = None;
    for (;;) {
        Atom actualType = None;
        int format = 0;
        unsigned long items = 0, remaining = 0;
        unsigned char* bytes = nullptr;
        // Each request reads up to 4194304 32-bit units, 16 MiB, from offset on, and deletes
        // nothing; the delete comes once the loop ends.
        if (x11.XGetWindowProperty(w.display, w.window, w.transferAtom, offset, 4194304, False, AnyPropertyType,
                &actualType, &format, &items, &remaining, &bytes)
            != Success)
            break;
        type = actualType;
        if (bytes) {
            if (format == 8) {
                data.append(reinterpret_cast<const char*>(bytes), items);
            } else if (format == 16) {
                for (unsigned long i = 0; i < items; ++i) {
                    // Each 16-bit item is kept as 2 bytes in host byte order.
                    auto v = uint16_t(reinterpret_cast<const short*>(bytes)[i]);
                    data.append(reinterpret_cast<const char*>(&v), 2);
                }
            } else if (format == 32) {
                for (unsigned long i = 0; i < items; ++i) {
                    // Only the low 32 bits of each long are kept, as 4 bytes in host order.
                    auto v = uint32_t(reinterpret_cast<const long*>(bytes)[i]);
                    data.append(reinterpret_cast<const char*>(&v), 4);
                }
            }
            x11.XFree(bytes);
        }
        // The offset advances in 32-bit units: 4096 format-8 bytes advance it by 1024.
        offset += long(items * unsigned(format) / 32);
        // Format 0 means the property does not exist; stopping on no items or nothing remaining
        // ends the loop once everything is read.
        if (items == 0 || remaining == 0 || format == 0)
            break;
    }
    // Deleting the property tells an INCR owner that this chunk was read and it may send the next.
    x11.XDeleteProperty(w.display, w.window, w.transferAtom);
    return data;
}

// What a wait for the selection takes off the display: the answer, and the
// property changes that carry an incremental one. The window's other events
// stay with the display for the poll, which takes them only where it has
// room to keep them.
Bool isSelectionEvent(Display*, XEvent* event, XPointer window)
{
    // The XPointer is the X11Window that requestSelection passed in.
    const X11Window& w = *reinterpret_cast<const X11Window*>(window);
    // PropertyNotify is taken for any window and property; requestSelection skips the ones that
    // are not its own.
    return (event->type == SelectionNotify && event->xselection.requestor == w.window) || event->type == PropertyNotify;
}

std::optional<std::string> requestSelection(X11Window& w, Atom target)
{
    // Cleared first so data left from an earlier transfer is not taken for the answer.
    x11.XDeleteProperty(w.display, w.window, w.transferAtom);
    x11.XConvertSelection(w.display, w.clipboardAtom, target, w.transferAtom, w.window, CurrentTime);
    x11.XFlush(w.display);
    std::string result;
    bool incremental = false;
    // Gives up after 400 idle rounds of 5 ms, about two seconds with nothing arriving; any
    // progress resets the count, so a long INCR transfer may take as long as it keeps moving.
    for (int idle = 0; idle < 400;) {
        bool progress = false;
        XEvent event;
        while (x11.XCheckIfEvent(w.display, &event, isSelectionEvent, reinterpret_cast<XPointer>(&w))) {
            if (!incremental && event.type == SelectionNotify) {
                // property None means the owner refused the target, such as a client without
                // UTF8_STRING.
                if (event.xselection.property == None)
                    return std::nullopt;
                Atom type = None;
                std::string data = readTransferProperty(w, type);
                // Anything but INCR is the whole answer. With INCR the data read is only a size
                // hint and is dropped, and the delete in readTransferProperty starts the transfer.
                if (type != w.incrAtom)
                    return data;
                // Sends that delete now, so the owner starts sending chunks.
                x11.XFlush(w.display);
                incremental = true;
                progress = true;
            } else if (incremental && event.type == PropertyNotify) {
                // Skips our own deletes (PropertyDelete) and changes to other properties or
                // windows.
                if (event.xproperty.window != w.window || event.xproperty.atom != w.transferAtom
                    || event.xproperty.state != PropertyNewValue)
                    continue;
                Atom type = None;
                std::string chunk = readTransferProperty(w, type);
                // A zero-length chunk ends an INCR transfer.
                if (chunk.empty())
                    return result;
                result += chunk;
                progress = true;
            }
        }
        if (progress) {
            idle = 0;
        } else {
            ++idle;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    return std::nullopt;
}

// Glyph numbers in the core cursor font; the diagonal resize kinds use corner glyphs, and any
// other kind gets the arrow.
unsigned cursorShape(CursorKind kind)
{
    switch (kind) {
    case curIBeam:
        return XC_xterm;
    case curCrosshair:
        return XC_crosshair;
    case curHand:
        return XC_hand2;
    case curSizeWE:
        return XC_sb_h_double_arrow;
    case curSizeNS:
        return XC_sb_v_double_arrow;
    case curSizeAll:
        return XC_fleur;
    case curSizeNWSE:
        return XC_top_left_corner;
    case curSizeNESW:
        return XC_bottom_left_corner;
    case curWait:
        return XC_watch;
    default:
        return XC_left_ptr;
    }
}

}  // namespace

double x11SecondsSinceStart()
{
    // Seconds as a double, so gesture timing keeps sub-millisecond steps.
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - startTime).count();
}

// A QUENMRK_SCALE value that parses wins; else Xft.dpi from the resource string is divided by 96;
// else 1. Example: "Xft.dpi:\t144" gives 144 / 96 = 1.5. Only the first "Xft.dpi:" in the string
// is read.
double x11ScaleFrom(const char* scaleVariable, const char* resources)
{
    if (scaleVariable) {
        if (std::optional<double> forced = parseUiScale(scaleVariable))
            return *forced;
    }
    if (!resources)
        return 1.0;
    const char* at = std::strstr(resources, "Xft.dpi:");
    if (!at)
        return 1.0;
    // Steps past the 8 characters of "Xft.dpi:".
    at += 8;
    while (*at == ' ' || *at == '\t')
        ++at;
    std::string number;
    while ((*at >= '0' && *at <= '9') || *at == '.')
        number.push_back(*at++);
    // Read as the resource writes it, with a ".", whatever LC_NUMERIC the program took.
    size_t point = number.find('.');
    // Rejects an empty number, a lone "." and any number with two points, such as "1.2.3", which
    // then counts as dpi 0.
    bool digits = !number.empty() && number != "."
        && (point == std::string::npos || number.find('.', point + 1) == std::string::npos);
    double dpi = digits ? decimalToDouble(number) : 0;
    // 30 dpi or less, and NaN, give scale 1.
    if (!(dpi > 30))
        return 1.0;
    // A resource is as untrusted as the variable: the same ceiling holds.
    return std::min(dpi / 96.0, kMaxUiScale);
}

void appendKeyTextEvents(std::vector<WindowEvent>& out, std::string_view bytes, bool utf8, uint8_t modifiers)
{
    for (size_t at = 0; at < bytes.size();) {
        // Without UTF-8 each byte is its own code point, which is right for Latin-1.
        uint32_t cp = uint8_t(bytes[at]);
        size_t length = 1;
        if (utf8) {
            Utf8Step step = decodeUtf8(bytes, at);
            cp = step.codePoint;
            length = step.length;
        }
        at += length;
        // Control characters, 127 included, are dropped, so Enter, Tab and Backspace reach the
        // program only as key events.
        if (cp < 32 || cp == 127)
            continue;
        WindowEvent e;
        e.kind = weText;
        e.codepoint = int32_t(cp);
        e.modifiers = modifiers;
        out.push_back(e);
    }
}

// _NET_WORKAREA holds x, y, width, height per desktop. Example: root 1920x1080 and area {0, 32,
// 1920, 1048} give right 1920, bottom min(1080, 1080), so the room {0, 32, 1920, 1048}.
ScreenRoom workAreaRoom(const std::vector<long>& workArea, long desktop, int32_t rootWidth, int32_t rootHeight)
{
    ScreenRoom whole{0, 0, rootWidth, rootHeight};
    // Only whole quadruples count: 7 items hold one desktop, so desktop 1 falls back to the whole
    // screen.
    if (desktop < 0 || uint64_t(desktop) >= workArea.size() / 4)
        return whole;
    // CARDINALs: read as unsigned 32 bits whatever a long holds, and added up
    // in 64 bits, so that no value a window manager writes wraps around.
    auto item = [&](size_t i) { return int64_t(uint32_t(workArea[size_t(desktop) * 4 + i])); };
    int64_t left = std::min(item(0), int64_t(rootWidth)), top = std::min(item(1), int64_t(rootHeight));
    int64_t right = std::min(item(0) + item(2), int64_t(rootWidth));
    int64_t bottom = std::min(item(1) + item(3), int64_t(rootHeight));
    // An area that is empty once clipped to the screen is ignored in favour of the whole screen.
    if (right <= left || bottom <= top)
        return whole;
    return {int32_t(left), int32_t(top), int32_t(right - left), int32_t(bottom - top)};
}

// Whole space-separated tokens must match, so GLX_EXT_swap_control_tear does not count as
// GLX_EXT_swap_control.
bool hasGlxExtension(std::string_view list, std::string_view name)
{
    for (size_t at = 0; at < list.size();) {
        size_t end = list.find(' ', at);
        if (end == std::string_view::npos)
            end = list.size();
        if (list.substr(at, end - at) == name)
            return true;
        at = end + 1;
    }
    return false;
}

X11WindowRef createX11Window(const std::optional<std::string>& title, int32_t width, int32_t height, bool maximised)
{
    // The locale has to be set before XSetLocaleModifiers and XOpenIM, so the input method follows
    // the user's locale and localeIsUtf8 reads it; it also sets LC_NUMERIC, which is why
    // x11ScaleFrom reads its number with decimalToDouble.
    std::setlocale(LC_ALL, "");
    x11.XSetLocaleModifiers("");
    // Asks Mesa to report GL 3.3 and GLSL 330. A value the user set is left alone, and the GLSL
    // one is set only when the GL one was set here.
    if (!std::getenv("MESA_GL_VERSION_OVERRIDE")) {
        setenv("MESA_GL_VERSION_OVERRIDE", "3.3", 1);
        if (!std::getenv("MESA_GLSL_VERSION_OVERRIDE"))
            setenv("MESA_GLSL_VERSION_OVERRIDE", "330", 1);
    }
    // Negative sizes are refused before anything is opened; zero is left to fitToRoom.
    if (width < 0 || height < 0)
        throw ValueError("window size out of range");
    auto w = std::make_shared<X11Window>();
    // Cleared so an ENOMEM afterwards can only come from XOpenDisplay.
    errno = 0;
    w->display = x11.XOpenDisplay(nullptr);
    if (!w->display) {
        // A display there is, and no memory to talk to it: say memory, not
        // that a display is missing.
        if (errno == ENOMEM)
            throw std::bad_alloc();
        throw OSError("Cannot open X display");
    }
    // The handler is process-wide in Xlib; every window installs the same function.
    x11.XSetErrorHandler(recordXError);
    Display* d = w->display;
    w->screen = x11.XDefaultScreen(d);
    w->scale = x11ScaleFrom(std::getenv("QUENMRK_SCALE"), x11.XResourceManagerString(d));
    Window root = x11.XRootWindow(d, w->screen);
    // Closing the display also releases what the server made for this connection, such as the
    // colormap and the window.
    auto fail = [&](const char* message, bool forMemory = false) {
        x11.XCloseDisplay(d);
        if (forMemory)
            throw std::bad_alloc();
        throw OSError(message);
    };

    // 8-bit RGBA, 24-bit depth, 8-bit stencil, double-buffered and drawable to a window; None ends
    // the list.
    const int configAttribs[] = {GLX_X_RENDERABLE, True, GLX_DRAWABLE_TYPE, GLX_WINDOW_BIT, GLX_RENDER_TYPE,
        GLX_RGBA_BIT, GLX_RED_SIZE, 8, GLX_GREEN_SIZE, 8, GLX_BLUE_SIZE, 8, GLX_ALPHA_SIZE, 8, GLX_DEPTH_SIZE, 24,
        GLX_STENCIL_SIZE, 8, GLX_DOUBLEBUFFER, True, None};
    int count = 0;
    GLXFBConfig* configs = x11.glXChooseFBConfig(d, w->screen, configAttribs, &count);
    if (!configs || count < 1)
        fail("No suitable GLX framebuffer config");
    // glXChooseFBConfig returns its matches best first, so the first is taken.
    GLXFBConfig config = configs[0];
    XVisualInfo* info = x11.glXGetVisualFromFBConfig(d, config);
    if (!info) {
        x11.XFree(configs);
        fail("No suitable GLX framebuffer config");
    }
    w->visual = info->visual;
    w->depth = info->depth;
    // A colormap for the chosen visual, which may differ from the root's; the window needs one
    // that matches its visual.
    w->colormap = x11.XCreateColormap(d, root, info->visual, AllocNone);

    XSetWindowAttributes attributes{};
    attributes.background_pixel = 0;
    attributes.border_pixel = 0;
    attributes.colormap = w->colormap;
    // PropertyChangeMask brings the PropertyNotify events an INCR transfer needs,
    // StructureNotifyMask brings ConfigureNotify for resizes, and LeaveWindowMask brings
    // weMouseLeave.
    attributes.event_mask = KeyPressMask | KeyReleaseMask | ButtonPressMask | ButtonReleaseMask | LeaveWindowMask
        | PointerMotionMask | ExposureMask | StructureNotifyMask | FocusChangeMask | PropertyChangeMask;
    ScreenRoom room = screenRoom(d, w->screen, root);
    // The requested size is in logical units: 800x600 at scale 1.5 asks for 1200x900 before
    // fitting it to the room.
    WindowExtent size = fitToRoom(int32_t(width * w->scale), int32_t(height * w->scale), room);
    w->width = size.width;
    w->height = size.height;
    w->window = x11.XCreateWindow(d, root, room.x, room.y, unsigned(w->width), unsigned(w->height), 0, info->depth,
        InputOutput, info->visual, CWBackPixel | CWBorderPixel | CWColormap | CWEventMask, &attributes);
    x11.XFree(info);

    x11.XStoreName(d, w->window, title ? title->c_str() : "");
    // WM_CLASS is two NUL-terminated strings, instance then class; sizeof counts the final NUL, so
    // both are terminated.
    static const char wmClass[] = "quenmrk\0Quenmark";
    x11.XChangeProperty(d, w->window, XA_WM_CLASS, XA_STRING, 8, PropModeReplace,
        reinterpret_cast<const unsigned char*>(wmClass), int(sizeof wmClass));
    w->wmDeleteWindow = atom(d, "WM_DELETE_WINDOW");
    w->clipboardAtom = atom(d, "CLIPBOARD");
    w->utf8StringAtom = atom(d, "UTF8_STRING");
    w->targetsAtom = atom(d, "TARGETS");
    w->transferAtom = atom(d, "QUENMRK_SEL");
    w->incrAtom = atom(d, "INCR");
    // With WM_DELETE_WINDOW registered, the close button sends a ClientMessage that becomes
    // weClose instead of the window manager ending the connection.
    x11.XSetWMProtocols(d, w->window, &w->wmDeleteWindow, 1);
    if (maximised) {
        // Set before the window is mapped, so the window manager maps it maximised.
        setProperty32(*w, atom(d, "_NET_WM_STATE"), XA_ATOM,
            {long(atom(d, "_NET_WM_STATE_MAXIMIZED_VERT")), long(atom(d, "_NET_WM_STATE_MAXIMIZED_HORZ"))});
    }
    x11.XMapWindow(d, w->window);

    // Mesa answers glXGetProcAddressARB for any name, so the extension list
    // decides whether the attribs call exists at all.
    std::string_view extensions = x11.glXQueryExtensionsString(d, w->screen) ?: "";
    bool contextForMemory = false;
    auto proc = [](const char* name) { return x11.glXGetProcAddressARB(reinterpret_cast<const GLubyte*>(name)); };
    if (hasGlxExtension(extensions, "GLX_ARB_create_context_profile")) {
        using CreateContextAttribs = GLXContext (*)(Display*, GLXFBConfig, GLXContext, Bool, const int*);
        auto create = reinterpret_cast<CreateContextAttribs>(proc("glXCreateContextAttribsARB"));
        if (create) {
            int major = x11TestSeams.badContextVersion ? 9 : 3;
            int minor = x11TestSeams.badContextVersion ? 9 : 3;
            const int contextAttribs[] = {GLX_CONTEXT_MAJOR_VERSION_ARB, major, GLX_CONTEXT_MINOR_VERSION_ARB, minor,
                GLX_CONTEXT_PROFILE_MASK_ARB, GLX_CONTEXT_CORE_PROFILE_BIT_ARB, None};
            // Clearing lastXError and errno, then XSync, ensures an error read afterwards came
            // from this create call.
            lastXError = 0;
            errno = 0;
            w->context = create(d, config, nullptr, True, contextAttribs);
            x11.XSync(d, False);
            // BadAlloc or ENOMEM marks a memory failure: the legacy fallback is skipped and
            // std::bad_alloc is thrown below.
            contextForMemory = lastXError == BadAlloc || errno == ENOMEM;
            // A context that came back alongside an X error is not used.
            if (lastXError != 0 && w->context) {
                x11.glXDestroyContext(d, w->context);
                w->context = nullptr;
            }
            lastXError = 0;
        }
    }
    // Reached when the extension or its function is missing, or the attribs call failed for a
    // reason other than memory.
    if (!w->context && !contextForMemory) {
        lastXError = 0;
        errno = 0;
        w->context = x11.glXCreateNewContext(d, config, GLX_RGBA_TYPE, nullptr, True);
        x11.XSync(d, False);
        contextForMemory = lastXError == BadAlloc || errno == ENOMEM;
        lastXError = 0;
    }
    // Freed only here, after the last use of config in context creation.
    x11.XFree(configs);
    if (!w->context) {
        // The driver could not find the memory for a context: that is what
        // the user must hear, not that the display lacks OpenGL.
        x11.XDestroyWindow(d, w->window);
        fail("Failed to create OpenGL context", contextForMemory);
    }
    // The entry points below are resolved with this context current.
    x11.glXMakeCurrent(d, w->window, w->context);
    if (!glLoaded) {
        glLoaded = true;
        loadGlEntryPoints([&](const char* name) { return reinterpret_cast<GlProc>(proc(name)); });
    }
    if (hasGlxExtension(extensions, "GLX_EXT_swap_control")) {
        using SwapInterval = void (*)(Display*, GLXDrawable, int);
        if (auto swapInterval = reinterpret_cast<SwapInterval>(proc("glXSwapIntervalEXT")))
            swapInterval(d, w->window, 1);
    }
    if (hasGlxExtension(extensions, "GLX_MESA_copy_sub_buffer")) {
        using CopySubBuffer = void (*)(Display*, GLXDrawable, int, int, int, int);
        // Lets x11ShowArea copy part of the back buffer to the window without a full swap.
        w->copySubBuffer = reinterpret_cast<CopySubBuffer>(proc("glXCopySubBufferMESA"));
    }
    if (!x11TestSeams.noInputMethod) {
        w->inputMethod = x11.XOpenIM(d, nullptr, nullptr, nullptr);
        if (w->inputMethod) {
            // XIMPreeditNothing | XIMStatusNothing asks the input method to draw nothing in this
            // window; only committed text reaches Xutf8LookupString.
            w->inputContext = x11.XCreateIC(
                w->inputMethod, XNInputStyle, XIMPreeditNothing | XIMStatusNothing, XNClientWindow, w->window, nullptr);
            if (w->inputContext)
                x11.XSetICFocus(w->inputContext);
        }
    }
    enableTouchInput(d, w->window);
    x11.XFlush(d);
    // Added last, so a throw above never leaves a half-made window in the list.
    windowList.push_back(w);
    return w;
}

void setScrollHitTest(X11Window& w, ScrollHitTest hitTest) { w.gestures.hitTest = std::move(hitTest); }

void x11SetIcon(X11Window& w, int32_t width, int32_t height, const std::vector<uint8_t>& rgba)
{
    // rgba must hold width * height * 4 bytes; the product is taken in 64 bits so large sizes
    // cannot wrap. Bytes past that are ignored.
    if (width <= 0 || height <= 0 || uint64_t(rgba.size()) < uint64_t(width) * uint64_t(height) * 4)
        return;
    std::vector<long> items;
    items.reserve(size_t(width) * size_t(height) + 2);
    // _NET_WM_ICON starts with width and height, then one item per pixel.
    items.push_back(width);
    items.push_back(height);
    for (size_t i = 0; i < size_t(width) * size_t(height); ++i) {
        const uint8_t* p = &rgba[i * 4];
        // Each RGBA pixel becomes one ARGB value: opaque red {255, 0, 0, 255} gives 0xFFFF0000.
        items.push_back(long(uint32_t(p[3]) << 24 | uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2]));
    }
    setProperty32(w, atom(w.display, "_NET_WM_ICON"), XA_CARDINAL, items);
    x11.XFlush(w.display);
}

void x11SetDarkTitleBar(X11Window& w, bool dark)
{
    const char* variant = dark ? "dark" : "light";
    // The value is written without its NUL, its length taken from strlen.
    x11.XChangeProperty(w.display, w.window, atom(w.display, "_GTK_THEME_VARIANT"), w.utf8StringAtom, 8,
        PropModeReplace, reinterpret_cast<const unsigned char*>(variant), int(std::strlen(variant)));
    x11.XFlush(w.display);
}

void x11SetClipboardText(X11Window& w, const std::string& text)
{
    // Kept so SelectionRequest answers can serve it; owning CLIPBOARD makes other clients ask this
    // window.
    w.clipboardText = text;
    x11.XSetSelectionOwner(w.display, w.clipboardAtom, w.window, CurrentTime);
    x11.XFlush(w.display);
}

std::string x11GetClipboardText(X11Window& w)
{
    Window owner = x11.XGetSelectionOwner(w.display, w.clipboardAtom);
    if (owner == None)
        return "";
    // Our own selection is answered from memory: a conversion to ourselves would wait for a reply
    // that only this thread's poll could send.
    if (owner == w.window)
        return w.clipboardText;
    // A refusal or a timeout reads as empty text.
    return requestSelection(w, w.utf8StringAtom).value_or("");
}

void x11SetCursor(X11Window& w, CursorKind kind)
{
    if (kind == curNone) {
        x11.XUndefineCursor(w.display, w.window);
    } else {
        auto it = w.cursorCache.find(kind);
        // Each window creates a font cursor once per kind and reuses it on later calls.
        if (it == w.cursorCache.end())
            it = w.cursorCache.emplace(kind, x11.XCreateFontCursor(w.display, cursorShape(kind))).first;
        x11.XDefineCursor(w.display, w.window, it->second);
    }
    x11.XFlush(w.display);
}

// The most events one X event makes: a key and the text it types, which
// queueKeyText reads 63 bytes of at most.
constexpr size_t kMostEventsOfOne = 64;

std::vector<WindowEvent> x11PollEvents(X11Window& w)
{
    // takeDisplayEvents keeps calling this while there is room for kMostEventsOfOne more events;
    // false means the display has nothing pending.
    takeDisplayEvents(w.queue, kMostEventsOfOne, [&] {
        if (x11.XPending(w.display) <= 0)
            return false;
        XEvent event;
        x11.XNextEvent(w.display, &event);
        // XFilterEvent lets the input method take events, such as keys in a compose sequence;
        // those are not routed.
        if (!x11.XFilterEvent(&event, None))
            routeX11Event(w, event);
        return true;
    });
    // Gesture events are taken after the display's, so touches read in this poll count.
    takeGestureEvents(w.queue, w.gestures, x11SecondsSinceStart());
    return handOutEvents(w.queue);
}

bool x11WaitForEvents(X11Window& w, int32_t timeoutMs)
{
    // A closed window (display null after x11Close) returns at once.
    if (!w.display)
        return false;
    // XPending sends what is buffered, so the server is never left waiting on
    // a request while the loop sleeps, and counts events already read off
    // the connection, which poll cannot see.
    // Events left with the display for want of room wait as the rest.
    if (!w.queue.events.empty() || (x11.XPending(w.display) > 0 && holdEventRoom(w.queue, kMostEventsOfOne)))
        return false;
    // A gesture that needs timed polls caps the wait at kPromptPollMs.
    if (gestureNeedsPolls(w.gestures))
        timeoutMs = std::min(timeoutMs, kPromptPollMs);
    // Sleeps on the connection's socket until it is readable, woken, or the timeout ends.
    return waitReadableOrWoken(ConnectionNumber(w.display), timeoutMs).woken;
}

void x11Activate(X11Window& w)
{
    // Maps and raises the window, then asks the window manager through the root window to activate
    // it; source 1 in data.l[0] marks the request as an application's.
    x11.XMapRaised(w.display, w.window);
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = w.window;
    event.xclient.message_type = atom(w.display, "_NET_ACTIVE_WINDOW");
    event.xclient.format = 32;
    event.xclient.data.l[0] = 1;
    x11.XSendEvent(w.display, x11.XRootWindow(w.display, w.screen), False,
        SubstructureRedirectMask | SubstructureNotifyMask, &event);
    x11.XFlush(w.display);
}

void x11SwapBuffers(X11Window& w) { x11.glXSwapBuffers(w.display, w.window); }

void x11ShowArea(X11Window& w, int32_t x, int32_t y, int32_t width, int32_t height)
{
    w.copySubBuffer(w.display, w.window, x, y, width, height);
}

void x11Close(X11Window& w)
{
    // Taken off the list first, so no event is routed to the window during teardown, even when it
    // was already closed.
    std::erase_if(windowList, [&](const X11WindowRef& other) { return other.get() == &w; });
    // A window already closed has nothing left to free.
    if (!w.display)
        return;
    if (w.inputContext)
        x11.XDestroyIC(w.inputContext);
    w.inputContext = nullptr;
    if (w.context) {
        // The context is released before it is destroyed.
        x11.glXMakeCurrent(w.display, None, nullptr);
        x11.glXDestroyContext(w.display, w.context);
        w.context = nullptr;
    }
    if (w.window)
        x11.XDestroyWindow(w.display, w.window);
    w.window = 0;
    // Closing the connection also frees server resources tied to it, such as the colormap and the
    // cursors.
    x11.XCloseDisplay(w.display);
    w.display = nullptr;
}

}  // namespace qm
