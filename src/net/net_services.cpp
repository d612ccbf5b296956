#include "net/net_services.h"

#include "net/device_budget.h"
#include "net/device_merge.h"
#include "net/network.h"
#include "net/service_sync.h"
#include "net/updater.h"

#include <utility>

namespace qm {

void fillNetServiceTable(PageTable& table)
{
    table.initNetwork = initNetwork;
    table.pumpNetwork = pumpNetwork;
    // Where the schedule begins the budget is open and no frame has run: the
    // device folder is settled first, so that no sync or prompt meets a
    // merge a kill or a quit cut short.
    table.initSyncSchedule = [](AppState& state) {
        settleDeviceBudgetAtStart(state);
        initSyncSchedule(state);
    };
    table.mergeDeviceBudget = mergeDeviceBudget;
    table.removeDeviceBudget = removeDeviceBudget;
    table.pollUpdater = pollUpdater;
    table.autoCheckForUpdates = autoCheckForUpdates;
    table.runPendingInstaller = runPendingInstaller;
    table.stopWorkers = [next = std::move(table.stopWorkers)](AppState& state) {
        stopNetworkWorker(state);
        stopUpdater(state);
        if (next)
            next(state);
    };
    table.joinWorkers = [next = std::move(table.joinWorkers)](AppState& state) {
        finishDeviceMerge(state);
        joinNetworkWorker(state);
        joinUpdater(state);
        if (next)
            next(state);
    };
}

}  // namespace qm
