/*
 * Draws the Financial Reports page each frame inside one scroll area. It fills a default range,
 * refreshes the cached model, then lays out from top to bottom the month navigation with its range
 * fields and exports, the summary tiles, three charts and two tables. A Page value carries the
 * state, theme, visible band, column and a running y cursor. Each section reads that cursor and
 * advances it, so the sections must run in this order. Tile columns, two-up charts and compact
 * tables come from reportsPageLayout by the column's unscaled width. Parts outside the visible
 * band are not drawn, but they still advance y, so the scroll height stays whole.
 */
#include "pages/reports/reports_page.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <utility>

#include "app/app_text.h"
#include "app/date_field.h"
#include "app/display_elements.h"
#include "app/file_dialog.h"
#include "app/form_layout.h"
#include "app/popover.h"
#include "app/styled_buttons.h"
#include "app/theme_apply.h"
#include "model/money.h"
#include "model/recurrence.h"
#include "pages/data_table.h"
#include "pages/page_frame.h"
#include "pages/reports/report_charts.h"
#include "pages/reports/report_export.h"
#include "pages/reports/report_model.h"
#include "pages/reports/reports_page_internal.h"
#include "platform/render/primitives.h"
#include "ui/layout.h"
#include "ui/scroll_area.h"
#include "ui/spacing.h"
#include "ui/text_edit.h"
#include "ui/widget_id.h"

namespace qm {

namespace {

// Below this card width the wide columns leave the description too little.
constexpr double kWideTableMinWidth = 798;

// The lines above the sections; the page's column is pages/page_frame.h.
constexpr double kMonthTextDp = 13.5;
constexpr double kTodayButtonDp = 70;
constexpr double kRangeGapDp = 14;  // before the range fields and before the exports
constexpr double kFromLabelDp = 40;
constexpr double kToLabelDp = 24;
constexpr double kRangeLabelTextDp = 12.5;
constexpr double kDateFieldDp = 170;
constexpr double kExportButtonPadDp = 22;  // beside an export button's label and icon
constexpr double kSummaryTopDp = 18;       // from the month line to the first section
constexpr double kSectionGapDp = 20;

// The sections and their cards.
constexpr double kSectionTitleDp = 28;
constexpr double kSectionTitleTextDp = 17;
constexpr double kTileDp = 74;
constexpr double kCompactTileDp = 70;
constexpr double kChartDp = 280;
constexpr double kCompactChartDp = 240;
constexpr double kChartTopDp = 40;  // the chart card's title above the plot

// A table's card: the empty state, the header and the rows.
constexpr double kEmptyCardDp = 80;
constexpr double kEmptyTitleDp = 22;
constexpr double kEmptyTitleTextDp = 14;
constexpr double kEmptyHintTopDp = 42;
constexpr double kEmptyHintDp = 18;
constexpr double kEmptyHintTextDp = 12;
constexpr double kTableSideDp = 14;  // from the card's sides to the columns
constexpr double kHeaderRowDp = 32;
constexpr double kRowDp = 36;
constexpr double kCompactRowDp = 52;
constexpr double kBalanceRowRadiusDp = 6;
constexpr double kCellTextDp = 12;
constexpr double kDescriptionTextDp = 12.5;
constexpr double kSubLineTextDp = 11;  // a compact row's second line
// A compact row: the description over a line of details on the left, the
// figures on the right.
constexpr double kCompactTitleTopDp = 7;
constexpr double kCompactTitleDp = 18;
constexpr double kCompactSubTopDp = 27;
constexpr double kCompactSubDp = 16;
constexpr double kCompactAmountTopDp = 5;
constexpr double kCompactAmountDp = 20;
constexpr double kCompactBalanceDp = 18;
constexpr double kCompactFiguresDp = 110;  // the amount over the running balance
constexpr double kCompactRecurringAmountDp = 100;
// The wide tables' fixed columns; the description takes the rest.
constexpr double kDateColumnDp = 100;
constexpr double kCategoryColumnDp = 150;
constexpr double kAccountColumnDp = 150;
constexpr double kAmountColumnDp = 120;
constexpr double kRunningTotalColumnDp = 130;
constexpr double kRemainingColumnDp = 110;
constexpr double kTotalLeftColumnDp = 120;
constexpr TableColumn kDetailColumns[] = {{"Date", kDateColumnDp}, {"Description"}, {"Category", kCategoryColumnDp},
    {"Account", kAccountColumnDp}, {"Amount", kAmountColumnDp, TextAlign::right},
    {"Running Total", kRunningTotalColumnDp, TextAlign::right}};
constexpr TableColumn kRecurringColumns[] = {{"Description"}, {"Amount", kAmountColumnDp, TextAlign::right},
    {"Category", kCategoryColumnDp}, {"Account", kAccountColumnDp}, {"Remaining", kRemainingColumnDp},
    {"Total Left", kTotalLeftColumnDp, TextAlign::right}};
// The two tables' fixed columns must add up to the same width, so the description column is
// equally wide in both; changing one table's column alone fails the build.
static_assert(fixedColumnsDp(kDetailColumns) == fixedColumnsDp(kRecurringColumns),
    "both tables leave the description the same room");

// One frame's drawing context: x0 and w are the page column, and y is where the next section
// starts.
struct Page {
    AppState& state;
    const Theme& theme;
    Rect view;  // the scroll area's visible band
    double x0 = 0;
    double w = 0;
    double y = 0;
    bool compact = false;
    ReportsPageLayout layout;

