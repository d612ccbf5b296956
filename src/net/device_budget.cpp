#include "net/device_budget.h"

#include "app/budget_io.h"
#include "model/store.h"
#include "net/device_folder.h"
#include "net/merge_prompt.h"

#include <filesystem>
#include <new>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

namespace qm {

void checkDeviceBudget(AppState& state)
{
    // A device folder the account took in (a kill before its clean-up) is
    // never offered again.
    if (state.store && state.budgetId != deviceBudgetId && settleDeviceBudget(*state.store) != DeviceFolder::own)
        return;
    LocalStorePtr device;
    try {
        device = openStore(deviceFolder());
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const std::exception&) {
        // Nothing to offer that could be merged.
        return;
    }
    int32_t transactions = 0, anchors = 0;
    for (const Transaction& t : device->budget->transactions)
        transactions += t.is_demo ? 0 : 1;
    for (const RunningTotalAdjustment& r : device->budget->running_total_adjustments)
        anchors += r.is_demo ? 0 : 1;
    // Offered: a merge begun before is the user's to begin again.
    forgetMergeDue();
    MergePrompt& prompt = mergePrompt(state);
    prompt.transactions = transactions;
    prompt.runningBalances = anchors;
    prompt.deviceTransactions = device->budget->transactions.size();
    prompt.deviceAdjustments = device->budget->transaction_adjustments.size();
    prompt.window.open = true;
    state.redrawRequested = true;
}

void keepHeldBackOnDevice(
    AppState& state, LocalStore& device, const std::vector<HeldBackRecord>& heldBack, std::string_view sent)
{
    bool kept = false;
    try {
        keepRecords(*device.budget, RecordsKept::heldBack);
        markDirty(device);
        saveStore(device);
        kept = true;
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const std::exception&) {
        // Whatever is left of the device budget must not be merged again.
        removeBudgetFolder(deviceFolder());
    }
    const std::string verb(sent);
    const std::string text = kept ? "Kept on this device, not " + verb + ": "
                                  : "Not " + verb + ", and lost as this device could not keep them: ";
    showError(state, text + namedRecords(heldBack) + ".");
}

void removeDeviceBudget(AppState& state)
{
    const std::error_code ec = removeBudgetFolder(deviceFolder());
    if (ec)
        showError(state, "Could not remove the budget kept on this device: " + ec.message());
    else
        showSuccess(state, "The budget kept on this device was removed");
}

void settleDeviceBudgetAtStart(AppState& state)
{
    if (!state.store || state.budgetId == deviceBudgetId || !state.budgetReadFailure.empty()) {
        finishRemovals();
        return;
    }
    if (settleDeviceBudget(*state.store) != DeviceFolder::own)
        return;
    // No merge was cut short: the prompt waits for the next sign-in.
    if (mergeDue())
        checkDeviceBudget(state);
}

bool uploadDeviceBudget(AppState& state, const std::string& accountFolder)
{
    // The device folder first holds what is open, so that the name the
    // account's save records is that of these records.
    if (trySaveBudget(state))
        return false;
    LocalStore& device = *state.store;
    const std::string folder = device.folder;
    std::optional<std::string> name;
    try {
        name = deviceBudgetName(folder);
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const std::exception&) {
        return false;
    }
    // A kill before the account's save lands leaves the account empty and
    // the device budget whole: the next start offers the merge.
    noteMergeDue();
    const std::vector<HeldBackRecord> heldBack = rekeyForUpload(device);
    // What is held back leaves the account's budget, whose first snapshot
    // would drop it unseen, for the device budget alone.
    std::optional<Budget> whole;
    if (!heldBack.empty()) {
        whole = *device.budget;
        keepRecords(*device.budget, RecordsKept::sent);
        markDirty(device);
    }
    device.folder = accountFolder;
    device.merged_device = takenInName(name, !heldBack.empty());
    bool saved = false;
    try {
        saveStore(device);
        saved = true;
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const std::exception&) {
        // Nothing of it stands: the folder the failed save made goes too.
        std::error_code ignored;
        std::filesystem::remove_all(accountFolder, ignored);
    }
    device.folder = folder;
    device.merged_device.clear();
    forgetMergeDue();
    if (!saved) {
        if (whole) {
            device.budget = std::make_shared<Budget>(std::move(*whole));
            markDirty(device);
        }
        return false;
    }
    if (whole) {
        LocalStorePtr kept = newLocalStore(folder);
        kept->budget = std::make_shared<Budget>(std::move(*whole));
        keepHeldBackOnDevice(state, *kept, heldBack, "uploaded");
    } else {
        removeBudgetFolder(folder);
    }
    return true;
}

}  // namespace qm
