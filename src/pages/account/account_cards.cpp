/*
 * Draws the account page's cards, each bracketed by beginAccountCard, which gives the card's top,
 * and endAccountCard, which is handed that top back. Every card stacks its rows through accountRow
 * and accountSpace, so each gap comes only from an explicit space call. Changes the user makes go
 * one of several ways: settings are written and saved at once, account requests are queued (and
 * blocked while one is pending), risky steps open a confirm dialog whose id names the action,
 * exports and imports open a file dialog with a callback, and links switch page.
 */
#include "pages/account/account_cards.h"

#include "app/account_state.h"
#include "app/app_text.h"
#include "app/app_version.h"
#include "app/budget_io.h"
#include "app/file_dialog.h"
#include "app/form_layout.h"
#include "app/navigation.h"
#include "app/paths.h"
#include "app/scrub.h"
#include "app/settings.h"
#include "app/styled_buttons.h"
#include "app/theme_apply.h"
#include "core/service_host.h"
#include "core/shown_text.h"
#include "formats/icalendar.h"
#include "model/record_edits.h"
#include "net/updater.h"
#include "pages/account/account_page.h"
#include "pages/account/calendar_export.h"
#include "pages/account/ofx_export_section.h"
#include "pages/help/help_page.h"
#include "pages/import/import_wizard.h"
#include "pages/welcome/terms.h"
#include "platform/app_window.h"
#include "ui/combo_box.h"
#include "ui/layout.h"
#include "ui/live_text.h"
#include "ui/spacing.h"
#include "ui/text_edit.h"
#include "ui/widget_id.h"
#include "ui/widget_state.h"
#include "ui/wrap.h"

#include <array>
#include <cmath>

