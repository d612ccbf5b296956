#pragma once
// The order every list of the budget's categories and accounts shows: the
// categories by name, the accounts by their place and then by name. The
// drop-downs, the Search page's filters and the managers draw these lists
// in every frame, and a snapshot may bring names of any length, so the
// store keeps them sorted from one change of the budget to the next rather
// than each frame copying and sorting the records. A list holds the
// records where they lie in the budget, which keeps them in place while the
// budget is unchanged and while a record is edited where it is.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "model/budget.h"

namespace qm {

struct LocalStore;

// A category as the lists show it, with what its name alone decides worked
// out once: the built-in icon its name suggests and its colour by name.
struct CategoryPick {
    const Category* category = nullptr;
    std::string icon;   // guessIconKey of the name
    std::string color;  // categoryNameColor of the name
};

struct PickLists {
    std::vector<CategoryPick> categories;  // by name; equal names in the budget's order
    std::vector<const Account*> accounts;  // by display_order (none last), then name
    // What they were made from: the budget, its change count and where its
    // two lists lay, so that a budget replaced without a change is noticed.
    const Budget* budget = nullptr;
    int32_t revision = 0;
    const Category* categoryData = nullptr;
    size_t categoryCount = 0;
    const Account* accountData = nullptr;
    size_t accountCount = 0;
};
using PickListsPtr = std::shared_ptr<const PickLists>;

// Each list of one budget, made now.
std::vector<const Category*> categoryPickList(const Budget& b);
std::vector<const Account*> accountPickList(const Budget& b);
// The store's lists, made again only when its budget changed since the last
// ask. A walk that may change the budget on its way (a manager's row
// action) holds the pointer it got, so the lists it walks stay whole.
PickListsPtr storePickLists(const LocalStore& store);

}  // namespace qm
