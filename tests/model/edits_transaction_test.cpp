/*
 * Tests the transaction edits on a local store: add, update of a whole series or of "this and
 * following" occurrences, delete, copy and demo-data removal. Each test starts from storeWith,
 * which holds one record under server id 5, runs an edit, then compares the budget in its JSON
 * form together with the store's journal summary. New records get negative local ids, -1 first,
 * then -2 and -3. The journal names each create, update and delete with the id it touched. A
 * refused edit must return ok false, id 0 and the exact message, and must leave the budget
 * unchanged unless its row lists journal entries.
 */
#include "model/budget_json.h"
#include "model/transaction_edits.h"
#include "model/transaction_edits_internal.h"

#include "core/errors.h"
#include "model/adjustments.h"
#include "model/occurrences.h"
#include "model/record_fields.h"
#include "store_helpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>
#include <string_view>

using namespace qm;
using namespace qm::test;

namespace {

using Lines = std::vector<std::string>;

Date d(const char* iso) { return parseIso(iso); }

// A non-recurring record on Checking; callers override only the fields a case needs.
Transaction one(const char* start, double amount = -20, const char* description = "Lunch")
{
    Transaction t;
    t.start_date = d(start);
    t.amount = amount;
    t.description = description;
    t.account = "Checking";
    return t;
}

// A monthly Rent series of -900. The rule string sets the recurrence, and other tests pass rules
// such as nth_1_days or dom_1_every.
Transaction series(const char* start, const char* rule = "nth_1_months")
{
    Transaction t = one(start, -900, "Rent");
    t.is_recurring = true;
    t.recurring_period = rule;
    return t;
}

// A transfer from one account to another, dated 2025-03-01.
Transaction transfer(const char* from, const char* to, double amount)
{
    Transaction t = one("2025-03-01", amount, "Move");
    t.account = from;
    t.transfer_to_account = to;
    return t;
}

// A store holding t under the server id 5, with an empty journal.
LocalStorePtr storeWith(Transaction t)
{
    LocalStorePtr s = newLocalStore("");
    // The positive id 5 makes edits to this record appear as updates of 5 in the journal. t is
    // taken by value, so the caller's copy keeps its own id.
    t.id = 5;
    s->budget->transactions.push_back(t);
    return s;
}

// An override for an occurrence of transaction 5: original_date is where the series put that
// occurrence, new_date is where it now falls.
TransactionAdjustment adjustment(int64_t id, const char* original, const char* moved)
{
    TransactionAdjustment a;
    a.id = id;
    a.transaction_id = 5;
    a.original_date = d(original);
    a.new_date = d(moved);
    return a;
}

}  // namespace

