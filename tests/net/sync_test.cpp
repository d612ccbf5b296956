// The budget sync against the functional test service: the schedule on a
// clock the test moves, what replies do to the store and its files, and
// that no failure of the network loses or doubles an edit.
#include "net/sync_helpers.h"

#include "app/account_state.h"
#include "app/budget_io.h"
#include "app/page_state.h"
#include "app/page_table.h"
#include "core/allocation_faults.h"
#include "core/errors.h"
#include "core/files.h"
#include "core/heap_trim.h"
#include "core/held_memory.h"
#include "model/budget_json.h"
#include "model/journal.h"
#include "model/projection.h"
#include "model/record_edits.h"
#include "model/store_saver.h"
#include "model/store_sync.h"
#include "model/transaction_edits.h"
#include "net/account_replies.h"
#include "net/api_internal.h"
#include "net/network.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <new>
#include <optional>
#include <span>
#include <thread>
#include <vector>

namespace qm::test {

namespace {

Transaction transactionOf(const AppState& state, int64_t id)
{
    return state.store->budget->transactions.at(*findTransaction(*state.store->budget, id));
}

void setAmount(AppState& state, int64_t id, double amount)
{
    Transaction t = transactionOf(state, id);
    t.amount = amount;
    EditResult r = updateTransaction(*state.store, id, t, false, t.start_date, false);
    ASSERT_TRUE(r.ok) << r.error;
}

// The service's answer to the next sync, held until the test releases it.
void stallThenAnswer(const TestService& service, const JsonNode& answer)
{
    service.control("fault", {{"path", "sync"}, {"stall", true}, {"status", 200}, {"json", answer}});
}

class Sync : public SyncTest {
protected:
    // Answers the next sync with `snapshot`: it must be refused with `error`,
    // the budget and the etag left as they were. The ops the request carried
    // are acknowledged all the same, in the files too; what was edited while
    // it was out (`whileOut`) waits to be sent.
    void expectSnapshotRefused(
        const JsonNode& snapshot, const std::string& error, const std::function<void()>& whileOut = {})
    {
        stallThenAnswer(service, {{"snapshot", snapshot}, {"etag", "N"}});
        requestSyncNow(*h);
        h.frame();
        ASSERT_TRUE(stalled(1));
        if (whileOut)
            whileOut();
        const Json records = budgetToJson(*h->store->budget);
        std::vector<int32_t> waiting;
        for (const JournalOp& op : h->store->journal)
            if (op.seq > h->store->sent_up_to)
                waiting.push_back(op.seq);
        const std::string etag = h->store->etag;
        service.control("release");
        ASSERT_TRUE(frameUntil([this] { return !schedule().inFlight; }));
        h.frames(2);
        EXPECT_EQ(h->syncState, syncFailed);
        EXPECT_EQ(h->lastSyncError, error);
        EXPECT_EQ(
            syncStatusText(*h), "The last sync failed: " + error.substr(0, error.size() - 1) + ". Click to try again.");
        EXPECT_EQ(budgetToJson(*h->store->budget), records);
        EXPECT_EQ(h->store->etag, etag);
        std::vector<int32_t> left, saved;
        for (const JournalOp& op : h->store->journal)
            left.push_back(op.seq);
        if (h->storeSaver)
            waitForSaves(*h->storeSaver);
        for (const JsonNode& op : journalJson())
            saved.push_back(op["seq"]);
        EXPECT_EQ(left, waiting);
        EXPECT_EQ(saved, waiting);
        EXPECT_EQ(dataJson()["meta"]["etag"], etag);
    }

    struct Refused {
        const char* what;
        Json snapshot;
    };
    // Each snapshot refused as not understood, saying what in it was not
    // (as the snapshot check words it), the budget here as it was.
    void expectEachNotUnderstood(std::span<const Refused> cases)
    {
        const size_t mine = h->store->budget->transactions.size();
        for (const Refused& c : cases) {
            SCOPED_TRACE(c.what);
            std::string why;
            try {
                snapshotBudget(c.snapshot.is_object() ? c.snapshot : Json::object());
            } catch (const ValueError& e) {
                why = e.what();
            }
            expectSnapshotRefused(c.snapshot,
                "The answer from " + service.host() + " was not understood (200)" + (why.empty() ? "" : ": " + why)
                    + ".");
            if (HasFatalFailure())
                return;
            EXPECT_EQ(h->store->budget->transactions.size(), mine);
            EXPECT_TRUE(h->store->budget->user.is_verified);
        }
    }
};

}  // namespace

TEST_F(Sync, AnEditSyncsAfterThreeSecondsNotBefore)
{
    begin();
    size_t calls = syncCalls();
    clock += 10;
    addSpending("Lunch", -12);
    h.frame();
    expectSyncAfter(3);
    ASSERT_TRUE(settled());
    EXPECT_EQ(syncCalls(), calls + 1);
    expectInStep();
}

TEST_F(Sync, ThePeriodicIntervalFollowsTheSetting)
{
    begin();
    struct Case {
        int32_t minutes;
        double seconds;
    };
    for (Case c : {Case{0, 60}, Case{1, 60}, Case{5, 300}}) {
        SCOPED_TRACE(c.minutes);
        h->settings.syncMinutes = c.minutes;
        ASSERT_TRUE(syncNow());
        expectSyncAfter(c.seconds);
        ASSERT_TRUE(settled());
    }
}

TEST_F(Sync, ASyncNowDuringAFlightIsDropped)
{
    begin();
    size_t calls = syncCalls();
    service.control("fault", {{"path", "sync"}, {"stall", true}});
    requestSyncNow(*h);
    h.frame();
    ASSERT_TRUE(stalled(1));
    requestSyncNow(*h);
    h.frame();
    EXPECT_FALSE(h->syncNowRequested);
    service.control("release");
    ASSERT_TRUE(settled());
    h.frames(5);
    EXPECT_FALSE(schedule().inFlight);
    EXPECT_EQ(syncCalls(), calls + 1);
}

TEST_F(Sync, FailuresBackOffAndASuccessResets)
{
    begin();
    h->settings.syncMinutes = 1000;  // keeps the periodic rule out of the way
    service.control(
        "fault", {{"path", "sync"}, {"times", 5}, {"status", 500}, {"html", "<html><body>down</body></html>"}});
    ASSERT_TRUE(syncNow());
    for (double expected : {120.0, 240.0, 480.0, 900.0, 900.0}) {
        SCOPED_TRACE(expected);
        EXPECT_EQ(h->syncState, syncFailed);
        EXPECT_EQ(h->lastSyncError, service.host() + " answered 500. Try again later.");
        ASSERT_EQ(schedule().backoffSeconds, expected);
        expectSyncAfter(expected);
        ASSERT_TRUE(settled());
    }
    EXPECT_EQ(h->syncState, syncIdle);
    EXPECT_EQ(schedule().backoffSeconds, 60);
}

// An attempt that fails only after longer than its back-off (a call given
// up at its limit) is followed by the next once the back-off has passed
// from its end, neither at once nor sooner by the periodic sync's rule.
TEST_F(Sync, TheBackOffCountsFromTheEndOfAFailedAttempt)
{
    begin();
    const size_t calls = syncCalls();
    faultNextSync({{"stall", true}, {"status", 500}, {"html", "<html><body>down</body></html>"}});
    requestSyncNow(*h);
    h.frame();
    ASSERT_TRUE(stalled(1));
    clock += 2 * syncIntervalSeconds(h->settings.syncMinutes);
    service.control("release");
    ASSERT_TRUE(frameUntil([&] { return h->syncState != syncBusy; }));
    h.frames(3);
    EXPECT_EQ(h->syncState, syncFailed);
    EXPECT_EQ(syncCalls(), calls + 1);
    ASSERT_GT(schedule().backoffSeconds, 60);
    expectSyncAfter(schedule().backoffSeconds);
    ASSERT_TRUE(settled());
    EXPECT_EQ(h->syncState, syncIdle);
}

TEST_F(Sync, AnUnverifiedAccountSendsNothing)
{
    begin(false);
    EXPECT_EQ(h->syncState, syncUnverified);
    addSpending("Lunch", -12);
    requestSyncNow(*h);
    for (int i = 0; i < 5; ++i) {
        clock += 1000;
        h.frame();
    }
    EXPECT_EQ(h->syncState, syncUnverified);
    EXPECT_FALSE(schedule().inFlight);
    EXPECT_EQ(syncCalls(), 0u);
}

TEST_F(Sync, TheMappingRenamesRecordsInBothFilesAndSkipsWhatIsNotAnId)
{
    begin();
    int64_t alpha = addSpending("Alpha", -1);
    // Each of these is given something that is not a server id.
    int64_t beta = addSpending("Beta", -2), gamma = addSpending("Gamma", -3), delta = addSpending("Delta", -4),
            epsilon = addSpending("Epsilon", -5);
    size_t records = h->store->budget->transactions.size();
    stallThenAnswer(service,
        {{"mapping",
             {{"transaction",
                 {{"abc", 5}, {std::to_string(alpha), 777}, {std::to_string(beta), 0}, {std::to_string(gamma), -9},
                     {std::to_string(delta), "12"}, {std::to_string(epsilon), 1.5}}}}},
            {"unchanged", true}, {"etag", "E1"}});
    requestSyncNow(*h);
    h.frame();
    ASSERT_TRUE(stalled(1));
    setAmount(*h, alpha, -3);  // made while the request is out: stays for the next sync
    service.control("release");
    ASSERT_TRUE(frameUntil([this] { return !schedule().inFlight; }));

    Json data = dataJson();
    std::vector<std::string> ids = column(data, "transactions", "id");
    EXPECT_EQ(std::count(ids.begin(), ids.end(), "777"), 1);
    for (int64_t kept : {beta, gamma, delta, epsilon})
        EXPECT_EQ(std::count(ids.begin(), ids.end(), std::to_string(kept)), 1) << kept;
    EXPECT_EQ(std::count(ids.begin(), ids.end(), std::to_string(alpha)), 0);
    EXPECT_EQ(ids.size(), records);
    Json journal = journalJson();
    ASSERT_EQ(journal.size(), 1u);
    EXPECT_EQ(journal[0]["id"], 777);
    EXPECT_EQ(journal[0]["op"], "update");
    // "unchanged": the etag is all that is taken.
    EXPECT_EQ(data["meta"]["etag"], "E1");
    EXPECT_EQ(transactionOf(*h, 777).amount, -3);
}

TEST_F(Sync, ASnapshotWhileOpsWaitIsNotInstalledAndASyncFollows)
{
    begin();
    size_t calls = syncCalls();
    stallThenAnswer(service,
        {{"snapshot",
             {{"transactions",
                 {{{"id", 5}, {"start_date", "2026-01-05"}, {"description", "Theirs"}, {"amount", -1}}}}}},
            {"etag", "S"}});
    requestSyncNow(*h);
    h.frame();
    ASSERT_TRUE(stalled(1));
    addSpending("Mine", -5);
    service.control("release");
    ASSERT_TRUE(frameUntil([&] { return syncCalls() == calls + 2; }));
    std::vector<std::string> names;
    for (const Transaction& t : h->store->budget->transactions)
        names.push_back(t.description);
    EXPECT_EQ(std::count(names.begin(), names.end(), "Mine"), 1);
    EXPECT_EQ(std::count(names.begin(), names.end(), "Theirs"), 0);
    EXPECT_NE(h->store->etag, "S");
    Json sent(service.requests("sync").back()["body"]["ops"]);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0]["data"]["description"], "Mine");
    ASSERT_TRUE(settled());
    expectInStep();
}

