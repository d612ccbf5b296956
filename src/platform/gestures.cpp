/*
 * Runs the touch recogniser as a state machine on GestureRecognizer. touchDown, touchMotion and
 * touchUp move it between pending tap, dragging, scrolling, two-finger and ended, and append
 * mouse-style events to queue or deferred. gestureTick runs once per poll: it advances inertia,
 * long press and the leave countdown, then hands out queue and makes deferred the next poll's
 * queue. This is how a press and its release land in different polls. Distance thresholds are
 * multiplied by scale, times are in seconds, and the scroll hit test decides whether a vertical
 * swipe scrolls or drags.
 */
#include "platform/gestures.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace qm {

namespace {

constexpr double tapSlop = 12;  // pixels a finger may wander and still tap
// Distances are in unscaled pixels. The interval and the delay are in seconds.
constexpr double doubleTapDistance = 30;
constexpr double doubleTapInterval = 0.35;
constexpr double longPressDelay = 0.55;
// Speeds are in pixels per second, times scale. A release at 150 or more starts inertia, inertia
// below 20 stops, and a finger landing on inertia above 75 catches it.
constexpr double flingStartSpeed = 150;  // pixels per second
constexpr double flingStopSpeed = 20;
constexpr double flingCatchSpeed = 75;
constexpr double flingDecay = 0.4;                // seconds
constexpr double rotateThreshold = 0.2;           // radians
constexpr double zoomStep = 0.13976194237515863;  // ln(1.15): one step per 15 % of finger distance

// Events made from touches carry fromTouch = 1, so consumers can tell them from a mouse.
WindowEvent pointerEvent(WindowEventKind kind, double x, double y, MouseButton button = mouseNone)
{
    WindowEvent e;
    e.kind = kind;
    e.x = x;
    e.y = y;
    e.button = button;
    e.fromTouch = 1;
    return e;
}

// Gesture events leave fromTouch at 0 and carry dx, dy and repeat. A repeat of 0 marks the first
// event of a gesture.
WindowEvent gestureEvent(WindowEventKind kind, double x, double y, double dx, double dy, uint8_t repeat)
{
    WindowEvent e;
    e.kind = kind;
    e.x = x;
    e.y = y;
    e.dx = dx;
    e.dy = dy;
    e.repeat = repeat;
    return e;
}

TouchPoint* findTouch(GestureRecognizer& g, int32_t id)
{
    for (TouchPoint& t : g.touches) {
        if (t.id == id)
            return &t;
    }
    return nullptr;
}

struct Centroid {
    double x = 0, y = 0, distance = 0;
};

// Centre and distance (at least 1) of the first two fingers down.
Centroid touchCentroid(const GestureRecognizer& g)
{
    if (g.touches.size() < 2)
        return {};
    const TouchPoint& a = g.touches[0];
    const TouchPoint& b = g.touches[1];
    // The floor of 1 keeps the zoom ratio's divisor above zero when two fingers land on the same
    // spot.
    double distance = std::max(std::hypot(b.x - a.x, b.y - a.y), 1.0);
    return {(a.x + b.x) / 2, (a.y + b.y) / 2, distance};
}

// The angle of the line from fingerA to fingerB, in radians, from atan2's range -pi..pi.
double touchAngle(const GestureRecognizer& g)
{
    auto [ax, ay] = touchPosition(g, g.fingerA);
    auto [bx, by] = touchPosition(g, g.fingerB);
    return std::atan2(by - ay, bx - ax);
}

// Exponential smoothing where the new sample weighs 0.6, e.g. an old 1000 px/s and a sample of 500
// px/s give 700. Samples under 0.1 ms apart are skipped and leave lastScrollTime alone. The first
// sample after a reset replaces the zero outright.
void updateScrollVelocity(GestureRecognizer& g, double diff, double time)
{
    double dt = time - g.lastScrollTime;
    if (dt > 0.0001) {
        double v = diff / dt;
        g.scrollVelocity = g.scrollVelocity == 0 ? v : 0.4 * g.scrollVelocity + 0.6 * v;
        g.lastScrollTime = time;
    }
}

void scrollUpdate(GestureRecognizer& g, double y, double time)
{
    // Reports the vertical movement since the last report as a weTouchScroll at the anchor. An
    // unchanged y reports nothing.
    double diff = y - g.lastScrollY;
    if (diff == 0)
        return;
    g.lastScrollY = y;
    g.queue.push_back(gestureEvent(weTouchScroll, g.anchorX, g.anchorY, 0, diff, 1));
    updateScrollVelocity(g, diff, time);
}

// Runs while the first finger moves during a pending tap. Within tapSlop * scale of the start it
// stays a tap. Beyond that, a mostly vertical move over something scrollable becomes a scroll, and
// any other move becomes a left-button drag.
void leavePendingTap(GestureRecognizer& g, double x, double y, double time)
{
    double threshold = tapSlop * g.scale;
    if (std::hypot(x - g.startX, y - g.startY) <= threshold)
        return;
    if (std::fabs(y - g.startY) >= std::fabs(x - g.startX) && g.hitTest && g.hitTest(g.startX, g.startY)) {
        g.state = gestureScrolling;
        g.anchorX = g.startX;
        g.anchorY = g.startY;
        // The distance that broke the tap does not scroll.
        g.lastScrollY = y > g.startY ? g.startY + threshold : g.startY - threshold;
        g.scrollFingers = 1;
        g.scrollVelocity = 0;
        g.lastScrollTime = time;
        // The opening event has dy 0 and repeat 0, and the scrollUpdate after it reports the rest.
        // With scale 1, start y 100 and the finger at 130, lastScrollY is 112, so dy is 18.
        g.queue.push_back(gestureEvent(weTouchScroll, g.anchorX, g.anchorY, 0, 0, 0));
        scrollUpdate(g, y, time);
        return;
    }
    // The drag replays the press at the start point, since nothing was sent while the tap was
    // pending. pendingLeave 2 gives a weMouseLeave on the second poll after the last finger lifts.
    g.state = gestureDragging;
    g.pendingLeave = 2;
    g.queue.push_back(pointerEvent(weMouseMove, g.startX, g.startY));
    g.queue.push_back(pointerEvent(weMouseDown, g.startX, g.startY, mouseLeft));
    g.downThisPoll = 1;
    // The press must reach the UI a poll before the pointer moves away.
    g.deferred.push_back(pointerEvent(weMouseMove, x, y));
}

// Runs on each evaluation while two fingers are down. It moves the pointer to their centre and
// zooms when their distance changed by more than 1 % since the last step. A distance growing from
// 100 to 115 gives log(1.15) / zoomStep, one step.
void evaluateTwoFinger(GestureRecognizer& g)
{
    Centroid c = touchCentroid(g);
    if (c.distance <= 0)
        return;
    g.queue.push_back(pointerEvent(weMouseMove, c.x, c.y));
    double ratio = c.distance / g.lastDistance;
    if (std::fabs(ratio - 1) > 0.01) {
        g.queue.push_back(gestureEvent(weScroll, c.x, c.y, 0, std::log(ratio) / zoomStep, 0));
        g.lastDistance = c.distance;
    }
    g.centroidX = c.x;
    g.centroidY = c.y;

    double angle = touchAngle(g);
    // Wraps the change into -pi..pi, so crossing atan2's seam, e.g. from 3.1 to -3.1, counts as
    // about 0.08 radians, not -6.2.
    double delta = angle - g.lastAngle;
    if (delta > std::numbers::pi)
        delta -= 2 * std::numbers::pi;
    else if (delta < -std::numbers::pi)
        delta += 2 * std::numbers::pi;
    g.lastAngle = angle;
    if (g.rotating) {
        if (delta != 0)
            g.queue.push_back(gestureEvent(weRotate, c.x, c.y, delta, 0, 1));
        return;
    }
    // Rotation events begin only once the turns add up past rotateThreshold. The first one reports
    // just the part beyond it: a sum of 0.25 sends 0.05.
    g.rotationSum += delta;
    if (std::fabs(g.rotationSum) > rotateThreshold) {
        g.rotating = 1;
        double beyond = g.rotationSum > 0 ? g.rotationSum - rotateThreshold : g.rotationSum + rotateThreshold;
        g.queue.push_back(gestureEvent(weRotate, c.x, c.y, beyond, 0, 0));
    }
}

}  // namespace