TEST(TransactionEdits, RefusalsComeInCheckOrder)
{
    using Edit = std::function<EditResult(LocalStore&)>;
    auto edited = [](Transaction e) {
        e.start_date = d("2024-12-15");  // the stored start: nothing moves
        return e;
    };
    struct Row {
        const char* name;
        Edit edit;
        const char* message;
        Lines journal;  // what a refused edit may leave
    };
    // The row order shows which check wins when several fail. A blank description is reported
    // before a missing source account. An update that moves the start can already have journalled
    // its adjustment when the description check refuses it.
    const Row rows[] = {
        {"blank description", [](LocalStore& s) { return addTransaction(s, one("2025-03-01", 1, " \t ")); },
            "A description is needed", {}},
        {"description before transfer",
            [](LocalStore& s) {
                // Description and source are both missing; the description message must win.
                Transaction t = transfer("", "Savings", 5);
                t.description = "";
                return addTransaction(s, t);
            },
            "A description is needed", {}},
        {"transfer without source", [](LocalStore& s) { return addTransaction(s, transfer("", "Savings", 5)); },
            "Transfers need a source account", {}},
        {"transfer to itself", [](LocalStore& s) { return addTransaction(s, transfer("Cash", "Cash", 5)); },
            "Transfer source and destination must be different accounts", {}},
        {"update of nothing",
            [](LocalStore& s) { return updateTransaction(s, 99, one("2025-01-01"), false, {}, false); },
            "No such transaction", {}},
        {"update without description keeps the start move",
            [](LocalStore& s) { return updateTransaction(s, 5, one("2025-01-20", 1, ""), false, {}, false); },
            "A description is needed", {"create adjustment -1"}},
        {"update to a bad transfer",
            [&](LocalStore& s) {
                return updateTransaction(s, 5, edited(transfer("Cash", "Cash", 1)), false, {}, false);
            },
            "Transfer source and destination must be different accounts", {}},
        {"split onto the last kept date",
            [&](LocalStore& s) {
                // The stored series runs 2024-12-15, 2025-01-15, 2025-02-15. Splitting at
                // 2025-02-15 keeps 2025-01-15 as the last kept date, so a new start on that same
                // day would repeat it and is refused.
                Transaction e = series("2025-01-15");
                return updateTransaction(s, 5, e, true, d("2025-02-15"), true);
            },
            "The new start date must be after 2025-01-15", {}},
        {"split of a transfer to itself",
            [&](LocalStore& s) {
                Transaction e = series("2024-12-15");
                // The start is left at the stored date so that only the transfer check can fail.
                e.account = e.transfer_to_account = "Cash";
                return updateTransaction(s, 5, e, true, d("2025-02-15"), true);
            },
            "Transfer source and destination must be different accounts", {}},
    };
    // Each row gets a fresh store holding a monthly series from 2024-12-15, so one refusal cannot
    // leak into the next.
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        LocalStorePtr s = storeWith(series("2024-12-15"));
        Json before = budgetToJson(*s->budget);
        EditResult res = r.edit(*s);
        EXPECT_FALSE(res.ok);
        EXPECT_EQ(res.error, r.message);
        EXPECT_EQ(res.id, 0);
        EXPECT_EQ(journalSummary(*s), r.journal);
        // A full budget comparison applies only where no journal entry is expected; the start-move
        // row keeps the adjustment it created.
        if (r.journal.empty()) {
            EXPECT_EQ(budgetToJson(*s->budget), before);
        }
    }
}

TEST(TransactionEdits, SplitRefusesASeriesThatCannotReachTheOccurrence)
{
    LocalStorePtr s = storeWith(series("2025-01-15", "nth_0_days"));
    // A zero-day step never advances past its start, so the split occurrence is never reached.
    EditResult r = updateTransaction(*s, 5, series("2025-01-15", "nth_0_days"), true, d("2025-02-15"), true);
    EXPECT_EQ(r.error, "Could not find that occurrence in the series");
    // A daily series more than 20000 steps from its start.
    s = storeWith(series("1960-01-01", "nth_1_days"));
    // 1960-01-01 to 2025-01-01 is about 23700 daily steps, past the 20000-step limit, so this is
    // reported the same way.
    r = updateTransaction(*s, 5, series("1960-01-01", "nth_1_days"), true, d("2025-01-01"), true);
    EXPECT_EQ(r.error, "Could not find that occurrence in the series");
    // Called directly with an id the store does not hold, splitSeries throws IndexError instead of
    // returning an EditResult.
    EXPECT_THROW(splitSeries(*s, 1, series("2025-01-01"), d("2025-01-01"), d("2025-01-01"), false), IndexError);
}

