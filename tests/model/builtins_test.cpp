#include "model/builtins.h"

#include <gtest/gtest.h>

#include <map>

using namespace qm;

namespace {

std::function<int64_t()> counter()
{
    auto next = std::make_shared<int64_t>(0);
    return [next] { return --*next; };
}

}  // namespace

TEST(Builtins, SeedsEachEmptyList)
{
    Budget b;
    addDefaultRecords(b, counter());
    ASSERT_EQ(b.categories.size(), 11u);
    ASSERT_EQ(b.accounts.size(), 7u);
    ASSERT_EQ(b.icons.size(), 17u);
    EXPECT_EQ(b.categories[0].id, -1);
    EXPECT_EQ(b.categories[0].name, "Groceries");
    EXPECT_EQ(b.categories[0].color, "#ad7b3d");
    EXPECT_EQ(b.categories[10].id, -11);
    EXPECT_EQ(b.categories[10].name, "Other");
    EXPECT_EQ(b.accounts[0].id, -12);
    EXPECT_EQ(b.accounts[0].name, "Checking");
    EXPECT_EQ(b.accounts[0].display_order, 0);
    EXPECT_EQ(b.accounts[6].id, -18);
    EXPECT_EQ(b.accounts[6].name, "Retirement");
    EXPECT_EQ(b.accounts[6].display_order, 6);
    EXPECT_TRUE(b.accounts[6].account_type.empty() && b.accounts[6].color.empty() && b.accounts[6].mask.empty());
    EXPECT_EQ(b.icons[0].id, -19);
    EXPECT_EQ(b.icons[0].name, "Dining");
    EXPECT_EQ(b.icons[0].url, "builtin:food");
    EXPECT_TRUE(b.icons[0].is_default);
    EXPECT_EQ(b.icons[16].id, -35);
    EXPECT_EQ(b.icons[16].url, "builtin:tune");
    for (const auto& c : b.categories) {
        EXPECT_FALSE(c.hidden);
        EXPECT_EQ(c.icon_id, 0);
    }

    Budget partial;
    partial.categories.emplace_back();
    addDefaultRecords(partial, counter());
    EXPECT_EQ(partial.categories.size(), 1u);
    EXPECT_EQ(partial.accounts.size(), 7u);
    EXPECT_EQ(partial.accounts[0].id, -1);
    EXPECT_EQ(partial.icons[0].id, -8);
    addDefaultRecords(partial, counter());
    EXPECT_EQ(partial.accounts.size(), 7u);
}

TEST(Builtins, CategoryColours)
{
    EXPECT_EQ(defaultCategoryColor("GROCERIES", 5), "#ad7b3d");
    EXPECT_EQ(defaultCategoryColor("rent/mortgage", 0), "#ad6351");
    EXPECT_EQ(defaultCategoryColor("Pets", 13), "#4378ad");
    EXPECT_EQ(defaultCategoryColor("Pets", -7), "#4378ad");
    EXPECT_EQ(defaultCategoryColor("Pets", INT64_MIN), "#ad7b3d");  // remainder -8 -> 2

    Budget b;
    b.categories.emplace_back();
    b.categories[0].id = 14;
    b.categories[0].name = "Books";
    b.categories.emplace_back();
    b.categories[1].name = "Mine";
    b.categories[1].color = "#123456";
    struct {
        const char* name;
        const char* want;
    } cases[] = {
        {"Pets", "#ad7b3d"}, {"Kids", "#8160a5"}, {"", "#378450"},
        {"Books", "#2e828b"},  // in the budget without a colour: palette by its id
        {"Mine", "#123456"},
        {"Groceries", "#868d95"}  // known built-in name, absent from this budget: colour by hash  // known built-in
                                  // name, absent from this budget: colour by hash
    };
    for (const auto& c : cases)
        EXPECT_EQ(categoryNameColor(b, c.name), c.want) << c.name;
}