std::pair<double, double> touchPosition(const GestureRecognizer& g, int32_t id)
{
    for (const TouchPoint& t : g.touches) {
        if (t.id == id)
            return {t.x, t.y};
    }
    return {0.0, 0.0};
}

// A known id only moves. Otherwise the finger is appended, which keeps touches in down order.
void touchDown(GestureRecognizer& g, int32_t id, double x, double y, double time)
{
    if (TouchPoint* t = findTouch(g, id)) {
        t->x = x;
        t->y = y;
    } else {
        g.touches.push_back({id, x, y});
    }

    // The first finger starts a pending tap and clears any leave countdown. If it lands on inertia
    // faster than flingCatchSpeed * scale, it stops the inertia and will not click.
    if (g.touches.size() == 1) {
        g.caughtFling = std::fabs(g.flingVelocity) > flingCatchSpeed * g.scale;
        g.flingVelocity = 0;
        g.leaveCountdown = g.pendingLeave = 0;
        g.primary = id;
        g.state = gesturePendingTap;
        g.startX = x;
        g.startY = y;
        g.startTime = time;
        g.queue.push_back(pointerEvent(weMouseMove, x, y));
        return;
    }
    if (g.touches.size() != 2)
        return;  // further fingers are tracked but change nothing

    Centroid c = touchCentroid(g);
    // A second finger during a pending tap over something scrollable starts a two-finger scroll
    // anchored at the centre. Otherwise a pending tap or a drag becomes a middle-button press, and
    // a running left drag is released first.
    if (g.state == gesturePendingTap && g.hitTest && g.hitTest(c.x, c.y)) {
        g.state = gestureScrolling;
        g.anchorX = c.x;
        g.anchorY = c.y;
        g.lastScrollY = c.y;
        g.scrollFingers = 2;
        g.lastScrollTime = time;
        g.scrollVelocity = 0;
        g.queue.push_back(gestureEvent(weTouchScroll, c.x, c.y, 0, 0, 0));
        return;
    }
    // A second finger during scrolling, a two-finger gesture or after the gesture ended starts
    // nothing.
    if (g.state != gesturePendingTap && g.state != gestureDragging)
        return;
    if (g.state == gestureDragging) {
        auto [px, py] = touchPosition(g, g.primary);
        g.queue.push_back(pointerEvent(weMouseUp, px, py, mouseLeft));
    }
    g.state = gestureTwoFinger;
    g.pendingLeave = 2;
    g.centroidX = c.x;
    g.centroidY = c.y;
    g.lastDistance = c.distance;
    g.fingerA = g.primary;
    g.fingerB = id;
    g.lastAngle = touchAngle(g);
    g.rotationSum = 0;
    g.rotating = 0;
    g.queue.push_back(pointerEvent(weMouseMove, c.x, c.y));
    g.queue.push_back(pointerEvent(weMouseDown, c.x, c.y, mouseMiddle));
}

