#include "model/builtins.h"

#include "core/ascii.h"
#include "core/unicode.h"
#include "core/utf8.h"

#include <algorithm>
#include <initializer_list>
#include <vector>

namespace qm {

namespace {

struct KeywordGroup {
    std::initializer_list<std::string_view> keywords;
    std::string_view key;
};

// Tested in order, so the more specific groups come first ("grocer" before
// "food", the utilities' "phone bill" before "phone"). A keyword counts only
// where a word starts: inside a word it is someone else's letters ("car" in
// "Healthcare", "rent" in "Parent"). One written with a trailing space must
// be the whole word, or that word with a plural "s": "car" begins too many
// other words ("care", "carpet") to stand for them.
const KeywordGroup iconKeywords[] = {
    {{"grocer"}, "cart"},
    {{"food", "dining", "restaurant", "lunch", "dinner", "coffee"}, "food"},
    {{"rent", "mortgage", "hous", "home"}, "home"},
    {{"income", "salary", "pay", "wage", "freelance"}, "wallet"},
    {{"util", "electric", "water", "power", "gas bill", "internet", "cellular", "phone bill"}, "bolt"},
    {{"subscript", "stream", "netflix", "spotify", "music"}, "music"},
    {{"transport", "fuel", "carpool", "car ", "auto", "uber", "transit"}, "car"},
    {{"health", "medical", "pharma", "doctor", "dental"}, "heart"},
    {{"fitness", "gym", "sport"}, "fitness"},
    {{"saving", "invest", "retirement", "emergency"}, "savings"},
    {{"travel", "flight", "vacation", "trip"}, "plane"},
    {{"shop", "cloth", "amazon"}, "bag"},
    {{"school", "educat", "tuition", "course"}, "school"},
    {{"gift", "donat", "charit"}, "gift"},
    {{"phone", "mobile", "cell"}, "phone"},
};

}  // namespace

void addDefaultRecords(Budget& budget, const std::function<int64_t()>& nextId)
{
    if (budget.categories.empty()) {
        for (const auto& row : defaultCategories) {
            Category c;
            c.id = nextId();
            c.name = row.name;
            c.color = row.color;
            budget.categories.push_back(std::move(c));
        }
    }
    if (budget.accounts.empty()) {
        for (size_t i = 0; i < defaultAccounts.size(); ++i) {
            Account a;
            a.id = nextId();
            a.name = defaultAccounts[i];
            a.display_order = int32_t(i);
            budget.accounts.push_back(std::move(a));
        }
    }
    if (budget.icons.empty()) {
        for (const auto& row : defaultIcons) {
            CustomIcon icon;
            icon.id = nextId();
            icon.name = row.name;
            icon.url = std::string(builtinIconPrefix) + std::string(row.key);
            icon.is_default = true;
            budget.icons.push_back(std::move(icon));
        }
    }
}

std::string defaultCategoryColor(std::string_view name, int64_t fallbackIndex)
{
    for (const auto& row : defaultCategories)
        if (asciiEqualIgnoringCase(row.name, name))
            return std::string(row.color);
    int64_t i = fallbackIndex % 10;
    return std::string(categoryPalette[size_t(i < 0 ? i + 10 : i)]);
}

std::string categoryNameColor(const Budget& budget, std::string_view name)
{
    // A name longer than the head is told by its length and head, so that
    // no frame compares all of it with a category's name of the same length.
    std::string_view head = utf8Head(name, nameHeadBytes);
    for (const Category& c : budget.categories)
        if (c.name.size() == name.size() && std::string_view(c.name).starts_with(head))
            return c.color.empty() ? defaultCategoryColor(name, c.id) : c.color;
    // A stable colour for a name that is no category, so it looks the same
    // everywhere it appears.
    uint32_t h = 0;
    for (unsigned char b : head)
        h = h * 31 + b;
    return std::string(categoryPalette[h % 10]);
}

std::string guessIconKey(std::string_view text)
{
    std::string_view head = utf8Head(text, nameHeadBytes);
    // ASCII lower-casing keeps every byte where it was, so the offsets of
    // the words hold in both texts.
    std::string lower = asciiLower(head);
    auto isWordChar = [](uint32_t cp) { return isUnicodeLetter(cp) || (cp >= '0' && cp <= '9'); };
    struct Word {
        size_t start = 0;
        size_t end = 0;
    };
    std::vector<Word> words;
    bool inWord = false;
    for (size_t at = 0; at < head.size();) {
        LenientUtf8Step step = decodeUtf8Lenient(head, at);
        bool wordChar = isWordChar(step.codePoint);
        if (wordChar && !inWord)
            words.push_back({at, at});
        inWord = wordChar;
        at += step.length;
        if (wordChar)
            words.back().end = at;
    }
    // A word the head's end cuts goes on past it: it may start a keyword,
    // but what it is whole is not known.
    bool lastCut = inWord && head.size() < text.size() && isWordChar(decodeUtf8Lenient(text, head.size()).codePoint);
    // A keyword of several words ("gas bill") runs on past its first word.
    auto matches = [&](const Word& word, std::string_view keyword) {
        bool whole = keyword.ends_with(' ');
        if (whole)
            keyword.remove_suffix(1);
        if (!std::string_view(lower).substr(word.start).starts_with(keyword))
            return false;
        if (whole && lastCut && &word == &words.back())
            return false;
        size_t left = word.end - word.start - std::min(keyword.size(), word.end - word.start);
        return !whole || left == 0 || (left == 1 && lower[word.end - 1] == 's');
    };
    for (const auto& group : iconKeywords)
        for (std::string_view keyword : group.keywords)
            for (const Word& word : words)
                if (matches(word, keyword))
                    return std::string(group.key);
    return std::string(fallbackIconKey);
}

std::string transactionIconKey(const Budget& budget, const Transaction& t)
{
    std::optional<size_t> i = findIcon(budget, t.icon_id);
    if (!i)
        return guessIconKey(t.category);
    const std::string& url = budget.icons[*i].url;
    if (url.compare(0, builtinIconPrefix.size(), builtinIconPrefix) == 0)
        return url.substr(builtinIconPrefix.size());
    return url;
}

}  // namespace qm
