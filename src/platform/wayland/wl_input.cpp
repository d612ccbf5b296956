// Seat input: pointer (content and drawn decorations), keyboard through
// xkbcommon with compose and client-side repeat, and touch fed to each
// window's gesture recogniser.
#include "platform/wayland/wl_input.h"

#include "platform/keys.h"
#include "platform/wayland/wl_protocols.h"
#include "platform/wayland/wl_window_internal.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace qm {

namespace {

// Position is the surface-unit pointer position times the window's scale, in pixels, together with
// the current modifiers.
WindowEvent pointerEvent(WindowEventKind kind, const WlWindow& w)
{
    WindowEvent e;
    e.kind = kind;
    e.x = wls.pointerX * w.scale;
    e.y = wls.pointerY * w.scale;
    e.modifiers = wls.modifiers;
    return e;
}

// Seats older than version 3 have no release request, so those proxies are only destroyed locally.
// The null lets a later capabilities event create the device again.
void releaseDevice(wl_proxy*& device, uint32_t releaseOpcode)
{
    if (!device)
        return;
    if (wls.seatVersion < 3)
        wl.wl_proxy_destroy(device);
    else
        sendDestructorRequest(device, releaseOpcode);
    device = nullptr;
}

// Reads the capability bits as 1 pointer, 2 keyboard and 4 touch. A device is created when its bit
// appears and released when it disappears; repeating the same bits changes nothing. The pointer
// gets a cursor-shape device when the shape manager is bound.
void handleCapabilities(uint32_t caps)
{
    bool pointer = caps & 1, keyboard = caps & 2, touch = caps & 4;
    if (pointer && !wls.pointer) {
        wls.pointer = sendConstructorRequest(wls.seat, 0, {argNewId()}, wl.wl_pointer_interface);
        setProxyKind(wls.pointer, okPointer);
        if (wls.cursorShapeManager)
            wls.cursorShapeDevice = sendConstructorRequest(
                wls.cursorShapeManager, 1, {argNewId(), argObject(wls.pointer)}, wlp.wp_cursor_shape_device_v1);
    } else if (!pointer && wls.pointer) {
        // The shape device is destroyed before the pointer it was made from.
        sendDestructorRequest(wls.cursorShapeDevice, 0);
        wls.cursorShapeDevice = nullptr;
        releaseDevice(wls.pointer, 1);
        // Without the pointer, the stale enter serial must not reach applyPointerCursor, which
        // checks hasPointerEnterSerial.
        wls.pointerWindow.reset();
        wls.pointerPart = partContent;
        wls.hasPointerEnterSerial = false;
    }
    if (keyboard && !wls.keyboard) {
        wls.keyboard = sendConstructorRequest(wls.seat, 1, {argNewId()}, wl.wl_keyboard_interface);
        setProxyKind(wls.keyboard, okKeyboard);
    } else if (!keyboard && wls.keyboard) {
        releaseDevice(wls.keyboard, 0);
        // Nothing can repeat or keep focus once the keyboard is gone.
        wls.keyboardWindow.reset();
        wls.repeatKey = 0;
    }
    if (touch && !wls.touch) {
        wls.touch = sendConstructorRequest(wls.seat, 2, {argNewId()}, wl.wl_touch_interface);
        setProxyKind(wls.touch, okTouch);
    } else if (!touch && wls.touch) {
        releaseDevice(wls.touch, 0);
        resetTouches();
    }
}

void toggleMaximise(WlWindow& w) { sendRequest(w.toplevel, w.maximised ? 10 : 9); }

// Over the title bar, the decorations are redrawn only when the hovered button changes, and the
// cursor is an arrow. Over any other part, the cursor shows the direction of the edge or corner
// under the pointer.
void updateDecorationHover(WlWindow& w)
{
    if (wls.pointerPart != partTitleBar) {
        applyPointerCursor(edgeCursor(resizeEdgesAt(w, wls.pointerPart, wls.pointerX, wls.pointerY)));
        return;
    }
    TitleButton hovered = titleButtonAt(w, wls.pointerX, wls.pointerY);
    if (hovered != w.hoveredButton) {
        w.hoveredButton = hovered;
        redrawDecorations(w);
    }
    applyPointerCursor(curArrow);
}

// Button 272 (mouseLeft in handlePointer's table) on a title button only marks it pressed;
// releaseDecoration acts on it. Elsewhere on the title bar, two presses within 0.4 s toggle
// maximise, while a single press sends a request with the seat and the press serial. Resetting
// lastTitleClick to 0 makes a third press start a new pair.
void pressDecoration(WlWindow& w, uint32_t button, uint32_t serial)
{
    if (button == 272) {
        TitleButton over = titleButtonAt(w, wls.pointerX, wls.pointerY);
        if (over != buttonNone) {
            w.pressedButton = over;
            redrawDecorations(w);
            return;
        }
        double now = monotonicSeconds();
        if (now - w.lastTitleClick < 0.4) {
            w.lastTitleClick = 0;
            toggleMaximise(w);
        } else {
            w.lastTitleClick = now;
            sendRequest(w.toplevel, 5, {argObject(wls.seat), argUint(serial)});
        }
    } else if (button == 273) {
        // Button 273 (mouseRight in handlePointer's table) sends the seat, the serial and the
        // pointer position, with titleBarHeight added to y.
        sendRequest(w.toplevel, 4,
            {argObject(wls.seat), argUint(serial), argInt(int32_t(std::trunc(wls.pointerX))),
                argInt(int32_t(std::trunc(wls.pointerY + titleBarHeight(w))))});
    }
}

// The action fires only if the release lands on the same button that was pressed, so dragging off
// a button cancels it. Closing both sets closeRequested and queues weClose. The decorations are
// always redrawn to clear the pressed look.
void releaseDecoration(WlWindow& w)
{
    if (w.pressedButton != buttonNone) {
        TitleButton pressed = w.pressedButton;
        w.pressedButton = buttonNone;
        if (titleButtonAt(w, wls.pointerX, wls.pointerY) == pressed) {
            if (pressed == buttonMinimise) {
                sendRequest(w.toplevel, 13);
            } else if (pressed == buttonMaximise) {
                toggleMaximise(w);
            } else {
                w.closeRequested = true;
                WindowEvent e;
                e.kind = weClose;
                w.queue.events.push_back(e);
            }
        }
    }
    redrawDecorations(w);
}

// Decoration surfaces report positions relative to themselves. Adding the part's offset gives the
// window-wide frame that titleButtonAt and resizeEdgesAt use. For example, a part offset of 0, -30
// turns a surface position of 5, 10 into 5, -20.
void setPointerPosition(double x, double y)
{
    wls.pointerX = x;
    wls.pointerY = y;
    if (wls.pointerWindow && wls.pointerPart != partContent) {
        const DecorationPart& p = wls.pointerWindow->parts[wls.pointerPart];
        wls.pointerX += p.x;
        wls.pointerY += p.y;
    }
}

void handlePointer(uint32_t opcode, const wl_argument* a)
{
    switch (opcode) {
    case 0: {  // enter
        wls.pointerEnterSerial = a[0].u;
        wls.hasPointerEnterSerial = true;
        DecorationPartIndex part = partContent;
        // The part must be known before setPointerPosition, which reads wls.pointerPart to add the
        // decoration offset.
        wls.pointerWindow = windowOfSurface(reinterpret_cast<wl_proxy*>(a[1].o), &part);
        wls.pointerPart = part;
        setPointerPosition(fixedToDouble(a[2].f), fixedToDouble(a[3].f));
        // A surface of no known window still updates the serial and position but queues nothing.
        if (!wls.pointerWindow)
            return;
        if (part == partContent) {
            applyPointerCursor(wls.pointerWindow->cursor);
            wls.pointerWindow->queue.events.push_back(pointerEvent(weMouseMove, *wls.pointerWindow));
        } else {
            updateDecorationHover(*wls.pointerWindow);
        }
        break;
    }
    case 1: {  // leave
        WlWindowRef w = wls.pointerWindow;
        wls.pointerWindow.reset();
        // Leaving content queues weMouseLeave. Leaving a decoration clears any hover or press, so
        // the button does not stay lit or fire later.
        if (w && wls.pointerPart == partContent) {
            WindowEvent e;
            e.kind = weMouseLeave;
            w->queue.events.push_back(e);
        } else if (w && (w->hoveredButton || w->pressedButton)) {
            w->hoveredButton = w->pressedButton = buttonNone;
            redrawDecorations(*w);
        }
        wls.pointerPart = partContent;
        break;
    }
    case 2:  // motion
        setPointerPosition(fixedToDouble(a[1].f), fixedToDouble(a[2].f));
        if (!wls.pointerWindow)
            return;
        if (wls.pointerPart == partContent)
            wls.pointerWindow->queue.events.push_back(pointerEvent(weMouseMove, *wls.pointerWindow));
        else
            updateDecorationHover(*wls.pointerWindow);
        break;
    case 3: {  // button
        // The button serial becomes the last input serial, used later by clipboard and activation
        // requests.
        wls.lastInputSerial = a[0].u;
        wls.hasInputSerial = true;
        WlWindowRef w = wls.pointerWindow;
        if (!w)
            return;
        uint32_t button = a[2].u;
        bool pressed = a[3].u == 1;
        if (wls.pointerPart == partContent) {
            // Codes 272 to 278 map in order onto this table, and other buttons are dropped. For
            // example, 273 gives mouseRight and 277 gives mouseForward.
            static const MouseButton numbers[7] = {
                mouseLeft, mouseRight, mouseMiddle, mouseBack, mouseForward, mouseForward, mouseBack};
            if (button < 272 || button > 278)
                return;
            WindowEvent e = pointerEvent(pressed ? weMouseDown : weMouseUp, *w);
            e.button = numbers[button - 272];
            w->queue.events.push_back(e);
        } else if (wls.pointerPart == partTitleBar) {
            if (pressed)
                pressDecoration(*w, button, a[0].u);
            else
                releaseDecoration(*w);
        } else if (pressed && button == 272) {
            sendRequest(w->toplevel, 6,
                {argObject(wls.seat), argUint(a[0].u),
                    argUint(resizeEdgesAt(*w, wls.pointerPart, wls.pointerX, wls.pointerY))});
        }
        break;
    }
    case 4: {  // axis
        uint32_t axis = a[1].u;
        if (axis > 1)
            return;
        // A count stored from axis_discrete wins; otherwise the continuous value is divided by 10,
        // so 15 gives 1.5. The count is cleared even when the event is dropped below, so it never
        // carries over to a later axis event.
        double amount = wls.discreteSteps[axis] != 0 ? wls.discreteSteps[axis] : fixedToDouble(a[2].f) / 10;
        wls.discreteSteps[axis] = 0;
        WlWindowRef w = wls.pointerWindow;
        if (!w || wls.pointerPart != partContent)
            return;
        WindowEvent e = pointerEvent(weScroll, *w);
        if (axis == 0)
            e.dy = -amount;
        else
            e.dx = amount;
        w->queue.events.push_back(e);
        break;
    }
    case 8:  // axis_discrete
        if (a[0].u <= 1)
            wls.discreteSteps[a[0].u] = a[1].i;
        break;
    default:
        break;
    }
}

// Rebuilt from xkb's effective modifiers on every modifiers event. Mod1 sets modAlt and Mod4 sets
// modSuper. Without an xkb state, no modifier is reported.
void updateModifiers()
{
    wls.modifiers = 0;
    if (!wls.xkbState)
        return;
    const std::pair<const char*, uint8_t> names[] = {
        {"Shift", modShift}, {"Control", modControl}, {"Mod1", modAlt}, {"Mod4", modSuper}};
    for (auto [name, bit] : names)
        if (wl.xkb_state_mod_name_is_active(wls.xkbState, name, XKB_STATE_MODS_EFFECTIVE) > 0)
            wls.modifiers |= bit;
}

// Uses the first keysym at layout 0, level 0, so a key gives the same code whether or not Shift is
// held.
uint8_t keyCodeForKey(uint32_t key)
{
    if (!wls.keymap)
        return keyUnknown;
    const xkb_keysym_t* syms = nullptr;
    int n = wl.xkb_keymap_key_get_syms_by_level(wls.keymap, key, 0, 0, &syms);
    if (n <= 0 || !syms)
        return keyUnknown;
    return keysymToKeyCode(syms[0]);
}

// Returns the character a key types, passed through the process's compose state when one exists. A
// keysym that compose does not accept gives the plain character. During a sequence the result is
// 0; a finished sequence gives its composed character and resets the state, as does a cancelled
// one.
int32_t keyCodepoint(uint32_t key)
{
    if (!wls.xkbState)
        return 0;
    xkb_keysym_t sym = wl.xkb_state_key_get_one_sym(wls.xkbState, key);
    xkb_compose_state* compose = wlProcess.composeState;
    if (!compose)
        return int32_t(wl.xkb_state_key_get_utf32(wls.xkbState, key));
    if (wl.xkb_compose_state_feed(compose, sym) != XKB_COMPOSE_FEED_ACCEPTED)
        return int32_t(wl.xkb_state_key_get_utf32(wls.xkbState, key));
    switch (wl.xkb_compose_state_get_status(compose)) {
    case XKB_COMPOSE_COMPOSING:
        return 0;
    case XKB_COMPOSE_CANCELLED:
        wl.xkb_compose_state_reset(compose);
        return 0;
    case XKB_COMPOSE_COMPOSED: {
        xkb_keysym_t composed = wl.xkb_compose_state_get_one_sym(compose);
        wl.xkb_compose_state_reset(compose);
        return int32_t(wl.xkb_keysym_to_utf32(composed));
    }
    default:
        return int32_t(wl.xkb_state_key_get_utf32(wls.xkbState, key));
    }
}

void handleKeyboard(uint32_t opcode, const wl_argument* a)
{
    switch (opcode) {
    case 0:  // keymap
        // Only text keymaps are compiled. For other formats the fd is closed here, since
        // loadKeymap, which closes it otherwise, is not called.
        if (a[0].u != XKB_KEYMAP_FORMAT_TEXT_V1)
            ::close(a[1].h);
        else
            loadKeymap(a[1].h, a[2].u);
        break;
    case 1: {  // enter
        wls.lastInputSerial = a[0].u;
        wls.hasInputSerial = true;
        WlWindowRef w = windowOfSurface(reinterpret_cast<wl_proxy*>(a[1].o));
        wls.keyboardWindow = w;
        if (w) {
            WindowEvent e;
            e.kind = weFocusIn;
            w->queue.events.push_back(e);
        }
        break;
    }
    case 2: {  // leave
        WlWindowRef w = windowOfSurface(reinterpret_cast<wl_proxy*>(a[1].o));
        if (w) {
            WindowEvent e;
            e.kind = weFocusOut;
            w->queue.events.push_back(e);
            if (w == wls.keyboardWindow)
                wls.keyboardWindow.reset();
        }
        wls.repeatKey = 0;
        break;
    }
    case 3: {  // key
        wls.lastInputSerial = a[0].u;
        wls.hasInputSerial = true;
        WlWindowRef w = wls.keyboardWindow;
        if (!w)
            return;
        // Wayland sends evdev key codes, and xkb key codes are those plus 8.
        uint32_t key = a[2].u + 8;
        if (a[3].u == 1) {
            emitKeyPress(*w, key, false);
            // Repeat starts only with a positive rate and a key the keymap marks as repeating. It
            // replaces any earlier repeat key, so only the latest held key repeats.
            if (wls.repeatRate > 0 && wls.keymap && wl.xkb_keymap_key_repeats(wls.keymap, key)) {
                wls.repeatKey = key;
                wls.nextRepeat = monotonicSeconds() + wls.repeatDelay;
            }
        } else {
            WindowEvent e;
            e.kind = weKeyUp;
            e.key = keyCodeForKey(key);
            e.modifiers = wls.modifiers;
            w->queue.events.push_back(e);
            // Releasing another key leaves the current repeat running.
            if (key == wls.repeatKey)
                wls.repeatKey = 0;
        }
        break;
    }
    case 4:  // modifiers
        if (wls.xkbState) {
            // The group argument is passed as the locked layout, and the depressed and latched
            // layouts as 0.
            wl.xkb_state_update_mask(wls.xkbState, a[1].u, a[2].u, a[3].u, 0, 0, a[4].u);
            updateModifiers();
        }
        break;
    case 5:  // repeat_info
        // The rate is in keys per second. The delay arrives in milliseconds and is stored in
        // seconds, so 600 becomes 0.6.
        wls.repeatRate = a[0].i;
        wls.repeatDelay = a[1].i / 1000.0;
        break;
    default:
        break;
    }
}

void handleTouch(uint32_t opcode, const wl_argument* a)
{
    switch (opcode) {
    case 0: {  // down
        wls.lastInputSerial = a[0].u;
        wls.hasInputSerial = true;
        DecorationPartIndex part = partContent;
        WlWindowRef w = windowOfSurface(reinterpret_cast<wl_proxy*>(a[2].o), &part);
        // Touches on decorations or on unknown surfaces are ignored. Their ids never enter
        // touchMap, so their up and motion events are dropped too.
        if (!w || part != partContent)
            return;
        int32_t id = a[3].i;
        // Up and motion carry no surface, so the id is mapped to its window here. Coordinates are
        // converted to pixels before reaching the gestures.
        wls.touchMap[id] = w;
        w->gestures.scale = w->scale;
        touchDown(
            w->gestures, id, fixedToDouble(a[4].f) * w->scale, fixedToDouble(a[5].f) * w->scale, monotonicSeconds());
        break;
    }
    case 1: {  // up
        auto it = wls.touchMap.find(a[2].i);
        if (it == wls.touchMap.end())
            return;
        WlWindowRef w = it->second;
        wls.touchMap.erase(it);
        // Up carries no position, so the gesture's last known position for that id is used.
        auto [x, y] = touchPosition(w->gestures, a[2].i);
        touchUp(w->gestures, a[2].i, x, y, monotonicSeconds());
        break;
    }
    case 2: {  // motion
        auto it = wls.touchMap.find(a[1].i);
        if (it == wls.touchMap.end())
            return;
        WlWindow& w = *it->second;
        touchMotion(w.gestures, a[1].i, fixedToDouble(a[2].f) * w.scale, fixedToDouble(a[3].f) * w.scale, false,
            monotonicSeconds());
        break;
    }
    case 4:  // cancel
        resetTouches();
        break;
    default:
        break;
    }
}

}  // namespace