TEST(Builtins, IconKeys)
{
    struct {
        const char* text;
        const char* key;
    } cases[] = {{"Weekly groceries", "cart"}, {"Phone bill", "bolt"}, {"Cell phone", "phone"},
        {"Car insurance", "car"}, {"Paycheck", "wallet"}, {"Taxes", "tune"}, {"", "tune"}, {"RESTAURANT", "food"},
        {"Gym", "fitness"}, {"Amazon", "bag"}, {"Tuition", "school"}, {"Charity", "gift"}, {"Flight", "plane"},
        {"Dental", "heart"}, {"Netflix", "music"}, {"Emergency", "savings"}, {"Mortgage", "home"},
        {"Caf\xc3\xa9 latte", "tune"}};
    for (const auto& c : cases)
        EXPECT_EQ(guessIconKey(c.text), c.key) << c.text;

    // Keywords count where a word starts, so one never fires on letters
    // inside another word; "car" must be the whole word (or its plural), as
    // it begins too many others.
    struct {
        const char* text;
        const char* key;
    } words[] = {{"Healthcare", "heart"}, {"Parent", "tune"}, {"Current account", "tune"}, {"Scarves", "tune"},
        {"Parents' rent", "home"}, {"Carpool", "car"}, {"Carpet", "tune"}, {"Day care", "tune"}, {"Cars", "car"},
        {"Car loan", "car"}, {"Used car", "car"}, {"Gas bill", "bolt"}, {"Groceries", "cart"}, {"Kids/car", "car"},
        {"(Rent)", "home"}, {"2024 rent", "home"}, {"\u00c9cart", "tune"}, {"\u00e9 car", "car"},
        {"Bus-transit", "car"}};
    for (const auto& c : words)
        EXPECT_EQ(guessIconKey(c.text), c.key) << c.text;
    // Every built-in category gets the icon its name promises.
    std::map<std::string_view, std::string_view> builtIn = {{"Groceries", "cart"}, {"Transportation", "car"},
        {"Entertainment", "tune"}, {"Healthcare", "heart"}, {"Shopping", "bag"}, {"Income", "wallet"},
        {"Utilities", "bolt"}, {"Rent/Mortgage", "home"}, {"Insurance", "tune"}, {"Subscriptions", "music"},
        {"Other", "tune"}};
    ASSERT_EQ(builtIn.size(), defaultCategories.size());
    for (const auto& row : defaultCategories)
        EXPECT_EQ(guessIconKey(row.name), builtIn.at(row.name)) << row.name;

    Budget b;
    b.icons.push_back({3, "Health", "builtin:heart", true});
    b.icons.push_back({4, "Photo", "https://example.org/a.png", false});
    b.icons.push_back({0, "Zero", "builtin:bag", false});
    Transaction t;
    t.category = "Dining out";
    EXPECT_EQ(transactionIconKey(b, t), "food");
    t.icon_id = 3;
    EXPECT_EQ(transactionIconKey(b, t), "heart");
    t.icon_id = 4;
    EXPECT_EQ(transactionIconKey(b, t), "https://example.org/a.png");
    t.icon_id = 99;
    EXPECT_EQ(transactionIconKey(b, t), "food");
}

// A snapshot or a damaged file may bring a name of any length, and a name's
// icon and colour are worked out for every line drawn in every frame: only
// the name's first nameHeadBytes count. A word the cut runs through goes on
// past it, so it may start a keyword but is never a whole one.
TEST(Builtins, ALongNameIsJudgedByItsHead)
{
    // Letters of a word no keyword starts, in words of six bytes.
    auto filler = [](size_t bytes) {
        std::string s;
        while (s.size() < bytes)
            s += s.size() % 6 == 5 ? ' ' : 'z';
        return s;
    };
    const size_t n = nameHeadBytes;
    struct Case {
        std::string text;
        const char* key;
    };
    const Case cases[] = {
        // Names within the head give the keys they always gave.
        {filler(n - 4) + " gym", "fitness"},
        {filler(n - 5) + " rent", "home"},
        {filler(n - 4) + " car", "car"},
        {filler(n - 5) + " cars", "car"},
        {filler(n - 7) + " carpet", "tune"},
        // Past the head nothing counts, however well it would match.
        {filler(n) + " groceries", "tune"},
        {filler(n - 1) + " rent", "tune"},
        {filler(1u << 20) + " Salary", "tune"},
        {"Weekly groceries " + filler(1u << 20), "cart"},
        // A word cut by the head's end begins a keyword, but is not a whole
        // word: "car" is "carpet" cut short.
        {filler(n - 4) + " gymnasium", "fitness"},
        {filler(n - 4) + " carpet", "tune"},
        {filler(n - 4) + " cars", "tune"},
        {filler(n - 4) + " car " + filler(1u << 20), "car"},
        // A letter of two bytes across the cut is left out whole, and the
        // word it goes on is still cut short: "caré" is no "car".
        {filler(n - 5) + " car\xc3\xa9", "tune"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(guessIconKey(c.text), c.key) << c.text.substr(0, 40) << "... (" << c.text.size() << " bytes)";

    // A name that is no category is coloured by a hash of its head.
    Budget b;
    std::string head = filler(n - 1) + "q";
    for (const char* tail : {"", "a", "rent", " Salary and more"})
        EXPECT_EQ(categoryNameColor(b, head + tail + filler(1u << 20)), categoryNameColor(b, head)) << tail;
    // A category is found by its name's length and head: a name of its
    // length that starts the same is taken for it.
    b.categories.emplace_back();
    b.categories[0].name = head + "x" + filler(1u << 20);
    b.categories[0].color = "#123456";
    EXPECT_EQ(categoryNameColor(b, b.categories[0].name), "#123456");
    EXPECT_EQ(categoryNameColor(b, head + "y" + filler(1u << 20)), "#123456");
    EXPECT_NE(categoryNameColor(b, head + "x" + filler((1u << 20) + 1)), "#123456");
}
