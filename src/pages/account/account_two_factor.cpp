/*
 * Draws the two-factor card in one of three views. When two-factor is enabled, it shows a badge
 * and a code field to disable it. When setup was shown and the request holds a URI, it shows the
 * QR code, the key and a code field to enable it. Otherwise it offers to start setup. takeReply
 * switches between the setup and offer views through twoFactorSetupShown. The QR image lives in a
 * single static texture cache keyed by its text and is rebuilt only when that text changes. Typed
 * codes and the secret are registered for scrubbing from crash reports.
 */
#include "pages/account/account_two_factor.h"

#include "app/account_state.h"
#include "app/app_text.h"
#include "app/form_layout.h"
#include "app/icon_textures.h"
#include "app/scrub.h"
#include "app/styled_buttons.h"
#include "app/theme_apply.h"
#include "codecs/qr/qr.h"
#include "core/ascii.h"
#include "pages/account/account_cards.h"
#include "pages/account/account_page.h"
#include "platform/render/gl_entry_points.h"
#include "platform/render/primitives.h"
#include "ui/layout.h"
#include "ui/live_text.h"
#include "ui/spacing.h"
#include "ui/text_edit.h"
#include "ui/widget_id.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace qm {

namespace {

// The enabled badge: a tinted band with a shield and a line.
constexpr double kBadgeDp = 36;
constexpr double kBadgeRadiusDp = 8;
constexpr double kBadgeTextXDp = 36;
constexpr double kBadgeTextDp = 12.5;
constexpr double kShieldDp = 18;
constexpr double kShieldTopDp = 9;
// Setting up: the code on a white plate, then verify or cancel.
constexpr double kQrMaxDp = 200;
constexpr double kQrPlateRadiusDp = 8;
constexpr double kParagraphTextDp = 13;
constexpr double kVerifyButtonWDp = 160;
constexpr double kCancelButtonWDp = 90;
constexpr double kSetUpButtonWDp = 120;
constexpr double kDisableButtonWDp = 130;

struct QrTextureCache {
    std::string text;
    TextureRef texture;
};

QrTextureCache& qrCache()
{
    // A function-local static, so there is one cache for the process, kept apart from the page's
    // state.
    static QrTextureCache cache;
    return cache;
}

UiContext& uiOf(AppState& state) { return *state.ui; }

void space(AppState& state, double dp) { accountSpace(state, dp); }

Rect take(AppState& state, double h) { return accountRow(state, h); }

constexpr uint32_t bit(uint8_t kind) { return uint32_t{1} << kind; }

// The trimmed code when it has exactly six bytes, else empty.
std::string validCode(const std::string& typed)
{
    // " 123456 " gives "123456" and "12345" gives "". Only the length is checked, not whether the
    // bytes are digits.
    std::string code(trimAsciiBlanks(typed));
    return code.size() == 6 ? code : std::string();
}

void codeField(AppState& state, std::string_view label, std::string_view id, std::string& code)
{
    UiContext& ui = uiOf(state);
    fieldLabel(state, label);
    textEdit(ui, widgetId(ui, id), code, take(state, rowHeight(ui)),
        {.placeholder = "6-digit code", .selectAllOnClick = true, .selectOnClickFocus = true});
    // A crash while a code is typed must not carry it.
    setScrubTyped(id, liveText(ui, id, code));
}

void enabledView(AppState& state, AccountPageState& page)
{
    const Theme& t = uiOf(state).theme;
    Rect badge = take(state, dp(state, kBadgeDp));
    fillRoundRect(*state.renderer, badge, dp(state, kBadgeRadiusDp), t.base[slotSuccessBackground]);
    double icon = dp(state, kShieldDp);
    drawAppIcon(*state.renderer, "shield",
        {badge.x + dp(state, kSpaceRoomy), badge.y + dp(state, kShieldTopDp), icon, icon}, t.base[slotSuccess]);
    double textX = badge.x + dp(state, kBadgeTextXDp);
    drawText(state, "Two-factor authentication is enabled", {textX, badge.y, badge.x + badge.w - textX, badge.h},
        {.size = dp(state, kBadgeTextDp), .color = t.base[slotSuccess], .face = TextFace::semibold});
    space(state, kSpaceRoomy);
    codeField(state, "Enter a code to disable 2FA", "ac-2fa-off", page.twoFactorCode);
    space(state, kSpaceRoomy);
    // The code is validated from the field's live text, so the button can enable while the code is
    // typed.
    std::string code = validCode(liveText(uiOf(state), "ac-2fa-off", page.twoFactorCode));
    if (accountButton(state, "ac-2fa-disable", "Disable 2FA", buttonDanger, kDisableButtonWDp,
            accountBusy(state) || code.empty()))
        queueAccountRequest(state, akTwoFactorDisable, {.code = code});
    drawRequestStatus(state, bit(akTwoFactorDisable));
}

void setupView(AppState& state, AccountPageState& page)
{
    UiContext& ui = uiOf(state);
    accountParagraph(state,
        "Scan this code with an authenticator app (Google Authenticator, Authy, 1Password\u2026), then enter the code "
        "it shows.",
        kParagraphTextDp, ui.theme.base[slotText]);
    space(state, kSpaceBase);
    // The square is capped at the width available, so a narrow column shrinks the QR code.
    double side = std::min(dp(state, kQrMaxDp), availableWidth(ui));
    Rect square = take(state, side);
    // take returns a full-width row, which is narrowed to the square here.
    square.w = side;
    // When no texture can be made, neither the plate nor the code is drawn.
    if (TextureRef texture = accountQrTexture(state.request.twoFactorUri)) {
        fillRoundRect(*state.renderer, square, dp(state, kQrPlateRadiusDp), colorWhite);
        // Nearest sampling at a fractional magnification makes modules of
        // unequal width; a whole number of pixels per texel on whole pixel
        // positions keeps them even, the white plate taking the remainder.
        Rect code = square;
        // For example, a side of 200 and a texture 33 wide give 6 pixels per texel. The code is
        // then 198 wide and inset 1 pixel on each side. Below 1 pixel per texel, the code fills
        // the square unevenly.
        double perTexel = std::floor(side / texture->width);
        if (perTexel >= 1) {
            double s = perTexel * texture->width;
            code = {std::round(square.x + (side - s) / 2), std::round(square.y + (side - s) / 2), s, s};
        }
        drawTextureRect(*state.renderer, *texture, code, colorWhite, 0, 0, 1, 1);
    }
    space(state, kSpaceSmall);
    // Whoever holds the key makes the codes: a crash report must not carry
    // it in any form it is copied in.
    setScrubTwoFactor(state.request.twoFactorSecret, state.request.twoFactorUri);
    accountParagraph(state, "Or enter this key by hand: " + state.request.twoFactorSecret, kParagraphTextDp,
        ui.theme.base[slotTextSecondary]);
    space(state, kSpaceBase);
    codeField(state, "Code from the app", "ac-2fa-code", page.twoFactorCode);
    space(state, kSpaceRoomy);
    Rect row = take(state, rowHeight(ui));
    std::string code = validCode(liveText(uiOf(state), "ac-2fa-code", page.twoFactorCode));
    // Both buttons share one row and are placed by hand: verify at the left, cancel after a base
    // gap.
    if (button(state, "ac-2fa-verify", "Verify and enable", {row.x, row.y, dp(state, kVerifyButtonWDp), row.h},
            {.style = buttonPrimary, .disabled = accountBusy(state) || code.empty()}))
        queueAccountRequest(state, akTwoFactorEnable, {.code = code});
    // Cancel only hides the setup view here; it sends no request.
    if (button(state, "ac-2fa-cancel", "Cancel",
            {row.x + dp(state, kVerifyButtonWDp + kSpaceBase), row.y, dp(state, kCancelButtonWDp), row.h}))
        page.twoFactorSetupShown = false;
    drawRequestStatus(state, bit(akTwoFactorEnable));
}

void offerView(AppState& state)
{
    accountParagraph(state, "Enhance your account security by enabling two-factor authentication.", kParagraphTextDp,
        uiOf(state).theme.base[slotText]);
    space(state, kSpaceRoomy);
    // Setup is also refused while offline.
    if (accountButton(
            state, "ac-2fa-setup", "Set Up 2FA", buttonPrimary, kSetUpButtonWDp, accountBusy(state) || !state.online))
        queueAccountRequest(state, akTwoFactorSetup, {});
    drawRequestStatus(state, bit(akTwoFactorSetup));
}

}  // namespace