// Stores the new position, then reacts according to the state. Calls from back ends mark the
// gesture for re-evaluation, and two-finger states return early, so reevaluateTouch judges them
// once per poll on the final positions.
void touchMotion(GestureRecognizer& g, int32_t id, double x, double y, bool atPoll, double time)
{
    TouchPoint* t = findTouch(g, id);
    if (!t)
        return;
    t->x = x;
    t->y = y;
    if (time < 0)
        time = g.lastScrollTime;
    g.lastMovedId = id;
    g.pendingReevaluation = !atPoll;
    bool twoFingerScroll = g.state == gestureScrolling && g.scrollFingers == 2;
    if (!atPoll && (g.state == gestureTwoFinger || twoFingerScroll))
        return;  // judged at the poll, on where the fingers are by then

    switch (g.state) {
    case gesturePendingTap:
        if (id == g.primary)
            leavePendingTap(g, x, y, time);
        break;
    case gestureDragging:
        if (id == g.primary)
            (g.downThisPoll ? g.deferred : g.queue).push_back(pointerEvent(weMouseMove, x, y));
        break;
    case gestureScrolling:
        // A two-finger scroll follows the y of the centre of the first two fingers, not of a
        // single finger.
        if (twoFingerScroll) {
            double cy = touchCentroid(g).y;
            if (cy != g.lastScrollY) {
                double diff = cy - g.lastScrollY;
                g.queue.push_back(gestureEvent(weTouchScroll, g.anchorX, g.anchorY, 0, diff, 1));
                g.lastScrollY = cy;
                updateScrollVelocity(g, diff, time);
            }
        } else if (id == g.primary) {
            scrollUpdate(g, y, time);
        }
        break;
    case gestureTwoFinger:
        evaluateTwoFinger(g);
        break;
    case gestureIdle:
    case gestureEnded:
        break;
    }
}

