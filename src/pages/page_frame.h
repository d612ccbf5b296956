#pragma once
// How a full-width page's column and title sit: the column's side margins and
// widest width, the room above the title, the title's line and text, and the
// room under the page's last section. The reports, import, search and account
// pages all stand in this frame, and the terms page in its margins, so a
// change here moves them together.
// Sizes are in dp; a phone's compact layout takes the kCompact... ones.
#include <string_view>

#include "app/app_state.h"

namespace qm {

constexpr double kPageMarginDp = 28;
constexpr double kCompactPageMarginDp = 12;
constexpr double kPageMaxDp = 1180;  // the account page keeps a narrower column of its own
constexpr double kPageTitleTopDp = 24;
constexpr double kCompactPageTitleTopDp = 14;
constexpr double kPageTitleLineDp = 36;
constexpr double kCompactPageTitleLineDp = 30;
constexpr double kPageTitleTextDp = 24;
constexpr double kCompactPageTitleTextDp = 20;
constexpr double kPageBottomDp = 40;

// Draws a page's title, bold in the text colour, in its line.
void drawPageTitle(AppState& state, std::string_view text, const Rect& line);
// Draws the title in a line at (x, y), w wide, and returns the room it takes
// with the gap under it.
double drawPageTitleAt(AppState& state, std::string_view text, double x, double y, double w);

}  // namespace qm
