#include "platform/waiting_events.h"

#include <algorithm>
#include <new>
#include <utility>

namespace qm {

namespace {

// Room for `more` events past those the list holds, and for kPollRoom in
// all; false when memory for it ran out. It grows by doubling, so that a
// burst of events is not copied for each few more.
bool makeRoom(std::vector<WindowEvent>& list, size_t more) noexcept
{
    if (list.capacity() - list.size() >= more && list.capacity() >= kPollRoom)
        return true;
    try {
        list.reserve(std::max({kPollRoom, list.size() + more, 2 * list.capacity()}));
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

}  // namespace

bool holdEventRoom(WaitingEvents& w, size_t more) noexcept
{
    const bool fits = w.events.capacity() - w.events.size() >= more || makeRoom(w.events, more);
    // The spare is needed only once the events are handed out. Without
    // memory for it, their room leaves with them, and the next poll leaves
    // the display's events there until memory is back.
    makeRoom(w.spare, 0);
    return fits;
}

void takeGestureEvents(WaitingEvents& w, GestureRecognizer& g, double now)
{
    reevaluateTouch(g, now);
    // A tick adds a fling's step, a long press's move and press, and a
    // leave at most to what the touches queued.
    constexpr size_t kMostOfATick = 4;
    if (!holdEventRoom(w, g.queue.size() + kMostOfATick))
        return;
    for (WindowEvent& e : gestureTick(g, now))
        w.events.push_back(std::move(e));
}

std::vector<WindowEvent> handOutEvents(WaitingEvents& w) noexcept
{
    std::vector<WindowEvent> out;
    if (w.events.empty())
        return out;
    out.swap(w.events);
    w.events.swap(w.spare);
    return out;
}

}  // namespace qm
