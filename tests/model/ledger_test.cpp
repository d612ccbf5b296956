/*
 * Exercises ledger, balance and catalogue functions on small hand-built budgets whose expected
 * figures can be worked out by hand. Most tests build two accounts, A with id 1 and B with id 2,
 * add one-off or recurring transactions and anchors, and check day rows, ledger totals or
 * summaries against exact values. They cover how a transfer reads from each scope and how anchors
 * override a day's end. They also cover where cent rounding happens, the month grid's Sunday-based
 * layout, account ordering and category colour lookup.
 */
#include "model/ledger.h"
#include "model/ledger_internal.h"

#include "ledger_fixtures.h"
#include "model/balances.h"
#include "model/balances_internal.h"
#include "model/builtins.h"
#include "model/projection.h"

#include <gtest/gtest.h>

using namespace qm;
using namespace qm::testing;

namespace {

// This has no transactions, anchors or user settings, so each test adds only what it needs.
Budget twoAccounts()
{
    Budget b;
    b.accounts = {account(1, "A"), account(2, "B")};
    return b;
}

// A -50 transfer from A to B is an expense of 50 for A and income of 50 for B. For scope 0, or an
// unknown id, the entry keeps its -50 amount but has a signedAmount of 0, so the day shows neither
// income nor expense.
TEST(Ledger, TransferSeenFromEachScope)
{
    Budget b = twoAccounts();
    b.transactions = {oneOff(1, "2024-03-10", -50, "A", "B")};
    struct Case {
        int64_t scope;
        double amount, signedAmount, income, expense;
    } cases[] = {
        {1, -50, -50, 0, 50}, {2, 50, 50, 50, 0}, {0, -50, 0, 0, 0},
        {77, -50, 0, 0, 0},  // no such account: all accounts
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scope);
        // The reference date is the day itself, so isReference is set.
        DayRow day = dayLedger(b, iso("2024-03-10"), c.scope, iso("2024-03-10"));
        ASSERT_EQ(day.entries.size(), 1u);
        const LedgerEntry& e = day.entries[0];
        EXPECT_EQ(e.amount, c.amount);
        EXPECT_EQ(e.baseAmount, c.amount);
        EXPECT_EQ(e.signedAmount, c.signedAmount);
        EXPECT_EQ(day.income, c.income);
        EXPECT_EQ(day.expense, c.expense);
        EXPECT_EQ(day.endBalance - day.startBalance, c.income - c.expense);
        EXPECT_TRUE(day.isReference);
    }
    // An id matching no account is reported as scope 0.
    EXPECT_EQ(accountLedger(b, iso("2024-03-01"), iso("2024-03-31"), 77, iso("2024-03-01")).accountId, 0);
}

// On 05-02 the computed balance is 100 - 30 = 70, but A's anchor sets the end to 500. The 05-03
// day then starts from 500 and ends at 505. On 05-04 there are no entries, so the computed balance
// stays 505 while the anchors override the end.
TEST(Ledger, AnchorAppliesAtTheEndOfItsDay)
{
    Budget b = twoAccounts();
    b.transactions = {
        oneOff(1, "2024-05-02", 100, "A"), oneOff(2, "2024-05-02", -30, "A"), oneOff(3, "2024-05-03", 5, "A")};
    b.running_total_adjustments = {anchor(1, 1, "2024-05-02", 500), anchor(2, 1, "2024-05-04", 7),
        anchor(3, 1, "2024-05-04", 9), anchor(4, 0, "2024-05-03", 1e6)};
    Ledger l = accountLedger(b, iso("2024-05-01"), iso("2024-05-04"), 1, iso("2024-05-03"));
    ASSERT_EQ(l.days.size(), 4u);
    const DayRow& d2 = l.days[1];
    EXPECT_TRUE(d2.anchored);
    EXPECT_EQ(d2.income, 100);
    EXPECT_EQ(d2.expense, 30);
    EXPECT_EQ(d2.computedBalance, 70);
    EXPECT_EQ(d2.endBalance, 500);
    EXPECT_EQ(d2.balance, 500);
    EXPECT_EQ(l.days[2].startBalance, 500);
    EXPECT_EQ(l.days[2].endBalance, 505);
    EXPECT_FALSE(l.days[2].anchored);  // the all-accounts anchor is not A's
    EXPECT_EQ(l.totalIncome, 105);
    EXPECT_EQ(l.totalExpense, 30);
    EXPECT_EQ(l.net, 75);
    // Two anchors on one day: the later in the list holds, in the ledger and
    // in balanceAt alike.
    EXPECT_EQ(l.days[3].endBalance, 9);
    EXPECT_EQ(l.days[3].computedBalance, 505);
    EXPECT_EQ(balanceAt(b, iso("2024-05-04"), 1), 9);
}