// What the shown page's first frame on an installed snapshot asks of its
// figures is made with them on the network worker, not in that frame.
TEST_F(Sync, TheShownPagesFiguresAreMadeWithTheSnapshot)
{
    begin();
    ASSERT_TRUE(settled());
    std::shared_ptr<FiguresWorkSeen> seen = watchFiguresWork(*h);
    Json transactions = Json::array();
    transactions.push_back({{"id", 5}, {"start_date", "2026-01-05"}, {"description", "Theirs"}, {"amount", -1}});
    service.control("budget", {{"user_id", h->session.user_id}, {"set", {{"transactions", transactions}}}});
    ASSERT_TRUE(syncNow());
    ASSERT_EQ(h->store->budget->transactions.size(), 1u);
    EXPECT_EQ(h->store->budget->transactions[0].description, "Theirs");
    std::lock_guard<std::mutex> guard(seen->lock);
    ASSERT_EQ(seen->runs.size(), 1u);
    EXPECT_NE(seen->runs[0].first, std::this_thread::get_id());
    EXPECT_EQ(seen->runs[0].second, h->store->budget.get());
}

TEST_F(Sync, ASnapshotWithoutAThemeKeepsTheLocalTheme)
{
    begin();
    setThemePreference(*h->store, "dark");
    ASSERT_TRUE(syncNow());
    struct Case {
        const char* theirs;
        const char* kept;
    };
    for (Case c : {Case{"", "dark"}, Case{"light", "light"}}) {
        SCOPED_TRACE(c.theirs);
        h->accountFieldsFilled = true;
        stallThenAnswer(service,
            {{"snapshot",
                 {{"user", {{"theme_preference", c.theirs}, {"is_verified", true}}},
                     {"transactions",
                         {{{"id", 9}, {"start_date", "2026-01-05"}, {"description", "Theirs"}, {"amount", -1}}}}}},
                {"etag", "S2"}});
        requestSyncNow(*h);
        h.frame();
        ASSERT_TRUE(stalled(1));
        service.control("release");
        ASSERT_TRUE(frameUntil([this] { return !schedule().inFlight; }));
        EXPECT_EQ(h->store->budget->user.theme_preference, c.kept);
        EXPECT_TRUE(findTransaction(*h->store->budget, 9).has_value());
        EXPECT_EQ(dataJson()["meta"]["etag"], "S2");
        EXPECT_FALSE(h->accountFieldsFilled);
        // the service's own snapshot puts things back for the next case
        ASSERT_TRUE(syncNow());
    }
}

