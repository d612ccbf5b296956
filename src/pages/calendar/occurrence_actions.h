#pragma once
// The actions every calendar layout offers on one dated occurrence beyond
// the edits it shares with the dialogs (pages/editing/occurrence_edits.h):
// paste the calendar clipboard, cut or copy it, and ask to delete it. Each
// reports with a toast; a stale reference does nothing.
#include "app/app_state.h"
#include "model/ledger.h"

namespace qm {

void pasteOnDay(AppState& state, Date day);
void cutOccurrence(AppState& state, const OccurrenceRef& ref);
void copyOccurrence(AppState& state, const OccurrenceRef& ref);
// Opens Delete Recurring for a recurring transaction, else the "delete-tx"
// confirmation for its transaction.
void confirmDeleteTransaction(AppState& state, const OccurrenceRef& ref);

}  // namespace qm
