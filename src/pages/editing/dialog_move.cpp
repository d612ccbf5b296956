// Move transaction and Delete Recurring Transaction, which act on one
// occurrence through the one-occurrence edits.
#include "app/date_field.h"
#include "app/form_layout.h"
#include "app/navigation.h"
#include "app/theme_apply.h"
#include "pages/editing/editing.h"
#include "pages/editing/occurrence_edits.h"
#include "ui/layout.h"
#include "ui/spacing.h"
#include "ui/text_edit.h"

namespace qm {

namespace {

// Both dialogs start from the same size; beginEditDialog then fits them to their content.
constexpr double kMoveDialogWidthDp = 420;
constexpr double kMoveDialogHeightDp = 240;
constexpr double kRecurringDialogWidthDp = 420;
constexpr double kRecurringDialogHeightDp = 240;

}  // namespace

void openMoveTransaction(AppState& state, const OccurrenceRef& ref)
{
    // The occurrence as the calendar shows it now, so that the move acts on
    // the adjustment that carries it.
    std::optional<LedgerEntry> found = findSelectedOccurrence(state, ref);
    // An occurrence the calendar no longer shows opens nothing.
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
    // Refusals are marked before the date field draws; when the field holds text it refused, the
    // Move click is dropped and the window stays open.
    const RefusalMark refusals = markRefusals(ui);
    dialogHeadline(state, d.description, " \u00b7 now on " + shortDate(d.occurrence.date));
    addSpace(ui, dp(state, kSpaceBase));
    fieldLabel(state, "New date");
    dateField(state, "move-date", d.newDate, nextLayoutRect(ui, rowHeight(ui), 0));
    bool move = dialogFooter(state, d.window, "move-cancel", "move-ok", "Move");
    endEditDialog(state);
    if (!move || holdsRefusedText(ui, refusals))
        return;
    // The window closes before the move runs, whatever its outcome.
    d.window.open = false;
    // Moving onto its own day changes nothing and says nothing.
    int32_t before = state.store->change_count;
    moveOccurrence(state, d.occurrence, d.newDate);
    // Only a move that changed the store sends the calendar to the new day.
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
    // The first answer deletes only this occurrence; the second deletes the whole transaction by
    // its id.
    const OccurrenceRef ref = editDialogs(state).recurringDelete.occurrence;
    if (answer == OccurrenceAnswer::first)
        deleteOneOccurrence(state, ref);
    else if (answer == OccurrenceAnswer::second)
        deleteWholeTransaction(state, ref.transactionId);
    // Cancel closes the window just as the two answers do; only none leaves it open for the next
    // frame.
    if (answer != OccurrenceAnswer::none)
        window.open = false;
}

}  // namespace qm
