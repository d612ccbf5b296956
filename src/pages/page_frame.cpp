/*
 * Places a full-width page's column and title, and ends its scroll area. Each helper picks the
 * regular or the compact dp size by state.compact. pageColumn centres a column no wider than
 * maxDp, and drawPageTitleAt draws through drawPageTitle and returns the height the caller should
 * move down by.
 */
#include "pages/page_frame.h"

#include <algorithm>

#include "app/app_text.h"
#include "ui/context.h"
#include "ui/layout.h"
#include "ui/scroll_area.h"
#include "ui/spacing.h"

namespace qm {

PageColumn pageColumn(const AppState& state, const Rect& content, double maxDp)
{
    const UiContext& ui = *state.ui;
    const double margin = dp(ui, state.compact ? kCompactPageMarginDp : kPageMarginDp);
    // The width is the content less both margins, capped at maxDp and never negative. At 1 px per
    // dp, content 1000 wide with 28 dp margins leaves 944, which is under 1180, so x is content.x
    // + 28.
    const double w = std::max(0.0, std::min(dp(ui, maxDp), content.w - 2 * margin));
    return {.x = content.x + (content.w - w) / 2,
        .w = w,
        .titleTop = dp(ui, state.compact ? kCompactPageTitleTopDp : kPageTitleTopDp)};
}

void endPageScrollArea(AppState& state, std::string_view area, double y)
{
    UiContext& ui = *state.ui;
    // The layout is extended before the area ends, so the scroll extent takes in the bottom room
    // under y.
    extendLayout(ui, y + dp(ui, kPageBottomDp));
    endScrollArea(ui, area);
}

void drawPageTitle(AppState& state, std::string_view text, const Rect& line)
{
    const UiContext& ui = *state.ui;
    drawText(state, text, line,
        {.size = dp(ui, state.compact ? kCompactPageTitleTextDp : kPageTitleTextDp),
            .color = ui.theme.base[slotText],
            .face = TextFace::bold});
}

double drawPageTitleAt(AppState& state, std::string_view text, double x, double y, double w)
{
    const UiContext& ui = *state.ui;
    const double lineH = dp(ui, state.compact ? kCompactPageTitleLineDp : kPageTitleLineDp);
    drawPageTitle(state, text, {x, y, w, lineH});
    // In the regular layout this is the 36 dp line plus the kSpaceRoomy gap under it.
    return lineH + dp(ui, state.compact ? kSpaceSmall : kSpaceRoomy);
}

}  // namespace qm
