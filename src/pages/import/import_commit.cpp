/*
 * Turns the import wizard's reviewed rows into new transactions and commits them as one edit.
 * importRowsToTransactions decides each row's fate: an unselected row counts as skipped, a later
 * row of a recurring group already taken counts as merged, and every other row becomes a
 * transaction. commitImport runs that plan inside tryEdit, moves the wizard to its complete step,
 * saves, and writes a summary.
 */
#include "pages/import/import_commit.h"

#include <optional>
#include <set>
#include <string>

#include "app/budget_io.h"
#include "model/transaction_edits.h"
#include "model/whole_edit.h"
#include "pages/import/import_wizard.h"

namespace qm {

namespace {

// Example: counted(1, " item", " items") gives "1 item", and counted(3, ...) gives "3 items".
std::string counted(int32_t n, const char* one, const char* many) { return std::to_string(n) + (n == 1 ? one : many); }

}  // namespace

ImportPlan importRowsToTransactions(const std::vector<ImportRow>& rows)
{
    ImportPlan plan;
    // Only the first selected row of each recurring group becomes a transaction. A group below 0
    // never merges.
    std::set<int32_t> seriesTaken;
    for (const ImportRow& row : rows) {
        if (!row.selected) {
            ++plan.skipped;
            continue;
        }
        const ImportRowMore& m = more(row);
        if (m.makeRecurring && row.recurringGroup >= 0 && !seriesTaken.insert(row.recurringGroup).second) {
            ++plan.merged;
            continue;
        }
        Transaction t;
        t.start_date = row.date;
        t.amount = row.amount;
        t.description = row.description;
        t.category = m.category;
        t.account = m.account;
        t.icon_id = m.iconId;
        // A row that is not recurring leaves every recurring field at the Transaction defaults.
        if (m.makeRecurring) {
            t.is_recurring = true;
            // The chosen period wins, then the suggested one, then "nth_1_months".
            t.recurring_period = !m.recurringPeriod.empty() ? m.recurringPeriod
                : !m.suggestedPeriod.empty()                ? m.suggestedPeriod
                                                            : std::string("nth_1_months");
            t.pay_on_business_day = m.payOnBusinessDay;
            t.pay_early = m.payEarly;
            t.has_end_date = m.hasEndDate;
            t.end_date = m.endDate;
        }
        plan.toAdd.push_back(std::move(t));
    }
    return plan;
}

void commitImport(AppState& state)
{
    ImportWizardState& w = importWizardState(state);
    ImportPlan plan;
    // The statement goes in whole or not at all: a commit tried again after
    // memory ran out part-way would add the first rows twice.
    std::optional<int32_t> imported = tryEdit(state, "the statement was not imported", [&] {
        // The plan is built inside the edit, from the rows as they stand at commit time.
        plan = importRowsToTransactions(w.importRows);
        LocalStore& store = *state.store;
        WholeEdit whole(store);
        int32_t count = 0;
        // Only adds that report ok are counted, so the summary's number can be lower than the size
        // of plan.toAdd.
        for (Transaction& t : plan.toAdd)
            if (addTransaction(store, std::move(t)).ok)
                ++count;
        return count;
    });
    // When tryEdit yields nothing, the wizard's step and summary stay as they were.
    if (!imported)
        return;
    // Past the review at once: were the summary or the save to run out of
    // memory, the statement, already in, could otherwise be committed again.
    w.importStep = importComplete;
    const int32_t added = *imported;
    saveBudget(state);
    // Example: 3 added, 1 merged and 2 skipped give "3 transactions imported · 1 occurrence merged
    // into recurring transactions · 2 skipped".
    std::string summary = counted(added, " transaction", " transactions") + " imported";
    if (plan.merged > 0)
        summary +=
            " \u00b7 " + counted(plan.merged, " occurrence", " occurrences") + " merged into recurring transactions";
    if (plan.skipped > 0)
        summary += " \u00b7 " + std::to_string(plan.skipped) + " skipped";
    w.importSummary = summary;
    requestAppRedraw(state);
}

}  // namespace qm
