/*
 * Works out and draws the month figures popover. figuresPanelMonth turns the popup's stored month
 * index into a date. monthFigures recomputes a month's summary and end-of-day points through
 * workOutMonthFigures only when the budget, its change count, the month, the account filter or
 * today has changed. drawMonthFiguresPanel lays out the arrows, the figure rows and the chart box.
 * figuresChart maps the points into pixels, and the panel reuses its lo and hi to put the today
 * dot on the same scale. An arrow writes a new month index into the popup's state and asks for a
 * redraw, so the next frame reads the new month back.
 */
#include "pages/calendar/month_figures.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "app/app_text.h"
#include "app/navigation.h"
#include "app/popover.h"
#include "app/styled_buttons.h"
#include "app/theme_apply.h"
#include "model/balances.h"
#include "model/money.h"
#include "model/projection.h"
#include "pages/calendar/calendar_state.h"
#include "platform/render/primitives.h"
#include "ui/hit_test.h"
#include "ui/spacing.h"
#include "ui/widget_id.h"

namespace qm {

namespace {

// Opening, current and closing balances read as a cushion: below this they
// take the warning colour.
constexpr double kWarnBelow = 2000;

// The figures panel: month between arrows, a row per figure, the chart.
constexpr double kPanelMarginDp = kSpaceBase;
// The widest the panel gets; drawMonthFiguresPanel narrows it to the view's width less a margin on
// each side.
constexpr double kPanelWDp = 360;
constexpr double kPanelPadDp = 14;
constexpr double kPanelTopDp = 10;
constexpr double kArrowDp = 28;
constexpr double kMonthTextDp = 13;
constexpr double kMonthBandDp = 34;
constexpr double kFigureRowHDp = 24;
constexpr double kFigureLabelTextDp = 12;
constexpr double kFigureValueTextDp = 12.5;
constexpr double kDividerDropDp = 2;
constexpr double kChartHDp = 110;
constexpr double kChartRadiusDp = 8;
constexpr double kChartLineDp = 2;
constexpr double kZeroDashDp = 6;
constexpr double kZeroGapDp = 4;
constexpr double kTodayDotDp = 3.5;
constexpr double kPanelBottomDp = 34;  // under the chart
// All but the figure rows: the month band, the divider's step, the chart and the room under it.
constexpr double kPanelChromeHDp = kPanelTopDp + kMonthBandDp + kSpaceSmall + kSpaceBase + kChartHDp + kPanelBottomDp;

// Counts months from year 0 so a single integer holds a month: March 2024 gives 2024*12 + 3 - 1 =
// 24290, and figuresPanelMonth reads it back as year 24290/12 = 2024 and month 24290%12 + 1 = 3.
// Any date from year 1 on gives an index above 0, which keeps 0 free to mean the calendar's shown
// month.
int32_t monthIndex(Date first) { return first.year * 12 + first.month - 1; }

// One line of the panel: the label on the left, and the value as money on the right in its own
// colour; the label also decides where the divider goes.
struct FigureRow {
    const char* label;
    double value;
    Color color;
};

}  // namespace

// A stored index of 0 or below falls back to the calendar's shown month, so a freshly opened panel
// follows the calendar until an arrow stores an index of its own.
Date figuresPanelMonth(AppState& state)
{
    UiContext& ui = *state.ui;
    int32_t index = popupState(ui, widgetId(ui, "balancepanel"))->shownMonth;
    if (index <= 0)
        return firstOfMonth(state.shownMonth.year, state.shownMonth.month);
    return firstOfMonth(index / 12, index % 12 + 1);
}

// The points spread evenly by index over n-1 steps across the box less the inset on each side, and
// y runs from lo at the bottom to hi at the top. A NaN balance leaves a gap in the line but keeps
// its slot in x, so later points stay at their own day's position.
FiguresChart figuresChart(const std::vector<BalancePoint>& points, const Rect& box, double inset)
{
    FiguresChart chart;
    // A single point has no step to divide by, since n - 1 would be 0, so fewer than two points
    // leave the chart empty.
    if (points.size() < 2)
        return chart;
    bool any = false;
    for (const BalancePoint& p : points) {
        if (std::isnan(p.balance))
            continue;
        // The first non-NaN balance seeds both ends, and each later one can only widen them.
        chart.lo = any ? std::min(chart.lo, p.balance) : p.balance;
        chart.hi = any ? std::max(chart.hi, p.balance) : p.balance;
        any = true;
    }
    // Every balance was NaN: there is no range, so the line stays empty and nothing is drawn.
    if (!any)
        return chart;
    // A flat month still needs a range to divide by: it draws level.
    if (chart.hi - chart.lo < 1)
        chart.hi = chart.lo + 1;
    double w = box.w - 2 * inset, h = box.h - 2 * inset;
    double bottom = box.y + box.h - inset;
    // With lo 100, hi 300 and an inner height of 80, a balance of 200 lands 40 px above the
    // bottom.
    auto yOf = [&](double balance) { return bottom - (balance - chart.lo) * h / (chart.hi - chart.lo); };
    size_t n = points.size();
    for (size_t i = 0; i < n; ++i) {
        if (std::isnan(points[i].balance))
            continue;
        chart.line.push_back({box.x + inset + double(i) * w / double(n - 1), yOf(points[i].balance)});
    }
    // The zero line needs the range to strictly straddle 0; a month whose lowest or highest
    // balance is exactly 0 gets none.
    if (chart.lo < 0 && 0 < chart.hi) {
        chart.zeroLine = true;
        chart.zeroY = yOf(0);
    }
    return chart;
}

// Both cover the whole month from its first to its last day. Only the summary is given today; the
// series is not.
void workOutMonthFigures(MonthFiguresCache& c, const BudgetProjection& p, Date first, int64_t accountId, Date today)
{
    Date last = lastDayOfMonth(first);
    c.summary = balanceSummary(p, first, last, accountId, today);
    c.points = balanceSeries(p, first, last, accountId);
}

// Goes straight to the projection, not through the month figures cache.
double balanceToday(const AppState& state)
{
    const BudgetProjection& p = storeProjection(*state.store);
    return monthEndBalances(p, selectedAccountId(state), state.todayDate).balance;
}

// The cache lives in the calendar page state and is made on first use. It holds a single month, so
// stepping months or switching accounts recomputes it. The change count catches edits to the same
// budget, and the budget pointer catches a different budget.
const MonthFiguresCache& monthFigures(AppState& state, Date first, int64_t accountId)
{
    std::shared_ptr<MonthFiguresCache>& kept = calendarState(state).monthFigures;
    if (!kept)
        kept = std::make_shared<MonthFiguresCache>();
    MonthFiguresCache& c = *kept;
    const LocalStore& store = *state.store;
    if (c.budget != store.budget.get() || c.revision != store.change_count || c.first != first
        || c.accountId != accountId || c.today != state.todayDate) {
        workOutMonthFigures(c, storeProjection(store), first, accountId, state.todayDate);
        c.budget = store.budget.get();
        c.revision = store.change_count;
        c.first = first;
        c.accountId = accountId;
        c.today = state.todayDate;
    }
    return c;
}

// Draws nothing while "balancepanel" is closed. The popover's height is fixed at nine rows plus
// the chrome, which is the row count when Current Balance is present; without that row the content
// ends a row short of the room kept for it.
void drawMonthFiguresPanel(AppState& state, const Rect& anchor)
{
    UiContext& ui = *state.ui;
    int64_t popup = widgetId(ui, "balancepanel");
    if (!isPopupOpen(ui, popup))
        return;
    const Theme& t = ui.theme;
    Renderer& r = *state.renderer;
    Date first = figuresPanelMonth(state);
    Date last = lastDayOfMonth(first);
    const MonthFiguresCache& figures = monthFigures(state, first, selectedAccountId(state));
    const BalanceSummary& s = figures.summary;

    // A narrow window shrinks the panel instead of letting it overflow the view.
    double width = std::min(ui.viewWidth - 2 * dp(state, kPanelMarginDp), dp(state, kPanelWDp));
    double row = dp(state, kFigureRowHDp);
    Rect panel = placePopover(state, anchor, width, 9 * row + dp(state, kPanelChromeHDp));
    int32_t layer = beginPopover(state, panel);
    double pad = dp(state, kPanelPadDp);
    double x = panel.x + pad, w = panel.w - 2 * pad, y = panel.y + dp(state, kPanelTopDp);

    double b = dp(state, kArrowDp);
    std::shared_ptr<PopupState> shown = popupState(ui, popup);
    // This frame still draws the old month. The stored index and the redraw request bring the
    // neighbouring month in on the next frame.
    if (iconOnlyButton(state, "bal-prev", "chevron_left", {x, y, b, b}, {.tooltip = "Previous month"})) {
        shown->shownMonth = monthIndex(addMonths(first, -1));
        state.redrawRequested = true;
    }
    if (iconOnlyButton(state, "bal-next", "chevron_right", {x + w - b, y, b, b}, {.tooltip = "Next month"})) {
        shown->shownMonth = monthIndex(addMonths(first, 1));
        state.redrawRequested = true;
    }
    drawText(state, monthName(first.month) + " " + std::to_string(first.year), {x + b, y, w - 2 * b, b},
        {.size = dp(state, kMonthTextDp),
            .color = t.base[slotText],
            .align = TextAlign::centre,
            .face = TextFace::semibold});
    y += dp(state, kMonthBandDp);

    std::vector<FigureRow> rows;
    // Opening, current and closing take the warning colour below kWarnBelow through amountColor;
    // the other rows keep fixed colours.
    rows.push_back({"Opening Balance", s.opening, amountColor(state, s.opening, kWarnBelow)});
    if (s.hasCurrent)
        rows.push_back({"Current Balance", s.current, amountColor(state, s.current, kWarnBelow)});
    rows.push_back({"Closing Balance", s.closing, amountColor(state, s.closing, kWarnBelow)});
    rows.push_back({"Minimum Balance", s.lowest, t.base[slotDanger]});
    rows.push_back({"Average Daily Balance", s.average, t.base[slotText]});
    rows.push_back({"Maximum Balance", s.highest, t.base[slotSuccess]});
    rows.push_back({"Total Income", s.income, t.base[slotSuccess]});
    rows.push_back({"Total Expenses", s.expense, t.base[slotDanger]});
    rows.push_back({"Disposable Income", s.net, t.base[slotText]});
    for (const FigureRow& f : rows) {
        // The divider goes above Total Income and separates the balances from the month's flows.
        // The label text is what finds the spot, so renaming that row drops the divider.
        if (std::string_view(f.label) == "Total Income") {
            drawDivider(state, x, x + w, y + dp(state, kDividerDropDp), t.base[slotShadeStrong]);
            y += dp(state, kSpaceSmall);
        }
        Rect line{x, y, w, row};
        drawText(state, f.label, line, {.size = dp(state, kFigureLabelTextDp), .color = t.base[slotTextSecondary]});
        drawText(state, formatMoney(f.value), line,
            {.size = dp(state, kFigureValueTextDp),
                .color = f.color,
                .align = TextAlign::right,
                .face = TextFace::medium});
        y += row;
    }

    // This gap and the chart's height are both counted in kPanelChromeHDp, so the popover's height
    // stays in step with the layout.
    y += dp(state, kSpaceBase);
    Rect box{x, y, w, dp(state, kChartHDp)};
    fillRoundRect(r, box, dp(state, kChartRadiusDp), t.base[slotBackgroundDeep]);
    const std::vector<BalancePoint>& points = figures.points;
    // The inset given here must match the inset used below for the today dot, which repeats
    // figuresChart's mapping by hand.
    FiguresChart chart = figuresChart(points, box, dp(state, kSpaceBase));
    if (!chart.line.empty()) {
        double inset = dp(state, kSpaceBase);
        if (chart.zeroLine)
            drawDashedLine(r, box.x + inset, chart.zeroY, box.x + box.w - inset, chart.zeroY, hairline(state),
                withAlpha(t.base[slotDanger], 0.5), dp(state, kZeroDashDp), dp(state, kZeroGapDp));
        drawPolyline(r, chart.line, dp(state, kChartLineDp), t.base[slotAccent], false);
        // The dot shows only while today lies inside the shown month. Its slot is the day less
        // one, so the points are indexed one per day from the month's first.
        if (dateLessEq(first, state.todayDate) && dateLessEq(state.todayDate, last)) {
            size_t today = size_t(state.todayDate.day - 1);
            if (today < points.size() && !std::isnan(points[today].balance)) {
                // This uses the same formulas as figuresChart's x and yOf, with its lo and hi, so
                // the dot sits on the line: day 15 of 30 points lands 14/29 of the way across the
                // inner width.
                double cx = box.x + inset + double(today) * (box.w - 2 * inset) / double(points.size() - 1);
                double cy = box.y + box.h - inset
                    - (points[today].balance - chart.lo) * (box.h - 2 * inset) / (chart.hi - chart.lo);
                fillCircle(r, cx, cy, dp(state, kTodayDotDp), t.base[slotAccent]);
            }
        }
    }
    endPopover(state, layer);
}

}  // namespace qm