TEST_F(Sync, ASnapshotOfANewerVersionIsRefusedAndTouchesNothing)
{
    const std::string update =
        "Your budget on the service was changed by a newer version of Quenmark. Update Quenmark to keep syncing.";
    begin();
    addSpending("Mine", -5);
    ASSERT_TRUE(syncNow());
    auto mine = std::find_if(h->store->budget->transactions.begin(), h->store->budget->transactions.end(),
        [](const Transaction& t) { return t.description == "Mine"; });
    ASSERT_NE(mine, h->store->budget->transactions.end());
    int64_t id = mine->id;
    struct Case {
        const char* what;
        Json snapshot;
        bool pendingEdit;
    };
    Json amount = {{"value", "12.50"}, {"currency", "EUR"}};
    const Case cases[] = {{"an amount as an object",
                              {{"transactions", {{{"id", 5}, {"description", "Theirs"}, {"amount", amount}}}}}, false},
        {"a structured theme", {{"user", {{"theme_preference", {{"mode", "dark"}}}, {"is_verified", true}}}}, false},
        {"a list for a name, edited while it is out", {{"accounts", {{{"id", 3}, {"name", {"a", "b"}}}}}}, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        expectSnapshotRefused(c.snapshot, update, [&] {
            if (c.pendingEdit)
                setAmount(*h, id, -7);
        });
        if (HasFatalFailure())
            return;
        EXPECT_FALSE(findTransaction(*h->store->budget, 5).has_value());
    }
    // Said once as a message; the retries keep it in the sync status only.
    EXPECT_EQ(std::count_if(h->toasts.begin(), h->toasts.end(), [&](const Toast& t) { return t.text == update; }), 1);
    // A readable snapshot ends the failure and the waiting edit goes out.
    ASSERT_TRUE(syncNow());
    EXPECT_EQ(h->syncState, syncIdle);
    ASSERT_TRUE(settled());
    expectInStep();
    EXPECT_EQ(transactionOf(*h, id).amount, -7);
}

// Our own data.json may hold a list of another kind and reads it as empty;
// a snapshot like that would replace every record here, so it is refused.
TEST_F(Sync, ASnapshotWithAListOrUserOfAnotherKindIsRefusedAndTouchesNothing)
{
    begin();
    addSpending("Mine", -5);
    ASSERT_TRUE(syncNow());
    const Json record = {{"id", 5}, {"description", "Theirs"}, {"amount", -1}};
    const Refused cases[] = {{"transactions as text", {{"transactions", "x"}}},
        {"transactions as a number", {{"transactions", 3}}}, {"transactions null", {{"transactions", nullptr}}},
        {"transactions as an object", {{"transactions", record}}},
        {"elements that are no records", {{"transactions", Json::array({1, "x", nullptr})}}},
        {"one element no record", {{"transactions", Json::array({record, 1})}}},
        {"accounts as text", {{"accounts", "x"}}},
        {"categories of lists", {{"categories", Json::array({Json::array()})}}},
        {"adjustments as a number", {{"transaction_adjustments", 1}}},
        {"running totals of texts", {{"running_total_adjustments", Json::array({"a"})}}},
        {"icons of numbers", {{"icons", Json::array({2})}}}, {"user as a list", {{"user", Json::array()}}},
        {"user as text", {{"user", "ann"}}}, {"user null", {{"user", nullptr}}}};
    expectEachNotUnderstood(cases);
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(syncNow());
    EXPECT_EQ(h->syncState, syncIdle);
    expectInStep();
}

// A record our edits never write is kept out of the snapshot and named in
// the sync's tip by its description, with why; every other record comes in
// and the sync counts as done: no problem shown, no back-off. Said once as
// a message; the tip keeps it while the snapshots hold the record and lets
// it go with the first that does not.
TEST_F(Sync, RecordsOurEditsNeverWriteAreKeptOutAndTheRestComesIn)
{
    begin();
    addSpending("Mine", -5);
    ASSERT_TRUE(syncNow());
    const Json kept(serviceBudget()["budget"]);
    ASSERT_FALSE(kept["transactions"].empty());
    const Json mine(kept["transactions"][0]);  // as our writer puts it
    auto with = [](Json record, const char* member, const JsonNode& value) {
        record[member] = value;
        return record;
    };
    auto named = [&](const char* description, int64_t id) {
        return with(with(mine, "description", description), "id", id);
    };
    Json undated = named("Undated", 9103);
    undated.erase("start_date");
    struct Case {
        const char* what;
        std::vector<Json> records;
        const char* said;
    };
    const Case cases[] = {{"start date 30 February", {with(named("Odd one", 9101), "start_date", "2025-02-30")},
                              R"("Odd one" (its start date is not a real date))"},
        {"no start date", {undated}, R"("Undated" (its start date is not a real date))"},
        {"one id twice", {named("Twin", 9104), named("Twin too", 9104)},
            R"("Twin" (another record has its id); "Twin too" (another record has its id))"},
        {"an amount as text", {with(named("Text", 9105), "amount", "12.50")}, R"("Text" (its amount is not a number))"},
        {"no description", {with(named("", 9106), "is_recurring", 1)},
            "a transaction (its is recurring is not true or false)"}};
    int64_t theirsId = 9200;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Json transactions(kept["transactions"]);
        transactions.push_back(named("Theirs", ++theirsId));
        for (const JsonNode& r : c.records)
            transactions.push_back(r);
        service.control("budget", {{"user_id", h->session.user_id}, {"set", {{"transactions", transactions}}}});
        const std::string said =
            "Kept out of the budget as this version cannot read them: " + std::string(c.said) + ".";
        const std::string tip = "Up to date with " + service.host() + ". " + said + " Click to sync now.";
        for (int sync = 0; sync < 2; ++sync) {  // the second answers "unchanged"
            ASSERT_TRUE(syncNow());
            EXPECT_EQ(h->syncState, syncIdle);
            EXPECT_EQ(h->lastSyncError, "");
            EXPECT_EQ(schedule().backoffSeconds, kMinBackoffSeconds);
            EXPECT_EQ(syncStatusText(*h), tip);
        }
        EXPECT_EQ(std::count_if(h->toasts.begin(), h->toasts.end(), [&](const Toast& t) { return t.text == said; }), 1);
        EXPECT_EQ(h->store->etag, serviceBudget()["etag"]);
        std::vector<std::string> descriptions;
        for (const Transaction& t : h->store->budget->transactions)
            descriptions.push_back(t.description);
        std::vector<std::string> expected = column(kept, "transactions", "description");
        expected.push_back("Theirs");
        EXPECT_EQ(descriptions, expected);
    }
    // The next snapshot without them is installed whole, and the tip is plain.
    service.control("budget", {{"user_id", h->session.user_id}, {"set", {{"transactions", kept["transactions"]}}}});
    ASSERT_TRUE(syncNow());
    EXPECT_EQ(h->syncState, syncIdle);
    EXPECT_EQ(syncStatusText(*h), "Up to date with " + service.host() + ". Click to sync now.");
    expectInStep();
}

// A record kept out stops nothing else: the edits made here go once and are
// acknowledged, another device's later edit comes in, and a record this
// device holds of the refused id stays as it has it.
TEST_F(Sync, ARecordKeptOutStopsNeitherOurEditsNorOthers)
{
    begin();
    const int64_t oddLocal = addSpending("Odd one", -5);
    ASSERT_TRUE(syncNow());
    Json transactions(serviceBudget()["budget"]["transactions"]);
    int64_t oddId = 0;
    for (JsonNode& t : transactions)
        if (t["description"] == "Odd one") {
            oddId = t["id"];
            t["start_date"] = "2025-02-30";
        }
    ASSERT_NE(oddId, 0);
    ASSERT_NE(oddId, oddLocal);
    Json broken(transactions[0]);
    broken["id"] = 9100;
    broken["start_date"] = "0000-00-00";
    broken["description"] = "Broken";
    transactions.push_back(broken);
    service.control("budget", {{"user_id", h->session.user_id}, {"set", {{"transactions", transactions}}}});
    auto lunch = [](const JsonNode& transactions) {
        std::vector<Json> found;
        for (const JsonNode& t : transactions)
            if (t["description"] == "Lunch")
                found.emplace_back(t);
        return found;
    };
    const std::string tip = "Up to date with " + service.host()
        + ". Kept out of the budget as this version cannot read "
          "them: \"Odd one\" (its start date is not a real date; this device's copy is kept); "
          "\"Broken\" (its start date is not a real date). Click to sync now.";

    addSpending("Lunch", -12);
    ASSERT_TRUE(syncNow());
    EXPECT_EQ(h->syncState, syncIdle);
    EXPECT_EQ(syncStatusText(*h), tip);
    // Acknowledged, in the files too.
    EXPECT_TRUE(h->store->journal.empty());
    EXPECT_EQ(journalJson(), Json::array());
    EXPECT_FALSE(findTransaction(*h->store->budget, 9100).has_value());
    ASSERT_TRUE(findTransaction(*h->store->budget, oddId).has_value());
    EXPECT_EQ(transactionOf(*h, oddId).start_date, h->todayDate);
    std::vector<Json> theirs = lunch(serviceBudget()["budget"]["transactions"]);
    ASSERT_EQ(theirs.size(), 1u);
    const int64_t id = theirs[0]["id"];
    ASSERT_TRUE(findTransaction(*h->store->budget, id).has_value());
    EXPECT_EQ(h->store->etag, serviceBudget()["etag"]);

    // An edit made here goes once; another device's later one comes in.
    setAmount(*h, id, -1250);
    ASSERT_TRUE(syncNow());
    theirs = lunch(serviceBudget()["budget"]["transactions"]);
    ASSERT_EQ(theirs.size(), 1u);
    EXPECT_EQ(theirs[0]["amount"], -1250);
    transactions = Json(serviceBudget()["budget"]["transactions"]);
    for (JsonNode& t : transactions)
        if (t["id"] == id)
            t["amount"] = -1400;
    service.control("budget", {{"user_id", h->session.user_id}, {"set", {{"transactions", transactions}}}});
    ASSERT_TRUE(syncNow());
    EXPECT_EQ(transactionOf(*h, id).amount, -1400);
    EXPECT_EQ(h->syncState, syncIdle);
    EXPECT_EQ(syncStatusText(*h), tip);
    EXPECT_EQ(lunch(serviceBudget()["budget"]["transactions"]).size(), 1u);
}

