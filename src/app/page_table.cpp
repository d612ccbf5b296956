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

void remapPageIds(AppState& state, Entity entity, const std::vector<IdPair>& mapping)
{
    if (mapping.empty())
        return;
    const IdRenamer rename{entity, mapping};
    rename.ref(state.selectedOccurrence);
    const PageTable& t = table();
    for (const PageHooks& page : t.pages)
        for (const IdsRemappedHook& hook : page.idsRemapped)
            hook(state, rename);
    for (const IdsRemappedHook& hook : t.idsRemapped)
        hook(state, rename);
}

}  // namespace qm
