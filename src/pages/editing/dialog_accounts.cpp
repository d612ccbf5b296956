// Manage Accounts: add, rename and retype accounts, pick the default one,
// delete them, and set several balances at once for the end of today.
// Transactions name their accounts, so renames and deletions go through the
// store. As in Manage Categories, Delete puts its own row in edit mode, so a
// cancelled confirmation leaves no other row's values to be saved.
#include <algorithm>
#include <array>

#include "app/account_state.h"
#include "app/app_text.h"
#include "app/budget_io.h"
#include "app/display_elements.h"
#include "app/form_layout.h"
#include "app/icon_textures.h"
#include "app/money_field.h"
#include "app/styled_buttons.h"
#include "app/theme_apply.h"
#include "core/ascii.h"
#include "core/shown_text.h"
#include "model/money.h"
#include "model/pick_lists.h"
#include "model/projection.h"
#include "model/record_edits.h"
#include "pages/editing/dialog_rows.h"
#include "pages/editing/editing.h"
#include "platform/render/glyph_atlas.h"
#include "platform/render/primitives.h"
#include "ui/combo_box.h"
#include "ui/label.h"
#include "ui/layout.h"
#include "ui/spacing.h"
#include "ui/text_edit.h"
#include "ui/widget_id.h"

namespace qm {

namespace {

constexpr double kDialogWidthDp = 640;
constexpr double kDialogHeightDp = 560;
constexpr double kHeaderDp = 20;
constexpr double kHeaderGapDp = 2;
constexpr double kRowDp = 42;
constexpr double kDefaultColumnDp = 56;
constexpr double kTypeColumnDp = 150;
constexpr double kBalanceColumnDp = 130;
constexpr double kButtonsColumnDp = 110;
// columnsOf leaves this gap between the name and type columns and takes it off the type column's
// width.
constexpr double kColumnGapDp = kSpaceBase;
// The balance field and its right-aligned caption end kSpaceRoomy short of the buttons column.
constexpr double kBalanceFieldDp = kBalanceColumnDp - kSpaceRoomy;
constexpr double kNameTextDp = 13;
constexpr double kTypeTextDp = 12.5;
constexpr double kStarLeftDp = 14;
constexpr double kStarDp = 28;
constexpr double kRowButtonDp = 28;
constexpr double kRowEditButtonDp = 50;
constexpr double kRowDeleteButtonDp = 58;
// Save and Cancel of the row in edit mode, narrower on a narrow row.
constexpr double kEditButtonDp = 60;
// Step from Save's left edge to Cancel's: a button width plus the space between them (60 + 6, or
// 54 + 4 on a narrow row).
constexpr double kEditStepDp = 66;
constexpr double kNarrowEditButtonDp = 54;
constexpr double kNarrowEditStepDp = 58;
constexpr double kNoteStarDp = 14;
// The footer: the note keeps clear of Done's and Save balances' columns.
constexpr double kDoneColumnDp = 96;
constexpr double kSaveBalancesColumnDp = 130;
constexpr double kFooterButtonsDp = 250;

// Labels of the stored account types, in the model's order.
constexpr std::array<const char*, 7> kTypeLabels = {
    "Checking", "Savings", "Credit card / line", "Loan", "Cash", "Investment", "Other"};

// Gives the position of a stored type key in accountTypeKeys, which is also its label's index in
// kTypeLabels. An empty or unknown key gives nothing, so the row shows a dash and editing starts
// on index 0, Checking.
std::optional<size_t> typeIndex(const std::string& stored)
{
    auto at = std::find(accountTypeKeys.begin(), accountTypeKeys.end(), stored);
    if (at == accountTypeKeys.end())
        return std::nullopt;
    return size_t(at - accountTypeKeys.begin());
}

// Empty for an account that was never anchored: saving would anchor it.
std::string balanceText(const AppState& state, int64_t accountId)
{
    const BudgetProjection& p = storeProjection(*state.store);
    // scopeIndex maps the account id to its scope in the projection; that scope's anchors decide
    // whether there is a balance to show.
    uint32_t scope = scopeIndex(p, accountId);
    if (p.scopes[scope].anchors.empty())
        return "";
    // The projected balance for today, rounded to cents, in the field's form, with a minus in
    // front when negative.
    return editableAmount(roundCents(projectedBalance(p, scope, dayNumber(state.todayDate))));
}

// Returns a reference into balanceRows, so the amount field edits that row's text in place from
// frame to frame. An account with no row yet gets one appended, filled from balanceText. The
// reference is good only until the next push_back, since growing the vector may move its rows.
std::string& balanceRow(AppState& state, int64_t accountId)
{
    std::vector<IdLabel>& rows = editDialogs(state).accounts.balanceRows;
    for (IdLabel& row : rows)
        if (row.id == accountId)
            return row.text;
    rows.push_back({accountId, balanceText(state, accountId)});
    return rows.back().text;
}

// Makes this account the one in edit mode and copies its name and type into the edit fields;
// clearing errorText drops any earlier row's message.
void startEditing(AppState& state, const Account& a)
{
    AccountDialogState& d = editDialogs(state).accounts;
    d.selectedId = a.id;
    d.editName = a.name;
    d.editTypeIndex = int32_t(typeIndex(a.account_type).value_or(0));
    d.errorText.clear();
}

// Nothing is deleted here: this selects the account, then opens the confirmation under the key
// delete-account.
void askToDelete(AppState& state, const Account& a)
{
    startEditing(state, a);
    showConfirm(state, "Delete account",
        "Delete \"" + shownText(a.name)
            + "\"? Its transactions are kept without an account, and its balances are removed. This cannot be undone.",
        "delete-account", "Delete", "Cancel", true);
}

// On the default account the star clears the default by setting id 0; on any other account it
// makes that account the default. The budget is saved at once, outside tryEdit and with no toast.
void toggleDefault(AppState& state, const Account& a)
{
    bool isDefault = state.store->budget->user.default_account_id == a.id;
    setDefaultAccount(*state.store, isDefault ? 0 : a.id);
    saveBudget(state);
}

// The columns of a row or of the header, in pixels. A row too narrow for
// them all (the compact layout) drops the type column; the edit row then
// puts the type choice over the balance column.
struct Columns {
    // Left edges and widths in pixels; balance and buttons are left edges only, their widths
    // coming from kBalanceFieldDp and from the row's right end.
    double name, nameWidth, type, typeWidth, balance, buttons;
};

// Every column except name and type: the star column, balance, buttons and one gap, that is 56 +
// 130 + 110 + gap.
constexpr double kFixedColumnsDp = kDefaultColumnDp + kBalanceColumnDp + kButtonsColumnDp + kColumnGapDp;
constexpr double kLeastNameDp = 140;

// The type column shows only when the row can hold the fixed columns, the type column and at least
// 140 dp of name. Example at scale 1 with gap g: the threshold is 586 + g dp. A wider row gives
// the name its width less 446 + g; a narrower one drops the type column, and the name gets the
// width less 296 + g.
Columns columnsOf(const AppState& state, const Rect& row)
{
    bool typed = row.w >= dp(state, kFixedColumnsDp + kTypeColumnDp + kLeastNameDp);
    double typeColumn = typed ? dp(state, kTypeColumnDp) : 0;
    Columns c;
    c.name = row.x + dp(state, kDefaultColumnDp);
    c.nameWidth = std::max(0.0, row.w - dp(state, kFixedColumnsDp) - typeColumn);
    // The type column starts one gap after the name, and its width is the column less that gap, so
    // the gap lies inside the 150 dp.
    c.type = c.name + c.nameWidth + dp(state, kColumnGapDp);
    c.typeWidth = typed ? dp(state, kTypeColumnDp - kColumnGapDp) : 0;
    // balance follows the name plus the whole type column, which is 0 when dropped, so on a narrow
    // row balance comes straight after the name.
    c.balance = c.name + c.nameWidth + typeColumn;
    c.buttons = c.balance + dp(state, kBalanceColumnDp);
    return c;
}

// Takes its own layout rect and places the captions with the same columnsOf as the rows, so each
// caption sits over its column at any width.
void header(AppState& state)
{
    UiContext& ui = *state.ui;
    Rect line = nextLayoutRect(ui, dp(ui, kHeaderDp), 0);
    Columns c = columnsOf(state, line);
    sectionCaption(state, "Default", {line.x, line.y, dp(ui, kDefaultColumnDp), line.h});
    sectionCaption(state, "Account", {c.name, line.y, c.nameWidth, line.h});
    if (c.typeWidth > 0)
        sectionCaption(state, "Type", {c.type, line.y, c.typeWidth, line.h});
    // The caption is right-aligned over the field's width, so it ends where the amount fields end.
    sectionCaption(state, "Balance today", {c.balance, line.y, dp(ui, kBalanceFieldDp), line.h}, TextAlign::right);
}

// Draws inputs in place of the row's text. Save, or Enter in the name field, sends the edit to
// updateAccountFromDialog only after every widget of the row is drawn.
void editRow(AppState& state, const Rect& row, const Columns& c)
{
    UiContext& ui = *state.ui;
    AccountDialogState& d = editDialogs(state).accounts;
    double h = rowHeight(ui);
    bool enter = textEdit(ui, widgetId(ui, "acc-edit-name"), d.editName, centredInRow(row, c.name, c.nameWidth, h),
                     {.placeholder = "Name"})
        == editEnter;
    // The fixed labels are copied into a vector of strings for comboBox on each frame.
    std::vector<std::string> labels(kTypeLabels.begin(), kTypeLabels.end());
    bool narrow = c.typeWidth == 0;
    // With no type column, the type choice takes the balance field's place; edit mode does not
    // draw the balance field.
    Rect type =
        narrow ? centredInRow(row, c.balance, dp(ui, kBalanceFieldDp), h) : centredInRow(row, c.type, c.typeWidth, h);
    comboBox(ui, widgetId(ui, "acc-edit-type"), d.editTypeIndex, labels, type);
    // Save and Cancel: in the balance column, or in the buttons' on a narrow row.
    double buttons = narrow ? c.buttons - dp(ui, kSpaceTight) : c.balance + dp(ui, kSpaceTight);
    // On a narrow row the buttons shrink, so Cancel ends 112 dp past where Save starts, close to
    // the 110 dp buttons column.
    double width = narrow ? dp(ui, kNarrowEditButtonDp) : dp(ui, kEditButtonDp),
           step = narrow ? dp(ui, kNarrowEditStepDp) : dp(ui, kEditStepDp);
    bool save = button(state, "acc-edit-save", "Save", centredInRow(row, buttons, width, h), {.style = buttonPrimary});
    // Cancel only leaves edit mode; the edited name and type stay in the state until the next
    // startEditing overwrites them.
    if (button(state, "acc-edit-cancel", "Cancel", centredInRow(row, buttons + step, width, h)))
        d.selectedId = 0;
    if (enter || save)
        updateAccountFromDialog(state);
}

// Draws the top hairline and the default star for every row, then either the edit row or the
// read-only name, type, balance field and Edit and Delete buttons. Widget ids carry the account
// id, so each row's widgets keep their own state.
void accountRow(AppState& state, const Account& a, bool isDefault, const Rect& row)
{
    UiContext& ui = *state.ui;
    const Theme& t = ui.theme;
    AccountDialogState& d = editDialogs(state).accounts;
    std::string id = std::to_string(a.id);
    Columns c = columnsOf(state, row);
    double h = rowHeight(ui);

    // The hairline along the row's top separates it from the header or from the row above.
    fillRect(*state.renderer, {row.x, row.y, row.w, hairline(ui)}, t.base[slotShadeStrong]);
    if (iconOnlyButton(state, "acc-star-" + id, isDefault ? "star" : "star_border",
            centredInRow(row, row.x + dp(ui, kStarLeftDp), dp(ui, kStarDp), dp(ui, kStarDp)),
            {.tooltip = "Make this the default account", .tint = t.base[isDefault ? slotWarning : slotTextTertiary]}))
        toggleDefault(state, a);

    // The star stays live in edit mode; the balance field is not drawn, so its text in balanceRows
    // is kept but cannot be changed while the row is edited.
    if (a.id == d.selectedId) {
        editRow(state, row, c);
        return;
    }

    drawText(state, elideText(state, a.name, c.nameWidth, dp(ui, kNameTextDp), TextFace::semibold),
        {c.name, row.y, c.nameWidth, row.h},
        {.size = dp(ui, kNameTextDp), .color = t.base[slotText], .face = TextFace::semibold});
    // A type outside the known keys shows an em dash.
    std::optional<size_t> type = typeIndex(a.account_type);
    if (c.typeWidth > 0)
        drawText(state, type ? kTypeLabels[*type] : "\u2014", {c.type, row.y, c.typeWidth, row.h},
            {.size = dp(ui, kTypeTextDp), .color = t.base[slotTextSecondary]});
    // The field edits this account's text in balanceRows directly; the store sees nothing until
    // Save balances.
    TextEditResult edited = amountField(state, "acc-bal-" + id, balanceRow(state, a.id),
        centredInRow(row, c.balance, dp(ui, kBalanceFieldDp), h), {.placeholder = "0.00"});
    // Enter commits a balance as leaving the field does.
    if (edited == editFocusLost || edited == editEnter)
        d.balancesEdited = true;
    double bh = dp(ui, kRowButtonDp);
    if (button(state, "acc-edit-" + id, "Edit", centredInRow(row, c.buttons, dp(ui, kRowEditButtonDp), bh),
            {.style = buttonQuiet}))
        startEditing(state, a);
    // Delete is placed from the row's right end, so it stays flush right however wide the name
    // column grows.
    if (button(state, "acc-del-" + id, "Delete",
            centredInRow(row, row.x + row.w - dp(ui, kRowDeleteButtonDp), dp(ui, kRowDeleteButtonDp), bh),
            {.style = buttonQuietDanger}))
        askToDelete(state, a);
}

// The built-in faces have no star character: the star icon the rows use
// stands in front of the sentence instead.
void defaultNote(AppState& state)
{
    UiContext& ui = *state.ui;
    // indentBy moves the wrapped text past the icon and a tight space; it is undone after the
    // label, so later layout is not shifted.
    double icon = dp(state, kNoteStarDp), indentBy = icon + dp(state, kSpaceTight);
    const LayoutFrame& f = currentLayout(ui);
    double line = lineHeight(*ui.font, fontSize(ui));
    // The icon is centred on the first text line: half of the line height less the icon size below
    // the cursor.
    drawAppIcon(*state.renderer, "star", {f.x, f.cursorY + (line - icon) / 2, icon, icon}, ui.theme.base[slotWarning]);
    indent(ui, indentBy);
    wrappedLabel(ui,
        "marks your default account: the calendar opens on it, so running-balance changes land there. Edit any "
        "balances and press Save balances to set them all for the end of today.",
        1, 0);
    unindent(ui, indentBy);
}

}  // namespace

// Resets the edit state and records every account's balance text now, so the fields open on
// today's balances and Save balances starts disabled.
void openManageAccounts(AppState& state)
{
    AccountDialogState& d = editDialogs(state).accounts;
    d.newName.clear();
    d.selectedId = 0;
    d.errorText.clear();
    d.balanceRows.clear();
    for (const Account* a : storePickLists(*state.store)->accounts)
        d.balanceRows.push_back({a->id, balanceText(state, a->id)});
    d.balancesEdited = false;
    d.window.focusOnOpen.clear();
    d.window.open = true;
    state.redrawRequested = true;
}

// Adds the trimmed name with an empty type. The typed name is cleared only on success, so a
// rejected name stays there to be fixed. When tryEdit gives nothing or applyEdit returns false,
// nothing more happens. Otherwise the new account gets an empty balance row and so shows as
// unanchored.
void addAccountFromDialog(AppState& state)
{
    AccountDialogState& d = editDialogs(state).accounts;
    EditToast toast(state, "Account added");
    std::optional<EditResult> r = tryEdit(
        state, "the account was not added", [&] { return addAccount(*state.store, trimAsciiBlanks(d.newName), ""); });
    if (!r)
        return;
    if (r->ok)
        d.newName.clear();
    if (!applyEdit(state, *r, d.errorText, toast))
        return;
    d.balanceRows.push_back({r->id, ""});
}

void updateAccountFromDialog(AppState& state)
{
    AccountDialogState& d = editDialogs(state).accounts;
    // The combo index is clamped to 0..6, the indexes of kTypeLabels, before it picks a key.
    std::string_view type = accountTypeKeys[size_t(std::clamp(d.editTypeIndex, 0, 6))];
    // An account without a type opens on Checking; left there, it keeps
    // none, so that saving a rename does not retype it as well.
    const Budget& b = *state.store->budget;
    std::optional<size_t> at = findAccount(b, d.selectedId);
    if (at && b.accounts[*at].account_type.empty() && d.editTypeIndex == 0)
        type = "";
    EditToast toast(state, "Account updated");
    std::optional<EditResult> r = tryEdit(state, "the account was not changed",
        [&] { return updateAccount(*state.store, d.selectedId, trimAsciiBlanks(d.editName), type); });
    // Edit mode closes only when the edit is applied; otherwise the row stays open.
    if (r && applyEdit(state, *r, d.errorText, toast))
        d.selectedId = 0;
}

// Blank fields are skipped, so an unanchored account left empty stays unanchored. Any text that
// parseMoney rejects aborts the whole save before the store is touched. Otherwise every parsed
// value is rounded to cents and set in one call for today. Example: rows "12.50", "" and "abc"
// give an error and save nothing; without "abc", only the first account is set.
void saveAccountBalances(AppState& state)
{
    AccountDialogState& d = editDialogs(state).accounts;
    std::vector<std::pair<int64_t, double>> pairs;
    bool bad = false;
    for (const IdLabel& row : d.balanceRows) {
        std::string_view text = trimAsciiBlanks(row.text);
        if (text.empty())
            continue;
        if (std::optional<double> value = parseMoney(text))
            pairs.push_back({row.id, roundCents(*value)});
        else
            bad = true;
    }
    if (bad) {
        showError(state, "A balance is not a number.");
        return;
    }
    EditToast toast(state, "Balances saved");
    // setAccountBalances returns nothing, so the lambda supplies true; an empty result from
    // tryEdit returns early and leaves Save balances enabled.
    if (!tryEdit(state, "the balances were not saved", [&] {
            setAccountBalances(*state.store, pairs, state.todayDate);
            return true;
        }))
        return;
    d.balancesEdited = false;
    applyEdit(state, true, toast);
}

// Draws the add row, the header, one row per account, the note and the footer. Star, Edit and
// Delete act during the walk, while Add and Save balances act only after endEditDialog.
void drawManageAccountsDialog(AppState& state)
{
    AccountDialogState& d = editDialogs(state).accounts;
    if (!beginEditDialog(state, "acced", "Manage Accounts", d.window, kDialogWidthDp, kDialogHeightDp))
        return;
    UiContext& ui = *state.ui;
    double h = rowHeight(ui);

    bool add = addByNameRow(state, "New account", "acc-new", d.newName, "Account name", "acc-add");
    addSpace(ui, dp(ui, kSpaceRoomy));
    header(state);
    addSpace(ui, dp(ui, kHeaderGapDp));

    const Budget& b = *state.store->budget;
    int64_t defaultId = b.user.default_account_id;
    // The walk holds its lists: a row's action changes a record only where
    // it lies, and the lists made after it wait for the next frame.
    PickListsPtr lists = storePickLists(*state.store);
    for (const Account* a : lists->accounts)
        accountRow(state, *a, a->id == defaultId, nextLayoutRect(ui, dp(ui, kRowDp), 0));

    addSpace(ui, dp(ui, kSpaceRoomy));
    defaultNote(state);

    footerNote(state, d.errorText, ui.theme.base[slotDanger], 0, dp(ui, kFooterButtonsDp));
    // The stretching empty first cell (-1) pushes Done and Save balances to the right end.
    beginRow(ui, h, {-1, dp(ui, kDoneColumnDp), dp(ui, kSaveBalancesColumnDp)});
    textBlock(ui, "", 0, 0, 0, 0);
    if (flowButton(state, "acc-done", "Done"))
        d.window.open = false;
    // Save balances stays disabled until a balance field has been committed by Enter or by losing
    // focus.
    bool saveBalances =
        flowButton(state, "acc-savebal", "Save balances", {.style = buttonPrimary, .disabled = !d.balancesEdited});
    endRow(ui);
    endEditDialog(state);
    if (add)
        addAccountFromDialog(state);
    if (saveBalances)
        saveAccountBalances(state);
}

}  // namespace qm
