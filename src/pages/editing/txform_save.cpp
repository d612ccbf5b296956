#include <algorithm>
#include <array>
#include <cmath>
#include <optional>

#include "app/budget_io.h"
#include "app/form_layout.h"
#include "app/page_state.h"
#include "app/theme_apply.h"
#include "core/ascii.h"
#include "core/whole_number.h"
#include "model/money.h"
#include "model/recurrence.h"
#include "model/store_lookup.h"
#include "model/transaction_edits.h"
#include "pages/editing/editing.h"
#include "pages/editing/txform.h"
#include "ui/widget_id.h"
#include "ui/window.h"

namespace qm {

namespace {

constexpr double kScopeDialogWidthDp = 420;
constexpr double kScopeDialogHeightDp = 230;

constexpr std::array<const char*, 4> kUnits = {"days", "weeks", "months", "years"};
constexpr std::array<const char*, 7> kWeekdays = {
    "monday", "tuesday", "wednesday", "thursday", "friday", "saturday", "sunday"};

std::string monthPiece(int32_t month) { return month <= 0 ? "every" : std::to_string(std::min(month, 12)); }

// The rule the repeat controls describe, or the message of check 6.
std::optional<std::string> ruleFromControls(const TxFormState& f, std::string& error)
{
    RecurrenceRule rule;
    switch (f.repeatMode) {
    case repeatEvery: {
        int32_t n = parseWholeNumber(std::string(trimAsciiBlanks(f.everyText))).value_or(0);
        if (n < 1 || n > 365) {
            error = "Every how many? 1 to 365.";
            return std::nullopt;
        }
        rule.kind = rkNth;
        rule.n = n;
        rule.unit = kUnits[size_t(std::clamp(f.periodIndex, 0, 3))];
        break;
    }
    case repeatMonthDay:
        rule.kind = rkDom;
        rule.day = f.monthDayIndex < 31 ? std::to_string(std::max(f.monthDayIndex, 0) + 1) : "last";
        rule.month = monthPiece(f.monthDayMonth);
        break;
    case repeatWeekday:
    case repeatNone:  // never asked: a form that does not repeat has no rule
        rule.kind = rkSpecific;
        rule.position = f.weekIndex < 4 ? std::to_string(std::max(f.weekIndex, 0) + 1) : "last";
        rule.weekday = kWeekdays[size_t(std::clamp(f.weekdayIndex, 0, 6))];
        rule.month = monthPiece(f.weekdayMonth);
        break;
    }
    return ruleToText(rule);
}

TransactionFormResult failed(std::string message)
{
    TransactionFormResult r;
    r.error = std::move(message);
    return r;
}

void selectSaved(AppState& state, int64_t id, Date day)
{
    state.selectedOccurrence = {id, 0, day, true};
    state.redrawRequested = true;
}

}  // namespace

TransactionFormResult readTransactionForm(const AppState& state)
{
    static const TxFormState blank;
    const TxFormState* form = findOwnState<TxFormState>(state);
    const TxFormState& f = form ? *form : blank;
    Transaction t;
    t.id = f.editedId;
    t.description = std::string(trimAsciiBlanks(f.description));
    if (t.description.empty())
        return failed("A description is needed.");
    t.start_date = f.date;
    t.icon_id = f.iconId;
    std::optional<double> amount = parseMoney(f.amountText);
    if (!amount || *amount < 0)
        return failed("Enter an amount (0.00 or more).");
    double magnitude = roundCents(std::fabs(*amount));
    t.amount = magnitude == 0 ? 0.0 : f.kind == txIncome ? magnitude : -magnitude;
    bool transfer = f.kind == txTransfer;
    t.category = transfer ? std::string() : f.category.text();
    t.account = f.account.text();
    if (f.accountGone)
        return failed("Choose an account.");
    if (!transfer && f.categoryGone)
        return failed("Choose a category.");
    if (transfer) {
        if (f.toAccount.empty())
            return failed("Choose the account the transfer goes to.");
        if (f.toAccount == f.account)
            return failed("A transfer needs two different accounts.");
        t.transfer_to_account = f.toAccount.text();
    }
    bool repeats = f.repeatMode != repeatNone;
    if (repeats && f.hasEndDate) {
        t.has_end_date = true;
        t.end_date = f.endDate;
        if (dateLess(f.endDate, f.date))
            return failed("The end date is before the start date.");
    }
    if (repeats) {
        t.is_recurring = true;
        if (!f.openedRule.empty() && repeatControls(f) == f.opened) {
            t.recurring_period = f.openedRule;
        } else {
            std::string error;
            std::optional<std::string> rule = ruleFromControls(f, error);
            if (!rule)
                return failed(error);
            t.recurring_period = *rule;
        }
        t.pay_on_business_day = f.businessDaysOnly;
        t.pay_early = f.businessDaysOnly && f.payEarly;
    }
    TransactionFormResult r;
    r.ok = true;
    r.transaction = std::move(t);
    return r;
}

namespace {

// The form as a transaction, or nothing with its first problem in the footer.
std::optional<Transaction> readOrRefuse(AppState& state)
{
    TransactionFormResult r = readTransactionForm(state);
    if (!r.ok) {
        txFormState(state).error = r.error;
        state.redrawRequested = true;
        return std::nullopt;
    }
    return std::move(r.transaction);
}

// Stores what the form read, then closes the form and selects it; a refusal
// of the store stays in the footer with the form open. The form closes as
// soon as the edit is made, before anything else can fail, so that pressing
// its button again never makes the record twice; an edit dropped for memory
// leaves the form open to try again.
void storeTransaction(AppState& state, const Transaction& t, bool futureOnly)
{
    TxFormState& f = txFormState(state);
    LocalStore& store = *state.store;
    EditToast toast(state, f.editing ? "Transaction updated" : "Transaction added");
    std::optional<EditResult> done = f.editing
        ? tryEdit(state, "the transaction was not changed",
            [&] {
                return updateTransaction(
                    store, f.editedId, t, futureOnly, f.occurrenceDate, f.fromOccurrence && futureOnly);
            })
        : tryEdit(state, "the transaction was not added", [&] { return addTransaction(store, t); });
    if (!done || !done->ok) {
        f.error = done ? done->error : std::string();
        state.redrawRequested = true;
        return;
    }
    f.window.open = false;
    f.scopePromptOpen = false;
    applyEdit(state, *done, f.error, toast);
    if (f.editing) {
        selectSaved(state, done->id, futureOnly ? f.occurrenceDate : t.start_date);
    } else {
        selectSaved(state, done->id, t.start_date);
        state.focusedDay = t.start_date;
        state.focusedDayValid = true;
    }
}

}  // namespace

void submitTransactionForm(AppState& state)
{
    std::optional<Transaction> t = readOrRefuse(state);
    if (!t)
        return;
    TxFormState& f = txFormState(state);
    f.error.clear();
    if (f.editing && f.fromOccurrence) {
        const Budget& b = *state.store->budget;
        std::optional<size_t> at = findStoreTransaction(*state.store, f.editedId);
        if (at && b.transactions[*at].is_recurring && t->is_recurring) {
            f.scopePromptOpen = true;
            state.redrawRequested = true;
            return;
        }
    }
    storeTransaction(state, *t, false);
}

void saveTransactionForm(AppState& state, bool futureOnly)
{
    if (std::optional<Transaction> t = readOrRefuse(state))
        storeTransaction(state, *t, futureOnly);
}

void drawRecurringScopePrompt(AppState& state)
{
    UiContext& ui = *state.ui;
    TxFormState& f = txFormState(state);
    std::shared_ptr<WindowState> window = windowState(ui, widgetId(ui, "tx-scope-win"));
    window->open = f.scopePromptOpen;
    if (!window->open)
        return;
    DialogSize size = dialogSize(state, kScopeDialogWidthDp, kScopeDialogHeightDp);
    if (beginWindow(ui, "tx-scope", "Edit Recurring Transaction", *window, size.width, size.height)) {
        OccurrenceAnswer answer = askWhichOccurrences(state,
            {.text = "Apply your changes to which occurrences?",
                .style = buttonPrimary,
                .firstId = "tx-scope-future",
                .firstLabel = "This and Following Occurrences",
                .secondId = "tx-scope-all",
                .secondLabel = "All Occurrences",
                .cancelId = "tx-scope-cancel"});
        endWindow(ui);
        if (answer == OccurrenceAnswer::first)
            saveTransactionForm(state, true);
        else if (answer == OccurrenceAnswer::second)
            saveTransactionForm(state, false);
        else if (answer == OccurrenceAnswer::cancel)
            f.scopePromptOpen = false;
    }
    // Escape or the close button shut the window this frame.
    if (!window->open)
        f.scopePromptOpen = false;
}

namespace {

// One name of the form and the record it stood for. The name leads: while
// it names a record, that record is the one; once it names none, the record
// last seen gives its new name, or is gone.
template <typename Record>
void followNow(const std::vector<Record>& records, MarkedText& name, int64_t& id, bool& gone)
{
    if (name.empty()) {
        id = 0;
        return;
    }
    for (const Record& r : records)
        if (r.name == name) {
            id = r.id;
            return;
        }
    if (id == 0)
        return;  // a name the budget never held, such as an imported one
    for (const Record& r : records)
        if (r.id == id) {
            name = r.name;
            return;
        }
    name.clear();
    id = 0;
    gone = true;
}

// Following leaves a name as following it again would, so while the
// budget's lists, the name and its record are as it left them, it is done.
template <typename Record>
void follow(const std::vector<Record>& records, const PickListsPtr& lists, MarkedText& name, int64_t& id, bool& gone,
    FollowedName& last)
{
    if (last.lists == lists && last.mark == name.mark() && last.id == id)
        return;
    followNow(records, name, id, gone);
    last = {lists, name.mark(), id};
}

}  // namespace

void followFormRecords(AppState& state)
{
    TxFormState* form = findOwnState<TxFormState>(state);
    if (!form)
        return;
    TxFormState& f = *form;
    const Budget& b = *state.store->budget;
    PickListsPtr lists = storePickLists(*state.store);
    follow(b.categories, lists, f.category, f.categoryId, f.categoryGone, f.categoryFollowed);
    follow(b.accounts, lists, f.account, f.accountId, f.accountGone, f.accountFollowed);
    bool toGone = false;
    follow(b.accounts, lists, f.toAccount, f.toAccountId, toGone, f.toAccountFollowed);
}

void drawTransactionForm(AppState& state)
{
    TxFormState* form = findOwnState<TxFormState>(state);
    if (!form)
        return;
    if (!form->window.open) {
        form->scopePromptOpen = false;
        return;
    }
    followFormRecords(state);
    drawTransactionFormWindow(state);
    if (form->scopePromptOpen)
        drawRecurringScopePrompt(state);
}

}  // namespace qm
