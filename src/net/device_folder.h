#pragma once
// The folder of the budget planned on this device before signing in
// ("local"): the name an account's save gives it once it took it in, the
// mark that has its merge offered again after a kill, settling it against
// the account that took it in, and setting a budget folder aside so that a
// kill at any moment leaves it whole or gone.
#include "model/store.h"

#include <cstdint>
#include <optional>
#include <string>
#include <system_error>

namespace qm {

// The device budget's id among the budgets' folders.
inline constexpr const char* deviceBudgetId = "local";

std::string deviceFolder();

// The device budget as an account's save names it: the length of its
// data.json and the CRC-32 of its bytes, "<bytes>:<crc>". Two files alike in
// both hold the same records, which the account then holds already. None
// when there is no such file, or when it is not `bytes` long.
std::optional<std::string> deviceBudgetName(const std::string& folder, std::optional<uint64_t> bytes = std::nullopt);
// What the account's save records of the device budget it took in.
std::string takenInName(const std::optional<std::string>& name, bool heldBack);

// Marks the device budget as due to be offered until the prompt shows it
// or a merge takes it in: a sign-in or a merge that the program's end cuts
// short is offered again at the next start.
void noteMergeDue();
void forgetMergeDue();
bool mergeDue();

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
// Removes what removals a kill cut short left aside.
void finishRemovals();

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
