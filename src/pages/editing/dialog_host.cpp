/*
 * Holds the editing dialogs' shared record and the frame each dialog draws in. The record is
 * created on first use, and hooks keep its ids right across a budget switch or an id remap.
 * Destructive actions wait in a pending id until runConfirmedAction runs them, one frame after the
 * confirmation box. A dialog calls beginEditDialog, fills the window with dialogHeadline,
 * readOnlyAmount, askWhichOccurrences or dialogFooter, and calls endEditDialog only when
 * beginEditDialog returned true. drawDialogs draws the dialogs each frame in a fixed order.
 */
#include "pages/editing/editing.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "app/account_state.h"
#include "app/app_text.h"
#include "app/budget_io.h"
#include "app/form_layout.h"
#include "app/page_state.h"
#include "app/page_table.h"
#include "app/styled_buttons.h"
#include "app/theme_apply.h"
#include "model/money.h"
#include "model/record_edits.h"
#include "model/transaction_edits.h"
#include "pages/editing/txform.h"
#include "platform/render/primitives.h"
#include "ui/label.h"
#include "ui/layout.h"
#include "ui/spacing.h"
#include "ui/window.h"

namespace qm {

namespace {

// Sizes in dp, turned into pixels through dp(state, ...) each time they are drawn.
constexpr double kHeadlineDp = 20;
constexpr double kHeadlineTextDp = 12.5;
constexpr double kAmountRadiusDp = 8;
constexpr double kAmountTextDp = 13;
constexpr double kFooterButtonDp = 96;

// The pending id is spent whether or not the record is still there, and
// whether or not memory held for the delete.
bool deletePending(
    AppState& state, int64_t& pending, bool (*remove)(LocalStore&, int64_t), const char* toast, const char* dropped)
{
    int64_t id = std::exchange(pending, 0);
    // A zero id means nothing was asked for, or the id was already spent, so no toast is made and
    // nothing is deleted.
    if (id == 0)
        return false;
    // The toast is built before the delete runs and is handed to applyEdit together with the
    // outcome.
    EditToast said(state, toast);
    std::optional<bool> removed = tryEdit(state, dropped, [&] { return remove(*state.store, id); });
    // An empty optional from tryEdit returns false without calling applyEdit; true only when a
    // result came back and applyEdit accepted it, which callers use to clear what pointed at the
    // deleted record.
    return removed && applyEdit(state, *removed, said);
}

}  // namespace

// Opening and drawing go through this and so create the record; the hooks and editWindowOpen use
// findOwnState, so they never create one.
EditDialogsState& editDialogs(AppState& state) { return ownState<EditDialogsState>(state); }

void addEditDialogHooks(PageTable& table)
{
    // The pending "delete-tx" id names a transaction of the previous budget, so it is dropped; no
    // other field is reset.
    table.budgetOpened.push_back([](AppState& state) {
        if (EditDialogsState* dialogs = findOwnState<EditDialogsState>(state))
            dialogs->deleteTransactionId = 0;
    });
    // Every stored id and occurrence ref is renamed by its entity kind, so an open dialog or a
    // pending confirmation keeps pointing at the same record.
    table.idsRemapped.push_back([](AppState& state, const IdRenamer& rename) {
        EditDialogsState* dialogs = findOwnState<EditDialogsState>(state);
        if (!dialogs)
            return;
        EditDialogsState& d = *dialogs;
        rename.id(d.deleteTransactionId, entTransaction);
        rename.id(d.balance.accountId, entAccount);
        rename.ref(d.adjust.occurrence);
        rename.ref(d.move.occurrence);
        rename.ref(d.recurringDelete.occurrence);
        rename.id(d.categories.selectedId, entCategory);
        rename.id(d.accounts.selectedId, entAccount);
        // The cached balance texts carry account ids too, so each row stays tied to its account.
        for (IdLabel& row : d.accounts.balanceRows)
            rename.id(row.id, entAccount);
    });
}

bool editWindowOpen(const AppState& state)
{
    // The transaction form keeps its own record, apart from EditDialogsState, so it is checked
    // first.
    if (const TxFormState* form = findOwnState<TxFormState>(state); form && form->window.open)
        return true;
    const EditDialogsState* dialogs = findOwnState<EditDialogsState>(state);
    // No record yet means no dialog has ever been opened.
    if (!dialogs)
        return false;
    const EditDialogsState& d = *dialogs;
    for (const WindowState* w : {&d.balance.window, &d.adjust.window, &d.move.window, &d.recurringDelete.window,
             &d.categories.window, &d.accounts.window})
        if (w->open)
            return true;
    return false;
}

void openDialogByName(AppState& state, std::string_view name)
{
    const Date today = state.todayDate;
    // The four form variants share one opening; afterwards each variant only sets the repeat mode
    // or a preset error on the fresh form.
    if (name == "txform" || name == "txform-repeat" || name == "txform-error" || name == "txform-error2") {
        openAddTransaction(state, txExpense, today);
        TxFormState& f = txFormState(state);
        if (name == "txform-repeat")
            f.repeatMode = repeatEvery;
        else if (name == "txform-error")
            f.error = "A description is needed.";
        else if (name == "txform-error2")
            f.error = "The end date is before the start date, so no occurrence would ever fall on the calendar: "
                      "pick a later end date or clear it.";
    } else if (name == "transfer") {
        openAddTransaction(state, txTransfer, today);
    } else if (name == "categories" || name == "categories-error") {
        openManageCategories(state);
        if (name == "categories-error")
            editDialogs(state).categories.errorText = "You already have a category called Groceries";
    } else if (name == "accounts") {
        openManageAccounts(state);
    } else if (name == "balance") {
        // The balance dialog opens on today, split into year, month and day.
        openSetRunningBalance(state, today.year, today.month, today.day);
    } else if (name == "merge") {
        // A name that matches no branch opens nothing.
        openSampleMergePrompt(state);
    }
}

void openDeleteRecurring(AppState& state, const OccurrenceRef& ref)
{
    // Only the occurrence is stored; the answer chosen in the dialog decides what is deleted.
    editDialogs(state).recurringDelete.occurrence = ref;
    editDialogs(state).recurringDelete.window.open = true;
    state.redrawRequested = true;
}

void askToDeleteTransaction(AppState& state, const OccurrenceRef& ref, bool recurring)
{
    if (recurring) {
        openDeleteRecurring(state, ref);
        return;
    }
    // Only the transaction id is kept, so a confirmed one-off delete removes the whole
    // transaction.
    editDialogs(state).deleteTransactionId = ref.transactionId;
    showConfirm(state, "Delete Transaction", "Are you sure you want to delete this transaction?", "delete-tx",
        "Yes, Delete", "Cancel", true);
}

void drawDialogs(AppState& state)
{
    drawRunningBalanceDialog(state);
    drawAdjustAmountDialog(state);
    drawMoveDialog(state);
    drawDeleteRecurringDialog(state);
    drawMergeDeviceBudgetDialog(state);
    drawManageCategoriesDialog(state);
    drawManageAccountsDialog(state);
}

void runConfirmedAction(AppState& state)
{
    // A moved-from string is valid but unspecified, so the explicit clear is what makes each
    // confirmation run exactly once.
    const std::string action = std::move(state.confirm.confirmed);
    state.confirm.confirmed.clear();
    if (action == "logout") {
        state.signOutRequested = true;
        state.redrawRequested = true;
    } else if (action == "delete-tx") {
        // After a successful delete the calendar selection is cleared, since it may name the
        // deleted transaction's occurrence.
        if (deletePending(state, editDialogs(state).deleteTransactionId, deleteTransaction, "Transaction deleted",
                "the transaction was not deleted"))
            state.selectedOccurrence = {};
    } else if (action == "delete-account") {
        AccountDialogState& accounts = editDialogs(state).accounts;
        if (deletePending(state, accounts.selectedId, deleteAccount, "Account deleted", "the account was not deleted"))
            accounts.balanceRows.clear();
    } else if (action == "delete-category") {
        // The result is ignored; selectedId is spent either way.
        deletePending(state, editDialogs(state).categories.selectedId, deleteCategory, "Category deleted",
            "the category was not deleted");
    } else if (action == "delete-user") {
        // These only queue a request with an empty payload; nothing is sent from here.
        queueAccountRequest(state, akDeleteAccount, {});
    } else if (action == "regen-token") {
        queueAccountRequest(state, akCalendarToken, {});
    } else if (action == "calsync-off") {
        queueAccountRequest(state, akCalendarTokenOff, {});
    }
}

bool beginEditDialog(AppState& state, std::string_view windowId, std::string_view title, WindowState& window,
    double widthDp, double heightDp, bool growToContent)
{
    // A closed window draws nothing, and the caller must then skip endEditDialog.
    if (!window.open)
        return false;
    UiContext& ui = *state.ui;
    DialogSize size = dialogSize(state, widthDp, heightDp);
    // Fitted to the content but capped at the dialogSize height.
    double height = fitWindowHeight(ui, window, size.height);
    // Asked for without a cap, the fit is what the content needs.
    double needed = fitWindowHeight(ui, window, std::numeric_limits<double>::infinity());
    // With growToContent the uncapped fit wins when it is taller: a cap of 240 with content
    // needing 300 gives 300. A non-finite fit is ignored.
    if (growToContent && std::isfinite(needed))
        height = std::max(height, needed);
    return beginWindow(ui, windowId, title, window, size.width, height);
}

void dialogHeadline(AppState& state, std::string_view name, std::string_view suffix)
{
    UiContext& ui = *state.ui;
    Rect line = nextLayoutRect(ui, dp(state, kHeadlineDp), 0);
    // A long description must not run out of the window, and one of
    // megabytes is copied only as far as the line can show.
    double size = dp(state, kHeadlineTextDp);
    std::string text(textHead(state, name, line.w, size, TextFace::medium));
    text += suffix;
    drawText(state, elideText(state, text, line.w, size, TextFace::medium), line,
        {.size = size, .color = ui.theme.base[slotTextSecondary], .face = TextFace::medium});
}

void readOnlyAmount(AppState& state, std::string_view label, double amount)
{
    UiContext& ui = *state.ui;
    fieldLabel(state, label);
    Rect box = nextLayoutRect(ui, rowHeight(ui), 0);
    fillRoundRect(*state.renderer, box, dp(state, kAmountRadiusDp), ui.theme.base[slotBackgroundDeep]);
    double inset = dp(state, kSpaceRoomy);
    // The text is inset on the left only; max keeps a box narrower than the inset from getting a
    // negative width.
    Rect text{box.x + inset, box.y, std::max(0.0, box.w - inset), box.h};
    drawText(state, formatMoney(amount), text,
        {.size = dp(state, kAmountTextDp), .color = ui.theme.base[slotTextSecondary], .face = TextFace::mono});
}

bool dialogFooter(AppState& state, WindowState& window, std::string_view cancelId, std::string_view mainId,
    std::string_view mainLabel, bool mainDisabled)
{
    UiContext& ui = *state.ui;
    windowFooter(ui, 0);
    double button = dp(state, kFooterButtonDp);
    // The first column holds an empty text block as a spacer, which pushes Cancel and the main
    // button to the right.
    beginRow(ui, rowHeight(ui), {-1, button, button});
    textBlock(ui, "", 0, 0, 0, 0);
    // Cancel closes the window itself, so the caller only ever sees the main button's click.
    if (flowButton(state, cancelId, "Cancel"))
        window.open = false;
    bool clicked = flowButton(state, mainId, mainLabel, {.style = buttonPrimary, .disabled = mainDisabled});
    endRow(ui);
    return clicked;
}

void endEditDialog(AppState& state) { endWindow(*state.ui); }

OccurrenceAnswer askWhichOccurrences(AppState& state, const OccurrenceQuestion& q)
{
    UiContext& ui = *state.ui;
    wrappedLabel(ui, q.text, 0, 0);
    addSpace(ui, dp(state, kSpaceRoomy));
    bool first = flowButton(state, q.firstId, q.firstLabel, {.style = q.style});
    addSpace(ui, dp(state, kSpaceSmall));
    bool second = flowButton(state, q.secondId, q.secondLabel, {.style = q.style});
    addSpace(ui, dp(state, kSpaceSmall));
    bool cancel = flowButton(state, q.cancelId, "Cancel");
    // When more than one reports a click, first wins over second and second over cancel; none
    // means no click this frame.
    return first ? OccurrenceAnswer::first
        : second ? OccurrenceAnswer::second
        : cancel ? OccurrenceAnswer::cancel
                 : OccurrenceAnswer::none;
}

}  // namespace qm
