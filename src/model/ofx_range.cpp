/*
 * Builds the default statement range from today's date with the month helpers.
 */
#include "model/ofx_range.h"

namespace qm {

OfxRange defaultOfxRange(Date today)
{
    const Date from = firstOfMonth(today.year, today.month);
    return {from, lastDayOfMonth(addMonths(from, 3))};
}

}  // namespace qm
