/*
 * Implements account scopes and balance lookups over a projection. Transfers count against the
 * sending account and negated against the receiving one, and they change nothing when seen from
 * all accounts.
 */
#include "model/balances.h"

#include "model/money.h"
#include "model/projection.h"

namespace qm {

bool AccountScope::contains(const Transaction& t) const { return allAccounts() || involvesAccount(t, name); }

double AccountScope::signedAmount(const Transaction& t, double amount) const
{
    if (!isTransfer(t))
        return amount;
    if (allAccounts())
        return 0;
    // For a transfer of 50 from A to B, scope A sees 50, scope B sees -50, and all accounts see 0.
    return t.transfer_to_account == name ? -amount : amount;
}

// Uses signedAmount on 1, so only the receiving side of a transfer gives -1.
double AccountScope::displaySign(const Transaction& t) const { return signedAmount(t, 1) < 0 ? -1 : 1; }

AccountScope resolveScope(const Budget& b, int64_t accountId)
{
    AccountScope scope;
    if (std::optional<size_t> i = findAccount(b, accountId)) {
        scope.id = accountId;
        scope.name = b.accounts[*i].name;
    }
    return scope;
}

double balanceAt(const BudgetProjection& p, Date date, int64_t accountId)
{
    return projectedBalance(p, scopeIndex(p, accountId), dayNumber(date));
}

MonthEndBalances monthEndBalances(const BudgetProjection& p, int64_t accountId, Date date)
{
    const uint32_t scope = scopeIndex(p, accountId);
    // Both figures are rounded to cents. The second uses the last day of the given date's month.
    return {roundCents(projectedBalance(p, scope, dayNumber(date))),
        roundCents(projectedBalance(p, scope, dayNumber(lastDayOfMonth(date.year, date.month))))};
}

int64_t validAccountId(const Budget& b, int64_t accountId)
{
    return findAccount(b, accountId).has_value() ? accountId : 0;
}

std::string accountNameById(const Budget& b, int64_t accountId)
{
    std::optional<size_t> i = findAccount(b, accountId);
    return i.has_value() ? b.accounts[*i].name : std::string();
}

bool involvesAccount(const Transaction& t, std::string_view accountName)
{
    return t.account == accountName || (isTransfer(t) && t.transfer_to_account == accountName);
}

double amountForAccount(const Transaction& t, double amount, std::string_view accountName)
{
    if (!isTransfer(t))
        return amount;
    if (accountName.empty())
        return 0;
    // This is the same rule as AccountScope::signedAmount, but an empty name stands for all
    // accounts.
    return t.transfer_to_account == accountName ? -amount : amount;
}

}  // namespace qm
