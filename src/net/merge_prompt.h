#pragma once
// The question asked after signing in when this device holds a budget of its
// own: merge it into the account's or remove it. The sign-in counts what
// would be merged (net/device_budget.h) and the merge it begins runs from
// here (net/device_merge.h); the editing dialogs draw it.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "app/app_state.h"
#include "ui/widget_state.h"

namespace qm {

struct DeviceMerge;

struct MergePrompt {
    WindowState window;
    int32_t transactions = 0;
    int32_t runningBalances = 0;
    // The device budget's two long lists, demo records and all, as the check
    // that offered the merge read them: the merge makes room for them first.
    size_t deviceTransactions = 0;
    size_t deviceAdjustments = 0;
    // What a merge under way is doing, said in place of the buttons; empty
    // when none is.
    std::string doing;
    // The merge's own record (net/device_merge.cpp), made by the first one.
    std::shared_ptr<DeviceMerge> running;
};

// Made on first use.
MergePrompt& mergePrompt(AppState& state);
// False while none was made.
bool mergePromptOpen(const AppState& state);

}  // namespace qm
