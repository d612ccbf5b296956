#pragma once
// The budget planned on this device before signing in ("local"), once an
// account is open: counting what it holds for the prompt, uploading it as a
// new account's budget, keeping on the device what a merge or an upload
// held back, or removing it. Main thread only. Its folder's rules are in
// net/device_folder.h, the merge's steps in net/device_merge.h.
#include "app/app_state.h"
#include "model/store_sync.h"

#include <string>
#include <string_view>
#include <vector>

namespace qm {

// Counts the device budget's own transactions and balance anchors (demo
// records left out) and opens the prompt; writes nothing but what
// settleDeviceBudget finishes first, which may leave nothing to offer.
void checkDeviceBudget(AppState& state);

// At start, once the budget is open and before the first frame: settles the
// device folder for the signed-in account and, when it is still due to be
// offered, offers it.
void settleDeviceBudgetAtStart(AppState& state);
// The sign-up's upload of the open device budget as the new account's
// budget in `accountFolder` (which must not exist): the device budget saved
// as it is, rekeyed and journaled whole into the account's folder (naming
// it, as a merge does), and the device folder then left with what the
// upload held back, or removed. False, with the device budget kept as it
// was, when that could not be written.
bool uploadDeviceBudget(AppState& state, const std::string& accountFolder);
// Leaves in `device`, the budget kept on this device, only the records a
// merge or an upload held back, saves it, and tells the user which were
// held back and why (`sent`: what was done with the rest, "merged"). When
// it cannot be saved the device folder goes, so that nothing of it is ever
// merged twice, and the message says they were lost.
void keepHeldBackOnDevice(
    AppState& state, LocalStore& device, const std::vector<HeldBackRecord>& heldBack, std::string_view sent);
void removeDeviceBudget(AppState& state);

}  // namespace qm