// Cancels gestures in every open window and forgets all ids, as when the compositor cancels the
// touch sequence or the touch device goes away.
void resetTouches()
{
    for (const WlWindowRef& w : wls.windows)
        touchCancel(w->gestures);
    wls.touchMap.clear();
}

// y is in the content frame, with the title bar above it at negative y. Buttons are hit boxes 24
// units wide, centred 18, 50 and 82 units left of the right edge and 17 below the title bar's top.
// For example, with W = 800 the close button covers x from 770 to 794.
TitleButton titleButtonAt(const WlWindow& w, double x, double y)
{
    double T = titleBarHeight(w), W = w.width;
    if (std::abs(y + T - 17) > 12)
        return buttonNone;
    if (std::abs(x - (W - 18)) <= 12)
        return buttonClose;
    if (std::abs(x - (W - 50)) <= 12)
        return buttonMaximise;
    if (std::abs(x - (W - 82)) <= 12)
        return buttonMinimise;
    return buttonNone;
}

// Edge bits are 1 top, 2 bottom, 4 left and 8 right. On the top and bottom parts, within 18 units
// of either end adds the side bit, and on the left and right parts, within 18 of the title bar's
// top or the bottom adds the top or bottom bit. For example, the top part at x = 5 gives 1 + 4 =
// 5.
uint32_t resizeEdgesAt(const WlWindow& w, DecorationPartIndex part, double x, double y)
{
    double T = titleBarHeight(w), W = w.width, H = w.height;
    uint32_t edges = 0;
    if (part == partTop || part == partBottom) {
        edges = part == partTop ? 1 : 2;
        if (x < 18)
            edges += 4;
        else if (x > W - 18)
            edges += 8;
    } else if (part == partLeft || part == partRight) {
        edges = part == partLeft ? 4 : 8;
        if (y < 18 - T)
            edges += 1;
        else if (y > H - 18)
            edges += 2;
    }
    return edges;
}

