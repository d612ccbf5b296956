/*
 * Tests the search, report, ledger and recurring-row functions against small budgets built with
 * the shared ledger fixtures. The search tests check filtering and the nearest-first order around
 * a reference date. They also check that each hit reproduces its occurrence as seen from the
 * searched account, and that compact dates read back unchanged. The report tests check balance
 * rows, anchor placement, dates that are no calendar day, group totals, counts of recurring
 * occurrences still left, and the name order of categories. Each test builds its own Budget,
 * except the first two search tests, which share searchBudget.
 */
#include "model/reports.h"
#include "model/reports_internal.h"

#include "ledger_fixtures.h"
#include "model/balances.h"
#include "model/ledger.h"
#include "model/ledger_internal.h"
#include "model/occurrences.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <tuple>

using namespace qm;
using namespace qm::testing;

namespace {

// Transaction 4 is a weekly transfer from Checking to Savings starting 2024-03-01, so a
// 03-01..03-15 search meets it three times (01, 08, 15). The adjustment gives its 03-08 occurrence
// the amount -150 and a paid mark. Only Groceries is a known category, and transaction 5 has none.
Budget searchBudget()
{
    Budget b;
    b.accounts = {account(1, "Checking"), account(2, "Savings")};
    b.categories = {Category{1, "Groceries", "", false, 0}};
    b.transactions = {
        oneOff(1, "2024-03-10", -80, "Checking", "", "Groceries"),
        oneOff(2, "2024-03-12", -12, "Checking", "", "Dining"),
        oneOff(3, "2024-03-08", -5, "Savings", "", "Other"),
        series(4, "2024-03-01", "nth_1_weeks", -100, "Checking", "Savings"),
        oneOff(5, "2024-03-10", 900, "Checking", "", ""),
    };
    b.transactions[0].description = "Weekly SHOP";
    b.transactions[1].description = "Lunch";
    b.transactions[2].description = "Groceries at the shop";
    b.transactions[3].description = "To savings";
    b.transactions[4].description = "Salary";
    b.transaction_adjustments = {adjustment(1, 4, "2024-03-08", "2024-03-08", true, -150, true)};
    return b;
}

// Keeps hit order, so comparing against a wanted list checks the ordering as well as membership.
std::vector<int64_t> ids(const SearchHits& hits)
{
    std::vector<int64_t> out;
    for (const SearchHit& h : hits)
        out.push_back(h.transaction->id);
    return out;
}

TEST(Search, TextScopeAndFilters)
{
    const Budget b = searchBudget();
    SearchFilter base;
    base.from = iso("2024-03-01");
    base.to = iso("2024-03-15");
    // With reference day 03-10 the unfiltered order is 03-10 (1, 5), 03-08 (3, 4), 03-12 (2),
    // 03-15 (4), 03-01 (4). Every want list is that order with rows removed. For example, min -12
    // keeps 900, -5 and -12 (ids 5, 3, 2), and max -100 keeps the three transfer occurrences
    // (-100, -150, -100). A one-character text after trimming filters nothing, and an account id
    // no account has searches every account.
    struct Case {
        const char* name;
        void (*set)(SearchFilter&);
        std::vector<int64_t> want;
    } cases[] = {
        {"no filter", [](SearchFilter&) {}, {1, 5, 3, 4, 2, 4, 4}},
        {"one letter", [](SearchFilter& f) { f.text = "  x \t"; }, {1, 5, 3, 4, 2, 4, 4}},
        {"capitals in any case", [](SearchFilter& f) { f.text = " SHOP "; }, {1, 3}},
        {"category text", [](SearchFilter& f) { f.text = "gRoCeRiEs"; }, {1, 3}},
        {"account names not searched", [](SearchFilter& f) { f.text = "checking"; }, {}},
        {"exact category", [](SearchFilter& f) { f.category = "Groceries"; }, {1}},
        {"category case matters", [](SearchFilter& f) { f.category = "groceries"; }, {}},
        {"account scope", [](SearchFilter& f) { f.accountId = 2; }, {3, 4, 4, 4}},
        {"unknown account is all", [](SearchFilter& f) { f.accountId = 99; }, {1, 5, 3, 4, 2, 4, 4}},
        {"min", [](SearchFilter& f) { f.hasMin = true, f.minAmount = -12; }, {5, 3, 2}},
        {"max", [](SearchFilter& f) { f.hasMax = true, f.maxAmount = -100; }, {4, 4, 4}},
        {"paid", [](SearchFilter& f) { f.paid = SearchFilter::Paid::paidOnly; }, {4}},
        {"unpaid", [](SearchFilter& f) { f.paid = SearchFilter::Paid::unpaidOnly; }, {1, 5, 3, 2, 4, 4}},
        {"changed", [](SearchFilter& f) { f.changed = SearchFilter::Changed::changedOnly; }, {4}},
        {"changed on the receiving side",
            [](SearchFilter& f) { f.changed = SearchFilter::Changed::changedOnly, f.accountId = 2; }, {4}},
        {"unchanged", [](SearchFilter& f) { f.changed = SearchFilter::Changed::unchangedOnly; }, {1, 5, 3, 2, 4, 4}},
        {"received transfers flip sign", [](SearchFilter& f) { f.accountId = 2, f.hasMin = true; }, {4, 4, 4}},
    };
    // Each case starts from a fresh copy of base, so one case's settings never carry into the
    // next.
    for (const Case& c : cases) {
        SearchFilter f = base;
        c.set(f);
        EXPECT_EQ(ids(searchOccurrences(b, f, iso("2024-03-10"))), c.want) << c.name;
    }
}

TEST(Search, NearestFirstThenEarlier)
{
    const Budget b = searchBudget();
    SearchFilter f;
    f.from = iso("2024-03-01");
    f.to = iso("2024-03-15");
    SearchHits hits = searchOccurrences(b, f, iso("2024-03-10"));
    std::vector<std::string> dates;
    for (const SearchHit& h : hits)
        dates.push_back(formatIso(h.date));
    // Two hits on the reference date keep list order; 8th before 12th.
    std::vector<std::string> want = {
        "2024-03-10", "2024-03-10", "2024-03-08", "2024-03-08", "2024-03-12", "2024-03-15", "2024-03-01"};
    EXPECT_EQ(dates, want);
    // Index 3 is transaction 4 on 03-08, the second hit of that day. amount is the adjusted -150,
    // while baseAmount stays at the series' -100.
    const SearchHit moved = hits[3];
    EXPECT_EQ(moved.adjustmentId(), 1);
    EXPECT_TRUE(moved.isPaid());
    EXPECT_EQ(moved.amount, -150);
    EXPECT_EQ(moved.baseAmount(), -100);
    // Groceries has an empty stored colour yet still yields one, while uncategorised transaction 5
    // gives an empty colour.
    EXPECT_EQ(hits[0].color(), "#ad7b3d");
    EXPECT_EQ(hits[1].color(), "");

    // Scoped to Savings there are four hits: 03-08 (3 and the moved transfer), 03-15 and 03-01.
    // Index 1 is the moved transfer, seen from the receiving side as +150 with base +100.
    f.accountId = 2;
    hits = searchOccurrences(b, f, iso("2024-03-10"));
    ASSERT_EQ(hits.size(), 4u);
    EXPECT_EQ(hits[1].amount, 150);
    EXPECT_EQ(hits[1].baseAmount(), 100);
}

// Every hit gives what its occurrence shows (day, amount, the adjustment's
// id and paid mark, the category's colour), seen from the account searched,
// however the hits were ordered: days counted over a short range, sorted
// over a long one, and records that date something on no real day.
TEST(Search, HitsGiveWhatTheirOccurrencesShow)
{
    // Four series and one-offs, all ending 2024-06-30, give well over ten occurrences in range.
    // Transaction 4 is a fortnightly transfer A to B, so scoping to B still finds it. The category
    // texts include a lowercase and an unknown name, so colour lookup is exercised on non-matches.
    Budget b;
    b.accounts = {account(1, "A"), account(2, "B")};
    b.categories = {Category{1, "Rent", "#123456", false, 0}, Category{2, "Food", "", false, 0}};
    b.transactions = {series(1, "2024-01-03", "nth_1_weeks", -20, "A"),
        series(2, "2024-01-31", "nth_1_months", -700, "A"), oneOff(3, "2024-02-14", 55.5, "A"),
        series(4, "2024-01-01", "nth_2_weeks", -100, "A", "B")};
    b.transactions[0].category = "food";
    b.transactions[1].category = "Rent";
    b.transactions[3].category = "Nothing known";
    for (Transaction& t : b.transactions) {
        t.has_end_date = true;
        t.end_date = iso("2024-06-30");
    }
    b.transaction_adjustments = {
        adjustment(7, 1, "2024-01-10", "2024-01-12", true, -25, true),
        adjustment(8, 1, "2024-01-17", "2024-01-17", false, 0, true),
        adjustment(9, 1, "2024-01-24", "2024-01-24", false, 0, false, true),
        adjustment(10, 2, "2024-02-29", "2024-03-02", true, -650),
        adjustment(11, 4, "2024-01-15", "2024-01-16", true, -80, true),
    };
    const CategoryIndex colors = categoryIndex(b);
    auto key = [](int64_t id, Date d, double amount, double base, int64_t adjustmentId, bool paid,
                   std::string_view color) {
        // All compared fields are packed into one line per occurrence, so a mismatch prints
        // exactly which field differs. The colour is written with a length because a string_view
        // need not end in a null.
        char line[160];
        std::snprintf(line, sizeof line, "%lld %s %g %g %lld %d %.*s", (long long)id, formatIso(d).c_str(), amount,
            base, (long long)adjustmentId, int(paid), int(color.size()), color.data());
        return std::string(line);
    };
    // The odd round moves the one-off to 2024-02-30, a day the calendar lacks, to check such
    // records are searched like the rest.
    for (bool odd : {false, true}) {
        Budget searched = b;
        if (odd)
            searched.transactions[2].start_date = Date{2024, 2, 30};
        // Account 0 searches everything and 2 is B. The two ranges give a short 2024 window and a
        // window of centuries.
        for (int64_t accountId : {0, 2})
            for (const char* from : {"2024-01-01", "1900-01-01"}) {
                SCOPED_TRACE(std::string(odd ? "odd " : "") + from + " account " + std::to_string(accountId));
                SearchFilter f;
                f.accountId = accountId;
                f.from = iso(from);
                f.to = iso(std::string(from) == "1900-01-01" ? "2400-01-01" : "2024-06-30");
                std::vector<std::string> want, got;
                // The expected set is built independently from occurrencesInRange and the scope's
                // display sign, using the plan amount for the base. Transactions touching neither
                // side of B are skipped when scoped; this relies on id 2 being B.
                const AccountScope scope = resolveScope(searched, accountId);
                for (const Transaction& t : searched.transactions) {
                    if (accountId != 0 && t.account != "B" && t.transfer_to_account != "B")
                        continue;
                    const double sign = scope.displaySign(t);
                    for (const Occurrence& o : occurrencesInRange(searched, t, f.from, f.to))
                        want.push_back(key(t.id, o.date, sign * o.amount, sign * t.amount, o.adjustment_id, o.is_paid,
                            categoryColor(colors, t.category)));
                }
                auto keyOf = [&](const SearchHit& h) {
                    return key(
                        h.transaction->id, h.date, h.amount, h.baseAmount(), h.adjustmentId(), h.isPaid(), h.color());
                };
                // The reference day only affects order, which is checked separately, so both lists
                // are sorted before comparison.
                const SearchHits hits = searchOccurrences(searched, f, iso("2024-03-01"));
                for (const SearchHit& h : hits)
                    got.push_back(keyOf(h));
                // Made all at once, as a sort by a column makes them, they read the same.
                std::vector<std::string> whole;
                // whole() must yield the same hits in the same order as iterating the hits
                // directly.
                for (const SearchHit& h : hits.whole())
                    whole.push_back(keyOf(h));
                EXPECT_EQ(whole, got);
                std::sort(want.begin(), want.end());
                std::sort(got.begin(), got.end());
                EXPECT_EQ(got, want);
                // Guards against a pass where both lists are empty.
                EXPECT_GT(got.size(), 10u);
            }
    }
}

// Each date, whether valid, impossible or beyond each field's limits, must read back from
// CompactDate with the same year, month and day.
TEST(Search, CompactDatesReadBackAsMade)
{
    // Real days, days of no calendar, and fields past what the bits hold,
    // which are kept aside; each twice, as a kept one is found again.
    const Date cases[] = {Date{}, Date{2024, 3, 1}, Date{1, 1, 1}, Date{9999, 12, 31}, Date{2024, 2, 30},
        Date{2024, 13, 1}, Date{2024, 4, 0}, Date{-1, 1, 1}, Date{524287, 31, 63}, Date{-524288, 0, 0},
        Date{524288, 1, 1}, Date{-524289, 1, 1}, Date{2024, 32, 1}, Date{2024, 1, 64}, Date{2024, -1, 5},
        Date{2024, 5, -1}, Date{INT32_MIN, INT32_MAX, INT32_MIN}};
    for (int round = 0; round < 2; ++round)
        for (const Date& d : cases) {
            const Date back = CompactDate(d);
            EXPECT_EQ(std::tie(back.year, back.month, back.day), std::tie(d.year, d.month, d.day))
                << d.year << "-" << d.month << "-" << d.day;
        }
    // A default SearchHit reads as date 0-0-0 with an empty colour.
    const Date blank = SearchHit().date;
    EXPECT_EQ(std::tie(blank.year, blank.month, blank.day), std::make_tuple(0, 0, 0));
    EXPECT_EQ(SearchHit().color(), "");
}

// One line per row: date, the source's description, then amount and running balance via %g.
std::vector<std::string> describe(const ReportRows& rows)
{
    std::vector<std::string> out;
    for (const ReportRow& r : rows) {
        const std::string_view description = rows.source(r).description();
        char line[160];
        std::snprintf(line, sizeof line, "%s %.*s %g %g", formatIso(r.date).c_str(), int(description.size()),
            description.data(), r.amount, r.runningBalance);
        out.push_back(line);
    }
    return out;
}

// The only transaction falls before the range, so both balance rows carry it. The starting row is
// dated the day before from and the closing row on to. The expected text shows 10 rather than
// 10.004, so the balance reaches the rows rounded.
TEST(Report, EmptyRangeHasOnlyTheBalanceRows)
{
    Budget b;
    b.accounts = {account(1, "A")};
    b.transactions = {oneOff(1, "2024-01-01", 10.004, "A")};
    ReportRows rows = reportRows(b, iso("2024-02-01"), iso("2024-02-29"), 1);
    EXPECT_EQ(describe(rows),
        (std::vector<std::string>{"2024-01-31 Starting Balance 0 10", "2024-02-29 Closing Balance 0 10"}));
    EXPECT_TRUE(rows.source(rows[0]).counted && rows.source(rows[0]).isBalanceRow);
    EXPECT_EQ(rows.source(rows[0]).rowOrder, 0);
    EXPECT_FALSE(rows.source(rows[1]).counted);
    EXPECT_EQ(rows.source(rows[1]).rowOrder, 2);
    // The starting row is counted yet nothing is grouped, so balance rows never form a group.
    EXPECT_TRUE(groupTotals(rows, false).empty());
}

// Scoped to A, T3's 20 is re-priced to 25 (70 + 25 = 95). A's anchor then sets the balance to 500
// after that day's transactions, and B's transfer of -40 arrives as +40, giving 540. T5 lives on B
// and the all-accounts anchor is ignored.
TEST(Report, AnchorsFollowTheirDaysTransactions)
{
    Budget b;
    b.accounts = {account(1, "A"), account(2, "B")};
    b.transactions = {oneOff(1, "2024-01-05", 100, "A"), oneOff(2, "2024-01-10", -30, "A", "", "Food"),
        oneOff(3, "2024-01-10", 20, "A"), oneOff(4, "2024-01-12", -40, "B", "A"), oneOff(5, "2024-01-12", 1, "B")};
    b.transaction_adjustments = {adjustment(1, 3, "2024-01-10", "2024-01-10", true, 25)};
    b.running_total_adjustments = {anchor(1, 1, "2024-01-10", 500), anchor(2, 0, "2024-01-11", 7)};
    ReportRows rows = reportRows(b, iso("2024-01-06"), iso("2024-01-31"), 1);
    EXPECT_EQ(describe(rows),
        (std::vector<std::string>{
            "2024-01-05 Starting Balance 0 100",
            "2024-01-10 T2 -30 70",
            "2024-01-10 T3 25 95",
            "2024-01-10 Balance Adjustment 0 500",
            "2024-01-12 T4 40 540",  // A receives B's transfer
            "2024-01-31 Closing Balance 0 540",
        }));
    // changed is true only for the re-priced row; the anchor row is neither counted nor changed.
    EXPECT_TRUE(rows.changed(rows[2]));
    EXPECT_EQ(rows.source(rows[2]).baseAmount, 20);
    EXPECT_FALSE(rows.changed(rows[1]));
    EXPECT_EQ(rows.source(rows[3]).anchorAmount, 500);
    EXPECT_FALSE(rows.source(rows[3]).counted);
    EXPECT_FALSE(rows.changed(rows[3]));
    EXPECT_EQ(rows.source(rows[4]).transferTo(), "A");
    EXPECT_EQ(rows.source(rows[4]).account(), "B");
    // The report closes where the ledger does.
    EXPECT_EQ(rows.back().runningBalance,
        balanceSummary(b, iso("2024-01-06"), iso("2024-01-31"), 1, iso("2024-01-06")).closing);

    // All accounts: no transfer rows, only the all-accounts anchor.
    rows = reportRows(b, iso("2024-01-06"), iso("2024-01-31"), 0);
    // With all accounts, the internal transfer T4 vanishes, and only the account-0 anchor applies,
    // resetting the balance to 7 on 01-11, after which T5 gives 8.
    EXPECT_EQ(describe(rows),
        (std::vector<std::string>{
            "2024-01-05 Starting Balance 0 100",
            "2024-01-10 T2 -30 70",
            "2024-01-10 T3 25 95",
            "2024-01-11 Balance Adjustment 0 7",
            "2024-01-12 T5 1 8",
            "2024-01-31 Closing Balance 0 8",
        }));

    // Food holds T2's 30 of expense. Uncategorized holds T3's adjusted 25 plus T5's 1 (26 income
    // over 2 rows). Balance and anchor rows are not counted. By account, A holds T2 and T3 and B
    // holds T5.
    GroupTotals byCategory = groupTotals(rows, false);
    ASSERT_EQ(byCategory.size(), 2u);
    EXPECT_EQ(byCategory[0].first, "Food");
    EXPECT_EQ(byCategory[0].second.expense, 30);
    EXPECT_EQ(byCategory[0].second.count, 1);
    EXPECT_EQ(byCategory[1].first, "Uncategorized");
    EXPECT_EQ(byCategory[1].second.income, 26);
    EXPECT_EQ(byCategory[1].second.count, 2);
    GroupTotals byAccount = groupTotals(rows, true);
    ASSERT_EQ(byAccount.size(), 2u);
    EXPECT_EQ(byAccount[0].first, "A");
    EXPECT_EQ(byAccount[0].second.count, 2);
    EXPECT_EQ(byAccount[1].first, "B");
}

// Records made in code may date something on no real calendar day; a row,
// a search hit and a ledger entry show the date its record holds, in the
// order of the day it stands for.
TEST(Report, RowsShowTheDatesTheirRecordsHold)
{
    // The 02-30 one-off sorts between 01-01 and 03-01. The 03-32 anchor sorts after April 1's
    // occurrence and resets the balance to 50. The February occurrence of T2, moved to 04-31 at
    // -15, follows it and comes before 05-01.
    Budget b;
    b.accounts = {account(1, "A")};
    b.transactions = {oneOff(1, "2024-01-05", 100, "A"), series(2, "2024-01-01", "nth_1_months", -10, "A")};
    b.transactions[0].start_date = Date{2024, 2, 30};
    b.transaction_adjustments = {adjustment(1, 2, "2024-02-01", "2024-02-01", true, -15)};
    b.transaction_adjustments[0].new_date = Date{2024, 4, 31};
    b.running_total_adjustments = {anchor(1, 1, "2024-03-20", 50)};
    b.running_total_adjustments[0].date = Date{2024, 3, 32};
    const ReportRows rows = reportRows(b, iso("2024-01-01"), iso("2024-05-31"), 1);
    EXPECT_EQ(describe(rows),
        (std::vector<std::string>{
            "2023-12-31 Starting Balance 0 0",
            "2024-01-01 T2 -10 -10",
            "2024-02-30 T1 100 90",
            "2024-03-01 T2 -10 80",
            "2024-04-01 T2 -10 70",
            "2024-03-32 Balance Adjustment 0 50",
            "2024-04-31 T2 -15 35",
            "2024-05-01 T2 -10 25",
            "2024-05-31 Closing Balance 0 25",
        }));
    SearchFilter filter;
    filter.from = iso("2024-01-01");
    filter.to = iso("2024-05-31");
    std::vector<std::string> hitDates;
    // With the reference on the first day, nearest-first ordering is plain date order, which must
    // match the report rows minus the balance and anchor rows.
    for (const SearchHit& hit : searchOccurrences(b, filter, iso("2024-01-01")))
        hitDates.push_back(formatIso(hit.date) + (hit.adjustmentId() ? " moved" : ""));
    EXPECT_EQ(hitDates,
        (std::vector<std::string>{
            "2024-01-01", "2024-02-30", "2024-03-01", "2024-04-01", "2024-04-31 moved", "2024-05-01"}));
    std::vector<std::string> entryDates;
    for (const DayRow& day : accountLedger(b, iso("2024-01-01"), iso("2024-05-31"), 1, iso("2024-01-01")).days)
        for (const LedgerEntry& e : day.entries)
            entryDates.push_back(formatIso(e.date) + (e.adjustmentId ? " moved" : ""));
    // Ledger entries must list the same dates and moved marks in the same order as the search
    // hits.
    EXPECT_EQ(entryDates, hitDates);
}

TEST(Report, GroupTotalsCountZeroAmounts)
{
    // Built by hand so group totals are tested without a budget. Both counted sources point at
    // texts whose second field is X, so they form one group. Row 0 keeps its default amount.
    ReportRows rows;
    const ReportRowTexts x{"", "X", "", ""}, y{"", "Y", "", ""};
    rows.sources.resize(3);
    rows.sources[0].counted = true;
    rows.sources[0].texts = &x;
    rows.sources[1].counted = true;
    rows.sources[1].texts = &x;
    rows.sources[2].counted = false;  // not counted, never grouped
    rows.sources[2].texts = &y;
    rows.rows.resize(3);
    rows.rows[0].source = 0;
    rows.rows[1].source = 1;
    rows.rows[1].amount = -2.5;
    rows.rows[2].source = 2;
    rows.rows[2].amount = 9;
    // The zero-amount row adds to the count but to neither total, and -2.5 lands in expense as
    // 2.5.
    GroupTotals g = groupTotals(rows, false);
    ASSERT_EQ(g.size(), 1u);
    EXPECT_EQ(g[0].second.count, 2);
    EXPECT_EQ(g[0].second.income, 0);
    EXPECT_EQ(g[0].second.expense, 2.5);
}

TEST(Report, RecurringRowsCountWhatIsLeft)
{
    Budget b;
    b.accounts = {account(1, "A")};
    b.transactions = {series(1, "2024-01-15", "nth_1_months", -9.99, "A"), oneOff(2, "2024-01-01", 5, "A"),
        series(3, "2024-01-01", "nth_1_weeks", 1, "A"), series(4, "2023-01-01", "nth_1_months", -3, "A")};
    b.transactions[0].has_end_date = true;
    b.transactions[0].end_date = iso("2024-12-31");
    b.transactions[3].has_end_date = true;
    b.transactions[3].end_date = iso("2023-06-30");
    // A removed occurrence is not left; a re-priced one counts at the plan's amount.
    b.transaction_adjustments = {adjustment(1, 1, "2024-07-15", "2024-07-15", false, 0, false, true),
        adjustment(2, 1, "2024-08-15", "2024-08-16", true, -500)};
    // From 2024-06-01, T1 has six occurrences left, each at the plan's -9.99, so 6 × -9.99 =
    // -59.94 even though August's was re-priced to -500. The one-off T2 gives no row. The endless
    // weekly T3 has no count and a zero total, and T4 ended in 2023, so it has none left.
    std::vector<RecurringRow> rows = recurringRows(b, iso("2024-06-01"));
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].transaction.id, 1);
    EXPECT_EQ(rows[0].remaining, 6);  // Jun, Aug (moved), Sep .. Dec; Jul removed
    EXPECT_EQ(rows[0].remainingTotal, -59.94);
    EXPECT_EQ(rows[1].transaction.id, 3);
    EXPECT_EQ(rows[1].remaining, std::nullopt);
    EXPECT_EQ(rows[1].remainingTotal, 0);
    EXPECT_EQ(rows[2].remaining, 0);
    EXPECT_EQ(rows[2].remainingTotal, 0);
}

TEST(Report, CategoriesByNameAreStable)
{
    Budget b;
    b.categories = {Category{1, "b", "", false, 0}, Category{2, "B", "", false, 0}, Category{3, "a", "", false, 0},
        Category{4, "B", "", true, 0}};
    std::vector<int64_t> got;
    for (const Category& c : categoriesByName(b))
        got.push_back(c.id);
    // The order is by exact bytes, so "B" precedes "a" and "b". The two "B" entries keep their
    // input order (2 before 4), and the flag set on 4 does not move it.
    EXPECT_EQ(got, (std::vector<int64_t>{2, 4, 3, 1}));
}

}  // namespace