// A daily 0.004 leaves an unrounded running balance of 0.004, 0.008 and 0.012. Each day's stored
// start, end and income are rounded to cents, giving ends of 0, 0.01 and 0.01. The rounding does
// not feed back into the running total.
TEST(Ledger, RoundsStoredFiguresButCarriesTheRunningBalance)
{
    Budget b = twoAccounts();
    b.transactions = {series(1, "2024-01-01", "nth_1_days", 0.004, "A")};
    Ledger l = accountLedger(b, iso("2024-01-01"), iso("2024-01-03"), 1, iso("2024-01-01"));
    ASSERT_EQ(l.days.size(), 3u);
    double ends[] = {0, 0.01, 0.01};
    double starts[] = {0, 0, 0.01};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(l.days[i].income, 0);
        EXPECT_EQ(l.days[i].endBalance, ends[i]);
        EXPECT_EQ(l.days[i].startBalance, starts[i]);
    }
    EXPECT_EQ(l.totalIncome, 0.01);  // 0.012, not the sum of the rounded days
    EXPECT_EQ(l.net, 0.01);
    // The opening balance for 01-03 is the unrounded 0.008 through 01-02, rounded to 0.01.
    EXPECT_EQ(accountLedger(b, iso("2024-01-03"), iso("2024-01-03"), 1, iso("2024-01-01")).openingBalance, 0.01);
}

TEST(Ledger, EmptyRangeKeepsTheOpeningBalance)
{
    Budget b = twoAccounts();
    b.transactions = {oneOff(1, "2024-01-05", 42.5, "A"), oneOff(2, "2024-01-12", -8, "A")};
    // from lies after to, so there are no day rows. The opening balance still counts everything
    // through 01-10: the 42.5 but not the 01-12 entry.
    Ledger l = accountLedger(b, iso("2024-01-11"), iso("2024-01-10"), 1, iso("2024-01-11"));
    EXPECT_TRUE(l.days.empty());
    EXPECT_EQ(l.openingBalance, 42.5);
    EXPECT_EQ(l.totalIncome, 0);
    EXPECT_EQ(l.totalExpense, 0);
    BalanceSummary s = balanceSummary(b, iso("2024-01-11"), iso("2024-01-10"), 1, iso("2024-01-11"));
    EXPECT_EQ(s.opening, 42.5);
    EXPECT_EQ(s.closing, 42.5);
    // With no days, lowest, highest and average are 0, not the opening balance. No spent share is
    // given.
    EXPECT_EQ(s.lowest, 0);
    EXPECT_EQ(s.highest, 0);
    EXPECT_EQ(s.average, 0);
    EXPECT_FALSE(s.hasSpentShare);
    EXPECT_TRUE(balanceSeries(b, iso("2024-01-11"), iso("2024-01-10"), 1).empty());
}

TEST(Ledger, BalanceSummaryFigures)
{
    Budget b = twoAccounts();
    b.transactions = {
        oneOff(1, "2024-06-01", 1000, "A"), oneOff(2, "2024-06-03", -100, "A"), oneOff(3, "2024-06-20", -200, "A")};
    // The end-of-day balances are 1000 on 06-01 and 06-02, 900 from 06-03 to 06-19 and 700 from
    // 06-20 to 06-30. The reference, 06-10, lies inside both the month and the range.
    BalanceSummary s = balanceSummary(b, iso("2024-06-01"), iso("2024-06-30"), 1, iso("2024-06-10"));
    EXPECT_EQ(s.opening, 0);
    EXPECT_EQ(s.closing, 700);
    EXPECT_EQ(s.lowest, 700);
    EXPECT_EQ(s.highest, 1000);
    EXPECT_EQ(s.average, 833.33);  // (1000 * 2 + 900 * 17 + 700 * 11) / 30 = 833.333...
    EXPECT_EQ(s.income, 1000);
    EXPECT_EQ(s.expense, 300);
    EXPECT_EQ(s.net, 700);
    // The to-date figures stop at the reference, so only the 100 expense of 06-03 counts.
    EXPECT_EQ(s.incomeToDate, 1000);
    EXPECT_EQ(s.expenseToDate, 100);
    EXPECT_TRUE(s.hasSpentShare);
    // The spent share is the expense to date over the range's expense, 100 / 300, kept to four
    // decimals.
    EXPECT_EQ(s.spentShare, 0.3333);
    EXPECT_TRUE(s.hasCurrent);
    EXPECT_EQ(s.current, 900);

    // The reference date in another month, or after the range, gives no current balance.
    for (const char* ref : {"2024-07-01", "2024-05-31"})
        EXPECT_FALSE(balanceSummary(b, iso("2024-06-01"), iso("2024-06-30"), 1, iso(ref)).hasCurrent) << ref;
    // Here the reference, 06-20, lies after the range's end, 06-15.
    EXPECT_FALSE(balanceSummary(b, iso("2024-06-01"), iso("2024-06-15"), 1, iso("2024-06-20")).hasCurrent);

    // This gives one point per day with both ends included, each the balance at the end of its
    // day.
    std::vector<BalancePoint> points = balanceSeries(b, iso("2024-06-02"), iso("2024-06-04"), 1);
    ASSERT_EQ(points.size(), 3u);
    EXPECT_EQ(points[0].date, iso("2024-06-02"));
    EXPECT_EQ(points[0].balance, 1000);
    EXPECT_EQ(points[2].balance, 900);
}

