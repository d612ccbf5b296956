// The narrow calendar's two day pickers: the week strip and the compact
// month grid. Each day shows its number, its balance in short form and a
// dot per transaction (up to four); neither draws transaction texts.
#include <algorithm>
#include <array>

#include "app/app_text.h"
#include "app/display_elements.h"
#include "app/navigation.h"
#include "app/theme_apply.h"
#include "model/money.h"
#include "model/projection.h"
#include "pages/calendar/calendar_page_internal.h"
#include "pages/calendar/calendar_state.h"
#include "pages/calendar/phone_calendar.h"
#include "pages/editing/txform.h"
#include "platform/render/primitives.h"
#include "ui/hit_test.h"
#include "ui/input.h"
#include "ui/layout.h"
#include "ui/menu.h"
#include "ui/scroll_area.h"
#include "ui/spacing.h"
#include "ui/widget_id.h"

namespace qm {

namespace {

constexpr size_t kMaxDots = 4;
// A compact week's least height: the day's number over its short balance,
// inside the focused day's box.
constexpr double kCompactRowLeastDp = 36;
// Rows of a grid that scrolls, and the least row that also holds the dots:
// once the grid scrolls anyway, each day shows all it has.
constexpr double kCompactRowWithDotsDp = 44;
constexpr double kDotDp = 5;
constexpr double kDotGapDp = 3;

// The week strip: a card per day with its letter, number and balance.
constexpr double kStripHDp = 84;
constexpr double kStripPadDp = 14;
constexpr double kStripGapDp = 5;
constexpr double kStripCellHDp = 66;
constexpr double kStripCellRadiusDp = 12;
constexpr double kStripLetterTopDp = 7;
constexpr double kStripLetterHDp = 14;
constexpr double kStripLetterTextDp = 10;
constexpr double kStripNumberTopDp = 22;
constexpr double kStripNumberHDp = 20;
constexpr double kStripNumberTextDp = 15;
constexpr double kStripBalanceTopDp = 44;
constexpr double kStripBalanceHDp = 14;
constexpr double kStripBalanceTextDp = 9;
constexpr double kStripDotsRiseDp = 7;

// The month grid's cells.
constexpr double kCellInsetDp = 2;
constexpr double kFocusRingDp = 1.5;
constexpr double kCircleTopDp = 5;
constexpr double kDotsRiseDp = 8;

// A tap on a day focuses it and brings its month into view.
void pickDay(AppState& state, Date day)
{
    selectDay(state, day.year, day.month, day.day);
    if (day.year != state.shownMonth.year || day.month != state.shownMonth.month)
        showMonth(state, day.year, day.month);
}

std::string balanceText(const DayRow& day, bool starred)
{
    std::string text = formatMoneyCompact(day.balance);
    return starred && day.anchored ? "*" + text : text;
}

struct GridSizes {
    double header, circle, number, balanceLine, balanceText, inset, radius, underCircle;
};

}  // namespace

Color dayBalanceColor(const Theme& t, double balance, bool anchored)
{
    if (balance < -0.004)
        return t.base[slotDanger];
    if (anchored)
        return t.base[slotChart10];
    return lerpColor(t.base[slotSuccess], t.base[slotTextSecondary], 0.4);
}

std::string weekdayLetter(int32_t weekdayFromMonday)
{
    static constexpr std::array<char, 7> kLetters = {'M', 'T', 'W', 'T', 'F', 'S', 'S'};
    return std::string(1, kLetters[size_t(((weekdayFromMonday % 7) + 7) % 7)]);
}

Date phoneStripStart(Date day) { return startOfWeek(day); }

double phoneGridRowHeight(const AppState& state, double rowHeightDp, double space, size_t weeks)
{
    if (rowHeightDp > 0)
        return dp(state, rowHeightDp);
    double divisor = weeks < 2 ? 1.0 : double(weeks);
    return std::max(space / divisor, dp(state, kCompactRowLeastDp));
}

void drawDayDots(AppState& state, const DayRow& day, const Rect& rect, double centreY)
{
    size_t n = std::min(day.entries.size(), kMaxDots);
    if (n == 0)
        return;
    double d = dp(state, kDotDp), gap = dp(state, kDotGapDp);
    double width = double(n) * d + double(n - 1) * gap;
    double x = rect.x + (rect.w - width) / 2;
    for (size_t i = 0; i < n; ++i, x += d + gap)
        fillCircle(*state.renderer, x + d / 2, centreY, d / 2, transactionColor(state, day.entries[i]));
}

double drawPhoneWeekStrip(AppState& state, const Rect& rect, Date focused)
{
    UiContext& ui = *state.ui;
    Renderer& r = *state.renderer;
    const Theme& t = ui.theme;
    Date first = phoneStripStart(focused);
    std::shared_ptr<const Ledger> week = sharedLedger(
        storeProjection(*state.store), first, addDays(first, 6), selectedAccountId(state), state.todayDate);
    Rect strip{rect.x, rect.y, rect.w, dp(state, kStripHDp)};
    fillRect(r, strip, t.base[slotSurface]);
    double pad = dp(state, kStripPadDp), gap = dp(state, kStripGapDp);
    double cellW = std::max(0.0, (rect.w - 2 * pad - 6 * gap) / 7);
    double cellH = dp(state, kStripCellHDp), top = strip.y + dp(state, kSpaceBase);
    for (size_t i = 0; i < week->days.size() && i < 7; ++i) {
        const DayRow& day = week->days[i];
        Rect cell{rect.x + pad + double(i) * (cellW + gap), top, cellW, cellH};
        InteractResult res = interact(ui, widgetId(ui, "pweek-" + formatIso(day.date)), cell, mouseLeft);
        bool chosen = day.date == focused;
        double radius = dp(state, kStripCellRadiusDp);
        fillRoundRect(r, cell, radius,
            chosen            ? t.base[slotAccentBackground]
                : res.hovered ? t.base[slotHover]
                              : t.base[slotSurface]);
        strokeRoundRect(r, cell, radius, hairline(state), chosen ? t.base[slotAccent] : t.base[slotShadeStrong]);
        drawText(state, weekdayLetter(weekday(day.date)),
            {cell.x, cell.y + dp(state, kStripLetterTopDp), cell.w, dp(state, kStripLetterHDp)},
            {.size = dp(state, kStripLetterTextDp),
                .color = day.isReference ? t.base[slotLink] : t.base[slotTextTertiary],
                .align = TextAlign::centre,
                .face = TextFace::semibold});
        drawText(state, std::to_string(day.dayOfMonth),
            {cell.x, cell.y + dp(state, kStripNumberTopDp), cell.w, dp(state, kStripNumberHDp)},
            {.size = dp(state, kStripNumberTextDp),
                .color = t.base[slotText],
                .align = TextAlign::centre,
                .face = TextFace::bold});
        // Inside the cell's border, which would strike a figure set across
        // the whole cell.
        double border = dp(state, 2);
        drawText(state, formatMoneyCompact(day.balance),
            {cell.x + border, cell.y + dp(state, kStripBalanceTopDp), std::max(0.0, cell.w - 2 * border),
                dp(state, kStripBalanceHDp)},
            {.size = dp(state, kStripBalanceTextDp),
                .color = dayBalanceColor(t, day.balance, day.anchored),
                .align = TextAlign::centre,
                .face = TextFace::monoSemibold});
        drawDayDots(state, day, cell, cell.y + cell.h - dp(state, kStripDotsRiseDp));
        if (res.clicked)
            pickDay(state, day.date);
    }
    double line = hairline(state);
    double y = strip.y + strip.h;
    fillRect(r, {rect.x, y, rect.w, line}, t.base[slotShadeStrong]);
    return y + line;
}

double drawPhoneMonthGrid(AppState& state, const Rect& rect, double rowHeightDp, bool compact)
{
    UiContext& ui = *state.ui;
    Renderer& r = *state.renderer;
    const Theme& t = ui.theme;
    const LedgerWeeks weeks = monthWeeks(storeProjection(*state.store), state.shownMonth.year, state.shownMonth.month,
        selectedAccountId(state), state.todayDate);
    GridSizes s =
        compact ? GridSizes{20, 20, 12, 12, 9.5, 1, 8, 1} : GridSizes{kPhoneWeekdayBandDp, 26, 15, 14, 10, 2, 10, 2};

    Rect band{rect.x, rect.y, rect.w, dp(state, s.header)};
    double gridTop = band.y + band.h;
    double space = std::max(0.0, rect.y + rect.h - gridTop);
    double rowH = phoneGridRowHeight(state, rowHeightDp, space, weeks.count());
    // A window too short for the weeks at their least height scrolls them
    // under the weekday band rather than squeezing them: a squeezed day's
    // box would cross its own balance and the one above, and a picker whose
    // figures overlap cannot be read or tapped with confidence.
    bool scrolls = compact && rowHeightDp <= 0 && double(weeks.count()) * rowH > space + 0.5;
    Rect area{rect.x, gridTop, rect.w, space};
    double top = gridTop, width = rect.w;
    std::vector<int64_t> scope;
    if (scrolls) {
        rowH = dp(state, kCompactRowWithDotsDp);
        Rect visible = beginScrollArea(ui, "pmonth", area, {.background = t.base[slotSurface]});
        // The days keep the ids they have unscrolled: the menu a day opens
        // is drawn outside the area.
        scope = takeIds(ui, 1);
        top = layoutRect(ui).y;
        width = visible.w;
    }
    double column = width / 7;
    fillRect(r, {rect.x, top, width, double(weeks.count()) * rowH}, t.base[slotSurface]);

    double circle = dp(state, s.circle), lineH = dp(state, s.balanceLine);
    double inset = dp(state, s.inset), under = dp(state, s.underCircle);
    // The compact look shows the dots only where the row has room for them
    // under the balance.
    bool dots = !compact || rowH >= dp(state, kCompactRowWithDotsDp) - 0.5;
    double dotBand = compact && dots ? dp(state, kDotGapDp + kDotDp) : 0;
    for (size_t w = 0; w < weeks.count(); ++w)
        for (size_t c = 0; c < 7; ++c) {
            const DayRow& day = weeks.week(w)[c];
            Rect cell{rect.x + double(c) * column, top + double(w) * rowH, column, rowH};
            InteractResult res = interact(ui, widgetId(ui, "pcell-" + formatIso(day.date)), cell, mouseLeft);
            Rect inner{cell.x + dp(state, kCellInsetDp), cell.y + inset,
                std::max(0.0, cell.w - 2 * dp(state, kCellInsetDp)), std::max(0.0, cell.h - 2 * inset)};
            bool focused = state.focusedDayValid && state.focusedDay == day.date;
            if (focused && scrolls)
                keepFocusedDayInView(state, cell, area);
            if (focused) {
                fillRoundRect(r, inner, dp(state, s.radius), t.base[slotAccentBackground]);
                strokeRoundRect(r, inner, dp(state, s.radius), dp(state, kFocusRingDp), t.base[slotAccent]);
            } else if (res.hovered) {
                fillRoundRect(r, inner, dp(state, s.radius), t.base[slotHover]);
            }
            double circleTop = compact
                ? std::max(cell.y + inset, cell.y + (cell.h - circle - under - lineH - dotBand) / 2)
                : cell.y + dp(state, kCircleTopDp);
            Rect disc{cell.x + (cell.w - circle) / 2, circleTop, circle, circle};
            if (day.isReference)
                fillCircle(r, disc.x + circle / 2, disc.y + circle / 2, circle / 2, t.base[slotAccent]);
            Color numberInk = day.isReference ? t.base[slotContrastLight]
                : weeks.inMonth(day)          ? t.base[slotText]
                                              : t.base[slotTextTertiary];
            drawText(state, std::to_string(day.dayOfMonth), disc,
                {.size = dp(state, s.number),
                    .color = numberInk,
                    .align = TextAlign::centre,
                    .face = day.isReference ? TextFace::bold : TextFace::semibold});
            // Inside the focused day's ring, which would strike a figure
            // set across the whole cell.
            double ring = dp(state, kFocusRingDp);
            drawText(state, balanceText(day, true),
                {inner.x + ring, disc.y + circle + under, std::max(0.0, inner.w - 2 * ring), lineH},
                {.size = dp(state, s.balanceText),
                    .color =
                        weeks.inMonth(day) ? dayBalanceColor(t, day.balance, day.anchored) : t.base[slotTextTertiary],
                    .align = TextAlign::centre,
                    .face = TextFace::monoSemibold});
            if (!compact)
                drawDayDots(state, day, cell, cell.y + cell.h - dp(state, kDotsRiseDp));
            else if (dots)
                drawDayDots(state, day, cell, disc.y + circle + under + lineH + dotBand - dp(state, kDotDp) / 2);

            // The second press of a double click on the focused day adds an
            // expense there, as on the desktop tiles; the release after it
            // then ends nothing.
            if (res.pressed && focused && ui.doubleClicked[mouseLeft]) {
                ui.activeId = 0;
                openAddTransaction(state, txExpense, day.date);
            } else if (res.clicked) {
                pickDay(state, day.date);
            }
            if (ui.buttonsPressed[mouseRight] && hitTest(ui, cell, ui.pointerX, ui.pointerY)) {
                selectDay(state, day.date.year, day.date.month, day.date.day);
                calendarState(state).dayMenuDay = day.date;
                openContextMenu(ui, "day", ui.pointerX, ui.pointerY);
            }
        }
    double bottom = top + double(weeks.count()) * rowH;
    if (scrolls) {
        extendLayout(ui, bottom);
        pushIds(ui, scope);
        endScrollArea(ui, "pmonth");
        bottom = area.y + area.h;
    }

    // After the weeks, whose width a scroll bar may narrow: the letters stand
    // over their columns.
    fillRect(r, band, tintColor(t, 3));
    for (int32_t c = 0; c < 7; ++c)  // Sunday first
        sectionCaption(state, weekdayLetter(c + 6), {rect.x + c * column, band.y, column, band.h}, TextAlign::centre);
    if (compact)
        return bottom;
    double line = hairline(state);
    fillRect(r, {rect.x, bottom, rect.w, line}, t.base[slotShadeStrong]);
    return bottom + line;
}

}  // namespace qm