// Releases according to the state, then forgets the finger. When no finger is left, the state
// returns to idle and any pending leave starts counting down.
void touchUp(GestureRecognizer& g, int32_t id, double x, double y, double time)
{
    TouchPoint* t = findTouch(g, id);
    if (!t)
        return;
    t->x = x;
    t->y = y;
    // Taken before the finger is removed: whether it is one of the first two, whose lifting ends a
    // two-finger scroll.
    bool firstTwo = g.touches.size() >= 2 && (g.touches[0].id == id || g.touches[1].id == id);

    switch (g.state) {
    case gesturePendingTap:
        if (id != g.primary)
            break;
        // A touch that caught inertia never clicks. It only arranges the leave one poll after the
        // last finger lifts.
        if (g.caughtFling) {
            g.pendingLeave = 1;
        } else {
            g.queue.push_back(pointerEvent(weMouseMove, g.startX, g.startY));
            g.queue.push_back(pointerEvent(weMouseDown, g.startX, g.startY, mouseLeft));
            // Pairs with the previous tap when less than doubleTapInterval apart and within
            // doubleTapDistance * scale. A double tap sets lastTapTime to -1, so a third tap
            // starts a new pair.
            bool quick = time >= 0 && g.lastTapTime >= 0 && time - g.lastTapTime < doubleTapInterval;
            bool near = std::hypot(g.startX - g.lastTapX, g.startY - g.lastTapY) < doubleTapDistance * g.scale;
            if (quick && near) {
                g.queue.push_back(pointerEvent(weDoubleClick, g.startX, g.startY, mouseLeft));
                g.lastTapTime = -1;
            } else {
                g.lastTapTime = time;
                g.lastTapX = g.startX;
                g.lastTapY = g.startY;
            }
            // The release waits for the next poll, so the press lasts a frame.
            g.deferred.push_back(pointerEvent(weMouseUp, g.startX, g.startY, mouseLeft));
            g.pendingLeave = 3;
        }
        g.state = gestureEnded;
        break;
    case gestureDragging:
        if (id != g.primary)
            break;
        // The drag's press is still in this poll's queue, so the final move and the release wait
        // one poll.
        if (g.downThisPoll) {
            g.deferred.push_back(pointerEvent(weMouseMove, x, y));
            g.deferred.push_back(pointerEvent(weMouseUp, x, y, mouseLeft));
            g.pendingLeave = 3;
        } else {
            g.queue.push_back(pointerEvent(weMouseMove, x, y));
            g.queue.push_back(pointerEvent(weMouseUp, x, y, mouseLeft));
        }
        g.state = gestureEnded;
        break;
    case gestureScrolling:
        if (id != g.primary && !(g.scrollFingers == 2 && firstTwo))
            break;
        // Inertia starts only when the last scroll sample is under 0.1 s old and the smoothed
        // speed reaches flingStartSpeed * scale. It decays from the time of that sample.
        if (time >= 0 && time - g.lastScrollTime < 0.1 && std::fabs(g.scrollVelocity) >= flingStartSpeed * g.scale) {
            g.flingVelocity = g.scrollVelocity;
            g.flingTime = g.lastScrollTime;
        }
        g.state = gestureEnded;
        break;
    case gestureTwoFinger:
        if (id != g.fingerA && id != g.fingerB)
            break;  // a third finger changes nothing
        g.queue.push_back(pointerEvent(weMouseUp, g.centroidX, g.centroidY, mouseMiddle));
        g.state = gestureEnded;
        break;
    case gestureIdle:
    case gestureEnded:
        break;
    }

    std::erase_if(g.touches, [id](const TouchPoint& p) { return p.id == id; });
    if (g.touches.empty()) {
        g.state = gestureIdle;
        g.primary = -1;
        if (g.pendingLeave > 0) {
            g.leaveCountdown = g.pendingLeave;
            g.pendingLeave = 0;
        }
    }
}

