#pragma once
// The corner radii in dp of the framed cards the pages draw, so that cards a
// user takes for one kind round alike wherever a page frames them. The
// welcome form's card, alone on its page, is rounder and keeps its own.

namespace qm {

// A card that holds a part of a page: an account section, an import step,
// the help text, a report's chart, the day view's table, the tour's card.
inline constexpr double kCardRadiusDp = 14;
// The figure cards (infoCard) and the data table's card of rows.
inline constexpr double kCompactCardRadiusDp = 12;

}  // namespace qm
