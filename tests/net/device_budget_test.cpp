// The budget kept on this device once an account is open: the prompt's
// counts, merging it (and the sync that follows) and removing it, also when
// the folders cannot be written.
#include "net/sync_helpers.h"

#include "app/page_table.h"
#include "core/allocation_faults.h"
#include "core/files.h"
#include "model/budget_json.h"
#include "model/record_edits.h"
#include "model/store.h"
#include "model/store_saver.h"
#include "model/transaction_edits.h"
#include "net/account_replies.h"
#include "net/device_budget.h"
#include "net/device_merge.h"
#include "net/disk_kill.h"
#include "net/merge_prompt.h"
#include "net/network.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <new>
#include <set>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace qm::test {

namespace {

namespace fs = std::filesystem;

using DeviceBudget = SyncTest;

struct Planned {
    const char* description;
    bool demo;
};

// Writes a device budget as the program would have left it.
void writeDeviceBudget(const std::string& folder, std::initializer_list<Planned> transactions, bool anchor)
{
    LocalStorePtr store = openStore(folder);
    seedStore(*store);
    for (const Planned& p : transactions) {
        Transaction t;
        t.description = p.description;
        t.amount = -5;
        t.account = store->budget->accounts.front().name;
        t.start_date = Date{2025, 3, 12};
        EditResult added = addTransaction(*store, t);
        ASSERT_TRUE(added.ok);
        // Demo records come with the program, never through an edit.
        store->budget->transactions.back().is_demo = p.demo;
    }
    if (anchor)
        setAnchor(*store, Date{2025, 3, 1}, 250, 0);
    saveStore(*store);
}

std::string lastToast(const AppState& state) { return state.toasts.empty() ? "" : state.toasts.back().text; }

// Runs `step` in a child process as the user nobody (root writes anywhere)
// and gives what it wrote to the pipe.
template <typename Step>
std::string asNobody(Step step)
{
    int fds[2];
    if (pipe(fds) != 0)
        return "pipe failed";
    pid_t child = fork();
    if (child == 0) {
        ::close(fds[0]);
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0))
            _exit(2);
        std::string out = step();
        (void)!write(fds[1], out.data(), out.size());
        _exit(0);
    }
    ::close(fds[1]);
    std::string out;
    char buf[512];
    for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;)
        out.append(buf, size_t(n));
    ::close(fds[0]);
    waitpid(child, nullptr, 0);
    return out;
}

// Lets nobody reach and write the whole configuration folder.
void openToEveryone(const std::string& top)
{
    for (fs::path p = top; !p.empty() && p != p.root_path(); p = p.parent_path())
        if (p.string().rfind("/tmp/", 0) == 0)
            chmod(p.c_str(), 0777);
    for (const auto& entry : fs::recursive_directory_iterator(top))
        chmod(entry.path().c_str(), entry.is_directory() ? 0777 : 0666);
}

// Gives the transaction of that description a start date the service's
// check refuses, which the merge and the upload hold back.
void makeRefused(const std::string& folder, const std::string& description)
{
    Json data = parseJson(readFile(folder + "/data.json"));
    for (JsonNode& t : data["transactions"])
        if (t["description"] == description)
            t["start_date"] = "2025-02-30";
    writeFileAtomic(folder + "/data.json", dumpJson(data));
}

// How many transactions of that description the budget in the folder holds.
int held(const std::string& folder, const std::string& description)
{
    if (!fs::exists(folder))
        return 0;
    const LocalStorePtr store = openStore(folder);
    const auto& list = store->budget->transactions;
    return int(
        std::count_if(list.begin(), list.end(), [&](const Transaction& t) { return t.description == description; }));
}

}  // namespace

