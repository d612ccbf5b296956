/*
 * Builds stores holding only the given accounts and categories, then checks the order
 * `storePickLists` puts them in and how often it rebuilds them. `pickListMakings` counts each
 * build. A repeat call with no change must return the same shared pointer without building again.
 */
#include "model/pick_lists.h"
#include "model/pick_lists_internal.h"

#include "model/builtins.h"
#include "model/record_edits.h"
#include "model/store.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace qm;

namespace {

// Ids run from 1 upward, accounts first and then categories. So five accounts get ids 1 to 5 and
// the first category gets 6.
LocalStorePtr storeWith(
    const std::vector<std::pair<std::string, int32_t>>& accounts, const std::vector<std::string>& categories)
{
    LocalStorePtr store = newLocalStore("");
    Budget& b = *store->budget;
    b.accounts.clear();
    b.categories.clear();
    int64_t id = 1;
    for (const auto& [name, order] : accounts) {
        Account a;
        a.id = id++;
        a.name = name;
        a.display_order = order;
        b.accounts.push_back(a);
    }
    for (const std::string& name : categories) {
        Category c;
        c.id = id++;
        c.name = name;
        b.categories.push_back(c);
    }
    // Counts the direct rewrite of the lists as a change, so earlier pick lists are not reused.
    markDirty(*store);
    return store;
}

std::vector<std::string> categoryNames(const PickLists& lists)
{
    std::vector<std::string> out;
    for (const CategoryPick& p : lists.categories)
        out.push_back(p.category->name);
    return out;
}

std::vector<int64_t> accountIds(const PickLists& lists)
{
    std::vector<int64_t> out;
    for (const Account* a : lists.accounts)
        out.push_back(a->id);
    return out;
}

}  // namespace

// Categories by name; accounts by their place, none (a negative one) last,
// then by name; equal keys keep the budget's order.
TEST(PickLists, Orders)
{
    // Account ids are Savings 1, Cash 2, Checking 3, Card 4 and Loan 5. Checking (place 0) comes
    // first, then Card and Savings (place 1) by name, then Cash and Loan (place -1), giving 3, 4,
    // 1, 2, 5.
    LocalStorePtr store = storeWith({{"Savings", 1}, {"Cash", -1}, {"Checking", 0}, {"Card", 1}, {"Loan", -1}},
        {"Rent", "Food", "Zoo", "Food", "Art"});
    PickListsPtr lists = storePickLists(*store);
    EXPECT_EQ(categoryNames(*lists), (std::vector<std::string>{"Art", "Food", "Food", "Rent", "Zoo"}));
    // The categories have ids 6 to 10, so 7 is the "Food" listed before the one with id 9.
    EXPECT_EQ(lists->categories[1].category->id, 7);  // the first "Food" first
    EXPECT_EQ(accountIds(*lists), (std::vector<int64_t>{3, 4, 1, 2, 5}));
    EXPECT_EQ(lists->categories[0].icon, guessIconKey("Art"));
}

// The lists are made once for each change of the budget, and again for a
// budget swapped in or grown without one; asking again costs nothing.
TEST(PickLists, MadeOncePerChangeOfTheBudget)
{
    LocalStorePtr store = storeWith({{"Checking", 0}}, {"Rent"});
    PickListsPtr first = storePickLists(*store);
    const int64_t made = pickListMakings();
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(storePickLists(*store), first);
    EXPECT_EQ(pickListMakings(), made);

    struct Change {
        const char* name;
        std::function<void(LocalStore&)> apply;
        std::string firstCategory;
    };
    const Change changes[] = {
        {"an edit", [](LocalStore& s) { ASSERT_TRUE(addCategory(s, "Art", "#112233", 0).ok); }, "Art"},
        {"a rename",
            [](LocalStore& s) {
                // At this point the categories are Rent and Art. Renaming Rent to Zoo still leaves
                // Art first, yet it must cause a rebuild.
                ASSERT_TRUE(updateCategory(s, s.budget->categories[0].id, "Zoo", "#112233", 0, false).ok);
            },
            "Art"},
        {"a change moving the count",
            [](LocalStore& s) {
                s.budget->categories[1].name = "Aardvark";
                markDirty(s);
            },
            "Aardvark"},
        {"another budget in the store, unmarked",
            [](LocalStore& s) {
                // The copy is swapped in without `markDirty`, so only the changed budget object
                // can trigger the rebuild. Renaming Zoo to "Aa" puts it before Aardvark.
                auto other = std::make_shared<Budget>(*s.budget);
                other->categories[0].name = "Aa";
                s.budget = other;
            },
            "Aa"},
        {"a record added unmarked",
            [](LocalStore& s) {
                Category c;
                c.id = 99;
                c.name = "A";
                s.budget->categories.push_back(c);
            },
            "A"},
    };
    for (const Change& c : changes) {
        PickListsPtr before = storePickLists(*store);
        const int64_t was = pickListMakings();
        c.apply(*store);
        PickListsPtr after = storePickLists(*store);
        // Each kind of change must cause exactly one rebuild, no matter whether the change was
        // marked.
        EXPECT_EQ(pickListMakings(), was + 1) << c.name;
        EXPECT_EQ(storePickLists(*store), after) << c.name;
        EXPECT_EQ(after->categories.front().category->name, c.firstCategory) << c.name;
        // A record pushed without a mark must still appear in the lists.
        EXPECT_EQ(after->categories.size(), store->budget->categories.size()) << c.name;
    }
}