TEST(Ledger, SpentShareRoundsHalvesAwayFromZero)
{
    Budget b = twoAccounts();
    // 1 of 8 is 0.125, 1 of 32 is 0.03125 (a tie at four decimals), 2 of 3 is 0.66666...
    struct Case {
        double first, rest, share;
    } cases[] = {{-1, -7, 0.125}, {-1, -31, 0.0313}, {-2, -1, 0.6667}, {-0.01, -199.99, 0.0001}};
    for (const Case& c : cases) {
        b.transactions = {oneOff(1, "2024-06-01", c.first, "A"), oneOff(2, "2024-06-20", c.rest, "A")};
        BalanceSummary s = balanceSummary(b, iso("2024-06-01"), iso("2024-06-30"), 1, iso("2024-06-01"));
        EXPECT_EQ(s.spentShare, c.share) << c.first << " " << c.rest;
    }
}

TEST(MonthGrid, StartsOnSundayWithFiveOrSixWeeks)
{
    struct Case {
        int year, month;
        const char* start;
        int weeks;
    } cases[] = {
        {2026, 2, "2026-02-01", 5},  // 28 days from a Sunday: never 4 weeks
        {2026, 8, "2026-07-26", 6},  // 6 + 31 = 37
        {2026, 5, "2026-04-26", 6},  // Friday start: 5 + 31 = 36
        {2025, 3, "2025-02-23", 6},  // Saturday start, 31 days
        {2024, 2, "2024-01-28", 5},
        {2021, 1, "2020-12-27", 6},
    };
    for (const Case& c : cases) {
        // The grid starts on the Sunday on or before the 1st. Weeks cover the leading days plus
        // the month's days, and never fewer than five. For 2024-02 that is 4 + 29 = 33 days, so
        // five weeks.
        MonthGrid g = monthGrid(c.year, c.month);
        EXPECT_EQ(formatIso(g.start), c.start) << c.year << "-" << c.month;
        EXPECT_EQ(g.weeks, c.weeks) << c.year << "-" << c.month;
    }
}

TEST(MonthGrid, MonthLedgerMarksTheMonthsDays)
{
    Budget b = twoAccounts();
    // A daily series running from before the grid gives every one of the 42 grid days exactly one
    // entry, including days outside August.
    b.transactions = {series(1, "2026-01-01", "nth_1_days", -1, "A")};
    auto weeks = monthLedger(b, 2026, 8, 1, iso("2026-08-15"));
    ASSERT_EQ(weeks.size(), 6u);
    int inMonth = 0, reference = 0;
    for (const auto& week : weeks) {
        ASSERT_EQ(week.size(), 7u);
        // weekday numbers Sunday as 6.
        EXPECT_EQ(weekday(week[0].date), 6);  // Sunday
        for (const DayRow& d : week) {
            EXPECT_EQ(d.inMonth, d.date.month == 8);
            inMonth += d.inMonth;
            reference += d.isReference;
            EXPECT_EQ(d.entries.size(), 1u);
        }
    }
    EXPECT_EQ(inMonth, 31);
    EXPECT_EQ(reference, 1);
    EXPECT_EQ(weeks[0][0].date, iso("2026-07-26"));
    // weeks[0][5] is Friday 07-31 and weeks[0][6] is Saturday 08-01.
    EXPECT_FALSE(weeks[0][5].inMonth);
    EXPECT_TRUE(weeks[0][6].inMonth);
    EXPECT_EQ(weeks[5][6].date, iso("2026-09-05"));
}

