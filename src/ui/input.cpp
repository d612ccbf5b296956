/*
 * Turns window events into the input state that widgets read each frame. queueWindowEvents appends
 * events to a waiting vector and, once that vector reaches kMostWaitingEvents, drops input a
 * person would give again. takeFrameInput uses eventsForOneFrame to cut off one frame's share, and
 * sets settling so that the frame after an acting share takes nothing. feedEvent applies each
 * event of a share to UiContext: held state, per-frame edges, sums and double-click pairing.
 * endFrameInput then clears the per-frame parts, and the remaining functions are queries widgets
 * make against the context.
 */
#include "ui/input.h"

#include "platform/keys.h"
#include "ui/hit_test.h"
#include "ui/input_internal.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>

namespace qm {

namespace {

// Given to the pointer when it leaves the window or a touch pan takes over, so it lies far outside
// every rect the UI lays out.
constexpr double kPointerGone = -1000000;
constexpr double kDoubleClickSeconds = 0.35;
// In dp, scaled through dp(ctx, ...) at each use.
constexpr double kDoubleClickDp = 4;

// Guards every index into buttonsDown, buttonsPressed, buttonsReleased, doubleClicked and
// lastPressTime; this relies on mouseForward being the highest button value.
bool validButton(MouseButton b) { return b <= mouseForward; }

// Keys at 98 or above are never recorded in keysHeld or keyPresses.
bool validKey(uint8_t k) { return k < 98; }

// Two presses pair up as a double click only this close together.
bool nearLastPress(const UiContext& ctx)
{
    // Straight-line distance in pixels. If dp(ctx, 4) yields 8, presses 5 px apart pair and
    // presses 9 px apart do not.
    return std::hypot(ctx.pointerX - ctx.lastPressX, ctx.pointerY - ctx.lastPressY) < dp(ctx, kDoubleClickDp);
}

void notePress(UiContext& ctx, MouseButton b)
{
    if (ctx.time - ctx.lastPressTime[b] < kDoubleClickSeconds && nearLastPress(ctx)) {
        ctx.doubleClicked[b] = true;
        ctx.lastPressTime[b] = kNoPairedPress;  // a third press starts a new pair
    } else {
        ctx.lastPressTime[b] = ctx.time;
    }
    // Recorded after every press, so nearLastPress always measures from the most recent press of
    // any button.
    ctx.lastPressX = ctx.pointerX;
    ctx.lastPressY = ctx.pointerY;
}

// A held button whose pointer strayed from its press dragged, and a drag is
// no first half of a double click: dropped back where it began, the next
// press there starts a new pair.
void noteHeldMove(UiContext& ctx)
{
    if (nearLastPress(ctx))
        return;
    for (MouseButton b : {mouseLeft, mouseMiddle, mouseRight, mouseBack, mouseForward})
        if (ctx.buttonsDown[b])
            ctx.lastPressTime[b] = kNoPairedPress;
}

// Relies on keyShift..keyCapsLock being one contiguous run of key codes. Such keys neither split a
// share nor count as acting.
bool modifierKey(uint8_t k) { return k >= keyShift && k <= keyCapsLock; }

// A key that puts its character into a field, rather than one that moves,
// ends or commands.
bool typingKey(const WindowEvent& e)
{
    // A key with Control, Alt or Super held is a shortcut; Shift alone still types.
    if (e.modifiers & (modControl | modAlt | modSuper))
        return false;
    uint8_t k = e.key;
    // keyUnknown counts as typing; the ranges rely on the key enum's order.
    return k == keyUnknown || (k >= keyA && k <= key9) || k == keySpace || (k >= keyMinus && k <= keySlash)
        || (k >= keyKp0 && k <= keyKpDecimal);
}

}  // namespace

// Returns how many leading events make one frame's share. For a nonempty span the result is at
// least 1, because no condition can end a share at its first event; this is what keeps the queue
// draining.
size_t eventsForOneFrame(std::span<const WindowEvent> events, bool typingInField)
{
    // Flags track what the share holds so far. moved marks a move since the last button event, and
    // onlyTyping stays true while every non-modifier key is a typing key.
    bool button = false, pressed = false, keys = false, scrolled = false, moved = false, onlyTyping = true;
    double buttonX = 0, buttonY = 0;
    const WindowEvent* lastKey = nullptr;
    for (size_t i = 0; i < events.size(); ++i) {
        const WindowEvent& e = events[i];
        switch (e.kind) {
        case weMouseMove:
            // Once a button event is in the share, a move elsewhere starts the next share, so the
            // button's frame sees the pointer where the button acted. A move to the same spot
            // stays in the share.
            if (button && (e.x != buttonX || e.y != buttonY))
                return i;
            moved = true;
            break;
        case weMouseDown:
        case weMouseUp:
        case weDoubleClick:
            // A press and its release at one spot are one click; a second
            // press is a click of its own. A click after the wheel is aimed
            // at what the wheel scrolled into view. A drag shows held where
            // it went before it is let go there.
            if (keys || scrolled || (button && (e.x != buttonX || e.y != buttonY)) || (pressed && e.kind == weMouseDown)
                || (moved && e.kind == weMouseUp))
                return i;
            // Example: a down and then an up at (10,10) make one share, and a second down ends it.
            // A down, then a move, then an up ends the share at the up, so the drag is drawn held
            // at its end point first.
            moved = false;
            button = true;
            pressed = pressed || e.kind == weMouseDown;
            buttonX = e.x;
            buttonY = e.y;
            break;
        case weKeyDown: {
            if (modifierKey(e.key))
                break;
            if (button)
                return i;
            // lastKey points into the span and stays valid for the whole loop. Holding Down gives
            // one press and its repeats with the same modifiers, and these stay in one share.
            bool repeat = lastKey && e.repeat && e.key == lastKey->key && e.modifiers == lastKey->modifiers;
            bool typing = typingKey(e);
            // A second, different key ends the share. The exception is typing into a field where
            // every key so far has been a typing key.
            if (keys && !repeat && !(typingInField && typing && onlyTyping))
                return i;
            keys = true;
            onlyTyping = onlyTyping && typing;
            lastKey = &e;
            break;
        }
        // Text arriving after a button starts a new share. Text arriving with its key stays in
        // that key's share, which consumeCommandKey relies on.
        case weText:
            if (button)
                return i;
            break;
        // A scroll ends nothing by itself; it only makes the next button event start a new share.
        case weScroll:
            scrolled = true;
            break;
        default:
            break;
        }
    }
    return events.size();
}

// The kinds after which takeFrameInput makes the next frame take no events. Moves, key releases
// and window events are not among them.
bool eventActs(const WindowEvent& e)
{
    switch (e.kind) {
    case weMouseDown:
    case weMouseUp:
    case weDoubleClick:
    case weScroll:
    case weText:
        return true;
    case weKeyDown:
        return !modifierKey(e.key);
    default:
        return false;
    }
}

// Example: a left click followed by a second left click, all at one spot, is queued as four
// events. The first frame takes the down and up and sets settling, the second frame takes none,
// and the third frame takes the next down and up.
std::vector<WindowEvent> takeFrameInput(InputQueue& queue, bool typingInField)
{
    std::vector<WindowEvent> share;
    if (queue.settling) {
        queue.settling = false;
        return share;
    }
    size_t n = eventsForOneFrame(queue.waiting, typingInField);
    share.assign(
        std::make_move_iterator(queue.waiting.begin()), std::make_move_iterator(queue.waiting.begin() + ptrdiff_t(n)));
    // Taken events are moved out first and then erased from the front, which shifts every event
    // still waiting.
    queue.waiting.erase(queue.waiting.begin(), queue.waiting.begin() + ptrdiff_t(n));
    // A share of only moves leaves settling false, so the next frame takes input.
    queue.settling = std::any_of(share.begin(), share.end(), eventActs);
    return share;
}

namespace {

// What a person gives again when it did not take: past the queue's bound,
// it is dropped.
bool givenAgain(const WindowEvent& e)
{
    // Releases are absent from this list; releasedAlready decides for them instead. Every kind not
    // listed is always queued.
    switch (e.kind) {
    case weMouseMove:
    case weMouseDown:
    case weDoubleClick:
    case weScroll:
    case weKeyDown:
    case weText:
    case weTouchScroll:
    case weRotate:
        return true;
    default:
        return false;
    }
}

// A release past the bound, when the queue already lets go of its button or
// key last: its press was dropped.
bool releasedAlready(const std::vector<WindowEvent>& waiting, const WindowEvent& e)
{
    const bool mouse = e.kind == weMouseUp;
    if (!mouse && e.kind != weKeyUp)
        return false;
    // Scans from the newest event back to the latest event of the same button or key. If that
    // event is a press, or no such event exists, the release is kept so that nothing stays held.
    // If it is a release, the new release is dropped.
    for (auto it = waiting.rbegin(); it != waiting.rend(); ++it) {
        if (mouse && (it->kind == weMouseDown || it->kind == weMouseUp) && it->button == e.button)
            return it->kind == weMouseUp;
        if (!mouse && (it->kind == weKeyDown || it->kind == weKeyUp) && it->key == e.key)
            return it->kind == weKeyUp;
    }
    return false;
}

}  // namespace

void readyInputQueue(InputQueue& queue)
{
    // Reserves only while the capacity is short, so later calls are cheap.
    if (queue.waiting.capacity() < kWaitingEventsRoom)
        queue.waiting.reserve(kWaitingEventsRoom);
}

void queueWindowEvents(InputQueue& queue, std::vector<WindowEvent> events)
{
    if (events.empty())
        return;
    readyInputQueue(queue);
    std::vector<WindowEvent>& waiting = queue.waiting;
    for (WindowEvent& e : events) {
        // The bound counts only events already waiting. Below it, events of every kind are queued.
        if (waiting.size() >= kMostWaitingEvents && (givenAgain(e) || releasedAlready(waiting, e)))
            continue;
        waiting.push_back(std::move(e));
    }
}

// Half-open on the right and bottom: for r={0,0,10,10}, x=9.9 is inside and x=10 is not.
bool rectContains(const Rect& r, double x, double y) { return x >= r.x && y >= r.y && x < r.x + r.w && y < r.y + r.h; }

// Only the left, middle and right buttons hold a widget, so back and forward never keep activeId.
// lastPointerX/Y keep this frame's pointer position for the next frame to compare against.
void endFrameInput(UiContext& ctx)
{
    if (!ctx.buttonsDown[mouseLeft] && !ctx.buttonsDown[mouseMiddle] && !ctx.buttonsDown[mouseRight])
        ctx.activeId = 0;
    ctx.buttonsPressed.fill(false);
    ctx.buttonsReleased.fill(false);
    ctx.doubleClicked.fill(false);
    ctx.wheelX = ctx.wheelY = 0;
    ctx.pinchSum = 0;
    ctx.rotateSum = 0;
    ctx.rotateStarted = false;
    ctx.keyPresses.clear();
    ctx.typedRunes.clear();
    ctx.lastPointerX = ctx.pointerX;
    ctx.lastPointerY = ctx.pointerY;
}

// Applies one event to the context. Each pointer event first moves the pointer, even when its
// button is out of range.
void feedEvent(UiContext& ctx, const WindowEvent& e)
{
    switch (e.kind) {
    case weMouseMove:
        ctx.pointerX = e.x;
        ctx.pointerY = e.y;
        ctx.pointerFromTouch = e.fromTouch != 0;
        noteHeldMove(ctx);
        break;
    case weMouseDown:
        ctx.pointerX = e.x;
        ctx.pointerY = e.y;
        ctx.pointerFromTouch = e.fromTouch != 0;
        ctx.modifiers = e.modifiers;
        if (!validButton(e.button))
            break;
        ctx.buttonsDown[e.button] = true;
        ctx.buttonsPressed[e.button] = true;
        ctx.pressX = e.x;
        ctx.pressY = e.y;
        notePress(ctx, e.button);
        break;
    case weMouseUp:
        ctx.pointerX = e.x;
        ctx.pointerY = e.y;
        ctx.modifiers = e.modifiers;
        // Runs before buttonsDown is cleared, so a button released far from its press loses its
        // pairing.
        noteHeldMove(ctx);
        if (!validButton(e.button))
            break;
        ctx.buttonsDown[e.button] = false;
        ctx.buttonsReleased[e.button] = true;
        break;
    // A double click reported by the platform adds to notePress's own pairing.
    case weDoubleClick:
        if (validButton(e.button))
            ctx.doubleClicked[e.button] = true;
        break;
    case weScroll:
        // Wheel steps add up over the whole share; endFrameInput clears them.
        ctx.wheelX += e.dx;
        ctx.wheelY += e.dy;
        ctx.modifiers = e.modifiers;
        break;
    case weKeyDown:
        ctx.modifiers = e.modifiers;
        if (!validKey(e.key))
            break;
        // Each press keeps its modifiers and repeat flag for keyPressed.
        ctx.keyPresses.push_back({e.key, e.modifiers, e.repeat});
        ctx.keysHeld[e.key] = true;
        if (e.key == keyTab) {
            ctx.tabPressed = true;
            // Shift+Tab records backward focus movement.
            ctx.tabBackwards = (e.modifiers & modShift) != 0;
        }
        break;
    case weKeyUp:
        ctx.modifiers = e.modifiers;
        if (validKey(e.key))
            ctx.keysHeld[e.key] = false;
        break;
    case weText:
        // Super+letter is a shortcut (the text field reads Super as Control):
        // its letter must not be typed as well.
        if (e.modifiers & modSuper)
            break;
        ctx.typedRunes.push_back(e.codepoint);
        break;
    case weFocusOut:
        // Lets go of every held button and key and closes the popup.
        ctx.buttonsDown.fill(false);
        ctx.keysHeld.fill(false);
        closePopup(ctx);
        break;
    case weMouseLeave:
        ctx.pointerX = kPointerGone;
        ctx.pointerY = kPointerGone;
        break;
    case weScaleChanged:
        // The effective scale is the window's scale times the UI zoom.
        ctx.scale = e.scale * ctx.zoom;
        break;
    case weTouchScroll:
        ctx.gestureX = e.x;
        ctx.gestureY = e.y;
        // The pointer is hidden during a pan. A repeat of 0 marks the start of a new gesture, and
        // each step's dy adds to pinchSum.
        ctx.pointerX = kPointerGone;
        ctx.pointerY = kPointerGone;
        if (e.repeat == 0)
            ctx.gestureTarget = 0;
        ctx.pinchSum += e.dy;
        break;
    case weRotate:
        ctx.pointerX = e.x;
        ctx.pointerY = e.y;
        // A repeat of 0 marks the start of a rotation; each step's dx adds to rotateSum.
        if (e.repeat == 0)
            ctx.rotateStarted = true;
        ctx.rotateSum += e.dx;
        break;
    default:
        break;
    }
}

// Example: for a press of Ctrl+Shift+S, a query for S with Control and exact=false succeeds, while
// the same query with exact=true fails.
bool keyPressed(const UiContext& ctx, uint8_t key, uint8_t modifiers, bool exact)
{
    for (const KeyPress& k : ctx.keyPresses) {
        if (k.key != key)
            continue;
        if (exact ? k.modifiers == modifiers : (k.modifiers & modifiers) == modifiers)
            return true;
    }
    return false;
}

void consumeKey(UiContext& ctx, uint8_t key)
{
    // Removes every press of the key whatever its modifiers, so widgets later in the frame do not
    // see it.
    std::erase_if(ctx.keyPresses, [key](const KeyPress& k) { return k.key == key; });
}

void consumeCommandKey(UiContext& ctx, uint8_t key)
{
    consumeKey(ctx, key);
    // Also drops every character typed this frame.
    ctx.typedRunes.clear();
}

// True when either the last event's modifier bits or the held modifier key says the modifier is
// down.
bool ctrlDown(const UiContext& ctx) { return (ctx.modifiers & modControl) || ctx.keysHeld[keyControl]; }

bool shiftDown(const UiContext& ctx) { return (ctx.modifiers & modShift) || ctx.keysHeld[keyShift]; }

// Tests each scrollable region of the last frame that contains the point. Such a region is covered
// by a higher-layer overlay containing the point, by a blocking region at the same or a higher
// layer, or by any region of another non-scrollable kind. Other scrollable regions never cover it.
// The first uncovered region answers true.
bool pointerWantsUi(const UiContext& ctx, double x, double y)
{
    for (const ScrollRegion& region : ctx.scrollRegionsLast) {
        if (region.kind != regionScrollable || !rectContains(region.rect, x, y))
            continue;
        bool covered = false;
        for (const OverlayRect& o : ctx.overlaysShown)
            if (o.layer > region.layer && rectContains(o.rect, x, y))
                covered = true;
        for (const ScrollRegion& other : ctx.scrollRegionsLast) {
            if (&other == &region || !rectContains(other.rect, x, y))
                continue;
            if ((other.kind == regionBlocksAtLayer && other.layer >= region.layer)
                || (other.kind != regionBlocksAtLayer && other.kind != regionScrollable))
                covered = true;
        }
        if (!covered)
            return true;
    }
    return false;
}

}  // namespace qm
