// The transaction form's window: every control bound straight to a field of
// the form's state, so that closing and reopening by the same opener shows
// what was left; the buttons hand over to saving and deleting.
#include <algorithm>

#include "app/app_text.h"
#include "app/date_field.h"
#include "app/form_layout.h"
#include "app/icon_picker.h"
#include "app/money_field.h"
#include "app/select_field.h"
#include "app/styled_buttons.h"
#include "app/theme_apply.h"
#include "model/builtins.h"
#include "model/reports.h"
#include "model/store_lookup.h"
#include "pages/editing/editing.h"
#include "pages/editing/txform.h"
#include "platform/render/primitives.h"
#include "ui/combo_box.h"
#include "ui/label.h"
#include "ui/layout.h"
#include "ui/spacing.h"
#include "ui/text_edit.h"
#include "ui/widget_id.h"
#include "ui/window.h"

namespace qm {

namespace {

constexpr double kDialogWidthDp = 580;
constexpr double kDialogHeightDp = 640;
constexpr double kKindBandDp = 42;
constexpr double kMostKindDp = 380;
// Beside the account field: the button that opens Manage Accounts, and the
// room the field leaves it.
constexpr double kManageAccountsButtonDp = 32;
constexpr double kManageAccountsRoomDp = 38;
// The repeat box. The probe is a thin row taken only for the box's left edge
// and width; the cursor goes back over it.
constexpr double kProbeDp = 8;
constexpr double kEveryFieldDp = 90;
constexpr double kPeriodLeftDp = 102;
constexpr double kChecksExtraDp = 30;  // over the two check rows' own heights
// The footer's buttons.
constexpr double kFooterButtonDp = 96;

const std::vector<std::string> kKinds = {"Expense", "Income", "Transfer"};
const std::vector<std::string> kRepeatModes = {
    "Does not repeat", "Every N days / weeks / months\u2026", "Day of the month", "Day of the week"};
const std::vector<std::string> kPeriods = {"Day(s)", "Week(s)", "Month(s)", "Year(s)"};
const std::vector<std::string> kWeeks = {"First", "Second", "Third", "Fourth", "Last"};
const std::vector<std::string> kWeekdays = {
    "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"};

int32_t indexOfLabel(const std::vector<SelectOption>& options, std::string_view label)
{
    for (size_t i = 0; i < options.size(); ++i)
        if (options[i].label == label)
            return int32_t(i);
    return -1;
}

// The entry of the record a name of the form stands for. The shell follows
// the form's names to their records' ids (followFormRecords) just before the
// form is drawn, so a name that names a record finds its entry by that id
// rather than by comparing a name of any length once more; without an id,
// by its label.
int32_t indexOfRecord(const std::vector<SelectOption>& options, std::string_view name, int64_t id)
{
    if (name.empty() || id == 0)
        return indexOfLabel(options, name);
    for (size_t i = 0; i < options.size(); ++i)
        if (options[i].value == id && options[i].label.size() == name.size())
            return int32_t(i);
    return -1;
}

// A label over a control in a column of its own.
Rect labelled(AppState& state, const Rect& column, std::string_view label)
{
    return labelledField(state, column, label);
}

Rect narrowed(const Rect& r, double by) { return {r.x, r.y, std::max(0.0, r.w - by), r.h}; }

void chooseName(MarkedText& bound, const std::vector<SelectOption>& options, const SelectResult& picked, bool* gone)
{
    if (!picked.changed)
        return;
    if (gone)
        *gone = false;  // chosen again, even if as none
    bound = picked.index >= 0 && size_t(picked.index) < options.size() ? options[size_t(picked.index)].label
                                                                       : std::string_view();
}

void accountField(AppState& state, std::string_view id, MarkedText& bound, int64_t boundId,
    const std::vector<SelectOption>& accounts, const Rect& rect, std::string_view noneLabel, bool* gone = nullptr)
{
    SelectResult picked = selectField(state, id, bound.empty() ? std::string_view("Select account") : bound, accounts,
        indexOfRecord(accounts, bound, boundId), rect,
        {.noneLabel = noneLabel, .actionLabel = "Manage accounts\u2026"});
    chooseName(bound, accounts, picked, gone);
    if (picked.action)
        openManageAccounts(state);
}

// The repeat controls inside their outlined box. Stacked on the compact
// layout, every column keeps the box's right padding, as the combo above.
void repeatSection(AppState& state, TxFormState& f)
{
    UiContext& ui = *state.ui;
    bool desktop = !state.compact;
    double pad = dp(state, kSpaceLarge);
    auto columns = [&](int32_t n, double height) {
        std::vector<Rect> c = formColumns(state, n, height, kSpaceLarge, true);
        if (!desktop)
            for (Rect& r : c)
                r = narrowed(r, pad);
        return c;
    };
    addSpace(ui, pad);
    double top = layoutCursor(ui);
    Rect probe = nextLayoutRect(ui, dp(state, kProbeDp), 0);
    setLayoutCursor(ui, top + pad);
    indent(ui, pad);
    fieldLabel(state, "Repeat");
    int32_t repeat = f.repeatMode;
    if (comboBox(ui, widgetId(ui, "tx-repeat"), repeat, kRepeatModes,
            nextLayoutRect(ui, rowHeight(ui), std::max(1.0, availableWidth(ui) - pad))))
        f.repeatMode = RepeatMode(repeat);  // the rows stand in the modes' order
    if (f.repeatMode == repeatEvery) {
        addSpace(ui, dp(state, kSpaceBase));
        std::vector<Rect> c = columns(2, 0);
        Rect every = c[0], period = c[1];
        if (desktop) {
            every = {c[0].x, c[0].y, dp(state, kEveryFieldDp), c[0].h};
            double x = c[0].x + dp(state, kPeriodLeftDp);
            period = {x, c[1].y, std::max(0.0, c[1].x + c[1].w - pad - x), c[1].h};
        }
        textEdit(ui, widgetId(ui, "tx-nth"), f.everyText, labelled(state, every, "Every"), {.placeholder = "1"});
        comboBox(ui, widgetId(ui, "tx-period"), f.periodIndex, kPeriods, labelled(state, period, "Period"));
    } else if (f.repeatMode == repeatMonthDay) {
        addSpace(ui, dp(state, kSpaceBase));
        std::vector<Rect> c = columns(2, 0);
        comboBox(ui, widgetId(ui, "tx-dom-day"), f.monthDayIndex, dayOfMonthChoices(), labelled(state, c[0], "On day"));
        comboBox(ui, widgetId(ui, "tx-dom-month"), f.monthDayMonth, monthChoices(),
            labelled(state, desktop ? narrowed(c[1], pad) : c[1], "Of"));
    } else if (f.repeatMode == repeatWeekday) {
        addSpace(ui, dp(state, kSpaceBase));
        std::vector<Rect> c = columns(3, 0);
        comboBox(ui, widgetId(ui, "tx-spec-week"), f.weekIndex, kWeeks, labelled(state, c[0], "Week"));
        comboBox(ui, widgetId(ui, "tx-spec-day"), f.weekdayIndex, kWeekdays, labelled(state, c[1], "Day"));
        comboBox(ui, widgetId(ui, "tx-spec-month"), f.weekdayMonth, monthChoices(),
            labelled(state, desktop ? narrowed(c[2], pad) : c[2], "Month"));
    }
    if (f.repeatMode != repeatNone) {
        addSpace(ui, dp(state, kSpaceRoomy));
        std::vector<Rect> c = columns(2, 2 * rowHeight(ui) + dp(state, kChecksExtraDp));
        beginLayoutInRect(state, c[0]);
        if (checkField(state, "Business days only", f.businessDaysOnly) && !f.businessDaysOnly)
            f.payEarly = false;
        addSpace(ui, dp(state, kSpaceTight));
        checkField(state, "Pay early (Friday before)", f.payEarly, {.disabled = !f.businessDaysOnly});
        endLayoutInRect(state);
        optionalDateField(state, "tx-end", f.endDate, f.hasEndDate,
            labelled(state, desktop ? narrowed(c[1], pad) : c[1], "End date (optional)"), "No end date");
    }
    unindent(ui, pad);
    addSpace(ui, pad);
    Rect box{probe.x, top, probe.w, layoutCursor(ui) - top};
    strokeRoundRect(*state.renderer, box, pad, hairline(state), ui.theme.base[slotShadeStrong]);
}

// Delete hands the edited occurrence to Delete Recurring or to the
// "delete-tx" confirmation, and closes the form.
void deleteFromForm(AppState& state, const TxFormState& f)
{
    std::optional<size_t> at = findStoreTransaction(*state.store, f.editedId);
    askToDeleteTransaction(state, {f.editedId, f.occurrenceAdjustmentId, f.occurrenceDate, true},
        at && state.store->budget->transactions[*at].is_recurring);
    txFormState(state).window.open = false;
}

}  // namespace

std::vector<SelectOption> categoryOptions(const LocalStore& store, std::string_view current)
{
    return categorySelectOptions(store, current, colorTransparent);
}

void drawTransactionFormWindow(AppState& state)
{
    UiContext& ui = *state.ui;
    TxFormState& f = txFormState(state);
    WindowState& window = f.window;
    // With Repeat on the form needs a little more than its usual height: it
    // grows to its content while the view has room, rather than scrolling
    // for a few pixels.
    if (!beginEditDialog(state, "txform", f.editing ? "Edit Transaction" : "Add Transaction", window, kDialogWidthDp,
            kDialogHeightDp, true))
        return;
    const double R = rowHeight(ui);
    bool submit = false;
    const RefusalMark refusals = markRefusals(ui);

    Rect band = nextLayoutRect(ui, dp(state, kKindBandDp), 0);
    double kindWidth = state.compact ? band.w : std::min(band.w, dp(state, kMostKindDp));
    int32_t kind = f.kind;
    if (segmentedControl(
            state, "tx-kind", kind, kKinds, {band.x + (band.w - kindWidth) / 2, band.y, kindWidth, band.h})) {
        f.kind = TxKind(kind);  // the segments stand in the kinds' order
        f.error.clear();
    }
    addSpace(ui, dp(state, kSpaceRoomy));

    fieldLabel(state, "Description");
    submit = textEdit(ui, widgetId(ui, "tx-desc"), f.description, nextLayoutRect(ui, R, 0),
                 {.placeholder = "e.g. Greenleaf Grocers"})
        == editEnter;
    addSpace(ui, dp(state, kSpaceBase));

    std::vector<Rect> c = formColumns(state, 2, 0, kSpaceLarge, true);
    submit = amountField(state, "tx-amount", f.amountText, labelled(state, c[0], "Amount"), {.placeholder = "0.00"})
            == editEnter
        || submit;
    dateField(state, "tx-date", f.date, labelled(state, c[1], "Date"));
    addSpace(ui, dp(state, kSpaceBase));

    std::vector<SelectOption> accounts = accountSelectOptions(*state.store, true);
    int64_t categoryId = 0;
    if (f.kind != txTransfer) {
        std::vector<SelectOption> categories = categoryOptions(*state.store, f.category);
        int32_t selected = indexOfRecord(categories, f.category, f.categoryId);
        if (selected >= 0)
            categoryId = categories[size_t(selected)].value;
        c = formColumns(state, 3, 0, kSpaceLarge, true);
        SelectResult picked =
            selectField(state, "tx-cat", f.category.empty() ? std::string_view("Select category") : f.category,
                categories, selected, labelled(state, c[0], "Category"),
                {.noneLabel = "No category",
                    .actionLabel = "Manage categories\u2026",
                    .dot = selected >= 0 ? categories[size_t(selected)].color : colorTransparent});
        chooseName(f.category, categories, picked, &f.categoryGone);
        if (picked.action)
            openManageCategories(state);
        Rect account = labelled(state, c[1], "Account");
        double side = dp(state, kManageAccountsRoomDp);
        accountField(
            state, "tx-acc", f.account, f.accountId, accounts, narrowed(account, side), "No account", &f.accountGone);
        if (iconOnlyButton(state, "tx-acc-manage", "add",
                {account.x + account.w - dp(state, kManageAccountsButtonDp), account.y,
                    dp(state, kManageAccountsButtonDp), account.h},
                {.tooltip = "Manage accounts"}))
            openManageAccounts(state);
        iconPicker(state, "tx-icon", f.iconId, categoryId, labelled(state, c[2], "Icon"));
    } else {
        c = formColumns(state, 2, 0, kSpaceLarge, true);
        accountField(state, "tx-acc", f.account, f.accountId, accounts, labelled(state, c[0], "From account"), "",
            &f.accountGone);
        accountField(state, "tx-to", f.toAccount, f.toAccountId, accounts, labelled(state, c[1], "To account"), "");
        addSpace(ui, dp(state, kSpaceBase));
        c = formColumns(state, 2, 0, kSpaceLarge, true);
        iconPicker(state, "tx-icon", f.iconId, 0, labelled(state, c[0], "Icon"));
    }

    repeatSection(state, f);

    double deleteWidth = f.editing ? buttonWidth(state, "Delete", {.style = buttonQuietDanger}) : 0;
    double buttonWidth = dp(state, kFooterButtonDp);
    footerNote(state, f.error, ui.theme.base[slotDanger], deleteWidth, 2 * buttonWidth + dp(state, kSpaceLarge));
    std::vector<double> columns = {-1, buttonWidth, buttonWidth};
    if (f.editing)
        columns.insert(columns.begin(), deleteWidth);
    beginRow(ui, R, columns);
    bool remove = f.editing && flowButton(state, "tx-delete", "Delete", {.style = buttonQuietDanger});
    textBlock(ui, "", 0, 0, 0, 0);
    bool cancel = flowButton(state, "tx-cancel", "Cancel");
    submit = flowButton(state, "tx-save", f.editing ? "Save" : "Add", {.style = buttonPrimary}) || submit;
    endRow(ui);
    endEditDialog(state);

    if (cancel)
        window.open = false;
    else if (remove)
        deleteFromForm(state, f);
    else if (submit && !holdsRefusedText(ui, refusals))
        submitTransactionForm(state);
}

}  // namespace qm