TEST_F(DeviceBudget, TheMergeCountsTheUsersOwnRecordsAndSyncsNextFrame)
{
    struct Case {
        std::initializer_list<Planned> transactions;
        bool anchor;
        int32_t counted;
        const char* toast;
    };
    const Case cases[] = {
        {{{"Rent", false}, {"Sample salary", true}}, false, 1, "Merged 1 transaction into your account"},
        {{{"Sample salary", true}}, true, 0, "Merged 0 transactions into your account"},
        {{{"Rent", false}, {"Gym", false}}, false, 2, "Merged 2 transactions into your account"},
    };
    begin();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.toast);
        std::string local = h.budgetDir("local");
        fs::remove_all(local);
        writeDeviceBudget(local, c.transactions, c.anchor);
        mergePrompt(*h).window.open = false;
        checkDeviceBudget(*h);
        EXPECT_TRUE(mergePrompt(*h).window.open);
        EXPECT_EQ(mergePrompt(*h).transactions, c.counted);
        EXPECT_EQ(mergePrompt(*h).runningBalances, c.anchor ? 1 : 0);

        size_t before = h->store->budget->transactions.size();
        // Under way, not done: the prompt stays until the merge is saved.
        EXPECT_FALSE(pageTable().mergeDeviceBudget(*h));
        ASSERT_TRUE(frameUntil([&] { return !mergePrompt(*h).window.open; }));
        EXPECT_EQ(lastToast(*h), c.toast);
        EXPECT_EQ(h->store->budget->transactions.size(), before + size_t(c.counted));
        EXPECT_FALSE(fs::exists(local));
        // The frame that saw the merge saved has asked for the sync.
        EXPECT_TRUE(schedule().inFlight);
        ASSERT_TRUE(settled());
        expectInStep();
    }
}

// What the shown page's first frame on the merged budget asks of its figures
// is made with them on the merge's thread, not in that frame.
TEST_F(DeviceBudget, TheShownPagesFiguresAreMadeWithTheMergedBudget)
{
    begin();
    ASSERT_TRUE(settled());
    std::shared_ptr<FiguresWorkSeen> seen = watchFiguresWork(*h);
    writeDeviceBudget(h.budgetDir("local"), {{"Rent", false}}, false);
    checkDeviceBudget(*h);
    pageTable().mergeDeviceBudget(*h);
    ASSERT_TRUE(frameUntil([&] { return !mergePrompt(*h).window.open; }));
    std::lock_guard<std::mutex> guard(seen->lock);
    ASSERT_EQ(seen->runs.size(), 1u);
    EXPECT_NE(seen->runs[0].first, std::this_thread::get_id());
    EXPECT_EQ(seen->runs[0].second, h->store->budget.get());
}

// A record the service's snapshot check would refuse (here a date that the
// lenient reader takes as none) is not merged, or the account would never
// sync again: the user is told which and why, and it stays in the device
// budget alone, so that merging that again adds nothing twice.
TEST_F(DeviceBudget, ARecordTheServiceWouldRefuseStaysOnTheDeviceAndIsNamed)
{
    begin();
    std::string local = h.budgetDir("local");
    fs::remove_all(local);
    writeDeviceBudget(local, {{"Rent", false}, {"Gym", false}}, false);
    Json data = parseJson(readFile(local + "/data.json"));
    for (JsonNode& t : data["transactions"])
        if (t["description"] == "Rent")
            t["start_date"] = "2025-02-30";
    writeFileAtomic(local + "/data.json", dumpJson(data));

    auto theirs = [&] {
        std::vector<std::string> descriptions = column(serviceBudget()["budget"], "transactions", "description");
        std::sort(descriptions.begin(), descriptions.end());
        return descriptions;
    };
    const std::vector<std::string> before = theirs();
    std::vector<std::string> after = before;
    after.push_back("Gym");
    std::sort(after.begin(), after.end());
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        checkDeviceBudget(*h);
        EXPECT_EQ(mergePrompt(*h).transactions, round == 0 ? 2 : 1);
        EXPECT_FALSE(pageTable().mergeDeviceBudget(*h));
        ASSERT_TRUE(frameUntil([&] { return !mergePrompt(*h).window.open; }));
        EXPECT_EQ(lastToast(*h), "Kept on this device, not merged: \"Rent\" (its start date is not a real date).");
        ASSERT_TRUE(settled());
        EXPECT_EQ(h->syncState, syncIdle) << h->lastSyncError;
        expectInStep();
        EXPECT_EQ(theirs(), after);
        LocalStorePtr device = openStore(local);
        EXPECT_EQ(
            column(budgetToJson(*device->budget), "transactions", "description"), std::vector<std::string>{"Rent"});
    }
}

