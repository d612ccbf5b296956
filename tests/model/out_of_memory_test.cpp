// Edits and readers that run out of memory part-way, under the
// allocation-failure model (tests/core/allocation_faults.h), each allocation
// from the first to the last failing in turn.
#include "core/allocation_faults.h"
#include "core/failure_reason.h"
#include "core/json.h"
#include "core/memory_reserve.h"
#include "model/adjustments.h"
#include "model/budget_json.h"
#include "model/record_edits.h"
#include "model/store.h"
#include "model/store_lookup.h"
#include "model/store_text_internal.h"
#include "model/transaction_edits.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <new>
#include <set>
#include <string>
#include <vector>

using namespace qm;

namespace {

const Date jan1{2025, 1, 1};

// The budget's stored text and each op but the time it was made at: what a
// save writes and a sync sends.
std::string stateOf(const LocalStore& store)
{
    std::string out = storeDataJson(store);
    for (const JournalOp& op : store.journal) {
        out += "\n" + std::to_string(op.seq) + " " + opKindName(op.op) + " " + entityName(op.entity) + " "
            + std::to_string(op.id) + " " + dumpJson(opDataJson(op));
        if (op.unknown_members)
            out += " " + dumpJson(*op.unknown_members);
    }
    return out;
}

Transaction transaction(const char* description, const char* account, double amount)
{
    Transaction t;
    t.start_date = jan1;
    t.description = description;
    t.account = account;
    t.category = "Food";
    t.amount = amount;
    return t;
}

// Two accounts and categories, a one-off and a monthly series with moved and
// paid occurrences, a transfer, balances, and demonstration records; half
// the journal already acknowledged, so that edits both rewrite and add ops.
LocalStorePtr sampleStore()
{
    LocalStorePtr s = newLocalStore("");
    LocalStore& store = *s;
    addAccount(store, "Checking", "checking");
    addAccount(store, "Savings", "savings");
    addCategory(store, "Food", "#aa3300", 0);
    addCategory(store, "Rent", "", 0);
    addTransaction(store, transaction("Groceries", "Checking", -42.5));
    Transaction rent = transaction("Rent", "Checking", -900);
    rent.category = "Rent";
    rent.is_recurring = true;
    rent.recurring_period = "nth_1_months";
    const int64_t series = addTransaction(store, rent).id;
    Transaction move = transaction("Move", "Checking", -100);
    move.transfer_to_account = "Savings";
    addTransaction(store, move);
    setOccurrencePaid(store, series, Date{2025, 2, 1}, true, 0);
    setOccurrenceDate(store, series, Date{2025, 3, 1}, Date{2025, 3, 3}, 0);
    setAnchor(store, jan1, 1000, store.budget->accounts[0].id);
    setAnchor(store, Date{2025, 2, 1}, 500, store.budget->accounts[1].id);
    Transaction demo = transaction("Coffee", "Checking", -3);
    demo.is_recurring = true;
    demo.recurring_period = "nth_1_weeks";
    const int64_t demoId = addTransaction(store, demo).id;
    setOccurrencePaid(store, demoId, Date{2025, 1, 8}, true, 0);
    setAnchor(store, Date{2025, 1, 15}, 20, store.budget->accounts[1].id);
    store.budget->transactions[findStoreTransaction(store, demoId).value()].is_demo = true;
    store.budget->transaction_adjustments.back().is_demo = true;
    store.budget->running_total_adjustments.back().is_demo = true;
    store.journal.clear();
    addTransaction(store, transaction("Lunch", "Savings", -12));
    setOccurrencePaid(store, series, Date{2025, 4, 1}, true, 0);
    return s;
}

int64_t idOf(const LocalStore& store, const char* description)
{
    for (const Transaction& t : store.budget->transactions)
        if (t.description == description)
            return t.id;
    return 0;
}

TransactionAdjustment adjustment(int64_t transactionId, Date original, Date moved)
{
    TransactionAdjustment a;
    a.transaction_id = transactionId;
    a.original_date = original;
    a.new_date = moved;
    a.is_paid = true;
    return a;
}

struct EditKind {
    const char* name;
    std::function<void(LocalStore&)> edit;
};

const std::vector<EditKind>& editKinds()
{
    auto account = [](LocalStore& s, size_t i) { return s.budget->accounts[i].id; };
    auto category = [](LocalStore& s, size_t i) { return s.budget->categories[i].id; };
    static const std::vector<EditKind> kinds = {
        {"add a transaction", [](LocalStore& s) { addTransaction(s, transaction("Books", "Checking", -30)); }},
        {"change a transaction",
            [](LocalStore& s) {
                Transaction t = transaction("Groceries and more", "Savings", -50);
                updateTransaction(s, idOf(s, "Groceries"), t, false, jan1, false);
            }},
        {"change a series' start",
            [](LocalStore& s) {
                Transaction t = s.budget->transactions[*findStoreTransaction(s, idOf(s, "Rent"))];
                t.start_date = Date{2025, 1, 5};
                updateTransaction(s, t.id, t, false, jan1, false);
            }},
        {"split a series",
            [](LocalStore& s) {
                Transaction t = s.budget->transactions[*findStoreTransaction(s, idOf(s, "Rent"))];
                t.amount = -950;
                updateTransaction(s, t.id, t, true, Date{2025, 3, 3}, true);
            }},
        {"delete a transaction", [](LocalStore& s) { deleteTransaction(s, idOf(s, "Rent")); }},
        {"copy a transaction",
            [](LocalStore& s) {
                copyTransactionTo(s, idOf(s, "Move"), Date{2025, 5, 2}, true);
            }},
        {"move an occurrence",
            [](LocalStore& s) {
                setOccurrenceDate(s, idOf(s, "Rent"), Date{2025, 5, 1}, Date{2025, 5, 2}, 0);
            }},
        {"mark an occurrence paid",
            [](LocalStore& s) {
                setOccurrencePaid(s, idOf(s, "Rent"), Date{2025, 3, 1}, true, 0);
            }},
        {"adjust an occurrence's amount",
            [](LocalStore& s) {
                setOccurrenceAmount(s, idOf(s, "Rent"), Date{2025, 6, 1}, -910, true, 0);
            }},
        {"delete an occurrence",
            [](LocalStore& s) {
                deleteOccurrence(s, idOf(s, "Rent"), Date{2025, 7, 1}, 0);
            }},
        {"put an occurrence's adjustment in place of its own",
            [](LocalStore& s) {
                putAdjustment(s, adjustment(idOf(s, "Rent"), Date{2025, 2, 1}, Date{2025, 2, 4}));
            }},
        {"put a new occurrence's adjustment",
            [](LocalStore& s) {
                putAdjustment(s, adjustment(idOf(s, "Rent"), Date{2025, 8, 1}, Date{2025, 8, 2}));
            }},
        {"add an adjustment",
            [](LocalStore& s) {
                addAdjustment(s, adjustment(idOf(s, "Rent"), Date{2025, 9, 1}, Date{2025, 9, 1}));
            }},
        {"replace an adjustment",
            [](LocalStore& s) {
                replaceAdjustment(s, 0, adjustment(idOf(s, "Rent"), Date{2025, 2, 1}, Date{2025, 2, 5}));
            }},
        {"add an account", [](LocalStore& s) { addAccount(s, "Cash", "cash"); }},
        {"rename an account", [=](LocalStore& s) { updateAccount(s, account(s, 0), "Current", "checking"); }},
        {"delete an account", [=](LocalStore& s) { deleteAccount(s, account(s, 1)); }},
        {"add a category", [](LocalStore& s) { addCategory(s, "Travel", "#0055ff", 0); }},
        {"rename a category", [=](LocalStore& s) { updateCategory(s, category(s, 0), "Meals", "#aa3300", 0, false); }},
        {"delete a category", [=](LocalStore& s) { deleteCategory(s, category(s, 0)); }},
        {"set a balance",
            [=](LocalStore& s) {
                setAnchor(s, Date{2025, 3, 1}, 250, account(s, 0));
            }},
        {"change a balance", [=](LocalStore& s) { setAnchor(s, jan1, 1200, account(s, 0)); }},
        {"remove a balance", [=](LocalStore& s) { removeAnchor(s, jan1, account(s, 0)); }},
        {"save every account's balance",
            [=](LocalStore& s) {
                setAccountBalances(s, {{account(s, 0), 10}, {account(s, 1), 20}}, Date{2025, 3, 12});
            }},
        {"remove the demonstration data", [](LocalStore& s) { removeDemoData(s); }},
        {"pick the account shown", [=](LocalStore& s) { setSelectedAccount(s, account(s, 1)); }},
        {"pick the default account", [=](LocalStore& s) { setDefaultAccount(s, account(s, 1)); }},
        {"pick the theme", [](LocalStore& s) { setThemePreference(s, "dark"); }},
        {"finish the tour", [](LocalStore& s) { setTourCompleted(s, true); }},
    };
    return kinds;
}

// Whether no two records of a kind share an id.
bool idsUnique(const LocalStore& store)
{
    const Budget& b = *store.budget;
    std::set<int64_t> seen[5];
    size_t records = 0;
    auto note = [&](int kind, int64_t id) {
        ++records;
        seen[kind].insert(id);
    };
    for (const Account& r : b.accounts)
        note(0, r.id);
    for (const Category& r : b.categories)
        note(1, r.id);
    for (const Transaction& r : b.transactions)
        note(2, r.id);
    for (const TransactionAdjustment& r : b.transaction_adjustments)
        note(3, r.id);
    for (const RunningTotalAdjustment& r : b.running_total_adjustments)
        note(4, r.id);
    size_t distinct = 0;
    for (const std::set<int64_t>& ids : seen)
        distinct += ids.size();
    return distinct == records;
}

// What an earlier failure leaves: the memory held aside given back, as its
// handler does.
void giveReserveBack()
{
    holdMemoryAside();
    try {
        std::get_new_handler()();
    } catch (const std::bad_alloc&) {
    }
    ASSERT_FALSE(memoryHeldAside());
}

enum class Outcome { unchanged, made, madeYetRaised, half };

const char* outcomeName(Outcome o)
{
    switch (o) {
    case Outcome::unchanged:
        return "as before";
    case Outcome::made:
        return "made whole";
    case Outcome::madeYetRaised:
        return "made, yet raised";
    case Outcome::half:
        return "half made";
    }
    return "";
}

// An edit, with each of its allocations from the first to the last failing
// in turn (and every one after it), lives: the budget and journal are as
// before and the failure is raised, or the edit is made whole with its ops
// as an undisturbed one makes it.
void expectWholeOrNotMade(LocalStorePtr (*sample)(), const std::function<void(LocalStore&)>& edit)
{
    LocalStorePtr undisturbed = sample();
    const std::string before = stateOf(*undisturbed);
    holdMemoryAside();
    const uint64_t start = test::allocationsHere();
    edit(*undisturbed);
    const uint64_t made = test::allocationsHere() - start;
    const std::string after = stateOf(*undisturbed);
    ASSERT_NE(after, before);
    ASSERT_GT(made, 0u);
    std::map<Outcome, int> outcomes;
    for (uint64_t n = 0; n <= made; ++n) {
        SCOPED_TRACE(n);
        LocalStorePtr s = sample();
        holdMemoryAside();
        bool raised = false;
        test::failAllocations({.after = size_t(n)});
        try {
            edit(*s);
        } catch (const std::bad_alloc&) {
            raised = true;
        }
        test::stopFailingAllocations();
        const std::string now = stateOf(*s);
        const Outcome outcome = now == before && raised ? Outcome::unchanged
            : now == after                              ? (raised ? Outcome::madeYetRaised : Outcome::made)
                                                        : Outcome::half;
        ++outcomes[outcome];
        EXPECT_TRUE(outcome == Outcome::unchanged || outcome == Outcome::made) << outcomeName(outcome);
        if (::testing::Test::HasFailure())
            return;
    }
    EXPECT_GT(outcomes[Outcome::unchanged], 0);
}

TEST(OutOfMemoryEdits, EveryEditIsWholeOrNotMadeWhereverMemoryRunsOut)
{
    for (const EditKind& kind : editKinds()) {
        SCOPED_TRACE(kind.name);
        expectWholeOrNotMade(sampleStore, kind.edit);
        if (HasFailure())
            return;
    }
}

// The sample, its records holding members a newer version stored: lists,
// objects and scalars, which every write of those records carries on.
LocalStorePtr sampleWithUnknownMembers()
{
    LocalStorePtr s = sampleStore();
    const JsonPtr unknown = sharedJson(
        parseJson(R"({"a":{"x":[1,2]},"b":1,"c":{"y":{}},"d":"two","e":{"z":[3]},"f":[4,[5]],"g":{"w":6},"h":null})"));
    s->budget->categories[0].unknown_members = unknown;
    s->budget->accounts[0].unknown_members = unknown;
    return s;
}

// A record's write grows its object by what it kept unknown.
TEST(OutOfMemoryEdits, AnEditOfARecordWithUnknownMembersIsWholeOrNotMadeWhereverMemoryRunsOut)
{
    const EditKind kinds[] = {
        {"rename a category",
            [](LocalStore& s) { updateCategory(s, s.budget->categories[0].id, "Meals", "#aa3300", 0, false); }},
        {"rename an account", [](LocalStore& s) { updateAccount(s, s.budget->accounts[0].id, "Current", "checking"); }},
    };
    for (const EditKind& kind : kinds) {
        SCOPED_TRACE(kind.name);
        expectWholeOrNotMade(sampleWithUnknownMembers, kind.edit);
        if (HasFailure())
            return;
    }
}

// A shortage that lasts: an earlier failure gave the reserve back and there
// is no memory to hold it again, so an edit that failed part-way would have
// nothing to be undone on. Every edit is refused before it changes anything,
// with each allocation from the first failing in turn (and with none), and
// says that memory ran out; the records made once memory is back get ids of
// their own.
TEST(OutOfMemoryEdits, NoEditIsBegunWhileTheReserveCannotBeHeldAgain)
{
    for (const EditKind& kind : editKinds()) {
        SCOPED_TRACE(kind.name);
        LocalStorePtr undisturbed = sampleStore();
        const std::string before = stateOf(*undisturbed);
        holdMemoryAside();
        const uint64_t start = test::allocationsHere();
        kind.edit(*undisturbed);
        const uint64_t made = test::allocationsHere() - start;
        for (uint64_t n = 0; n <= made + 1; ++n) {
            SCOPED_TRACE(n);
            LocalStorePtr s = sampleStore();
            giveReserveBack();
            std::string reason;
            test::failAllocations({.after = n > made ? SIZE_MAX : size_t(n), .largeFail = kMemoryReserveBytes});
            try {
                kind.edit(*s);
            } catch (const std::exception& e) {
                test::stopFailingAllocations();
                reason = failureReason(e);
            }
            test::stopFailingAllocations();
            EXPECT_EQ(reason, "not enough memory");
            EXPECT_EQ(stateOf(*s), before);
            ASSERT_TRUE(holdMemoryAside());
            addTransaction(*s, transaction("Later", "Checking", -1));
            addAccount(*s, "Later", "cash");
            EXPECT_TRUE(idsUnique(*s));
            if (HasFailure())
                return;
        }
    }
}

// An op whose data holds a member this version does not know keeps it in a
// document; freeing that document while the failure unwinds takes memory.
TEST(OutOfMemoryReads, AJournalWithAnUnknownMemberRaisesOrReadsWhereverMemoryRunsOut)
{
    Transaction t = transaction("Rent", "Checking", -900);
    t.id = -7;
    const std::string data = dumpJson(transactionToJson(t));
    const std::string text = R"([{"seq":3,"op":"update","entity":"transaction","id":-7,"data":{"x":1,)" + data.substr(1)
        + R"(,"at":1700000000.25}])";
    LocalStorePtr undisturbed = newLocalStore("");
    holdMemoryAside();
    const uint64_t start = test::allocationsHere();
    readJournalText(*undisturbed, text);
    const uint64_t made = test::allocationsHere() - start;
    ASSERT_EQ(undisturbed->journal.size(), 1u);
    ASSERT_EQ(opDataJson(undisturbed->journal[0]).value("x", 0), 1);
    int raised = 0;
    for (uint64_t n = 0; n <= made; ++n) {
        SCOPED_TRACE(n);
        LocalStorePtr s = newLocalStore("");
        holdMemoryAside();
        test::failAllocations({.after = size_t(n)});
        try {
            readJournalText(*s, text);
        } catch (const std::bad_alloc&) {
            ++raised;
            test::stopFailingAllocations();
            continue;
        }
        test::stopFailingAllocations();
        EXPECT_EQ(stateOf(*s), stateOf(*undisturbed));
    }
    EXPECT_GT(raised, 0);
}

// A file the quick readers leave to the document reader (a member given
// twice, a change's members unknown), read with each allocation from the
// first failing in turn, the reserve held and given back before: the read
// raises, or reads what an undisturbed one reads. The document goes, after
// the read as while a failure unwinds, taking no memory, and the members
// kept unknown grow their object in room taken first.
TEST(OutOfMemoryReads, AFileReadAsADocumentRaisesOrReadsWhereverMemoryRunsOut)
{
    LocalStorePtr sample = sampleStore();
    const std::string data = storeDataJson(*sample);
    const std::string journal = storeJournalJson(*sample);
    ASSERT_NE(data.find(R"("meta":)"), std::string::npos);
    ASSERT_EQ(journal.substr(0, 2), "[{");
    struct File {
        const char* name;
        std::string text;
        void (*read)(LocalStore&, const std::string&);
    };
    const File files[] = {
        {"data.json", R"({"meta":{},)" + data.substr(1), readDataText},
        {"data.json of a mark alone", R"({"meta":{},"meta":{"sent_up_to":5}})", readDataText},
        {"journal.json", R"([{"seq":1,)" + journal.substr(2), readJournalText},
        {"journal.json of a change with a list and a number unknown", R"([{"x":[0],"y":0}])", readJournalText},
        {"journal.json of a change with a list unknown", R"([{"x":[0,1]}])", readJournalText},
    };
    for (const File& file : files) {
        SCOPED_TRACE(file.name);
        LocalStorePtr undisturbed = newLocalStore("");
        holdMemoryAside();
        const uint64_t start = test::allocationsHere();
        file.read(*undisturbed, file.text);
        const uint64_t made = test::allocationsHere() - start;
        const std::string read = stateOf(*undisturbed);
        for (const bool held : {true, false}) {
            SCOPED_TRACE(held ? "the reserve held" : "the reserve given back before");
            int raised = 0;
            for (uint64_t n = 0; n <= made; ++n) {
                SCOPED_TRACE(n);
                LocalStorePtr s = newLocalStore("");
                if (held)
                    holdMemoryAside();
                else
                    giveReserveBack();
                test::failAllocations({.after = size_t(n)});
                try {
                    file.read(*s, file.text);
                } catch (const std::bad_alloc&) {
                    ++raised;
                    test::stopFailingAllocations();
                    continue;
                }
                test::stopFailingAllocations();
                EXPECT_EQ(stateOf(*s), read);
                if (HasFailure())
                    return;
            }
            EXPECT_GT(raised, 0);
        }
    }
    holdMemoryAside();
}

}  // namespace
