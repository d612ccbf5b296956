#include "app/money_field.h"

#include "app/app_text.h"
#include "app/theme_apply.h"

#include "ui/widget_id.h"

namespace qm {

TextEditResult amountField(
    AppState& state, std::string_view id, std::string& text, const Rect& rect, const TextEditOptions& options)
{
    UiContext& ui = *state.ui;
    int64_t wid = widgetId(ui, id);
    double prefix = dp(state, 18);  // the "$" takes 22 dp, overlapping the box's padding by 4
    TextEditOptions whole = options;
    whole.selectAllOnClick = true;
    TextEditResult res = textEdit(ui, wid, text, {rect.x + prefix, rect.y, rect.w - prefix, rect.h}, whole);
    drawText(state, "$", {rect.x + dp(state, 8), rect.y, dp(state, 22), rect.h},
        {.size = dp(state, 13), .color = ui.theme.base[slotTextSecondary], .face = TextFace::mono});
    return res;
}

}  // namespace qm
