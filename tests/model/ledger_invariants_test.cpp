// Properties that tie the ledger, the balances and the report together,
// checked on many random budgets.
#include "ledger_checks.h"
#include "ledger_fixtures.h"
#include "model/balances.h"
#include "model/balances_internal.h"
#include "model/ledger.h"
#include "model/ledger_internal.h"
#include "model/money.h"
#include "model/occurrences.h"
#include "model/projection.h"
#include "model/reports.h"
#include "model/reports_internal.h"
#include "random_edits.h"

#include <gtest/gtest.h>

#include <map>

using namespace qm;
using namespace qm::testing;

namespace {

// For each of 120 seeded random budgets this checks one 76-day ledger against balanceAt day by
// day. It then checks every day of the month grid against a single-day ledger, built once from the
// budget and once from a projection. Last, it ties the balance summary and the report rows to the
// ledger's final balance.
TEST(LedgerInvariants, RandomBudgets)
{
    const Date reference = iso("2024-07-04");
    for (uint32_t seed = 1; seed <= 120; ++seed) {
        SCOPED_TRACE(seed);
        const Budget b = randomBudget(seed);
        const int64_t scopeId = int64_t(seed % 5);  // 0..3, and 4, which is no account
        // Only anchors whose account_id equals ownId are counted per day, so that days carrying
        // two or more of them can be left out of the balanceAt check below.
        const int64_t ownId = validAccountId(b, scopeId);
        std::map<int32_t, int> anchorsOn;
        for (const RunningTotalAdjustment& r : b.running_total_adjustments)
            if (r.account_id == ownId)
                anchorsOn[dayNumber(r.date)] += 1;

        // The offset runs from 0 to 299 days. For seed 1 it is 7, so the range is 2024-01-08 to
        // 2024-03-23; both ends are included, which gives 76 rows.
        const Date from = addDays(iso("2024-01-01"), seed * 7 % 300), to = addDays(from, 75);
        const Ledger l = accountLedger(b, from, to, scopeId, reference);
        ASSERT_EQ(l.days.size(), 76u);
        // The opening balance is the rounded balance at the end of the day before from.
        EXPECT_EQ(l.openingBalance, roundCents(balanceAt(b, subDays(from, 1), scopeId)));
        for (const DayRow& day : l.days) {
            // operator[] inserts zero for unanchored days, so they are checked. Days with two or
            // more anchors of the scope are skipped.
            if (anchorsOn[dayNumber(day.date)] <= 1) {
                EXPECT_EQ(day.endBalance, roundCents(balanceAt(b, day.date, scopeId))) << formatIso(day.date);
            }
        }

        const int32_t year = from.year, month = from.month;
        const BudgetProjection projection = projectBudget(b);
        // The month is the one from falls in. Each grid day, including the leading and trailing
        // days of other months, must match a lone dayLedger field for field. That holds whether
        // the day comes from the budget or from the projection.
        for (const auto& week : monthLedger(b, year, month, scopeId, reference))
            for (const DayRow& day : week) {
                expectSameDay(day, dayLedger(b, day.date, scopeId, reference));
                expectSameDay(day, dayLedger(projection, day.date, scopeId, reference));
            }

        const BalanceSummary s = balanceSummary(b, from, to, scopeId, reference);
        // The summary's closing must be the ledger's last balance. Its income must be the ledger's
        // unrounded-then-rounded total, not a figure summed separately.
        EXPECT_EQ(s.closing, l.days.back().balance);
        EXPECT_EQ(s.income, l.totalIncome);
        EXPECT_LE(s.lowest, s.highest);
        const ReportRows rows = reportRows(b, from, to, scopeId);
        // The report's first and last running balances bracket the same span as the summary.
        EXPECT_EQ(rows.back().runningBalance, s.closing);
        EXPECT_EQ(rows.front().runningBalance, s.opening);
    }
}

// The entries, day by day, are the occurrences of the scope's transactions
// taken one transaction after another in list order, each as the plain
// expansion gives it.
TEST(LedgerInvariants, EntriesAreTheOccurrencesInListOrder)
{
    for (uint32_t seed = 1; seed <= 120; ++seed) {
        SCOPED_TRACE(seed);
        const Budget b = randomBudget(seed);
        const int64_t scopeId = int64_t(seed % 5);  // 4 is no account: all of them
        // For scope 4 the name is empty, and the filter below then lets every transaction through.
        const std::string name = accountNameById(b, scopeId);
        const Date from = addDays(iso("2024-01-01"), seed * 11 % 300), to = addDays(from, 41);
        // There is one bucket per day of the 42-day inclusive range, filled in list order so that
        // each day's expected entries follow b.transactions.
        std::vector<std::vector<LedgerEntry>> want(42);
        for (const Transaction& t : b.transactions) {
            if (!name.empty() && !involvesAccount(t, name))
                continue;
            // Passing 1 as the amount isolates the direction the scope sees the transaction in.
            // amount and baseAmount take that sign, while signedAmount comes from the occurrence's
            // own amount. Where the call gives zero, the sign stays positive.
            const double sign = amountForAccount(t, 1, name) < 0 ? -1 : 1;
            for (const Occurrence& o : occurrencesInRange(b, t, from, to)) {
                LedgerEntry e;
                e.transaction = &t;
                e.date = o.date;
                e.isPaid = o.is_paid;
                e.amount = sign * o.amount;
                e.baseAmount = sign * t.amount;
                e.signedAmount = amountForAccount(t, o.amount, name);
                e.adjustmentId = o.adjustment_id;
                // The bucket index is the occurrence's day offset from from.
                want[size_t(dayNumber(o.date) - dayNumber(from))].push_back(e);
            }
        }
        const Ledger l = accountLedger(b, from, to, scopeId, from);
        ASSERT_EQ(l.days.size(), want.size());
        for (size_t d = 0; d < want.size(); ++d) {
            const std::vector<LedgerEntry>& got = l.days[d].entries;
            ASSERT_EQ(got.size(), want[d].size()) << formatIso(l.days[d].date);
            for (size_t k = 0; k < got.size(); ++k) {
                const LedgerEntry &g = got[k], &w = want[d][k];
                // transaction is compared as a pointer to the entry in b.transactions itself.
                // Ledger entries must therefore point at the budget's own objects, not at copies.
                EXPECT_TRUE(g.transaction == w.transaction && g.date == w.date && g.isPaid == w.isPaid
                    && g.amount == w.amount && g.baseAmount == w.baseAmount && g.signedAmount == w.signedAmount
                    && g.adjustmentId == w.adjustmentId)
                    << formatIso(l.days[d].date) << " entry " << k << " of transaction " << w.transaction->id;
            }
        }
    }
}

// balancesAt answers many queries at once and must give exactly what balanceAt gives for each one.
// It is checked on dates before 2000, on random ids 0 to 5 and on every anchor's own day. Every
// fourth seed adds a duplicate account name. Account summaries are checked against
// monthEndBalances.
TEST(LedgerInvariants, BatchedBalancesAgreeWithBalanceAt)
{
    for (uint32_t seed = 1; seed <= 120; ++seed) {
        SCOPED_TRACE(seed);
        Budget b = randomBudget(seed);
        if (seed % 4 == 0)
            b.accounts.push_back(account(5, "A"));  // a second account of one name
        std::vector<BalanceQuery> queries;
        // The third field is the balance slot, which balancesAt fills in place and which is read
        // back below.
        queries.push_back({1, iso("1999-12-31"), 0});
        for (int i = 0; i < 12; ++i)
            queries.push_back({int64_t((seed + i) % 6), addDays(iso("2023-11-01"), (seed * 37 + i * 61) % 700), 0});
        for (const RunningTotalAdjustment& r : b.running_total_adjustments)
            queries.push_back({r.account_id, r.date, 0});
        balancesAt(b, queries);
        for (const BalanceQuery& q : queries)
            EXPECT_EQ(q.balance, balanceAt(b, q.date, q.accountId)) << q.accountId << " " << formatIso(q.date);

        const Date day = addDays(iso("2024-01-01"), seed * 3 % 500);
        std::vector<AccountSummary> summaries = accountSummaries(b, day);
        // Each account yields one summary, the duplicate-named account included.
        ASSERT_EQ(summaries.size(), b.accounts.size());
        for (const AccountSummary& s : summaries) {
            MonthEndBalances want = monthEndBalances(b, s.account.id, day);
            EXPECT_EQ(s.balance, want.balance) << s.account.name;
            EXPECT_EQ(s.monthEnd, want.monthEnd) << s.account.name;
        }
    }
}

// A budget around `base` (which may lie before 2000, or decades ahead) with
// series running for years, adjustments and anchors placed on the series'
// own dates, anchors for all accounts and sometimes an account whose name
// is empty.
Budget wideBudget(uint32_t seed, Date base)
{
    // Multiplying the seed fixes a distinct, repeatable stream per seed. pick draws from lo to hi
    // with both ends included.
    std::mt19937 rng(seed * 7919u);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    const char* rules[] = {"nth_1_days", "nth_5_days", "nth_1_weeks", "nth_1_months", "dom_last_every",
        "specific_1_monday_every", "nth_1_years", "dom_31_every"};
    Budget b;
    // Every third seed gives the third account an empty name.
    b.accounts = {account(1, "A", 0), account(2, "B", 1), account(3, seed % 3 == 0 ? "" : "C", 2)};
    // names holds a pointer into the third account's stored name, so b.accounts must not be
    // reassigned or grown while transactions are drawn.
    const char* names[] = {"A", "B", b.accounts[2].name.c_str()};
    const int count = pick(3, 10);
    for (int i = 0; i < count; ++i) {
        Transaction t;
        t.id = i + 1;
        t.start_date = addDays(base, pick(-200, 900));
        // Amounts are whole cents from -400.00 to 250.00.
        t.amount = pick(-40000, 25000) / 100.0;
        t.account = names[pick(0, 2)];
        // About one transaction in five becomes a transfer. Its target is drawn independently of
        // its account.
        if (pick(0, 4) == 0)
            t.transfer_to_account = names[pick(0, 2)];
        t.description = "W" + std::to_string(i);
        if (pick(0, 2) > 0) {
            t.is_recurring = true;
            t.recurring_period = rules[pick(0, 7)];
            t.pay_on_business_day = pick(0, 3) == 0;
            if (pick(0, 2) == 0) {
                t.has_end_date = true;
                t.end_date = addDays(t.start_date, pick(30, 1500));
            }
        }
        b.transactions.push_back(t);
    }
    // Dates the series really fall on, for adjustments and anchors.
    std::vector<std::pair<int64_t, Date>> dates;
    // These are the plain occurrences over base-200 to base+1500 days, so adjustments and anchors
    // land on real series dates.
    for (const Transaction& t : b.transactions)
        for (const Occurrence& o : expandOccurrences(t, {}, addDays(base, -200), addDays(base, 1500)))
            dates.emplace_back(t.id, o.date);
    // When there are no dates, n is 0, so pick is never asked for a range that ends at -1.
    for (int i = 0, n = dates.empty() ? 0 : pick(0, 6); i < n; ++i) {
        const auto& [id, day] = dates[size_t(pick(0, int(dates.size()) - 1))];
        TransactionAdjustment a;
        a.id = 100 + i;
        a.transaction_id = id;
        a.original_date = day;
        // Each adjustment moves its occurrence by up to two days either way. Half of them set an
        // amount, and about one in five deletes the occurrence.
        a.new_date = addDays(day, pick(-2, 2));
        a.has_amount = pick(0, 1) == 1;
        a.amount = pick(-9000, 9000) / 100.0;
        a.is_deleted = pick(0, 4) == 0;
        b.transaction_adjustments.push_back(a);
    }
    for (int i = 0, n = pick(0, 6); i < n; ++i) {
        RunningTotalAdjustment r;
        r.id = 200 + i;
        // Account ids 0 to 3 are drawn, so some anchors go to scope 0 rather than to a named
        // account.
        r.account_id = pick(0, 3);
        // The i > 0 guard makes sure back() has an earlier anchor to copy the date from.
        if (i > 0 && pick(0, 3) == 0)
            r.date = b.running_total_adjustments.back().date;  // two on one day
        else if (!dates.empty() && pick(0, 1))
            r.date = dates[size_t(pick(0, int(dates.size()) - 1))].second;
        else
            r.date = addDays(base, pick(-100, 1200));
        r.amount = pick(-50000, 50000) / 100.0;
        b.running_total_adjustments.push_back(r);
    }
    return b;
}

}  // namespace

