#pragma once
// The events a window's back end made of what the display sent, waiting for
// the next poll to hand them out. An event leaves the display only once the
// list has a place for all it makes: taken and then not kept for want of
// memory it would be lost, where left with the display it is only late.
// The list keeps its room across a poll, as a worker's results do: room made
// beforehand takes the place of the events handed out, so that the next
// poll's events need no memory even while it has run out.
#include <cstddef>
#include <vector>

#include "platform/events.h"
#include "platform/gestures.h"

namespace qm {

struct WaitingEvents {
    std::vector<WindowEvent> events;  // oldest first
    std::vector<WindowEvent> spare;   // empty, with room: takes the events' place when they are handed out
};

// The room the list and its spare keep: more than a poll's events but in a
// burst.
inline constexpr size_t kPollRoom = 1024;

// Whether `more` events fit in the list without memory, making its room
// (and the spare's) when memory allows. Never raises.
bool holdEventRoom(WaitingEvents& w, size_t more) noexcept;

// Takes the display's events one at a time while room for `mostEach` more
// is held: `next` moves one of the display's events into w.events (as at
// most `mostEach` events) and answers false when the display has none.
template <typename Next>
void takeDisplayEvents(WaitingEvents& w, size_t mostEach, Next&& next)
{
    while (holdEventRoom(w, mostEach) && next()) {
    }
}

// What the window's touches made since the last poll, at the list's end
// once room for all of it is held; until then the recogniser keeps it.
void takeGestureEvents(WaitingEvents& w, GestureRecognizer& g, double now);

// The waiting events, oldest first, the spare room taking their place.
// Needs no memory.
std::vector<WindowEvent> handOutEvents(WaitingEvents& w) noexcept;

}  // namespace qm
