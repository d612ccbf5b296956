#include "app/money_field.h"

#include "app/app_text.h"
#include "app/theme_apply.h"

#include "ui/widget_id.h"

namespace qm {

namespace {

// Sizes in dp. The text box starts kPrefixDp in; the "$" before it is
// kSignDp wide from kSignLeftDp, its room running into the box's own
// padding.
constexpr double kPrefixDp = 18;
constexpr double kSignLeftDp = 8;
constexpr double kSignDp = 22;

}  // namespace

TextEditResult amountField(
    AppState& state, std::string_view id, std::string& text, const Rect& rect, const TextEditOptions& options)
{
    UiContext& ui = *state.ui;
    int64_t wid = widgetId(ui, id);
    double prefix = dp(state, kPrefixDp);
    TextEditOptions whole = options;
    whole.selectAllOnClick = true;
    TextEditResult res = textEdit(ui, wid, text, {rect.x + prefix, rect.y, rect.w - prefix, rect.h}, whole);
    drawText(state, "$", {rect.x + dp(state, kSignLeftDp), rect.y, dp(state, kSignDp), rect.h},
        {.size = bodyTextSize(state), .color = ui.theme.base[slotTextSecondary], .face = TextFace::mono});
    return res;
}

}  // namespace qm
