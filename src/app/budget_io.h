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

#include "app/acting_key.h"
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
// Shows the success toasts of the edits whose saves have landed, and
// toasts a failed save of the saver's in place of those of the edits it
// held, marking its changes unsaved again, so that the next save writes
// them.
void pollSaves(AppState& state);

// What an edit says once it is made and its save has landed, made before
// the edit: the toast's words, and room for it among the toasts, so that
// nothing after the edit needs memory to say it.
struct EditToast {
    EditToast(AppState& state, std::string text);
    Toast toast;
};

// The end of an edit the user asked for: when it went through (done), the
// budget is saved, and the toast shows once that save has landed (at once
// for a save written before this returns); a save that fails, or finds no
// memory to begin, says its failure alone. Takes no memory once the save
// has begun. Gives done back, so that a caller goes on only after a change.
bool applyEdit(AppState& state, bool done, EditToast& toast);
// The same for a validated edit. error, which the form that asked for the
// edit shows, gets the refusal's message, or "" when the edit went through.
bool applyEdit(AppState& state, const EditResult& result, std::string& error, EditToast& toast);

// The toast of a dropped edit, when there is memory for it.
void sayEditDropped(AppState& state, std::string_view dropped) noexcept;
// Makes an edit the user asked for (`edit`, giving the edit's answer). The
// edits are whole or not at all when memory runs out (model/whole_edit.h):
// then nothing changed, and the error toast says what was not done, as in
// "Not enough memory: the transaction was not added" for `dropped` "the
// transaction was not added". Gives the answer, or none for a dropped edit.
// A key's command (app/acting_key.h) has its key taken as soon as its edit
// is answered; one whose edit found no memory is not said dropped: the frame
// is, and its key, kept, runs the edit again in the next.
template <class Edit>
auto tryEdit(AppState& state, std::string_view dropped, Edit&& edit) -> std::optional<decltype(edit())>
{
    std::optional<decltype(edit())> answer;
    try {
        answer.emplace(std::forward<Edit>(edit)());
    } catch (const std::bad_alloc&) {
        if (keyActing(state))
            throw;
        sayEditDropped(state, dropped);
        return std::nullopt;
    }
    takeActingKey(state);
    return answer;
}

void showToast(AppState& state, const std::string& text, ToastKind kind, double seconds);
void showSuccess(AppState& state, const std::string& text);
void showError(AppState& state, const std::string& text);

// Opens the message box with that title and text.
void showMessage(AppState& state, const std::string& title, const std::string& text);

}  // namespace qm
