/*
 * Draws the review step of the Import wizard. The step shows a heading with the statement's file
 * name, filter chips with counts, bulk selection buttons, the list of rows, an optional details
 * panel for one row, and a footer whose Confirm button commits the import. Each helper takes the
 * shared ImportWizardFrame, draws at its x and y, and moves y past the room it used, so
 * drawImportReview calls them top to bottom. The widgets bind straight to fields of the rows in
 * importRows (selected, category, account, makeRecurring and others), so an edit takes effect in
 * the frame it is made. importEditRow picks the row shown in the details panel, and -1 hides the
 * panel.
 */
#include "pages/import/import_page_internal.h"

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/app_text.h"
#include "app/display_elements.h"
#include "app/form_layout.h"
#include "app/icon_picker.h"
#include "app/popover.h"
#include "app/select_field.h"
#include "app/styled_buttons.h"
#include "core/shown_text.h"
#include "model/builtins.h"
#include "model/ledger.h"
#include "model/money.h"
#include "model/recurrence.h"
#include "model/reports.h"
#include "pages/import/import_commit.h"
#include "pages/import/import_page.h"
#include "platform/render/primitives.h"
#include "ui/checkbox.h"
#include "ui/layout.h"
#include "ui/list_clipper.h"
#include "ui/spacing.h"
#include "ui/tooltip.h"
#include "ui/widget_id.h"

