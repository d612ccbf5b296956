#pragma once
// The budget planned on this device before signing in ("local"), once an
// account is open: counting what it holds for the prompt, merging it into
// the account's budget, or removing it. Main thread only; a merge runs
// beside the window.
#include "app/app_state.h"
#include "model/store_sync.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace qm {

// Counts the device budget's own transactions and balance anchors (demo
// records left out) and opens the prompt; writes nothing but what
// settleDeviceBudget finishes first, which may leave nothing to offer.
void checkDeviceBudget(AppState& state);

// A merge into the account's budget, or the sign-up's upload, commits when
// the account's save lands: that save names the device budget it took in
// (merged_device) and the device folder is cleaned up after it, cut to what
// was held back or removed. What the device folder is once a kill between
// the two, or inside the clean-up, has been seen to:
enum class DeviceFolder : uint8_t {
    absent,   // there is none
    own,      // it holds records no account's budget took in
    takenIn,  // the account took it in: it is gone now, or holds only what was held back
};
// Finishes removals of budget folders that a kill cut short and, when
// `account` (an account's open budget) took in the device folder as it
// stands, the clean-up a kill left undone. Never raises: a folder it cannot
// read is the user's own.
DeviceFolder settleDeviceBudget(const LocalStore& account);
// Marks the device budget as due to be offered until the prompt shows it
// or a merge takes it in: a sign-in or a merge that the program's end cuts
// short is offered again at the next start.
void noteMergeDue();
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
// Removes a budget's folder so that a kill at any moment leaves it whole in
// its place or gone from it: renamed aside in one step, then deleted; a
// removal cut short is finished by the next settleDeviceBudget. An error
// only when it is still in its place.
std::error_code removeBudgetFolder(const std::string& folder);

// The first step of that removal: the folder renamed aside, after which it is
// no budget. `aside` is empty when nothing was renamed; `error` is set only
// when the folder is still in its place.
struct FolderAside {
    std::error_code error;
    std::string aside;
};
FolderAside setFolderAside(const std::string& folder);

}  // namespace qm
