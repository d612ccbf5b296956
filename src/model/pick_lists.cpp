/*
 * Builds the sorted category and account lists and keeps one shared copy on the store.
 * storePickLists compares that copy's stamp with the budget's address, the store's change count
 * and where and how long both record arrays lie, and rebuilds only on a mismatch, counting each
 * rebuild. A caller holding an older pointer keeps those lists alive after a rebuild.
 */
#include "model/pick_lists.h"

#include "model/builtins.h"
#include "model/pick_lists_internal.h"
#include "model/store.h"

#include <algorithm>
#include <atomic>

namespace qm {

namespace {

// Bumped once per rebuild; pickListMakings reads it.
std::atomic<int64_t> makings{0};

bool madeFrom(const PickLists& lists, const LocalStore& store)
{
    const Budget& b = *store.budget;
    // The data pointers and sizes catch arrays that were reallocated or resized while the change
    // count stayed put.
    return lists.budget == &b && lists.revision == store.change_count && lists.categoryData == b.categories.data()
        && lists.categoryCount == b.categories.size() && lists.accountData == b.accounts.data()
        && lists.accountCount == b.accounts.size();
}

}  // namespace

int64_t pickListMakings() { return makings.load(); }

std::vector<const Category*> categoryPickList(const Budget& b)
{
    std::vector<const Category*> list;
    list.reserve(b.categories.size());
    for (const Category& c : b.categories)
        list.push_back(&c);
    std::stable_sort(list.begin(), list.end(), [](const Category* x, const Category* y) { return x->name < y->name; });
    return list;
}

std::vector<const Account*> accountPickList(const Budget& b)
{
    std::vector<const Account*> list;
    list.reserve(b.accounts.size());
    for (const Account& a : b.accounts)
        list.push_back(&a);
    // A negative position means none: compared unsigned, it sorts last.
    std::stable_sort(list.begin(), list.end(), [](const Account* x, const Account* y) {
        // Example: display_order -1 becomes 4294967295, after every non-negative place; equal
        // places fall back to the name.
        uint32_t a = uint32_t(x->display_order), c = uint32_t(y->display_order);
        return a != c ? a < c : x->name < y->name;
    });
    return list;
}

PickListsPtr storePickLists(const LocalStore& store)
{
    if (!store.pickLists || !madeFrom(*store.pickLists, store)) {
        ++makings;
        const Budget& b = *store.budget;
        auto made = std::make_shared<PickLists>();
        std::vector<const Category*> byName = categoryPickList(b);
        made->categories.reserve(byName.size());
        for (const Category* c : byName)
            made->categories.push_back({c, guessIconKey(c->name), categoryNameColor(b, c->name)});
        made->accounts = accountPickList(b);
        made->budget = &b;
        // The stamp comes from the same budget the lists were built from, so madeFrom matches
        // until that budget changes.
        made->revision = store.change_count;
        made->categoryData = b.categories.data();
        made->categoryCount = b.categories.size();
        made->accountData = b.accounts.data();
        made->accountCount = b.accounts.size();
        store.pickLists = std::move(made);
    }
    return store.pickLists;
}

}  // namespace qm
