/*
 * Draws the Account page. When the page is entered, or after a budget open has marked the fields
 * stale, the typed fields are refilled from the user record. The request's reply is then taken
 * into the page's status, and the cards are laid out in one column or two. Each card runs through
 * card(), which draws it at the top of the column whose turn it is and then records that column's
 * new bottom, so cards alternate left and right whatever their heights. A card's chrome comes from
 * beginAccountCard and endAccountCard, which must pair: begin indents and narrows the layout, and
 * end restores it and strokes the outline from the top that begin returned.
 */
#include "pages/account/account_page.h"

#include "app/account_state.h"
#include "app/app_text.h"
#include "app/budget_io.h"
#include "app/card_sizes.h"
#include "app/form_layout.h"
#include "app/navigation.h"
#include "app/page_state.h"
#include "app/page_table.h"
#include "app/styled_buttons.h"
#include "app/theme_apply.h"
#include "core/ascii.h"
#include "core/shown_text.h"
#include "pages/account/account_cards.h"
#include "pages/page_frame.h"
#include "platform/render/color.h"
#include "platform/render/primitives.h"
#include "ui/layout.h"
#include "ui/scroll_area.h"
#include "ui/spacing.h"
#include "ui/text_edit.h"
#include "ui/widget_id.h"
#include "ui/window.h"
#include "ui/wrap.h"

#include <algorithm>