namespace qm {

namespace {

constexpr double kParagraphTextDp = 13;
// A line's height for its text size: a 13 dp paragraph line takes 13 × 1.45 = 18.85 dp.
constexpr double kParagraphLineFactor = 1.45;  // a paragraph line's height for its text size
// Appearance.
constexpr double kScaleFieldWDp = 160;
// Calendar sync: the feed address with its copy button, how to subscribe in
// each calendar app.
constexpr double kCopyButtonWDp = 104;
// Used in place of kCopyButtonWDp while the window is compact, leaving the address field more of
// the row.
constexpr double kCompactCopyButtonWDp = 84;
constexpr double kAppStepTextDp = 12.5;
constexpr double kAppStepGapDp = 2;
constexpr double kNewUrlButtonWDp = 170;
constexpr double kSaveCalendarButtonWDp = 190;
// Import: the button and a line back to a review left open.
constexpr double kImportButtonWDp = 150;
// Height of the clickable "Continue reviewing" line; its text is drawn at kResumeTextDp inside it.
constexpr double kResumeLineDp = 20;
constexpr double kResumeTextDp = 12.5;
// This device, legal, and the account's own buttons.
constexpr double kCheckUpdatesButtonWDp = 190;
constexpr double kLogOutButtonWDp = 110;
constexpr double kDeleteButtonWDp = 150;
constexpr double kSignInButtonWDp = 110;
constexpr double kSignUpButtonWDp = 190;

// Dereferences state.ui, so a UI context must be attached before any card is drawn.
UiContext& uiOf(AppState& state) { return *state.ui; }

void space(AppState& state, double dp) { accountSpace(state, dp); }

Rect take(AppState& state, double h) { return accountRow(state, h); }

Color secondary(AppState& state) { return uiOf(state).theme.base[slotTextSecondary]; }

// Two buttons side by side while the card is wide enough for both, else
// one under the other, so that neither runs out of the card.
std::pair<Rect, Rect> buttonPair(AppState& state, double w1, double w2)
{
    // With gap g, widths 110 and 190 sit side by side only when the row is at least 300 + g wide.
    double h = rowHeight(uiOf(state)), gap = dp(state, kSpaceBase);
    Rect row = take(state, h);
    if (w1 + gap + w2 <= row.w)
        return {{row.x, row.y, w1, h}, {row.x + w1 + gap, row.y, w2, h}};
    // Otherwise a second row is taken and each button is clipped to its own row's width, so
    // neither overflows a narrow card.
    Rect below = take(state, h);
    return {{row.x, row.y, std::min(w1, row.w), h}, {below.x, below.y, std::min(w2, below.w), h}};
}

// Builds a mask of request kinds for drawRequestStatus; the kind must be under 32 for the shift to
// fit.
constexpr uint32_t bit(uint8_t kind) { return uint32_t{1} << kind; }

// The label shown in the combo box, the mode kept in settings, and the value stored in the budget
// and sent to the account.
struct ThemeChoice {
    const char* label;
    ThemeMode mode;
    const char* value;
};
constexpr std::array<ThemeChoice, 3> themeChoices{
    {{"Follow System", themeSystem, "system"}, {"Light", themeLight, "light"}, {"Dark", themeDark, "dark"}}};
// The choices offered for app scale; index 2 (100%) is the fallback when the current scale matches
// none.
constexpr std::array<int32_t, 8> scalePercents{75, 90, 100, 110, 125, 150, 175, 200};

}  // namespace

// True while an account request is in flight; cards disable buttons that would send another.
bool accountBusy(const AppState& state) { return state.request.pending; }

void accountSpace(AppState& state, double amount) { addSpace(uiOf(state), dp(state, amount)); }

Rect accountRow(AppState& state, double h)
{
    UiContext& ui = uiOf(state);
    Rect r = nextLayoutRect(ui, h, 0);
    // Takes back the spacing the layout adds after each rect, so rows stack flush and the card's
    // gaps come only from accountSpace.
    currentLayout(ui).cursorY -= spacing(ui);
    return r;
}

void accountField(AppState& state, std::string_view label, std::string_view id, std::string& text,
    std::string_view placeholder, bool masked)
{
    UiContext& ui = uiOf(state);
    fieldLabel(state, label);
    textEdit(ui, widgetId(ui, id), text, take(state, rowHeight(ui)), {.placeholder = placeholder, .masked = masked});
    // A crash while a password is typed must not carry it.
    if (masked)
        setScrubTyped(id, liveText(ui, id, text));
}

bool accountButton(AppState& state, std::string_view id, std::string_view label, ButtonStyle style, double widthDp,
    bool disabled, std::string_view icon)
{
    // The button keeps the full row height but never more width than the row has.
    Rect row = take(state, rowHeight(uiOf(state)));
    double w = std::min(row.w, dp(state, widthDp));
    return button(state, id, label, {row.x, row.y, w, row.h}, {.style = style, .icon = icon, .disabled = disabled});
}

void accountParagraph(AppState& state, std::string_view text, double sizeDp, Color color)
{
    UiContext& ui = uiOf(state);
    double size = dp(state, sizeDp);
    // Wraps at the layout's current width; each wrapped line claims its own row of size ×
    // kParagraphLineFactor.
    for (const std::string& line : wrapText(ui, text, currentLayout(ui).w, size))
        drawText(state, line, take(state, size * kParagraphLineFactor), {.size = size, .color = color});
}

int32_t scaleChoiceFor(double uiScale)
{
    // Matches within 2 percentage points: a uiScale of 1.26 gives 126, within 2 of 125, so index
    // 4; 1.3 gives 130, which matches nothing, so index 2.
    for (size_t i = 0; i < scalePercents.size(); ++i)
        if (std::fabs(scalePercents[i] - uiScale * 100) <= 2)
            return int32_t(i);
    return 2;
}

void appearanceCard(AppState& state)
{
    UiContext& ui = uiOf(state);
    double top = beginAccountCard(state, "Appearance");
    fieldLabel(state, "Theme");
    // Stays -1 when the stored mode matches none of themeChoices; a pick is acted on only when an
    // index was chosen.
    int32_t selected = -1;
    std::vector<std::string> labels;
    for (size_t i = 0; i < themeChoices.size(); ++i) {
        labels.emplace_back(themeChoices[i].label);
        if (themeChoices[i].mode == state.settings.themeMode)
            selected = int32_t(i);
    }
    // On a new pick the order is: settings, the budget's preference, both saves, then the theme is
    // applied, and last the choice is synced to the account when signed in.
    if (comboBox(ui, widgetId(ui, "ac-theme"), selected, labels, take(state, rowHeight(ui))) && selected >= 0) {
        const ThemeChoice& choice = themeChoices[size_t(selected)];
        state.settings.themeMode = choice.mode;
        setThemePreference(*state.store, choice.value);
        saveBudget(state);
        saveSettings(state);
        applyTheme(state, true);
        if (isSignedIn(state))
            queueAccountRequest(state, akTheme, {.theme = choice.value});
    }
    space(state, kSpaceSmall);
    fieldLabel(state, "App scale");
    std::vector<std::string> scales;
    for (int32_t p : scalePercents)
        scales.push_back(std::to_string(p) + "%");
    int32_t scale = scaleChoiceFor(state.settings.uiScale);
    Rect row = take(state, rowHeight(ui));
    row.w = std::min(row.w, dp(state, kScaleFieldWDp));
    if (comboBox(ui, widgetId(ui, "ac-scale"), scale, scales, row) && scale >= 0) {
        // The index maps back through scalePercents: index 4 gives 125 / 100 = 1.25.
        state.settings.uiScale = scalePercents[size_t(scale)] / 100.0;
        saveSettings(state);
        // The new scale only shows after a redraw, so one is requested.
        state.redrawRequested = true;
    }
    endAccountCard(state, top);
}

std::string calendarFeedAddress(AppState& state)
{
    const std::string& token = state.store->budget->user.calendar_token;
    // An empty token means the feed is off, and the address is empty too.
    std::string url = token.empty() ? std::string() : calendarFeedUrl(serverBaseUrl(state.settings), token);
    // Anyone with the address reads the budget.
    setScrubCalendarFeed(token, url);
    return url;
}

void calendarSyncCard(AppState& state)
{
    UiContext& ui = uiOf(state);
    double top = beginAccountCard(state, "Calendar Sync");
    if (isSignedIn(state)) {
        std::string url = calendarFeedAddress(state);
        bool on = !url.empty();
        // A throwaway copy: a click never flips the feed here, it only starts the request or the
        // confirm below.
        bool ticked = on;
        bool offline = !state.online;
        if (checkField(state, on ? "Calendar feed on" : "Calendar feed off", ticked,
                {.disabled = accountBusy(state) || offline})) {
            // Turning on queues the token request at once; turning off goes through the
            // "calsync-off" confirm, since it breaks existing subscriptions.
            if (!on)
                queueAccountRequest(state, akCalendarToken, {});
            else
                showConfirm(state, "Turn off Calendar Sync",
                    "The feed address stops working, and calendars subscribed to it stop updating. Turn it off?",
                    "calsync-off", "Turn off", "Cancel", true);
        }
        // One status line serves both the on and the off request.
        drawRequestStatus(state, bit(akCalendarToken) | bit(akCalendarTokenOff));
        space(state, kSpaceSmall);
        if (!on) {
            accountParagraph(state,
                "Turn it on for a private address that Google Calendar, Apple Calendar and Outlook can subscribe to, "
                "so your transactions show in your calendar.",
                kParagraphTextDp, secondary(state));
        } else {
            accountParagraph(state,
                "Subscribe to your budget from any calendar app with this private address:", kParagraphTextDp,
                ui.theme.base[slotText]);
            space(state, kSpaceBase);
            Rect row = take(state, rowHeight(ui));
            double bw = dp(state, state.compact ? kCompactCopyButtonWDp : kCopyButtonWDp);
            // The field is disabled and edits a copy, so the address in the budget is never
            // changed through it.
            std::string shown = url;
            // The field leaves room for the copy button and a kSpaceBase gap on its right.
            textEdit(ui, widgetId(ui, "cs-url"), shown, {row.x, row.y, row.w - bw - dp(state, kSpaceBase), row.h},
                {.disabled = true, .selectAllOnClick = true});
            if (button(state, "cs-copy", "Copy", {row.x + row.w - bw, row.y, bw, row.h},
                    {.style = buttonPrimary, .icon = "copy"})) {
                if (state.window)
                    setClipboardText(*state.window, url);
                showSuccess(state, "Feed URL copied");
            }
            space(state, kSpaceRoomy);
            fieldLabel(state, "How to subscribe");
            static const std::array<std::pair<const char*, const char*>, 3> apps{{
                {"Google Calendar", "The + next to \"Other calendars\", then \"From URL\": paste the address."},
                {"Apple Calendar",
                    "File, then New Calendar Subscription (on an iPhone: Settings, Calendar, Accounts, Add Account, "
                    "Other, Add Subscribed Calendar)."},
                {"Outlook", "Add Calendar, then \"From Internet\": paste the address."},
            }};
            for (const auto& [name, steps] : apps) {
                accountParagraph(state, std::string(name) + ": " + steps, kAppStepTextDp, secondary(state));
                space(state, kAppStepGapDp);
            }
            space(state, kSpaceSmall);
            accountParagraph(state,
                "Anyone with this address can see your transactions, so keep it private. A new address stops the old "
                "one working.",
                kParagraphTextDp, secondary(state));
            space(state, kSpaceRoomy);
            // Disabled while a request is pending or offline; the "regen-token" confirm does the
            // actual change.
            if (accountButton(state, "cs-regen", "Generate New URL", buttonDanger, kNewUrlButtonWDp,
                    accountBusy(state) || offline))
                showConfirm(state, "Generate a new URL",
                    "Calendars subscribed to the old address stop updating. Generate a new feed URL?", "regen-token",
                    "Generate", "Cancel", false);
        }
    } else {
        accountParagraph(state,
            "A calendar feed that Google Calendar, Apple Calendar and Outlook can subscribe to comes with a free "
                + std::string(serviceLabel) + " account.",
            kParagraphTextDp, secondary(state));
    }
    space(state, kSpaceLarge);
    fieldLabel(state, "Calendar file");
    accountParagraph(state,
        "Save the next months of transactions as an .ics file to import into a calendar on this device (it does not "
        "update by itself).",
        kParagraphTextDp, secondary(state));
    space(state, kSpaceBase);
    // The dialog saves through exportCalendarFile, with .ics as its only filter and "quenmark.ics"
    // as the suggested name.
    if (accountButton(state, "cs-ics", "Save calendar file", buttonNormal, kSaveCalendarButtonWDp, false, "download"))
        openFileDialog(state, {"Save the calendar file", true, exportCalendarFile}, {".ics"}, "quenmark.ics");
    endAccountCard(state, top);
}

void importCard(AppState& state)
{
    UiContext& ui = uiOf(state);
    double top = beginAccountCard(state, "Import Transactions");
    accountParagraph(state,
        "Bring in transactions from a bank or financial export file (.ofx or .qfx, from Quicken and most banks). You "
        "review every line, with duplicates and recurring payments flagged, before anything is saved.",
        kParagraphTextDp, secondary(state));
    space(state, kSpaceRoomy);
    if (accountButton(state, "ac-import", "Import a file", buttonPrimary, kImportButtonWDp, false, "upload")) {
        // Clears an import that already finished, so the new file starts a fresh wizard.
        restartFinishedImport(state);
        openFileDialog(state, statementImport(), {".ofx", ".qfx"}, "");
    }
    ImportWizardState& wizard = importWizardState(state);
    // The resume link shows only while a review is left open.
    if (wizard.importStep == importReview) {
        space(state, kSpaceBase);
        Rect line = take(state, dp(state, kResumeLineDp));
        std::string text = "Continue reviewing " + shownText(wizard.importFileName, kShownLongNameChars);
        double size = dp(state, kResumeTextDp);
        // The line is narrowed to the text's measured width, so only the words themselves take the
        // click.
        line.w = std::min(line.w, measureText(state, text, size, TextFace::medium));
        drawText(state, text, line, {.size = size, .color = ui.theme.base[slotLink], .face = TextFace::medium});
        if (interact(ui, widgetId(ui, "ac-import-resume"), line, mouseLeft).clicked) {
            showPage(state, pageImport);
            // Resets the page's frame count on entering the import page.
            state.framesOnPage = 0;
        }
    }
    endAccountCard(state, top);
}

void ofxCard(AppState& state)
{
    double top = beginAccountCard(state, "Export to OFX");
    drawOfxExportSection(state);
    endAccountCard(state, top);
}

void deviceCard(AppState& state)
{
    double top = beginAccountCard(state, "This device");
    // The setting is toggled in place and saved only on the frame it changes.
    if (checkField(state, "Check for updates when the app starts", state.settings.checkUpdates))
        saveSettings(state);
    space(state, kSpaceTight);
    if (accountButton(
            state, "ac-checkupd", "Check for updates now", buttonNormal, kCheckUpdatesButtonWDp, false, "download"))
        checkForUpdates(state, false);
    space(state, kSpaceSmall);
    if (checkField(
            state, "Offer to send a crash report when the app does not close normally", state.settings.crashReports))
        saveSettings(state);
    space(state, kSpaceBase);
    // Shows the version and the folder the budget is kept in, the same for signed-in and
    // local-only users.
    accountParagraph(state, "Version " + appVersionText() + " \u00b7 The budget is kept in " + configDir(),
        kParagraphTextDp, secondary(state));
    if (isSignedIn(state)) {
        space(state, kSpaceRoomy);
        // Disabled while a sign-out is already under way; the "logout" confirm does the rest.
        if (accountButton(state, "ac-logout", "Log out", buttonNormal, kLogOutButtonWDp, state.signingOut, "logout"))
            showConfirm(state, "Log out",
                "Log out of " + shownText(state.session.email, kShownLongNameChars)
                    + "? The budget stays on this device until you sign in again.",
                "logout", "Log out", "Cancel", false);
    }
    endAccountCard(state, top);
}

void legalCard(AppState& state)
{
    UiContext& ui = uiOf(state);
    double top = beginAccountCard(state, "Terms and Privacy");
    accountParagraph(state,
        "The Terms of Use (the licence for the app) and the Privacy Policy: what is kept, where, and how to delete "
        "it.",
        kParagraphTextDp, ui.theme.base[slotText]);
    std::string accepted = legalAcceptedLabel(state);
    if (!accepted.empty()) {
        space(state, kSpaceTight);
        accountParagraph(state, accepted, kParagraphTextDp, secondary(state));
    }
    space(state, kSpaceRoomy);
    // Each button is as wide as its own label, so buttonPair decides from the measured labels
    // whether they fit on one row.
    auto [terms, privacy] = buttonPair(state, buttonWidth(state, "Terms of Use"), buttonWidth(state, "Privacy Policy"));
    if (button(state, "ac-terms", "Terms of Use", terms))
        openHelpAnchor(state, "terms");
    if (button(state, "ac-privacy", "Privacy Policy", privacy))
        openHelpAnchor(state, "privacy");
    endAccountCard(state, top);
}

void deleteAccountCard(AppState& state)
{
    AccountPageState& page = accountPageState(state);
    double top = beginAccountCard(state, "Delete Account");
    accountParagraph(state,
        "Warning: this cannot be undone. All your data on " + std::string(serviceLabel)
            + " will be permanently deleted.",
        kParagraphTextDp, secondary(state));
    space(state, kSpaceBase);
    accountField(state, "Type DELETE to confirm", "ac-delete", page.deleteConfirmation, "", false);
    space(state, kSpaceRoomy);
    // Reads the live text, so the button arms as soon as exactly "DELETE" is typed; a lowercase
    // "delete" keeps it disabled.
    bool armed = liveText(uiOf(state), "ac-delete", page.deleteConfirmation) == "DELETE";
    // Needs both no pending request and the typed word; the "delete-user" confirm is the last
    // step.
    if (accountButton(
            state, "ac-delete-btn", "Delete Account", buttonDanger, kDeleteButtonWDp, accountBusy(state) || !armed))
        showConfirm(state, "Delete your account",
            "Delete the account " + shownText(state.session.email, kShownLongNameChars) + " and everything in it on "
                + std::string(serviceLabel) + "? The account's budget on this device is removed too.",
            "delete-user", "Delete my account", "Cancel", true);
    drawRequestStatus(state, bit(akDeleteAccount));
    // Drawn in the danger style, unlike the other cards.
    endAccountCard(state, top, {.danger = true});
}

void yourAccountCard(AppState& state)
{
    double top = beginAccountCard(state, "Your account");
    accountParagraph(state,
        "This budget lives on this device only. A free " + std::string(serviceLabel)
            + " account keeps it safe, syncs it to your other devices and the web, and adds the calendar feed.",
        kParagraphTextDp, secondary(state));
    space(state, kSpaceRoomy);
    // Here the fixed dp widths are converted first, as buttonPair compares pixels with the row
    // width.
    auto [signIn, signUp] = buttonPair(state, dp(state, kSignInButtonWDp), dp(state, kSignUpButtonWDp));
    if (button(state, "ac-signin", "Sign in", signIn, {.style = buttonPrimary}))
        openWelcomePage(state, welcomeSignIn);
    if (button(state, "ac-signup", "Create a free account", signUp))
        openWelcomePage(state, welcomeSignUp);
    endAccountCard(state, top);
}

}  // namespace qm
