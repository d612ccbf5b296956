#pragma once
// The balances asked once of a budget, each working out a whole projection
// for the one question: tests and measurements ask so. A view asks again
// and again and reads the store's kept projection (storeProjection).
#include "model/balances.h"
#include "model/projection.h"

#include <cstdint>

namespace qm {

inline double balanceAt(const Budget& b, Date date, int64_t accountId)
{
    return balanceAt(projectBudget(b), date, accountId);
}
inline MonthEndBalances monthEndBalances(const Budget& b, int64_t accountId, Date date)
{
    return monthEndBalances(projectBudget(b), accountId, date);
}

}  // namespace qm
