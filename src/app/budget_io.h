#pragma once
// Opening and saving the one open budget, and the toasts that report what
// happened. A budget whose files cannot be read never locks the user out
// and is never overwritten: it is replaced by an empty stand-in that is
// never written, and the user is told so.
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "app/app_state.h"
#include "model/edits.h"

namespace qm {

inline constexpr double kSuccessToastSeconds = 4.0;
inline constexpr double kErrorToastSeconds = 6.0;

// Makes the budget with that id ("local" or a user id) the open one, resets
// the calendar to today and applies the profile's theme.
void openBudget(AppState& state, const std::string& id);
// Reads and seeds the budget in the folder without touching any state, so
// it may run off the UI thread; a failure is kept, not raised.
BudgetRead readBudget(const std::string& folder);
// openBudget with the budget already read: a refused one is replaced by the
// stand-in and its message box opens.
void installBudget(AppState& state, const std::string& id, BudgetRead read);

// Writes the open store when it holds changes not yet on disk; a failure
// becomes an error toast, never a raise. A budget that was refused at
// opening is never written and toasts nothing: its message box said so.
// With a store saver the writing happens on its thread and a failure is
// toasted by pollSaves.
void saveBudget(AppState& state);
// The same, written before it returns (after any save still under way), also
// giving the failure's text (for a refused budget, only when changes were
// made since, and without a toast).
std::optional<std::string> trySaveBudget(AppState& state);
// Toasts a failed save of the saver's, in place of the success toasts of
// the edits it held, and marks its changes unsaved again, so that the next
// save writes them.
void pollSaves(AppState& state);

// The end of an edit the user asked for: when it went through (done), the
// budget is saved and the toast says what changed; a save that fails says
// its failure alone, the toast withdrawn. Gives done back, so that a caller
// goes on only after a change.
bool applyEdit(AppState& state, bool done, const std::string& toast);
// The same for a validated edit. error, which the form that asked for the
// edit shows, gets the refusal's message, or "" when the edit went through.
bool applyEdit(AppState& state, const EditResult& result, std::string& error, const std::string& toast);

// The toast of a dropped edit, when there is memory for it.
void sayEditDropped(AppState& state, std::string_view dropped) noexcept;
// Makes an edit the user asked for (`edit`, giving the edit's answer). The
// edits are whole or not at all when memory runs out (model/whole_edit.h):
// then nothing changed, and the error toast says what was not done, as in
// "Not enough memory: the transaction was not added" for `dropped` "the
// transaction was not added". Gives the answer, or none for a dropped edit.
template <class Edit>
auto tryEdit(AppState& state, std::string_view dropped, Edit&& edit) -> std::optional<decltype(edit())>
{
    try {
        return std::forward<Edit>(edit)();
    } catch (const std::bad_alloc&) {
        sayEditDropped(state, dropped);
        return std::nullopt;
    }
}

void showToast(AppState& state, const std::string& text, ToastKind kind, double seconds);
void showSuccess(AppState& state, const std::string& text);
void showError(AppState& state, const std::string& text);

// Opens the message box with that title and text.
void showMessage(AppState& state, const std::string& title, const std::string& text);

}  // namespace qm
