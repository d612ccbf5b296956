#pragma once
// The stretch of the plan an OFX statement covers until the user picks
// another: the first of today's month to the last day of the month three
// months on, so the third month comes whole rather than cut at its first
// day. The Account page proposes it and the headless export writes it; both
// take it from here so that they cannot drift apart again.
#include "model/dates.h"

namespace qm {

struct OfxRange {
    Date from;
    Date to;
};

OfxRange defaultOfxRange(Date today);

}  // namespace qm