namespace qm {

namespace {

// The page's column, narrower than the frame's (pages/page_frame.h); two
// columns of cards on a wide window.
constexpr double kAccountMaxDp = 980;
// Two columns are used only when the page column is wider than this and the window is not compact.
constexpr double kTwoColumnsMinDp = 760;
constexpr double kColumnGapDp = kSpaceSection;
// A card: an outlined box with its title and a status line under its
// controls.
constexpr double kCardPadDp = 18;
constexpr double kCardGapDp = 14;  // under each card
constexpr double kCardTitleLineDp = 26;
constexpr double kCardTitleTextDp = 16;
constexpr double kStatusLineDp = 20;
constexpr double kStatusTextDp = 12.5;
constexpr double kParagraphTextDp = 13;
constexpr double kSaveNameButtonWDp = 120;
constexpr double kUpdateEmailButtonWDp = 130;
constexpr double kUpdatePasswordButtonWDp = 150;

UiContext& uiOf(AppState& state) { return *state.ui; }

void space(AppState& state, double amount) { addSpace(uiOf(state), dp(state, amount)); }

const User& userOf(const AppState& state) { return state.store->budget->user; }

// The mask bit for a request kind; drawRequestStatus checks for kinds of 32 or more before
// shifting, since a wider shift overflows the 32 bits.
constexpr uint32_t bit(uint8_t kind) { return uint32_t{1} << kind; }

void profileCard(AppState& state)
{
    AccountPageState& page = accountPageState(state);
    double top = beginAccountCard(state, "Profile");
    drawPhotoBlock(state);
    space(state, kSpaceSmall);
    accountField(state, "First name", "ac-first", page.firstName, "", false);
    space(state, kSpaceSmall);
    accountField(state, "Last name", "ac-last", page.lastName, "", false);
    space(state, kSpaceRoomy);
    // The button is disabled while a request is busy, and the names are trimmed of ASCII blanks
    // before they are sent.
    if (accountButton(state, "ac-savename", "Save Name", buttonPrimary, kSaveNameButtonWDp, accountBusy(state)))
        queueAccountRequest(state, akProfile,
            {.first_name = std::string(trimAsciiBlanks(page.firstName)),
                .last_name = std::string(trimAsciiBlanks(page.lastName))});
    drawRequestStatus(state, bit(akProfile));
    endAccountCard(state, top);
}

void emailCard(AppState& state)
{
    AccountPageState& page = accountPageState(state);
    double top = beginAccountCard(state, "Change Email");
    accountField(state, "Email address", "ac-email", page.email, "name@example.com", false);
    // A non-empty pending_email means a change is waiting for verification; it is shown shortened
    // by shownText.
    const std::string& pending = userOf(state).pending_email;
    if (!pending.empty()) {
        space(state, kSpaceSmall);
        accountParagraph(state,
            "Verification email sent to " + shownText(pending, kShownLongNameChars)
                + ". Check that inbox to complete the change.",
            kParagraphTextDp, uiOf(state).theme.base[slotTextSecondary]);
    }
    space(state, kSpaceRoomy);
    if (accountButton(state, "ac-saveemail", "Update Email", buttonPrimary, kUpdateEmailButtonWDp, accountBusy(state)))
        queueAccountRequest(state, akEmail, {.email = std::string(trimAsciiBlanks(page.email))});
    drawRequestStatus(state, bit(akEmail));
    endAccountCard(state, top);
}

void passwordCard(AppState& state)
{
    AccountPageState& page = accountPageState(state);
    double top = beginAccountCard(state, "Change Password");
    accountField(state, "Current password", "ac-curpw", page.currentPassword, "", true);
    space(state, kSpaceSmall);
    accountField(state, "New password", "ac-newpw", page.newPassword, "At least 8 characters", true);
    space(state, kSpaceSmall);
    accountField(state, "Confirm new password", "ac-confpw", page.confirmPassword, "", true);
    space(state, kSpaceRoomy);
    if (accountButton(
            state, "ac-savepw", "Update Password", buttonPrimary, kUpdatePasswordButtonWDp, accountBusy(state))) {
        // The checks run here before anything is queued, and a mismatch is reported first: "abc"
        // against "abd" gets the mismatch message, not the length one. The length counts bytes,
        // not characters.
        if (page.newPassword != page.confirmPassword)
            showError(state, "The new passwords do not match.");
        else if (page.newPassword.size() < 8)
            showError(state, "The new password needs at least 8 characters.");
        else
            queueAccountRequest(
                state, akPassword, {.current_password = page.currentPassword, .new_password = page.newPassword});
    }
    drawRequestStatus(state, bit(akPassword));
    endAccountCard(state, top);
}

// Takes this frame's reply into the page: the status copy, and the fields
// a successful reply changes.
void takeReply(AppState& state)
{
    AccountPageState& page = accountPageState(state);
    AccountRequest& request = state.request;
    // While a request is pending and has been sent or carries fields, the status moves to akMe, so
    // the previous reply's line stops matching the masks of the cards drawn in these files.
    if (request.pending && (request.sent || request.fields != AccountFields{}))
        page.statusKind = akMe;
    // A replyKind of 0 means no reply arrived this frame.
    if (request.replyKind == 0)
        return;
    page.statusKind = request.replyKind;
    page.statusOk = request.replyOk;
    page.statusText = request.replyOk ? request.replyMessage : request.replyError;
    if (!request.replyOk)
        return;
    // Only a successful password change empties all three password fields.
    if (request.replyKind == akPassword) {
        page.currentPassword.clear();
        page.newPassword.clear();
        page.confirmPassword.clear();
    }
    // A successful verification check refills the fields from the user record, which picks up a
    // changed email.
    if (request.replyKind == akCheckVerified)
        openAccountPage(state);
    // A successful setup reply shows the setup view, and a successful enable reply hides it. Both
    // empty the typed code.
    if (request.replyKind == akTwoFactorSetup || request.replyKind == akTwoFactorEnable) {
        page.twoFactorSetupShown = request.replyKind == akTwoFactorSetup;
        page.twoFactorCode.clear();
    }
}

// Runs a card in its column: strict alternation between the two.
template <typename Card>
void card(AppState& state, Card&& draw)
{
    // placeCard and finishCardPlacement do nothing in one column, so there the cards simply stack.
    placeCard(state);
    draw(state);
    finishCardPlacement(state);
}

}  // namespace

AccountPageState& accountPageState(AppState& state) { return ownState<AccountPageState>(state); }

void fillAccountPageTable(PageTable& table)
{
    PageHooks& row = table.pages[pageAccount];
    row.draw = drawAccountPage;
    // Marks the fields stale so the next draw refills them. calendarFeedAddress is called only for
    // its effect on crash-report scrubbing, and its result is dropped.
    row.budgetOpened.push_back([](AppState& state) {
        state.accountFieldsFilled = false;
        calendarFeedAddress(state);
    });
}

void openAccountPage(AppState& state)
{
    AccountPageState& page = accountPageState(state);
    const User& user = userOf(state);
    page.firstName = user.first_name;
    page.lastName = user.last_name;
    // Falls back to the session's email when the user record has none.
    page.email = user.email.empty() ? state.session.email : user.email;
    page.currentPassword.clear();
    page.newPassword.clear();
    page.confirmPassword.clear();
    page.twoFactorCode.clear();
    page.deleteConfirmation.clear();
    state.accountFieldsFilled = true;
}

double beginAccountCard(AppState& state, std::string_view title)
{
    UiContext& ui = uiOf(state);
    // The card's top before any padding; endAccountCard strokes the outline from here.
    double top = layoutCursor(ui);
    double side = dp(state, kCardPadDp);
    // endAccountCard undoes the indent and the width change in the reverse order.
    indent(ui, side);
    currentLayout(ui).w -= side;
    space(state, kSpaceSection);
    Rect row = nextLayoutRect(ui, dp(state, kCardTitleLineDp), 0);
    // nextLayoutRect leaves the layout's gap after the row; taking it back keeps the title tight
    // to the space below it.
    currentLayout(ui).cursorY -= spacing(ui);
    drawText(state, title, row,
        {.size = dp(state, kCardTitleTextDp), .color = ui.theme.base[slotText], .face = TextFace::bold});
    space(state, kSpaceSmall);
    return top;
}

void endAccountCard(AppState& state, double top, const AccountCardOptions& options)
{
    UiContext& ui = uiOf(state);
    space(state, kSpaceSection);
    double side = dp(state, kCardPadDp);
    // The width and indent are restored before the frame is read, so the outline spans the whole
    // column. Its height runs from top to the cursor, which includes the bottom section space.
    currentLayout(ui).w += side;
    unindent(ui, side);
    const LayoutFrame& frame = currentLayout(ui);
    Color line = options.danger ? withAlpha(ui.theme.base[slotDanger], 0.5) : ui.theme.base[slotShadeStrong];
    strokeRoundRect(
        *state.renderer, {frame.x, top, frame.w, layoutCursor(ui) - top}, dp(state, kCardRadiusDp), 1, line);
    space(state, kCardGapDp);
}

void drawRequestStatus(AppState& state, uint32_t kindMask)
{
    AccountPageState& page = accountPageState(state);
    // A status of 0 or of 32 and above is never shown, and neither is a kind outside the mask.
    if (page.statusKind == 0 || page.statusKind >= 32 || !(kindMask & bit(page.statusKind)))
        return;
    UiContext& ui = uiOf(state);
    Rect row = nextLayoutRect(ui, dp(state, kStatusLineDp), 0);
    currentLayout(ui).cursorY -= spacing(ui);
    Color color = ui.theme.base[page.statusOk ? slotSuccess : slotDanger];
    drawText(state, page.statusText, row, {.size = dp(state, kStatusTextDp), .color = color, .face = TextFace::medium});
}

void placeCard(AppState& state)
{
    AccountPageState& page = accountPageState(state);
    if (!page.twoColumns)
        return;
    // The left column starts at contentX and the right one at contentX + columnWidth + gap. For
    // example, with contentX 40, columnWidth 470 and a gap of 24, the right column starts at x
    // 534.
    double x = page.contentX + (page.turn == 0 ? 0 : page.columnWidth + dp(state, kColumnGapDp));
    // The height is large enough to be effectively unbounded, so a card never runs out of room.
    pushLayout(uiOf(state), {x, page.columnY[page.turn], page.columnWidth, 100000});
}

void finishCardPlacement(AppState& state)
{
    AccountPageState& page = accountPageState(state);
    if (!page.twoColumns)
        return;
    UiContext& ui = uiOf(state);
    // The cursor is read before popping, because popLayout drops the card's frame and, with it,
    // this column's bottom.
    double y = layoutCursor(ui);
    popLayout(ui);
    page.columnY[page.turn] = y;
    page.turn = 1 - page.turn;
}

void drawAccountPage(AppState& state, const Rect& rect)
{
    UiContext& ui = uiOf(state);
    AccountPageState& page = accountPageState(state);
    bool entering = isPageActive(state, pageAccount);
    if (entering || !state.accountFieldsFilled) {
        openAccountPage(state);
        page.statusKind = akMe;
    }
    // The reply is taken after the refill, so a reply arriving on the entering frame still sets
    // the status.
    takeReply(state);

    const PageColumn column = pageColumn(state, rect, kAccountMaxDp);
    double width = column.w;
    double left = column.x;
    if (entering)
        resetScroll(ui, "accountpage");
    Rect view = beginScrollArea(ui, "accountpage", rect);
    (void)view;
    // The page content lays out in its own frame, with its height effectively unbounded inside the
    // scroll area.
    pushLayout(ui, {left, layoutCursor(ui) + column.titleTop, width, 1e9});
    bool signedIn = isSignedIn(state);
    Rect titleRow = nextLayoutRect(ui, dp(state, state.compact ? kCompactPageTitleLineDp : kPageTitleLineDp), 0);
    currentLayout(ui).cursorY -= spacing(ui);
    drawPageTitle(state, signedIn ? "Account Settings" : "Settings", titleRow);
    space(state, state.compact ? kSpaceSmall : kSpaceRoomy);

    // For example, a 900 dp column that is not compact exceeds 760 dp, so each card column is (900
    // − gap) / 2 wide.
    page.twoColumns = !state.compact && width > dp(state, kTwoColumnsMinDp);
    page.contentX = left;
    page.columnWidth = page.twoColumns ? (width - dp(state, kColumnGapDp)) / 2 : width;
    // Both columns start right under the title, and every frame begins on the left.
    page.columnY[0] = page.columnY[1] = layoutCursor(ui);
    page.turn = 0;

    // The order decides the sides: in two columns the first card goes left, the second right, and
    // so on. Signed out, the profile, email, password and two-factor cards are skipped.
    if (signedIn) {
        card(state, profileCard);
        card(state, emailCard);
        card(state, passwordCard);
    }
    card(state, appearanceCard);
    card(state, calendarSyncCard);
    card(state, importCard);
    card(state, ofxCard);
    if (signedIn)
        card(state, twoFactorCard);
    card(state, deviceCard);
    card(state, legalCard);
    card(state, signedIn ? deleteAccountCard : yourAccountCard);

    // The cards drew in their own pushed frames, so the page frame's cursor is set to the taller
    // column's bottom.
    if (page.twoColumns)
        setLayoutCursor(ui, std::max(page.columnY[0], page.columnY[1]));

    double bottom = layoutCursor(ui);
    popLayout(ui);
    // The bottom gives the scroll area the content's full height.
    endPageScrollArea(state, "accountpage", bottom);
}

}  // namespace qm
