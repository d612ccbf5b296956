/*
 * Draws the account switcher popover: a caption, an "All accounts" row, one row per account
 * summary with its balance, and a Manage accounts link. Nothing is drawn unless the "accountpop"
 * popup is open. Each row goes through drawAccountSwitcherRow, which draws at the cursor in the
 * shared SwitcherDraw and then moves the cursor down, so rows stack in call order. The panel's
 * height is fixed up front from the number of rows. Clicking a row selects that account (0 for
 * all), saves the budget, closes the popup and asks for a redraw.
 */
#include "pages/calendar/account_switcher.h"

#include <algorithm>
#include <vector>

#include "app/app_text.h"
#include "app/budget_io.h"
#include "app/display_elements.h"
#include "app/navigation.h"
#include "app/popover.h"
#include "app/pressable.h"
#include "app/styled_buttons.h"
#include "core/ascii.h"
#include "core/utf8.h"
#include "model/balances.h"
#include "model/money.h"
#include "model/projection.h"
#include "model/record_edits.h"
#include "pages/editing/editing.h"
#include "platform/render/primitives.h"
#include "ui/hit_test.h"
#include "ui/spacing.h"
#include "ui/widget_id.h"

namespace qm {

namespace {

// A row's height in dp. The panel height is computed from it, and each row advances the cursor by
// it.
constexpr double kRowDp = 46;

// The account switcher's rows: a lettered badge, name over detail, balance.
constexpr double kSwitcherPanelWDp = 300;
constexpr double kCaptionLeftDp = 14;
constexpr double kCaptionTopDp = 8;
constexpr double kCaptionHDp = 16;
constexpr double kRowsTopDp = kCaptionTopDp + kCaptionHDp + kSpaceSmall;  // the first row's, under the caption
constexpr double kRowInsetDp = kSpaceSmall;
constexpr double kHoverRadiusDp = 8;
constexpr double kBadgeRadiusDp = 14;
constexpr double kBadgeTextDp = 12;
constexpr double kRowTextLeftDp = 46;
constexpr double kRowChromeWDp = 140;  // badge, gaps and balance beside the texts
constexpr double kRowNameTopDp = 6;
constexpr double kRowNameHDp = 18;
constexpr double kRowNameTextDp = 13;
constexpr double kRowSubTopDp = 24;
constexpr double kRowSubHDp = 14;
constexpr double kRowSubTextDp = 11;
constexpr double kMoneyRightDp = 120;
constexpr double kMoneyWDp = 110;
constexpr double kMoneyTextDp = 12.5;
constexpr double kManageLeftDp = 10;
constexpr double kManageWDp = 160;
constexpr double kManageHDp = 30;
constexpr double kFootDp = 44;  // under the rows: the divider, the Manage link and the room below it

// What every row of one account switcher draws with, made per call.
struct SwitcherDraw {
    Rect panel;
    double cursor = 0;  // the next row's top, in pixels
    const Theme* theme = nullptr;
};

// One row's content. The key makes its widget id unique, the badge is the text in the circle, and
// noBalance shows "Set balance" in place of the amount.
struct SwitcherRow {
    std::string key;
    std::string name;
    std::string secondary;
    double balance = 0;
    bool selected = false;
    std::string badge;
    bool noBalance = false;
};

// Draws one row at d.cursor, inset from the panel's sides, then moves d.cursor down by the row
// height. Returns whether the row was clicked this frame. A selected row takes accent colours for
// its hover fill, badge and badge text.
bool drawAccountSwitcherRow(AppState& state, const SwitcherRow& row, SwitcherDraw& d)
{
    Renderer& r = *state.renderer;
    const Theme& t = *d.theme;
    Rect rect{d.panel.x + dp(state, kRowInsetDp), d.cursor, d.panel.w - 2 * dp(state, kRowInsetDp), dp(state, kRowDp)};
    InteractResult res = pressable(state, "acc-row-" + row.key, rect,
        {.radius = dp(state, kHoverRadiusDp),
            .hoverFill = row.selected ? t.base[slotAccentBackground] : t.base[slotHover],
            .lit = row.selected});
    double radius = dp(state, kBadgeRadiusDp);
    double cx = rect.x + dp(state, kSpaceBase) + radius, cy = rect.y + rect.h / 2;
    fillCircle(r, cx, cy, radius, row.selected ? t.base[slotAccent] : t.base[slotBackgroundDeep]);
    drawText(state, row.badge, {cx - radius, cy - radius, 2 * radius, 2 * radius},
        {.size = dp(state, kBadgeTextDp),
            .color = row.selected ? t.base[slotContrastLight] : t.base[slotTextSecondary],
            .align = TextAlign::centre,
            .face = TextFace::bold});
    // The texts get the row width minus the badge, gaps and balance area, clamped at zero for very
    // narrow panels.
    double textX = rect.x + dp(state, kRowTextLeftDp), textW = std::max(0.0, rect.w - dp(state, kRowChromeWDp));
    drawText(state, elideText(state, row.name, textW, dp(state, kRowNameTextDp), TextFace::semibold),
        {textX, rect.y + dp(state, kRowNameTopDp), textW, dp(state, kRowNameHDp)},
        {.size = dp(state, kRowNameTextDp), .color = t.base[slotText], .face = TextFace::semibold});
    if (!row.secondary.empty())
        drawText(state, elideText(state, row.secondary, textW, dp(state, kRowSubTextDp), TextFace::regular),
            {textX, rect.y + dp(state, kRowSubTopDp), textW, dp(state, kRowSubHDp)},
            {.size = dp(state, kRowSubTextDp), .color = t.base[slotTextTertiary]});
    // The balance box starts 120 dp in from the row's right edge and is 110 dp wide, so its
    // right-aligned text ends 10 dp short of that edge.
    Rect money{rect.x + rect.w - dp(state, kMoneyRightDp), rect.y, dp(state, kMoneyWDp), rect.h};
    if (row.noBalance)
        drawText(state, "Set balance", money,
            {.size = dp(state, kMoneyTextDp),
                .color = t.base[slotTextTertiary],
                .align = TextAlign::right,
                .face = TextFace::monoSemibold});
    else
        drawText(state, formatMoney(row.balance), money,
            {.size = dp(state, kMoneyTextDp),
                .color = amountColor(state, row.balance, 0),
                .align = TextAlign::right,
                .face = TextFace::monoSemibold});
    d.cursor += rect.h;
    return res.clicked;
}

// Takes the name's first UTF-8 character, or one byte if decoding reports no length, and
// uppercases it with asciiUpper, so only ASCII letters change case. An empty name gives an empty
// badge.
std::string badgeLetter(const std::string& name)
{
    if (name.empty())
        return {};
    Utf8Step step = decodeUtf8(name, 0);
    size_t n = step.length > 0 ? size_t(step.length) : 1;
    return asciiUpper(std::string_view(name).substr(0, n));
}

// Stores the selection before saving the budget, so the saved budget includes it. The popup is
// then closed and a redraw requested to show the new filter.
void chooseAccount(AppState& state, int64_t id)
{
    setSelectedAccount(*state.store, id);
    saveBudget(state);
    closePopup(*state.ui);
    state.redrawRequested = true;
}

}  // namespace

// Singular only for exactly one, so zero reads "0 accounts".
std::string accountCountText(size_t count) { return std::to_string(count) + (count == 1 ? " account" : " accounts"); }

void drawAccountSwitcher(AppState& state, const Rect& anchor)
{
    UiContext& ui = *state.ui;
    if (!isPopupOpen(ui, widgetId(ui, "accountpop")))
        return;
    const BudgetProjection& p = storeProjection(*state.store);
    std::vector<AccountSummary> accounts = accountSummaries(p, state.todayDate);
    SwitcherDraw d;
    d.theme = &ui.theme;
    // Counted in dp before dp() scales it: the All row plus one per account, the caption block
    // above and the foot below. With 3 accounts that is 4 × 46 + kRowsTopDp + 44.
    double height = double(accounts.size() + 1) * kRowDp + kRowsTopDp + kFootDp;
    d.panel = placePopover(state, anchor, dp(state, kSwitcherPanelWDp), dp(state, height));
    int32_t layer = beginPopover(state, d.panel);
    double x = d.panel.x;
    sectionCaption(state, "Accounts",
        {x + dp(state, kCaptionLeftDp), d.panel.y + dp(state, kCaptionTopDp), d.panel.w, dp(state, kCaptionHDp)});
    d.cursor = d.panel.y + dp(state, kRowsTopDp);
    // Zero stands for all accounts, so the All row is the selected one when no single account is.
    int64_t filter = selectedAccountId(state);

    SwitcherRow all{"all", "All accounts", accountCountText(accounts.size()),
        monthEndBalances(p, 0, state.todayDate).balance, filter == 0, "\u2211", false};
    if (drawAccountSwitcherRow(state, all, d))
        chooseAccount(state, 0);
    for (const AccountSummary& s : accounts) {
        // The detail line is the account type, with " · Default" appended for the default account,
        // or "Default" alone when the type is empty.
        std::string secondary = s.account.account_type;
        if (s.isDefault)
            secondary += secondary.empty() ? "Default" : " \u00b7 Default";
        SwitcherRow row{std::to_string(s.account.id), s.account.name, secondary, s.balance, filter == s.account.id,
            badgeLetter(s.account.name), s.noAnchor};
        if (drawAccountSwitcherRow(state, row, d))
            chooseAccount(state, s.account.id);
    }

    // The foot starts a tight gap below the last row's bottom, which the rows have left in
    // d.cursor.
    double y = d.cursor + dp(state, kSpaceTight);
    drawDivider(state, d.panel.x, d.panel.x + d.panel.w, y, d.theme->base[slotBorder]);
    y += dp(state, kSpaceBase);
    if (button(state, "acc-manage", "Manage accounts\u2026",
            {x + dp(state, kManageLeftDp), y, dp(state, kManageWDp), dp(state, kManageHDp)}, {.style = buttonLink})) {
        // The popover is closed before the manage view opens, so the two are not both showing.
        closePopup(ui);
        openManageAccounts(state);
    }
    endPopover(state, layer);
}

}  // namespace qm
