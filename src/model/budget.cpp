/*
 * Finds budget records by id or by name and returns their position in the budget's vectors. It
 * also holds two small tests, one on transactions and one on colour text. Every search scans from
 * the front and returns the first match, so with duplicate ids or names the earliest record wins,
 * and an empty list gives nothing.
 */
#include "model/budget.h"

#include "core/ascii.h"

namespace qm {

namespace {

template <typename List>
std::optional<size_t> findById(const List& list, int64_t id)
{
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i].id == id)
            return i;
    return std::nullopt;
}

template <typename T>
std::optional<size_t> findByName(const std::vector<T>& list, std::string_view name)
{
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i].name == name)
            return i;
    return std::nullopt;
}

}  // namespace

BudgetPtr newBudget() { return std::make_shared<Budget>(); }

std::optional<size_t> findTransaction(const Budget& b, int64_t id) { return findById(b.transactions, id); }
std::optional<size_t> findCategory(const Budget& b, int64_t id) { return findById(b.categories, id); }
std::optional<size_t> findAdjustment(const Budget& b, int64_t id) { return findById(b.transaction_adjustments, id); }
std::optional<size_t> findAccount(const Budget& b, int64_t id)
{
    // An id of 0 means no account (and no icon, below), so it finds nothing even when some record
    // carries id 0.
    return id == 0 ? std::nullopt : findById(b.accounts, id);
}
std::optional<size_t> findIcon(const Budget& b, int64_t id) { return id == 0 ? std::nullopt : findById(b.icons, id); }
std::optional<size_t> findCategoryByName(const Budget& b, std::string_view name)
{
    return findByName(b.categories, name);
}
std::optional<size_t> findAccountByName(const Budget& b, std::string_view name) { return findByName(b.accounts, name); }

// A non-empty target text alone makes a transfer; the text is not checked against the accounts.
bool isTransfer(const Transaction& t) { return !t.transfer_to_account.empty(); }

bool isHexColor(std::string_view text)
{
    // Exactly a '#' and six hex digits: "#ad7b3d" passes, and the short form "#abc" fails on its
    // length.
    if (text.size() != 7 || text[0] != '#')
        return false;
    for (size_t i = 1; i < 7; ++i)
        if (hexDigitValue(text[i]) < 0)
            return false;
    return true;
}

}  // namespace qm