TEST(TransactionEdits, AddStoresTheRecordAsGiven)
{
    LocalStorePtr s = newLocalStore("");
    const Budget& b = *s->budget;
    // A transfer's amount is stored negative whatever sign the form gives: 25 and -25 both store
    // -25.
    EditResult a = addTransaction(*s, transfer("Checking", "Savings", 25));
    EditResult c = addTransaction(*s, transfer("Checking", "Savings", -25));
    EXPECT_EQ(b.transactions[0].amount, -25);
    EXPECT_EQ(b.transactions[1].amount, -25);
    // The spaces round the description survive, the rule on a non-recurring record is cleared,
    // is_demo is reset, and the given id 77 is replaced by the next local id.
    Transaction t = one("2025-03-01", 12, "  Salary ");
    t.recurring_period = "nth_1_months";  // not recurring: the rule goes
    t.is_demo = true;
    t.id = 77;
    EditResult e = addTransaction(*s, t);
    EXPECT_TRUE(a.ok && c.ok && e.ok);
    EXPECT_EQ(e.error, "");
    // -3, because the two transfers took -1 and -2.
    EXPECT_EQ(e.id, -3);
    Transaction want = t;
    want.id = -3;
    want.recurring_period = "";
    want.is_demo = false;
    EXPECT_EQ(transactionToJson(b.transactions[2]), transactionToJson(want));
    EXPECT_EQ(journalSummary(*s), (Lines{"create transaction -1", "create transaction -2", "create transaction -3"}));
}

TEST(TransactionEdits, UpdateTakesTheFormFieldsAndMovesTheStartOccurrence)
{
    Transaction o = series("2025-01-15");
    o.is_adjustment = true;
    o.is_demo = true;
    LocalStorePtr s = storeWith(o);
    Transaction e = one("2025-01-17", 40, "Rent share");
    e.id = 123;
    e.recurring_period = "nth_2_weeks";  // dropped: e is not recurring
    e.category = "Home";
    e.icon_id = 4;
    e.has_end_date = true;
    e.end_date = d("2025-06-01");
    e.pay_on_business_day = e.pay_early = true;
    // The form's fields replace the stored ones, but id, start_date, is_adjustment and is_demo
    // come from the stored record. The changed start becomes adjustment -1, which moves occurrence
    // 2025-01-15 to 2025-01-17 and is journalled before the update.
    EditResult r = updateTransaction(*s, 5, e, false, {}, false);
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.id, 5);
    Transaction want = e;
    want.id = 5;
    want.start_date = o.start_date;
    want.recurring_period = "";
    want.is_adjustment = want.is_demo = true;
    EXPECT_EQ(transactionToJson(s->budget->transactions[0]), transactionToJson(want));
    ASSERT_EQ(s->budget->transaction_adjustments.size(), 1u);
    TransactionAdjustment moved = adjustment(-1, "2025-01-15", "2025-01-17");
    EXPECT_EQ(adjustmentToJson(s->budget->transaction_adjustments[0]), adjustmentToJson(moved));
    EXPECT_EQ(journalSummary(*s), (Lines{"create adjustment -1", "update transaction 5"}));
}

// Read through the field table, so a member a record gains is checked too:
// the test's edit must change every member, and the update must carry each
// one but those it keeps from the stored record.
TEST(TransactionEdits, UpdateCarriesEveryMemberButThoseItKeeps)
{
    // The members an update keeps from the stored record; every other member must come from the
    // form.
    const std::set<std::string_view> kept = {"id", "start_date", "is_adjustment", "is_demo"};
    Transaction o = one("2025-01-15", -900, "Rent");
    o.is_adjustment = o.is_demo = true;
    LocalStorePtr s = storeWith(o);
    // storeWith gave its own copy id 5, so o takes the same id to serve as the stored record in
    // the comparison.
    o.id = 5;
    Transaction e = transfer("Cash", "Savings", -40);
    e.id = 123;
    e.start_date = d("2025-01-17");
    e.has_end_date = true;
    e.end_date = d("2025-06-01");
    e.category = "Home";
    e.is_recurring = true;
    e.recurring_period = "nth_2_weeks";
    e.pay_on_business_day = e.pay_early = true;
    e.icon_id = 4;
    ASSERT_TRUE(updateTransaction(*s, 5, e, false, {}, false).ok);
    const Json before = transactionToJson(o), edit = transactionToJson(e);
    const Json after = transactionToJson(s->budget->transactions[0]);
    for (std::string_view name : kFieldNames<Transaction>) {
        const std::string key(name);
        // This guard makes the test itself fail if the edit leaves a member equal, because such a
        // member could not tell form from stored record.
        ASSERT_NE(before[key], edit[key]) << "the edit leaves " << key << " as it was";
        EXPECT_EQ(after[key], kept.count(name) ? before[key] : edit[key]) << key;
    }
}

