#pragma once
// The guided tour: a welcome, then a step for each tour anchor
// (app/tour_anchor.h) over the desktop calendar, each a dimmed view with a
// ring around one element and a card that explains it. It runs
// on demo records loaded into the open budget for the length of the tour
// and removed when it ends, so the user's own records stay as they were.
#include <cstdint>
#include <optional>

#include "app/app_state.h"
#include "app/tour_anchor.h"

namespace qm {

// The welcome, which points at nothing, and one step an anchor.
inline constexpr int32_t tourStepCount = tourAnchorCount + 1;

// What a step rings: none for the welcome or a step out of the tour.
std::optional<TourAnchor> tourStepAnchor(int32_t step);

// Runs every frame after the page: loads the demo records on the first
// step, draws the step, or pauses or ends the tour.
void drawTour(AppState& state);
// Ends the tour: the demo records go, the tour counts as completed.
void endTour(AppState& state);

// Where a step's card goes in the view (pixels), for a text of that many
// wrapped lines, beside the anchor when there is one.
struct TourCardLayout {
    Rect card;
    std::optional<Rect> hole;  // the anchor grown by 6 dp
};
TourCardLayout tourCardLayout(const AppState& state, const std::optional<Rect>& anchor, size_t lines);
// The card's width in pixels for the current view.
double tourCardWidth(const AppState& state);

}  // namespace qm
