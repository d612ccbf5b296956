#include "pages/page_frame.h"

#include "app/app_text.h"
#include "ui/context.h"
#include "ui/spacing.h"

namespace qm {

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
    return lineH + dp(ui, state.compact ? kSpaceSmall : kSpaceRoomy);
}

}  // namespace qm
