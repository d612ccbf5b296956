#include "pages/calendar/occurrence_actions.h"

#include "app/budget_io.h"
#include "app/navigation.h"
#include "pages/calendar/calendar_state.h"
#include "pages/editing/editing.h"
#include "pages/editing/occurrence_edits.h"

namespace qm {

namespace {

constexpr double kClipboardToastSeconds = 4.0;

}  // namespace

void pasteOnDay(AppState& state, Date day)
{
    CalendarPageState& cal = calendarState(state);
    if (cal.clipboardMode == clipCopy) {
        duplicateOccurrence(state, occurrenceKey(cal.clipboard), day);
        return;
    }
    if (cal.clipboardMode != clipCut)
        return;
    // The cut item may have moved, been deleted or split off since it was
    // cut: look for it where it was, over every account.
    OccurrenceRef cut{cal.clipboard.transaction.id, cal.clipboard.adjustmentId, cal.clipboardDate, true};
    std::optional<LedgerEntry> found = findOccurrenceIn(state, cut, 0);
    cal.clipboardMode = clipEmpty;
    state.redrawRequested = true;
    if (found)
        moveOccurrence(state, occurrenceKey(*found), day);
}

namespace {

void takeToClipboard(AppState& state, const OccurrenceRef& ref, ClipboardMode mode)
{
    std::optional<LedgerEntry> found = findSelectedOccurrence(state, ref);
    if (!found)
        return;
    CalendarPageState& cal = calendarState(state);
    cal.clipboard = copyEntry(*found);
    cal.clipboardMode = mode;
    cal.clipboardDate = found->date;
    showToast(state, mode == clipCut ? "Cut \u2014 pick a day and paste" : "Copied \u2014 pick a day and paste",
        toastInfo, kClipboardToastSeconds);
}

}  // namespace

void cutOccurrence(AppState& state, const OccurrenceRef& ref) { takeToClipboard(state, ref, clipCut); }

void copyOccurrence(AppState& state, const OccurrenceRef& ref) { takeToClipboard(state, ref, clipCopy); }

void confirmDeleteTransaction(AppState& state, const OccurrenceRef& ref)
{
    std::optional<LedgerEntry> found = findSelectedOccurrence(state, ref);
    if (found)
        askToDeleteTransaction(state, occurrenceKey(*found), found->transaction->is_recurring);
}

}  // namespace qm