// Drops every finger without the clicks that touchUp would make. pendingLeave and leaveCountdown
// are left as they are.
void touchCancel(GestureRecognizer& g)
{
    if (g.state == gestureTwoFinger) {
        g.queue.push_back(pointerEvent(weMouseUp, g.centroidX, g.centroidY, mouseMiddle));
    } else if (g.state == gestureDragging) {
        // Releases at the finger's last position, or at the start point when that finger is no
        // longer tracked.
        auto [x, y] = findTouch(g, g.primary) ? touchPosition(g, g.primary) : std::pair{g.startX, g.startY};
        g.queue.push_back(pointerEvent(weMouseUp, x, y, mouseLeft));
    }
    g.flingVelocity = 0;
    g.touches.clear();
    g.state = gestureIdle;
    g.primary = -1;
}

// Replays the last moved finger with atPoll true, so one evaluation covers every move since the
// previous poll.
void reevaluateTouch(GestureRecognizer& g, double time)
{
    if (!g.pendingReevaluation)
        return;
    g.pendingReevaluation = 0;
    if (TouchPoint* t = findTouch(g, g.lastMovedId))
        touchMotion(g, t->id, t->x, t->y, true, time);
}

std::vector<WindowEvent> gestureTick(GestureRecognizer& g, double time)
{
    if (g.flingVelocity != 0) {
        // Steps are capped at 50 ms, so a long gap between polls scrolls at most 50 ms worth. Each
        // step moves by the speed before decay times dt: 1000 px/s over 16 ms scrolls 16 px and
        // leaves about 961 px/s.
        double dt = std::clamp(time - g.flingTime, 0.0, 0.05);
        g.flingTime = time;
        if (dt > 0) {
            double v = g.flingVelocity;
            g.flingVelocity = v * std::exp(-dt / flingDecay);
            if (std::fabs(g.flingVelocity) < flingStopSpeed * g.scale)
                g.flingVelocity = 0;
            g.queue.push_back(gestureEvent(weTouchScroll, g.anchorX, g.anchorY, 0, v * dt, 1));
        }
    }
    // Long press: a finger still pending after longPressDelay clicks the right button, and the
    // release follows one poll later.
    if (g.state == gesturePendingTap && time - g.startTime > longPressDelay && !g.caughtFling) {
        g.queue.push_back(pointerEvent(weMouseMove, g.startX, g.startY));
        g.queue.push_back(pointerEvent(weMouseDown, g.startX, g.startY, mouseRight));
        g.deferred.push_back(pointerEvent(weMouseUp, g.startX, g.startY, mouseRight));
        g.state = gestureEnded;
        g.pendingLeave = 2;
    }
    if (g.leaveCountdown > 0) {
        if (--g.leaveCountdown == 0) {
            WindowEvent leave;
            leave.kind = weMouseLeave;
            g.queue.push_back(leave);
        }
    }
    // Hands out queue and makes deferred the next queue, so each deferred event arrives exactly
    // one poll later.
    std::vector<WindowEvent> out = std::move(g.queue);
    g.queue = std::move(g.deferred);
    g.deferred.clear();
    g.downThisPoll = 0;
    return out;
}

bool gestureNeedsPolls(const GestureRecognizer& g)
{
    return !g.touches.empty() || g.flingVelocity != 0 || g.leaveCountdown > 0 || !g.queue.empty()
        || !g.deferred.empty();
}

}  // namespace qm
