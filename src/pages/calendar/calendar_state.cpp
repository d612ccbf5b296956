/*
 * Turns a ledger entry into a clipboard entry and a clipboard entry into an occurrence key. It
 * hands out the page's own state objects and registers the calendar's page hooks. Opening a budget
 * drops the calendar, drag and typed-search states. The figures work is added to readyFigures.
 * When ids are remapped, the ids the menu target, clipboard and drag still hold are renamed.
 */
#include "pages/calendar/calendar_state.h"

#include "app/page_state.h"
#include "app/page_table.h"
#include "pages/calendar/calendar_page.h"
#include "pages/search/typed_search.h"

namespace qm {

ClipboardEntry copyEntry(const LedgerEntry& entry)
{
    ClipboardEntry c;
    // With no transaction, the clipboard's transaction keeps its default value.
    if (entry.transaction)
        c.transaction = *entry.transaction;
    c.date = entry.date;
    c.amount = entry.amount;
    c.baseAmount = entry.baseAmount;
    c.signedAmount = entry.signedAmount;
    c.isPaid = entry.isPaid;
    c.adjustmentId = entry.adjustmentId;
    return c;
}

OccurrenceRef occurrenceKey(const ClipboardEntry& entry)
{
    // The key is always marked valid.
    return {entry.transaction.id, entry.adjustmentId, entry.date, true};
}

CalendarPageState& calendarState(AppState& state) { return ownState<CalendarPageState>(state); }

DragState& dragState(AppState& state) { return ownState<DragState>(state); }

void addCalendarHooks(PageTable& table)
{
    PageHooks& row = table.pages[pageCalendar];
    row.budgetOpened.push_back([](AppState& state) {
        // Dropping these states keeps a selection, clipboard or drag from one budget out of the
        // next.
        dropOwnState<CalendarPageState>(state);
        dropOwnState<DragState>(state);
        dropOwnState<TypedSearch>(state);
    });
    row.readyFigures.push_back(calendarFiguresWork);
    row.idsRemapped.push_back([](AppState& state, const IdRenamer& rename) {
        // Each state is renamed only when it exists.
        if (CalendarPageState* cal = findOwnState<CalendarPageState>(state)) {
            rename.ref(cal->menuTarget);
            rename.id(cal->clipboard.transaction.id, entTransaction);
            rename.id(cal->clipboard.adjustmentId, entAdjustment);
        }
        if (DragState* drag = findOwnState<DragState>(state))
            rename.ref(drag->item);
    });
}

}  // namespace qm