// Combined bits pick a diagonal: 5 (top-left) and 10 (bottom-right) share one cursor, and 6
// (bottom-left) and 9 (top-right) the other. Zero, as for the title bar, gives an arrow.
CursorKind edgeCursor(uint32_t edges)
{
    switch (edges) {
    case 1:
    case 2:
        return curSizeNS;
    case 4:
    case 8:
        return curSizeWE;
    case 5:
    case 10:
        return curSizeNWSE;
    case 6:
    case 9:
        return curSizeNESW;
    default:
        return curArrow;
    }
}

// A key down is always queued. keyCodepoint runs even when no text event follows, so compose
// sequences keep advancing. Text is dropped with Control or Alt held and for codepoints below 32
// or 127, which includes the 0 of a compose sequence still in progress.
void emitKeyPress(WlWindow& w, uint32_t key, bool repeat)
{
    WindowEvent down;
    down.kind = weKeyDown;
    down.key = keyCodeForKey(key);
    down.modifiers = wls.modifiers;
    down.repeat = repeat ? 1 : 0;
    w.queue.events.push_back(down);
    int32_t cp = keyCodepoint(key);
    if ((wls.modifiers & (modControl | modAlt)) || cp < 32 || cp == 127)
        return;
    WindowEvent text;
    text.kind = weText;
    text.codepoint = cp;
    text.modifiers = wls.modifiers;
    w.queue.events.push_back(text);
}

