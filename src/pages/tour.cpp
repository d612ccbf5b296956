/*
 * Draws the guided tour over the calendar from the fixed kSteps table, whose order compile-time
 * checks tie to the TourAnchor values. Each frame, drawTour reads state.tourStep and either stops,
 * pauses off the calendar page, ends the tour, or dims the view around the step's anchor and draws
 * a card placed by tourCardLayout. The card's buttons and the Escape, Right and Enter keys move
 * tourStep or call endTour, which sets it to -1 and clears the demo data.
 */
#include "pages/tour.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/app_text.h"
#include "app/budget_io.h"
#include "app/card_sizes.h"
#include "app/display_elements.h"
#include "app/navigation.h"
#include "app/styled_buttons.h"
#include "app/theme_apply.h"
#include "model/record_edits.h"
#include "model/transaction_edits.h"
#include "platform/keys.h"
#include "platform/render/primitives.h"
#include "ui/hit_test.h"
#include "ui/input.h"
#include "ui/layout.h"
#include "ui/spacing.h"
#include "ui/wrap.h"

namespace qm {

namespace {

constexpr double kLineDp = 19;
// The card beside its anchor (kSpaceSection away), or in the middle when a
// step has none; kSpaceLarge keeps it off the window's edges.
constexpr double kCardMaxDp = 420;
// Inset of the text and the buttons from the card's left and right sides.
constexpr double kCardPadDp = 20;
constexpr double kCardShadowDp = 24;
constexpr double kHoleRadiusDp = 8;
constexpr double kHoleStrokeDp = 2;
constexpr double kStepTopDp = 14;  // "Step n of m"
constexpr double kStepDp = 14;
constexpr double kTitleTopDp = 30;
constexpr double kTitleDp = 26;
constexpr double kTitleTextDp = 16;
constexpr double kTextTopDp = 64;
constexpr double kTextDp = 13;
constexpr double kButtonsUpDp = 46;  // the buttons' top above the card's bottom
// The card besides its lines: the headings above, a gap and the buttons below.
constexpr double kCardFrameDp = kTextTopDp + kSpaceSection + kButtonsUpDp;
constexpr double kButtonDp = 32;
constexpr double kLabelTextDp = 12.5;  // the buttons', under a plain button's
constexpr double kSkipButtonDp = 100;
constexpr double kNextButtonDp = 90;
constexpr double kBackButtonDp = 72;

struct TourStep {
    std::optional<TourAnchor> anchor;  // none: no spotlight
    std::string_view title;
    std::string_view text;
};

// Sized by tourStepCount: a missing entry would be value-initialized with no anchor, which
// stepsFollowTheAnchors rejects at compile time.
constexpr std::array<TourStep, tourStepCount> kSteps{{
    {std::nullopt, "Welcome to Quenmark",
        "This tour uses demo transactions (they are removed when it ends). A calendar-first budget puts income "
        "and bills on the days they happen, so every day shows the balance you are headed for."},
    {tourAnchorToday, "Every day shows a balance",
        "The figure at the top right of a day is its projected end-of-day balance: everything on and before "
        "that day, added up. Red means it is projected to be overdrawn; a * marks a day whose balance you set "
        "yourself."},
    {tourAnchorTile, "Transactions",
        "Each line is a transaction on that day: its icon, name and amount. Click one to select it, "
        "double-click to edit, right-click for everything you can do with it: mark it paid, adjust this one "
        "occurrence, move it, cut, copy, delete\u2026"},
    {tourAnchorAdd, "Add a transaction",
        "Add opens the form: expense, income or a transfer between accounts, a category, an icon, and how it "
        "repeats (every N weeks, a day of the month, the last Friday\u2026). Double-clicking an empty day does "
        "the same."},
    {tourAnchorRunning, "Anchor to reality",
        "Right-click a day and choose Set running balance\u2026 to tell the calendar what your bank says. The "
        "balance re-anchors from that day on, marked with a *."},
    {tourAnchorSummary, "The month at a glance",
        "The strip sums the month: the opening balance, income, expenses, the net, and the balance the month "
        "is projected to end on."},
    {tourAnchorAccount, "Accounts",
        "Switch between All accounts and each account here. Transfers move money between accounts; Manage "
        "accounts\u2026 sets each one's balance today."},
    {tourAnchorViews, "Month, week, day",
        "Week shows one week with taller days; Day lists a day's transactions with the balance after every "
        "line. The \u2039 \u203a arrows step by what is shown, Today jumps back."},
    {tourAnchorSearch, "Find anything",
        "Type to search descriptions; the Search page adds dates, categories, accounts, amounts and more. "
        "Reports draws the forecast and the category and account analysis, with PDF and spreadsheet exports."},
    {tourAnchorBalance, "This month's figures",
        "Click the balance at the top for the month's opening, closing, minimum and maximum balances, income, "
        "expenses and disposable income, with a chart."},
    {tourAnchorSync, "Yours everywhere",
        "With a free account your budget syncs to the website and your other devices, and keeps working "
        "offline in between. That is the tour: drag transactions between days, press ? on the Help page for "
        "the keyboard shortcuts, and enjoy."},
}};

// After the first step, which has none, each anchor is one step's, in the
// anchors' order: an anchor left without its step, or a step out of place,
// fails here.
constexpr bool stepsFollowTheAnchors()
{
    if (kSteps[0].anchor)
        return false;
    for (size_t i = 1; i < kSteps.size(); ++i)
        if (kSteps[i].anchor != TourAnchor(i - 1))
            return false;
    return true;
}
// The sync step's text ends the tour ("That is the tour"): a step after it
// would follow the goodbye. Read from the anchors alone, so that a step left
// out before it is not also blamed on the anchor's place.
static_assert(tourAnchorSync + 1 == tourAnchorCount,
    "the tour ends on tourAnchorSync's step: a new TourAnchor goes before tourAnchorSync (app/tour_anchor.h)");
// Asked only once the anchors are in place: a value after tourAnchorSync
// leaves a step out too, and has its one message above.
static_assert(tourAnchorSync + 1 != tourAnchorCount || stepsFollowTheAnchors(),
    "every TourAnchor needs its step in kSteps (pages/tour.cpp), in the anchors' order after the welcome");

// Dims four bands around the hole: above and below at full width, left and right at the hole's
// height; std::max keeps each size at zero or more when the hole reaches past an edge.
void dimAround(AppState& state, const std::optional<Rect>& hole, Color dim)
{
    Renderer& r = *state.renderer;
    const UiContext& ui = *state.ui;
    double w = ui.viewWidth, h = ui.viewHeight;
    if (!hole) {
        fillRect(r, {0, 0, w, h}, dim);
        return;
    }
    const Rect& a = *hole;
    fillRect(r, {0, 0, w, std::max(0.0, a.y)}, dim);
    fillRect(r, {0, a.y + a.h, w, std::max(0.0, h - a.y - a.h)}, dim);
    fillRect(r, {0, a.y, std::max(0.0, a.x), a.h}, dim);
    fillRect(r, {a.x + a.w, a.y, std::max(0.0, w - a.x - a.w), a.h}, dim);
}

}  // namespace

// The bounds check keeps -1, the value when no tour runs, and any step past the end from indexing
// kSteps.
std::optional<TourAnchor> tourStepAnchor(int32_t step)
{
    return step >= 0 && step < tourStepCount ? kSteps[size_t(step)].anchor : std::nullopt;
}

// The smaller of 420 dp and the view width less a kSpaceLarge margin on each side, so on a narrow
// view the card fills the space between the margins.
double tourCardWidth(const AppState& state)
{
    return std::min(dp(state, kCardMaxDp), state.ui->viewWidth - dp(state, 2 * kSpaceLarge));
}

// Without an anchor the card is centered in the view; with one, the hole is the anchor grown by
// kSpaceSmall on every side, and the card sits kSpaceSection below the anchor, centered on it
// horizontally.
TourCardLayout tourCardLayout(const AppState& state, const std::optional<Rect>& anchor, size_t lines)
{
    const UiContext& ui = *state.ui;
    TourCardLayout at;
    double w = tourCardWidth(state);
    // Height follows the wrapped text: three lines give 3 × 19 dp plus the fixed kCardFrameDp for
    // caption, title, gap and buttons.
    double h = double(lines) * dp(state, kLineDp) + dp(state, kCardFrameDp);
    double margin = dp(state, kSpaceLarge);
    if (!anchor) {
        at.card = {(ui.viewWidth - w) / 2, (ui.viewHeight - h) / 2, w, h};
    } else {
        const Rect& a = *anchor;
        double grow = dp(state, kSpaceSmall);
        at.hole = Rect{a.x - grow, a.y - grow, a.w + 2 * grow, a.h + 2 * grow};
        // Clamped so the card stays kSpaceLarge inside both side edges; the std::max keeps clamp's
        // upper bound from falling below its lower one.
        double x = std::clamp(a.x + a.w / 2 - w / 2, margin, std::max(margin, ui.viewWidth - w - margin));
        double y = a.y + a.h + dp(state, kSpaceSection);
        at.card = {x, y, w, h};
    }
    // A card that would run past the bottom margin moves up: kSpaceSection above its anchor, or
    // for a centered card by its own height plus kSpaceSection, but never above the top margin.
    if (at.card.y + h > ui.viewHeight - margin)
        at.card.y = std::max(margin, (anchor ? anchor->y : at.card.y) - h - dp(state, kSpaceSection));
    return at;
}

void endTour(AppState& state)
{
    // Cleared first, so drawTour stops at once even when the removal below fails.
    state.tourStep = -1;
    if (hasDemoData(*state.store)) {
        // On a failed removal the function returns before saving, leaving the tour stopped but not
        // marked completed.
        if (!tryEdit(state, "the demonstration data was not removed", [&] {
                removeDemoData(*state.store);
                return true;
            }))
            return;
        saveBudget(state);
    }
    setTourCompleted(*state.store, true);
    saveBudget(state);
    state.redrawRequested = true;
}

void drawTour(AppState& state)
{
    if (state.tourStep < 0)
        return;
    // Called on every frame the welcome step is current, and before the page check, so it also
    // runs while the tour is paused.
    if (state.tourStep == 0)
        bringTourRecords(state);
    // Reached on the frame after Finish, which sets tourStep to tourStepCount.
    if (state.tourStep >= tourStepCount) {
        endTour(state);
        return;
    }
    if (state.compact) {
        endTour(state);
        showToast(state, "The tour is for wider screens; the Help page explains everything.", toastInfo, 4);
        return;
    }
    if (state.page != pageCalendar)
        return;  // paused until the calendar shows again

    UiContext& ui = *state.ui;
    Renderer& r = *state.renderer;
    const Theme& t = ui.theme;
    const int32_t s = state.tourStep;
    const TourStep& step = kSteps[size_t(s)];
    // Only anchored steps look up their rectangle in state.tourAnchors; the welcome has none and
    // gets a centered card with no hole.
    std::optional<Rect> anchor;
    if (step.anchor)
        anchor = state.tourAnchors[*step.anchor];

    // The overlay covers the whole view; no return comes between here and endOverlay, which gets
    // the previous value back.
    int32_t previous = beginOverlay(ui, {0, 0, ui.viewWidth, ui.viewHeight});
    double w = tourCardWidth(state);
    double textSize = dp(state, kTextDp);
    // Wrapped to the card's width less both paddings; the line count then sizes the card, so the
    // card grows with the text.
    std::vector<std::string> lines = wrapText(ui, step.text, w - dp(state, 2 * kCardPadDp), textSize);
    TourCardLayout at = tourCardLayout(state, anchor, lines.size());
    // The shadow slot at 45% alpha dims everything but the hole, which then gets an accent ring.
    dimAround(state, at.hole, withAlpha(t.base[slotShadow], 0.45));
    if (at.hole)
        strokeRoundRect(r, *at.hole, dp(state, kHoleRadiusDp), dp(state, kHoleStrokeDp), t.base[slotAccent]);

    const Rect& card = at.card;
    double radius = dp(state, kCardRadiusDp);
    drawShadowRect(r, card, radius, dp(state, kCardShadowDp), t.base[slotShadowSoft]);
    fillRoundRect(r, card, radius, t.base[slotRaised]);
    strokeRoundRect(r, card, radius, hairline(state), t.base[slotShadeStrong]);
    addOverlayRect(ui, card);
    double x = card.x + dp(state, kCardPadDp), textW = card.w - dp(state, 2 * kCardPadDp);
    sectionCaption(state, "Step " + std::to_string(s + 1) + " of " + std::to_string(tourStepCount),
        {x, card.y + dp(state, kStepTopDp), textW, dp(state, kStepDp)});
    drawText(state, step.title, {x, card.y + dp(state, kTitleTopDp), textW, dp(state, kTitleDp)},
        {.size = dp(state, kTitleTextDp), .color = t.base[slotText], .face = TextFace::bold});
    double lineY = card.y + dp(state, kTextTopDp);
    for (const std::string& line : lines) {
        drawText(
            state, line, {x, lineY, textW, dp(state, kLineDp)}, {.size = textSize, .color = t.base[slotTextSecondary]});
        lineY += dp(state, kLineDp);
    }

    // The button row's top sits kButtonsUpDp above the card's bottom; Skip is at the left padding,
    // and Next is right-aligned inside the padding.
    double by = card.y + card.h - dp(state, kButtonsUpDp), bh = dp(state, kButtonDp), label = dp(state, kLabelTextDp);
    bool end = button(state, "tour-skip", "Skip tour", {x, by, dp(state, kSkipButtonDp), bh},
        {.style = buttonQuiet, .fontSize = label});
    Rect next{card.x + card.w - dp(state, kCardPadDp + kNextButtonDp), by, dp(state, kNextButtonDp), bh};
    // to starts at the current step; Next sets s + 1 and Back, checked later, sets s - 1, so Back
    // wins if both report a click.
    int32_t to = s;
    if (button(state, "tour-next", s == tourStepCount - 1 ? "Finish" : "Next", next,
            {.style = buttonPrimary, .fontSize = label}))
        to = s + 1;
    // Back appears only from the second step on, so to never drops below zero.
    if (s >= 1
        && button(state, "tour-back", "Back",
            {next.x - dp(state, kBackButtonDp + kSpaceBase), by, dp(state, kBackButtonDp), bh}, {.fontSize = label}))
        to = s - 1;

    // The keyboard is the tour's while a step shows: no field of the page
    // keeps the focus to take keys before the tour sees them.
    ui.focusId = 0;
    ui.pendingFocus = 0;
    // Escape ends the tour like Skip; while it is pressed, Right and Enter are left unconsumed
    // that frame.
    if (keyPressed(ui, keyEscape, 0, false)) {
        consumeKey(ui, keyEscape);
        end = true;
    } else {
        // Right and Enter are each consumed, but pressed together they still advance by only one
        // step.
        bool right = keyPressed(ui, keyRight, 0, false), enter = keyPressed(ui, keyEnter, 0, false);
        if (right)
            consumeKey(ui, keyRight);
        if (enter)
            consumeKey(ui, keyEnter);
        // Keys move forward only when no button changed to: Back clicked with Enter held still
        // goes back.
        if ((right || enter) && to == s)
            to = s + 1;
    }
    endOverlay(ui, previous);
    // Ending beats any step change from the same frame; a change requests a redraw so the new step
    // shows without waiting for input.
    if (end) {
        endTour(state);
    } else if (to != s) {
        state.tourStep = to;
        state.redrawRequested = true;
    }
}

}  // namespace qm
