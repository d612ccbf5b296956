/*
 * Draws the small pieces the pages share, each sized by turning dp constants into pixels with
 * dp(state, …) and coloured from the theme in state.ui. Text goes through drawText, and shapes go
 * through the renderer's primitives. The caption-based pieces all call sectionCaption, so every
 * caption is upper-cased and drawn the same way. infoCardWidth measures with the same text sizes
 * and faces that infoCard draws with, so a card given that width never needs to shrink its value.
 * statusPill returns its width so the caller can place whatever follows it.
 */
#include "app/display_elements.h"

#include "app/account_state.h"
#include "app/app_text.h"
#include "app/card_sizes.h"
#include "app/theme_apply.h"
#include "core/ascii.h"

#include "app/picture_cache.h"
#include "platform/render/primitives.h"
#include "ui/layout.h"

#include <algorithm>
#include <cmath>

namespace qm {

namespace {

// Sizes in dp. A caption's text and line, and a value under it.
constexpr double kCaptionTextDp = 10.5;
constexpr double kCaptionLineDp = 14;
constexpr double kLayoutCaptionDp = 16;  // a caption's line taken from the layout
constexpr double kValueTextDp = 14.5;
constexpr double kLargeValueTextDp = 18;
// The value's box starts 15 dp below the caption's top, which clears the caption's 14 dp line by 1
// dp.
constexpr double kValueTopDp = 15;  // under a caption's top
constexpr double kValueLineDp = 22;
// An information card: the caption raised a little into the padding, the
// value under it.
constexpr double kCardPadDp = 14;
// The caption sits at the padding less 2 dp, that is 12 dp below the card's top.
constexpr double kCardCaptionRiseDp = 2;
// The value's line starts at the padding plus 14 dp, so 28 dp below the card's top.
constexpr double kCardValueTopDp = 14;
constexpr double kCardValueLineDp = 24;
// A status pill: a rounded line fitted to its word.
constexpr double kPillTextDp = 9.5;
constexpr double kPillDp = 16;
// The text is centred, so this leaves 7 dp on each side.
constexpr double kPillPadDp = 14;  // both sides together

}  // namespace

void sectionCaption(AppState& state, std::string_view text, const Rect& rect, TextAlign align)
{
    // The caption is upper-cased as ASCII before drawing, and infoCardWidth measures this
    // upper-cased form.
    drawText(state, asciiUpper(text), rect,
        {.size = dp(state, kCaptionTextDp),
            .color = state.ui->theme.base[slotTextTertiary],
            .align = align,
            .face = TextFace::semibold});
}

void layoutCaption(AppState& state, std::string_view text)
{
    // The 16 dp rectangle comes from the layout, so the next layout item goes below it.
    sectionCaption(state, text, nextLayoutRect(*state.ui, dp(state, kLayoutCaptionDp), 0));
}

void captionValue(AppState& state, const Rect& rect, std::string_view caption, std::string_view value, Color color)
{
    sectionCaption(state, caption, {rect.x, rect.y, rect.w, dp(state, kCaptionLineDp)});
    Color ink = color.a > 0 ? color : state.ui->theme.base[slotText];
    drawText(state, value, {rect.x, rect.y + dp(state, kValueTopDp), rect.w, dp(state, kValueLineDp)},
        {.size = dp(state, kValueTextDp), .color = ink, .face = TextFace::monoSemibold});
}

void infoCard(AppState& state, const Rect& rect, std::string_view caption, std::string_view value, Color color,
    const InfoCardLook& look)
{
    const bool highlighted = look.highlighted, large = look.large;
    UiContext& ui = *state.ui;
    Renderer& r = *ui.renderer;
    const Theme& t = ui.theme;
    double radius = dp(state, kCompactCardRadiusDp);
    // The surface is filled first, and in the highlighted case the accent background is filled
    // over it.
    fillRoundRect(r, rect, radius, t.base[slotSurface]);
    if (highlighted) {
        strokeRoundRect(r, rect, radius, 1, t.base[slotAccent]);
        fillRoundRect(r, rect, radius, t.base[slotAccentBackground]);
    } else {
        strokeRoundRect(r, rect, radius, 1, t.base[slotShadeStrong]);
    }
    double p = dp(state, kCardPadDp);
    sectionCaption(state, caption,
        {rect.x + p, rect.y + p - dp(state, kCardCaptionRiseDp), rect.w - 2 * p, dp(state, kCaptionLineDp)});
    Color ink = color.a > 0 ? color : t.base[slotText];
    // A figure wider than a narrow card (a phone's third of the width) is
    // drawn smaller rather than over the card's edge.
    double room = std::max(0.0, rect.w - 2 * p);
    double size = dp(state, large ? kLargeValueTextDp : kValueTextDp);
    double width = measureText(state, value, size, TextFace::monoSemibold);
    if (width > room && width > 0)
        size = std::floor(size * room / width * 4) / 4;
    drawText(state, value, {rect.x + p, rect.y + p + dp(state, kCardValueTopDp), room, dp(state, kCardValueLineDp)},
        {.size = size, .color = ink, .face = TextFace::monoSemibold});
}

double infoCardWidth(const AppState& state, std::string_view caption, std::string_view value, bool large)
{
    double captionW = measureText(state, asciiUpper(caption), dp(state, kCaptionTextDp), TextFace::semibold);
    double valueW =
        measureText(state, value, dp(state, large ? kLargeValueTextDp : kValueTextDp), TextFace::monoSemibold);
    // The result is rounded up to whole pixels. For example, a caption of 40.3 and a value of 55.2
    // with 14 px padding give 55.2 + 28 = 83.2, so 84.
    return std::ceil(std::max(captionW, valueW) + 2 * dp(state, kCardPadDp));
}

double statusPill(AppState& state, std::string_view text, std::string_view status, const Rect& rect)
{
    UiContext& ui = *state.ui;
    const Theme& t = ui.theme;
    double size = dp(state, kPillTextDp);
    double h = dp(state, kPillDp);
    Rect pill{
        rect.x, rect.y + (rect.h - h) / 2, measureText(state, text, size, TextFace::bold) + dp(state, kPillPadDp), h};
    // Any status other than the two matched below keeps these neutral colours.
    Color fill = t.base[slotBackgroundDeep], ink = t.base[slotTextSecondary];
    if (status == "adjusted") {
        fill = t.base[slotWarningBackground];
        ink = t.base[slotWarning];
    } else if (status == "paid") {
        fill = t.base[slotSuccessBackground];
        ink = t.base[slotSuccess];
    }
    // A radius of half the height makes both ends fully round.
    fillRoundRect(*ui.renderer, pill, h / 2, fill);
    drawText(state, text, pill, {.size = size, .color = ink, .align = TextAlign::centre, .face = TextFace::bold});
    return pill.w;
}

void fillCircleAt(AppState& state, double cx, double cy, double radius, Color color)
{
    fillCircle(*state.ui->renderer, cx, cy, radius, color);
}

void drawAvatar(AppState& state, const Rect& rect, double diameter)
{
    UiContext& ui = *state.ui;
    // For example, a 60×40 rectangle with diameter 0 gives d = 40 and a square starting 10 px in
    // from the left.
    double d = diameter > 0 ? diameter : std::min(rect.w, rect.h);
    Rect square{rect.x + (rect.w - d) / 2, rect.y + (rect.h - d) / 2, d, d};
    // Without a store the key is empty, so the initials are drawn.
    std::string key = state.store ? avatarKey(isSignedIn(state), state.store->budget->user) : std::string();
    if (state.pictures && !key.empty()) {
        if (TextureRef tex = avatarTexture(*state.pictures, key)) {
            drawTextureRect(*ui.renderer, *tex, square, colorWhite, 0, 0, 1, 1);
            return;
        }
    }
    // This runs when there is no picture cache, no key or no texture for the key.
    fillCircle(*ui.renderer, square.x + d / 2, square.y + d / 2, d / 2, ui.theme.base[slotAccent]);
    // The initials are 42% of the diameter, so a 40 px disc gets 16.8 px text.
    drawText(state, userInitials(state), square,
        {.size = 0.42 * d, .color = colorWhite, .align = TextAlign::centre, .face = TextFace::semibold});
}

}  // namespace qm
