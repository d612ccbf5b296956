/*
 * Reaches the merge prompt kept in the application state, making it on first use, and reports
 * whether its window is open.
 */
#include "net/merge_prompt.h"

#include "app/page_state.h"

namespace qm {

MergePrompt& mergePrompt(AppState& state) { return ownState<MergePrompt>(state); }

bool mergePromptOpen(const AppState& state)
{
    // Looked up without making one, so a prompt never asked for reads as closed.
    const MergePrompt* prompt = findOwnState<MergePrompt>(state);
    return prompt && prompt->window.open;
}

}  // namespace qm