// The same from the budget the service keeps, as a faulty service would send
// it, and for a record of no id that reads among this device's own: the
// device's files, every record in them, stay as they were.
TEST_F(Sync, AStoredBudgetWithAListOfAnotherKindShowsASyncProblem)
{
    begin();
    for (const char* mine : {"Mine", "Rent", "Gym"})
        addSpending(mine, -5);
    ASSERT_TRUE(syncNow());
    Json kept(serviceBudget()["budget"]);
    std::string folder = h.budgetDir(h->budgetId);
    std::string data = readFile(folder + "/data.json");
    std::string journal = readFile(folder + "/journal.json");
    ASSERT_GE(parseJson(data)["transactions"].size(), 3u);
    // Kept out, a record whose id does not read would take this device's
    // record it stands for with it, and no id tells which.
    Json oneOfNoId(kept["transactions"]);
    oneOfNoId[1]["id"] = 0;
    struct Case {
        Json transactions;
        const char* why;
    };
    const char* noId = "the snapshot's \"transactions\" holds a record with no id of the service's";
    const Case cases[] = {{Json("x"), "the snapshot's \"transactions\" is not a list"},
        {Json::array({1, "x", nullptr}), "the snapshot's \"transactions\" holds something other than records"},
        {Json::array({Json::object()}), noId}, {oneOfNoId, noId}};
    for (const Case& c : cases) {
        SCOPED_TRACE(dumpJson(c.transactions));
        service.control("budget", {{"user_id", h->session.user_id}, {"set", {{"transactions", c.transactions}}}});
        ASSERT_TRUE(syncNow());
        EXPECT_EQ(syncStatusText(*h),
            "The last sync failed: The answer from " + service.host()
                + " was not understood (200): " + std::string(c.why) + ". Click to try again.");
        EXPECT_EQ(readFile(folder + "/data.json"), data);
        EXPECT_EQ(readFile(folder + "/journal.json"), journal);
    }
    service.control("budget", {{"user_id", h->session.user_id}, {"set", {{"transactions", kept["transactions"]}}}});
    ASSERT_TRUE(syncNow());
    EXPECT_EQ(h->syncState, syncIdle);
    expectInStep();
}