std::vector<uint8_t> accountQrPixels(const QrCode& code)
{
    // A quiet border of 4 white modules on every side, hence n = size + 8; a 25-module code gives
    // 33.
    size_t n = size_t(code.size) + 8;
    // Each pixel starts as opaque white RGBA, and only dark modules are set to black.
    std::vector<uint8_t> pixels(n * n * 4, 255);
    for (int i = 0; i < code.size; ++i)
        for (int j = 0; j < code.size; ++j)
            if (qrModule(code, j, i)) {
                uint8_t* p = &pixels[((size_t(i) + 4) * n + size_t(j) + 4) * 4];
                p[0] = p[1] = p[2] = 0;
            }
    return pixels;
}

TextureRef accountQrTexture(std::string_view text)
{
    QrTextureCache& cache = qrCache();
    // A hit needs both a live texture and the same text.
    if (cache.texture && cache.text == text)
        return cache.texture;
    QrCode code = encodeQr(text);
    // A size of 0 means the text could not be encoded, and the cache is left as it was.
    if (code.size == 0)
        return nullptr;
    int n = code.size + 8;
    std::vector<uint8_t> pixels = accountQrPixels(code);
    // The old texture is deleted before it is replaced, so the cache holds at most one.
    if (cache.texture)
        deleteTexture(*cache.texture);
    cache.texture = newTexture(n, n, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data(), false, true);
    cache.text = std::string(text);
    return cache.texture;
}

void twoFactorCard(AppState& state)
{
    AccountPageState& page = accountPageState(state);
    double top = beginAccountCard(state, "Two-Factor Authentication");
    // An enabled account shows the enabled view even when the setup flag is still set.
    if (state.store->budget->user.two_factor_enabled)
        enabledView(state, page);
    else if (page.twoFactorSetupShown && !state.request.twoFactorUri.empty())
        setupView(state, page);
    else
        offerView(state);
    endAccountCard(state, top);
}

}  // namespace qm