namespace qm {

namespace {

using Wiz = ImportWizardFrame;

// Every size here is in dp and becomes pixels through dp() where it is used.
constexpr double kTitleTextDp = 18;
constexpr double kTitleLineDp = 26;
constexpr double kFileNameTextDp = 12;
constexpr double kFileNameLineDp = 20;
constexpr double kChipLineDp = 26;
constexpr double kButtonDp = 30;
constexpr double kSmallButtonTextDp = 12;  // the bulk and done buttons' label, under a plain button's
constexpr double kBulkButtonPadDp = 24;    // around a bulk button's label, both sides together
constexpr double kPanelRadiusDp = 10;
// The list: a caption line over the wide rows, and rows of one height each.
constexpr double kListPadDp = kSpaceTight;
constexpr double kCaptionLineDp = 28;
constexpr double kWideRowDp = 44;
constexpr double kCompactRowDp = 112;
constexpr double kCompactRowInsetDp = 2;
constexpr double kColumnGapDp = kSpaceRoomy;  // kept free at each column's right end
constexpr double kRowTextDp = 12;
constexpr double kDescriptionTextDp = 12.5;
constexpr double kPillDp = 22;
constexpr double kCheckColumnDp = 30;
constexpr double kCheckBoxRoomDp = 20;  // the box before a check box's label
constexpr double kEditButtonMaxDp = 40;
// The wide list's columns, left to right. The description takes the room the
// others leave, but never less than its least.
enum WideColumn : size_t {
    colCheck,
    colDate,
    colDescription,
    colAmount,
    colStatus,
    colRecurring,
    colCategory,
    colAccount,
    colEdit,
    wideColumnCount
};
struct WideColumnRow {
    std::string_view caption;
    double widthDp;  // none for the description
    TextAlign align = TextAlign::left;
};
constexpr WideColumnRow kWideColumns[] = {{"", kCheckColumnDp}, {"Date", 96}, {"Description", 0},
    {"Amount", 100, TextAlign::right}, {"Status", 140}, {"Recurring", 150}, {"Category", 150}, {"Account", 150},
    {"", kEditButtonMaxDp}};
static_assert(std::size(kWideColumns) == wideColumnCount, "kWideColumns lacks a column's row");
constexpr double kDescriptionMinDp = 120;
// The fixed columns and the list's inset at both ends.
constexpr double kFixedColumnsDp = [] {
    // The description's width is 0 in the table, so the columns add up to
    // 30+96+100+140+150+150+150+40 = 856 dp, plus the inset at each end.
    double sum = 2 * kSpaceRoomy;
    for (const WideColumnRow& c : kWideColumns)
        sum += c.widthDp;
    return sum;
}();
// A compact row: the description and amount on the first line, the date
// and status pill on the second, then the two selects and the recurring box.
constexpr double kCompactTextXDp = 40;
constexpr double kCompactTitleTextDp = 13;
constexpr double kCompactAmountTextDp = 12.5;
constexpr double kCompactAmountRoomDp = 150;  // kept free of the description for the amount
constexpr double kCompactAmountRightDp = 108;
constexpr double kCompactAmountWDp = 100;
constexpr double kCompactLineDp = 20;
constexpr double kCompactDateYDp = 28;
constexpr double kCompactPillYDp = 27;
constexpr double kCompactSelectsYDp = 56;
constexpr double kCompactSelectsRoomDp = 20;  // both sides' insets and the gap between the selects
constexpr double kCompactRecurringYDp = 90;
// The details panel under the list.
constexpr double kDetailsPadDp = 14;
constexpr double kDetailsTitleTextDp = 13;
constexpr double kDetailsTitleLineDp = 20;
constexpr double kDetailsTextDp = 13;
constexpr double kDoneButtonWDp = 80;
// The footer.
constexpr double kSelectedTextDp = 12.5;
constexpr double kConfirmPadDp = 22;  // around the confirm button's label and icon
constexpr double kFooterBottomDp = 20;

// Negative amounts take the danger colour; zero and above take the success colour.
Color amountSlot(const Wiz& z, double amount) { return z.slot(amount < 0 ? slotDanger : slotSuccess); }

// A box bound to value at the rectangle's top left, without a label unless
// one is given. Its id is scoped to the row so every row's box is its own.
bool rowCheckBox(Wiz& z, size_t index, const Rect& r, std::string_view label, bool& value)
{
    UiContext& ui = *z.state.ui;
    pushId(ui, "ie-row" + std::to_string(index));
    // The begin/end and push/pop pairs must stay balanced, or every later id and layout in the
    // frame shifts.
    beginLayoutInRect(z.state, r);
    bool changed = checkbox(ui, label, value);
    endLayoutInRect(z.state);
    popId(ui);
    return changed;
}

// A kept recurring choice without a period of its own takes the one found.
void settleRecurringPeriod(ImportRow& row)
{
    ImportRowMore& m = more(row);
    // This runs each frame right after the box is drawn, so ticking it fills the period in the
    // same frame. A period that is already set is never overwritten.
    if (m.makeRecurring && m.recurringPeriod.empty())
        m.recurringPeriod = m.suggestedPeriod;
}

struct StatusLook {
    std::string_view label;
    ThemeSlot slot;
};

StatusLook statusLook(ImportStatus status)
{
    switch (status) {
    case importPossibleDuplicate:
        return {"Possible duplicate", slotWarning};
    case importDuplicate:
        return {"Duplicate", slotDanger};
    case importNew:
        break;
    }
    // importNew, and any value the switch does not name, shows as New.
    return {"New", slotSuccess};
}

std::vector<SelectOption> categoryChoices(const AppState& state)
{
    return categorySelectOptions(*state.store, "", state.ui->theme.base[slotTextSecondary]);
}

// A select field bound to a name: the first entry with that label is the
// current one, the none entry empties it.
void nameSelect(Wiz& z, const std::string& id, std::string& bound, const std::vector<SelectOption>& options,
    const Rect& r, std::string_view placeholder, std::string_view noneLabel)
{
    // The index stays -1 when bound is empty or names no option. The field then shows bound
    // itself, or the placeholder when bound is empty, with no colour dot.
    int32_t selected = -1;
    for (size_t i = 0; i < options.size(); ++i)
        if (options[i].label == bound) {
            selected = int32_t(i);
            break;
        }
    SelectResult picked =
        selectField(z.state, id, bound.empty() ? placeholder : std::string_view(bound), options, selected, r,
            {.noneLabel = noneLabel, .dot = selected >= 0 ? options[size_t(selected)].color : colorTransparent});
    if (!picked.changed)
        return;
    // Any picked index outside options clears the bound name.
    if (picked.index >= 0 && size_t(picked.index) < options.size())
        bound = options[size_t(picked.index)].label;
    else
        bound.clear();
}

void chipRow(Wiz& z)
{
    const ImportCounts& n = z.w.importCounts;
    // row.y moves down as chips wrap, and z.y is set from it at the end.
    Rect row{z.x, z.y, z.width, dp(z.state, kChipLineDp)};
    double x = row.x;
    AppState& s = z.state;
    // Chips that would pass the card's edge start a new line.
    auto chip = [&](std::string_view id, const std::string& label, std::string_view key, int32_t slot) {
        // A chip only wraps when the line already holds one, so a chip wider than the card still
        // draws, alone on its line, instead of wrapping forever.
        if (x > row.x && x + importChipWidth(s, label) > row.x + row.w) {
            x = row.x;
            row.y += row.h + dp(z.state, kSpaceSmall);
        }
        importFilterChip(s, x, id, label, key, z.slot(slot), row);
    };
    // Total and New always show. The other chips appear only while their count is above zero, and
    // their filter keys are the ones importRowVisible compares against.
    chip("ie-b-all", std::to_string(n.total) + " Total", "", slotTextSecondary);
    chip("ie-b-new", std::to_string(n.newCount) + " New", "new", slotSuccess);
    if (n.possibleDuplicates > 0)
        chip("ie-b-pos", std::to_string(n.possibleDuplicates) + " Possible duplicate", "possible_duplicate",
            slotWarning);
    if (n.duplicates > 0)
        chip("ie-b-dup", std::to_string(n.duplicates) + " Duplicate", "duplicate", slotDanger);
    if (n.recurringGroups > 0)
        chip("ie-b-rec", std::to_string(n.recurringGroups) + " Recurring group" + (n.recurringGroups == 1 ? "" : "s"),
            "recurring", slotAccent);
    z.y = row.y + row.h;
}

void bulkRow(Wiz& z)
{
    AppState& s = z.state;
    double x = z.x;
    // On a narrow card the buttons that do not fit go on to a new line
    // rather than past the card's edge.
    auto bulk = [&](const char* id, const char* label) {
        const StyledButtonOptions look{
            .fontSize = dp(z.state, kSmallButtonTextDp), .padding = dp(z.state, kBulkButtonPadDp)};
        // The width is capped at the card's width, so a single button never runs past the edge.
        double bw = std::min(z.width, buttonWidth(s, label, look));
        if (x > z.x && x + bw > z.x + z.width) {
            x = z.x;
            z.y += dp(z.state, kButtonDp) + dp(z.state, kSpaceBase);
        }
        bool clicked = button(s, id, label, {x, z.y, bw, dp(z.state, kButtonDp)}, look);
        x += bw + dp(z.state, kSpaceBase);
        return clicked;
    };
    std::vector<ImportRow>& rows = z.w.importRows;
    if (bulk("ie-selall", "Select All"))
        for (ImportRow& r : rows)
            r.selected = true;
    if (bulk("ie-deselall", "Deselect All"))
        for (ImportRow& r : rows)
            r.selected = false;
    // Both possible and sure duplicates are cleared. Rows already deselected stay so.
    if (bulk("ie-deseldup", "Deselect Duplicates"))
        for (ImportRow& r : rows)
            if (r.status != importNew)
                r.selected = false;
    // restartImportWizard empties importRows and leaves the review step. drawImportReview checks
    // the step right after this row, so the emptied list is not drawn.
    if (bulk("ie-newfile", "New File"))
        restartImportWizard(s);
    // z.y then sits under the last line of buttons, however many lines they wrapped onto.
    z.y += dp(z.state, kButtonDp);
}

// Built once per list draw and shared by every visible row, rather than once per row.
struct RowChoices {
    std::vector<SelectOption> categories;
    std::vector<SelectOption> accounts;
};

void statusPill(Wiz& z, size_t i, const ImportRow& row, const Rect& r, bool withTooltip)
{
    StatusLook look = statusLook(row.status);
    // The rectangle's width is ignored by drawImportChip, so callers pass 0. The tooltip's area is
    // sized with importChipWidth instead.
    drawImportChip(z.state, "ie-st-" + std::to_string(i), look.label, r, z.slot(look.slot), false, false);
    const std::string& matched = more(row).matchedDescription;
    // Compact rows pass false, so only the wide rows show the matched transaction's description.
    if (withTooltip && !matched.empty())
        tooltip(*z.state.ui, "Matches: " + shownText(matched, kShownLongNameChars),
            {r.x, r.y, importChipWidth(z.state, look.label), r.h});
}

void tintRow(Wiz& z, const ImportRow& row, const Rect& r)
{
    // New rows stay plain. Duplicates get a 6% wash of the danger colour and possible duplicates a
    // 6% wash of the warning colour.
    if (row.status == importNew)
        return;
    fillRect(*z.state.renderer, r, withAlpha(z.slot(row.status == importDuplicate ? slotDanger : slotWarning), 0.06));
}

void wideRow(Wiz& z, size_t i, ImportRow& row, const std::vector<double>& xs, const Rect& r, const RowChoices& c)
{
    AppState& s = z.state;
    const double h = rowHeight(*s.ui);
    // xs holds wideColumnCount + 1 edges. Cell k runs from xs[k] to xs[k+1], less the gap kept
    // free at its right end.
    auto cell = [&](size_t k) { return Rect{xs[k], r.y, xs[k + 1] - xs[k] - dp(z.state, kColumnGapDp), r.h}; };
    tintRow(z, row, r);
    const double boxH = smallRowHeight(*s.ui);
    rowCheckBox(z, i, {xs[colCheck], r.y + (r.h - boxH) / 2, dp(z.state, kCheckColumnDp), boxH}, "", row.selected);
    drawText(
        s, shortDate(row.date), cell(colDate), {.size = dp(z.state, kRowTextDp), .color = z.slot(slotTextSecondary)});
    Rect d = cell(colDescription);
    drawText(s, elideText(s, row.description, d.w, dp(z.state, kDescriptionTextDp), TextFace::medium), d,
        {.size = dp(z.state, kDescriptionTextDp), .color = z.slot(slotText), .face = TextFace::medium});
    drawText(s, formatMoney(row.amount), cell(colAmount),
        {.size = dp(z.state, kRowTextDp),
            .color = amountSlot(z, row.amount),
            .align = kWideColumns[colAmount].align,
            .face = TextFace::monoSemibold});
    statusPill(z, i, row, {xs[colStatus], r.y + (r.h - dp(z.state, kPillDp)) / 2, 0, dp(z.state, kPillDp)}, true);
    Rect rec = cell(colRecurring);
    if (row.isRecurring) {
        ImportRowMore& m = more(row);
        std::string label = elideText(
            s, m.suggestedLabel, rec.w - dp(z.state, kCheckBoxRoomDp), dp(z.state, kRowTextDp), TextFace::regular);
        // The box's rectangle also covers the column gap, while its label is elided to the
        // column's width less the room the box takes.
        rowCheckBox(
            z, i, {rec.x, r.y + (r.h - boxH) / 2, rec.w + dp(z.state, kColumnGapDp), boxH}, label, m.makeRecurring);
        settleRecurringPeriod(row);
    } else {
        drawText(s, "\u2014", rec, {.size = dp(z.state, kRowTextDp), .color = z.slot(slotTextTertiary)});
    }
    const double fy = r.y + (r.h - h) / 2;
    Rect cat = cell(colCategory), acc = cell(colAccount);
    ImportRowMore& m = more(row);
    // Ids use i, the index into importRows and not the position in the filtered list, so a row
    // keeps its widgets' state when the filter changes.
    nameSelect(
        z, "ie-cat-" + std::to_string(i), m.category, c.categories, {cat.x, fy, cat.w, h}, "Category", "No category");
    nameSelect(z, "ie-acc-" + std::to_string(i), m.account, c.accounts, {acc.x, fy, acc.w, h}, "Account", "No account");
    // Clicking the open row's edit button closes the details panel; clicking another row's button
    // moves the panel to that row.
    if (iconOnlyButton(s, "ie-edit-" + std::to_string(i), "edit",
            {xs[colEdit], fy, std::min(h, dp(z.state, kEditButtonMaxDp)), h},
            {.tooltip = "Icon and recurring details"}))
        z.w.importEditRow = z.w.importEditRow == int32_t(i) ? -1 : int32_t(i);
}

void compactRow(Wiz& z, size_t i, ImportRow& row, const Rect& r, const RowChoices& c)
{
    AppState& s = z.state;
    const double h = rowHeight(*s.ui), W = r.w, x = r.x, y = r.y;
    tintRow(z, row, r);
    rowCheckBox(z, i, {x + dp(z.state, kSpaceSmall), y + dp(z.state, kSpaceSmall), dp(z.state, kCheckColumnDp), h}, "",
        row.selected);
    drawText(s,
        elideText(s, row.description, W - dp(z.state, kCompactAmountRoomDp), dp(z.state, kCompactTitleTextDp),
            TextFace::semibold),
        {x + dp(z.state, kCompactTextXDp), y + dp(z.state, kSpaceSmall), W, dp(z.state, kCompactLineDp)},
        {.size = dp(z.state, kCompactTitleTextDp), .color = z.slot(slotText), .face = TextFace::semibold});
    drawText(s, formatMoney(row.amount),
        {x + W - dp(z.state, kCompactAmountRightDp), y + dp(z.state, kSpaceSmall), dp(z.state, kCompactAmountWDp),
            dp(z.state, kCompactLineDp)},
        {.size = dp(z.state, kCompactAmountTextDp),
            .color = amountSlot(z, row.amount),
            .align = TextAlign::right,
            .face = TextFace::monoSemibold});
    const std::string date = shortDate(row.date);
    // A card too narrow for the date and the pill elides the date: the pill
    // stays inside the card.
    const double pillW = importChipWidth(s, statusLook(row.status).label);
    // The date is cut to what remains after the text inset, the gaps and the pill. When even that
    // is negative, dateW is 0 and the pill starts right at the text inset.
    const double dateW = std::max(0.0,
        std::min(measureText(s, date, dp(z.state, kRowTextDp), TextFace::regular),
            W - dp(z.state, kCompactTextXDp + kSpaceRoomy + kSpaceBase) - pillW));
    drawText(s, date,
        {x + dp(z.state, kCompactTextXDp), y + dp(z.state, kCompactDateYDp), dateW, dp(z.state, kCompactLineDp)},
        {.size = dp(z.state, kRowTextDp), .color = z.slot(slotTextSecondary)});
    // Right after the date, so that a narrow row still shows it.
    statusPill(z, i, row,
        {x + dp(z.state, kCompactTextXDp + kSpaceRoomy) + dateW, y + dp(z.state, kCompactPillYDp), 0,
            dp(z.state, kPillDp)},
        false);
    // The two selects share the row equally after the 20 dp of insets and gap.
    const double half = (W - dp(z.state, kCompactSelectsRoomDp)) / 2;
    ImportRowMore& m = more(row);
    nameSelect(z, "ie-cat-" + std::to_string(i), m.category, c.categories,
        {x + dp(z.state, kSpaceBase), y + dp(z.state, kCompactSelectsYDp), half, h}, "Category", "No category");
    nameSelect(z, "ie-acc-" + std::to_string(i), m.account, c.accounts,
        {x + dp(z.state, kSpaceLarge) + half, y + dp(z.state, kCompactSelectsYDp), half, h}, "Account", "No account");
    // The recurring box takes the third line only for rows found to recur; other rows leave it
    // blank.
    if (row.isRecurring) {
        rowCheckBox(z, i,
            {x + dp(z.state, kSpaceBase), y + dp(z.state, kCompactRecurringYDp), W - dp(z.state, 2 * kSpaceBase),
                dp(z.state, kCompactLineDp)},
            "Recurring: " + m.suggestedLabel, m.makeRecurring);
        settleRecurringPeriod(row);
    }
}

void rowList(Wiz& z, bool compact)
{
    AppState& s = z.state;
    std::vector<ImportRow>& rows = z.w.importRows;
    // Indices into rows of the rows the current filter shows, in their original order.
    std::vector<size_t> shown;
    shown.reserve(rows.size());
    for (size_t i = 0; i < rows.size(); ++i)
        if (importRowVisible(rows[i], z.w.importFilter))
            shown.push_back(i);
    const double rowH = dp(z.state, compact ? kCompactRowDp : kWideRowDp);
    // The list's full height is added to z.y before the visibility test, so whatever comes below
    // lands in the same place whether or not the list is drawn.
    Rect box{z.x, z.y, z.width, double(shown.size()) * rowH + dp(z.state, kCaptionLineDp) + dp(z.state, kListPadDp)};
    z.y += box.h;
    // A list wholly above or below the view draws nothing this frame.
    if (box.y > z.view.y + z.view.h || box.y + box.h < z.view.y)
        return;
    fillRoundRect(*s.renderer, box, dp(z.state, kPanelRadiusDp), z.slot(slotBackground));
    strokeRoundRect(*s.renderer, box, dp(z.state, kPanelRadiusDp), 1, z.slot(slotShadeStrong));
    RowChoices choices{categoryChoices(s), accountSelectOptions(*s.store, false)};
    std::vector<double> xs;
    double top = box.y + dp(z.state, kListPadDp);
    if (!compact) {
        // box.w / dp(1) turns pixels back into dp. A 1200 dp box gives 1200 − 856 − both insets
        // for the description, but never less than 120.
        const double descriptionDp = std::max(kDescriptionMinDp, box.w / dp(z.state, 1) - kFixedColumnsDp);
        double x = box.x + dp(z.state, kSpaceRoomy);
        for (size_t k = 0; k < wideColumnCount; ++k) {
            const WideColumnRow& column = kWideColumns[k];
            const double width = k == colDescription ? descriptionDp : column.widthDp;
            xs.push_back(x);
            if (!column.caption.empty())
                sectionCaption(s, column.caption,
                    {x, box.y, dp(z.state, width) - dp(z.state, kColumnGapDp), dp(z.state, kCaptionLineDp)},
                    column.align);
            x += dp(z.state, width);
        }
        // The closing edge gives the edit cell a right side for cell(colEdit).
        xs.push_back(x);
        top = box.y + dp(z.state, kCaptionLineDp);
        drawDivider(s, box.x, box.x + box.w, top, z.slot(slotShadeStrong));
    }
    // Only rows that fall inside the view are drawn. Each one's position comes from k, its place
    // in shown, so the rows skipped above still take their room.
    const ListRows inSight = clipListRows(z.view, top, rowH, shown.size());
    for (size_t k = inSight.first; k < inSight.last; ++k) {
        const size_t i = shown[k];
        Rect r = compact ? Rect{box.x + dp(z.state, kCompactRowInsetDp), top + double(k) * rowH,
                     box.w - dp(z.state, 2 * kCompactRowInsetDp), rowH}
                         : Rect{box.x + hairline(z.state), top + double(k) * rowH, box.w - 2 * hairline(z.state), rowH};
        if (compact)
            compactRow(z, i, rows[i], r, choices);
        else
            wideRow(z, i, rows[i], xs, r, choices);
        // Dividers go between rows, not under the last.
        if (k + 1 < shown.size())
            drawDivider(s, box.x, box.x + box.w, r.y + r.h, z.slot(slotShadeStrong));
    }
}

void detailsPanel(Wiz& z)
{
    ImportWizardState& w = z.w;
    // An index that no longer names a row hides the panel, for example after the rows were
    // cleared.
    if (w.importEditRow < 0 || size_t(w.importEditRow) >= w.importRows.size())
        return;
    AppState& s = z.state;
    UiContext& ui = *s.ui;
    const size_t i = size_t(w.importEditRow);
    ImportRow& row = w.importRows[i];
    ImportRowMore& m = more(row);
    z.y += dp(ui, kSpaceLarge);
    const double top = z.y;
    const double x = z.x + dp(ui, kDetailsPadDp), width = z.width - dp(ui, 2 * kDetailsPadDp);
    z.y += dp(ui, kSpaceLarge);
    const std::string details =
        "Details: " + std::string(textHead(s, row.description, width, dp(ui, kDetailsTitleTextDp), TextFace::semibold));
    drawText(s, elideText(s, details, width, dp(ui, kDetailsTitleTextDp), TextFace::semibold),
        {x, z.y, width, dp(ui, kDetailsTitleLineDp)},
        {.size = dp(ui, kDetailsTitleTextDp), .color = z.slot(slotText), .face = TextFace::semibold});
    z.y += dp(ui, kDetailsTitleLineDp) + dp(ui, kSpaceSmall);
    pushLayout(ui, {x, z.y, width, 0});
    std::vector<Rect> c = formColumns(s, 3, 0, kSpaceLarge, true);
    int64_t categoryId = 0;
    // categoryId stays 0 when the row's category name matches no category in the budget.
    if (std::optional<size_t> at = findCategoryByName(*s.store->budget, m.category))
        categoryId = s.store->budget->categories[*at].id;
    iconPicker(s, "ie-icon-" + std::to_string(i), m.iconId, categoryId, labelledField(s, c[0], "Icon"));
    double bottom = c[0].y + c[0].h;
    // The recurring details show only for a recurring row whose box is ticked.
    if (row.isRecurring && m.makeRecurring) {
        // In compact mode only the business-days box shows, under the icon. The Repeats text is
        // left out.
        if (s.compact) {
            Rect box{x, bottom + dp(ui, kSpaceSmall), width, smallRowHeight(ui)};
            rowCheckBox(z, i, box, "Business days only", m.payOnBusinessDay);
            bottom = box.y + box.h;
        } else {
            Rect repeats = labelledField(s, c[1], "Repeats");
            drawText(s, describeRule(m.recurringPeriod), repeats,
                {.size = dp(ui, kDetailsTextDp), .color = z.slot(slotTextSecondary)});
            Rect box = labelledField(s, c[2], "");
            rowCheckBox(z, i, box, "Business days only", m.payOnBusinessDay);
        }
    }
    popLayout(ui);
    // bottom follows only the icon field and, in compact mode, the box under it.
    z.y = bottom + dp(z.state, kSpaceSmall);
    if (button(s, "ie-edit-done", "Done", {x, z.y, dp(z.state, kDoneButtonWDp), dp(z.state, kButtonDp)},
            {.fontSize = dp(z.state, kSmallButtonTextDp)}))
        w.importEditRow = -1;
    z.y += dp(ui, kButtonDp) + dp(ui, kSpaceLarge);
    // The outline is drawn last because its height is known only once the Done button is placed.
    strokeRoundRect(
        *s.renderer, {z.x, top, z.width, z.y - top}, dp(ui, kPanelRadiusDp), 1, withAlpha(z.slot(slotAccent), 0.5));
}

void footer(Wiz& z)
{
    AppState& s = z.state;
    z.y += dp(z.state, kSpaceLarge);
    const double h = rowHeight(*s.ui);
    size_t count = 0;
    for (const ImportRow& r : z.w.importRows)
        count += r.selected ? 1 : 0;
    const std::string selected = std::to_string(count) + " selected";
    drawText(s, selected, {z.x, z.y, z.width, h},
        {.size = dp(z.state, kSelectedTextDp), .color = z.slot(slotTextSecondary), .face = TextFace::medium});
    const StyledButtonOptions confirm{
        .style = buttonPrimary, .icon = "check", .disabled = count == 0, .padding = dp(z.state, kConfirmPadDp)};
    const double bw = std::min(z.width, buttonWidth(s, "Confirm Import", confirm));
    // Under the count when the line has no room for both.
    if (measureText(s, selected, dp(z.state, kSelectedTextDp), TextFace::medium) + dp(z.state, kSpaceLarge) + bw
        > z.width)
        z.y += h + dp(z.state, kSpaceBase);
    // commitImport runs only on the click, after every row's choices from this frame are already
    // stored.
    if (button(s, "ie-confirm", "Confirm Import", {z.x + z.width - bw, z.y, bw, h}, confirm))
        commitImport(s);
    z.y += h + dp(z.state, kFooterBottomDp);
}

}  // namespace

void drawImportReview(ImportWizardFrame& z)
{
    AppState& s = z.state;
    drawText(s, "Review Transactions", {z.x, z.y, z.width, dp(z.state, kTitleLineDp)},
        {.size = dp(z.state, kTitleTextDp), .color = z.slot(slotText), .face = TextFace::bold});
    // The file's name at the heading's end while both fit, else under it.
    const double titleW = measureText(s, "Review Transactions", dp(z.state, kTitleTextDp), TextFace::bold);
    // The name goes right-aligned on the heading's line when the title, a section gap and the name
    // fit together; otherwise it goes on its own line below.
    if (titleW + dp(z.state, kSpaceSection)
            + measureText(s, z.w.importFileName, dp(z.state, kFileNameTextDp), TextFace::regular)
        > z.width) {
        z.y += dp(z.state, kTitleLineDp);
        drawText(s, z.w.importFileName, {z.x, z.y, z.width, dp(z.state, kFileNameLineDp)},
            {.size = dp(z.state, kFileNameTextDp), .color = z.slot(slotTextTertiary)});
        z.y += dp(z.state, kFileNameLineDp) + dp(z.state, kSpaceBase);
    } else {
        drawText(s, z.w.importFileName, {z.x, z.y, z.width, dp(z.state, kTitleLineDp)},
            {.size = dp(z.state, kFileNameTextDp), .color = z.slot(slotTextTertiary), .align = TextAlign::right});
        z.y += dp(z.state, kTitleLineDp) + dp(z.state, kSpaceBase);
    }
    chipRow(z);
    z.y += dp(z.state, kSpaceRoomy);
    bulkRow(z);
    // A New File click in bulkRow leaves the review step, so the rest is skipped for this frame.
    if (z.w.importStep != importReview)
        return;
    z.y += dp(z.state, kSpaceRoomy);

    // The compact rows are used when the whole app is compact or the card is narrower than
    // kImportWideListMin turned into pixels.
    rowList(z, s.compact || z.width < dp(z.state, kImportWideListMin));
    detailsPanel(z);
    footer(z);
}

}  // namespace qm
