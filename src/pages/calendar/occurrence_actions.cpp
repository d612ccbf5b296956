#include "pages/calendar/occurrence_actions.h"

#include "app/budget_io.h"
#include "app/navigation.h"
#include "app/toasts.h"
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
    // Let go of once the paste has acted, not before: a paste that ran out
    // of memory before its move keeps the item to paste again.
    if (found)
        moveOccurrence(state, occurrenceKey(*found), day);
    cal.clipboardMode = clipEmpty;
    state.redrawRequested = true;
}

namespace {

// Whole or not at all: everything that takes memory, the toast's words and
// room included, comes before the clipboard changes.
void takeToClipboard(AppState& state, const OccurrenceRef& ref, ClipboardMode mode)
{
    std::optional<LedgerEntry> found = findSelectedOccurrence(state, ref);
    if (!found)
        return;
    CalendarPageState& cal = calendarState(state);
    ClipboardEntry entry = copyEntry(*found);
    Toast toast{mode == clipCut ? "Cut \u2014 pick a day and paste" : "Copied \u2014 pick a day and paste", toastInfo,
        toastClock() + kClipboardToastSeconds};
    state.toasts.reserve(state.toasts.size() + 1);
    cal.clipboard = std::move(entry);
    cal.clipboardMode = mode;
    cal.clipboardDate = found->date;
    state.toasts.push_back(std::move(toast));
    state.redrawRequested = true;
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