// Emits presses for each repeat step already due. For example, at rate 25 the step is 0.04 s, and
// a call 0.1 s after the due time emits 3 presses and moves nextRepeat to 0.12 s past that due
// time. At most 8 are emitted per call; a backlog beyond that is dropped by restarting one step
// from now.
void runKeyRepeat(double now)
{
    if (!wls.repeatKey || !wls.keyboardWindow || wls.repeatRate <= 0 || now < wls.nextRepeat)
        return;
    // Eight presses and their characters at most; without room for them the
    // repeat waits, as a key held longer would.
    if (!holdEventRoom(wls.keyboardWindow->queue, 16))
        return;
    double step = 1.0 / wls.repeatRate;
    for (int i = 0; i < 8 && wls.nextRepeat <= now; ++i) {
        emitKeyPress(*wls.keyboardWindow, wls.repeatKey, true);
        wls.nextRepeat += step;
    }
    if (wls.nextRepeat <= now)
        wls.nextRepeat = now + step;
}

void loadKeymap(int fd, uint32_t size)
{
    if (size == 0) {
        ::close(fd);
        return;
    }
    // The fd is closed right after mapping, since the mapping stays valid without it. A size of 0
    // was handled above.
    void* map = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    ::close(fd);
    if (map == MAP_FAILED)
        return;
    // The text ends at its first NUL or at the mapping's end, whichever comes first.
    const char* bytes = static_cast<const char*>(map);
    std::string text(bytes, strnlen(bytes, size));
    munmap(map, size);
    if (!wlProcess.xkbContext)
        wlProcess.xkbContext = wl.xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    if (!wlProcess.xkbContext)
        return;
    xkb_keymap* keymap = wl.xkb_keymap_new_from_string(
        wlProcess.xkbContext, text.c_str(), XKB_KEYMAP_FORMAT_TEXT_V1, XKB_KEYMAP_COMPILE_NO_FLAGS);
    if (!keymap)
        return;
    // The old keymap and state are replaced only after the new keymap has compiled. A failure at
    // any earlier step keeps the previous keymap working.
    if (wls.xkbState)
        wl.xkb_state_unref(wls.xkbState);
    if (wls.keymap)
        wl.xkb_keymap_unref(wls.keymap);
    wls.keymap = keymap;
    wls.xkbState = wl.xkb_state_new(keymap);
    // The compose state is created once per process, from the first set of LC_ALL or LC_CTYPE,
    // then LANG, then "C".
    if (!wlProcess.composeState && wl.hasCompose()) {
        const char* locale = nullptr;
        for (const char* name : {"LC_ALL", "LC_CTYPE"}) {
            const char* v = std::getenv(name);
            if (v && *v) {
                locale = v;
                break;
            }
        }
        if (!locale)
            locale = std::getenv("LANG") ? std::getenv("LANG") : "C";
        if (xkb_compose_table* table =
                wl.xkb_compose_table_new_from_locale(wlProcess.xkbContext, locale, XKB_COMPOSE_COMPILE_NO_FLAGS))
            wlProcess.composeState = wl.xkb_compose_state_new(table, XKB_COMPOSE_STATE_NO_FLAGS);
    }
}

