#pragma once
// The budget planned on this device before signing in ("local"), once an
// account is open: counting what it holds for the prompt, merging it into
// the account's budget, or removing it. Main thread only; a merge runs
// beside the window.
#include "app/app_state.h"
#include "model/store_sync.h"

#include <string_view>
#include <vector>

namespace qm {

// Counts the device budget's own transactions and balance anchors (demo
// records left out) and opens the prompt; writes nothing.
void checkDeviceBudget(AppState& state);
// Begins adding the device budget's records to the open budget and answers
// false: the prompt stays open and says what is under way while a thread of
// the merge's own reads the device budget, merges it into a copy of the
// open one and works out the copy's figures. A later frame swaps the copy
// in and saves it through the saver; only once that save is on disk is the
// device folder removed (or left with what the merge held back, see
// keepHeldBackOnDevice) and the prompt closed. When it could not be read,
// merged or saved, an error toast says so, the open budget is as before and
// the device budget is kept.
bool mergeDeviceBudget(AppState& state);
// Once per frame, from the network pump: moves a merge under way on.
void pumpDeviceMerge(AppState& state);
// At shutdown: a merge whose save is under way is seen through (the save
// waited for and, once on disk, the device folder removed), so that the
// device budget is never merged twice; one still on its thread is dropped.
void finishDeviceMerge(AppState& state);
// Whether a merge is under way; the sync waits while one is, as its reply
// would change the budget the merge is reading.
bool deviceMergeUnderWay(const AppState& state);
// Leaves in `device`, the budget kept on this device, only the records a
// merge or an upload held back, saves it, and tells the user which were
// held back and why (`sent`: what was done with the rest, "merged"). When
// it cannot be saved the device folder goes, so that nothing of it is ever
// merged twice, and the message says they were lost.
void keepHeldBackOnDevice(
    AppState& state, LocalStore& device, const std::vector<HeldBackRecord>& heldBack, std::string_view sent);
void removeDeviceBudget(AppState& state);

}  // namespace qm
