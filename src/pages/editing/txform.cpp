/*
 * Fills the transaction form and keeps it in step with the budget. Both openers reset the form
 * first, keeping only its window and occurrenceDate, then set the fields. An edit also turns the
 * transaction's stored recurrence rule back into repeat-control indexes and keeps a snapshot of
 * them, which the save step compares against. A hook renames the ids the form holds when a sync
 * remaps them. The choice lists give the labels for the month-day and month indexes.
 */
#include "pages/editing/txform.h"

#include <algorithm>
#include <array>
#include <cstdlib>

#include "app/navigation.h"
#include "app/page_state.h"
#include "app/page_table.h"
#include "core/whole_number.h"
#include "model/money.h"
#include "model/pick_lists.h"
#include "model/recurrence.h"

namespace qm {

namespace {

// The order of these lists is the order of periodIndex and weekdayIndex, and of the matching lists
// the save step writes rules from.
constexpr std::array<std::string_view, 4> kUnits = {"days", "weeks", "months", "years"};
constexpr std::array<std::string_view, 7> kWeekdays = {
    "monday", "tuesday", "wednesday", "thursday", "friday", "saturday", "sunday"};

// A stored number piece of a rule; malformed pieces read as 0, which the
// clamps below turn into the first choice.
int32_t rulePiece(const std::string& text) { return parseWholeNumber(text).value_or(0); }

// Examples: "every" gives 0, "13" gives 12, and a malformed month reads as 0, which clamps to 1.
int32_t ruleMonth(const std::string& month) { return month == "every" ? 0 : std::clamp(rulePiece(month), 1, 12); }

template <size_t N>
int32_t indexIn(const std::array<std::string_view, N>& list, const std::string& text)
{
    auto at = std::find(list.begin(), list.end(), text);
    // Text not in the list maps to index 0, so an unknown unit shows as days and an unknown
    // weekday as Monday.
    return at == list.end() ? 0 : int32_t(at - list.begin());
}

std::string defaultAccountName(const AppState& state)
{
    const Budget& b = *state.store->budget;
    // The filter's account is tried first, then the user's default. An id of 0, or one with no
    // account, falls through to the next.
    for (int64_t id : {selectedAccountId(state), b.user.default_account_id}) {
        if (id == 0)
            continue;
        if (std::optional<size_t> at = findAccount(b, id))
            return b.accounts[*at].name;
    }
    PickListsPtr lists = storePickLists(*state.store);
    // With no accounts at all, the form starts with an empty account name.
    return lists->accounts.empty() ? std::string() : lists->accounts.front()->name;
}

void fillRepeatFromRule(TxFormState& f, const std::string& text)
{
    RecurrenceRule rule = parseRule(text);
    switch (rule.kind) {
    case rkNth:
        f.repeatMode = repeatEvery;
        // An n below 1 is shown as 1.
        f.everyText = std::to_string(std::max(rule.n, 1));
        f.periodIndex = indexIn(kUnits, rule.unit);
        break;
    case rkDom:
        f.repeatMode = repeatMonthDay;
        // Examples: "last" gives 31, "15" gives 14, "0" or malformed text gives 0 (the 1st), and
        // "40" gives 30.
        f.monthDayIndex = rule.day == "last" ? 31 : std::clamp(rulePiece(rule.day) - 1, 0, 30);
        f.monthDayMonth = ruleMonth(rule.month);
        break;
    case rkSpecific:
        f.repeatMode = repeatWeekday;
        // "last" gives 4, and any position above 4 clamps to 3 (fourth).
        f.weekIndex = rule.position == "last" ? 4 : std::clamp(rulePiece(rule.position) - 1, 0, 3);
        f.weekdayIndex = indexIn(kWeekdays, rule.weekday);
        f.weekdayMonth = ruleMonth(rule.month);
        break;
    // Other kinds leave the controls at their reset values, so repeatMode stays repeatNone.
    default:
        break;
    }
}

}  // namespace

TxFormState& txFormState(AppState& state) { return ownState<TxFormState>(state); }

void addTxFormHooks(PageTable& table)
{
    table.idsRemapped.push_back([](AppState& state, const IdRenamer& rename) {
        // findOwnState makes nothing, so a form never opened is not created by a sync.
        if (TxFormState* f = findOwnState<TxFormState>(state)) {
            rename.id(f->editedId, entTransaction);
            rename.id(f->occurrenceAdjustmentId, entAdjustment);
        }
    });
}

RepeatControls repeatControls(const TxFormState& f)
{
    return {f.repeatMode, f.everyText, f.periodIndex, f.monthDayIndex, f.monthDayMonth, f.weekIndex, f.weekdayIndex,
        f.weekdayMonth};
}

void resetTransactionForm(AppState& state)
{
    TxFormState& f = txFormState(state);
    TxFormState fresh;
    fresh.window = std::move(f.window);
    fresh.occurrenceDate = f.occurrenceDate;
    // The window survives, so its open state and position carry across the reset.
    f = std::move(fresh);
    // Set after the reset because defaultAccountName reads the selected account and the budget,
    // not the form.
    f.account = defaultAccountName(state);
}

void openAddTransaction(AppState& state, TxKind kind, Date day)
{
    resetTransactionForm(state);
    TxFormState& f = txFormState(state);
    f.kind = kind;
    f.date = day;
    // This end date is only a default; it is used only if the user turns on an end date.
    f.endDate = addMonths(day, 12);
    f.window.open = true;
    f.window.focusOnOpen = "tx-desc";
    state.redrawRequested = true;
}

void openEditTransaction(AppState& state, const LedgerEntry& entry)
{
    if (!entry.transaction)
        return;
    const Transaction t = *entry.transaction;
    resetTransactionForm(state);
    TxFormState& f = txFormState(state);
    f.editing = true;
    f.editedId = t.id;
    f.occurrenceAdjustmentId = entry.adjustmentId;
    f.occurrenceDate = entry.date;
    f.fromOccurrence = true;
    // A transfer wins over the sign. Otherwise a positive amount is income, and zero or negative
    // is an expense.
    f.kind = isTransfer(t) ? txTransfer : t.amount > 0 ? txIncome : txExpense;
    f.description = t.description;
    f.amountText = formatAmountPlain(t.amount);
    f.date = t.start_date;
    f.hasEndDate = t.has_end_date;
    f.endDate = t.has_end_date ? t.end_date : addMonths(t.start_date, 12);
    f.category = t.category;
    f.account = t.account;
    f.toAccount = t.transfer_to_account;
    f.iconId = t.icon_id;
    f.businessDaysOnly = t.pay_on_business_day;
    f.payEarly = t.pay_early;
    if (t.is_recurring) {
        fillRepeatFromRule(f, t.recurring_period);
        // A non-recurring transaction leaves openedRule empty, so a save always builds its rule
        // from the controls.
        f.openedRule = t.recurring_period;
    }
    // The snapshot is taken after the rule is filled, so an untouched form compares equal to it
    // when saved.
    f.opened = repeatControls(f);
    // An edit focuses nothing, whatever an earlier add asked for.
    f.window.focusOnOpen.clear();
    f.window.open = true;
    state.redrawRequested = true;
}

std::vector<std::string> dayOfMonthChoices()
{
    std::vector<std::string> out;
    for (int day = 1; day <= 31; ++day)
        out.push_back(ordinalSuffix(day));
    out.push_back("Last day");
    return out;
}

std::vector<std::string> monthChoices()
{
    // Index 0 is every month and indexes 1..12 are the months, matching monthDayMonth and
    // weekdayMonth.
    std::vector<std::string> out{"Every month"};
    for (int32_t m = 1; m <= 12; ++m)
        out.push_back(monthName(m));
    return out;
}

}  // namespace qm
