/*
 * Draws the app's header bar, chosen by state.compact: a desktop bar with the brand, page tabs and
 * a right-hand cluster of balance, sync and avatar buttons, or a phone bar with the balance and
 * one menu button. desktopHeaderLayout computes every rectangle and the tabsFit decision without
 * drawing, and drawDesktopHeader draws from that single layout; when the tabs do not fit, a Menu
 * button and the page menu take their place. Each popup (user menu, page menu, balance panel,
 * phone sheet) is found by a name through popupId and toggled by its button; its draw function
 * returns at once unless that popup is open. Both header forms return the part of the view left
 * below the bar for the page.
 */
#include "pages/header_bar.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <initializer_list>

#include "app/account_state.h"
#include "app/app_text.h"
#include "app/display_elements.h"
#include "app/icon_textures.h"
#include "app/navigation.h"
#include "app/page_kinds.h"
#include "app/popover.h"
#include "app/pressable.h"
#include "app/styled_buttons.h"
#include "app/theme_apply.h"
#include "core/shown_text.h"
#include "model/money.h"
#include "pages/calendar/month_figures.h"
#include "platform/render/glyph_atlas.h"
#include "platform/render/primitives.h"
#include "ui/hit_test.h"
#include "ui/layout.h"
#include "ui/spacing.h"
#include "ui/tooltip.h"
#include "ui/widget_id.h"

