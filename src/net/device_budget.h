#pragma once
// The budget planned on this device before signing in ("local"), once an
// account is open: counting what it holds for the prompt, merging it into
// the account's budget, or removing it. Main thread only.
#include "app/app_state.h"
#include "model/store_sync.h"

#include <string_view>
#include <vector>

namespace qm {

// Counts the device budget's own transactions and balance anchors (demo
// records left out) and opens the prompt; writes nothing.
void checkDeviceBudget(AppState& state);
// Adds the device budget's records to the open budget and saves it; only
// then is the device folder removed, or left with the records the merge
// held back alone (see keepHeldBackOnDevice). False, with an error toast,
// when it could not be read, merged or saved: the open budget is then as
// before and the device budget is kept.
bool mergeDeviceBudget(AppState& state);
// Leaves in `device`, the budget kept on this device, only the records a
// merge or an upload held back, saves it, and tells the user which were
// held back and why (`sent`: what was done with the rest, "merged"). When
// it cannot be saved the device folder goes, so that nothing of it is ever
// merged twice, and the message says they were lost.
void keepHeldBackOnDevice(
    AppState& state, LocalStore& device, const std::vector<HeldBackRecord>& heldBack, std::string_view sent);
void removeDeviceBudget(AppState& state);

}  // namespace qm
