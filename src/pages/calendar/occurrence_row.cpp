/*
 * Draws one ledger entry's row inside boxes the caller has already measured: the badge, the elided
 * description, the subtitle followed by Paid and Adjusted pills, and the amount. Every colour goes
 * through the look's opacity.
 */
#include "pages/calendar/occurrence_row.h"

#include <cmath>

#include "app/app_text.h"
#include "app/display_elements.h"
#include "app/icon_picker.h"
#include "app/navigation.h"
#include "model/builtins.h"
#include "model/money.h"
#include "model/occurrences.h"
#include "pages/calendar/calendar_grid.h"

namespace qm {

void drawOccurrenceRow(AppState& state, const LedgerEntry& e, const OccurrenceRowLook& look)
{
    const Theme& t = state.ui->theme;
    const Transaction& tx = *e.transaction;
    // Multiplies the colour's own alpha by the opacity, so a colour already at half alpha drawn at
    // opacity 0.5 ends at 0.25.
    auto faded = [&look](Color c) { return withAlpha(c, c.a * look.opacity); };
    iconBadge(
        state, tx.icon_id, transactionIconKey(*state.store->budget, tx), faded(transactionColor(state, e)), look.badge);

    drawText(state, elideText(state, tx.description, look.title.w, look.titleSize, TextFace::semibold), look.title,
        {.size = look.titleSize,
            .color = faded(tx.is_adjustment ? t.base[slotChart10] : t.base[slotText]),
            .face = TextFace::semibold});
    const Rect& sub = look.subtitle;
    std::string subtitle = transactionSubtitle(state, tx, look.transferWord, look.subtitleWidth, look.subtitleSize);
    drawText(state, subtitle, sub, {.size = look.subtitleSize, .color = faded(look.subtitleColor)});
    // The pills start after the subtitle's measured width plus the gap. Each is drawn only if at
    // least its room is left before the box's right edge. The Paid pill's returned width plus
    // pillSpacing moves the Adjusted pill along.
    double pillX = sub.x + measureText(state, subtitle, look.subtitleSize, TextFace::regular) + look.pillGap;
    double end = sub.x + sub.w;
    if (e.isPaid && end - pillX >= look.paidPillRoom)
        pillX += statusPill(state, "\u2713 Paid", "paid", {pillX, sub.y, 0, sub.h}) + look.pillSpacing;
    if (isAdjustedAmount(e.amount, e.baseAmount) && end - pillX >= look.adjustedPillRoom)
        statusPill(state, "Adjusted", "adjusted", {pillX, sub.y, 0, sub.h});

    // With the account badge showing, the amount is drawn unsigned with an arrow prefix in the
    // tertiary colour. Otherwise it is signed, green above zero and red at zero or below.
    if (showsAccountBadge(state, tx))
        drawText(state, "\u21c4 " + formatMoney(std::fabs(e.amount)), look.amount,
            {.size = look.amountSize,
                .color = faded(t.base[slotTextTertiary]),
                .align = TextAlign::right,
                .face = TextFace::monoSemibold});
    else
        drawText(state, formatMoneySigned(e.amount), look.amount,
            {.size = look.amountSize,
                .color = faded(e.amount > 0 ? t.base[slotSuccess] : t.base[slotDanger]),
                .align = TextAlign::right,
                .face = TextFace::monoSemibold});
}

}  // namespace qm