// Ranges that cross the first counted day, span several years or lie far
// ahead: on every day the ledger, the report, the batch and balanceAt give
// one figure, whatever anchors and adjustments fall on series dates.
TEST(LedgerInvariants, AgreesWithBalanceAtAcrossYears)
{
    // base places wideBudget's series, while from and days give the inclusive range under test.
    struct Span {
        const char* base;
        const char* from;
        int days;
    };
    // The spans cover: a range ending in January 2000 with series starting in late 1999; a
    // 1200-day range through the whole of 2000 and beyond; and a range in 2041.
    const Span spans[] = {
        {"1999-10-01", "1999-11-15", 120}, {"2000-06-01", "2000-02-01", 1200}, {"2041-03-01", "2041-01-01", 900}};
    for (uint32_t seed = 1; seed <= 45; ++seed) {
        const Span& span = spans[seed % 3];
        SCOPED_TRACE(std::to_string(seed) + " " + span.from);
        const Budget b = wideBudget(seed, iso(span.base));
        const Date from = iso(span.from), to = addDays(from, span.days - 1);
        // The reference falls inside the range, seed * 13 days from from, wrapped by the span
        // length.
        const Date reference = addDays(from, int32_t(seed * 13 % span.days));
        for (int64_t scopeId : {0, 1, 2, 3}) {
            const Ledger l = accountLedger(b, from, to, scopeId, reference);
            ASSERT_EQ(l.days.size(), size_t(span.days));
            EXPECT_EQ(l.openingBalance, roundCents(balanceAt(b, subDays(from, 1), scopeId)));
            // The report's running balance at the end of each of its days.
            std::map<int32_t, double> reportEnd;
            const ReportRows rows = reportRows(b, from, to, scopeId);
            // Rows are in date order, so a later row on the same day overwrites an earlier one.
            // Each entry then ends as that day's last running balance. The closing-balance row is
            // left out.
            for (const ReportRow& r : rows)
                if (rows.source(r).description() != kClosingBalance)
                    reportEnd[dayNumber(r.date)] = r.runningBalance;
            std::vector<BalanceQuery> queries;
            // Days with no report rows carry the previous day's running balance forward, starting
            // from the opening balance.
            double reportRunning = l.openingBalance;
            for (size_t i = 0; i < l.days.size(); ++i) {
                const DayRow& day = l.days[i];
                auto it = reportEnd.find(dayNumber(day.date));
                if (it != reportEnd.end())
                    reportRunning = it->second;
                EXPECT_EQ(reportRunning, day.balance) << "report " << formatIso(day.date) << " scope " << scopeId;
                // Sampled days are every 17th day, every anchored day, the last day and every day
                // of 2000, so that balancesAt is checked around the year 2000 and the anchors.
                if (i % 17 == 0 || day.anchored || i + 1 == l.days.size() || day.date.year == 2000)
                    queries.push_back({scopeId, day.date, 0});
            }
            // queries keeps the requested dates, and batch is compared to it index by index.
            // balancesAt must therefore leave the queries in their given order.
            std::vector<BalanceQuery> batch = queries;
            balancesAt(b, batch);
            for (size_t k = 0; k < queries.size(); ++k) {
                const Date day = queries[k].date;
                const double want = roundCents(balanceAt(b, day, scopeId));
                // The ledger row is found by its day offset from from.
                EXPECT_EQ(l.days[size_t(dayNumber(day) - dayNumber(from))].balance, want)
                    << formatIso(day) << " scope " << scopeId;
                EXPECT_EQ(roundCents(batch[k].balance), want) << "batch " << formatIso(day) << " scope " << scopeId;
            }
        }
        for (const AccountSummary& s : accountSummaries(b, reference)) {
            const MonthEndBalances want = monthEndBalances(b, s.account.id, reference);
            EXPECT_EQ(s.balance, want.balance);
            EXPECT_EQ(s.monthEnd, want.monthEnd);
        }
    }
}

