#pragma once
// The ledger's figures asked once of a budget, each working out a whole
// projection for the one question: tests and measurements ask so. A view
// asks every frame and reads the store's kept projection (storeProjection)
// through ledger.h's projection forms.
#include "model/ledger.h"
#include "model/projection.h"

#include <cstdint>
#include <vector>

namespace qm {

inline void balancesAt(const Budget& b, std::vector<BalanceQuery>& queries) { balancesAt(projectBudget(b), queries); }
inline Ledger accountLedger(const Budget& b, Date from, Date to, int64_t accountId, Date reference)
{
    return accountLedger(projectBudget(b), from, to, accountId, reference);
}
inline DayRow dayLedger(const Budget& b, Date date, int64_t accountId, Date reference)
{
    return dayLedger(projectBudget(b), date, accountId, reference);
}
inline std::vector<std::vector<DayRow>> monthLedger(
    const Budget& b, int32_t year, int32_t month, int64_t accountId, Date reference)
{
    return monthLedger(projectBudget(b), year, month, accountId, reference);
}
inline BalanceSummary balanceSummary(const Budget& b, Date from, Date to, int64_t accountId, Date reference)
{
    return balanceSummary(projectBudget(b), from, to, accountId, reference);
}
inline std::vector<BalancePoint> balanceSeries(const Budget& b, Date from, Date to, int64_t accountId)
{
    return balanceSeries(projectBudget(b), from, to, accountId);
}
inline std::vector<AccountSummary> accountSummaries(const Budget& b, Date date)
{
    return accountSummaries(projectBudget(b), date);
}

}  // namespace qm