// Dispatches seat, pointer, keyboard and touch events by the kind given to setProxyKind. For the
// seat, only capabilities events are handled.
void handleInputEvent(uint8_t kind, wl_proxy*, uint32_t opcode, const wl_argument* a)
{
    switch (kind) {
    case okSeat:
        if (opcode == 0)
            handleCapabilities(a[0].u);
        break;
    case okPointer:
        handlePointer(opcode, a);
        break;
    case okKeyboard:
        handleKeyboard(opcode, a);
        break;
    case okTouch:
        handleTouch(opcode, a);
        break;
    default:
        break;
    }
}

// Input proxies are destroyed locally, without release requests, and the keymap and state are
// unreferenced. The process-wide xkb context and compose state in wlProcess are kept.
void releaseInputState()
{
    sendDestructorRequest(wls.cursorShapeDevice, 0);
    wls.cursorShapeDevice = nullptr;
    for (wl_proxy* p : {wls.pointer, wls.keyboard, wls.touch})
        if (p)
            wl.wl_proxy_destroy(p);
    wls.pointer = wls.keyboard = wls.touch = nullptr;
    if (wls.xkbState)
        wl.xkb_state_unref(wls.xkbState);
    if (wls.keymap)
        wl.xkb_keymap_unref(wls.keymap);
    wls.xkbState = nullptr;
    wls.keymap = nullptr;
}

}  // namespace qm
