/*
 * Draws the start-up splash frame by frame from the time since its first frame, on a layer above
 * the page. A background fill fades out after 1.8 s. The logo (the window icon, or an accent
 * rounded square when there is none) slides in with an overshoot, and the title rises and fades in
 * beneath it. Once kSplashSeconds have passed, the splash switches itself off and asks for one
 * more redraw.
 */
#include "app/splash.h"

#include <algorithm>
#include <cmath>

#include "app/app_text.h"
#include "app/theme_apply.h"
#include "platform/render/glyph_atlas.h"
#include "platform/render/primitives.h"

namespace qm {

namespace {

// Sizes in dp: the logo with the name under it, centred; the logo slides in
// from the left past its place by kOvershootDp and settles, and the name
// rises into its line by kTitleRiseDp.
constexpr double kLogoDp = 112;
constexpr double kLogoRadiusDp = 22;  // the stand-in square without a window icon
constexpr double kTitleGapDp = 14;
constexpr double kTitleTextDp = 21.5;
constexpr double kOvershootDp = 8;
constexpr double kTitleRiseDp = 6;

}  // namespace

// Clamped quartic ease-out: 0.5 maps to 1 - 0.5^4 = 0.9375, so most of the motion comes early.
double easeOutQuart(double t) { return 1 - std::pow(1 - std::clamp(t, 0.0, 1.0), 4); }

void drawSplash(AppState& state)
{
    if (!state.splashActive)
        return;
    UiContext& ui = *state.ui;
    // A negative start marks the first splash frame, whose time becomes the zero point.
    if (state.splashStart < 0)
        state.splashStart = ui.time;
    double t = ui.time - state.splashStart;
    if (t >= kSplashSeconds) {
        state.splashActive = false;
        state.redrawRequested = true;
        return;
    }
    ui.layoutChanged = true;
    Renderer& r = *state.renderer;
    int32_t previousLayer = currentLayer(r);
    // Draws thirty layers above the caller's layer (or above 0 if that is negative); the caller's
    // layer is restored at the end.
    setLayer(r, std::max(previousLayer, 0) + 30);

    const Theme& theme = ui.theme;
    // Full opacity until 1.8 s, then linear to zero at 2.25 s; for example, at t = 2.025 s, a =
    // 0.5.
    double a = t <= 1.8 ? 1.0 : std::max(0.0, 1 + (t - 1.8) / -0.45);
    fillRect(r, {0, 0, ui.viewWidth, ui.windowHeight}, withAlpha(theme.base[slotBackground], a));

    double logo = dp(state, kLogoDp), gap = dp(state, kTitleGapDp), titleSize = dp(state, kTitleTextDp);
    double titleLine = lineHeight(*atlasFor(state, TextFace::bold), titleSize);
    double top = (ui.viewHeight - (logo + gap + titleLine)) * 0.5;

    // The slide takes 0.75 s. For the first 0.45 s the logo eases from 1.1 view widths left of
    // centre to kOvershootDp right of it, then it settles back to centre over 0.3 s.
    double p = t / 0.75;
    double offset = 0;
    if (p < 0.6) {
        double k = easeOutQuart(p / 0.6);
        offset = k * dp(state, kOvershootDp) + (1 - k) * (-1.1 * ui.viewWidth);
    } else if (p < 1) {
        double g = std::clamp((p - 0.6) / 0.4, 0.0, 1.0);
        offset = std::pow(1 - g, 4) * dp(state, kOvershootDp);
    }
    Rect logoRect{(ui.viewWidth - logo) * 0.5 + offset, top, logo, logo};
    double logoAlpha = std::clamp(p / 0.6, 0.0, 1.0) * a;
    if (state.windowIcon)
        drawTextureRect(r, *state.windowIcon, logoRect, withAlpha(colorWhite, logoAlpha), 0, 0, 1, 1);
    else
        fillRoundRect(r, logoRect, dp(state, kLogoRadiusDp), withAlpha(theme.base[slotAccent], logoAlpha));

    // The title fades and rises in between 0.35 s and 0.75 s, and shares the logo's horizontal
    // offset.
    double m = std::clamp((t - 0.35) / 0.4, 0.0, 1.0);
    double titleAlpha = a * m;
    if (titleAlpha > 0) {
        Rect titleRect{offset, top + logo + gap + (1 - m) * dp(state, kTitleRiseDp), ui.viewWidth, titleLine};
        drawText(state, "Quenmark", titleRect,
            {.size = titleSize,
                .color = withAlpha(theme.base[slotText], titleAlpha),
                .align = TextAlign::centre,
                .face = TextFace::bold});
    }
    setLayer(r, previousLayer);
}

}  // namespace qm
