// Move transaction, Delete Recurring Transaction and the prompt about a
// budget kept on this device. The first two act on one occurrence through
// the calendar's occurrence actions; the prompt hands its choice to the
// sync code through the page table.
#include <exception>

#include "app/app_text.h"
#include "app/budget_io.h"
#include "app/date_field.h"
#include "app/form_layout.h"
#include "app/navigation.h"
#include "app/page_table.h"
#include "app/styled_buttons.h"
#include "app/theme_apply.h"
#include "pages/editing/editing.h"
#include "pages/editing/occurrence_edits.h"
#include "ui/label.h"
#include "ui/layout.h"
#include "ui/spacing.h"
#include "ui/text_edit.h"

namespace qm {

namespace {

constexpr double kMoveDialogWidthDp = 420;
constexpr double kMoveDialogHeightDp = 240;
constexpr double kRecurringDialogWidthDp = 420;
constexpr double kRecurringDialogHeightDp = 240;
constexpr double kMergeDialogWidthDp = 440;
constexpr double kMergeDialogHeightDp = 284;

std::string counted(int32_t n, const char* noun) { return std::to_string(n) + " " + noun + (n == 1 ? "" : "s"); }

// Runs one of the sync code's answers to the prompt: true when it was done.
// A failure it raises is reported here and counts as not done, so that the
// prompt stays and nothing is lost.
bool deviceBudgetStep(AppState& state, const char* what, const std::function<bool()>& step)
{
    try {
        return step();
    } catch (const std::exception& e) {
        showError(state, std::string("Could not ") + what + " the budget on this device: " + e.what());
    }
    return false;
}

}  // namespace

std::string mergeSummary(int32_t transactions, int32_t balances)
{
    std::string text = counted(transactions, "transaction");
    if (balances > 0)
        text += " and " + counted(balances, "balance");
    return text;
}

void openMoveTransaction(AppState& state, const OccurrenceRef& ref)
{
    // The occurrence as the calendar shows it now, so that the move acts on
    // the adjustment that carries it.
    std::optional<LedgerEntry> found = findSelectedOccurrence(state, ref);
    if (!found)
        return;
    MoveDialogState& d = editDialogs(state).move;
    d.occurrence = occurrenceKey(*found);
    d.newDate = found->date;
    d.description = found->transaction->description;
    d.window.focusOnOpen.clear();
    d.window.open = true;
    state.redrawRequested = true;
}

void drawMoveDialog(AppState& state)
{
    MoveDialogState& d = editDialogs(state).move;
    if (!beginEditDialog(state, "moveform", "Move transaction", d.window, kMoveDialogWidthDp, kMoveDialogHeightDp))
        return;
    UiContext& ui = *state.ui;
    const RefusalMark refusals = markRefusals(ui);
    dialogHeadline(state, d.description, " \u00b7 now on " + shortDate(d.occurrence.date));
    addSpace(ui, dp(state, kSpaceBase));
    fieldLabel(state, "New date");
    dateField(state, "move-date", d.newDate, nextLayoutRect(ui, rowHeight(ui), 0));
    bool move = dialogFooter(state, d.window, "move-cancel", "move-ok", "Move");
    endEditDialog(state);
    if (!move || holdsRefusedText(ui, refusals))
        return;
    d.window.open = false;
    // Moving onto its own day changes nothing and says nothing.
    int32_t before = state.store->change_count;
    moveOccurrence(state, d.occurrence, d.newDate);
    if (state.store->change_count != before)
        selectDate(state, d.newDate.year, d.newDate.month, d.newDate.day);
}

void drawDeleteRecurringDialog(AppState& state)
{
    WindowState& window = editDialogs(state).recurringDelete.window;
    if (!beginEditDialog(state, "recurask", "Delete Recurring Transaction", window, kRecurringDialogWidthDp,
            kRecurringDialogHeightDp))
        return;
    OccurrenceAnswer answer = askWhichOccurrences(state,
        {.text = "How would you like to delete this recurring transaction?",
            .style = buttonDanger,
            .firstId = "ra-one",
            .firstLabel = "Delete This Occurrence",
            .secondId = "ra-all",
            .secondLabel = "Delete All Occurrences",
            .cancelId = "ra-cancel"});
    endEditDialog(state);
    const OccurrenceRef ref = editDialogs(state).recurringDelete.occurrence;
    if (answer == OccurrenceAnswer::first)
        deleteOneOccurrence(state, ref);
    else if (answer == OccurrenceAnswer::second)
        deleteWholeTransaction(state, ref.transactionId);
    if (answer != OccurrenceAnswer::none)
        window.open = false;
}

void drawMergeDeviceBudgetDialog(AppState& state)
{
    WindowState& window = *state.merge.window;
    if (!beginEditDialog(state, "mergeask", "Budget on this device", window, kMergeDialogWidthDp, kMergeDialogHeightDp))
        return;
    UiContext& ui = *state.ui;
    wrappedLabel(ui,
        "This device has a budget made before you signed in: "
            + mergeSummary(state.merge.transactions, state.merge.adjustments)
            + ". Add it to the budget in your account, or remove it from this device and keep only the account's "
              "budget?",
        0, 0);
    addSpace(ui, dp(state, kSpaceLarge));
    if (!state.merge.doing.empty()) {
        // A merge under way takes no other answer; the prompt says what it
        // does until it closes itself.
        drawText(state, state.merge.doing, nextLayoutRect(ui, rowHeight(ui), 0),
            {.size = fontSize(ui), .color = ui.theme.base[slotTextSecondary], .face = TextFace::medium});
        endEditDialog(state);
        return;
    }
    bool merge = flowButton(state, "ma-merge", "Merge into my account", {.style = buttonPrimary});
    addSpace(ui, dp(state, kSpaceSmall));
    bool remove = flowButton(state, "ma-remove", "Remove it from this device", {.style = buttonDanger});
    addSpace(ui, dp(state, kSpaceSmall));
    if (flowButton(state, "ma-later", "Decide later", {.style = buttonQuiet}))
        window.open = false;
    endEditDialog(state);
    const PageTable& pages = pageTable();
    if (merge && pages.mergeDeviceBudget
        && deviceBudgetStep(state, "merge", [&] { return pages.mergeDeviceBudget(state); }))
        window.open = false;
    if (remove && pages.removeDeviceBudget && deviceBudgetStep(state, "remove", [&] {
            pages.removeDeviceBudget(state);
            return true;
        }))
        window.open = false;
}

}  // namespace qm