TEST_F(DeviceBudget, AMergeThatCannotBeSavedKeepsBothBudgetsAsTheyWere)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to become nobody";
    begin();
    std::string local = h.budgetDir("local"), account = h.budgetDir(h->budgetId);
    fs::remove_all(local);
    writeDeviceBudget(local, {{"Rent", false}}, false);
    openToEveryone(h.configDir());
    chmod(account.c_str(), 0555);
    std::string localData = readFile(local + "/data.json");
    std::string accountData = readFile(account + "/data.json");
    size_t records = h->store->budget->transactions.size(), ops = h->store->journal.size();

    // Saved on the UI thread, and by the saver once the merged budget is in.
    for (bool saver : {false, true}) {
        SCOPED_TRACE(saver ? "by the saver" : "in the frame");
        std::string out = asNobody([&] {
            if (saver)
                h->storeSaver = newStoreSaver();
            mergeDeviceBudget(*h);
            bool ended = frameUntil([&] { return mergePrompt(*h).doing.empty(); });
            bool merged = !ended || !mergePrompt(*h).window.open;
            // what the open budget holds after the failure, then the toast
            return std::string(merged ? "merged" : "kept") + "|" + std::to_string(h->store->budget->transactions.size())
                + "|" + std::to_string(h->store->journal.size()) + "|" + lastToast(*h);
        });
        EXPECT_EQ(out.rfind("kept|" + std::to_string(records) + "|" + std::to_string(ops)
                          + "|Could not merge the budget kept on this device: ",
                      0),
            0u)
            << out;
        EXPECT_EQ(readFile(local + "/data.json"), localData);
        EXPECT_EQ(readFile(account + "/data.json"), accountData);
    }
    chmod(account.c_str(), 0777);
}

// The merge runs beside the window: the frame of the click changes nothing
// and the prompt says what is under way while frames go on being drawn,
// through the saver's save, until the merged budget is on disk.
TEST_F(DeviceBudget, FramesGoOnWhileTheMergeRunsAndThePromptSaysSo)
{
    begin();
    h->storeSaver = newStoreSaver();
    std::string local = h.budgetDir("local");
    fs::remove_all(local);
    writeDeviceBudget(local, {{"Rent", false}, {"Gym", false}}, true);
    ASSERT_TRUE(settled());
    checkDeviceBudget(*h);
    const size_t before = h->store->budget->transactions.size();
    const int32_t changes = h->store->change_count;

    EXPECT_FALSE(mergeDeviceBudget(*h));
    EXPECT_EQ(h->store->change_count, changes);
    EXPECT_EQ(mergePrompt(*h).doing, "Merging into your account\u2026");
    int framesWhileMerging = 0;
    std::vector<std::string> said;
    ASSERT_TRUE(frameUntil([&] {
        if (!mergePrompt(*h).doing.empty()) {
            ++framesWhileMerging;
            if (said.empty() || said.back() != mergePrompt(*h).doing)
                said.push_back(mergePrompt(*h).doing);
            EXPECT_TRUE(mergePrompt(*h).window.open);
        }
        return !mergePrompt(*h).window.open;
    }));
    EXPECT_GE(framesWhileMerging, 1);
    EXPECT_EQ(said.back(), "Saving the merged budget\u2026");
    EXPECT_EQ(h->store->budget->transactions.size(), before + 2);
    EXPECT_EQ(lastToast(*h), "Merged 2 transactions into your account");
    EXPECT_FALSE(fs::exists(local));
    waitForSaves(*h->storeSaver);
    LocalStorePtr saved = openStore(h.budgetDir(h->budgetId));
    EXPECT_EQ(saved->budget->transactions.size(), before + 2);
    ASSERT_TRUE(settled());
    waitForSaves(*h->storeSaver);
    expectInStep();
}

