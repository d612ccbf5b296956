// Set running balance and Adjust Amount: each changes one figure of the plan
// (a day's anchor, one occurrence's amount) and leaves the planned
// transactions as they are.
#include <cmath>

#include "app/budget_io.h"
#include "app/form_layout.h"
#include "app/money_field.h"
#include "app/navigation.h"
#include "app/theme_apply.h"
#include "core/ascii.h"
#include "model/adjustments.h"
#include "model/money.h"
#include "model/occurrences.h"
#include "model/projection.h"
#include "model/record_edits.h"
#include "model/store_lookup.h"
#include "pages/editing/editing.h"
#include "pages/editing/occurrence_edits.h"
#include "ui/label.h"
#include "ui/layout.h"
#include "ui/spacing.h"

namespace qm {

namespace {

constexpr double kBalanceDialogWidthDp = 440;
constexpr double kBalanceDialogHeightDp = 360;
constexpr double kAdjustDialogWidthDp = 440;
constexpr double kAdjustDialogHeightDp = 380;

// The field under its label at the full width; true on Enter.
bool amountLine(AppState& state, std::string_view label, std::string_view id, std::string& text)
{
    UiContext& ui = *state.ui;
    fieldLabel(state, label);
    // The field is a full row tall across the layout's width; only Enter is reported, not edits or
    // focus loss.
    Rect field = nextLayoutRect(ui, rowHeight(ui), 0);
    return amountField(state, id, text, field, {.placeholder = "0.00"}) == editEnter;
}

void note(AppState& state, std::string_view text)
{
    addSpace(*state.ui, dp(state, kSpaceBase));
    wrappedLabel(*state.ui, text, 1, 0);
}

}  // namespace

// Formats an amount for an input field: formatAmountPlain's text, with a minus in front when
// roundCentsCount of the amount is below zero.
std::string editableAmount(double amount)
{
    std::string text = roundCentsCount(amount) < 0 ? "-" : "";
    text += formatAmountPlain(amount);
    return text;
}

// An invalid date opens nothing. Otherwise the fields come from a one-day ledger of the selected
// account. The shown total is the day's end balance, and the unadjusted total is kept for display
// on an anchored day. The target field starts on the current total and takes focus.
void openSetRunningBalance(AppState& state, int32_t year, int32_t month, int32_t day)
{
    if (!isValidDate(year, month, day))
        return;
    BalanceDialogState& d = editDialogs(state).balance;
    d.date = {year, month, day};
    d.accountId = selectedAccountId(state);
    Ledger ledger = accountLedger(storeProjection(*state.store), d.date, d.date, d.accountId, state.todayDate);
    // The ledger spans d.date to d.date, so its first row is that day's.
    const DayRow& row = ledger.days.front();
    d.currentTotal = row.endBalance;
    d.anchored = row.anchored;
    d.unadjustedTotal = row.computedBalance;
    d.targetText = editableAmount(d.currentTotal);
    d.window.open = true;
    d.window.focusOnOpen = "bal-amount";
    state.redrawRequested = true;
}

// Text that does not parse keeps the dialog open and shows an error; parsed text closes the dialog
// before the store is touched.
void applyRunningBalance(AppState& state)
{
    BalanceDialogState& d = editDialogs(state).balance;
    std::optional<double> value = parseMoney(d.targetText);
    if (!value) {
        showError(state, "Enter the balance as a number.");
        return;
    }
    d.window.open = false;
    // An account removed while the dialog was open gets no anchor of its own.
    if (d.accountId != 0 && !findAccount(*state.store->budget, d.accountId))
        return;
    EditToast toast(state, "Running balance set");
    if (tryEdit(state, "the running balance was not set", [&] {
            // The anchor is stored, rounded to cents, for the date and account the dialog opened
            // on, not for the current selection.
            setAnchor(*state.store, d.date, roundCents(*value), d.accountId);
            return true;
        }))
        applyEdit(state, true, toast);
}

void drawRunningBalanceDialog(AppState& state)
{
    BalanceDialogState& d = editDialogs(state).balance;
    if (!beginEditDialog(
            state, "balform", "Set running balance", d.window, kBalanceDialogWidthDp, kBalanceDialogHeightDp, true))
        return;
    UiContext& ui = *state.ui;
    dialogHeadline(state, longDate(d.date) + " \u00b7 " + std::string(accountFilterLabel(state, d.accountId)));
    addSpace(ui, dp(state, kSpaceBase));
    // The unadjusted total is shown only on an anchored day.
    if (d.anchored) {
        readOnlyAmount(state, "Original unadjusted total", d.unadjustedTotal);
        addSpace(ui, dp(state, kSpaceBase));
    }
    readOnlyAmount(state, "Current running total", d.currentTotal);
    addSpace(ui, dp(state, kSpaceBase));
    bool enter = amountLine(state, "Target end-of-day balance", "bal-amount", d.targetText);
    note(state, "The running balance re-anchors to this target from this day forward.");
    bool apply = dialogFooter(state, d.window, "bal-cancel", "bal-apply", "Apply");
    endEditDialog(state);
    // Enter in the field and Apply both commit, after the dialog has been ended.
    if (enter || apply)
        applyRunningBalance(state);
}

// An occurrence that cannot be found opens nothing. The field opens empty unless the occurrence is
// already adjusted, in which case it shows the current amount.
void openAdjustAmount(AppState& state, const OccurrenceRef& ref)
{
    std::optional<LedgerEntry> found = findSelectedOccurrence(state, ref);
    if (!found)
        return;
    AdjustDialogState& d = editDialogs(state).adjust;
    d.occurrence = occurrenceKey(*found);
    d.currentAmount = found->amount;
    d.originalAmount = found->baseAmount;
    d.description = found->transaction->description;
    d.newAmountText = isAdjustedAmount(d.currentAmount, d.originalAmount) ? formatAmountPlain(d.currentAmount) : "";
    d.window.open = true;
    d.window.focusOnOpen = "adj-amount";
    state.redrawRequested = true;
}

// An empty field leaves hasAmount false, which clears the adjustment; text that does not parse
// keeps the dialog open with an error.
void applyAdjustAmount(AppState& state)
{
    AdjustDialogState& d = editDialogs(state).adjust;
    LocalStore& store = *state.store;
    std::string text(trimAsciiBlanks(d.newAmountText));
    std::optional<double> typed;
    if (!text.empty()) {
        typed = parseMoney(text);
        if (!typed) {
            showError(state, "Enter the amount as a number.");
            return;
        }
    }
    d.window.open = false;
    const OccurrenceRef& ref = d.occurrence;
    std::optional<size_t> at = findStoreTransaction(store, ref.transactionId);
    if (!at)
        return;
    // The user types a magnitude; the sign is the stored transaction's, not
    // the ledger's, which is turned round on a transfer's receiving side.
    const double stored = store.budget->transactions[*at].amount;
    double value = 0;
    bool hasAmount = false;
    // Example: stored −50 and typed 60 give −60, an adjustment; typed 50 gives −50, within 0.004
    // of the stored amount, so hasAmount is false and value returns to 0. A stored 0 takes the
    // minus sign.
    if (typed) {
        double magnitude = roundCents(std::fabs(*typed));
        value = stored > 0 ? magnitude : -magnitude;
        hasAmount = std::fabs(value - stored) >= 0.004;
        if (!hasAmount)
            value = 0;
    }
    // The date passed on is the one originalDateOf derives from the ref's date and adjustment id,
    // not the date shown in the dialog.
    Date original = originalDateOf(store, ref.date, ref.adjustmentId);
    EditToast toast(state, "Amount adjusted");
    std::optional<bool> adjusted = tryEdit(state, "the amount was not adjusted",
        [&] { return setOccurrenceAmount(store, ref.transactionId, original, value, hasAmount, ref.adjustmentId); });
    // The store's bool goes on to applyEdit; an empty result from tryEdit ends here.
    if (adjusted)
        applyEdit(state, *adjusted, toast);
}

// Shows the current and original amounts read-only, and commits on Enter or Save once the dialog
// has ended.
void drawAdjustAmountDialog(AppState& state)
{
    AdjustDialogState& d = editDialogs(state).adjust;
    if (!beginEditDialog(
            state, "adjform", "Adjust Amount", d.window, kAdjustDialogWidthDp, kAdjustDialogHeightDp, true))
        return;
    UiContext& ui = *state.ui;
    dialogHeadline(state, d.description, " \u00b7 " + shortDate(d.occurrence.date));
    addSpace(ui, dp(state, kSpaceBase));
    readOnlyAmount(state, "Current amount", d.currentAmount);
    addSpace(ui, dp(state, kSpaceBase));
    readOnlyAmount(state, "Original amount", d.originalAmount);
    addSpace(ui, dp(state, kSpaceBase));
    bool enter = amountLine(state, "New amount", "adj-amount", d.newAmountText);
    note(state, "Adjusts only this occurrence. Leave empty (or match the original) to remove the adjustment.");
    bool save = dialogFooter(state, d.window, "adj-cancel", "adj-save", "Save");
    endEditDialog(state);
    if (enter || save)
        applyAdjustAmount(state);
}

}  // namespace qm
