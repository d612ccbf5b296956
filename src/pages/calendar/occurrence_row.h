#pragma once
// The body of an occurrence's row in a day's lists, the day view's table and
// the day sheet's agenda: its icon badge, its description over its subtitle
// and status pills, and its amount. The two lists size and place these parts
// their own way, so each passes its own boxes; the row's frame, balance and
// what a click does stay with the list.
#include <limits>

#include "app/app_state.h"
#include "model/ledger.h"

namespace qm {

struct OccurrenceRowLook {
    Rect badge;
    Rect title;  // the description, elided to the box
    double titleSize = 0;
    Rect subtitle;  // the subtitle, then the pills after it
    double subtitleSize = 0;
    double subtitleWidth = 0;   // what the subtitle's text may take of the box
    bool transferWord = false;  // see transactionSubtitle
    Color subtitleColor;
    double pillGap = 0;      // between the subtitle and the first pill
    double pillSpacing = 0;  // after the paid pill
    // How much of the subtitle's box a pill needs left to be drawn: by
    // default it is drawn wherever it falls.
    double paidPillRoom = -std::numeric_limits<double>::infinity();
    double adjustedPillRoom = -std::numeric_limits<double>::infinity();
    Rect amount;
    double amountSize = 0;
    double opacity = 1;  // every part's, a paid occurrence's drawn faint
};

void drawOccurrenceRow(AppState& state, const LedgerEntry& entry, const OccurrenceRowLook& look);

}  // namespace qm