// Each step of a merge run with memory failing at one allocation, each in
// turn over the runs: the step that takes the merge's outcome, swaps it in
// or sees its save land. What the step had taken is there at the next one:
// the device budget's record is in the account's budget once, the device
// folder goes, the prompt closes and the service gets the record once.
TEST_F(DeviceBudget, AMergeWhoseStepRunsOutOfMemoryLandsOnce)
{
    begin();
    h->storeSaver = newStoreSaver();
    const std::string local = h.budgetDir("local");
    size_t refused = 0;
    for (size_t after = 0;; ++after) {
        SCOPED_TRACE(after);
        const std::string name = "Rent " + std::to_string(after);
        fs::remove_all(local);
        writeDeviceBudget(local, {{name.c_str(), false}}, false);
        ASSERT_TRUE(settled());
        checkDeviceBudget(*h);
        ASSERT_TRUE(mergePrompt(*h).window.open);
        mergeDeviceBudget(*h);
        // Steps that find nothing to take make few allocations: the first to
        // make more than `after` fails, and the frames after it run freely.
        bool failed = false;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while ((mergePrompt(*h).window.open || deviceMergeUnderWay(*h)) && std::chrono::steady_clock::now() < until) {
            if (failed) {
                h.frame();
            } else {
                test::failAllocations({.after = after});
                try {
                    pumpNetwork(*h);
                } catch (const std::bad_alloc&) {
                }
                test::stopFailingAllocations();
                failed = test::refusedAllocations() > 0;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ASSERT_FALSE(mergePrompt(*h).window.open) << mergePrompt(*h).doing;
        EXPECT_EQ(lastToast(*h), "Merged 1 transaction into your account");
        EXPECT_FALSE(fs::exists(local));
        const auto& list = h->store->budget->transactions;
        EXPECT_EQ(
            std::count_if(list.begin(), list.end(), [&](const Transaction& t) { return t.description == name; }), 1);
        ASSERT_TRUE(syncNow());
        waitForSaves(*h->storeSaver);
        EXPECT_EQ(held(h.budgetDir(h->budgetId), name), 1);
        std::vector<std::string> names = column(serviceBudget()["budget"], "transactions", "description");
        EXPECT_EQ(std::count(names.begin(), names.end(), name), 1);
        if (HasFailure() || !failed)
            break;
        ++refused;
    }
    EXPECT_GT(refused, 10u);
}

// Closing the program while the merged budget is being saved: the save is
// seen through and the device budget goes, or a later merge would add its
// records a second time.
TEST_F(DeviceBudget, AMergeBeingSavedAtShutdownIsSeenThrough)
{
    begin();
    h->storeSaver = newStoreSaver();
    std::string local = h.budgetDir("local");
    fs::remove_all(local);
    writeDeviceBudget(local, {{"Rent", false}}, false);
    ASSERT_TRUE(settled());
    const size_t before = h->store->budget->transactions.size();
    mergeDeviceBudget(*h);
    ASSERT_TRUE(frameUntil([&] { return mergePrompt(*h).doing == "Saving the merged budget\u2026"; }));
    // As the shell ends: the workers told to stop, then waited for.
    pageTable().stopWorkers(*h);
    pageTable().joinWorkers(*h);
    EXPECT_FALSE(fs::exists(local));
    EXPECT_EQ(openStore(h.budgetDir(h->budgetId))->budget->transactions.size(), before + 1);
}

// A process that takes the device budget into an account's budget (a merge,
// or the upload of a sign-up) is killed just after each of its changes on
// disk in turn: the save that lands the account's budget, the clean-up of
// the device folder, the removal of its files one by one. Whatever the step,
// the next start of the program finds each of the device budget's records
// in exactly one of the two folders (one the merge held back on the device
// alone), offers the merge again exactly while the device folder holds
// records the account lacks, and leaves no other folder behind.
TEST_F(DeviceBudget, AKillAtAnyStepLeavesEachRecordInOnePlace)
{
    struct Case {
        const char* name;
        bool signUp;
        bool heldBack;
    };
    const Case cases[] = {
        {"a merge", false, false},
        {"a merge holding one back", false, true},
        {"a sign-up holding one back", true, true},
        {"a sign-up", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string account = c.signUp ? "4242" : "";
        if (!c.signUp) {
            begin();
        } else {
            h.env.set("QUENMRK_SERVER", closedServer());
            h.start();
        }
        const std::string accountId = c.signUp ? account : h->budgetId;
        const std::string local = h.budgetDir("local"), accountDir = h.budgetDir(accountId);
        h.state.reset();
        fs::remove_all(local);
        writeDeviceBudget(local, {{"Rent", false}, {"Gym", false}, {"Odd", false}}, false);
        if (c.heldBack)
            makeRefused(local, "Odd");
        // Nothing reaches the service from here on: each run starts afresh
        // from these folders.
        h.env.set("QUENMRK_SERVER", closedServer());
        const std::function<void()> restore = restoreToNow(h.configDir());

        const int steps = killAtEachChange(h.configDir(),
            {.restore = restore,
                .child =
                    [&](const std::function<void()>& arm) {
                        h.start();
                        h->storeSaver = newStoreSaver();
                        arm();
                        if (c.signUp) {
                            applyUserRecord(*h, {{"id", 4242}, {"email", "new@example.test"}, {"is_verified", true}},
                                "token", true);
                            h.frames(3);
                            return true;
                        }
                        mergeDeviceBudget(*h);
                        const bool ended = frameUntil([&] { return mergePrompt(*h).doing.empty(); }, 60);
                        h.frames(3);
                        return ended;
                    },
                .killed =
                    [&] {
                        // The next start, before its first frame.
                        h.start();
                        ASSERT_EQ(h->budgetId, accountId);
                        const int kept = held(local, "Rent");
                        for (const char* description : {"Rent", "Gym"})
                            EXPECT_EQ(held(accountDir, description) + held(local, description), 1) << description;
                        EXPECT_EQ(held(accountDir, "Odd") + held(local, "Odd"), 1);
                        if (c.heldBack) {
                            EXPECT_EQ(held(local, "Odd"), 1);
                        }
                        EXPECT_EQ(mergePrompt(*h).window.open, kept > 0);
                        if (kept > 0) {
                            EXPECT_EQ(mergePrompt(*h).transactions, 3);
                        }
                        std::set<std::string> folders;
                        for (const auto& entry : fs::directory_iterator(fs::path(local).parent_path()))
                            folders.insert(entry.path().filename().string());
                        folders.erase("local");
                        EXPECT_EQ(folders, std::set<std::string>{accountId});
                        h.state.reset();
                    }});
        // The save, the clean-up and what follows were each cut short.
        EXPECT_GE(steps, 4);
        fs::remove_all(h.configDir());
    }
}

// Quitting while the merge runs beside the window ends the program at once;
// the next start offers the merge again, which then takes each record once.
TEST_F(DeviceBudget, AMergeAQuitCutShortIsOfferedAgainAtTheNextStart)
{
    begin();
    h->storeSaver = newStoreSaver();
    std::string local = h.budgetDir("local");
    fs::remove_all(local);
    writeDeviceBudget(local, {{"Rent", false}, {"Gym", false}}, false);
    ASSERT_TRUE(settled());
    const size_t before = h->store->budget->transactions.size();
    mergePrompt(*h).window.open = true;
    mergeDeviceBudget(*h);
    ASSERT_EQ(mergePrompt(*h).doing, "Merging into your account\u2026");
    // As the shell ends: the workers told to stop, then waited for.
    pageTable().stopWorkers(*h);
    pageTable().joinWorkers(*h);
    h.state.reset();

    h.start();
    EXPECT_TRUE(mergePrompt(*h).window.open);
    EXPECT_EQ(mergePrompt(*h).transactions, 2);
    EXPECT_EQ(h->store->budget->transactions.size(), before);
    h->storeSaver = newStoreSaver();
    ASSERT_TRUE(settled());
    EXPECT_FALSE(mergeDeviceBudget(*h));
    ASSERT_TRUE(frameUntil([&] { return !mergePrompt(*h).window.open; }));
    EXPECT_EQ(lastToast(*h), "Merged 2 transactions into your account");
    EXPECT_FALSE(fs::exists(local));
    EXPECT_EQ(h->store->budget->transactions.size(), before + 2);
    // Started again, nothing is offered.
    waitForSaves(*h->storeSaver);
    h.state.reset();
    h.start();
    EXPECT_FALSE(mergePrompt(*h).window.open);
}

TEST_F(DeviceBudget, RemovalSaysWhetherTheFolderIsGone)
{
    begin();
    std::string local = h.budgetDir("local");
    writeDeviceBudget(local, {{"Rent", false}}, false);
    removeDeviceBudget(*h);
    EXPECT_EQ(lastToast(*h), "The budget kept on this device was removed");
    EXPECT_FALSE(fs::exists(local));

    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to become nobody";
    writeDeviceBudget(local, {{"Rent", false}}, false);
    openToEveryone(h.configDir());
    std::string budgets = fs::path(local).parent_path();
    chmod(budgets.c_str(), 0555);
    std::string out = asNobody([&] {
        pageTable().removeDeviceBudget(*h);
        return lastToast(*h);
    });
    chmod(budgets.c_str(), 0777);
    EXPECT_EQ(out.rfind("Could not remove the budget kept on this device: ", 0), 0u) << out;
    EXPECT_TRUE(fs::exists(local));
}

}  // namespace qm::test
