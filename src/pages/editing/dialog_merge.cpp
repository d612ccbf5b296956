// The prompt about a budget kept on this device, offered after signing in:
// it hands its choice to the merge's code through the page table and, while
// a merge runs, says what it is doing in place of its answers.
#include <exception>
#include <functional>
#include <string>

#include "app/app_text.h"
#include "app/budget_io.h"
#include "app/page_table.h"
#include "app/styled_buttons.h"
#include "app/theme_apply.h"
#include "core/failure_reason.h"
#include "net/merge_prompt.h"
#include "pages/editing/editing.h"
#include "ui/label.h"
#include "ui/layout.h"
#include "ui/spacing.h"

namespace qm {

namespace {

constexpr double kMergeDialogWidthDp = 440;
constexpr double kMergeDialogHeightDp = 284;

std::string counted(int32_t n, const char* noun) { return std::to_string(n) + " " + noun + (n == 1 ? "" : "s"); }

// Runs one of the sync code's answers to the prompt: true when it was done.
// A failure it raises is reported here and counts as not done, so that the
// prompt stays and nothing is lost.
bool deviceBudgetStep(AppState& state, const char* what, const std::function<bool()>& step)
{
    try {
        return step();
    } catch (const std::exception& e) {
        showError(state, std::string("Could not ") + what + " the budget on this device: " + failureReason(e));
    }
    return false;
}

}  // namespace

std::string mergeSummary(int32_t transactions, int32_t balances)
{
    std::string text = counted(transactions, "transaction");
    if (balances > 0)
        text += " and " + counted(balances, "balance");
    return text;
}

void openSampleMergePrompt(AppState& state)
{
    MergePrompt& prompt = mergePrompt(state);
    prompt.transactions = 14;
    prompt.runningBalances = 2;
    prompt.window.open = true;
    state.redrawRequested = true;
}

void drawMergeDeviceBudgetDialog(AppState& state)
{
    // Drawn each frame: the record is made only by what opens the prompt.
    if (!mergePromptOpen(state))
        return;
    MergePrompt& prompt = mergePrompt(state);
    WindowState& window = prompt.window;
    if (!beginEditDialog(state, "mergeask", "Budget on this device", window, kMergeDialogWidthDp, kMergeDialogHeightDp))
        return;
    UiContext& ui = *state.ui;
    wrappedLabel(ui,
        "This device has a budget made before you signed in: "
            + mergeSummary(prompt.transactions, prompt.runningBalances)
            + ". Add it to the budget in your account, or remove it from this device and keep only the account's "
              "budget?",
        0, 0);
    addSpace(ui, dp(state, kSpaceLarge));
    if (!prompt.doing.empty()) {
        // A merge under way takes no other answer; the prompt says what it
        // does until it closes itself.
        drawText(state, prompt.doing, nextLayoutRect(ui, rowHeight(ui), 0),
            {.size = fontSize(ui), .color = ui.theme.base[slotTextSecondary], .face = TextFace::medium});
        endEditDialog(state);
        return;
    }
    bool merge = flowButton(state, "ma-merge", "Merge into my account", {.style = buttonPrimary});
    addSpace(ui, dp(state, kSpaceSmall));
    bool remove = flowButton(state, "ma-remove", "Remove it from this device", {.style = buttonDanger});
    addSpace(ui, dp(state, kSpaceSmall));
    if (flowButton(state, "ma-later", "Decide later", {.style = buttonQuiet}))
        window.open = false;
    endEditDialog(state);
    const PageTable& pages = pageTable();
    if (merge && pages.mergeDeviceBudget
        && deviceBudgetStep(state, "merge", [&] { return pages.mergeDeviceBudget(state); }))
        window.open = false;
    if (remove && pages.removeDeviceBudget && deviceBudgetStep(state, "remove", [&] {
            pages.removeDeviceBudget(state);
            return true;
        }))
        window.open = false;
}

}  // namespace qm