TEST(Accounts, OrderedByPositionThenName)
{
    Budget b;
    b.accounts = {
        account(1, "Two", 2), account(2, "None", -1), account(3, "Zero", 0), account(4, "B", 1), account(5, "A", 1)};
    b.user.default_account_id = 4;
    b.transactions = {oneOff(1, "2024-03-01", 10.25, "B"), oneOff(2, "2024-03-20", 5, "B")};
    b.running_total_adjustments = {anchor(1, 3, "2024-01-01", 12)};
    // Ascending position comes first, then name for ties, so A precedes B at position 1. The -1
    // position sorts after all the others.
    std::vector<std::string> want = {"Zero", "A", "B", "Two", "None"};
    std::vector<Account> ordered = accountsInOrder(b);
    std::vector<AccountSummary> summaries = accountSummaries(b, iso("2024-03-10"));
    ASSERT_EQ(ordered.size(), want.size());
    ASSERT_EQ(summaries.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(ordered[i].name, want[i]);
        EXPECT_EQ(summaries[i].account.name, want[i]);
    }
    const AccountSummary& bSummary = summaries[2];
    // On 03-10, B's balance includes only the 10.25. Its month end adds the 5 on 03-20.
    EXPECT_EQ(bSummary.balance, 10.25);
    EXPECT_EQ(bSummary.monthEnd, 15.25);
    EXPECT_TRUE(bSummary.isDefault);
    EXPECT_TRUE(bSummary.noAnchor);
    EXPECT_FALSE(summaries[0].noAnchor);
    // Zero has no transactions, so its balance comes only from its anchor of 12 on 01-01.
    EXPECT_EQ(summaries[0].balance, 12);
    EXPECT_FALSE(summaries[0].isDefault);
}

TEST(Categories, ColourIndexFoldsCaseAndMatchesTheNameColour)
{
    Budget b;
    Category groceries{3, "Groceries", "", false, 0};
    Category mine{7, "Mine", "", true, 0};
    Category painted{8, "Painted", "#123456", false, 0};
    Category shadow{9, "PAINTED", "#abcdef", false, 0};
    b.categories = {groceries, mine, painted, shadow};
    CategoryIndex index = categoryIndex(b);
    // Painted and PAINTED fold to one key, which leaves three entries.
    EXPECT_EQ(index.size(), 3u);
    EXPECT_EQ(categoryColor(index, "groceries"), "#ad7b3d");
    EXPECT_EQ(categoryColor(index, "MINE"), categoryNameColor(b, "Mine"));
    EXPECT_EQ(categoryColor(index, "Mine"), defaultCategoryColor("Mine", 7));
    EXPECT_EQ(categoryColor(index, "painted"), "#abcdef");  // the later one wins
    // A name that is not in the index gives an empty colour.
    EXPECT_EQ(categoryColor(index, "Unknown"), "");

    b.accounts = {account(1, "A")};
    // The first transaction names its category in lower case. The second names a category that
    // does not exist.
    b.transactions = {oneOff(1, "2024-01-01", -5, "A", "", "mine"), oneOff(2, "2024-01-01", -5, "A", "", "Nope")};
    const BudgetProjection p = projectBudget(b);
    DayRow d = dayLedger(p, iso("2024-01-01"), 0, iso("2024-01-01"));
    ASSERT_EQ(d.entries.size(), 2u);
    EXPECT_EQ(projectedColor(p, *d.entries[0].transaction), categoryNameColor(b, "Mine"));  // hidden ones count too
    EXPECT_EQ(projectedColor(p, *d.entries[1].transaction), "");
    // Both entries count toward expense, whatever their category.
    EXPECT_EQ(d.expense, 10);
}

TEST(Ledger, EntriesCarryTheOccurrence)
{
    Budget b = twoAccounts();
    // The monthly series moves 20 from B to A from 01-15. Adjustment 9 keeps the 02-15 date and
    // sets that occurrence's amount to -25 and its paid flag.
    b.transactions = {series(1, "2024-01-15", "nth_1_months", -20, "B", "A"), oneOff(2, "2024-02-15", 3, "A")};
    b.transaction_adjustments = {adjustment(9, 1, "2024-02-15", "2024-02-15", true, -25, true)};
    DayRow d = dayLedger(b, iso("2024-02-15"), 1, iso("2024-01-01"));
    ASSERT_EQ(d.entries.size(), 2u);
    const LedgerEntry& e = d.entries[0];  // list order within a day
    EXPECT_EQ(e.transaction->id, 1);
    EXPECT_EQ(e.adjustmentId, 9);
    EXPECT_TRUE(e.isPaid);
    EXPECT_EQ(e.amount, 25);  // A receives the transfer
    // baseAmount keeps the series amount, seen from A, without the adjustment.
    EXPECT_EQ(e.baseAmount, 20);
    EXPECT_EQ(e.signedAmount, 25);
    EXPECT_EQ(d.entries[1].transaction->id, 2);
    // Income is the adjusted 25 plus the 3 one-off. The start balance of 20 is January's transfer.
    EXPECT_EQ(d.income, 28);
    EXPECT_EQ(d.startBalance, 20);
    // The reference date is 01-01, not the day shown.
    EXPECT_FALSE(d.isReference);
}

}  // namespace
