#pragma once
// The search and report rows asked once of a budget, each working out a
// whole projection for the one question: tests, tools and measurements ask
// so. A page reads the store's kept projection (storeProjection), into a
// list it keeps.
#include "model/projection.h"
#include "model/reports.h"

#include <cstdint>
#include <vector>

namespace qm {

inline SearchHits searchOccurrences(const Budget& b, const SearchFilter& filter, Date reference)
{
    return searchOccurrences(projectBudget(b), filter, reference);
}
inline ReportRows reportRows(const Budget& b, Date from, Date to, int64_t accountId)
{
    return reportRows(projectBudget(b), from, to, accountId);
}
inline std::vector<RecurringRow> recurringRows(const Budget& b, Date from)
{
    return recurringRows(projectBudget(b), from);
}

}  // namespace qm
