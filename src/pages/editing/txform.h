#pragma once
// The transaction form's state, its openers, and turning what it holds into
// a stored transaction. The form is the one modal window through which a
// planned transaction is added or edited.
//
// Transactions name their accounts and category, so the form keeps names.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "app/app_state.h"
#include "app/select_field.h"
#include "core/marked_text.h"
#include "model/budget.h"
#include "model/ledger.h"
#include "model/pick_lists.h"

namespace qm {

enum TxKind : int32_t {
    txExpense = 0,
    txIncome = 1,
    txTransfer = 2,
};

enum RepeatMode : int32_t {
    repeatNone = 0,
    repeatEvery = 1,     // every N days, weeks, months or years
    repeatMonthDay = 2,  // a day of the month
    repeatWeekday = 3,   // the first..fourth or last weekday of the month
};

// The repeat controls of the form, compared as a whole.
struct RepeatControls {
    RepeatMode repeatMode = repeatNone;
    std::string everyText;
    int32_t periodIndex = 0;
    int32_t monthDayIndex = 0;
    int32_t monthDayMonth = 0;
    int32_t weekIndex = 0;
    int32_t weekdayIndex = 0;
    int32_t weekdayMonth = 0;

    bool operator==(const RepeatControls&) const = default;
};

// What following a name of the form last left: the pick lists of the
// budget it was followed in, the name's mark and its record. While all
// three are as left, following again would change nothing, so a frame
// need not compare a name of any length once more.
struct FollowedName {
    PickListsPtr lists;
    uint64_t mark = 0;
    int64_t id = 0;
};

struct TxFormState {
    // The window and the footer's message; a reset keeps the window.
    WindowState window;
    std::string error;
    bool editing = false;
    int64_t editedId = 0;
    int64_t occurrenceAdjustmentId = 0;
    Date occurrenceDate;
    bool fromOccurrence = false;  // the two fields above name a real occurrence
    TxKind kind = txExpense;
    std::string description;
    std::string amountText;  // a magnitude: the kind gives the sign
    Date date;
    bool hasEndDate = false;
    Date endDate;
    MarkedText category;  // "" = none
    MarkedText account;
    MarkedText toAccount;
    // The records the three names stood for when last seen, so that a
    // rename made while the form is open follows into it; a field whose
    // record was deleted is emptied and must be chosen again before Save.
    int64_t categoryId = 0;
    int64_t accountId = 0;
    int64_t toAccountId = 0;
    bool categoryGone = false;
    bool accountGone = false;
    FollowedName categoryFollowed;
    FollowedName accountFollowed;
    FollowedName toAccountFollowed;
    int64_t iconId = 0;  // 0 = the category's own
    RepeatMode repeatMode = repeatNone;
    std::string everyText = "1";
    int32_t periodIndex = 1;    // days, weeks, months, years
    int32_t monthDayIndex = 0;  // 0..30 = 1st..31st, 31 = last day
    int32_t monthDayMonth = 0;  // 0 = every month, else 1..12
    int32_t weekIndex = 0;      // 0..3 = first..fourth, 4 = last
    int32_t weekdayIndex = 0;   // 0 = Monday
    int32_t weekdayMonth = 0;   // 0 = every month, else 1..12
    bool businessDaysOnly = false;
    bool payEarly = false;
    bool scopePromptOpen = false;
    // The stored rule an edit opened with, and the repeat controls as they
    // were set from it. The controls cannot show every rule a budget may
    // hold (a fifth weekday, more than 365 days); while they are as opened,
    // the stored text is written back unchanged.
    std::string openedRule;
    RepeatControls opened;
};

// The record, made on first use.
TxFormState& txFormState(AppState& state);

struct PageTable;
// The form's hook: a sync renames the transaction and adjustment it edits.
void addTxFormHooks(PageTable& table);
RepeatControls repeatControls(const TxFormState& form);

// Defaults, with the error cleared; leaves the window and occurrenceDate
// alone. The account is the filter's account, else the user's default, else
// the first in order.
void resetTransactionForm(AppState& state);
void openAddTransaction(AppState& state, TxKind kind, Date day);
void openEditTransaction(AppState& state, const LedgerEntry& entry);

// "1st" .. "31st", "Last day".
std::vector<std::string> dayOfMonthChoices();
// "Every month", "January" .. "December".
std::vector<std::string> monthChoices();

struct TransactionFormResult {
    bool ok = false;
    Transaction transaction;
    std::string error;  // the first problem, "" when ok
};

// Checks and builds; changes nothing.
TransactionFormResult readTransactionForm(const AppState& state);
// Save, Add or Enter: reports a problem in the footer, asks for the scope
// of an edited series, or saves.
void submitTransactionForm(AppState& state);
// futureOnly: the edited occurrence and those after it.
void saveTransactionForm(AppState& state, bool futureOnly);
void drawRecurringScopePrompt(AppState& state);

// Brings the form's names up to the budget: a renamed record's new name,
// an empty field for a deleted one.
void followFormRecords(AppState& state);

// The shell's form entry: takes the start-up switch's repeat request, draws
// the form while it is open, and the scope prompt over it.
void drawTransactionForm(AppState& state);
// The form's contents.
void drawTransactionFormWindow(AppState& state);
// The category choices by name, hidden ones left out unless it is the
// form's own; their labels hold while the budget is unchanged.
std::vector<SelectOption> categoryOptions(const LocalStore& store, std::string_view current);

}  // namespace qm