// The same ties on the store's projection as edits keep it up to date, and
// each figure equal to a fresh projection's.
TEST(LedgerInvariants, HoldAfterRandomEdits)
{
    // For 30 seeds, a store's projection is kept across twelve random edits. After each edit it
    // must match a projection built fresh from the same budget in every ledger day, every batched
    // balance and every account summary. The ledger, summary and report must also agree with
    // balanceAt on the warm projection.
    const Date reference = iso("2024-07-04");
    for (uint32_t seed = 1; seed <= 30; ++seed) {
        SCOPED_TRACE(seed);
        std::mt19937 rng(seed);
        LocalStorePtr store = newLocalStore("");
        *store->budget = randomBudget(seed);
        // b refers to the store's budget, so after each edit it shows the edited state.
        const Budget& b = *store->budget;
        // The result is discarded. The call only builds the store's projection before any edit, so
        // that later storeProjection calls work from a projection the edits must keep current.
        accountSummaries(storeProjection(*store), iso("2026-01-01"));
        for (int edit = 0; edit < 12; ++edit) {
            randomEdit(*store, rng, iso("2023-12-01"), 600);
            // warm is the store's own projection, which persists across edits. fresh is rebuilt
            // from the edited budget each time.
            const BudgetProjection& warm = storeProjection(*store);
            const BudgetProjection fresh = projectBudget(b);
            const int64_t scopeId = int64_t((seed + edit) % 5);
            const Date from = addDays(iso("2024-01-01"), (seed * 7 + edit * 29) % 300), to = addDays(from, 75);
            const Ledger l = accountLedger(warm, from, to, scopeId, reference);
            const Ledger f = accountLedger(fresh, from, to, scopeId, reference);
            EXPECT_EQ(l.openingBalance, roundCents(balanceAt(warm, subDays(from, 1), scopeId)));
            std::vector<BalanceQuery> queries, freshQueries;
            for (size_t i = 0; i < l.days.size(); ++i) {
                expectSameDay(l.days[i], f.days[i]);
                EXPECT_EQ(l.days[i].endBalance, roundCents(balanceAt(warm, l.days[i].date, scopeId)));
                // Queries cycle through ids 0 to 4 over the range's days, independently of
                // scopeId.
                queries.push_back({int64_t(i % 5), l.days[i].date, 0});
            }
            freshQueries = queries;
            balancesAt(warm, queries);
            balancesAt(fresh, freshQueries);
            for (size_t i = 0; i < queries.size(); ++i)
                EXPECT_EQ(queries[i].balance, freshQueries[i].balance) << formatIso(queries[i].date);
            const BalanceSummary s = balanceSummary(warm, from, to, scopeId, reference);
            EXPECT_EQ(s.closing, l.days.back().balance);
            EXPECT_EQ(reportRows(warm, from, to, scopeId).back().runningBalance, s.closing);
            const std::vector<AccountSummary> summaries = accountSummaries(warm, to);
            const std::vector<AccountSummary> freshSummaries = accountSummaries(fresh, to);
            ASSERT_EQ(summaries.size(), freshSummaries.size());
            for (size_t i = 0; i < summaries.size(); ++i) {
                EXPECT_EQ(summaries[i].balance, freshSummaries[i].balance);
                EXPECT_EQ(summaries[i].monthEnd, freshSummaries[i].monthEnd);
                // noAnchor is compared too, so anchors added or removed by edits must reach the
                // warm summaries.
                EXPECT_EQ(summaries[i].noAnchor, freshSummaries[i].noAnchor);
            }
        }
    }
}
