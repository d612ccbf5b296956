/*
 * Draws the reports page's cards: a daily balance line chart and an income and expense bar chart.
 * Each chart takes its plot from chartPlotRect and fits a value axis with drawChartAxis. That
 * function picks a grid step with niceAxisStep and returns the baseline and pixels per unit that
 * every later mark is mapped through. The chart then draws its marks, the labels under the plot, a
 * hover tooltip and a legend. keptChartPoints thins a long run of days to the points that a
 * straight line cannot skip. ChartState carries the plot, the axis, the legend baseline and the
 * theme between the helpers.
 */
#include "pages/reports/report_charts.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "app/app_text.h"
#include "app/card_sizes.h"
#include "app/theme_apply.h"
#include "model/money.h"
#include "pages/reports/report_charts_internal.h"
#include "platform/render/primitives.h"
#include "ui/hit_test.h"
#include "ui/spacing.h"
#include "ui/tooltip.h"

namespace qm {

namespace {

// Beyond this many grid intervals the bounds are nonsense, not a budget.
constexpr double kMaxIntervals = 1000;

// A chart's card and the plot inside it.
constexpr double kTitleDp = 28;
constexpr double kTitleTextDp = 15;
constexpr double kAxisLabelsDp = 56;  // left of the plot, for the values
constexpr double kPlotRightDp = 14;
constexpr double kPlotBottomDp = 48;  // below the plot, for the labels and the legend
constexpr double kAxisTextDp = 10;
constexpr double kAxisBaselineDp = 3.5;      // below a grid line, to centre its value on it
constexpr double kBelowPlotBaselineDp = 16;  // the days' and bars' labels
constexpr double kEmptyTextDp = 12;
// The lines and marks.
constexpr double kBalanceLineDp = 2;
constexpr double kDisposableLineDp = 1.5;
constexpr double kTodayDashDp = 6;
constexpr double kTodayDashGapDp = 4;
constexpr double kHoverDotDp = 4;
constexpr double kBarMinDp = 3;
constexpr double kBarMaxDp = 28;
constexpr double kBarRadiusDp = 2;
constexpr double kNetLineDp = 2;
constexpr double kNetDotDp = 3;
// The legend under the plot: a key, its label, then the next item.
constexpr double kLegendBaselineDp = 6;  // above the chart's bottom
constexpr double kLegendTextDp = 10.5;
constexpr double kSwatchDp = 10;
constexpr double kSwatchRiseDp = 9;  // the swatch's top above the baseline
constexpr double kSwatchRadiusDp = 2;
constexpr double kSwatchLabelDp = 14;  // from the swatch's left to its label
constexpr double kLineKeyDp = 14;      // a line's key: its width, then its two heights
constexpr double kBalanceKeyDp = 3;
constexpr double kDisposableKeyDp = 2;
constexpr double kLineKeyRiseDp = 4;
constexpr double kLineKeyLabelDp = 18;

// What one chart call works with.
struct ChartState {
    Rect plot;
    size_t points = 0;
    // Filled by chartAxis, and meaningful only after that returns true.
    AxisScale axis;
    // The legend's baseline, read by drawLegendItem; each chart sets it only after its marks are
    // drawn.
    double legendY = 0;
    const Theme* theme = nullptr;
};

// The theme's first derived colour is the page background, which would hide
// the labels; they take the tertiary text colour instead.
Color labelColor(const Theme& t) { return t.base[slotTextTertiary]; }

// Text on a baseline in the regular UI face.
double uiTextAt(AppState& state, std::string_view text, double x, double baseline, double size, Color color)
{
    return drawTextAt(state, text, x, baseline, size, color, TextFace::regular);
}

// Draws a swatch and its label at x, then moves x past them and a section gap, so that successive
// calls lay the items out left to right.
void drawLegendItem(AppState& state, Color color, std::string_view label, double& x, const ChartState& c)
{
    Renderer& r = *state.renderer;
    double y = c.legendY;
    fillRoundRect(r, {x, y - dp(state, kSwatchRiseDp), dp(state, kSwatchDp), dp(state, kSwatchDp)},
        dp(state, kSwatchRadiusDp), withAlpha(color, 0.7));
    double size = dp(state, kLegendTextDp);
    uiTextAt(state, label, x + dp(state, kSwatchLabelDp), y, size, labelColor(*c.theme));
    x += dp(state, kSwatchLabelDp) + measureText(state, label, size, TextFace::regular) + dp(state, kSpaceSection);
}

void emptyChartText(AppState& state, std::string_view text, const Rect& plot, const Theme& t)
{
    drawText(state, text, plot,
        {.size = dp(state, kEmptyTextDp), .color = t.base[slotTextTertiary], .align = TextAlign::centre});
}

bool finite(double v) { return std::isfinite(v); }

// The axis over lo..hi (at least one unit tall) into the chart's state; false
// when there is none to draw on.
bool chartAxis(AppState& state, ChartState& c, double lo, double hi)
{
    // A span under one unit is widened to lo + 1, so the step gets a positive range: a flat series
    // at 500 gets an axis over 500..501. When every value was NaN, lo is still +inf, the bounds
    // are not finite and no axis is drawn.
    std::optional<AxisScale> axis = drawChartAxis(state, c.plot, lo, hi - lo < 1 ? lo + 1 : hi, *c.theme);
    if (axis)
        c.axis = *axis;
    return axis.has_value();
}

}  // namespace

// Aims for about four grid intervals. It takes a quarter of the range, splits that into a power of
// ten p and a factor f, and rounds f to 1, 2, 5 or 10. For a range of 1200: q is 300, p is 100 and
// f is 3, so the step is 200. A range that is zero, negative, NaN or infinite gets a step of 1.
double niceAxisStep(double range)
{
    if (!(range > 0) || !std::isfinite(range))
        return 1;
    double q = range * 0.25;
    double p = std::pow(10.0, std::floor(std::log10(q)));
    double f = q / p;
    if (f < 1.5)
        return p;
    if (f < 3.5)
        return p * 2;
    if (f < 7.5)
        return p * 5;
    return p * 10;
}

// The plot leaves kAxisLabelsDp on the left for the values, kPlotRightDp on the right, kSpaceRoomy
// above, and kPlotBottomDp below for the day labels and the legend.
Rect chartPlotRect(const AppState& state, const Rect& chart)
{
    return {chart.x + dp(state, kAxisLabelsDp), chart.y + dp(state, kSpaceRoomy),
        chart.w - dp(state, kAxisLabelsDp + kPlotRightDp), chart.h - dp(state, kSpaceRoomy + kPlotBottomDp)};
}

// Spreads up to six label indices evenly from the first day to the last, rounding each one. For 10
// days, m is 6 and the indices are 0, 2, 4, 5, 7 and 9. Fewer than two days give none, so m − 1 is
// never zero.
std::vector<size_t> balanceLabelDays(size_t count)
{
    std::vector<size_t> days;
    if (count < 2)
        return days;
    size_t m = std::min<size_t>(count, 6);
    for (size_t k = 0; k < m; ++k)
        days.push_back(size_t(std::lround(double(count - 1) * double(k) / double(m - 1))));
    return days;
}

// Keeps a point only where a straight line from the last kept point a can no longer pass within
// tolerance, measured vertically, of every point since a. It narrows the range [lo, hi] of such
// slopes as it goes. When point j falls outside that range, j − 1 is kept and becomes the new
// anchor. The result is indices in rising order, starting at 0.
std::vector<size_t> keptChartPoints(
    const std::vector<double>& xs, const std::vector<double>& ys, const std::vector<uint8_t>& kinds, double tolerance)
{
    const size_t n = std::min(xs.size(), ys.size());
    std::vector<size_t> kept;
    if (n == 0)
        return kept;
    // Indices past the end of kinds count as kind 0, so an empty kinds vector makes every point
    // the same kind.
    auto kindAt = [&](size_t i) { return i < kinds.size() ? kinds[i] : uint8_t(0); };
    // Both ends of a segment between kinds stay, and so does every point
    // that is not a number.
    auto pinned = [&](size_t i) {
        // The end checks short-circuit first, so the neighbours i − 1 and i + 1 are read only for
        // interior points.
        return i == 0 || i + 1 == n || kindAt(i) != kindAt(i - 1) || kindAt(i) != kindAt(i + 1) || !finite(ys[i])
            || !finite(ys[i - 1]) || !finite(ys[i + 1]);
    };
    kept.push_back(0);
    size_t a = 0;
    // The slopes from a that pass within the tolerance of every point since.
    double lo = -INFINITY, hi = INFINITY;
    for (size_t j = 1; j < n; ++j) {
        double dx = xs[j] - xs[a];
        double slope = (ys[j] - ys[a]) / dx;
        // The test is skipped while j is next to a, since one segment always reaches it. An x that
        // does not rise past a's also ends the run.
        if (j - 1 != a && (!(dx > 0) || !(slope >= lo && slope <= hi))) {
            // j cannot be reached in one line: the previous point ends it.
            kept.push_back(j - 1);
            a = j - 1;
            lo = -INFINITY;
            hi = INFINITY;
            // dx is measured again from the new anchor, because the bounds narrowed below must be
            // taken from it.
            dx = xs[j] - xs[a];
        }
        if (pinned(j)) {
            kept.push_back(j);
            a = j;
            lo = -INFINITY;
            hi = INFINITY;
            continue;
        }
        // With the anchor at (0, 100), a point at (10, 104) and a tolerance of 0.5, the bounds
        // become [0.35, 0.45]. A next point at (20, 109) has slope 0.45, so it is skipped, and the
        // bounds narrow to [0.425, 0.45].
        lo = std::max(lo, (ys[j] - tolerance - ys[a]) / dx);
        hi = std::min(hi, (ys[j] + tolerance - ys[a]) / dx);
    }
    return kept;
}

std::string balanceTooltip(Date day, double balance, double disposable)
{
    return longDate(day) + "\nBalance: " + formatMoney(balance)
        + "\nMonthly disposable income: " + formatMoney(disposable);
}

// The net line appears only when grouping by account. The count reads "1 transaction" but "2
// transactions".
std::string barTooltip(const std::string& name, const GroupTotal& total, bool byAccount)
{
    std::string text = name;
    text += "\nIncome: ";
    text += formatMoney(total.income);
    text += "\nExpenses: ";
    text += formatMoney(total.expense);
    if (byAccount) {
        text += "\nNet: ";
        text += formatMoney(total.income - total.expense);
    }
    text += '\n';
    text += std::to_string(total.count);
    text += total.count == 1 ? " transaction" : " transactions";
    return text;
}

// Fills the card, gives it a 1 px border and draws its bold title inset from the top-left corner.
void drawReportSection(AppState& state, std::string_view title, const Rect& card, const Theme& theme)
{
    Renderer& r = *state.renderer;
    double radius = dp(state, kCardRadiusDp);
    fillRoundRect(r, card, radius, theme.base[slotSurface]);
    strokeRoundRect(r, card, radius, 1, theme.base[slotShadeStrong]);
    drawText(state, title,
        {card.x + dp(state, kSpaceSection), card.y + dp(state, kSpaceBase), card.w, dp(state, kTitleDp)},
        {.size = dp(state, kTitleTextDp), .color = theme.base[slotText], .face = TextFace::bold});
}

// Snaps the value range outward to whole steps, then draws one grid line and one compact money
// label per step. It returns the mapping y = baseY − v·pixelsPerUnit. For values 120..980 the step
// is 200, so the grid runs from 0 to 1000 with five intervals and six lines.
std::optional<AxisScale> drawChartAxis(
    AppState& state, const Rect& plot, double minValue, double maxValue, const Theme& theme)
{
    if (!finite(minValue) || !finite(maxValue))
        return std::nullopt;
    double step = niceAxisStep(maxValue - minValue);
    double low = std::floor(minValue / step) * step;
    double high = std::ceil(maxValue / step) * step;
    double span = high - low;
    // The extra half makes the integer cast below round the interval count to the nearest whole
    // number, despite floating-point error.
    double intervals = span / step + 0.5;
    if (!finite(span) || !(intervals < kMaxIntervals))
        return std::nullopt;
    int32_t n = int32_t(intervals);
    // A span of one unit or less is treated as one unit, so pixels per unit never comes from a
    // division by zero.
    double ppu = plot.h / (span > 1 ? span : 1.0);
    Renderer& r = *state.renderer;
    Color grid = withOverlayAlpha(theme, theme.overlayTint);
    Color zero = withAlpha(labelColor(theme), 0.5);
    double size = dp(state, kAxisTextDp);
    for (int32_t k = 0; k <= n; ++k) {
        double v = low + k * step;
        double y = plot.y + plot.h - (v - low) * ppu;
        // A line within 0.001 of zero takes the half-alpha label colour, which sets the zero line
        // apart from the grid.
        fillRect(r, {plot.x, y, plot.w, 1}, std::fabs(v) < 0.001 ? zero : grid);
        std::string label = formatMoneyCompact(v);
        double w = measureText(state, label, size, TextFace::mono);
        drawTextAt(state, label, plot.x - dp(state, kSpaceSmall) - w, y + dp(state, kAxisBaselineDp), size,
            labelColor(theme), TextFace::mono);
    }
    // baseY is the y of the value zero: the plot's bottom plus low·ppu, which is the bottom itself
    // when low is 0.
    return AxisScale{plot.y + plot.h + low * ppu, ppu};
}

void drawBalanceChart(AppState& state, const ReportModel& model, const Rect& chart, const Theme& theme)
{
    ChartState c;
    c.plot = chartPlotRect(state, chart);
    c.theme = &theme;
    c.points = model.dailyBalances.size();
    const Rect& plot = c.plot;
    const size_t n = c.points;
    // A single day makes no line, and n − 1 is the divisor of the day spacing below.
    if (n <= 1) {
        emptyChartText(state, "No days in this range", plot, theme);
        return;
    }
    // Days past the end of monthlyDisposable count as 0.
    auto disposableAt = [&](size_t i) { return i < model.monthlyDisposable.size() ? model.monthlyDisposable[i] : 0.0; };
    double lo = INFINITY, hi = -INFINITY;
    for (size_t i = 0; i < n; ++i) {
        for (double v : {model.dailyBalances[i].balance, disposableAt(i)}) {
            // NaN balances are left out of the range, so a day without a value does not stretch
            // the axis.
            if (std::isnan(v))
                continue;
            lo = std::min(lo, v);
            hi = std::max(hi, v);
        }
    }
    if (!chartAxis(state, c, lo, hi))
        return;
    Renderer& r = *state.renderer;
    const double dx = plot.w / double(n - 1);
    auto xAt = [&](size_t i) { return plot.x + double(i) * dx; };
    auto yAt = [&](double v) { return c.axis.baseY - v * c.axis.pixelsPerUnit; };

    const double labelSize = dp(state, kAxisTextDp);
    for (size_t i : balanceLabelDays(n)) {
        Date d = model.dailyBalances[i].date;
        std::string text = shortMonthName(d.month) + " " + std::to_string(d.day);
        double w = measureText(state, text, labelSize, TextFace::regular);
        // The label is centred on its day but clamped inside the plot. The max keeps the clamp's
        // upper bound at or above its lower bound when a label is wider than the plot.
        double x = std::clamp(xAt(i) - w / 2, plot.x, std::max(plot.x, plot.x + plot.w - w));
        uiTextAt(state, text, x, plot.y + plot.h + dp(state, kBelowPlotBaselineDp), labelSize, labelColor(theme));
    }

    // Days whose points lie within half a pixel of a straight line are
    // drawn as that line: it looks the same and a long range costs far less.
    const double tolerance = 0.5;
    std::vector<double> xs(n), ys(n);
    for (size_t i = 0; i < n; ++i) {
        xs[i] = xAt(i);
        ys[i] = yAt(disposableAt(i));
    }
    std::vector<std::pair<double, double>> line;
    // This line is given no kinds, so only its ends and the points next to a non-finite value are
    // pinned.
    for (size_t i : keptChartPoints(xs, ys, {}, tolerance))
        line.emplace_back(xs[i], ys[i]);
    drawPolyline(r, line, dp(state, kDisposableLineDp), withAlpha(theme.base[slotSuccess], 0.8), false);

    // A segment is red when either end is below zero, so the points where
    // the sign changes are kept as they are.
    std::vector<uint8_t> kinds(n);
    for (size_t i = 0; i < n; ++i) {
        const double b = model.dailyBalances[i].balance;
        ys[i] = yAt(b);
        // Kind 2 marks a NaN balance, 1 a negative one and 0 the rest. Each change of kind pins
        // the points on both sides of it.
        kinds[i] = std::isnan(b) ? 2 : b < 0 ? 1 : 0;
    }
    const double zeroY = c.axis.baseY;
    std::vector<std::pair<double, double>> quad(4);
    const std::vector<size_t> kept = keptChartPoints(xs, ys, kinds, tolerance);
    // Each kept pair gets a translucent band between the line and zero, above or below, and then
    // the line itself. A segment is red when either end is negative.
    for (size_t k = 1; k < kept.size(); ++k) {
        const size_t i0 = kept[k - 1], i1 = kept[k];
        const bool negative = model.dailyBalances[i0].balance < 0 || model.dailyBalances[i1].balance < 0;
        const Color color = negative ? theme.base[slotDanger] : theme.base[slotAccent];
        quad[0] = {xs[i0], ys[i0]};
        quad[1] = {xs[i1], ys[i1]};
        quad[2] = {xs[i1], zeroY};
        quad[3] = {xs[i0], zeroY};
        fillConvexPolygon(r, quad, withAlpha(color, 0.08));
        drawLine(r, xs[i0], ys[i0], xs[i1], ys[i1], dp(state, kBalanceLineDp), color);
    }

    for (size_t i = 0; i < n; ++i) {
        // Only the first day that matches today gets the dashed marker.
        if (sameDate(model.dailyBalances[i].date, state.todayDate)) {
            drawDashedLine(r, xAt(i), plot.y, xAt(i), plot.y + plot.h, 1, theme.base[slotTextTertiary],
                dp(state, kTodayDashDp), dp(state, kTodayDashGapDp));
            break;
        }
    }

    UiContext& ui = *state.ui;
    if (mouseIn(ui, plot)) {
        // The pointer's x is mapped to the nearest day and clamped to the range. With 31 days and
        // the pointer at mid-plot, the day is 15.
        double at = std::round(double(n - 1) * (ui.pointerX - plot.x) / plot.w);
        size_t i = size_t(std::clamp(at, 0.0, double(n - 1)));
        double b = model.dailyBalances[i].balance;
        fillCircle(r, xAt(i), yAt(b), dp(state, kHoverDotDp), b < 0 ? theme.base[slotDanger] : theme.base[slotAccent]);
        tooltip(ui, balanceTooltip(model.dailyBalances[i].date, b, disposableAt(i)),
            {ui.pointerX - 1, ui.pointerY - 1, 2, 2});
    }

    // The two line keys are bars of different heights, 3 and 2 dp, so they are drawn here rather
    // than as drawLegendItem swatches.
    c.legendY = chart.y + chart.h - dp(state, kLegendBaselineDp);
    double x = plot.x;
    const double legendSize = dp(state, kLegendTextDp);
    fillRect(r, {x, c.legendY - dp(state, kLineKeyRiseDp), dp(state, kLineKeyDp), dp(state, kBalanceKeyDp)},
        theme.base[slotAccent]);
    uiTextAt(state, "Balance", x + dp(state, kLineKeyLabelDp), c.legendY, legendSize, labelColor(theme));
    x += dp(state, kLineKeyLabelDp) + measureText(state, "Balance", legendSize, TextFace::regular)
        + dp(state, kSpaceSection);
    fillRect(r, {x, c.legendY - dp(state, kLineKeyRiseDp), dp(state, kLineKeyDp), dp(state, kDisposableKeyDp)},
        theme.base[slotSuccess]);
    uiTextAt(
        state, "Monthly disposable income", x + dp(state, kLineKeyLabelDp), c.legendY, legendSize, labelColor(theme));
}

void drawIncomeExpenseBars(
    AppState& state, const GroupTotals& totals, bool byAccount, const Rect& chart, const Theme& theme)
{
    ChartState c;
    c.plot = chartPlotRect(state, chart);
    c.theme = &theme;
    c.points = totals.size();
    const Rect& plot = c.plot;
    if (totals.empty()) {
        emptyChartText(state, "Nothing in this range", plot, theme);
        return;
    }
    // Both bounds start at zero, so the axis always contains the zero line the bars rise from.
    // Only the by-account net can push it below zero.
    double lo = 0, hi = 0;
    for (const auto& [name, t] : totals) {
        hi = std::max({hi, t.income, t.expense});
        if (byAccount) {
            double net = t.income - t.expense;
            lo = std::min(lo, net);
            hi = std::max(hi, net);
        }
    }
    if (!chartAxis(state, c, lo, hi))
        return;
    Renderer& r = *state.renderer;
    UiContext& ui = *state.ui;
    auto yAt = [&](double v) { return c.axis.baseY - v * c.axis.pixelsPerUnit; };
    // Each group gets an equal slot s, and each bar is 32% of it, clamped to 3..28 dp. At 1 px per
    // dp, a 600 px plot with 4 groups gives s = 150 and 48, clamped to 28.
    const double s = plot.w / double(totals.size());
    const double b = std::clamp(0.32 * s, dp(state, kBarMinDp), dp(state, kBarMaxDp));
    const double radius = dp(state, kBarRadiusDp);
    const double labelSize = dp(state, kAxisTextDp);
    const Color income = theme.base[slotSuccess], expense = theme.base[slotDanger];
    std::vector<std::pair<double, double>> net;
    for (size_t j = 0; j < totals.size(); ++j) {
        const auto& [name, t] = totals[j];
        double centre = plot.x + (double(j) + 0.5) * s;
        // Income stands left of the slot's centre and expenses right of it, 2 px apart.
        Rect inBar{centre - b - 1, yAt(t.income), b, c.axis.baseY - yAt(t.income)};
        Rect exBar{centre + 1, yAt(t.expense), b, c.axis.baseY - yAt(t.expense)};
        // Only bars with a positive height are filled; both outlines are drawn either way.
        if (inBar.h > 0)
            fillRoundRect(r, inBar, radius, withAlpha(income, 0.55));
        if (exBar.h > 0)
            fillRoundRect(r, exBar, radius, withAlpha(expense, 0.55));
        strokeRoundRect(r, inBar, radius, 1, income);
        strokeRoundRect(r, exBar, radius, 1, expense);
        if (byAccount)
            net.emplace_back(centre, yAt(t.income - t.expense));
        // The label is cut to the slot's width less a tight gap, so neighbouring labels do not run
        // together.
        std::string label = elideText(state, name, s - dp(state, kSpaceTight), labelSize, TextFace::regular);
        double w = measureText(state, label, labelSize, TextFace::regular);
        uiTextAt(state, label, centre - w / 2, plot.y + plot.h + dp(state, kBelowPlotBaselineDp), labelSize,
            labelColor(theme));
        Rect slot{centre - s / 2, plot.y, s, plot.h};
        // The tooltip shows while the pointer is anywhere in the group's full-height slot, not
        // only over a bar.
        if (mouseIn(ui, slot))
            tooltip(ui, barTooltip(name, t, byAccount), slot);
    }
    // With a single group no net line or dots are drawn.
    if (net.size() >= 2) {
        drawPolyline(r, net, dp(state, kNetLineDp), theme.base[slotAccent], false);
        for (const auto& [x, y] : net)
            fillCircle(r, x, y, dp(state, kNetDotDp), theme.base[slotAccent]);
    }
    c.legendY = chart.y + chart.h - dp(state, kLegendBaselineDp);
    double x = plot.x;
    drawLegendItem(state, income, "Income", x, c);
    drawLegendItem(state, expense, "Expenses", x, c);
    if (byAccount)
        drawLegendItem(state, theme.base[slotAccent], "Net", x, c);
}

}  // namespace qm
