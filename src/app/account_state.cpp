/*
 * Keeps the account parts of the shell's state: the session token decides whether a user is signed
 * in, one request slot holds the next call to the service, and its passwords, code and names are
 * handed to the scrubber. It also writes the sync status sentences, resets the welcome form and
 * moves to the welcome page, fills the confirmation box, and names the budget's owner. Each
 * function that changes state sets redrawRequested so that the next frame shows the change. The
 * owner's label and initials read the store's user first and fall back to the session's email.
 */
#include "app/account_state.h"

#include "app/paths.h"
#include "app/scrub.h"
#include "core/ascii.h"
#include "core/utf8.h"
#include "ui/hit_test.h"

#include <optional>
#include <string_view>
#include <utility>

namespace qm {

namespace {

// The first character, with an ASCII letter upper-cased; other characters
// are kept as they are (case rules beyond ASCII are not ours to guess).
std::string initial(std::string_view text)
{
    // Empty text gives an empty initial, so the caller's concatenation adds nothing.
    if (text.empty())
        return {};
    // The whole first UTF-8 character is copied, however many bytes it has; only a one-byte result
    // can be an ASCII letter to upper-case.
    Utf8Step step = decodeUtf8(text, 0);
    std::string out(text.substr(0, step.length));
    if (out.size() == 1 && out[0] >= 'a' && out[0] <= 'z')
        out[0] = char(out[0] - 'a' + 'A');
    return out;
}

}  // namespace

bool isSignedIn(const AppState& state) { return !state.session.token.empty(); }

void queueAccountRequest(AppState& state, AccountRequestKind kind, AccountFields fields)
{
    AccountRequest& request = state.request;
    request.pending = true;
    request.sent = false;
    request.kind = kind;
    // The serial grows with each call, so a replacing request never shares the number of the one
    // it replaced.
    ++request.serial;
    request.fields = std::move(fields);
    state.redrawRequested = true;
    // A password or code on its way to the service must not reach a crash
    // report, nor the names a sign-up or a profile sends.
    std::vector<std::string> passwords, names;
    // Pointers to members walk the four secret fields; only those that are set are collected.
    for (auto member : {&AccountFields::current_password, &AccountFields::new_password, &AccountFields::password,
             &AccountFields::code})
        if (const std::optional<std::string>& value = request.fields.*member)
            passwords.push_back(*value);
    for (auto member : {&AccountFields::first_name, &AccountFields::last_name})
        if (const std::optional<std::string>& value = request.fields.*member)
            names.emplace_back(trimAsciiBlanks(*value));
    // A request with no secrets or no names makes no call to the scrubber.
    if (!passwords.empty())
        setScrubPasswords(std::move(passwords));
    if (!names.empty())
        setScrubNames(std::move(names));
}

void requestSyncAndRedraw(AppState& state)
{
    state.syncNowRequested = true;
    state.redrawRequested = true;
}

std::string syncStatusText(const AppState& state)
{
    const std::string host = serviceInUse(state.settings);
    // A sign-out under way is reported before any sync state is looked at.
    if (state.signingOut)
        return "Logging out once " + host + " has answered the sync under way: what it took is never sent twice.";
    switch (state.syncState) {
    case syncLocalOnly:
        return "The budget is kept on this device only. Sign in to keep it on " + host + " and on your other devices.";
    case syncIdle: {
        // The leading space lets the kept-out sentence join the one before it.
        const std::string keptOut = state.syncKeptOut.empty() ? "" : " " + state.syncKeptOut;
        if (state.hasUnsentChanges)
            return "Changes made here are sent when there is a connection." + keptOut + " Click to sync now.";
        return "Up to date with " + host + "." + keptOut + " Click to sync now.";
    }
    case syncBusy:
        return "Talking to " + host + "\u2026";
    case syncOffline:
        return "No connection: the budget works on this device and syncs when the connection is back.";
    case syncFailed: {
        // Most failure texts are sentences of their own: one full stop ends them.
        std::string_view error = state.lastSyncError;
        // Every trailing full stop is cut: "Timed out." and "Timed out..." both become "The last
        // sync failed: Timed out. Click to try again."
        while (!error.empty() && error.back() == '.')
            error.remove_suffix(1);
        return "The last sync failed: " + std::string(error) + ". Click to try again.";
    }
    case syncUnverified:
        return "Verify your email address (see Account) to sync with " + host + ".";
    }
    // Reached only for a value outside the enum.
    return {};
}

void setWelcomeMode(AppState& state, WelcomeMode mode, bool keepEmail)
{
    WelcomeForm form;
    form.mode = mode;
    if (keepEmail)
        form.email = welcomeForm(state).email;
    switch (mode) {
    case welcomeSignIn:
        // Sign-in focuses the password when the email is already filled in.
        form.focusRequest = form.email.empty() ? welcomeFieldEmail : welcomeFieldPassword;
        break;
    case welcomeSignUp:
        form.focusRequest = welcomeFieldFirstName;
        break;
    case welcomeReset:
        form.focusRequest = welcomeFieldEmail;
        break;
    case welcomeCode:
        form.focusRequest = welcomeFieldCode;
        break;
    case welcomeStart:
    case welcomeVerify:
        break;
    }
    welcomeForm(state) = std::move(form);
    state.redrawRequested = true;
}

void openWelcomePage(AppState& state, WelcomeMode mode)
{
    // A signed-in but unverified user gets the verify form with the session's email, whatever mode
    // was asked for.
    if (!isSignedIn(state) || state.store->budget->user.is_verified) {
        setWelcomeMode(state, mode, false);
    } else {
        WelcomeForm form;
        form.mode = welcomeVerify;
        form.email = state.session.email;
        welcomeForm(state) = std::move(form);
    }
    // Help, account and welcome never become the page to return to, so going back leaves all
    // three.
    if (state.page != pageHelp && state.page != pageAccount && state.page != pageWelcome)
        state.previousPage = state.page;
    state.page = pageWelcome;
    state.framesOnPage = 0;
    closePopup(*state.ui);
    state.redrawRequested = true;
}

void showConfirm(AppState& state, const std::string& title, const std::string& message, const std::string& actionId,
    const std::string& confirmLabel, const std::string& cancelLabel, bool danger)
{
    state.confirm.title = title;
    state.confirm.message = message;
    state.confirm.action = actionId;
    state.confirm.confirmLabel = confirmLabel;
    state.confirm.cancelLabel = cancelLabel;
    state.confirm.danger = danger;
    state.confirm.window->open = true;
    state.redrawRequested = true;
}

std::string budgetOwnerLabel(const AppState& state)
{
    const User& user = state.store->budget->user;
    // First " Ann " and last "Lee" give "Ann Lee"; a last name alone gives "Lee".
    std::string name(trimAsciiBlanks(user.first_name));
    std::string last(trimAsciiBlanks(user.last_name));
    if (!last.empty())
        name = name.empty() ? last : name + " " + last;
    if (!name.empty())
        return name;
    if (!state.session.email.empty())
        return state.session.email;
    return "Local budget";
}

std::string userInitials(const AppState& state)
{
    const User& user = state.store->budget->user;
    // First "ann" and last "lee" give "AL"; with both blank, the email's first character is used,
    // then "Q".
    std::string out = initial(trimAsciiBlanks(user.first_name)) + initial(trimAsciiBlanks(user.last_name));
    if (out.empty())
        out = initial(state.session.email);
    return out.empty() ? "Q" : out;
}

}  // namespace qm
