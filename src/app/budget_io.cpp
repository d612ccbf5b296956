#include "app/budget_io.h"
#include "app/toasts.h"

#include <new>
#include <vector>

#include "app/address_limit.h"
#include "app/navigation.h"
#include "app/page_table.h"
#include "app/paths.h"
#include "app/theme_apply.h"
#include "core/failure_reason.h"
#include "core/memory_reserve.h"
#include "model/store.h"
#include "model/store_saver.h"

namespace qm {

namespace {

// An empty budget in place of one that could not be read. Its folder is
// empty, which saveBudget takes as "never write".
LocalStorePtr standInStore()
{
    LocalStorePtr store = newLocalStore("");
    store->budget = newBudget();
    return store;
}

// What the box says about a budget that was refused: which file, in which
// folder, and what the user can do about it.
std::string refusalText(const std::string& folder, const std::exception& e)
{
    const char* unsaved = " Changes made now are not saved.";
    if (dynamic_cast<const std::bad_alloc*>(&e))
        return "There was not enough memory to open the budget in " + folder + ". Its files were left unchanged."
            + unsaved + " Close other programs, then start Quenmark again to open it.";
    if (const auto* newer = dynamic_cast<const NewerBudgetError*>(&e))
        return "This budget was written by a newer version of Quenmark (" + newer->file + ": " + newer->reason
            + "). Update Quenmark to open it; its files were left unchanged." + unsaved;
    std::string what;
    std::string file = "its files";
    if (const auto* shape = dynamic_cast<const StoreShapeError*>(&e)) {
        what = shape->file + " in " + folder + " is damaged: " + shape->reason + ".";
        file = "a copy of " + shape->file;
    } else {
        what = "The budget in " + folder + " could not be read: " + e.what() + ".";
        file = "a copy of its files";
    }
    return what + " Its files were left unchanged." + unsaved
        + " To start a new budget, quit Quenmark and move the folder aside; to keep this one, put back " + file + ".";
}

}  // namespace

BudgetRead readBudget(const std::string& folder)
{
    BudgetRead read;
    try {
        if (!budgetFitsAddressLimit(folder))
            throw std::bad_alloc();
        read.store = openStore(folder);
        seedStore(*read.store);
    } catch (...) {
        read.store = nullptr;
        read.failure = std::current_exception();
    }
    return read;
}

void openBudget(AppState& state, const std::string& id)
{
    // The folder is read only once every save handed over is in it.
    if (state.storeSaver)
        waitForSaves(*state.storeSaver);
    installBudget(state, id, readBudget(budgetFolder(id)));
}

void installBudget(AppState& state, const std::string& id, BudgetRead read)
{
    if (state.storeSaver) {
        waitForSaves(*state.storeSaver);
        pollSaves(state);
    }
    state.budgetId = id;
    std::string folder = budgetFolder(id);
    state.budgetReadFailure.clear();
    if (read.failure) {
        // Memory that ran out while the budget was read is a refusal like
        // any other: the program goes on, and the files stay as they are.
        try {
            std::rethrow_exception(read.failure);
        } catch (const std::exception& e) {
            state.store = standInStore();
            state.budgetReadFailure =
                dynamic_cast<const std::bad_alloc*>(&e) ? "there was not enough memory to open it" : e.what();
            showMessage(state, "The budget could not be opened", refusalText(folder, e));
        }
    } else {
        state.store = std::move(read.store);
    }
    state.settings.lastBudget = id;
    writeSettings(state.settings);

    state.selectedOccurrence = {};
    state.focusedDay = state.todayDate;
    state.focusedDayValid = true;
    state.shownMonth = {state.todayDate.year, state.todayDate.month};
    state.selectedDate = state.todayDate;
    state.redrawRequested = true;

    applyProfileTheme(state);

    state.syncState = state.session.token.empty() ? syncLocalOnly : syncIdle;
    state.hasUnsentChanges = !state.store->journal.empty();
    runBudgetOpenedHooks(state);
    state.redrawRequested = true;
}

namespace {

// What a save after an edit came to so far: the saver's ticket for it, or a
// failure already (said, or noted for pollSaves to say).
struct EditSave {
    SaveTicket ticket = 0;
    bool failed = false;
};

EditSave saveAfterEdit(AppState& state)
{
    LocalStore& store = *state.store;
    if (!state.storeSaver || !state.budgetReadFailure.empty() || store.folder.empty() || !store.dirty) {
        std::optional<std::string> failure = trySaveBudget(state);
        // A refused budget's box said once that its changes stay unsaved.
        return {0, failure && state.budgetReadFailure.empty()};
    }
    const SaveTicket ticket = saveStoreLater(*state.storeSaver, state.store);
    state.hasUnsentChanges = !store.journal.empty();
    state.redrawRequested = true;
    return {ticket, saveState(*state.storeSaver, ticket) == SaveState::failed};
}

// The success toasts waiting for their saves: those whose saves landed
// show from now, those whose saves failed go, the failure said in their
// place. Takes no memory.
void settleEditToasts(AppState& state)
{
    if (!state.storeSaver)
        return;
    const StoreSaver& saver = *state.storeSaver;
    std::erase_if(state.toasts,
        [&](const Toast& t) { return t.savedBy != 0 && saveState(saver, t.savedBy) == SaveState::failed; });
    for (Toast& t : state.toasts)
        if (t.savedBy != 0 && saveState(saver, t.savedBy) == SaveState::saved) {
            t.savedBy = 0;
            t.expiry = toastClock() + kSuccessToastSeconds;
            state.redrawRequested = true;
        }
}

// Says a failure for memory on what the failure gave back of the memory
// held aside: holding it again first would take exactly that, and the
// message would be lost while memory stays short. Then held again, for the
// next failure of this frame.
template <class Words>
void sayOnReserve(AppState& state, Words&& words) noexcept
{
    try {
        showError(state, words());
    } catch (const std::bad_alloc&) {
        // Nothing to say it with.
    }
    holdMemoryAside();
}

}  // namespace

void saveBudget(AppState& state) { saveAfterEdit(state); }

void pollSaves(AppState& state)
{
    if (!state.storeSaver)
        return;
    StoreSaver& saver = *state.storeSaver;
    pollSaver(saver);
    settleEditToasts(state);
    const std::optional<SaveFailure>& failure = saveFailure(saver);
    if (!failure)
        return;
    if (state.store && state.store->folder == failure->folder)
        state.store->dirty = true;
    // Taken only once said: without memory to say it, it is said at the
    // next poll.
    showError(state, "Could not save the budget: " + failure->message);
    takeSaveFailure(saver);
}

std::optional<std::string> trySaveBudget(AppState& state)
{
    if (state.storeSaver) {
        waitForSaves(*state.storeSaver);
        // A failed save is written again below; its toast would only repeat.
        if (std::optional<SaveFailure> failed = takeSaveFailure(*state.storeSaver))
            if (state.store && state.store->folder == failed->folder)
                state.store->dirty = true;
        settleEditToasts(state);
    }
    std::optional<std::string> failure;
    if (!state.budgetReadFailure.empty()) {
        // The box said so when the budget was refused; a toast at every save
        // would only repeat it. Only changes made since are worth a word.
        if (state.store->dirty)
            failure = state.budgetReadFailure;
        return failure;
    }
    if (state.store->folder.empty()) {
        failure = std::string("the budget has no folder");
    } else if (state.store->dirty) {
        // An unchanged budget is never rewritten: a start or a close that
        // changed nothing leaves its files as they were.
        try {
            saveStore(*state.store);
        } catch (const std::bad_alloc&) {
            throw;
        } catch (const std::exception& e) {
            failure = e.what();
        }
    }
    if (failure)
        showError(state, "Could not save the budget: " + *failure);
    state.hasUnsentChanges = !state.store->journal.empty();
    state.redrawRequested = true;
    return failure;
}

EditToast::EditToast(AppState& state, std::string text)
    : toast{std::move(text), toastSuccess}
{
    state.toasts.reserve(state.toasts.size() + 1);
}

bool applyEdit(AppState& state, bool done, EditToast& said)
{
    if (!done)
        return false;
    EditSave saved;
    try {
        saved = saveAfterEdit(state);
    } catch (const std::bad_alloc& e) {
        // Not even the memory to begin the save or to note its failure: the
        // budget stays unsaved, for the next save, and is said so alone.
        sayOnReserve(state, [&] { return "Could not save the budget: " + failureReason(e); });
        return true;
    }
    // A failed save's toast says the failure alone.
    if (saved.failed)
        return true;
    // Into the room held before the edit: no failure was said since.
    Toast& toast = said.toast;
    toast.savedBy = saved.ticket;
    toast.expiry = toastClock() + kSuccessToastSeconds;
    state.toasts.push_back(std::move(toast));
    state.redrawRequested = true;
    return true;
}

bool applyEdit(AppState& state, const EditResult& result, std::string& error, EditToast& toast)
{
    error = result.error;
    return applyEdit(state, result.ok, toast);
}

void sayEditDropped(AppState& state, std::string_view dropped) noexcept
{
    // Then held again with the edit undone.
    sayOnReserve(state, [&] { return "Not enough memory: " + std::string(dropped); });
}

void showToast(AppState& state, const std::string& text, ToastKind kind, double seconds)
{
    state.toasts.push_back({text, kind, toastClock() + seconds});
    state.redrawRequested = true;
}

void showSuccess(AppState& state, const std::string& text)
{
    showToast(state, text, toastSuccess, kSuccessToastSeconds);
}

void showError(AppState& state, const std::string& text) { showToast(state, text, toastError, kErrorToastSeconds); }

void showMessage(AppState& state, const std::string& title, const std::string& text)
{
    state.message.title = title;
    state.message.text = text;
    state.message.window->open = true;
    state.redrawRequested = true;
}

}  // namespace qm
