#pragma once
// What the guided tour points at: rectangles the header and the calendar
// register as they draw (registerTourAnchor), while the tour runs. The tour's
// steps take them in this order, one a step after the first (pages/tour.cpp
// checks it), and GuidedTour.EveryStepFindsItsAnchor fails while a step's
// anchor is registered by nothing drawn.
#include <cstdint>

namespace qm {

enum TourAnchor : uint8_t {
    tourAnchorToday = 0,  // the reference day's cell
    tourAnchorTile,       // the first line of the first demo tile drawn
    tourAnchorAdd,
    tourAnchorRunning,  // the reference day's balance
    tourAnchorSummary,
    tourAnchorAccount,
    tourAnchorViews,
    tourAnchorSearch,
    tourAnchorBalance,
    tourAnchorSync,   // the closing step, which stays last
    tourAnchorCount,  // not an anchor: how many there are
};

}  // namespace qm
