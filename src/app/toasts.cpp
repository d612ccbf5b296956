#include "app/toasts.h"
#include "app/toasts_internal.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "app/app_text.h"
#include "app/app_text_internal.h"
#include "app/icon_textures.h"
#include "app/theme_apply.h"
#include "platform/render/glyph_atlas.h"
#include "platform/render/primitives.h"
#include "ui/hit_test.h"
#include "ui/spacing.h"
#include "ui/wrap.h"

namespace qm {

ToastStyle toastStyle(ToastKind kind)
{
    switch (kind) {
    case toastSuccess:
        return {slotSuccess, "check_circle"};
    case toastError:
        return {slotDanger, "warning"};
    case toastInfo:
        break;
    }
    return {slotAccent, "info"};
}

namespace {

// Sizes in dp. Toasts stack upwards from the window's bottom corner (its
// middle on a phone), each a card with a coloured stripe at its left, the
// kind's icon and the wrapped message.
constexpr double kCardDp = 360;
constexpr double kLeastSidesDp = 24;  // the room a narrow window keeps beside the card, both sides together
constexpr double kEdgeDp = 20;        // from the window's bottom and right edges
constexpr double kRadiusDp = 10;
constexpr double kShadowDp = 14;
constexpr double kLeastCardHeightDp = 44;
constexpr double kStripeDp = 4;
constexpr double kStripeRadiusDp = 2;
constexpr double kIconDp = 18;
constexpr double kIconLeftDp = 14;
constexpr double kTextLeftDp = 40;
constexpr double kTextRightDp = 12;
constexpr double kTextTopDp = 10;  // and as much under the last line
// A card holds no more lines than this, nor more than the window's height
// does: a longer message is cut, its end kept, as a toast cannot be
// scrolled or clicked away.
constexpr size_t kMostLines = 8;

double& toastSeconds()
{
    static double seconds = 0;
    return seconds;
}

}  // namespace

void advanceToastClock(double seconds) { toastSeconds() += std::max(seconds, 0.0); }

double toastClock() { return toastSeconds(); }

void drawToasts(AppState& state)
{
    UiContext& ui = *state.ui;
    const double now = toastClock();
    std::erase_if(state.toasts, [&](const Toast& t) { return toastShows(t) && t.expiry <= now; });
    if (std::none_of(state.toasts.begin(), state.toasts.end(), toastShows))
        return;
    requestUiRedraw(ui);
    Renderer& r = *state.renderer;
    int32_t previousLayer = currentLayer(r);
    // An open menu or popup stays above the toasts, so that every entry it
    // shows can be seen and clicked.
    int32_t layer = previousLayer + 4;
    if (ui.popupId != 0 && ui.popupLayer > 0 && ui.popupLayer <= layer)
        layer = ui.popupLayer - 1;
    setLayer(r, layer);
    const Theme& theme = ui.theme;
    double w = std::min(dp(state, kCardDp), ui.viewWidth - dp(state, kLeastSidesDp));
    double cursor = ui.viewHeight - dp(state, kEdgeDp);
    double size = bodyTextSize(state);
    double line = lineHeight(*ui.font, size);
    double radius = dp(state, kRadiusDp);
    double textLeft = dp(state, kTextLeftDp), textRoom = w - dp(state, kTextLeftDp + kTextRightDp);
    const double roomForLines = ui.viewHeight - dp(state, 2 * kEdgeDp + 2 * kTextTopDp);
    const size_t most = std::min(kMostLines, size_t(std::max(1.0, std::floor(roomForLines / line))));
    for (auto it = state.toasts.rbegin(); it != state.toasts.rend(); ++it) {
        if (!toastShows(*it))
            continue;
        std::vector<std::string> lines = wrapTextWithin(ui, it->text, textRoom, size, most);
        double h = std::max(dp(state, kLeastCardHeightDp), double(lines.size()) * line + dp(state, 2 * kTextTopDp));
        double x = state.compact ? (ui.viewWidth - w) / 2 : ui.viewWidth - w - dp(state, kEdgeDp);
        double y = cursor - h;
        cursor = y;
        Rect card{x, y, w, h};
        drawShadowRect(r, card, radius, dp(state, kShadowDp), withAlpha(theme.base[slotShadowSoft], 0.3));
        fillRoundRect(r, card, radius, theme.base[slotRaised]);
        strokeRoundRect(r, card, radius, 1, theme.base[slotBorder]);
        ToastStyle style = toastStyle(it->kind);
        Color accent = theme.base[style.slot];
        fillRoundRect(r, {x, y, dp(state, kStripeDp), h}, dp(state, kStripeRadiusDp), accent);
        double icon = dp(state, kIconDp);
        drawAppIcon(r, style.icon, {x + dp(state, kIconLeftDp), y + (h - icon) / 2, icon, icon}, accent);
        double baseline = y + dp(state, kTextTopDp) + ascent(*ui.font, size);
        for (const std::string& text : lines) {
            logDrawnText(text, {x + textLeft, baseline - line, textRoom, line}, size, theme.base[slotText]);
            renderText(r, ui.font, text, x + textLeft, baseline, size, theme.base[slotText]);
            baseline += line;
        }
        addOverlayRect(ui, card);
        cursor -= dp(state, kSpaceBase);
    }
    setLayer(r, previousLayer);
}

}  // namespace qm
