#pragma once
// How a full-width page's column and title sit: the column's side margins and
// widest width, the room above the title, the title's line and text, and the
// room under the page's last section. The reports, import, search, account
// and terms pages all take their column here, and the welcome page its end,
// so a change here moves them together.
// Sizes are in dp; a phone's compact layout takes the kCompact... ones.
#include <string_view>

#include "app/app_state.h"

namespace qm {

constexpr double kPageMarginDp = 28;
constexpr double kCompactPageMarginDp = 12;
constexpr double kPageMaxDp = 1180;  // the account and terms pages keep narrower columns of their own
constexpr double kPageTitleTopDp = 24;
constexpr double kCompactPageTitleTopDp = 14;
constexpr double kPageTitleLineDp = 36;
constexpr double kCompactPageTitleLineDp = 30;
constexpr double kPageTitleTextDp = 24;
constexpr double kCompactPageTitleTextDp = 20;
constexpr double kPageBottomDp = 40;

// Where a page's title and everything under it stand.
struct PageColumn {
    double x = 0;
    double w = 0;
    double titleTop = 0;  // the room above the title
};

// The column of a page drawn in content: centred between the side margins,
// at most maxDp wide. The full-width pages share kPageMaxDp, so their titles
// stand at one x and stay put when the tab changes; the account and terms
// pages read as a narrower sheet centred in the window. It is taken from the
// whole content rect rather than a scroll area's view, which loses the scroll
// bar's width only while the page overflows.
PageColumn pageColumn(const AppState& state, const Rect& content, double maxDp = kPageMaxDp);
// Ends the page's scroll area, named area, under its last section at y: the
// page scrolls down to the frame's room under it.
void endPageScrollArea(AppState& state, std::string_view area, double y);

// Draws a page's title, bold in the text colour, in its line.
void drawPageTitle(AppState& state, std::string_view text, const Rect& line);
// Draws the title in a line at (x, y), w wide, and returns the room it takes
// with the gap under it.
double drawPageTitleAt(AppState& state, std::string_view text, double x, double y, double w);

}  // namespace qm