    // Slot ids index the theme's base palette.
    Color slot(int32_t s) const { return theme.base[size_t(s)]; }
};

// Negative amounts take the danger colour; zero and positive amounts take the success colour.
Color amountSlot(const Page& p, double amount) { return p.slot(amount < 0 ? slotDanger : slotSuccess); }

void sectionTitle(Page& p, std::string_view title)
{
    drawText(p.state, title, {p.x0, p.y, p.w, dp(p.state, kSectionTitleDp)},
        {.size = dp(p.state, kSectionTitleTextDp), .color = p.slot(slotText), .face = TextFace::bold});
    p.y += dp(p.state, kSectionTitleDp) + dp(p.state, kSpaceSmall);
}

// A fixed-height card with its title one section space down and a hint below it; y moves past the
// card.
void emptyTable(Page& p, std::string_view line1, std::string_view line2)
{
    Rect card{p.x0, p.y, p.w, dp(p.state, kEmptyCardDp)};
    drawTableCard(p.state, card, TableCard::filled);
    drawText(p.state, line1, {card.x, card.y + dp(p.state, kSpaceSection), card.w, dp(p.state, kEmptyTitleDp)},
        {.size = dp(p.state, kEmptyTitleTextDp),
            .color = p.slot(slotText),
            .align = TextAlign::centre,
            .face = TextFace::semibold});
    drawText(p.state, line2, {card.x, card.y + dp(p.state, kEmptyHintTopDp), card.w, dp(p.state, kEmptyHintDp)},
        {.size = dp(p.state, kEmptyHintTextDp), .color = p.slot(slotTextSecondary), .align = TextAlign::centre});
    p.y += card.h;
}

void cellText(Page& p, std::string_view text, const Rect& r, double size, Color color, TextFace face)
{
    // The text is elided to the cell's width first, so a long text ends inside its column instead
    // of running into the next one.
    drawText(p.state, elideText(p.state, text, r.w, size, face), r, {.size = size, .color = color, .face = face});
}

// An amount in its column: right-aligned, coloured by its sign.
TextStyle amountStyle(const Page& p, double amount)
{
    return {.size = dp(p.state, kCellTextDp),
        .color = amountSlot(p, amount),
        .align = TextAlign::right,
        .face = TextFace::monoSemibold};
}

// The colour follows the balance's sign against 0 through amountColor, unlike amounts, which use
// the two fixed slots.
TextStyle runningBalanceStyle(const Page& p, double balance, double size)
{
    return {.size = size, .color = amountColor(p.state, balance, 0), .align = TextAlign::right, .face = TextFace::mono};
}

// A table of the page: its wide form's columns, or the compact form's
// two-line rows, which keep a roomy step from the card's sides.
TableSpec reportTable(const Page& p, std::span<const TableColumn> columns)
{
    const bool compact = p.layout.compactTables;
    // A compact table passes no columns, so it has no header columns and draws its own two-line
    // rows at 52 dp instead of 36.
    return {.columns = compact ? std::span<const TableColumn>() : columns,
        .sideDp = kTableSideDp,
        .headerDp = kHeaderRowDp,
        .rowDp = compact ? kCompactRowDp : kRowDp,
        .rowInsetDp = compact ? kSpaceRoomy : kSpaceTight,
        .dividerInsetDp = compact ? 0 : kSpaceBase};
}

// The section title and either the empty state or the table's card, whose
// height counts every row; the card when any of it is in sight.
std::optional<Rect> tableSection(Page& p, std::string_view title, size_t count, const TableSpec& spec,
    std::string_view empty1, std::string_view empty2)
{
    sectionTitle(p, title);
    if (count == 0) {
        emptyTable(p, empty1, empty2);
        return std::nullopt;
    }
    // The card's height counts every row, even rows out of sight, so y moves by the whole table
    // and the scroll length stays right.
    Rect card{p.x0, p.y, p.w, tableHeight(*p.state.ui, spec, count)};
    p.y += card.h;
    // Y has already moved past the card, so a section wholly above or below the visible band is
    // skipped without shifting anything after it.
    if (card.y > p.view.y + p.view.h || card.y + card.h < p.view.y)
        return std::nullopt;
    return card;
}

void transactionDetails(Page& p)
{
    const ReportModel& model = reportModel(p.state);
    const TableSpec spec = reportTable(p, kDetailColumns);
    std::optional<Rect> card = tableSection(p, "Transaction Details", model.rows.size(), spec,
        "No transactions in this date range", "Adjust the dates above, or add transactions on the calendar.");
    if (!card)
        return;
    AppState& s = p.state;
    if (p.layout.compactTables) {
        // Compact row: the description at the top left with the date and category below it, and
        // the amount at the top right with the running balance below it.
        drawTable(s, spec, *card, p.view, model.rows.size(), [&](size_t i, const Rect& row, const TableColumns&) {
            const ReportRow& r = model.rows[i];
            const ReportRowSource& t = model.rows.source(r);
            const double x = row.x, iw = row.w, ry = row.y;
            const bool balance = t.isBalanceRow;
            // The text column leaves room for the figures column plus a roomy gap.
            const double textW = iw - dp(p.state, kCompactFiguresDp + kSpaceRoomy);
            cellText(p, t.description(), {x, ry + dp(p.state, kCompactTitleTopDp), textW, dp(p.state, kCompactTitleDp)},
                dp(p.state, kDescriptionTextDp), p.slot(balance ? slotTextSecondary : slotText),
                balance ? TextFace::medium : TextFace::semibold);
            std::string sub = shortDate(r.date);
            // The category is cut to the text width before it is joined to the date, and cellText
            // then elides the joined line as a whole.
            if (!t.category().empty()) {
                sub += " \u00b7 ";
                sub += textHead(s, t.category(), textW, dp(p.state, kSubLineTextDp), TextFace::regular);
            }
            cellText(p, sub, {x, ry + dp(p.state, kCompactSubTopDp), textW, dp(p.state, kCompactSubDp)},
                dp(p.state, kSubLineTextDp), p.slot(slotTextTertiary), TextFace::regular);
            // Balance rows and uncounted rows show no amount, only their running balance.
            if (!balance && t.counted)
                drawText(s, formatMoney(r.amount),
                    {x + iw - dp(p.state, kCompactFiguresDp), ry + dp(p.state, kCompactAmountTopDp),
                        dp(p.state, kCompactFiguresDp), dp(p.state, kCompactAmountDp)},
                    amountStyle(p, r.amount));
            drawText(s, formatMoney(r.runningBalance),
                {x + iw - dp(p.state, kCompactFiguresDp), ry + dp(p.state, kCompactSubTopDp),
                    dp(p.state, kCompactFiguresDp), dp(p.state, kCompactBalanceDp)},
                runningBalanceStyle(p, r.runningBalance, dp(p.state, kSubLineTextDp)));
        });
        return;
    }
    drawTable(s, spec, *card, p.view, model.rows.size(), [&](size_t i, const Rect& row, const TableColumns& xs) {
        const ReportRow& r = model.rows[i];
        const ReportRowSource& t = model.rows.source(r);
        // A balance row is shaded and shows only its date and description in the secondary colour;
        // category, account and amount stay empty.
        if (t.isBalanceRow) {
            fillRoundRect(
                *s.renderer, row, dp(p.state, kBalanceRowRadiusDp), withAlpha(p.slot(slotBackgroundDeep), 0.6));
            drawText(s, shortDate(r.date), xs.cell(0, row),
                {.size = dp(p.state, kCellTextDp), .color = p.slot(slotTextSecondary)});
            cellText(p, t.description(), xs.cell(1, row), dp(p.state, kDescriptionTextDp), p.slot(slotTextSecondary),
                TextFace::semibold);
        } else {
            drawText(s, shortDate(r.date), xs.cell(0, row),
                {.size = dp(p.state, kCellTextDp), .color = p.slot(slotTextSecondary)});
            cellText(p, t.description(), xs.cell(1, row), dp(p.state, kDescriptionTextDp), p.slot(slotText),
                TextFace::medium);
            cellText(p, t.category(), xs.cell(2, row), dp(p.state, kCellTextDp), p.slot(slotTextSecondary),
                TextFace::regular);
            Rect accounts = xs.cell(3, row);
            // reportAccountText fits the account and any transfer target into the account column's
            // width.
            cellText(p, reportAccountText(s, t, accounts.w, dp(p.state, kCellTextDp)), accounts,
                dp(p.state, kCellTextDp), p.slot(slotTextSecondary), TextFace::regular);
            if (t.counted)
                drawText(s, formatMoney(r.amount), xs.cell(4, row), amountStyle(p, r.amount));
        }
        // Every row, balance rows included, shows its running balance in the last column.
        drawText(s, formatMoney(r.runningBalance), xs.cell(5, row),
            runningBalanceStyle(p, r.runningBalance, dp(p.state, kCellTextDp)));
    });
}

void recurringTransactions(Page& p)
{
    const ReportModel& model = reportModel(p.state);
    const TableSpec spec = reportTable(p, kRecurringColumns);
    std::optional<Rect> card = tableSection(p, "Recurring Transactions", model.recurring.size(), spec,
        "No recurring transactions", "Recurring bills and income will appear here once set up.");
    if (!card)
        return;
    AppState& s = p.state;
    if (p.layout.compactTables) {
        // Compact recurring row: description over the rule and what remains, with the amount
        // right-aligned across the row's full height.
        drawTable(s, spec, *card, p.view, model.recurring.size(), [&](size_t i, const Rect& row, const TableColumns&) {
            const RecurringRow& r = model.recurring[i];
            const Transaction& t = r.transaction;
            const double x = row.x, iw = row.w, ry = row.y;
            const double textW = iw - dp(p.state, kCompactRecurringAmountDp + kSpaceRoomy);
            cellText(p, t.description, {x, ry + dp(p.state, kCompactTitleTopDp), textW, dp(p.state, kCompactTitleDp)},
                dp(p.state, kDescriptionTextDp), p.slot(slotText), TextFace::semibold);
            std::string sub = describeRule(t.recurring_period);
            // With a remaining count the line reads, for example, "· 3 left, " and the remaining
            // total; without one it reads "· Ongoing".
            sub += r.remaining ? " \u00b7 " + std::to_string(*r.remaining) + " left, " + formatMoney(r.remainingTotal)
                               : std::string(" \u00b7 Ongoing");
            cellText(p, sub, {x, ry + dp(p.state, kCompactSubTopDp), textW, dp(p.state, kCompactSubDp)},
                dp(p.state, kSubLineTextDp), p.slot(slotTextTertiary), TextFace::regular);
            drawText(s, formatMoney(t.amount),
                {x + iw - dp(p.state, kCompactRecurringAmountDp), ry, dp(p.state, kCompactRecurringAmountDp), row.h},
                amountStyle(p, t.amount));
        });
        return;
    }
    drawTable(s, spec, *card, p.view, model.recurring.size(), [&](size_t i, const Rect& row, const TableColumns& xs) {
        const RecurringRow& r = model.recurring[i];
        const Transaction& t = r.transaction;
        const Rect at = xs.cell(0, row);
        const double size = dp(p.state, kDescriptionTextDp);
        // The description is first cut to the column's width, then the rule is appended, and the
        // joined line is elided again to fit.
        cellText(p,
            std::string(textHead(p.state, t.description, at.w, size, TextFace::medium)) + "  \u00b7  "
                + describeRule(t.recurring_period),
            at, size, p.slot(slotText), TextFace::medium);
        drawText(s, formatMoney(t.amount), xs.cell(1, row), amountStyle(p, t.amount));
        cellText(
            p, t.category, xs.cell(2, row), dp(p.state, kCellTextDp), p.slot(slotTextSecondary), TextFace::regular);
        cellText(p, t.account, xs.cell(3, row), dp(p.state, kCellTextDp), p.slot(slotTextSecondary), TextFace::regular);
        // A recurrence with no remaining count shows Ongoing here and a dash in the total.
        drawText(s, r.remaining ? std::to_string(*r.remaining) : std::string("Ongoing"), xs.cell(4, row),
            {.size = dp(p.state, kCellTextDp), .color = p.slot(slotTextSecondary)});
        drawText(s, r.remaining ? formatMoney(r.remainingTotal) : std::string("\u2014"), xs.cell(5, row),
            {.size = dp(p.state, kCellTextDp),
                .color = p.slot(slotText),
                .align = TextAlign::right,
                .face = TextFace::mono});
    });
}

// Minimum and expenses always take the danger colour, maximum and income the success colour, and
// average the plain text colour; the other figures are coloured by their sign.
Color tileColor(const Page& p, const ReportFigure& f)
{
    switch (f.metric) {
    case ReportMetric::minimum:
    case ReportMetric::expenses:
        return p.slot(slotDanger);
    case ReportMetric::average:
        return p.slot(slotText);
    case ReportMetric::maximum:
    case ReportMetric::income:
        return p.slot(slotSuccess);
    default:
        return amountColor(p.state, f.value, 0);
    }
}

void summaryTiles(Page& p)
{
    sectionTitle(p, "Balance Summary");
    std::vector<ReportFigure> figures = reportMetrics(reportModel(p.state).summary);
    // Tile height and gap shrink in the compact layout; the gap also separates rows of tiles.
    const double tileH = dp(p.state, p.compact ? kCompactTileDp : kTileDp), gap = dp(p.state, kSpaceRoomy);
    // Fewer columns where the widest tile would not show its figure whole:
    // a cut balance reads as another number.
    double tileMin = 0;
    for (const ReportFigure& f : figures)
        tileMin = std::max(tileMin, infoCardWidth(p.state, f.label, formatMoney(f.value), false));
    // Columns are as many minimum-width tiles as fit, from 1 up to the layout's limit: with w
    // 1000, gap 16 and tileMin 180, floor(1016/196) = 5. Nine figures then take two rows of tiles
    // 187.2 wide.
    const int32_t columns =
        std::clamp(int32_t(std::floor((p.w + gap) / (tileMin + gap))), int32_t(1), p.layout.tileColumns);
    // Rounds up, so a partly filled last row still counts.
    const size_t rows = (figures.size() + size_t(columns) - 1) / size_t(columns);
    const double tileW = (p.w - double(columns - 1) * gap) / double(columns);
    for (size_t i = 0; i < figures.size(); ++i) {
        const ReportFigure& f = figures[i];
        Rect tile{p.x0 + double(i % size_t(columns)) * (tileW + gap), p.y + double(i / size_t(columns)) * (tileH + gap),
            tileW, tileH};
        // Closing balance and disposable income are the highlighted tiles.
        bool highlight = f.metric == ReportMetric::closing || f.metric == ReportMetric::disposable;
        infoCard(p.state, tile, f.label, formatMoney(f.value), tileColor(p, f), {.highlighted = highlight});
    }
    // Rows minus one gaps. reportMetrics always returns at least eight figures, so rows is never 0
    // here.
    p.y += double(rows) * tileH + double(rows - 1) * gap;
}

void chartCard(Page& p, int32_t which, const Rect& card)
{
    // Which picks the chart: 0 for the balance forecast, 1 for categories, 2 for accounts.
    static constexpr std::string_view titles[] = {"Balance Forecast", "Category Analysis", "Account Analysis"};
    drawReportSection(p.state, titles[which], card, p.theme);
    // The plot sits inside the card, below its title band and inset by the base space on the sides
    // and bottom.
    Rect chart{card.x + dp(p.state, kSpaceBase), card.y + dp(p.state, kChartTopDp),
        card.w - dp(p.state, 2 * kSpaceBase), card.h - dp(p.state, kChartTopDp + kSpaceBase)};
    const ReportModel& model = reportModel(p.state);
    // The balance's area reaches down to zero, which may lie far below the
    // plot: it stays inside its own card rather than over the next one.
    pushClip(*p.state.renderer, card);
    if (which == 0)
        drawBalanceChart(p.state, model, chart, p.theme);
    else
        drawIncomeExpenseBars(
            p.state, which == 1 ? model.categoryTotals : model.accountTotals, which == 2, chart, p.theme);
    popClip(*p.state.renderer);
}

void charts(Page& p)
{
    const double h = dp(p.state, p.compact ? kCompactChartDp : kChartDp), gap = dp(p.state, kSpaceRoomy);
    // Only a card overlapping the visible band counts as in sight; touching its edge does not.
    auto inSight = [&](const Rect& r) { return r.y < p.view.y + p.view.h && r.y + r.h > p.view.y; };
    if (p.layout.chartsTwoUp) {
        const double half = (p.w - gap) / 2;
        Rect left{p.x0, p.y, half, h}, right{p.x0 + half + gap, p.y, half, h};
        // The first two charts share a row, so one test decides both; the third sits alone below
        // them at half width.
        if (inSight(left)) {
            chartCard(p, 0, left);
            chartCard(p, 1, right);
        }
        p.y += h + gap;
        Rect below{p.x0, p.y, half, h};
        if (inSight(below))
            chartCard(p, 2, below);
        p.y += h;
        return;
    }
    for (int32_t which = 0; which < 3; ++which) {
        Rect card{p.x0, p.y, p.w, h};
        if (inSight(card))
            chartCard(p, which, card);
        p.y += h + gap;
    }
    // Each pass adds a gap after its card, so the last gap is taken back and y ends at the third
    // card's bottom.
    p.y -= gap;
}

// A To before From is raised to From; From itself is never moved here.
void keepRangeOrdered(AppState& state)
{
    ReportPageState& page = reportPage(state);
    if (dateLess(page.to, page.from))
        page.to = page.from;
}

enum class MonthButton : uint8_t { previous, next, today };

// A month button or Today sets the whole range. What From or To holds typed
// is taken first, as the press that left the field would before the button
// acts, so a month button steps from the From the user sees, and nothing a
// field lets go later in the frame moves the range off the month its title
// names. A From or To refused is of a range no longer shown: left, it would
// hold the exports.
void showMonth(AppState& state, MonthButton button)
{
    ReportPageState& page = reportPage(state);
    takeTypedDate(state, "rp-from", page.from);
    takeTypedDate(state, "rp-to", page.to);
    // Today keeps today's month; the arrows step one month from From, so a range spanning months
    // moves from its start.
    Date month = state.todayDate;
    switch (button) {
    case MonthButton::previous:
        month = addMonths(page.from, -1);
        break;
    case MonthButton::next:
        month = addMonths(page.from, 1);
        break;
    case MonthButton::today:
        break;
    }
    setReportMonth(state, month.year, month.month);
    // Any refusal still shown belongs to the range just replaced, so it is dropped after the month
    // is set.
    dropRefusedDate(state, "rp-from");
    dropRefusedDate(state, "rp-to");
}

// The default file name joins budget-report-, From's ISO date and the extension; the callback
// keeps pdf by value because it runs when the dialog completes.
void openExport(AppState& state, bool pdf)
{
    std::string ext = pdf ? ".pdf" : ".xlsx";
    FileDialogPurpose purpose{pdf ? "Save the report as a PDF" : "Save the report as a spreadsheet", true,
        [pdf](AppState& s, const std::string& path) {
            exportReportFile(s, path, pdf ? reportFilePdf : reportFileSheet);
        }};
    openFileDialog(state, std::move(purpose), {ext}, "budget-report-" + formatIso(reportPage(state).from) + ext);
}

void navigation(Page& p)
{
    AppState& s = p.state;
    ReportPageState& range = reportPage(s);
    const double h = rowHeight(*s.ui);
    double x = p.x0;
    double y = p.y;
    // The range fields come before the exports in either layout.
    const RefusalMark refusals = markRefusals(*s.ui);
    auto exportAs = [&](bool pdf) {
        if (!holdsRefusedText(*s.ui, refusals))
            openExport(s, pdf);
    };
    if (iconOnlyButton(s, "rp-prev", "chevron_left", {x, y, h, h}, {.tooltip = "Previous month"}))
        showMonth(s, MonthButton::previous);
    x += h + dp(p.state, kSpaceTight);
    // The title names From's month and year, even when the range reaches into later months.
    std::string month = monthName(range.from.month) + " " + std::to_string(range.from.year);
    double mw = measureText(s, month, dp(p.state, kMonthTextDp), TextFace::semibold) + dp(p.state, kSpaceBase);
    // An arrow held down stays where it was pressed: the press may take a
    // From typed without Enter, and the month it names, of another width,
    // would move the arrow from under the release that ends the click.
    const int64_t held = s.ui->activeId;
    // activeId 0 means nothing is held. The stored width is used only when an arrow is held and a
    // width was recorded in an earlier frame; otherwise this frame's width is recorded.
    if (held != 0 && (held == widgetId(*s.ui, "rp-prev") || held == widgetId(*s.ui, "rp-next"))
        && range.monthTitleWidth > 0)
        mw = range.monthTitleWidth;
    else
        range.monthTitleWidth = mw;
    drawText(s, month, {x, y, mw, h},
        {.size = dp(p.state, kMonthTextDp),
            .color = p.slot(slotText),
            .align = TextAlign::centre,
            .face = TextFace::semibold});
    x += mw + dp(p.state, kSpaceTight);
    if (iconOnlyButton(s, "rp-next", "chevron_right", {x, y, h, h}, {.tooltip = "Next month"}))
        showMonth(s, MonthButton::next);
    x += h + dp(p.state, kSpaceSmall);
    // A window too narrow for the month and Today on one line puts Today
    // under the arrows.
    if (x + dp(p.state, kTodayButtonDp) > p.x0 + p.w) {
        x = p.x0;
        y += h + dp(p.state, kSpaceSmall);
        p.y = y;
    }
    if (button(s, "rp-today", "Today", {x, y, dp(p.state, kTodayButtonDp), h}))
        showMonth(s, MonthButton::today);
    x += dp(p.state, kTodayButtonDp);
    if (!p.compact) {
        // The range fields and the exports follow on the same line while it
        // has room; otherwise they move down a line each, so nothing overlaps.
        const double right = p.x0 + p.w, gap = dp(p.state, kRangeGapDp);
        // The full width of the two labels, the two date fields and the space between them.
        const double datesW = dp(p.state, kFromLabelDp + kDateFieldDp + kSpaceBase + kToLabelDp + kDateFieldDp);
        const StyledButtonOptions sheetLook{.icon = "table", .padding = dp(p.state, kExportButtonPadDp)},
            pdfLook{.icon = "document", .padding = dp(p.state, kExportButtonPadDp)};
        const double xw = buttonWidth(s, "Export XLSX", sheetLook), pw = buttonWidth(s, "Export PDF", pdfLook);
        const double exportsW = pw + dp(p.state, kSpaceBase) + xw;
        double dy = y;
        // If the dates and exports do not both fit after Today, the dates drop a line; x is set
        // one gap left of x0 so the next step lands them at x0.
        if (x + gap + datesW + gap + exportsW > right) {
            dy += h + dp(p.state, kSpaceBase);
            x = p.x0 - gap;
        }
        x += gap;
        drawText(s, "From", {x, dy, dp(p.state, kFromLabelDp), h},
            {.size = dp(p.state, kRangeLabelTextDp), .color = p.slot(slotTextSecondary), .face = TextFace::medium});
        x += dp(p.state, kFromLabelDp);
        dateField(s, "rp-from", range.from, {x, dy, dp(p.state, kDateFieldDp), h});
        x += dp(p.state, kDateFieldDp) + dp(p.state, kSpaceBase);
        drawText(s, "To", {x, dy, dp(p.state, kToLabelDp), h},
            {.size = dp(p.state, kRangeLabelTextDp), .color = p.slot(slotTextSecondary), .face = TextFace::medium});
        x += dp(p.state, kToLabelDp);
        dateField(s, "rp-to", range.to, {x, dy, dp(p.state, kDateFieldDp), h});
        x += dp(p.state, kDateFieldDp);
        // Clamped after both fields have drawn, so an edit to either field this frame is checked
        // against the other's latest value.
        keepRangeOrdered(s);
        // The exports stay on the dates' line when they fit after To, else they drop one more
        // line; XLSX is right-aligned and PDF sits to its left.
        double ey = x + gap + exportsW > right ? dy + h + dp(p.state, kSpaceBase) : dy;
        if (button(s, "rp-xlsx", "Export XLSX", {right - xw, ey, xw, h}, sheetLook))
            exportAs(false);
        if (button(s, "rp-pdf", "Export PDF", {right - xw - dp(p.state, kSpaceBase) - pw, ey, pw, h}, pdfLook))
            exportAs(true);
        p.y = ey;
    }
    p.y += h;
    // The compact layout draws the range fields here instead, stacked at full width, with the two
    // exports side by side below them.
    if (!p.compact)
        return;
    p.y += dp(p.state, kSpaceBase);
    Rect from{p.x0, p.y, p.w, h}, to{p.x0, p.y + h + dp(p.state, kSpaceSmall), p.w, h};
    dateField(s, "rp-from", range.from, from);
    dateField(s, "rp-to", range.to, to);
    keepRangeOrdered(s);
    p.y = to.y + h + dp(p.state, kSpaceBase);
    // Each export button takes half the width less a tight space, which leaves twice that space
    // between them.
    double half = p.w / 2 - dp(p.state, kSpaceTight);
    if (button(s, "rp-pdf", "Export PDF", {p.x0, p.y, half, h}, {.icon = "document"}))
        exportAs(true);
    if (button(
            s, "rp-xlsx", "Export XLSX", {p.x0 + p.w / 2 + dp(p.state, kSpaceTight), p.y, half, h}, {.icon = "table"}))
        exportAs(false);
    p.y += h;
}

}  // namespace

std::string reportAccountText(const AppState& state, const ReportRowSource& row, double maxWidth, double size)
{
    return accountsText(state, row.account(), row.transferTo(), maxWidth, size);
}

// Width is in unscaled units. For example, 1000 gives five tile columns, two-up charts and wide
// tables; 850 gives three columns and stacked charts; anything below 798 gets compact tables.
ReportsPageLayout reportsPageLayout(double width, bool compact)
{
    ReportsPageLayout l;
    l.tileColumns = compact ? 2 : width > 900 ? 5 : 3;
    l.chartsTwoUp = !compact && width > 900;
    l.compactTables = compact || width < kWideTableMinWidth;
    return l;
}

void drawReportsPage(AppState& state, const Rect& rect)
{
    UiContext& ui = *state.ui;
    const Theme& theme = ui.theme;
    // The default range must be filled before the refresh, and the refresh must come before
    // anything reads the model.
    applyDefaultReportRange(state);
    refreshReportModel(state);
    const bool compact = state.compact;
    const PageColumn column = pageColumn(state, rect);
    Rect view = beginScrollArea(ui, "reportspage", rect);
    // Dividing by the UI scale keeps the layout thresholds in dp, whatever the screen density.
    Page p{state, theme, view, 0, 0, 0, compact, reportsPageLayout(column.w / ui.scale, compact)};
    p.w = column.w;
    p.x0 = column.x;
    p.y = layoutCursor(ui) + column.titleTop;

    p.y += drawPageTitleAt(state, "Financial Reports", p.x0, p.y, p.w);
    const ReportPageState& range = reportPage(state);
    // From and To are copied before navigation so that a change made by its buttons or fields can
    // be detected afterwards.
    const Date from = range.from, to = range.to;
    navigation(p);
    // The model follows in the next frame.
    if (!sameDate(from, range.from) || !sameDate(to, range.to))
        requestAppRedraw(state);
    p.y += dp(ui, kSummaryTopDp);
    summaryTiles(p);
    p.y += dp(ui, kSectionGapDp);
    charts(p);
    p.y += dp(ui, kSpaceSection);
    transactionDetails(p);
    p.y += dp(ui, kSectionGapDp);
    recurringTransactions(p);
    // The final cursor gives the scroll area its content height, including sections that were out
    // of sight.
    endPageScrollArea(state, "reportspage", p.y);
}

}  // namespace qm
