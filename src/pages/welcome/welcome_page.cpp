/*
 * Draws the account entry page: a bordered card, centred in a scroll area, that holds a header and
 * one of six forms chosen by the welcome form's mode (start, sign in, sign up, reset, two-factor
 * code, email verification). The forms bind their fields to the shared WelcomeForm, check the
 * typed input locally and pass valid input to queueAccountRequest. While state.request is pending,
 * their submit buttons are disabled and relabelled. Modes change through setWelcomeMode, or
 * through goBack when a sign-in or sign-up in flight must be dropped. Keyboard ownership is read
 * before anything draws, and Escape is handled only after the whole page.
 */
#include "pages/welcome/welcome_page.h"

#include "app/account_state.h"
#include "app/app_text.h"
#include "app/form_layout.h"
#include "app/navigation.h"
#include "app/scrub.h"
#include "app/styled_buttons.h"
#include "app/theme_apply.h"
#include "core/ascii.h"
#include "core/service_host.h"
#include "core/shown_text.h"
#include "pages/page_frame.h"
#include "platform/keys.h"
#include "platform/render/primitives.h"
#include "ui/input.h"
#include "ui/layout.h"
#include "ui/live_text.h"
#include "ui/scroll_area.h"
#include "ui/spacing.h"
#include "ui/text_edit.h"
#include "ui/widget_id.h"
#include "ui/widget_state.h"
#include "ui/wrap.h"

#include <algorithm>
#include <string>

