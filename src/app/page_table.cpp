/*
 * Keeps the single page table in a function-local static and runs its hook lists. Hooks run in a
 * fixed order: each page's hooks by kind, then the table's own.
 */
#include "app/page_table.h"

#include <utility>

namespace qm {

namespace {

PageTable& table()
{
    static PageTable t;
    return t;
}

}  // namespace

void setPageTable(PageTable t) { table() = std::move(t); }

const PageTable& pageTable() { return table(); }

void runBudgetOpenedHooks(AppState& state)
{
    const PageTable& t = table();
    for (const PageHooks& page : t.pages)
        for (const BudgetOpenedHook& hook : page.budgetOpened)
            hook(state);
    for (const BudgetOpenedHook& hook : t.budgetOpened)
        hook(state);
}

FiguresWork shownPageFiguresWork(const AppState& state)
{
    // A page kind out of range gives no work, rather than indexing past the array.
    if (size_t(state.page) >= pageCount)
        return nullptr;
    std::vector<FiguresWork> work;
    for (const ReadyFiguresHook& hook : table().pages[state.page].readyFigures)
        if (FiguresWork made = hook(state))
            work.push_back(std::move(made));
    if (work.empty())
        return nullptr;
    // Takes the gathered work by move and runs each piece in hook order on the same figures.
    return [work = std::move(work)](const BudgetProjection& p) {
        for (const FiguresWork& w : work)
            w(p);
    };
}

void remapPageIds(AppState& state, Entity entity, const std::vector<IdPair>& mapping)
{
    // An empty mapping renamed nothing, so no hook runs.
    if (mapping.empty())
        return;
    const IdRenamer rename{entity, mapping};
    // The selected occurrence is renamed first, before any hook runs.
    rename.ref(state.selectedOccurrence);
    const PageTable& t = table();
    for (const PageHooks& page : t.pages)
        for (const IdsRemappedHook& hook : page.idsRemapped)
            hook(state, rename);
    for (const IdsRemappedHook& hook : t.idsRemapped)
        hook(state, rename);
}

}  // namespace qm