// How a call failed decides what the sync shows: a service it could not
// reach is "offline", an answer past its cap came from a reachable service
// that was not understood, and a call stopped here shows nothing.
TEST_F(Sync, EachWayACallFailsShowsWhatHappened)
{
    begin();
    const std::string tooLarge = replyTooLargeMessage(kMaxApiReplyBytes);
    struct Case {
        const char* what;
        HttpResult http;
        SyncState state;
        bool online;
        std::string error;
    };
    const Case cases[] = {{"no curl", {false, 0, "The curl command is not installed.", HttpFailure::notStarted},
                              syncOffline, false, "The curl command is not installed."},
        {"unreachable", {false, 0, "curl: (7) Failed to connect", HttpFailure::transport}, syncOffline, false,
            "curl: (7) Failed to connect"},
        {"timed out", {false, 0, "curl: (28) Operation timed out", HttpFailure::timeout}, syncOffline, false,
            "curl: (28) Operation timed out"},
        {"over the cap", {false, 0, tooLarge, HttpFailure::tooLarge}, syncFailed, true, tooLarge},
        {"cancelled", {false, 0, std::string(httpCancelledMessage), HttpFailure::cancelled}, syncIdle, true,
            "earlier"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        h->online = true;
        h->lastSyncError = "earlier";
        h->syncState = syncBusy;
        schedule().inFlight = true;
        size_t toasts = h->toasts.size();
        NetReply reply;
        reply.category = rcSync;
        reply.budgetId = h->budgetId;
        reply.result = readApiAnswer(service.base(), c.http);
        applySyncReply(*h, reply);
        EXPECT_EQ(int(h->syncState), int(c.state));
        EXPECT_EQ(h->online, c.online);
        EXPECT_EQ(h->lastSyncError, c.error);
        EXPECT_FALSE(schedule().inFlight);
        EXPECT_EQ(h->toasts.size(), toasts);
    }
}

// A real answer past the cap, through curl, from a service that is there.
TEST_F(Sync, AnAnswerPastItsCapIsNotUnderstoodRatherThanOffline)
{
    begin();
    addSpending("Mine", -5);
    const std::string tooLarge = replyTooLargeMessage(kMaxSyncReplyBytes);
    service.control("fault", {{"path", "sync"}, {"pad", kMaxSyncReplyBytes}});
    ASSERT_TRUE(syncNow());
    EXPECT_EQ(h->syncState, syncFailed);
    EXPECT_TRUE(h->online);
    EXPECT_EQ(syncStatusText(*h),
        "The last sync failed: " + tooLarge.substr(0, tooLarge.size() - 1) + ". Click to try again.");
    ASSERT_TRUE(syncNow());
    EXPECT_EQ(h->syncState, syncIdle);
    expectInStep();
}

// A sync's reply may carry the whole budget, far past what the small calls
// may answer: a snapshot over their cap comes through curl and is installed.
TEST_F(Sync, ASnapshotPastTheSmallCallsCapIsInstalled)
{
    begin();
    // Long descriptions rather than many records keep the test quick; dated
    // long ago, so no frame draws them.
    const std::string text(64 << 10, 'd');
    Json theirs = Json::array();
    for (int i = 0; i < 280; ++i)
        theirs.push_back({{"id", 1000 + i}, {"description", std::to_string(i) + text}, {"amount", -1},
            {"start_date", "2001-01-01"}, {"account", "Checking"}});
    Json kept = service.control("budget", {{"user_id", h->session.user_id}, {"set", {{"transactions", theirs}}}});
    ASSERT_GT(dumpJson(kept["budget"]).size(), kMaxApiReplyBytes);
    ASSERT_TRUE(syncNow());
    EXPECT_EQ(h->syncState, syncIdle) << h->lastSyncError;
    ASSERT_EQ(h->store->budget->transactions.size(), theirs.size());
    // Compared whole, not printed: a failure would print megabytes.
    EXPECT_TRUE(h->store->budget->transactions.back().description == "279" + text);
    EXPECT_EQ(h->store->etag, kept["etag"]);
    Json data = dataJson();
    EXPECT_EQ(data["meta"]["etag"], kept["etag"]);
    ASSERT_EQ(data["transactions"].size(), theirs.size());
    EXPECT_EQ(data["transactions"][0]["id"], 1000);
    EXPECT_EQ(journalJson(), Json::array());
}

// An answer the worker has no memory for, wherever the reading runs out:
// the budget and its files stay as they were, the program goes on drawing,
// the sync says why it failed, and waits to be asked before it tries again
// (the same answer would not fit the next time either).
TEST_F(Sync, AnAnswerThatDoesNotFitInMemoryChangesNothingAndIsNotRetried)
{
    begin();
    addSpending("Mine", -5);
    ASSERT_TRUE(syncNow());
    h->settings.syncMinutes = 1000;  // keeps the periodic rule out of the way
    const std::string message =
        "There was not enough memory for the answer from " + service.host() + "; nothing was changed.";
    // Long descriptions make a large answer of a few records.
    const std::string text(64 << 10, 'd');
    Json theirs(serviceBudget()["budget"]["transactions"]);
    for (int i = 0; i < 24; ++i)
        theirs.push_back({{"id", 5000 + i}, {"description", std::to_string(i) + text}, {"amount", -1},
            {"start_date", "2001-01-01"}, {"account", "Checking"}});
    const std::string folder = h.budgetDir(h->budgetId);
    const size_t mine = h->store->budget->transactions.size();
    // Where the worker runs out: the answer's text growing, or the reading
    // of its long descriptions. As on a machine out of memory, small blocks
    // (those a reply, a message or a freeing takes) are still there.
    const test::AllocationFault faults[] = {{.after = 0, .atLeast = 4096, .otherThreads = true},
        {.after = 12, .atLeast = 4096, .otherThreads = true}, {.after = 24, .atLeast = 4096, .otherThreads = true}};
    for (const test::AllocationFault& fault : faults) {
        SCOPED_TRACE(fault.after);
        service.control("budget", {{"user_id", h->session.user_id}, {"set", {{"transactions", theirs}}}});
        service.control("fault", {{"path", "sync"}, {"stall", true}});
        requestSyncNow(*h);
        h.frame();
        ASSERT_TRUE(stalled(1));
        const std::string data = readFile(folder + "/data.json");
        const std::string journal = readFile(folder + "/journal.json");
        const size_t calls = syncCalls();
        test::failAllocations(fault);
        service.control("release");
        const bool replied = frameUntil([this] { return !schedule().inFlight; });
        test::stopFailingAllocations();
        ASSERT_TRUE(replied);
        EXPECT_GT(test::refusedAllocations(), 0u);
        h.frames(2);
        EXPECT_EQ(h->syncState, syncFailed);
        EXPECT_EQ(h->lastSyncError, message);
        EXPECT_EQ(syncStatusText(*h),
            "The last sync failed: " + message.substr(0, message.size() - 1) + ". Click to try again.");
        EXPECT_EQ(readFile(folder + "/data.json"), data);
        EXPECT_EQ(readFile(folder + "/journal.json"), journal);
        EXPECT_EQ(h->store->budget->transactions.size(), mine);
        // No try of its own, however long it waits.
        clock += 10 * kMaxBackoffSeconds;
        h.frames(3);
        EXPECT_FALSE(schedule().inFlight);
        EXPECT_EQ(syncCalls(), calls);
    }
    // Asked for, it goes; with the memory back, the answer is taken.
    ASSERT_TRUE(syncNow());
    EXPECT_EQ(h->syncState, syncIdle);
    EXPECT_EQ(h->store->budget->transactions.size(), theirs.size());
}

// Frames the UI thread has no memory for, wherever in the frame it runs
// out, while a sync waits for its answer: each is dropped, the sync is left
// alone, and its answer is taken once memory is back.
TEST_F(Sync, FramesDroppedForWantOfMemoryLeaveASyncUnderWayAlone)
{
    begin();
    addSpending("Mine", -5);
    ASSERT_TRUE(syncNow());
    h->settings.syncMinutes = 1000;  // keeps the periodic rule out of the way
    Json theirs(serviceBudget()["budget"]["transactions"]);
    theirs.push_back({{"id", 9100}, {"description", "Theirs"}, {"amount", -1}, {"start_date", "2001-01-01"},
        {"account", "Checking"}});
    service.control("budget", {{"user_id", h->session.user_id}, {"set", {{"transactions", theirs}}}});
    service.control("fault", {{"path", "sync"}, {"stall", true}});
    requestSyncNow(*h);
    h.frame();
    ASSERT_TRUE(stalled(1));
    const uint64_t before = test::allocationsHere();
    h.frame();
    const uint64_t made = test::allocationsHere() - before;
    ASSERT_GT(made, 10u);
    for (uint64_t after = 0; after < made; ++after) {
        SCOPED_TRACE(after);
        bool raised = false;
        test::failAllocations({.after = size_t(after)});
        try {
            h.frame();
        } catch (const std::bad_alloc&) {
            raised = true;
        }
        test::stopFailingAllocations();
        EXPECT_FALSE(raised);
        ASSERT_GT(test::refusedAllocations(), 0u);
        ASSERT_TRUE(schedule().inFlight);
        ASSERT_EQ(h->syncState, syncBusy);
    }
    service.control("release");
    ASSERT_TRUE(frameUntil([this] { return !schedule().inFlight; }));
    EXPECT_EQ(h->syncState, syncIdle) << h->lastSyncError;
    EXPECT_TRUE(findTransaction(*h->store->budget, 9100).has_value());
}

// A sync's reply whose step runs out of memory, at each of that step's
// allocations in turn, is taken in again at the next step: whole, and
// once. Its snapshot keeps out the service's copy of a record, in whose
// place this device keeps its own: the budget, its etag and that copy come
// in together or not at all, and the ops the request carried are
// acknowledged once.
TEST_F(Sync, AReplyCutShortByMemoryIsTakenInWholeAndOnce)
{
    begin();
    addSpending("Odd one", -5);
    ASSERT_TRUE(syncNow());
    int64_t oddId = 0;
    const Json synced = serviceBudget();
    for (const JsonNode& t : synced["budget"]["transactions"])
        if (t["description"] == "Odd one")
            oddId = t["id"];
    ASSERT_GT(oddId, 0);
    NetworkState& net = ownState<NetworkState>(*h);
    size_t refused = 0;
    for (size_t after = 0;; ++after) {
        SCOPED_TRACE(after);
        const int64_t theirsId = 20000 + int64_t(after);
        Json transactions(serviceBudget()["budget"]["transactions"]);
        for (JsonNode& t : transactions)
            if (t["id"] == oddId)
                t["start_date"] = "2025-02-30";
        transactions.push_back({{"id", theirsId}, {"description", "Theirs"}, {"amount", -1},
            {"start_date", "2001-01-01"}, {"account", "Checking"}});
        service.control("budget", {{"user_id", h->session.user_id}, {"set", {{"transactions", transactions}}}});
        const std::string mine = "Mine " + std::to_string(after);
        addSpending(mine, -2);
        faultNextSync({{"stall", true}});
        requestSyncNow(*h);
        h.frame();
        ASSERT_TRUE(stalled(1));
        service.control("release");
        ASSERT_TRUE(repliesTaken());
        test::failAllocations({.after = after});
        try {
            pumpNetwork(*h);
        } catch (const std::bad_alloc&) {
        }
        test::stopFailingAllocations();
        const bool failed = test::refusedAllocations() > 0;
        h.frames(2);
        EXPECT_TRUE(net.replies.empty());
        EXPECT_FALSE(schedule().inFlight);
        EXPECT_EQ(h->syncState, syncIdle) << h->lastSyncError;
        EXPECT_EQ(h->store->etag, serviceBudget()["etag"]);
        EXPECT_TRUE(h->store->journal.empty());
        EXPECT_EQ(h->store->sent_up_to, 0);
        const Budget& b = *h->store->budget;
        EXPECT_TRUE(findTransaction(b, theirsId).has_value());
        ASSERT_TRUE(findTransaction(b, oddId).has_value());
        EXPECT_EQ(transactionOf(*h, oddId).start_date, h->todayDate);
        EXPECT_EQ(std::count_if(b.transactions.begin(), b.transactions.end(),
                      [&](const Transaction& t) { return t.description == mine && t.id > 0; }),
            1);
        EXPECT_NE(h->syncKeptOut.find("this device's copy is kept"), std::string::npos) << h->syncKeptOut;
        if (HasFailure() || !failed)
            break;
        ++refused;
    }
    EXPECT_GT(refused, 10u);
    std::vector<std::string> names = column(serviceBudget()["budget"], "transactions", "description");
    for (size_t after = 0; after <= refused; ++after)
        EXPECT_EQ(std::count(names.begin(), names.end(), "Mine " + std::to_string(after)), 1) << after;
}

// Memory that runs out anywhere in the reading of a reply is raised as
// bad_alloc, whatever the reply holds: nothing read so far takes memory to
// go (a record's members kept unknown, the reply's other members, the
// snapshot's document when the quick reader gives up), so the worker's
// catch is reached rather than the program's end. Only a step that may do
// without its memory (a list trimmed to its size) lets the reading end as
// it would have.
TEST_F(Sync, RunningOutOfMemoryWhileAReplyIsReadIsRaised)
{
    const std::string deep = std::string(600, '[') + std::string(600, ']');
    const std::string replies[] = {R"({"snapshot":{"accounts":[{"id":1,"":"B"}]}})",
        R"({"snapshot":{"accounts":[{"id":1,"a":{"x":[1]},"b":{"y":2},"c":[{"z":3}],"d":"e"}],)"
        R"("user":{"p":{"q":1},"r":[2]}}})",
        R"({"etag":"e","mapping":{"transaction":{"-1":5},"account":{"-2":6}},"a":[1,{"b":2}],)"
        R"("snapshot":{"transactions":[{"id":5,"start_date":"2026-01-05","description":"T"}]},)"
        R"("z":{"q":[3]},"unchanged":false})",
        // the quick reader gives up: a repeated member, ill-formed UTF-8,
        // nesting past the limit
        R"({"etag":"e","mapping":{"a":[1]},"snapshot":{"accounts":[{"id":1,"name":"A","name":"B"}],)"
        R"("transactions":[{"id":5,"start_date":"2026-01-05"}]},"x":{"y":1},"w":[{"v":2}]})",
        "{\"m\":{\"a\":[1]},\"snapshot\":{\"categories\":[{\"id\":2,\"name\":\"C\xff\"}]},"
        "\"note\":\"\xfe\",\"n\":{\"b\":[2]}}",
        R"({"etag":"e","snapshot":{"accounts":[{"id":1}]},"x":)" + deep + "}"};
    for (const std::string& text : replies) {
        SCOPED_TRACE(text.substr(0, 200));
        // Counted on a second reading: the first makes what lasts (the
        // text of a fault's message kept for the program's life).
        uint64_t made = 0;
        std::optional<Json> whole;  // the members of the reply read whole
        for (int reading = 0; reading < 2; ++reading) {
            const uint64_t before = test::allocationsHere();
            try {
                whole = readSyncReply(text).members;
            } catch (const ValueError&) {
                // nesting past the limit is no JSON this program reads
            }
            made = test::allocationsHere() - before;
        }
        ASSERT_GT(made, 10u);
        for (uint64_t after = 0; after < made; ++after) {
            SCOPED_TRACE(after);
            std::optional<SyncReplyRead> read;  // freed once memory is back
            bool raised = false;
            test::failAllocations({.after = size_t(after)});
            try {
                read = readSyncReply(text);
            } catch (const std::bad_alloc&) {
                raised = true;
            } catch (const ValueError&) {
            }
            test::stopFailingAllocations();
            EXPECT_TRUE(raised || (read && read->members == whole)) << raised;
        }
    }
}

// An install frees the budget it replaced on the worker and hands its pages
// back, as an opening hands back those of the file's text; a sync that
// installs nothing has nothing to hand back.
TEST_F(Sync, AnInstallHandsTheReplacedBudgetsPagesBack)
{
    begin();
    addSpending("Mine", -5);
    ASSERT_TRUE(syncNow());
    const uint64_t before = freeHeapReturns();
    ASSERT_TRUE(syncNow());
    h.frames(3);
    EXPECT_EQ(freeHeapReturns(), before);
    Json theirs(serviceBudget()["budget"]["transactions"]);
    theirs.push_back({{"id", 9100}, {"description", "Theirs"}, {"amount", -1}, {"start_date", "2001-01-01"},
        {"account", "Checking"}});
    service.control("budget", {{"user_id", h->session.user_id}, {"set", {{"transactions", theirs}}}});
    ASSERT_TRUE(syncNow());
    ASSERT_TRUE(findTransaction(*h->store->budget, 9100).has_value());
    EXPECT_TRUE(frameUntil([&] { return freeHeapReturns() > before; }));
    h.frames(3);
    EXPECT_EQ(freeHeapReturns(), before + 1);
}

// What a reply holds is the service's to choose: a step of its applying
// that refuses some part of it (here the pages' renaming of the ids it maps,
// as a newer version's records or a malformed tree would make a reader) ends
// the sync as not understood, never the program.
TEST_F(Sync, AReplyAReaderRefusesEndsAsAFailureNotTheProgram)
{
    begin();
    const IdsRemappedHook refusals[] = {
        [](AppState&, const IdRenamer&) { throw ValueError("\"amount\" of transaction 5 holds an object"); },
        [](AppState&, const IdRenamer&) { (void)Json(1).at("x"); }};
    const Json reply = {{"unchanged", true}, {"mapping", {{"transaction", {{"123456", 9}}}}}};
    for (const IdsRemappedHook& refuse : refusals) {
        PageTable table = pageTable();
        table.idsRemapped = {refuse};
        setPageTable(table);
        h->lastSyncError.clear();
        service.control("fault", {{"path", "sync"}, {"status", 200}, {"json", reply}});
        ASSERT_TRUE(syncNow());
        EXPECT_EQ(h->syncState, syncFailed);
        EXPECT_EQ(h->lastSyncError, "The answer from " + service.host() + " was not understood (200).");
    }
}

TEST_F(Sync, AnEndedSignInSignsOutAndAsksForThePassword)
{
    begin();
    std::string account = h.budgetDir(h->budgetId);
    service.control("revoke", {{"email", "ann@example.test"}});
    double backoff = schedule().backoffSeconds;
    ASSERT_TRUE(syncNow());
    EXPECT_TRUE(std::any_of(h->toasts.begin(), h->toasts.end(),
        [&](const Toast& t) { return t.text == service.host() + " no longer accepts this sign-in. Sign in again."; }));
    EXPECT_FALSE(isSignedIn(*h));
    EXPECT_EQ(h->budgetId, "local");
    EXPECT_EQ(h->page, pageWelcome);
    EXPECT_EQ(welcomeForm(*h).mode, welcomeSignIn);
    EXPECT_EQ(welcomeForm(*h).email, "ann@example.test");
    EXPECT_EQ(schedule().backoffSeconds, backoff);
    EXPECT_TRUE(isRegularFile(account + "/data.json"));  // kept on disk
}

TEST_F(Sync, AnAccountNoLongerVerifiedStopsSyncing)
{
    begin();
    service.control("verify", {{"email", "ann@example.test"}, {"verified", false}});
    ASSERT_TRUE(syncNow());
    EXPECT_EQ(h->syncState, syncUnverified);
    EXPECT_FALSE(h->store->budget->user.is_verified);
    size_t calls = syncCalls();
    clock += 10000;
    h.frames(3);
    EXPECT_EQ(syncCalls(), calls);
}

TEST_F(Sync, EditsOfRecordsWhoseCreatesAreOutReachTheServiceNextSync)
{
    begin();
    int64_t keep = addSpending("Keep", -10);
    int64_t drop = addSpending("Drop", -20);
    service.control("fault", {{"path", "sync"}, {"stall", true}});
    requestSyncNow(*h);
    h.frame();
    ASSERT_TRUE(stalled(1));
    setAmount(*h, keep, -11);
    ASSERT_TRUE(deleteTransaction(*h->store, drop));
    service.control("release");
    ASSERT_TRUE(frameUntil([this] { return !schedule().inFlight; }));
    EXPECT_EQ(h->store->journal.size(), 2u);
    clock += 4;
    h.frame();
    EXPECT_TRUE(schedule().inFlight);
    ASSERT_TRUE(settled());

    Json theirs(serviceBudget()["budget"]);
    std::vector<std::string> names = column(theirs, "transactions", "description");
    EXPECT_EQ(std::count(names.begin(), names.end(), "Keep"), 1);
    EXPECT_EQ(std::count(names.begin(), names.end(), "Drop"), 0);
    for (const JsonNode& t : theirs["transactions"])
        if (t["description"] == "Keep") {
            EXPECT_EQ(t["amount"], -11.0);
        }
    expectInStep();
}

// A session ended here while its sync is out (a refused check of the
// account ends it at once; a sign-out the user asks for waits instead).
TEST_F(Sync, AReplyForABudgetSignedOutOfMeanwhileTouchesNothing)
{
    begin();
    addSpending("Out", -7);
    service.control("fault", {{"path", "sync"}, {"stall", true}});
    requestSyncNow(*h);
    h.frame();
    ASSERT_TRUE(stalled(1));
    signOut(*h);
    ASSERT_EQ(h->budgetId, "local");
    saveBudget(*h);
    std::string local = h.budgetDir("local");
    std::string data = readFile(local + "/data.json"), journal = readFile(local + "/journal.json");
    service.control("release");
    ASSERT_TRUE(frameUntil([this] { return !schedule().inFlight; }));
    h.frames(3);
    EXPECT_EQ(readFile(local + "/data.json"), data);
    EXPECT_EQ(readFile(local + "/journal.json"), journal);
    EXPECT_EQ(h->syncState, syncLocalOnly);
}

// Each failure, then one clean sync: every edit is on the service once and
// the files here hold what the service holds.
TEST_F(Sync, NoFailureLosesOrDoublesAnEdit)
{
    begin();
    struct Case {
        const char* name;
        Json rule;
        SyncState state;
    };
    const Case cases[] = {
        {"500 page", {{"status", 500}, {"html", "<html>broken</html>"}}, syncFailed},
        {"503 page", {{"status", 503}, {"html", "<html>busy</html>"}}, syncFailed},
        {"429", {{"status", 429}, {"html", "<html>slow down</html>"}}, syncFailed},
        {"200 not JSON", {{"notjson", "<html>ok</html>"}}, syncFailed},
        {"cut body", {{"cut", 10}}, syncOffline},
        {"close before reading", {{"close", "before"}}, syncOffline},
        {"close after applying", {{"close", "after"}}, syncOffline},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        addSpending(c.name, -1);
        faultNextSync(c.rule);
        ASSERT_TRUE(syncNow());
        EXPECT_EQ(h->syncState, c.state) << h->lastSyncError;
        EXPECT_FALSE(h->store->journal.empty());
        ASSERT_TRUE(syncNow());
        EXPECT_EQ(h->syncState, syncIdle) << h->lastSyncError;
        expectInStep();
    }
    std::vector<std::string> names = column(serviceBudget()["budget"], "transactions", "description");
    for (const Case& c : cases)
        EXPECT_EQ(std::count(names.begin(), names.end(), c.name), 1) << c.name;
}

TEST_F(Sync, ABudgetReopenedWhileItsRequestIsOutKeepsTheSentOps)
{
    begin();
    int64_t id = addSpending("Reopened", -8);
    service.control("fault", {{"path", "sync"}, {"stall", true}});
    requestSyncNow(*h);
    h.frame();
    ASSERT_TRUE(stalled(1));
    openBudget(*h, h->budgetId);
    h.frame();
    ASSERT_TRUE(deleteTransaction(*h->store, id));
    EXPECT_EQ(h->store->journal.back().op, opDelete);  // the create went out: the delete must too
    service.control("release");
    ASSERT_TRUE(frameUntil([this] { return !schedule().inFlight; }));
    expectSyncAfter(kUnsentDelaySeconds);
    ASSERT_TRUE(settled());
    std::vector<std::string> names = column(serviceBudget()["budget"], "transactions", "description");
    EXPECT_EQ(std::count(names.begin(), names.end(), "Reopened"), 0);
    expectInStep();
}

// A request carrying many ops (the first upload of a large budget) is
// written as it is sent, from the journal's own records: neither thread
// makes a copy of the ops as a document, nor the body as one text, so the
// sync holds little more than the save of its sent mark does.
TEST_F(Sync, ARequestOfManyOpsHoldsNoCopyOfThem)
{
    begin();
    for (int i = 0; i < 3000; ++i)
        addSpending("Bulk " + std::to_string(i), -1 - i % 50);
    h.frames(2);
    // The sync saves its sent mark first, which holds the save's own buffer.
    const int64_t saving = peakHeldBytes([&] { saveBudget(*h); });
    service.control("fault", {{"path", "sync"}, {"stall", true}});
    const int64_t held = peakHeldBytes([&] {
        requestSyncNow(*h);
        h.frame();
        ASSERT_TRUE(stalled(1));
    });
    const std::vector<Json> sent = service.requests("sync");
    ASSERT_FALSE(sent.empty());
    const size_t body = dumpJson(sent.back()["body"]).size();
    EXPECT_GT(body, 3000u * 200);
    EXPECT_LT(held, saving + int64_t(body) / 2) << "body " << body << ", a save " << saving;
    service.control("release");
    ASSERT_TRUE(settled());
    EXPECT_TRUE(h->store->journal.empty());
}

// Marking the ops as sent changes no record: the budget's figures are not
// made anew for it, which for a large budget takes a long frame.
TEST_F(Sync, SendingLeavesTheFiguresAsTheyWere)
{
    begin();
    addSpending("Sent", -3);
    const int32_t made = storeProjection(*h->store).madeAt;
    service.control("fault", {{"path", "sync"}, {"stall", true}});
    requestSyncNow(*h);
    h.frame();
    ASSERT_TRUE(stalled(1));
    EXPECT_EQ(storeProjection(*h->store).madeAt, made);
    EXPECT_EQ(dataJson()["meta"].value("sent_up_to", 0), h->store->journal.back().seq);
    service.control("release");
    ASSERT_TRUE(settled());
}

// Acknowledging the ops changes no record either: an answer that maps no id
// and carries no snapshot leaves the figures as they were. The acknowledged
// ops, which after a first upload are the whole budget, are freed on the
// worker, never in a frame.
TEST_F(Sync, AcknowledgingLeavesTheFiguresAndFreesTheOpsOffTheUiThread)
{
    begin();
    addSpending("Acknowledged", -3);
    ASSERT_TRUE(syncNow());
    const Transaction& mapped = h->store->budget->transactions.back();
    ASSERT_EQ(mapped.description, "Acknowledged");
    ASSERT_GT(mapped.id, 0);
    setAmount(*h, mapped.id, -4);
    ASSERT_EQ(h->store->journal.size(), 1u);
    std::atomic<bool> freed = false;
    std::thread::id freedOn;
    JournalOp& op = h->store->journal.writable(0);
    op.data = op.data.visit([&](const auto& record) {
        using Record = std::decay_t<decltype(record)>;
        return OpData::sharing(std::shared_ptr<const Record>(new Record(record), [&](const Record* data) {
            freedOn = std::this_thread::get_id();
            freed = true;
            delete data;
        }));
    });
    const int32_t made = storeProjection(*h->store).madeAt;
    ASSERT_TRUE(syncNow());
    EXPECT_TRUE(h->store->journal.empty());
    EXPECT_EQ(storeProjection(*h->store).madeAt, made);
    ASSERT_TRUE(frameUntil([&] { return freed.load(); }));
    EXPECT_NE(freedOn, std::this_thread::get_id());
    expectInStep();
}

// The sent mark is on disk before the request leaves; with the program's
// saver it is written there, off the UI thread, and the request waits.
TEST_F(Sync, TheRequestLeavesOnlyOnceItsMarkIsOnDisk)
{
    begin();
    h->storeSaver = newStoreSaver();
    addSpending("Marked", -4);
    service.control("fault", {{"path", "sync"}, {"stall", true}});
    requestSyncNow(*h);
    h.frame();
    EXPECT_TRUE(schedule().inFlight);
    ASSERT_TRUE(stalled(1));
    EXPECT_EQ(dataJson()["meta"].value("sent_up_to", 0), h->store->journal.back().seq);
    service.control("release");
    ASSERT_TRUE(settled());
    waitForSaves(*h->storeSaver);
    expectInStep();
}

// A save of the mark that fails sends nothing, leaves the ops free to
// coalesce and ends the sync as failed; once saves work again the edit goes
// out. Saved on the UI thread and by the program's saver alike.
class MarkSave : public SyncTest, public ::testing::WithParamInterface<bool> { };

TEST_P(MarkSave, AFailedSaveOfTheMarkSendsNothing)
{
    const bool withSaver = GetParam();
    begin();
    if (withSaver)
        h->storeSaver = newStoreSaver();
    const size_t calls = syncCalls();
    addSpending("Unsaved", -5);
    // A folder in data.json's place stops every save.
    const std::string data = h.budgetDir(h->budgetId) + "/data.json";
    std::filesystem::remove(data);
    std::filesystem::create_directory(data);
    requestSyncNow(*h);
    ASSERT_TRUE(frameUntil([&] { return h->syncState == syncFailed; }));
    EXPECT_FALSE(schedule().inFlight);
    EXPECT_EQ(h->store->sent_up_to, 0);
    EXPECT_EQ(h->lastSyncError.rfind("Could not save the budget: ", 0), 0u) << h->lastSyncError;
    for (int i = 0; i < 20; ++i)
        h.frame();
    EXPECT_EQ(syncCalls(), calls);

    std::filesystem::remove(data);
    ASSERT_TRUE(syncNow());
    if (withSaver)
        if (h->storeSaver)
            waitForSaves(*h->storeSaver);
    EXPECT_EQ(syncCalls(), calls + 1);
    expectInStep();
}

INSTANTIATE_TEST_SUITE_P(Sync, MarkSave, ::testing::Values(false, true),
    [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "BySaver" : "OnTheUiThread"; });

// The service applied the batch but its reply was lost: the records it
// created exist there, so deleting one here must still be sent.
TEST_F(Sync, ADeleteAfterALostReplyReachesTheService)
{
    begin();
    int64_t id = addSpending("Lost reply", -6);
    service.control("fault", {{"path", "sync"}, {"close", "after"}});
    ASSERT_TRUE(syncNow());
    EXPECT_EQ(h->syncState, syncOffline);
    ASSERT_TRUE(deleteTransaction(*h->store, id));
    EXPECT_EQ(h->store->journal.back().op, opDelete);
    ASSERT_TRUE(syncNow());
    std::vector<std::string> names = column(serviceBudget()["budget"], "transactions", "description");
    EXPECT_EQ(std::count(names.begin(), names.end(), "Lost reply"), 0);
    expectInStep();
}

// Each kind of op the journal holds, made by an edit and sent by the
// program's own sync, leaves the service's budget as it leaves ours: the
// service refuses a kind it does not know, naming it, and a kind added to
// OpKind stops the build here until its edit is written.
TEST_F(Sync, EveryOpKindLeavesTheServiceInStep)
{
    begin();
    auto found = [this] {
        for (const Transaction& t : h->store->budget->transactions)
            if (t.description == "Every kind")
                return t.id;
        return int64_t(0);
    };
    for (uint8_t k = 0; k < opKindCount; ++k) {
        const OpKind kind = OpKind(k);
        SCOPED_TRACE(opKindName(kind));
        switch (kind) {
        case opCreate:
            addSpending("Every kind", -6);
            break;
        case opUpdate:
            ASSERT_NE(found(), 0);
            setAmount(*h, found(), -7);
            break;
        case opDelete:
            ASSERT_TRUE(deleteTransaction(*h->store, found()));
            break;
        case opKindCount:
            break;
        }
        ASSERT_FALSE(h->store->journal.empty());
        EXPECT_EQ(h->store->journal.back().op, kind);
        ASSERT_TRUE(syncNow());
        EXPECT_EQ(h->syncState, syncIdle) << h->lastSyncError;
        expectInStep();
    }
}

// The worker gives up on a call after 60 s without a byte moving; the
// service applies the batch later, and the batch sent again must add nothing
// twice.
TEST_F(Sync, AStallPastTheTimeLimitLosesNothing)
{
    if (!std::getenv("QM_SLOW_TESTS"))
        GTEST_SKIP() << "slow (over a minute): set QM_SLOW_TESTS=1";
    begin();
    addSpending("Slow", -4);
    service.control("fault", {{"path", "sync"}, {"stall", true}});
    requestSyncNow(*h);
    h.frame();
    ASSERT_TRUE(stalled(1));
    ASSERT_TRUE(frameUntil([this] { return !schedule().inFlight; }, 90));
    EXPECT_EQ(h->syncState, syncOffline);
    service.control("release");
    ASSERT_TRUE(stalled(0));
    ASSERT_TRUE(syncNow());
    expectInStep();
    std::vector<std::string> names = column(serviceBudget()["budget"], "transactions", "description");
    EXPECT_EQ(std::count(names.begin(), names.end(), "Slow"), 1);
}

// A service may work for minutes on a large upload after its last byte
// (the first upload of a large budget, its ops applied one by one): nothing
// moves meanwhile, yet the sync waits for it in proportion to what it sent,
// and lands the first time.
TEST_F(Sync, AnUploadTheServiceWorksOnPastAMinuteLandsTheFirstTime)
{
    if (!std::getenv("QM_SLOW_TESTS"))
        GTEST_SKIP() << "slow (over a minute): set QM_SLOW_TESTS=1";
    begin();
    constexpr int kOps = 20000;
    constexpr double kWorkSeconds = 68;
    ASSERT_GT(syncTimeLimit(kOps).ms, (kWorkSeconds + 10) * 1000);
    for (int i = 0; i < kOps; ++i)
        addSpending("Upload " + std::to_string(i), -1 - i % 50);
    const size_t calls = syncCalls();
    service.control("fault", {{"path", "sync"}, {"delay", kWorkSeconds}});
    ASSERT_TRUE(syncNow(kWorkSeconds + 120));
    EXPECT_EQ(h->syncState, syncIdle) << h->lastSyncError;
    EXPECT_EQ(syncCalls(), calls + 1);
    ASSERT_TRUE(h->store->journal.empty());
    expectInStep();
}

// On a slow link a sync's call outlasts a minute while it keeps moving (a
// first upload, a snapshot of a whole budget): it lands, as only a minute
// without a byte moving gives it up.
TEST_F(Sync, ACallPastAMinuteThatKeepsMovingLands)
{
    if (!std::getenv("QM_SLOW_TESTS"))
        GTEST_SKIP() << "slow (over a minute): set QM_SLOW_TESTS=1";
    begin();
    addSpending("Slow link", -4);
    service.control("fault", {{"path", "sync"}, {"drip", 75}});
    ASSERT_TRUE(syncNow(120));
    EXPECT_EQ(h->syncState, syncIdle) << h->lastSyncError;
    EXPECT_TRUE(h->store->journal.empty());
    expectInStep();
}

}  // namespace qm::test
