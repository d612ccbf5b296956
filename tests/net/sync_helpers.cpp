/*
 * Helpers that drive a sync test. begin puts the schedule on the test's own clock, signs in and
 * frames until the first sync settles. Later helpers move that clock and frame the harness to
 * check when a sync starts, make local edits, and compare data.json and journal.json on disk with
 * the budget the test service reports. schedule() throws when the harness has none, so helpers
 * that read it need a started state.
 */
#include "net/sync_helpers.h"

#include "app/page_table.h"
#include "core/files.h"
#include "model/transaction_edits.h"

namespace qm::test {

void SyncTest::begin(bool verified)
{
    start();
    // The lambda captures this, so each later change to clock reaches the schedule without setting
    // it again.
    schedule().clock = [this] { return clock; };
    signIn("ann@example.test", verified);
    // An unverified sign-in returns before any waiting, so the caller sees the state straight
    // after signIn.
    if (!verified)
        return;
    ASSERT_TRUE(settled());
    // The changes noticed during the first upload bring one more, empty,
    // sync 3 s later; it is out of the way before the test starts.
    clock += 4;
    h.frame();
    ASSERT_TRUE(settled());
}

SyncSchedule& SyncTest::schedule()
{
    SyncSchedule* s = syncSchedule(*h);
    if (!s)
        throw std::logic_error("no sync schedule");
    return *s;
}

bool SyncTest::settled(double seconds)
{
    return frameUntil([this] { return !schedule().inFlight && !h->syncNowRequested; }, seconds);
}

bool SyncTest::syncNow(double seconds)
{
    requestSyncNow(*h);
    h.frame();
    // Gives false if that single frame did not start a sync; only a started sync is then waited
    // on.
    return schedule().inFlight && settled(seconds);
}

void SyncTest::expectSyncAfter(double seconds)
{
    // The clock lands exactly on the due time, where nothing may start yet; 0.05 s more must start
    // one. For example, expectSyncAfter(3) checks at clock+3 and clock+3.05.
    clock += seconds;
    h.frame();
    EXPECT_FALSE(schedule().inFlight) << "started " << seconds << " s on";
    clock += 0.05;
    h.frame();
    EXPECT_TRUE(schedule().inFlight) << "not started just after " << seconds << " s";
}

void SyncTest::faultNextSync(Json rule) const
{
    // Overwrites any path the caller set, so the rule always aims at sync calls.
    rule["path"] = "sync";
    service.control("fault", rule);
}

int64_t SyncTest::addSpending(const std::string& description, double amount)
{
    Transaction t;
    t.description = description;
    t.amount = amount;
    // front() needs the budget to hold at least one account.
    t.account = h->store->budget->accounts.front().name;
    t.start_date = h->todayDate;
    EditResult r = addTransaction(*h->store, t);
    EXPECT_TRUE(r.ok) << r.error;
    return r.id;
}

Json SyncTest::serviceBudget() const { return service.control("budget", {{"user_id", h.state->session.user_id}}); }

Json SyncTest::dataJson() const { return parseJson(readFile(h.budgetDir(h.state->budgetId) + "/data.json")); }

Json SyncTest::journalJson() const { return parseJson(readFile(h.budgetDir(h.state->budgetId) + "/journal.json")); }

void SyncTest::expectInStep() const
{
    Json theirs = serviceBudget();
    Json ours = dataJson();
    for (const char* list : recordLists)
        EXPECT_EQ(ours[list], theirs["budget"][list]) << list;
    EXPECT_EQ(ours["meta"]["etag"], theirs["etag"]);
    EXPECT_EQ(journalJson(), Json::array());
}

std::vector<std::string> column(const JsonNode& budget, const char* list, const char* member)
{
    std::vector<std::string> out;
    for (const JsonNode& r : budget[list])
        out.push_back(r.contains(member) && r[member].is_string() ? r[member].get<std::string>() : dumpJson(r[member]));
    return out;
}

std::shared_ptr<FiguresWorkSeen> watchFiguresWork(const AppState& state)
{
    auto seen = std::make_shared<FiguresWorkSeen>();
    PageTable table = pageTable();
    // The work it returns takes seen's lock because it may run on another thread.
    table.pages[state.page].readyFigures.push_back([seen](const AppState&) -> FiguresWork {
        return [seen](const BudgetProjection& p) {
            std::lock_guard<std::mutex> guard(seen->lock);
            seen->runs.emplace_back(std::this_thread::get_id(), p.budget);
        };
    });
    // Edits to the copied table take effect only once it is set back.
    setPageTable(std::move(table));
    return seen;
}

}  // namespace qm::test