namespace qm {

namespace {

constexpr std::string_view emailPlaceholder = "name@example.com";

// The card: a column centred in the view, a border around it.
constexpr double kMostCardDp = 440;
constexpr double kViewMarginsDp = 24;  // both sides together
constexpr double kPhoneTopDp = 24;
constexpr double kDesktopTopDp = 56;
constexpr double kPhonePadDp = 18;
constexpr double kDesktopPadDp = 28;
constexpr double kFormCardRadiusDp = 18;  // rounder than a page's cards: it stands alone
constexpr double kCardBottomDp = 24;
// The header: the icon, the product's name, the tagline.
constexpr double kHeaderIconRowDp = 64;
constexpr double kHeaderIconDp = 56;
constexpr double kNameRowDp = 30;
constexpr double kNameTextDp = 22;
constexpr double kTaglineRowDp = 18;
constexpr double kTaglineTextDp = 12;
constexpr double kHeaderGapDp = 18;
// The forms.
constexpr double kTitleRowDp = 28;
constexpr double kTitleTextDp = 17;
constexpr double kVerifyTitleGapDp = 2;
constexpr double kIntroTextDp = 14;
constexpr double kIntroGapDp = 18;
constexpr double kNoteGapDp = 14;
constexpr double kBodyTextDp = 13;
constexpr double kFieldDp = 38;
constexpr double kNameFieldsDp = 60;  // the first and last name's label and field
constexpr double kButtonRowDp = 38;
constexpr double kMostButtonDp = 280;
constexpr double kLinkRowDp = 30;
constexpr double kLinkTextDp = 13;
constexpr double kLinkPadDp = 24;  // both sides of a link's label together

UiContext& uiOf(AppState& state) { return *state.ui; }

// The next h pixels of the column, without the layout's own gap after them.
Rect take(AppState& state, double h)
{
    UiContext& ui = uiOf(state);
    // After nextLayoutRect advances the cursor, it is moved back by the layout's spacing, so rows
    // sit flush and every gap on this page comes from an explicit space() call.
    Rect r = nextLayoutRect(ui, h, 0);
    currentLayout(ui).cursorY -= spacing(ui);
    return r;
}

// Converts the dp amount through the state's scale before adding it as layout space.
void space(AppState& state, double dpAmount) { addSpace(uiOf(state), dp(state, dpAmount)); }

// Word-wrapped lines in one colour, aligned in the column.
void paragraph(AppState& state, std::string_view text, double sizeDp, Color color, TextAlign align,
    TextFace face = TextFace::regular)
{
    UiContext& ui = uiOf(state);
    double size = dp(state, sizeDp);
    double width = currentLayout(ui).w;
    for (const std::string& line : wrapText(ui, text, width, size))
        drawText(state, line, take(state, size * 1.45), {.size = size, .color = color, .align = align, .face = face});
}

void title(AppState& state, std::string_view text)
{
    drawText(state, text, take(state, dp(state, kTitleRowDp)),
        {.size = dp(state, kTitleTextDp), .color = uiOf(state).theme.base[slotText], .face = TextFace::bold});
    space(state, kSpaceSmall);
}

void muted(AppState& state, std::string_view text, TextAlign align = TextAlign::left)
{
    paragraph(state, text, kBodyTextDp, uiOf(state).theme.base[slotTextSecondary], align);
}

// Shows the form's error in the danger colour above its notice in the secondary colour; each is
// skipped when empty, and each one shown is followed by a small gap.
void messageLines(AppState& state)
{
    const Theme& t = uiOf(state).theme;
    if (!welcomeForm(state).error.empty()) {
        paragraph(state, welcomeForm(state).error, kBodyTextDp, t.base[slotDanger], TextAlign::left);
        space(state, kSpaceSmall);
    }
    if (!welcomeForm(state).notice.empty()) {
        paragraph(state, welcomeForm(state).notice, kBodyTextDp, t.base[slotTextSecondary], TextAlign::left);
        space(state, kSpaceSmall);
    }
}

// The fields' widget ids: the form names a field by what it holds, and
// this is the one place that spells them.
std::string_view fieldId(WelcomeField which)
{
    // welcomeFieldNone has no widget and yields an empty id.
    switch (which) {
    case welcomeFieldFirstName:
        return "wl-first";
    case welcomeFieldLastName:
        return "wl-last";
    case welcomeFieldEmail:
        return "wl-email";
    case welcomeFieldPassword:
        return "wl-pw";
    case welcomeFieldConfirmPassword:
        return "wl-pw2";
    case welcomeFieldCode:
        return "wl-code";
    case welcomeFieldNone:
        break;
    }
    return {};
}

// A labelled field bound to the form; it takes the focus the form asks for.
TextEditResult field(
    AppState& state, std::string_view label, WelcomeField which, std::string& text, const TextEditOptions& options = {})
{
    UiContext& ui = uiOf(state);
    fieldLabel(state, label);
    int64_t wid = widgetId(ui, fieldId(which));
    // A focus request is honoured once and then cleared, so the field does not take the focus back
    // on later frames.
    if (welcomeForm(state).focusRequest == which) {
        setFocus(ui, wid);
        welcomeForm(state).focusRequest = welcomeFieldNone;
    }
    Rect rect = take(state, dp(state, kFieldDp));
    TextEditResult result = textEdit(ui, wid, text, rect, options);
    // A crash while a password or code is typed must not carry it.
    if (options.masked || which == welcomeFieldCode)
        setScrubTyped(fieldId(which), liveText(ui, fieldId(which), text));
    return result;
}

std::string typedEmail(const WelcomeForm& form) { return asciiLower(trimAsciiBlanks(form.email)); }

// Any pending account request counts, whatever its kind; every submit button here is disabled, and
// Enter is ignored, while it lasts.
bool busy(const AppState& state) { return state.request.pending; }

// "Back" from a sign-in under way leaves it: the form is free for another at
// once, and the answer to the one left is dropped when it comes.
void goBack(AppState& state, WelcomeMode mode, bool keepEmail)
{
    AccountRequest& request = state.request;
    // Only a pending sign-in, code sign-in or sign-up is abandoned. Its serial is kept so that its
    // late answer can be recognised and dropped, and the request slot is reset to an unsent akMe
    // with no fields. Any other pending request stays pending across the mode change.
    if (request.pending && (request.kind == akLogin || request.kind == akLoginWithCode || request.kind == akSignup)) {
        request.abandonedSerial = request.serial;
        request.pending = false;
        request.kind = akMe;
        request.sent = false;
        request.fields = {};
    }
    setWelcomeMode(state, mode, keepEmail);
}

void submitSignIn(AppState& state)
{
    WelcomeForm& form = welcomeForm(state);
    // The previous error is cleared first; the checks then run in order, only the first failure is
    // shown, and nothing is queued when one fails.
    form.error.clear();
    if (!looksLikeEmail(trimAsciiBlanks(form.email)))
        form.error = "Enter your email address.";
    else if (form.password.empty())
        form.error = "Enter your password.";
    else
        queueAccountRequest(state, akLogin, {.email = typedEmail(form), .password = form.password});
}

void submitSignUp(AppState& state)
{
    WelcomeForm& form = welcomeForm(state);
    form.error.clear();
    if (!looksLikeEmail(trimAsciiBlanks(form.email)))
        form.error = "Enter a valid email address.";
    else if (form.password.size() < 8)
        form.error = "The password needs at least 8 characters.";
    else if (form.confirmPassword != form.password)
        form.error = "The passwords do not match.";
    else if (!form.agreed)
        form.error = "Please agree to the Terms of Use and the Privacy Policy.";
    else
        queueAccountRequest(state, akSignup,
            {.email = typedEmail(form),
                .first_name = std::string(trimAsciiBlanks(form.firstName)),
                .last_name = std::string(trimAsciiBlanks(form.lastName)),
                .password = form.password});
}

void submitReset(AppState& state)
{
    WelcomeForm& form = welcomeForm(state);
    form.error.clear();
    if (!looksLikeEmail(trimAsciiBlanks(form.email)))
        form.error = "Enter your email address.";
    else
        queueAccountRequest(state, akForgotPassword, {.email = typedEmail(form)});
}

void submitCode(AppState& state, const std::string& typed)
{
    WelcomeForm& form = welcomeForm(state);
    std::string code(trimAsciiBlanks(typed));
    // The trimmed code is recorded before it is checked, so codeBody will not send the same
    // characters again on its own, whether or not this attempt was queued.
    form.lastTriedCode = code;
    form.error.clear();
    // Only the length is tested here; for example, " 12345 " trims to five characters and sets the
    // error instead of being queued.
    if (code.size() == 6)
        queueAccountRequest(
            state, akLoginWithCode, {.code = code, .email = typedEmail(form), .password = form.password});
    else
        form.error = "The code has 6 digits.";
}

bool mayGoBackToCalendar(const AppState& state)
{
    // Going back to the calendar is offered when the user is signed in or when the local budget
    // already holds a transaction.
    return isSignedIn(state) || !state.store->budget->transactions.empty();
}

void startBody(AppState& state)
{
    const Theme& t = uiOf(state).theme;
    paragraph(state,
        "A calendar-first budget: income and bills on the days they happen, and the balance you are headed for on "
        "every day.",
        kIntroTextDp, t.base[slotText], TextAlign::centre);
    space(state, kIntroGapDp);
    if (welcomeButton(state, "wl-signin", "Sign in", {.style = buttonPrimary}))
        setWelcomeMode(state, welcomeSignIn, false);
    space(state, kSpaceBase);
    if (welcomeButton(state, "wl-signup", "Create a free account"))
        setWelcomeMode(state, welcomeSignUp, false);
    space(state, kSpaceBase);
    if (welcomeButton(state, "wl-local", "Use on this device only", {.style = buttonQuiet})) {
        // Records the choice of the on-device budget in the settings and saves them before leaving
        // for the calendar.
        state.settings.lastBudget = "local";
        saveSettings(state);
        showPage(state, pageCalendar);
    }
    space(state, kNoteGapDp);
    muted(state,
        "Free, with no ads. An account keeps the budget on " + std::string(serviceLabel)
            + " and on your other devices; without one it stays on this device.",
        TextAlign::centre);
}

void signInBody(AppState& state)
{
    WelcomeForm& form = welcomeForm(state);
    title(state, "Sign in");
    messageLines(state);
    bool enter = field(state, "Email", welcomeFieldEmail, form.email, {.placeholder = emailPlaceholder}) == editEnter;
    space(state, kSpaceSmall);
    enter = field(state, "Password", welcomeFieldPassword, form.password, {.masked = true}) == editEnter || enter;
    space(state, kSpaceLarge);
    bool go = welcomeButton(state, "wl-go", busy(state) ? "Signing in\u2026" : "Sign in",
        {.style = buttonPrimary, .disabled = busy(state)});
    if (go || (enter && !busy(state)))
        submitSignIn(state);
    space(state, kSpaceBase);
    if (welcomeButton(state, "wl-forgot", "Forgot password?", {.style = buttonLink}))
        setWelcomeMode(state, welcomeReset, true);
    space(state, kSpaceTight);
    if (welcomeButton(state, "wl-back", "Back", {.style = buttonQuiet}))
        goBack(state, welcomeStart, false);
}

void signUpBody(AppState& state)
{
    WelcomeForm& form = welcomeForm(state);
    title(state, "Create a free account");
    messageLines(state);
    // Two columns hold the name fields; the loop stops at however many columns formColumns
    // returns.
    std::vector<Rect> columns = formColumns(state, 2, dp(state, kNameFieldsDp), kSpaceLarge, true);
    const char* labels[2] = {"First name", "Last name"};
    const WelcomeField fields[2] = {welcomeFieldFirstName, welcomeFieldLastName};
    std::string* values[2] = {&form.firstName, &form.lastName};
    for (size_t i = 0; i < 2 && i < columns.size(); ++i) {
        // Each name field is laid out inside its own column rect, and endLayoutInRect returns to
        // the card's layout.
        beginLayoutInRect(state, columns[i]);
        field(state, labels[i], fields[i], *values[i]);
        endLayoutInRect(state);
    }
    space(state, kSpaceSmall);
    field(state, "Email", welcomeFieldEmail, form.email, {.placeholder = emailPlaceholder});
    field(state, "Password", welcomeFieldPassword, form.password,
        {.placeholder = "At least 8 characters", .masked = true});
    space(state, kSpaceSmall);
    // Only Enter in the confirmation field submits the sign-up; Enter in the other fields does
    // nothing here.
    bool enter = field(state, "Confirm password", welcomeFieldConfirmPassword, form.confirmPassword, {.masked = true})
        == editEnter;
    space(state, kSpaceBase);
    checkField(state, "I agree to the Terms of Use and the Privacy Policy", form.agreed);
    auto [terms, privacy] = welcomeLinkPair(state, "wl-terms", "Terms of Use", "wl-privacy", "Privacy Policy");
    if (terms)
        openUrl(std::string(termsPageUrl));
    if (privacy)
        openUrl(std::string(privacyPageUrl));
    space(state, kSpaceRoomy);
    bool go = welcomeButton(state, "wl-create", busy(state) ? "Creating\u2026" : "Create account",
        {.style = buttonPrimary, .disabled = busy(state)});
    // Enter submits only when no request is pending, in step with the disabled button.
    if (go || (enter && !busy(state)))
        submitSignUp(state);
    space(state, kSpaceBase);
    if (welcomeButton(state, "wl-have", "I have an account", {.style = buttonLink}))
        setWelcomeMode(state, welcomeSignIn, true);
    space(state, kSpaceTight);
    if (welcomeButton(state, "wl-back", "Back", {.style = buttonQuiet}))
        goBack(state, welcomeStart, false);
}

void resetBody(AppState& state)
{
    WelcomeForm& form = welcomeForm(state);
    title(state, "Forgot your password?");
    muted(state, "Enter your email and we will send a link to set a new one.");
    space(state, kSpaceSmall);
    messageLines(state);
    bool enter = field(state, "Email", welcomeFieldEmail, form.email, {.placeholder = emailPlaceholder}) == editEnter;
    space(state, kSpaceLarge);
    bool go = welcomeButton(state, "wl-send", busy(state) ? "Sending\u2026" : "Send reset link",
        {.style = buttonPrimary, .disabled = busy(state)});
    if (go || (enter && !busy(state)))
        submitReset(state);
    space(state, kSpaceBase);
    // Goes back to sign in and keeps the typed email.
    if (welcomeButton(state, "wl-back", "Back to sign in", {.style = buttonQuiet}))
        setWelcomeMode(state, welcomeSignIn, true);
}

void codeBody(AppState& state)
{
    WelcomeForm& form = welcomeForm(state);
    title(state, "Two-factor code");
    muted(state, "Enter the 6-digit code from your authenticator app.");
    space(state, kSpaceSmall);
    messageLines(state);
    bool enter =
        field(state, "Code", welcomeFieldCode, form.code, {.placeholder = "123456", .selectOnClickFocus = true})
        == editEnter;
    // The code is read through liveText by the field's id rather than from form.code, and both the
    // automatic submit and submitCode use that same text.
    std::string typed = liveText(*state.ui, fieldId(welcomeFieldCode), form.code);
    std::string trimmed(trimAsciiBlanks(typed));
    space(state, kSpaceLarge);
    bool go = welcomeButton(state, "wl-verify", busy(state) ? "Checking\u2026" : "Verify",
        {.style = buttonPrimary, .disabled = busy(state)});
    // Six digits submit on their own; a code already tried waits for an
    // explicit Verify rather than going out again.
    bool complete = trimmed.size() == 6 && trimmed != form.lastTriedCode;
    // Example: typing 123456 sends it once and records it; if it is refused, the form waits until
    // the code changes or Verify is pressed.
    if (go || (!busy(state) && (enter || complete)))
        submitCode(state, typed);
    space(state, kSpaceBase);
    if (welcomeButton(state, "wl-back", "Back", {.style = buttonQuiet}))
        goBack(state, welcomeSignIn, true);
}

void verifyBody(AppState& state)
{
    WelcomeForm& form = welcomeForm(state);
    const Theme& t = uiOf(state).theme;
    title(state, "Verify your email");
    space(state, kVerifyTitleGapDp);
    // shownText limits the address to kShownLongNameChars for display; an empty address is
    // replaced by a generic phrase.
    const std::string address = shownText(form.email, kShownLongNameChars);
    paragraph(state,
        "We sent a verification link to " + (address.empty() ? std::string("your email address") : address)
            + ". Open it to finish setting up your account; until then the budget is kept on this device.",
        kBodyTextDp, t.base[slotText], TextAlign::left);
    space(state, kSpaceBase);
    messageLines(state);
    if (welcomeButton(state, "wl-verified", "I have verified it", {.style = buttonPrimary, .disabled = busy(state)}))
        queueAccountRequest(state, akCheckVerified, {});
    space(state, kSpaceBase);
    if (welcomeButton(
            state, "wl-resend", busy(state) ? "Sending\u2026" : "Send the link again", {.disabled = busy(state)}))
        queueAccountRequest(state, akResendVerification, {.email = typedEmail(form)});
    space(state, kSpaceBase);
    if (welcomeButton(state, "wl-later", "Continue on this device for now", {.style = buttonQuiet}))
        showPage(state, pageCalendar);
}

void header(AppState& state)
{
    const Theme& t = uiOf(state).theme;
    Rect row = take(state, dp(state, kHeaderIconRowDp));
    if (state.windowIcon) {
        double side = dp(state, kHeaderIconDp);
        // The icon is centred in its row and skipped when the window has none; the row is taken
        // either way, so the header's layout does not shift.
        Rect icon{row.x + (row.w - side) / 2, row.y + (row.h - side) / 2, side, side};
        drawTextureRect(*state.renderer, *state.windowIcon, icon, colorWhite, 0, 0, 1, 1);
    }
    space(state, kSpaceBase);
    drawText(state, "Quenmark", take(state, dp(state, kNameRowDp)),
        {.size = dp(state, kNameTextDp),
            .color = t.base[slotText],
            .align = TextAlign::centre,
            .face = TextFace::bold});
    drawText(state, "Plan \u00b7 Track \u00b7 Forecast", take(state, dp(state, kTaglineRowDp)),
        {.size = dp(state, kTaglineTextDp), .color = t.base[slotTextSecondary], .align = TextAlign::centre});
    space(state, kHeaderGapDp);
}

// Escape steps back one form, as long as nothing else wants the key.
void handleEscape(AppState& state, bool keyboardFree)
{
    // Nothing happens when a text field or popup held the keyboard last frame, when a request is
    // pending, or when Escape was not pressed.
    if (!keyboardFree || busy(state) || !keyPressed(uiOf(state), keyEscape, 0, false))
        return;
    // Sign in and sign up go back to the start; reset and code go back to sign in and keep the
    // email; the start form leaves for the calendar only when mayGoBackToCalendar allows;
    // verification ignores Escape.
    switch (welcomeForm(state).mode) {
    case welcomeSignIn:
    case welcomeSignUp:
        setWelcomeMode(state, welcomeStart, false);
        break;
    case welcomeReset:
    case welcomeCode:
        setWelcomeMode(state, welcomeSignIn, true);
        break;
    case welcomeStart:
        if (mayGoBackToCalendar(state))
            showPage(state, pageCalendar);
        break;
    case welcomeVerify:
        break;
    }
    // Taken, so that a frame dropped after this hands it to no other step.
    consumeKey(uiOf(state), keyEscape);
}

}  // namespace

bool looksLikeEmail(std::string_view text)
{
    size_t at = text.find('@');
    if (at == std::string_view::npos || at == 0 || text.size() < 4 || at > text.size() - 4)
        return false;
    size_t dot = text.rfind('.');
    if (dot == std::string_view::npos || dot < at + 2)
        return false;
    return text.find(' ') == std::string_view::npos;
}

bool welcomeButton(AppState& state, std::string_view id, std::string_view label, const StyledButtonOptions& options)
{
    Rect row = take(state, dp(state, kButtonRowDp));
    // The button is centred in a full-width row and is never wider than kMostButtonDp.
    double w = std::min(row.w, dp(state, kMostButtonDp));
    return button(state, id, label, {row.x + (row.w - w) / 2, row.y, w, row.h}, options);
}

std::pair<bool, bool> welcomeLinkPair(AppState& state, std::string_view firstId, std::string_view firstLabel,
    std::string_view secondId, std::string_view secondLabel)
{
    Rect row = take(state, dp(state, kLinkRowDp));
    double size = dp(state, kLinkTextDp);
    // Each link is as wide as its label in the semibold face plus padding, and the two links with
    // the gap between them are centred as one group in a single row.
    double w1 = measureText(state, firstLabel, size, TextFace::semibold) + dp(state, kLinkPadDp);
    double w2 = measureText(state, secondLabel, size, TextFace::semibold) + dp(state, kLinkPadDp);
    double gap = dp(state, kSpaceBase);
    double x = row.x + (row.w - (w1 + gap + w2)) / 2;
    bool first = button(state, firstId, firstLabel, {x, row.y, w1, row.h}, {.style = buttonLink});
    bool second = button(state, secondId, secondLabel, {x + w1 + gap, row.y, w2, row.h}, {.style = buttonLink});
    return {first, second};
}

void drawWelcomePage(AppState& state, const Rect& content)
{
    UiContext& ui = uiOf(state);
    // Read before the fields draw: a field that had the keyboard last frame
    // takes Escape for itself.
    bool keyboardFree = !ui.textEditingLast && ui.popupId == 0;
    Rect view = beginScrollArea(ui, "welcome", content);
    // The card width is the smaller of 440dp and the view less its margins: a 360dp view gives
    // 336, and a 1000dp view gives 440, which starts at 280.
    double width = std::min(dp(state, kMostCardDp), view.w - dp(state, kViewMarginsDp));
    double x = view.x + (view.w - width) / 2;
    double top = layoutCursor(ui) + dp(state, state.compact ? kPhoneTopDp : kDesktopTopDp);
    double pad = dp(state, state.compact ? kPhonePadDp : kDesktopPadDp);
    // The layout's height is effectively unbounded; the card's real bottom is measured from the
    // cursor after the form is drawn.
    beginLayoutInRect(state, {x, top, width, 1e9});
    addSpace(ui, pad);
    indent(ui, pad);
    // The padding is applied as space above and an indent on the left, and the width is reduced by
    // the padding on both sides.
    currentLayout(ui).w = width - 2 * pad;

    header(state);
    switch (welcomeForm(state).mode) {
    case welcomeSignIn:
        signInBody(state);
        break;
    case welcomeSignUp:
        signUpBody(state);
        break;
    case welcomeReset:
        resetBody(state);
        break;
    case welcomeCode:
        codeBody(state);
        break;
    case welcomeVerify:
        verifyBody(state);
        break;
    case welcomeStart:
        startBody(state);
        break;
    }

    space(state, kCardBottomDp);
    double bottom = layoutCursor(ui);
    // The border is stroked after the contents, once their height is known.
    strokeRoundRect(
        *state.renderer, {x, top, width, bottom - top}, dp(state, kFormCardRadiusDp), 1, ui.theme.base[slotBorder]);
    unindent(ui, pad);
    // The full card width is restored for what follows, outside the border.
    currentLayout(ui).w = width;
    space(state, kSpaceSection);
    // Outside the card, the start form offers a way back to the calendar when mayGoBackToCalendar
    // allows.
    if (welcomeForm(state).mode == welcomeStart && mayGoBackToCalendar(state)
        && welcomeButton(state, "wl-close", "Back to the calendar", {.style = buttonLink})) {
        setWelcomeMode(state, welcomeStart, false);
        showPage(state, pageCalendar);
    }
    double end = layoutCursor(ui);
    endLayoutInRect(state);
    // The scroll area is given the end of the content.
    endPageScrollArea(state, "welcome", end);
    // Escape is handled last, so the fields, popups and buttons drawn this frame get the key
    // first.
    handleEscape(state, keyboardFree);
}

}  // namespace qm