namespace qm {

namespace {

// Bar heights; the desktop height also fixes the current tab's underline, drawn kSpaceSmall above
// the bar's bottom.
constexpr double kDesktopBarDp = 60;
constexpr double kPhoneBarDp = 44;
// Today's balance turns to the warning colour below this on the desktop,
// where it is a cushion; on the phone only a negative balance stands out.
constexpr double kDesktopWarnBelow = 2000;
constexpr double kPhoneWarnBelow = 0;
// Row height of the avatar's menu and the page menu; userMenuEntry moves the layout cursor by
// exactly this much per entry.
constexpr double kMenuRowDp = 36;

// The desktop bar, left to right: the logo and the brand's two lines, the
// tabs, then the balance, sync and avatar buttons against the right side
// (kSpaceSection in from each side of the window).
constexpr double kBarShadowDp = 6;
// The logo sits kSpaceSection in from the window's left, centred on the bar's height.
constexpr double kLogoDp = 32;
constexpr double kBrandDp = 36;  // the brand's click area
// On the 60 dp bar the name's baseline falls 28 dp from the top (30 - 2) and the tagline's 42 dp
// (30 + 12), before rounding.
constexpr double kProductNameTextDp = 15;
constexpr double kNameBaselineDp = 2;  // above the bar's middle
constexpr double kTaglineTextDp = 10;
constexpr double kTaglineBaselineDp = 12;  // below the bar's middle
constexpr double kTabsAfterBrandDp = 18;
constexpr double kTabDp = 34;
constexpr double kTabTextDp = 13.5;
// A tab is its label's semibold width plus 26 dp, so a label 50 dp wide gives a tab 76 dp wide.
constexpr double kTabPadDp = 26;  // beside a tab's label, both sides together
constexpr double kTabGapDp = 2;
constexpr double kTabRadiusDp = 6;
// The underline's radius is half this thickness, which rounds its ends fully.
constexpr double kTabMarkDp = 2;  // the current tab's underline
constexpr double kButtonRadiusDp = 8;
constexpr double kBalanceButtonDp = 30;
// The balance button is its text's width plus this.
constexpr double kBalancePadDp = 20;
constexpr double kSyncButtonDp = 26;
constexpr double kSyncIconDp = 16;
constexpr double kSyncTextDp = 11.5;
// The sync icon starts kSpaceBase from the button's left, and the label 27 dp in.
constexpr double kSyncTextLeftDp = 27;
constexpr double kSyncPadDp = 30;  // the icon and the padding beside the label
constexpr double kMenuButtonDp = 32;
constexpr double kMenuButtonPadDp = 34;   // the padding and the chevron beside the label
constexpr double kMenuChevronEndDp = 20;  // from the button's right edge
constexpr double kAvatarButtonDp = 34;
// The 30 dp avatar is inset (34 - 30) / 2 = 2 dp from the button's left and top, leaving the rest
// of the 48 dp width for the chevron.
constexpr double kAvatarButtonWidthDp = 48;
constexpr double kAvatarDp = 30;
// The avatar chevron ends 16 dp from the right and sits (34 - 14) / 2 = 10 dp below the top.
constexpr double kAvatarChevronEndDp = 16;
constexpr double kChevronDp = 14;

// The phone bar: the balance on the left, the menu button on the right.
constexpr double kPhoneSideDp = 14;
constexpr double kPhoneBalanceTextDp = 13.5;
constexpr double kPhoneMenuTextDp = 14;
constexpr double kPhoneMenuButtonDp = 34;
constexpr double kPhoneMenuRadiusDp = 10;
constexpr double kPhoneFaceDp = 24;  // the avatar or logo in the menu button
constexpr double kPhoneChevronDp = 16;

// The phone's menu sheet.
constexpr double kSheetRowDp = 46;
// Tighter rows go with the two-column sheet phoneMenuLayout switches to.
constexpr double kSheetTightRowDp = 42;  // when one column of rows would not fit
// The sheet is never wider than this, however wide the view.
constexpr double kSheetMaxDp = 560;
constexpr double kSheetTopDp = 18;
constexpr double kSheetBottomDp = 14;
constexpr double kHandleWidthDp = 38;
constexpr double kHandleDp = 5;
constexpr double kHandleTopDp = 7;
constexpr double kHandleRadiusDp = 3;
constexpr double kSheetDividerInsetDp = 14;
constexpr double kSheetDividerGapDp = 5;

// The avatar's menu and the page menu.
constexpr double kUserMenuWidthDp = 250;
constexpr double kUserMenuInsetDp = 14;
// Header heights above the avatar menu's divider: signed in (caption, owner, email) or guest
// (caption and one line).
constexpr double kUserMenuHeaderDp = 64;
constexpr double kGuestMenuHeaderDp = 52;
constexpr double kCaptionDp = 14;
constexpr double kCaptionAdvanceDp = 16;
constexpr double kOwnerTextDp = 13;
constexpr double kOwnerLineDp = 18;
constexpr double kEmailTextDp = 12;
constexpr double kEmailLineDp = 16;
constexpr double kEmailAdvanceDp = 20;
constexpr double kGuestLineAdvanceDp = 24;
constexpr double kPageMenuWidthDp = 220;
// The product name is drawn and also measured, setting the brand's click area and, with the
// tagline, where the tabs start.
constexpr const char* kProductName = "Quenmark";
constexpr const char* kTagline = "Plan \u00b7 Track \u00b7 Forecast";

// Base slot 6 of the palette: the soft border every bar and divider uses;
// slot 7 (slotBorder) is the strong one.
constexpr ThemeSlot slotSoftBorder = slotShadeStrong;

// Popups are keyed by widgetId of a name, so the button that toggles a popup and the code that
// draws it look it up by the same name.
int64_t popupId(AppState& state, const char* name) { return widgetId(*state.ui, name); }

// A popup whose bar is not drawn (the window changed its layout while it
// was open) would stay open unseen and keep the wheel from the page.
void closeUnreachable(AppState& state, std::initializer_list<const char*> names)
{
    // An empty name is skipped; drawDesktopHeader passes one in place of "navmenu" when its Menu
    // button is shown.
    UiContext& ui = *state.ui;
    for (const char* name : names)
        if (*name && isPopupOpen(ui, popupId(state, name)))
            closePopup(ui);
}

// The sync button's click: a sync when there is an account to sync with,
// else the way to get one. A state this code does not know reads as "On
// this device", and acts so.
void syncClicked(AppState& state)
{
    // Local-only and any value past syncUnverified open the welcome page; every other state asks
    // for a sync and a redraw.
    if (state.syncState == syncLocalOnly || state.syncState > syncUnverified)
        openWelcomePage(state, welcomeStart);
    else
        requestSyncAndRedraw(state);
}

std::string pageLabel(const AppState& state, PageKind page)
{
    // A guest sees the account page as "Settings", the same label as the guest row in the avatar
    // menu that also switches to pageAccount.
    if (page == pageAccount && !isSignedIn(state))
        return "Settings";
    return pageKindName(page);
}

void icon(AppState& state, std::string_view name, const Rect& rect, Color color)
{
    drawAppIcon(*state.renderer, name, rect, color);
}

// The drop-down mark of a button that opens a menu; dp from the button's
// right edge and top.
void chevron(AppState& state, const Rect& button, double fromRight, double fromTop, double size)
{
    // The chevron is size dp square, its left edge fromRight dp in from the button's right edge.
    double c = dp(state, size);
    icon(state, "chevron_down", {button.x + button.w - dp(state, fromRight), button.y + dp(state, fromTop), c, c},
        state.ui->theme.base[slotTextSecondary]);
}

void drawTab(AppState& state, PageKind page, const Rect& rect)
{
    UiContext& ui = *state.ui;
    const Theme& t = ui.theme;
    // The page's name serves both as the tab's label and in its pressable id ("nav-" + name).
    std::string name = pageKindName(page);
    InteractResult res =
        pressable(state, "nav-" + name, rect, {.radius = dp(state, kTabRadiusDp), .hoverFill = t.base[slotHover]});
    bool current = state.page == page;
    // The link colour marks both the hovered tab and the current one.
    Color ink = res.hovered || current ? t.base[slotLink] : t.base[slotText];
    drawText(state, name, rect,
        {.size = dp(state, kTabTextDp),
            .color = ink,
            .align = TextAlign::centre,
            .face = current ? TextFace::semibold : TextFace::medium});
    if (current) {
        double inset = dp(state, kSpaceLarge), thick = dp(state, kTabMarkDp);
        // The underline runs between kSpaceLarge insets at each side of the tab and ends
        // kSpaceSmall above the bar's bottom; its y is measured from the view's top, where the bar
        // sits.
        Rect bar{rect.x + inset, dp(state, kDesktopBarDp - kSpaceSmall) - thick, rect.w - 2 * inset, thick};
        fillRoundRect(*state.renderer, bar, dp(state, kTabMarkDp / 2), t.base[slotAccent]);
    }
    if (res.clicked)
        switchPage(state, page);
}

void drawSyncButton(AppState& state, const Rect& rect, const SyncStatusLook& look)
{
    UiContext& ui = *state.ui;
    InteractResult res = pressable(
        state, "nav-sync", rect, {.radius = dp(state, kSyncButtonDp / 2), .hoverFill = ui.theme.base[slotHover]});
    // The icon is centred in the 26 dp button: (26 - 16) / 2 = 5 dp from its top.
    double s = dp(state, kSyncIconDp);
    icon(state, look.icon,
        {rect.x + dp(state, kSpaceBase), rect.y + dp(state, (kSyncButtonDp - kSyncIconDp) / 2), s, s}, look.color);
    // The label box starts past the icon; its width is clamped at zero for a button narrower than
    // that offset.
    Rect text{rect.x + dp(state, kSyncTextLeftDp), rect.y, std::max(0.0, rect.w - dp(state, kSyncTextLeftDp)), rect.h};
    drawText(state, look.label, text, {.size = dp(state, kSyncTextDp), .color = look.color, .face = TextFace::medium});
    // The button shows the short label and the tooltip the longer status text.
    setTooltip(ui, syncStatusText(state));
    registerTourAnchor(state, tourAnchorSync, rect);
    if (res.clicked)
        syncClicked(state);
}

void drawBalanceButton(AppState& state, const DesktopHeaderLayout& at)
{
    UiContext& ui = *state.ui;
    const Theme& t = ui.theme;
    const Rect& rect = at.balance;
    InteractResult res = pressable(state, "nav-balance", rect,
        {.radius = dp(state, kButtonRadiusDp), .fill = t.base[slotBackgroundDeep], .hoverFill = t.base[slotHover]});
    drawText(state, at.balanceText, rect,
        {.size = buttonLabelSize(state),
            .color = amountColor(state, at.balanceAmount, kDesktopWarnBelow),
            .align = TextAlign::centre,
            .face = TextFace::medium});
    setTooltip(ui, "Today's balance; click for this month's figures");
    registerTourAnchor(state, tourAnchorBalance, rect);
    if (res.clicked) {
        // A click toggles the month figures panel, anchored to this button's rectangle.
        int64_t id = popupId(state, "balancepanel");
        if (isPopupOpen(ui, id)) {
            closePopup(ui);
        } else {
            openPopup(ui, id, rect);
            // 0: the calendar's shown month, whatever the panel showed last.
            popupState(ui, id)->shownMonth = 0;
        }
        // A redraw is asked for so the panel's opening or closing shows at once.
        state.redrawRequested = true;
    }
}

void drawAvatarButton(AppState& state, const Rect& rect)
{
    UiContext& ui = *state.ui;
    const Theme& t = ui.theme;
    InteractResult res = pressable(
        state, "nav-avatar", rect, {.radius = dp(state, kAvatarButtonDp / 2), .hoverFill = t.base[slotHover]});
    double d = dp(state, kAvatarDp), inset = dp(state, (kAvatarButtonDp - kAvatarDp) / 2);
    drawAvatar(state, {rect.x + inset, rect.y + inset, d, d}, d);
    // Chevron 16 dp from the right edge and (34 - 14) / 2 = 10 dp down.
    chevron(state, rect, kAvatarChevronEndDp, (kAvatarButtonDp - kChevronDp) / 2, kChevronDp);
    if (res.clicked)
        togglePopup(state, "usermenu", rect);
}

void drawMenuButton(AppState& state, const Rect& rect)
{
    UiContext& ui = *state.ui;
    const Theme& t = ui.theme;
    InteractResult res = pressable(state, "nav-menu", rect,
        {.radius = dp(state, kButtonRadiusDp),
            .fill = t.base[slotBackground],
            .hoverFill = t.base[slotHover],
            .border = t.base[slotSoftBorder]});
    // The label starts kSpaceLarge in from the button's left.
    drawText(state, "Menu", {rect.x + dp(state, kSpaceLarge), rect.y, rect.w, rect.h},
        {.size = buttonLabelSize(state), .color = t.base[slotText], .face = TextFace::semibold});
    // Chevron 20 dp from the right edge and (32 - 14) / 2 = 9 dp down.
    chevron(state, rect, kMenuChevronEndDp, (kMenuButtonDp - kChevronDp) / 2, kChevronDp);
    if (res.clicked)
        togglePopup(state, "navmenu", rect);
}

void drawBrand(AppState& state, const DesktopHeaderLayout& at)
{
    UiContext& ui = *state.ui;
    const Theme& t = ui.theme;
    double h = at.height;
    // Without a window icon no logo is drawn, but nameX still leaves its room.
    if (state.windowIcon) {
        double s = dp(state, kLogoDp);
        // Centred and rounded: on the 60 dp bar a 32 dp logo starts 14 dp down.
        Rect logo{dp(state, kSpaceSection), std::round((h - s) / 2), s, s};
        // The whole texture, from 0,0 to 1,1, drawn with a white tint.
        drawTextureRect(*state.renderer, *state.windowIcon, logo, colorWhite, 0, 0, 1, 1);
    }
    // On their baselines, in boxes as wide as the texts and ending before
    // the balance: a narrow window elides the tagline rather than writing it
    // under the button.
    double room = std::max(0.0, at.balance.x - dp(state, kSpaceLarge) - at.nameX);
    auto line = [&](std::string_view text, TextFace face, double baseline, double size, Color color) {
        // Each line's box rises from its baseline by the face's ascent and is ascent minus descent
        // tall, so text sits on the given baseline whatever its size.
        const GlyphAtlas& atlas = *atlasFor(state, face);
        double up = ascent(atlas, size), down = descent(atlas, size);
        double w = std::min(room, measureText(state, text, size, face));
        drawText(state, text, {at.nameX, baseline - up, w, up - down}, {.size = size, .color = color, .face = face});
    };
    line(kProductName, TextFace::bold, std::round(h / 2 - dp(state, kNameBaselineDp)), dp(state, kProductNameTextDp),
        t.base[slotText]);
    line(kTagline, TextFace::regular, std::round(h / 2 + dp(state, kTaglineBaselineDp)), dp(state, kTaglineTextDp),
        t.base[slotTextTertiary]);
    // The brand is a plain pressable over at.brand; clicking it goes to the calendar.
    if (pressable(state, "nav-brand", at.brand).clicked)
        switchPage(state, pageCalendar);
}

// A popover menu row whose leading box shows a built-in icon.
bool iconRow(AppState& state, std::string_view id, std::string_view label, std::string_view iconName, const Rect& rect,
    bool selected, std::string_view detail = {}, Color tint = colorTransparent)
{
    // A tint with zero alpha, as the default colorTransparent, means no tint: the secondary text
    // colour is used.
    Color ink = tint.a > 0 ? tint : state.ui->theme.base[slotTextSecondary];
    // The closure captures its own copy of the name rather than the string_view it was given.
    std::string name(iconName);
    return menuItem(state, id, label, rect,
        {.selected = selected, .detail = detail, .leading = [&state, name, ink](const Rect& box) {
             // The icon takes 80% of the leading box's shorter side, at its left edge and centred
             // on its height.
             double s = std::min(box.w, box.h) * 0.8;
             icon(state, name, {box.x, box.y + (box.h - s) / 2, s, s}, ink);
         }});
}

// nextRow is called once per row, in order, for each row's rectangle; the phone sheet passes a
// closure that also moves its y down. The prefix keeps the ids apart between menus.
void signInRows(AppState& state, const char* prefix, const std::function<Rect()>& nextRow)
{
    UiContext& ui = *state.ui;
    std::string p(prefix);
    // Each row closes the popup before opening its welcome page.
    if (iconRow(state, p + "signin", "Sign in", "person", nextRow(), false)) {
        closePopup(ui);
        openWelcomePage(state, welcomeSignIn);
    }
    if (iconRow(state, p + "signup", "Create a free account", "sparkle", nextRow(), false)) {
        closePopup(ui);
        openWelcomePage(state, welcomeSignUp);
    }
}

// The pages whose row has the flag, in the table's order.
std::vector<PageKind> pagesMarked(bool PageRow::*flag)
{
    // The member pointer picks which flag of each pageRows entry to test, tab or menu.
    std::vector<PageKind> pages;
    for (const PageRow& row : pageRows)
        if (row.*flag)
            pages.push_back(row.kind);
    return pages;
}

}  // namespace

const std::vector<PageKind>& headerTabPages()
{
    // Built once, on the first call, and kept in pageRows' order; drawDesktopHeader relies on this
    // order matching the tab rectangles.
    static const std::vector<PageKind> pages = pagesMarked(&PageRow::tab);
    return pages;
}

const std::vector<PageKind>& headerMenuPages()
{
    static const std::vector<PageKind> pages = pagesMarked(&PageRow::menu);
    return pages;
}

SyncStatusLook syncStatusLabel(const AppState& state)
{
    const Theme& t = state.ui->theme;
    // Signing out overrides whatever the sync state says.
    if (state.signingOut)
        return {"Logging out\u2026", "logout", t.base[slotLink]};
    switch (state.syncState) {
    // Idle splits on whether changes are still waiting to be sent.
    case syncIdle:
        if (state.hasUnsentChanges)
            return {"Changes to sync", "cloud", t.base[slotWarning]};
        return {"Synced", "sync_done", t.base[slotTextTertiary]};
    case syncBusy:
        return {"Syncing\u2026", "sync", t.base[slotLink]};
    case syncOffline:
        return {"Offline", "cloud_off", t.base[slotTextTertiary]};
    case syncFailed:
        return {"Sync problem", "warning", t.base[slotDanger]};
    case syncUnverified:
        return {"Verify your email", "warning", t.base[slotWarning]};
    // Local-only breaks out to the fallback, which any other unlisted state also reaches, matching
    // syncClicked's treatment.
    case syncLocalOnly:
        break;
    }
    return {"On this device", "cloud_off", t.base[slotTextTertiary]};
}

DesktopHeaderLayout desktopHeaderLayout(AppState& state)
{
    const UiContext& ui = *state.ui;
    DesktopHeaderLayout at;
    double h = dp(state, kDesktopBarDp), mid = h / 2;
    at.height = h;
    // nameX leaves room for the logo and kSpaceRoomy whether or not a logo is drawn.
    at.nameX = dp(state, kSpaceSection + kLogoDp + kSpaceRoomy);
    double nameEnd = at.nameX + measureText(state, kProductName, dp(state, kProductNameTextDp), TextFace::bold);
    // The brand's click area spans from the logo's left to the end of the name, 36 dp tall and
    // centred, not out to the tagline's end.
    at.brand = {dp(state, kSpaceSection), mid - dp(state, kBrandDp / 2), nameEnd - dp(state, kSpaceSection),
        dp(state, kBrandDp)};

    at.balanceAmount = balanceToday(state);
    at.balanceText = "Balance: " + formatMoney(at.balanceAmount);
    at.syncLabel = syncStatusLabel(state).label;
    // The cluster's width adds the balance, sync and avatar buttons and the two gaps between them;
    // the Menu button is not counted, since it only appears once the tabs have been found not to
    // fit.
    double balanceW =
        measureText(state, at.balanceText, buttonLabelSize(state), TextFace::medium) + dp(state, kBalancePadDp);
    double syncW = measureText(state, at.syncLabel, dp(state, kSyncTextDp), TextFace::medium) + dp(state, kSyncPadDp);
    double avatarW = dp(state, kAvatarButtonWidthDp), gap = dp(state, kSpaceLarge);
    double cluster = balanceW + syncW + avatarW + 2 * gap;

    // The tagline under the name is the wider of the two in most faces; a tab
    // lit under the pointer must not cover its end.
    double brandEnd =
        std::max(nameEnd, at.nameX + measureText(state, kTagline, dp(state, kTaglineTextDp), TextFace::regular));
    double x = brandEnd + dp(state, kTabsAfterBrandDp);
    // Tabs go left to right from 18 dp after the brand with 2 dp between them: labels of 50 and 70
    // dp give tabs 76 and 96 dp wide, the second starting 78 dp after the first.
    for (PageKind page : headerTabPages()) {
        double w =
            measureText(state, pageKindName(page), dp(state, kTabTextDp), TextFace::semibold) + dp(state, kTabPadDp);
        double th = dp(state, kTabDp);
        at.tabs.push_back({x, mid - th / 2, w, th});
        x += w + dp(state, kTabGapDp);
    }
    double tabsEnd = at.tabs.back().x + at.tabs.back().w;
    // The tabs fit when they end at least kSpaceSection, the cluster and kSpaceRoomy short of the
    // view's right edge.
    at.tabsFit = tabsEnd <= ui.viewWidth - dp(state, kSpaceSection) - cluster - dp(state, kSpaceRoomy);

    // From here the buttons are placed right to left from kSpaceSection inside the right edge:
    // avatar, Menu when needed, sync, then balance, each a gap from the next.
    double right = ui.viewWidth - dp(state, kSpaceSection);
    at.avatar = {right - avatarW, mid - dp(state, kAvatarButtonDp / 2), avatarW, dp(state, kAvatarButtonDp)};
    right = at.avatar.x - gap;
    if (!at.tabsFit) {
        // The Menu button's padding covers its chevron as well as the space beside the label.
        double w = buttonWidth(state, "Menu", {.padding = dp(state, kMenuButtonPadDp)});
        at.menu = {right - w, mid - dp(state, kMenuButtonDp / 2), w, dp(state, kMenuButtonDp)};
        right = at.menu.x - gap;
    }
    at.sync = {right - syncW, mid - dp(state, kSyncButtonDp / 2), syncW, dp(state, kSyncButtonDp)};
    right = at.sync.x - gap;
    at.balance = {right - balanceW, mid - dp(state, kBalanceButtonDp / 2), balanceW, dp(state, kBalanceButtonDp)};
    return at;
}

// Compact state picks the phone bar; otherwise the desktop bar.
Rect drawHeaderBar(AppState& state) { return state.compact ? drawPhoneHeader(state) : drawDesktopHeader(state); }

Rect drawDesktopHeader(AppState& state)
{
    UiContext& ui = *state.ui;
    const Theme& t = ui.theme;
    DesktopHeaderLayout at = desktopHeaderLayout(state);
    // On the desktop the phone sheet is always closed, and the page menu too when the tabs fit and
    // its button is not drawn.
    closeUnreachable(state, {"phonemenu", at.tabsFit ? "navmenu" : ""});
    double h = at.height;
    Rect bar{0, 0, ui.viewWidth, h};
    // Shadow first, then the bar's fill over it, then a hairline divider along the bar's bottom.
    drawShadowRect(*state.renderer, bar, 0, dp(state, kBarShadowDp), t.base[slotShadowSoft]);
    fillRect(*state.renderer, bar, tintColor(t, 0));
    drawDivider(state, 0, ui.viewWidth, h - hairline(state), t.base[slotSoftBorder]);

    drawBrand(state, at);
    if (at.tabsFit)
        for (size_t i = 0; i < at.tabs.size(); ++i)
            drawTab(state, headerTabPages()[i], at.tabs[i]);
    drawAvatarButton(state, at.avatar);
    // The user menu is drawn right after its button and anchored to it; it returns at once when
    // closed.
    drawUserMenu(state, at.avatar);
    if (!at.tabsFit) {
        drawMenuButton(state, at.menu);
        drawPageMenu(state, at.menu);
    }
    drawSyncButton(state, at.sync, syncStatusLabel(state));
    drawBalanceButton(state, at);
    // The month figures panel is anchored to the balance button that toggles it.
    drawMonthFiguresPanel(state, at.balance);
    // The page gets the view below the bar, its height clamped at zero.
    return {0, h, ui.viewWidth, std::max(0.0, ui.viewHeight - h)};
}

Rect drawPhoneHeader(AppState& state)
{
    UiContext& ui = *state.ui;
    const Theme& t = ui.theme;
    // The phone closes every desktop popup, whose buttons it never draws.
    closeUnreachable(state, {"usermenu", "navmenu", "balancepanel"});
    // In phone landscape on the calendar there is no bar: the page gets the whole view, though an
    // open sheet is still drawn.
    if (state.phoneLandscape && state.page == pageCalendar) {
        drawPhoneMenu(state);
        return {0, 0, ui.viewWidth, ui.viewHeight};
    }
    double h = dp(state, kPhoneBarDp);
    fillRect(*state.renderer, {0, 0, ui.viewWidth, h}, t.base[slotSurface]);
    drawDivider(state, 0, ui.viewWidth, h - hairline(state), t.base[slotBorder]);

    double balance = balanceToday(state);
    std::string balanceText = formatMoney(balance);
    double balanceSize = dp(state, kPhoneBalanceTextDp);
    double balanceW = measureText(state, balanceText, balanceSize, TextFace::medium);
    double menuTextW = measureText(state, "Menu", dp(state, kPhoneMenuTextDp), TextFace::medium);
    // The button's width: kSpaceRoomy, the face, kSpaceBase, the word, kSpaceBase, the chevron and
    // kSpaceRoomy.
    double w = dp(state, kSpaceRoomy + kPhoneFaceDp + kSpaceBase) + menuTextW
        + dp(state, kSpaceBase + kPhoneChevronDp + kSpaceRoomy);
    double side = dp(state, kPhoneSideDp), gap = dp(state, kSpaceBase);
    // In a window too narrow for the balance beside the word, the button
    // keeps its picture and chevron only.
    bool word = side + balanceW + gap + w + side <= ui.viewWidth;
    // Dropping the word takes off its width and the kSpaceBase after the face.
    if (!word)
        w -= menuTextW + dp(state, kSpaceBase);
    double bh = dp(state, kPhoneMenuButtonDp);
    // The button sits kPhoneSideDp from the right edge, centred on the bar's height.
    Rect button{ui.viewWidth - side - w, (h - bh) / 2, w, bh};
    // The balance fills from the left side up to a gap before the button, clamped at zero width.
    drawText(state, balanceText, {side, 0, std::max(0.0, button.x - gap - side), h},
        {.size = balanceSize, .color = amountColor(state, balance, kPhoneWarnBelow), .face = TextFace::medium});

    int64_t sheet = popupId(state, "phonemenu");
    InteractResult res = pressable(state, "ph-menu", button,
        {.radius = dp(state, kPhoneMenuRadiusDp),
            .fill = t.base[slotSurface],
            .hoverFill = t.base[slotHover],
            .border = t.base[slotSoftBorder],
            .lit = isPopupOpen(ui, sheet)});
    double a = dp(state, kPhoneFaceDp);
    Rect face{button.x + dp(state, kSpaceRoomy), button.y + (bh - a) / 2, a, a};
    // Signed in shows the avatar; a guest sees the window icon, or nothing in the face box if
    // there is none.
    if (isSignedIn(state))
        drawAvatar(state, face, a);
    else if (state.windowIcon)
        drawTextureRect(*state.renderer, *state.windowIcon, face, colorWhite, 0, 0, 1, 1);
    if (word)
        drawText(state, "Menu", {face.x + a + dp(state, kSpaceBase), button.y, menuTextW, bh},
            {.size = dp(state, kPhoneMenuTextDp), .color = t.base[slotText], .face = TextFace::medium});
    // The chevron ends kSpaceRoomy in from the right edge, matching the padding on the face's
    // side.
    chevron(state, button, kPhoneChevronDp + kSpaceRoomy, (kPhoneMenuButtonDp - kPhoneChevronDp) / 2, kPhoneChevronDp);
    if (res.clicked)
        togglePopup(state, "phonemenu", button);
    // The sheet is drawn after the button that toggles it.
    drawPhoneMenu(state);
    return {0, h, ui.viewWidth, std::max(0.0, ui.viewHeight - h)};
}

PhoneMenuLayout phoneMenuLayout(const AppState& state)
{
    const UiContext& ui = *state.ui;
    PhoneMenuLayout at;
    bool signedIn = isSignedIn(state);
    // Below the pages: one Log out row when signed in, else Sign in and Create account.
    at.extraRows = signedIn ? 1 : 2;
    at.row = dp(state, kSheetRowDp);
    const int32_t pages = int32_t(headerMenuPages().size());
    at.rowsPerColumn = pages;
    // The sync row above the pages, the account actions below.
    if ((1 + pages + at.extraRows) * dp(state, kSheetRowDp) + dp(state, kSheetTopDp + kSheetBottomDp)
        > ui.viewHeight - dp(state, 2 * kSpaceBase)) {
        at.row = dp(state, kSheetTightRowDp);
        at.columns = 2;
        at.rowsPerColumn = (pages + 1) / 2;
    }
    // The sheet keeps kSpaceBase from each side and never exceeds 560 dp.
    double w = std::min(ui.viewWidth - dp(state, 2 * kSpaceBase), dp(state, kSheetMaxDp));
    double h = (at.extraRows + at.rowsPerColumn + 1) * at.row + dp(state, kSheetTopDp + kSheetBottomDp);
    // The sheet's bottom sits kSpaceBase above the view's, but its top never goes above kSpaceBase
    // from the top.
    double y = std::max(dp(state, kSpaceBase), ui.viewHeight - h - dp(state, kSpaceBase));
    at.sheet = {std::round((ui.viewWidth - w) / 2), std::round(y), std::round(w), std::round(h)};
    return at;
}

void confirmLogout(AppState& state)
{
    // The email is shortened with shownText before going into the question.
    showConfirm(state, "Log out",
        "Log out of " + shownText(state.session.email, kShownLongNameChars)
            + "? The budget stays on this device until you sign in again.",
        "logout", "Log out", "Cancel", false);
}

void drawPhoneMenu(AppState& state)
{
    UiContext& ui = *state.ui;
    // Nothing is drawn unless the sheet is open.
    if (!isPopupOpen(ui, popupId(state, "phonemenu")))
        return;
    const Theme& t = ui.theme;
    PhoneMenuLayout at = phoneMenuLayout(state);
    const Rect& sheet = at.sheet;
    // The layer from beginPopover is handed back to endPopover at the end.
    int32_t layer = beginPopover(state, sheet);
    Renderer& r = *state.renderer;
    Rect handle{sheet.x + (sheet.w - dp(state, kHandleWidthDp)) / 2, sheet.y + dp(state, kHandleTopDp),
        dp(state, kHandleWidthDp), dp(state, kHandleDp)};
    fillRoundRect(r, handle, dp(state, kHandleRadiusDp), t.base[slotBorder]);

    // Rows are inset kSpaceBase from each side and start kSpaceSection below the sheet's top,
    // clear of the handle.
    double left = sheet.x + dp(state, kSpaceBase), inner = sheet.w - dp(state, 2 * kSpaceBase);
    double y = sheet.y + dp(state, kSpaceSection);
    // Each divider is drawn at the current y and moves y down by its gap.
    auto divider = [&] {
        drawDivider(state, sheet.x + dp(state, kSheetDividerInsetDp),
            sheet.x + sheet.w - dp(state, kSheetDividerInsetDp), y, t.base[slotSoftBorder]);
        y += dp(state, kSheetDividerGapDp);
    };
    SyncStatusLook look = syncStatusLabel(state);
    // The sync row shows the short status as its label, the long status text as its detail, and
    // the status colour on its icon.
    if (iconRow(state, "pm-sync", look.label, look.icon, {left, y, inner, at.row}, false, syncStatusText(state),
            look.color)) {
        closePopup(ui);
        syncClicked(state);
    }
    y += at.row;
    divider();

    const std::vector<PageKind>& pages = headerMenuPages();
    double colW = inner / at.columns;
    for (size_t i = 0; i < pages.size(); ++i) {
        // Pages fill column by column: with four rows per column, page 4 (from zero) starts the
        // second column at row 0.
        int32_t col = int32_t(i) / at.rowsPerColumn, row = int32_t(i) % at.rowsPerColumn;
        Rect rect{left + col * colW, y + row * at.row, colW, at.row};
        if (iconRow(state, "pm-" + pageKindName(pages[i]), pageLabel(state, pages[i]), pageRow(pages[i]).icon, rect,
                state.page == pages[i])) {
            closePopup(ui);
            switchPage(state, pages[i]);
        }
    }
    // The pages take rowsPerColumn rows whatever the column count.
    y += at.rowsPerColumn * at.row;
    divider();

    if (isSignedIn(state)) {
        if (iconRow(state, "pm-logout", "Log out", "logout", {left, y, inner, at.row}, false)) {
            closePopup(ui);
            confirmLogout(state);
        }
    } else {
        // The closure hands out one full-width row at y and moves y down after each.
        signInRows(state, "pm-", [&] {
            Rect rect{left, y, inner, at.row};
            y += at.row;
            return rect;
        });
    }
    endPopover(state, layer);
}

// Each entry takes a row exactly one menu row tall at the layout cursor and moves the cursor and
// the layout's extent past it, so consecutive entries stack with no spacing.
bool userMenuEntry(AppState& state, std::string_view id, std::string_view label, std::string_view iconName)
{
    UiContext& ui = *state.ui;
    // Rows touch: the menu's rows are exactly one row apart.
    Rect frame = layoutRect(ui);
    double y = layoutCursor(ui), row = dp(state, kMenuRowDp);
    setLayoutCursor(ui, y + row);
    extendLayout(ui, y + row);
    return iconRow(state, id, label, iconName, {frame.x, y, frame.w, row}, false);
}

void drawUserMenu(AppState& state, const Rect& anchor)
{
    UiContext& ui = *state.ui;
    if (!isPopupOpen(ui, popupId(state, "usermenu")))
        return;
    const Theme& t = ui.theme;
    bool signedIn = isSignedIn(state);
    double header = dp(state, signedIn ? kUserMenuHeaderDp : kGuestMenuHeaderDp);
    int rows = signedIn ? 2 : 3;
    // Height: the entries' rows (two signed in, three as a guest), the header and kSpaceLarge
    // below.
    double h = rows * dp(state, kMenuRowDp) + header + dp(state, kSpaceLarge);
    // The panel is placed against its anchor, aligned to the anchor's right.
    Rect panel = placePopover(state, anchor, dp(state, kUserMenuWidthDp), h, {.alignRight = true});
    int32_t layer = beginPopover(state, panel);
    double inset = dp(state, kUserMenuInsetDp);
    double x = panel.x + inset, w = panel.w - 2 * inset, y = panel.y + dp(state, kSpaceRoomy);
    auto line = [&](double height) { return Rect{x, y, w, height}; };
    if (signedIn) {
        sectionCaption(state, "Signed in as", line(dp(state, kCaptionDp)));
        y += dp(state, kCaptionAdvanceDp);
        std::string owner = budgetOwnerLabel(state);
        // The owner's line is shown only when it differs from the signed-in email.
        if (owner != state.session.email) {
            drawText(state, elideText(state, owner, w, dp(state, kOwnerTextDp), TextFace::semibold),
                line(dp(state, kOwnerLineDp)),
                {.size = dp(state, kOwnerTextDp), .color = t.base[slotText], .face = TextFace::semibold});
            y += dp(state, kOwnerLineDp);
        }
        // The email is elided to the panel's inner width.
        drawText(state, elideText(state, state.session.email, w, dp(state, kEmailTextDp), TextFace::regular),
            line(dp(state, kEmailLineDp)), {.size = dp(state, kEmailTextDp), .color = t.base[slotTextSecondary]});
        y += dp(state, kEmailAdvanceDp);
    } else {
        sectionCaption(state, "This device only", line(dp(state, kCaptionDp)));
        y += dp(state, kCaptionAdvanceDp);
        drawText(state, "Not signed in", line(dp(state, kOwnerLineDp)),
            {.size = dp(state, kOwnerTextDp), .color = t.base[slotText], .face = TextFace::semibold});
        y += dp(state, kGuestLineAdvanceDp);
    }
    drawDivider(state, panel.x, panel.x + panel.w, y, t.base[slotSoftBorder]);
    y += dp(state, kSpaceTight);
    // The entries go in a small step from the sides, one row below the other.
    popLayout(ui);
    pushLayout(ui, {panel.x + dp(state, kSpaceSmall), y, panel.w - dp(state, 2 * kSpaceSmall), panel.y + panel.h - y});
    if (signedIn) {
        if (userMenuEntry(state, "um-account", "Account Settings", "settings")) {
            closePopup(ui);
            switchPage(state, pageAccount);
        }
        if (userMenuEntry(state, "um-logout", "Log out", "logout")) {
            closePopup(ui);
            confirmLogout(state);
        }
    } else {
        if (userMenuEntry(state, "um-signin", "Sign in", "person")) {
            closePopup(ui);
            openWelcomePage(state, welcomeSignIn);
        }
        if (userMenuEntry(state, "um-signup", "Create a free account", "sparkle")) {
            closePopup(ui);
            openWelcomePage(state, welcomeSignUp);
        }
        if (userMenuEntry(state, "um-settings", "Settings", "settings")) {
            closePopup(ui);
            switchPage(state, pageAccount);
        }
    }
    endPopover(state, layer);
}

void drawPageMenu(AppState& state, const Rect& anchor)
{
    UiContext& ui = *state.ui;
    if (!isPopupOpen(ui, popupId(state, "navmenu")))
        return;
    double row = dp(state, kMenuRowDp), inset = dp(state, kSpaceSmall);
    const std::vector<PageKind>& pages = headerMenuPages();
    // Height: one row per page plus kSpaceSmall above and below.
    Rect panel = placePopover(state, anchor, dp(state, kPageMenuWidthDp),
        pages.size() * row + dp(state, 2 * kSpaceSmall), {.alignRight = true});
    int32_t layer = beginPopover(state, panel);
    double y = panel.y + inset;
    for (PageKind page : pages) {
        std::string name = pageKindName(page);
        // Unlike the phone sheet, these rows carry no icons and use each page's kind name as
        // label.
        if (menuItem(state, "nm-" + name, name, {panel.x + inset, y, panel.w - 2 * inset, row},
                {.selected = state.page == page})) {
            closePopup(ui);
            switchPage(state, page);
        }
        y += row;
    }
    endPopover(state, layer);
}

}  // namespace qm
