#pragma once
// The merge of the budget kept on this device into the account's open one,
// as steps the network pump moves on once a frame: waiting for the sync in
// flight, merging on a thread of its own, swapping the merged budget in and
// waiting for its save, after which the device folder is cleaned up. Main
// thread only.
#include "app/app_state.h"

namespace qm {

// The merge's own record, which the prompt that began it holds.
struct DeviceMerge;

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

}  // namespace qm