TEST(TransactionEdits, StartMoveNamesTheShiftedOccurrenceAndKeepsItsAdjustment)
{
    // 2024-06-01 is a Saturday: the series pays on Monday 2024-06-03.
    Transaction o = series("2024-06-01", "dom_1_every");
    o.pay_on_business_day = true;
    LocalStorePtr s = storeWith(o);
    // A paid adjustment already exists for the shifted date 2024-06-03. Moving the start must
    // retarget that adjustment, not add a second one.
    TransactionAdjustment paid = adjustment(8, "2024-06-03", "2024-06-03");
    paid.is_paid = paid.has_amount = true;
    paid.amount = -850;
    s->budget->transaction_adjustments.push_back(paid);
    Transaction e = o;
    e.start_date = d("2024-06-05");
    ASSERT_TRUE(updateTransaction(*s, 5, e, false, {}, false).ok);
    ASSERT_EQ(s->budget->transaction_adjustments.size(), 1u);
    // Only new_date changes; is_paid and the -850 amount stay as they were.
    paid.new_date = d("2024-06-05");
    EXPECT_EQ(adjustmentToJson(s->budget->transaction_adjustments[0]), adjustmentToJson(paid));

    // Without an adjustment the new one is named by the shifted date too; a
    // one-off is never shifted.
    s = storeWith(o);
    ASSERT_TRUE(updateTransaction(*s, 5, e, false, {}, false).ok);
    EXPECT_EQ(s->budget->transaction_adjustments[0].original_date, d("2024-06-03"));
    // June yields one occurrence, on the 5th, not both the 3rd and the 5th.
    auto june = occurrencesInRange(*s->budget, s->budget->transactions[0], d("2024-06-01"), d("2024-06-30"));
    ASSERT_EQ(june.size(), 1u);  // moved, not doubled
    EXPECT_EQ(june[0].date, d("2024-06-05"));
    Transaction single = one("2024-06-01");
    single.pay_on_business_day = true;
    s = storeWith(single);
    Transaction moved = single;
    moved.start_date = d("2024-06-05");
    ASSERT_TRUE(updateTransaction(*s, 5, moved, false, {}, false).ok);
    // For a one-off, original_date is the start itself, the Saturday 2024-06-01, even though it
    // pays on a business day.
    EXPECT_EQ(s->budget->transaction_adjustments[0].original_date, d("2024-06-01"));
}

