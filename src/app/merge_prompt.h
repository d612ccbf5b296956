#pragma once
// The question asked after signing in when this device holds a budget of its
// own: merge it into the account's or remove it. The sign-in counts what
// would be merged; the editing dialogs draw the question.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "ui/widget_state.h"

namespace qm {

struct DeviceMerge;

struct MergePrompt {
    std::shared_ptr<WindowState> window;
    int32_t transactions = 0;
    int32_t adjustments = 0;
    // The device budget's two long lists, demo records and all, as the check
    // that offered the merge read them: the merge makes room for them first.
    size_t deviceTransactions = 0;
    size_t deviceAdjustments = 0;
    // What a merge under way is doing, said in place of the buttons; empty
    // when none is.
    std::string doing;
    // The merge's own record (net/device_budget.cpp), made by the first one.
    std::shared_ptr<DeviceMerge> running;
};

}  // namespace qm
