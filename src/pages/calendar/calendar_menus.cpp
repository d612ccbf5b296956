// The day and transaction context menus. A chosen entry is carried out
// after the menu is drawn: the entries' texts point into the budget, which
// the action may change.
#include "app/budget_io.h"
#include "app/navigation.h"
#include "app/theme_apply.h"
#include "model/money.h"
#include "model/projection.h"
#include "model/record_edits.h"
#include "model/recurrence.h"
#include "pages/calendar/calendar_page.h"
#include "pages/calendar/calendar_page_internal.h"
#include "pages/calendar/calendar_state.h"
#include "pages/calendar/occurrence_actions.h"
#include "pages/editing/editing.h"
#include "pages/editing/occurrence_edits.h"
#include "pages/editing/txform.h"
#include "ui/hit_test.h"
#include "ui/menu.h"
#include "ui/text.h"
#include "ui/widget_id.h"

namespace qm {

namespace {

// Menu widths in dp, turned to pixels with dp() when a menu opens.
constexpr double kDayMenuWDp = 240;
constexpr double kTransactionMenuWDp = 250;
constexpr double kMenuTitleChromeDp = 52;  // a menu's margins and paddings around an entry's text

// One value for each entry of the two menus; none means nothing was clicked. The values the
// transaction menu does not handle itself go on to actOnDay.
enum class MenuAction {
    none,
    add,
    addIncome,
    addTransfer,
    paste,
    openDay,
    setBalance,
    removeAnchor,
    edit,
    adjust,
    paid,
    move,
    duplicate,
    cut,
    copy,
    remove,
};

// The Paste entry shows only while the clipboard holds a cut or copied entry.
bool clipboardFull(AppState& state) { return calendarState(state).clipboardMode != clipEmpty; }

// calendarDay's ledger has the day as its only row. The temporary shared pointer lives to the end
// of the statement, so the row is read while it is still held.
bool anchoredOn(const AppState& state, Date day) { return calendarDay(state, day)->days.front().anchored; }

// The toast is made before the edit runs. An empty result from tryEdit leaves the edit unapplied.
void removeDayAnchor(AppState& state, Date day)
{
    EditToast toast(state, "Balance adjustment removed");
    std::optional<bool> removed = tryEdit(state, "the balance adjustment was not removed",
        [&] { return removeAnchor(*state.store, day, selectedAccountId(state)); });
    if (removed)
        applyEdit(state, *removed, toast);
}

// The actions the two menus share, on a day.
void actOnDay(AppState& state, MenuAction action, Date day)
{
    // Actions other than these, none among them, do nothing here, so the transaction menu can pass
    // its leftovers on.
    switch (action) {
    case MenuAction::add:
        openAddTransaction(state, txExpense, day);
        break;
    case MenuAction::addIncome:
        openAddTransaction(state, txIncome, day);
        break;
    case MenuAction::addTransfer:
        openAddTransaction(state, txTransfer, day);
        break;
    case MenuAction::paste:
        pasteOnDay(state, day);
        break;
    case MenuAction::openDay:
        // Both the shown date and the focused day move, so the day view opens on that day with
        // that day focused.
        state.view = viewDay;
        selectDate(state, day.year, day.month, day.day);
        selectDay(state, day.year, day.month, day.day);
        break;
    case MenuAction::setBalance:
        openSetRunningBalance(state, day.year, day.month, day.day);
        break;
    case MenuAction::removeAnchor:
        removeDayAnchor(state, day);
        break;
    default:
        break;
    }
}

// An unclicked entry leaves chosen as it was; a clicked entry drawn later overwrites one drawn
// earlier.
void pick(MenuAction& chosen, MenuAction action, bool clicked)
{
    if (clicked)
        chosen = action;
}

}  // namespace

void drawDayMenu(AppState& state)
{
    UiContext& ui = *state.ui;
    // Nothing is drawn unless the day popup is open.
    if (!contextMenu(ui, "day", dp(state, kDayMenuWDp)))
        return;
    Date day = calendarState(state).dayMenuDay;
    // Holding the ledger keeps row valid for the whole menu, since the balance and anchor flag are
    // read from it.
    const std::shared_ptr<const Ledger> kept = calendarDay(state, day);
    const DayRow& row = kept->days.front();
    MenuAction chosen = MenuAction::none;
    // The date and balance entries pass false and are never picked, so they serve as a heading.
    menuEntry(ui, longDate(day), "", false, icNone);
    menuEntry(ui, "Balance " + formatMoney(row.balance), "", false, icNone);
    menuSeparator(ui);
    pick(chosen, MenuAction::add, menuEntry(ui, "Add transaction", "+", true, icNone));
    pick(chosen, MenuAction::addIncome, menuEntry(ui, "Add income", "", true, icNone));
    pick(chosen, MenuAction::addTransfer, menuEntry(ui, "Add transfer", "", true, icNone));
    if (clipboardFull(state))
        pick(chosen, MenuAction::paste, menuEntry(ui, "Paste", "Ctrl+V", true, icNone));
    menuSeparator(ui);
    pick(chosen, MenuAction::openDay, menuEntry(ui, "Open day view", "", true, icNone));
    menuSeparator(ui);
    pick(chosen, MenuAction::setBalance, menuEntry(ui, "Set running balance\u2026", "", true, icNone));
    // The remove entry is offered only for a day that holds a balance anchor.
    if (row.anchored)
        pick(chosen, MenuAction::removeAnchor, menuEntry(ui, "Remove balance adjustment", "", true, icNone));
    endMenu(ui);
    actOnDay(state, chosen, day);
}

void drawTransactionMenu(AppState& state)
{
    UiContext& ui = *state.ui;
    // The narrow layout acts on a line through its day sheet: a menu left
    // open when the window narrowed would only hold the keys.
    if (state.compact && isPopupOpen(ui, widgetId(ui, "ctxtx")))
        closePopup(ui);
    // And the other way round: the desktop has no action sheet to draw.
    if (!state.compact && isPopupOpen(ui, widgetId(ui, "txsheet")))
        closePopup(ui);
    if (!contextMenu(ui, "tx", dp(state, kTransactionMenuWDp)))
        return;
    // The target is looked up again each frame. If it no longer exists, the menu is ended with no
    // entries and nothing runs.
    std::optional<LedgerEntry> found = findSelectedOccurrence(state, calendarState(state).menuTarget);
    if (!found) {
        endMenu(ui);
        return;
    }
    const LedgerEntry& e = *found;
    const Transaction& tx = *e.transaction;
    // The key and date are copied out for the actions, which run after the menu is drawn.
    OccurrenceRef ref = occurrenceKey(e);
    Date day = e.date;
    // The second heading line is the amount, then " · Paid" when paid, then " · " and the rule
    // when it recurs.
    std::string figure = formatMoney(e.amount);
    if (e.isPaid)
        figure += " \u00b7 Paid";
    if (tx.is_recurring) {
        figure += " \u00b7 ";
        figure += describeRule(tx.recurring_period);
    }
    MenuAction chosen = MenuAction::none;
    // The title is cut to the room the window leaves a menu: a description
    // of megabytes would otherwise be copied and measured whole each frame,
    // and widen the menu far past the window.
    menuEntry(ui, ellipsize(ui, tx.description, ui.viewWidth - dp(ui, kMenuTitleChromeDp), 0), "", false, icNone);
    menuEntry(ui, figure, "", false, icNone);
    menuSeparator(ui);
    pick(chosen, MenuAction::edit, menuEntry(ui, "Edit transaction", "Enter", true, icNone));
    pick(chosen, MenuAction::adjust, menuEntry(ui, "Adjust amount\u2026", "", true, icNone));
    pick(chosen, MenuAction::paid, menuEntry(ui, e.isPaid ? "Mark as Unpaid" : "Mark as Paid", "", true, icNone));
    pick(chosen, MenuAction::move, menuEntry(ui, "Move to date\u2026", "", true, icNone));
    pick(chosen, MenuAction::duplicate, menuEntry(ui, "Duplicate", "Ctrl+D", true, icNone));
    menuSeparator(ui);
    pick(chosen, MenuAction::cut, menuEntry(ui, "Cut", "Ctrl+X", true, icNone));
    pick(chosen, MenuAction::copy, menuEntry(ui, "Copy", "Ctrl+C", true, icNone));
    if (clipboardFull(state))
        pick(chosen, MenuAction::paste, menuEntry(ui, "Paste", "Ctrl+V", true, icNone));
    menuSeparator(ui);
    pick(chosen, MenuAction::add, menuEntry(ui, "Add transaction here", "", true, icNone));
    pick(chosen, MenuAction::setBalance, menuEntry(ui, "Set running balance\u2026", "", true, icNone));
    // The anchor flag is read from the entry's own day, looked up through calendarDay.
    if (anchoredOn(state, day))
        pick(chosen, MenuAction::removeAnchor, menuEntry(ui, "Remove balance adjustment", "", true, icNone));
    menuSeparator(ui);
    pick(chosen, MenuAction::remove, menuEntry(ui, "Delete transaction", "Delete", true, icNone));
    endMenu(ui);

    // Add, paste, set balance, remove anchor and none fall to the default and act on the entry's
    // date.
    switch (chosen) {
    case MenuAction::edit:
        openEditTransaction(state, e);
        break;
    case MenuAction::adjust:
        openAdjustAmount(state, ref);
        break;
    case MenuAction::paid:
        togglePaid(state, ref);
        break;
    case MenuAction::move:
        openMoveTransaction(state, ref);
        break;
    case MenuAction::duplicate:
        // The duplicate lands on the same date as the original.
        duplicateOccurrence(state, ref, day);
        break;
    case MenuAction::cut:
        cutOccurrence(state, ref);
        break;
    case MenuAction::copy:
        copyOccurrence(state, ref);
        break;
    case MenuAction::remove:
        confirmDeleteTransaction(state, ref);
        break;
    default:
        actOnDay(state, chosen, day);
        break;
    }
}

}  // namespace qm