TEST(TransactionEdits, ThisAndFollowingSplitsTheSeries)
{
    struct Row {
        const char* name;
        Transaction stored;
        const char* occurrence;
        const char* newStart;  // the form's start date
        bool split;
        const char* oldEnd;
        const char* start;       // of the new series
        int64_t owner8, owner9;  // the series adjustments 8 and 9 then belong to
        Lines journal;
    };
    Transaction weekend = series("2024-06-01", "dom_1_every");
    weekend.pay_on_business_day = true;
    const Lines splitOps = {"update transaction 5", "create transaction -1"};
    auto plus = [](Lines l, Lines more) {
        l.insert(l.end(), more.begin(), more.end());
        return l;
    };
    const Row rows[] = {
        {"second occurrence", series("2025-01-15"), "2025-02-15", "2025-01-15", true, "2025-01-15", "2025-02-15", -1,
            -1, plus(splitOps, {"update adjustment 8", "update adjustment 9"})},
        {"moved occurrence splits where the series made it", series("2025-01-15"), "2025-03-20", "2025-01-15", true,
            "2025-02-15", "2025-03-15", 5, -1, plus(splitOps, {"update adjustment 9"})},
        {"new start after the last kept date", series("2025-01-15"), "2025-03-15", "2025-02-16", true, "2025-02-15",
            "2025-02-16", 5, -1, plus(splitOps, {"update adjustment 9"})},
        {"shifted occurrence", weekend, "2024-09-02", "2024-06-01", true, "2024-08-01", "2024-09-01", -1, -1,
            plus(splitOps, {"update adjustment 8", "update adjustment 9"})},
        {"first occurrence updates the whole series", series("2025-01-15"), "2025-01-15", "2025-01-15", false, nullptr,
            nullptr, 5, 5, {"update transaction 5"}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        LocalStorePtr s = storeWith(r.stored);
        Budget& b = *s->budget;
        // Adjustment 8 leaves 2025-02-15 in place, and adjustment 9 moves 2025-03-15 to
        // 2025-03-20. Each row checks which series owns them after the edit, where -1 is the new
        // series. In the weekend row both 2025 dates lie after the September split, so both move
        // to -1.
        b.transaction_adjustments = {
            adjustment(8, "2025-02-15", "2025-02-15"), adjustment(9, "2025-03-15", "2025-03-20")};
        Transaction e = r.stored;
        e.amount = -950;
        // When the form keeps the stored start, the new series begins where the series generated
        // the split occurrence. Picking the moved 2025-03-20 or the shifted 2024-09-02 splits at
        // 2025-03-15 or 2024-09-01. A later form start, 2025-02-16, is used as given.
        e.start_date = d(r.newStart);
        EditResult res = updateTransaction(*s, 5, e, true, d(r.occurrence), true);
        ASSERT_TRUE(res.ok) << res.error;
        EXPECT_EQ(journalSummary(*s), r.journal);
        EXPECT_EQ(b.transaction_adjustments[0].transaction_id, r.owner8);
        EXPECT_EQ(b.transaction_adjustments[1].transaction_id, r.owner9);
        if (!r.split) {
            EXPECT_EQ(res.id, 5);
            EXPECT_EQ(b.transactions.size(), 1u);
            EXPECT_EQ(b.transactions[0].amount, -950);
            continue;
        }
        EXPECT_EQ(res.id, -1);
        ASSERT_EQ(b.transactions.size(), 2u);
        Transaction old = r.stored;
        old.id = 5;
        old.has_end_date = true;
        // The old series is otherwise unchanged; it gains an end date at its last kept occurrence.
        old.end_date = d(r.oldEnd);
        EXPECT_EQ(transactionToJson(b.transactions[0]), transactionToJson(old));
        Transaction fresh = e;
        fresh.id = -1;
        // The new series carries the form's fields, id -1 and the start the row expects.
        fresh.start_date = d(r.start);
        EXPECT_EQ(transactionToJson(b.transactions[1]), transactionToJson(fresh));
    }
}

TEST(TransactionEdits, DeleteCopyAndDemoData)
{
    // Adding then deleting with no sync in between leaves an empty journal.
    LocalStorePtr s = newLocalStore("");
    int64_t id = addTransaction(*s, series("2025-01-15")).id;
    // Marking an occurrence paid adds an adjustment. Deleting the series removes it with the
    // series, and because nothing was synced no journal entries remain.
    setOccurrencePaid(*s, id, d("2025-02-15"), true, 0);
    EXPECT_TRUE(deleteTransaction(*s, id));
    // A second delete finds nothing and returns false.
    EXPECT_FALSE(deleteTransaction(*s, id));
    EXPECT_EQ(journalSummary(*s), Lines{});
    EXPECT_TRUE(s->budget->transactions.empty() && s->budget->transaction_adjustments.empty());

    s = storeWith(series("2025-01-15"));
    Budget& b = *s->budget;
    b.transaction_adjustments = {adjustment(8, "2025-02-15", "2025-02-16"), adjustment(9, "2025-03-15", "2025-03-15")};
    b.transaction_adjustments[1].transaction_id = 6;
    b.transactions[0].is_demo = true;
    // Copying an id the store does not hold returns 0 and adds nothing.
    EXPECT_EQ(copyTransactionTo(*s, 99, {}, false), 0);
    // A copy takes every field but id and is_demo; with the flag true, the given date replaces the
    // start.
    int64_t copy = copyTransactionTo(*s, 5, {}, false);
    int64_t moved = copyTransactionTo(*s, 5, d("2025-04-01"), true);
    Transaction want = b.transactions[0];
    want.is_demo = false;
    want.id = copy;
    EXPECT_EQ(transactionToJson(b.transactions[1]), transactionToJson(want));
    want.id = moved;
    want.start_date = d("2025-04-01");
    EXPECT_EQ(transactionToJson(b.transactions[2]), transactionToJson(want));

    EXPECT_TRUE(hasDemoData(*s));
    b.running_total_adjustments = {{20, 0, d("2025-01-01"), 5, true}, {21, 0, d("2025-01-02"), 5, false}};
    b.transaction_adjustments[1].is_demo = true;
    // Removes demo transaction 5 with its adjustment 8, the demo adjustment 9 of transaction 6,
    // and anchor 20. The two copies and anchor 21 remain, and the journal lists the deletes in
    // that order.
    removeDemoData(*s);
    EXPECT_FALSE(hasDemoData(*s));
    EXPECT_EQ(b.transactions.size(), 2u);
    EXPECT_TRUE(b.transaction_adjustments.empty());
    EXPECT_EQ(b.running_total_adjustments.size(), 1u);
    EXPECT_EQ(journalSummary(*s),
        (Lines{"create transaction -1", "create transaction -2", "delete adjustment 8", "delete transaction 5",
            "delete adjustment 9", "delete anchor 20"}));
}

// Splitting a series at any occurrence must neither lose nor repeat one: the
// two series together give the dates the single series gave.
TEST(TransactionEdits, SplitKeepsEveryOccurrence)
{
    struct Row {
        const char* rule;
        const char* start;
        bool business;
        bool early;
    };
    const Row rows[] = {
        {"nth_1_months", "2025-01-31", false, false},
        {"nth_2_weeks", "2025-01-04", true, false},
        {"dom_last_every", "2025-01-31", true, true},
        {"specific_5_friday_every", "2025-01-03", false, false},
        {"dom_1_every", "2024-06-01", true, false},
    };
    for (const Row& r : rows) {
        Transaction o = series(r.start, r.rule);
        o.pay_on_business_day = r.business;
        o.pay_early = r.early;
        // Five days before the start to 400 days after gives every rule more than five occurrences
        // to split at.
        const Date from = subDays(o.start_date, 5), to = addDays(o.start_date, 400);
        LocalStorePtr whole = storeWith(o);
        std::vector<Date> expected;
        for (const Occurrence& occ : occurrencesInRange(*whole->budget, whole->budget->transactions[0], from, to))
            expected.push_back(occ.date);
        ASSERT_GT(expected.size(), 5u);
        for (size_t k = 1; k < 5; ++k) {
            SCOPED_TRACE(std::string(r.rule) + " split at " + formatIso(expected[k]));
            LocalStorePtr s = storeWith(o);
            // The form is the stored record unchanged, so the new series starts at the split
            // occurrence itself.
            EditResult res = updateTransaction(*s, 5, o, true, expected[k], true);
            ASSERT_TRUE(res.ok) << res.error;
            const Budget& b = *s->budget;
            ASSERT_EQ(b.transactions.size(), 2u);
            std::vector<Date> got;
            for (const Transaction& t : b.transactions)
                for (const Occurrence& occ : occurrencesInRange(b, t, from, to)) {
                    // Each date before the split must come from the old series (id 5), and each
                    // later date from the new one.
                    EXPECT_EQ(dateLess(occ.date, expected[k]), t.id == 5) << formatIso(occ.date);
                    got.push_back(occ.date);
                }
            // The two series' dates are gathered one series after the other, so they are sorted
            // before comparing with the single series' list.
            std::sort(got.begin(), got.end(), dateLess);
            EXPECT_EQ(got, expected);
        }
    }
}
