#pragma once
// Two ledgers of one budget, made by different paths (a warm projection and
// a fresh one, a month and its single days), compared to the last bit.
#include "model/dates.h"
#include "model/ledger.h"

#include <gtest/gtest.h>

#include <cstddef>

namespace qm::testing {

// Every figure of the day and every field of every entry, the transaction
// it points at included.
inline void expectSameDay(const DayRow& a, const DayRow& b)
{
    SCOPED_TRACE(formatIso(a.date));
    EXPECT_EQ(a.date, b.date);
    EXPECT_EQ(a.isReference, b.isReference);
    EXPECT_EQ(a.startBalance, b.startBalance);
    EXPECT_EQ(a.income, b.income);
    EXPECT_EQ(a.expense, b.expense);
    EXPECT_EQ(a.net, b.net);
    EXPECT_EQ(a.endBalance, b.endBalance);
    EXPECT_EQ(a.computedBalance, b.computedBalance);
    EXPECT_EQ(a.anchored, b.anchored);
    ASSERT_EQ(a.entries.size(), b.entries.size());
    for (size_t k = 0; k < a.entries.size(); ++k) {
        const LedgerEntry &x = a.entries[k], &y = b.entries[k];
        EXPECT_EQ(x.transaction, y.transaction) << k;
        EXPECT_EQ(x.date, y.date) << k;
        EXPECT_EQ(x.isPaid, y.isPaid) << k;
        EXPECT_EQ(x.amount, y.amount) << k;
        EXPECT_EQ(x.baseAmount, y.baseAmount) << k;
        EXPECT_EQ(x.signedAmount, y.signedAmount) << k;
        EXPECT_EQ(x.adjustmentId, y.adjustmentId) << k;
    }
}

inline void expectSameLedger(const Ledger& a, const Ledger& b)
{
    EXPECT_EQ(a.openingBalance, b.openingBalance);
    EXPECT_EQ(a.totalIncome, b.totalIncome);
    EXPECT_EQ(a.totalExpense, b.totalExpense);
    ASSERT_EQ(a.days.size(), b.days.size());
    for (size_t i = 0; i < a.days.size(); ++i)
        expectSameDay(a.days[i], b.days[i]);
}

}  // namespace qm::testing
