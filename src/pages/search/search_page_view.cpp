// The search page's drawing: the criteria form, the results heading and the
// table (columns on the desktop, two-line rows with an icon on the compact
// layout). Only the rows inside the scrolled view are drawn.
#include <algorithm>
#include <array>
#include <cmath>

#include "app/app_text.h"
#include "app/date_field.h"
#include "app/display_elements.h"
#include "app/form_layout.h"
#include "app/icon_picker.h"
#include "app/icon_textures.h"
#include "app/popover.h"
#include "app/pressable.h"
#include "app/styled_buttons.h"
#include "app/theme_apply.h"
#include "core/ascii.h"
#include "model/builtins.h"
#include "model/ledger.h"
#include "model/money.h"
#include "model/occurrences.h"
#include "model/pick_lists.h"
#include "pages/data_table.h"
#include "pages/page_frame.h"
#include "pages/search/search_page.h"
#include "platform/render/primitives.h"
#include "ui/combo_box.h"
#include "ui/layout.h"
#include "ui/scroll_area.h"
#include "ui/spacing.h"
#include "ui/text_edit.h"
#include "ui/widget_id.h"

namespace qm {

namespace {

// Widths of the desktop table's columns in dp; the description takes the rest.
constexpr double kDateDp = 110, kCategoryDp = 150, kAccountDp = 150, kAmountDp = 120, kStatusDp = 150;
// The first five sort the results, each the SearchColumn of its index.
constexpr TableColumn kColumns[] = {{"Date", kDateDp}, {"Description"}, {"Category", kCategoryDp},
    {"Account", kAccountDp}, {"Amount", kAmountDp, TextAlign::right}, {"Status", kStatusDp}};
// Half of this is the table's side inset, and the whole of it counts in the width test for the
// two-line form in drawSearchPage.
constexpr double kTableMarginDp = 28;
constexpr double kHeaderDp = 32;
// Below this room for the description the columns would run past the table:
// the rows take the two-line form instead.
constexpr double kMinDescriptionDp = 160;
// Past the table's edge if need be, the description column keeps this much.
constexpr double kDescriptionLeastDp = 60;

// The criteria form and its buttons.
constexpr double kLabelledBoxDp = 80;  // room enough for a label and its field
// With the row height it makes fieldBlock, the step taken down the page after each row of labelled
// fields.
constexpr double kFieldLabelDp = 22;
constexpr double kClearRoomDp = 36;  // kept free at a date field's end for its clear button
constexpr double kClearButtonDp = 32;
constexpr double kButtonDp = 34;
constexpr double kSearchButtonWDp = 110;
constexpr double kClearButtonWDp = 90;
// The button is never wider than the content column.
constexpr double kLoadMoreWDp = 220;
// The results heading, with the count beside it or under it.
constexpr double kHeadingTopDp = 24;
// The count line starts kCountXDp from the left, so it fits beside the heading only within the
// column's width less that much.
constexpr double kHeadingWDp = 120;
constexpr double kHeadingLineDp = 30;
constexpr double kHeadingTextDp = 18;
constexpr double kCountXDp = 90;
constexpr double kCountLineDp = 20;
constexpr double kCountTextDp = 12.5;
// The box shown when nothing matches.
constexpr double kEmptyBoxDp = 80;
constexpr double kEmptyTitleYDp = 16;
constexpr double kEmptyTitleLineDp = 18;
constexpr double kEmptyTitleTextDp = 14;
constexpr double kEmptyHintYDp = 42;
constexpr double kEmptyHintLineDp = 16;
constexpr double kEmptyHintTextDp = 12;
// The table: its rows in either form, the sort mark and the cells.
constexpr double kWideRowDp = 40;
constexpr double kTwoLineRowDp = 56;
constexpr double kSortIconDp = 12;
constexpr double kCaptionTextDp = 10.5;  // sectionCaption's
constexpr double kCellTextDp = 12.5;
constexpr double kDescriptionTextDp = 13;
constexpr double kPillDp = 22;
constexpr double kPillWDp = 70;
// A two-line row: an icon badge, the description over the date and
// category, the amount at the right end.
constexpr double kBadgeDp = 32;
constexpr double kBadgeTopDp = 12;
constexpr double kRowTitleTextDp = 13;
constexpr double kRowTitleYDp = 9;
constexpr double kRowTitleLineDp = 20;
constexpr double kRowTitleRoomDp = 220;  // kept free of the description for the badge and the amount
constexpr double kRowDetailTextDp = 11.5;
constexpr double kRowDetailYDp = 29;
constexpr double kRowDetailLineDp = 18;
constexpr double kRowDetailRoomDp = 170;
constexpr double kRowAmountWDp = 110;
constexpr double kRowAmountTextDp = 13;

// The frame's cursor and flags, shared by every drawing helper. Each helper draws at y and
// advances it. Enter in a text field and the Search and Clear buttons set run, which
// drawSearchPage acts on once the form is drawn.
struct Page {
    AppState& state;
    SearchPageState& s;
    double x = 0;  // the content column
    double w = 0;
    double y = 0;
    bool compact = false;
    bool twoLineRows = false;
    bool run = false;      // asked for this frame
    bool cleared = false;  // by Clear, which runs whatever the fields hold
};

// n equal columns across w with gap between them. For example, w 600, n 3 and gap 16 give cw
// (600-32)/3, about 189.3, with lefts at x, x+205.3 and x+410.7.
std::vector<double> columnsIn(double x, double w, int32_t n, double gap, std::vector<double>* widths = nullptr)
{
    std::vector<double> xs;
    double cw = (w - gap * (n - 1)) / n;
    for (int32_t i = 0; i < n; ++i)
        xs.push_back(x + i * (cw + gap));
    if (widths)
        widths->assign(size_t(n), cw);
    return xs;
}

// A label over its field; returns the field's rectangle.
Rect labelled(Page& p, std::string_view label, double x, double w)
{
    // The layout box is kLabelledBoxDp high at p.y, and p.y is not advanced. Several fields can
    // share a row, and the caller steps down by fieldBlock afterwards.
    beginLayoutInRect(p.state, {x, p.y, w, dp(p.state, kLabelledBoxDp)});
    fieldLabel(p.state, label);
    Rect field = nextLayoutRect(*p.state.ui, rowHeight(*p.state.ui), 0);
    endLayoutInRect(p.state);
    return field;
}

double fieldBlock(const Page& p) { return dp(p.state, kFieldLabelDp) + rowHeight(*p.state.ui); }

// An unset bound shows an "Any date" button. Pressing it sets the bound to the first (From) or
// last (To) day of the month the calendar shows. A set bound narrows its date field by
// kClearRoomDp and puts a close button in that room to unset it. Neither action runs the search.
void boundField(Page& p, const char* label, const char* name, bool to, double x, double w)
{
    SearchPageState& s = p.s;
    Rect field = labelled(p, label, x, w);
    bool& set = to ? s.toSet : s.fromSet;
    Date& date = to ? s.toDate : s.fromDate;
    std::string id(name);
    if (set) {
        Rect box{field.x, field.y, std::max(0.0, field.w - dp(p.state, kClearRoomDp)), field.h};
        dateField(p.state, id, date, box);
        double b = dp(p.state, kClearButtonDp);
        Rect clear{field.x + field.w - b, field.y + (field.h - b) / 2, b, b};
        if (iconOnlyButton(p.state, id + "-clear", "close", clear, {.tooltip = "Any date"}))
            set = false;
    } else if (button(p.state, id + "-set", "Any date", field)) {
        set = true;
        const YearMonth& m = p.state.shownMonth;
        date = to ? lastDayOfMonth(m.year, m.month) : firstOfMonth(m.year, m.month);
    }
}

void combo(Page& p, const char* label, const char* id, int32_t& index, std::span<const std::string_view> items,
    double x, double w)
{
    Rect field = labelled(p, label, x, w);
    UiContext& ui = *p.state.ui;
    comboBox(ui, widgetId(ui, id), index, items, field);
}

// An entry of a list that picks one value of a filter's enum.
template <typename Value>
struct Choice {
    Value value;
    std::string_view label;
};

constexpr Choice<SearchFilter::Paid> kPaidChoices[] = {{SearchFilter::Paid::any, "Any"},
    {SearchFilter::Paid::paidOnly, "Paid"}, {SearchFilter::Paid::unpaidOnly, "Unpaid"}};
constexpr Choice<SearchFilter::Changed> kAdjustedChoices[] = {{SearchFilter::Changed::any, "Any"},
    {SearchFilter::Changed::changedOnly, "Adjusted"}, {SearchFilter::Changed::unchangedOnly, "Unadjusted"}};

// A value that matches no choice shows the first entry, "Any". The picked choice's value is
// written straight back into the record, so a pick changes the form without running the search.
template <typename Value, size_t n>
void combo(
    Page& p, const char* label, const char* id, Value& value, const Choice<Value> (&choices)[n], double x, double w)
{
    std::array<std::string_view, n> labels;
    int32_t picked = 0;
    for (size_t i = 0; i < n; ++i) {
        labels[i] = choices[i].label;
        if (choices[i].value == value)
            picked = int32_t(i);
    }
    combo(p, label, id, picked, labels, x, w);
    value = choices[picked].value;
}

// The list position of the chosen name is looked up only when the pick lists object or the
// category's mark changes; otherwise the cached entry is reused. A name missing from the list
// shows "All categories", but the record keeps it until the user picks another entry. Picking
// entry 0 empties the category.
void categoryCombo(Page& p, double x, double w)
{
    PickListsPtr lists = storePickLists(*p.state.store);
    std::vector<std::string_view> items{"All categories"};
    items.reserve(lists->categories.size() + 1);
    for (const CategoryPick& pick : lists->categories)
        items.push_back(pick.category->name);
    if (p.s.categoryEntryLists != lists || p.s.categoryEntryMark != p.s.category.mark()) {
        auto same = std::find(items.begin() + 1, items.end(), std::string_view(p.s.category));
        p.s.categoryEntry = same == items.end() ? 0 : int32_t(same - items.begin());
        p.s.categoryEntryLists = lists;
        p.s.categoryEntryMark = p.s.category.mark();
    }
    const int32_t index = p.s.categoryEntry;
    int32_t picked = index;
    combo(p, "Category", "sp-cat", picked, items, x, w);
    if (picked != index)
        p.s.category = picked == 0 ? std::string() : std::string(items[size_t(picked)]);
}

// The entry is found by id each frame, and ids runs parallel to items. Id 0 never matches an
// account. An id that is not listed shows "All accounts" but stays in the record until another
// pick.
void accountCombo(Page& p, double x, double w)
{
    PickListsPtr lists = storePickLists(*p.state.store);
    std::vector<std::string_view> items{"All accounts"};
    std::vector<int64_t> ids{0};
    items.reserve(lists->accounts.size() + 1);
    ids.reserve(lists->accounts.size() + 1);
    int32_t index = 0;
    for (const Account* a : lists->accounts) {
        items.push_back(a->name);
        ids.push_back(a->id);
        if (a->id == p.s.accountId && a->id != 0)
            index = int32_t(items.size() - 1);
    }
    int32_t picked = index;
    combo(p, "Account", "sp-acc", picked, items, x, w);
    if (picked != index)
        p.s.accountId = ids[size_t(picked)];
}

void amountFields(Page& p, double x, double w)
{
    Rect field = labelled(p, "Amount", x, w);
    UiContext& ui = *p.state.ui;
    // The two boxes split the field's width equally around a kSpaceBase gap.
    double gap = dp(p.state, kSpaceBase), half = (field.w - gap) / 2;
    TextEditResult a =
        textEdit(ui, widgetId(ui, "sp-min"), p.s.minText, {field.x, field.y, half, field.h}, {.placeholder = "Min"});
    TextEditResult b = textEdit(ui, widgetId(ui, "sp-max"), p.s.maxText, {field.x + half + gap, field.y, half, field.h},
        {.placeholder = "Max"});
    // Enter in either box asks for a run, as Enter in the query does.
    p.run = p.run || a == editEnter || b == editEnter;
}

// The compact form stacks five rows: the query, then category with account, then From with To,
// then the amount across the whole width, then Paid with Adjusted. The desktop form has two rows:
// the query, From and To in three columns, then five columns. No gap is added after the last row,
// because drawButtons adds its own.
void drawForm(Page& p)
{
    SearchPageState& s = p.s;
    UiContext& ui = *p.state.ui;
    double gap = dp(ui, kSpaceLarge);
    if (p.compact) {
        Rect field = labelled(p, "Description / category", p.x, p.w);
        p.run = p.run
            || textEdit(ui, widgetId(ui, "sp-query"), s.query, field, {.placeholder = "e.g. Groceries, Rent\u2026"})
                == editEnter;
        p.y += fieldBlock(p) + dp(ui, kSpaceBase);
        // The lefts and the widths come from two calls with the same arguments.
        std::vector<double> xs = columnsIn(p.x, p.w, 2, dp(ui, kSpaceBase)), ws;
        columnsIn(p.x, p.w, 2, dp(ui, kSpaceBase), &ws);
        categoryCombo(p, xs[0], ws[0]);
        accountCombo(p, xs[1], ws[1]);
        p.y += fieldBlock(p) + dp(ui, kSpaceBase);
        boundField(p, "From", "sp-from", false, xs[0], ws[0]);
        boundField(p, "To", "sp-to", true, xs[1], ws[1]);
        p.y += fieldBlock(p) + dp(ui, kSpaceBase);
        amountFields(p, p.x, p.w);
        p.y += fieldBlock(p) + dp(ui, kSpaceBase);
        combo(p, "Paid", "sp-paid", s.paid, kPaidChoices, xs[0], ws[0]);
        combo(p, "Adjusted", "sp-adj", s.adjusted, kAdjustedChoices, xs[1], ws[1]);
        p.y += fieldBlock(p);
        return;
    }
    std::vector<double> ws;
    std::vector<double> xs = columnsIn(p.x, p.w, 3, gap, &ws);
    Rect field = labelled(p, "Description / category", xs[0], ws[0]);
    p.run = p.run
        || textEdit(ui, widgetId(ui, "sp-query"), s.query, field, {.placeholder = "e.g. Groceries, Rent\u2026"})
            == editEnter;
    boundField(p, "From", "sp-from", false, xs[1], ws[1]);
    boundField(p, "To", "sp-to", true, xs[2], ws[2]);
    p.y += fieldBlock(p) + dp(ui, kSpaceBase);
    xs = columnsIn(p.x, p.w, 5, gap, &ws);
    categoryCombo(p, xs[0], ws[0]);
    accountCombo(p, xs[1], ws[1]);
    amountFields(p, xs[2], ws[2]);
    combo(p, "Paid", "sp-paid", s.paid, kPaidChoices, xs[3], ws[3]);
    combo(p, "Adjusted", "sp-adj", s.adjusted, kAdjustedChoices, xs[4], ws[4]);
    p.y += fieldBlock(p);
}

void drawButtons(Page& p)
{
    p.y += dp(p.state, kSpaceLarge);
    double h = dp(p.state, kButtonDp), gap = dp(p.state, kSpaceBase);
    // A column too narrow for both at their widths shares itself between them.
    double goW = std::min(dp(p.state, kSearchButtonWDp), (p.w - gap) / 2);
    double clearW = std::max(0.0, std::min(dp(p.state, kClearButtonWDp), p.w - goW - gap));
    if (button(p.state, "sp-go", "Search", {p.x, p.y, goW, h}, {.style = buttonPrimary}))
        p.run = true;
    if (button(p.state, "sp-clear", "Clear", {p.x + goW + gap, p.y, clearW, h})) {
        clearSearch(p.state);
        // cleared lets the run go ahead even when a date field holds refused text, since Clear has
        // just emptied the form.
        p.run = p.cleared = true;
    }
    p.y += h;
}

void drawHeading(Page& p)
{
    const Theme& t = p.state.ui->theme;
    p.y += dp(p.state, kHeadingTopDp);
    drawText(p.state, "Results", {p.x, p.y, dp(p.state, kHeadingWDp), dp(p.state, kHeadingLineDp)},
        {.size = dp(p.state, kHeadingTextDp), .color = t.base[slotText], .face = TextFace::bold});
    std::string count = searchCountLine(p.s);
    double size = dp(p.state, kCountTextDp);
    // An empty count, when there are no hits, draws nothing beside the heading and takes the
    // one-line step.
    if (!count.empty() && measureText(p.state, count, size, TextFace::regular) > p.w - dp(p.state, kCountXDp)) {
        // Too long beside the heading: on a line of its own below it.
        p.y += dp(p.state, kHeadingLineDp);
        drawText(p.state, count, {p.x, p.y, p.w, dp(p.state, kCountLineDp)},
            {.size = size, .color = t.base[slotTextSecondary]});
        p.y += dp(p.state, kCountLineDp) + dp(p.state, kSpaceSmall);
        return;
    }
    if (!count.empty())
        drawText(p.state, count,
            {p.x + dp(p.state, kCountXDp), p.y, p.w - dp(p.state, kCountXDp), dp(p.state, kHeadingLineDp)},
            {.size = size, .color = t.base[slotTextSecondary]});
    p.y += dp(p.state, kHeadingLineDp) + dp(p.state, kSpaceSmall);
}

// Drawn whenever the results are empty, including after Clear and before the first run finishes.
void drawEmpty(Page& p)
{
    const Theme& t = p.state.ui->theme;
    Rect box{p.x, p.y, p.w, dp(p.state, kEmptyBoxDp)};
    drawTableCard(p.state, box, TableCard::outlined);
    drawText(p.state, "No matching transactions",
        {box.x, box.y + dp(p.state, kEmptyTitleYDp), box.w, dp(p.state, kEmptyTitleLineDp)},
        {.size = dp(p.state, kEmptyTitleTextDp),
            .color = t.base[slotText],
            .align = TextAlign::centre,
            .face = TextFace::semibold});
    drawText(p.state, "Try widening the date range or clearing a filter.",
        {box.x, box.y + dp(p.state, kEmptyHintYDp), box.w, dp(p.state, kEmptyHintLineDp)},
        {.size = dp(p.state, kEmptyHintTextDp), .color = t.base[slotTextSecondary], .align = TextAlign::centre});
    p.y += box.h;
}

// A caption of the sorting columns takes clicks and shows the order.
void sortCaption(Page& p, size_t col, const Rect& cell)
{
    // Only captions 0 to 4 sort, each cast straight to its SearchColumn; Status, at 5, takes no
    // clicks.
    if (col > size_t(searchByAmount))
        return;
    UiContext& ui = *p.state.ui;
    const Theme& t = ui.theme;
    const bool right = kColumns[col].align == TextAlign::right;
    double icon = dp(ui, kSortIconDp);
    InteractResult res = pressable(p.state, widgetIdIndexed(ui, "sp-sort", int64_t(col)), cell);
    if (p.s.sortColumn == SearchColumn(col)) {
        // As sectionCaption draws it.
        double textW =
            measureText(p.state, asciiUpper(kColumns[col].caption), dp(ui, kCaptionTextDp), TextFace::semibold);
        // The caption is measured in capitals because the caption draws its text that way. The
        // mark goes after the text for a left-aligned caption and before it for the right-aligned
        // Amount.
        double ix = right ? cell.x + cell.w - textW - dp(ui, kSpaceTight) - icon : cell.x + textW + dp(ui, kSpaceTight);
        drawAppIcon(*p.state.renderer, p.s.sortDirection == 1 ? "arrow_up" : "arrow_down",
            {ix, cell.y + (cell.h - icon) / 2, icon, icon}, t.base[slotTextSecondary]);
    }
    if (res.clicked) {
        clickSortColumn(p.s, SearchColumn(col));
        // The new column or direction reaches the rows on the next frame, when shownResults sees
        // it differs from the sorted ones.
        p.state.redrawRequested = true;
    }
}

void drawWideRow(Page& p, const TableColumns& c, const SearchHit& hit, const Rect& row)
{
    const Theme& t = p.state.ui->theme;
    const Transaction& tx = *hit.transaction;
    const Rect description = c.cell(1, row), category = c.cell(2, row), account = c.cell(3, row);
    drawText(p.state, shortDate(hit.date), c.cell(0, row),
        {.size = dp(p.state, kCellTextDp), .color = t.base[slotTextSecondary]});
    drawText(p.state,
        elideText(p.state, tx.description, description.w, dp(p.state, kDescriptionTextDp), TextFace::medium),
        description, {.size = dp(p.state, kDescriptionTextDp), .color = t.base[slotText], .face = TextFace::medium});
    drawText(p.state, elideText(p.state, tx.category, category.w, dp(p.state, kCellTextDp), TextFace::regular),
        category, {.size = dp(p.state, kCellTextDp), .color = t.base[slotText]});
    drawText(p.state, searchAccountText(p.state, hit, account.w, dp(p.state, kCellTextDp)), account,
        {.size = dp(p.state, kCellTextDp), .color = t.base[slotText]});
    drawText(p.state, formatMoney(hit.amount), c.cell(4, row),
        {.size = dp(p.state, kCellTextDp),
            .color = hit.amount < 0 ? t.base[slotDanger] : t.base[slotText],
            .align = TextAlign::right,
            .face = TextFace::monoSemibold});
    // The Status cell starts at column 5's left edge. A Paid pill moves x past its returned width
    // plus a small gap, so Adjusted follows it. With neither pill, an em dash is drawn.
    double x = c.lefts[5], pillH = dp(p.state, kPillDp), pillY = row.y + (row.h - pillH) / 2;
    bool adjusted = isAdjustedAmount(hit.amount, hit.baseAmount());
    if (hit.isPaid())
        x += statusPill(p.state, "\u2713 Paid", "paid", {x, pillY, dp(p.state, kPillWDp), pillH})
            + dp(p.state, kSpaceSmall);
    if (adjusted)
        statusPill(p.state, "Adjusted", "adjusted", {x, pillY, dp(p.state, kPillWDp), pillH});
    if (!hit.isPaid() && !adjusted)
        drawText(
            p.state, "\u2014", c.cell(5, row), {.size = dp(p.state, kCellTextDp), .color = t.base[slotTextTertiary]});
}

void drawCompactRow(Page& p, const SearchHit& hit, const Rect& row)
{
    AppState& state = p.state;
    const Theme& t = state.ui->theme;
    const Transaction& tx = *hit.transaction;
    Rect badge{row.x + dp(p.state, kSpaceBase), row.y + dp(p.state, kBadgeTopDp), dp(p.state, kBadgeDp),
        dp(p.state, kBadgeDp)};
    // An adjustment takes a fixed chart colour instead of its category's.
    Color tint = tx.is_adjustment ? t.base[slotChart10] : categoryColor(state, tx.category);
    iconBadge(state, tx.icon_id, transactionIconKey(*state.store->budget, tx), tint, badge);
    double tx0 = badge.x + badge.w + dp(p.state, kSpaceRoomy);
    // The title is elided to the row's width less kRowTitleRoomDp, leaving room for the badge and
    // the amount.
    drawText(state,
        elideText(state, tx.description, row.w - dp(p.state, kRowTitleRoomDp), dp(p.state, kRowTitleTextDp),
            TextFace::semibold),
        {tx0, row.y + dp(p.state, kRowTitleYDp), row.w, dp(p.state, kRowTitleLineDp)},
        {.size = dp(p.state, kRowTitleTextDp), .color = t.base[slotText], .face = TextFace::semibold});
    double detailW = row.w - dp(p.state, kRowDetailRoomDp);
    std::string line = shortDate(hit.date);
    if (!tx.category.empty()) {
        line += " \u00b7 ";
        // textHead copies the category only as far as the detail width can show, before the whole
        // line is elided.
        line += textHead(state, tx.category, detailW, dp(p.state, kRowDetailTextDp), TextFace::regular);
    }
    drawText(state, elideText(state, line, detailW, dp(p.state, kRowDetailTextDp), TextFace::regular),
        {tx0, row.y + dp(p.state, kRowDetailYDp), row.w, dp(p.state, kRowDetailLineDp)},
        {.size = dp(p.state, kRowDetailTextDp), .color = t.base[slotTextSecondary]});
    // The amount sits right-aligned in the row's last kRowAmountWDp, inset by kSpaceBase from the
    // edge.
    Rect amount{
        row.x + row.w - dp(p.state, kRowAmountWDp), row.y, dp(p.state, kRowAmountWDp) - dp(p.state, kSpaceBase), row.h};
    drawText(state, formatMoney(hit.amount), amount,
        {.size = dp(p.state, kRowAmountTextDp),
            .color = hit.amount < 0 ? t.base[slotDanger] : t.base[slotText],
            .align = TextAlign::right,
            .face = TextFace::monoSemibold});
}

// Returns the hit clicked, if any.
const SearchHit* drawTable(Page& p, const Rect& visible)
{
    UiContext& ui = *p.state.ui;
    const std::vector<SearchHit>& rows = shownResults(p.s);
    size_t total = p.s.results.size();
    // This clamps as shownResults does, so rows holds exactly shown entries and rows[i] is valid
    // for each row drawn.
    size_t shown = std::min(size_t(std::max(0, p.s.shownCount)), total);
    // The two-line form passes no columns.
    const TableSpec spec{.columns = p.twoLineRows ? std::span<const TableColumn>() : kColumns,
        .sideDp = kTableMarginDp / 2,
        .leastDp = kDescriptionLeastDp,
        .headerDp = kHeaderDp,
        .rowDp = p.twoLineRows ? kTwoLineRowDp : kWideRowDp,
        .rowInsetDp = kSpaceTight,
        .card = TableCard::outlined,
        .ruleInHeader = true,
        .rowId = "sp-row"};
    Rect box{p.x, p.y, p.w, tableHeight(ui, spec, shown)};
    // Rows outside the view are neither drawn nor reachable.
    std::optional<size_t> clicked = drawTable(
        p.state, spec, box, visible, shown,
        [&](size_t i, const Rect& row, const TableColumns& columns) {
            if (p.twoLineRows)
                drawCompactRow(p, rows[i], row);
            else
                drawWideRow(p, columns, rows[i], row);
        },
        [&](size_t col, const Rect& caption) { sortCaption(p, col, caption); });
    p.y += box.h;
    if (shown < total) {
        p.y += dp(ui, kSpaceRoomy);
        // With 250 hits and 100 shown, the label reads "Load more (150 more)". The press adds
        // another kSearchPageRows to the shown count.
        std::string label = "Load more (" + std::to_string(total - shown) + " more)";
        if (button(p.state, "sp-more", label,
                {p.x, p.y, std::min(p.w, dp(p.state, kLoadMoreWDp)), dp(p.state, kButtonDp)})) {
            p.s.shownCount += kSearchPageRows;
            p.state.redrawRequested = true;
        }
        p.y += dp(ui, kButtonDp);
    }
    // The pointer is into the record's sorted rows and holds only until shownResults or runSearch
    // next replaces them.
    return clicked ? &rows[*clicked] : nullptr;
}

}  // namespace

void drawSearchPage(AppState& state, const Rect& rect)
{
    // Runs first, so the form and the table are drawn from hits that match the store as it is now.
    refreshSearch(state);
    UiContext& ui = *state.ui;
    Page p{state, searchState(state)};
    p.compact = state.compact;
    const PageColumn column = pageColumn(state, rect);
    Rect visible = beginScrollArea(ui, "searchpage", rect);
    p.w = column.w;
    p.x = column.x;
    // The column widths plus the margin and kMinDescriptionDp add up to 868 dp. Any narrower
    // column, or the compact layout, takes the two-line rows.
    p.twoLineRows = p.compact
        || p.w
            < dp(ui, kTableMarginDp + kDateDp + kCategoryDp + kAccountDp + kAmountDp + kStatusDp + kMinDescriptionDp);
    p.y = layoutCursor(ui) + column.titleTop;
    p.y += drawPageTitleAt(state, "Search Transactions", p.x, p.y, p.w);
    // A date filter holding refused text holds the search, as any form's
    // action, until it is mended.
    const RefusalMark refusals = markRefusals(ui);
    drawForm(p);
    drawButtons(p);
    if (p.run && (p.cleared || !holdsRefusedText(ui, refusals)))
        runSearch(state);
    p.run = false;
    drawHeading(p);
    const SearchHit* clicked = nullptr;
    if (p.s.results.empty())
        drawEmpty(p);
    else
        clicked = drawTable(p, visible);
    endPageScrollArea(state, "searchpage", p.y);
    if (clicked) {
        // The hit is copied out of the sorted rows before openSearchHit runs, so its fields stay
        // intact whatever that call's steps do to the record.
        SearchHit hit = *clicked;
        openSearchHit(state, hit);
    }
}

}  // namespace qm
