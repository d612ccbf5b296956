// The worker and the per-frame pump with a real curl against the functional
// test service: each page request goes out once, in order behind a stalled
// sync; a stop ends a stalled call and leaves no child or descriptor; and
// sign-out asks the service only when it can be reached.
#include <algorithm>
#include <gtest/gtest.h>

#include <chrono>
#include <dirent.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <unistd.h>

#include "app/account_state.h"
#include "app/page_state.h"
#include "app/page_table.h"
#include "app/picture_cache.h"
#include "codecs/image/png.h"
#include "core/allocation_faults.h"
#include "core/files.h"
#include "core/thread_start_faults.h"
#include "model/store.h"
#include "model/transaction_edits.h"
#include "net/disk_kill.h"
#include "net/net_harness.h"
#include "net/network.h"
#include "net/service_sync.h"

namespace qm {
namespace {

using test::NetTest;

int openDescriptors()
{
    int n = 0;
    if (DIR* d = opendir("/proc/self/fd")) {
        while (readdir(d))
            ++n;
        closedir(d);
    }
    return n;
}

// Names of this process's children that are still there (zombies included).
std::vector<std::string> childCommands()
{
    std::vector<std::string> out;
    DIR* d = opendir("/proc");
    if (!d)
        return out;
    while (dirent* e = readdir(d)) {
        std::ifstream stat(std::string("/proc/") + e->d_name + "/stat");
        std::string line;
        if (!std::getline(stat, line))
            continue;
        size_t close = line.rfind(')');
        size_t open = line.find('(');
        if (open == std::string::npos || close == std::string::npos)
            continue;
        std::istringstream rest(line.substr(close + 2));
        char st = 0;
        int ppid = 0;
        rest >> st >> ppid;
        if (ppid == getpid())
            out.push_back(line.substr(open + 1, close - open - 1));
    }
    closedir(d);
    // By name: /proc lists by process id, which wraps around on a busy machine.
    std::sort(out.begin(), out.end());
    return out;
}

TEST_F(NetTest, APageRequestGoesOutOnceAndKindZeroNever)
{
    start();
    queueAccountRequest(*h, akMe, {});
    h.frames(20);
    EXPECT_TRUE(h->request.pending);
    EXPECT_TRUE(service.requests().empty());

    service.control("fault", {{"path", "auth/forgot-password"}, {"delay", 0.4}});
    queueAccountRequest(*h, akForgotPassword, {.email = "ann@example.test"});
    ASSERT_TRUE(answered());
    h.frames(10);
    auto sent = service.requests("auth/forgot-password");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0]["body"]["email"], "ann@example.test");
    EXPECT_EQ(sent[0]["body"]["device_name"], "linux Quenmark");
    EXPECT_FALSE(sent[0]["body"].contains("__sent"));
    EXPECT_FALSE(sent[0]["body"].contains("token"));
    EXPECT_TRUE(h->request.replyOk);
}

TEST_F(NetTest, AnAccountRequestBehindAStalledSyncIsAnsweredAfterIt)
{
    start();
    // Any sync reply ends the schedule's flight, even one made for no open
    // budget: that is how its being applied shows.
    SyncSchedule* schedule = syncSchedule(*h);
    ASSERT_TRUE(schedule);
    schedule->inFlight = true;
    std::vector<std::string> applied;
    service.control("fault", {{"path", "sync"}, {"stall", true}, {"status", 200}, {"json", {{"unchanged", true}}}});
    NetRequest sync;
    sync.category = rcSync;
    sync.server = service.base();
    enqueueNetRequest(*h, std::move(sync));
    ASSERT_TRUE(stalled(1));

    queueAccountRequest(*h, akForgotPassword, {.email = "ann@example.test"});
    h.frames(30);
    EXPECT_TRUE(h->request.pending);
    EXPECT_TRUE(service.requests("auth/forgot-password").empty());

    service.control("release");
    ASSERT_TRUE(frameUntil([&] {
        if (!schedule->inFlight && applied.empty())
            applied.push_back("sync");
        if (h->request.replyKind == akForgotPassword)
            applied.push_back("account");
        return !h->request.pending;
    }));
    EXPECT_EQ(applied, (std::vector<std::string>{"sync", "account"}));
    auto log = service.requests();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0]["path"], "sync");
    EXPECT_EQ(log[1]["path"], "auth/forgot-password");
}

TEST_F(NetTest, AStopEndsAStalledCallAndLeavesNothingBehind)
{
    start();
    int before = openDescriptors();
    service.control("fault", {{"path", "auth/forgot-password"}, {"stall", true}});
    queueAccountRequest(*h, akForgotPassword, {.email = "ann@example.test"});
    ASSERT_TRUE(stalled(1));
    EXPECT_EQ(childCommands(), (std::vector<std::string>{"curl", "python3"}));

    auto t0 = std::chrono::steady_clock::now();
    pageTable().stopWorkers(*h);
    pageTable().joinWorkers(*h);
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(5));
    EXPECT_EQ(childCommands(), std::vector<std::string>{"python3"});
    EXPECT_EQ(openDescriptors(), before);

    // Nothing queued after the stop is made, and the pump carries on.
    queueAccountRequest(*h, akResendVerification, {.email = "ann@example.test"});
    h.frames(10);
    service.control("release");
    EXPECT_TRUE(service.requests("auth/resend-verification").empty());
    EXPECT_TRUE(h->request.pending);
}

TEST_F(NetTest, SignOutAsksTheServiceOnlyWhenItCanBeReached)
{
    start();
    signIn();
    std::string token = h->session.token;
    // A sign-out waits for the sign-in's sync, whose reply would show the
    // service reachable.
    ASSERT_TRUE(frameUntil([&] { return !syncSchedule(*h)->inFlight; }));
    h->online = false;
    h->signOutRequested = true;
    h.frame();
    EXPECT_TRUE(h->session.token.empty());
    EXPECT_EQ(h->budgetId, "local");
    EXPECT_FALSE(isRegularFile(h.configDir() + "/session.json"));
    h.frames(10);
    EXPECT_TRUE(service.requests("auth/logout").empty());

    service.requests("", true);
    signIn();
    token = h->session.token;
    // The session ends here once the sign-in's sync is answered, with no
    // wait for the service's answer to the logout, which goes beside it.
    h->signOutRequested = true;
    ASSERT_TRUE(frameUntil([&] { return h->session.token.empty(); }));
    EXPECT_EQ(h->budgetId, "local");
    EXPECT_EQ(h->page, pageCalendar);
    ASSERT_FALSE(h->toasts.empty());
    EXPECT_EQ(h->toasts.back().text, "Signed out");
    ASSERT_TRUE(frameUntil([&] { return service.control("state")["tokens"] == 1; }))
        << "the first, offline sign-out's token stays";
    auto logout = service.requests("auth/logout");
    ASSERT_EQ(logout.size(), 1u);
    EXPECT_EQ(logout[0]["body"]["token"], token);

    // A refused or failed logout signs out here all the same.
    for (const JsonNode& fault : {Json{{"status", 500}, {"json", {{"error", "down"}}}}, Json{{"close", "before"}}}) {
        signIn();
        Json rule(fault);
        rule["path"] = "auth/logout";
        service.control("fault", rule);
        h->signOutRequested = true;
        ASSERT_TRUE(frameUntil([&] { return h->session.token.empty(); })) << dumpJson(fault);
        EXPECT_EQ(h->budgetId, "local");
    }
}

TEST_F(NetTest, PicturesAreFetchedOnceAndHandedToTheCache)
{
    start();
    ASSERT_TRUE(h->pictures);
    // An icon the budget names: the pump asks for it once, and the failed
    // answer (the service has no such picture) reaches the cache.
    std::string url = service.base() + "/api/v1/icons/a.png";
    h->pictures->icons[url] = {};
    ASSERT_TRUE(frameUntil([&] { return h->pictures->icons[url].state == psFailed; }));
    h.frames(20);
    auto log = service.requests("icons/a.png");
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0]["method"], "GET");
}

// The worker's thread cannot start when the first requests are handed to
// it: no frame raises past its end, each request stays asked for, and once
// a thread can start each goes, once: the icon is fetched, the sign-in
// answered.
TEST_F(NetTest, RequestsWhoseWorkerCannotStartGoOnceItCan)
{
    start();
    service.control("user", {{"email", "ann@example.test"}, {"password", "correct horse"}, {"verified", true}});
    const std::string icon = service.base() + "/api/v1/icons/a.png";
    test::failThreadStarts(0);
    h->pictures->icons[icon] = {};
    h.frames(3);
    EXPECT_EQ(h->pictures->icons[icon].state, psWanted);
    queueAccountRequest(*h, akLogin, {.email = "ann@example.test", .password = "correct horse"});
    h.frames(3);
    EXPECT_TRUE(h->request.pending);
    const uint64_t refused = test::refusedThreadStarts();
    test::stopFailingThreadStarts();
    EXPECT_GE(refused, 6u);
    ASSERT_TRUE(answered());
    EXPECT_FALSE(h->session.token.empty()) << welcomeForm(*h).error;
    ASSERT_TRUE(frameUntil([&] { return h->pictures->icons[icon].state == psFailed; }));
    h.frames(5);
    EXPECT_EQ(service.requests("auth/login").size(), 1u);
    EXPECT_EQ(service.requests("icons/a.png").size(), 1u);
}

// A step that runs out of memory while it takes in a reply loses none of
// the replies after it: each is taken in at the next step, once. Here the
// first, a picture, is decoded, and the allocation that fails is each of
// that step's in turn.
TEST_F(NetTest, RepliesBehindOneThatRanOutOfMemoryAreTakenInOnce)
{
    start();
    PictureCache& cache = *h->pictures;
    cache.upload = [](const Image& image) {
        auto texture = std::make_shared<Texture>();
        texture->name = 1;
        texture->width = image.width;
        texture->height = image.height;
        return texture;
    };
    cache.release = [](Texture&) {};
    cache.maxTextureSize = 4096;
    const std::string first = service.base() + "/api/v1/icons/first.png";
    const std::string second = service.base() + "/api/v1/icons/second.png";
    Image image;
    image.width = image.height = 16;
    image.channels = 4;
    image.pixels.assign(size_t(16 * 16 * 4), 200);
    const std::vector<uint8_t> png = encodePng(image, true);
    NetworkState& net = ownState<NetworkState>(*h);
    auto arrive = [&] {
        cache.icons[first].state = psRequested;
        cache.icons[second].state = psRequested;
        net.replies.resize(2);
        for (NetReply& reply : net.replies)
            reply.category = rcPicture;
        net.replies[0].pictureKey = first;
        net.replies[0].result.ok = true;
        net.replies[0].pictureData.assign(png.begin(), png.end());
        net.replies[1].pictureKey = second;
    };
    // The first step that runs out finds the memory held aside for unwinding
    // and may finish on it, what ran out taken as a failed picture; the steps
    // after it, with nothing held aside, raise part-way. Both take every reply
    // in once.
    size_t refused = 0;
    for (size_t after = 0;; ++after) {
        SCOPED_TRACE(after);
        arrive();
        test::failAllocations({.after = after});
        try {
            pumpNetwork(*h);
        } catch (const std::bad_alloc&) {
        }
        test::stopFailingAllocations();
        if (test::refusedAllocations() == 0)
            break;
        ++refused;
        pumpNetwork(*h);
        EXPECT_TRUE(net.replies.empty());
        EXPECT_EQ(cache.icons[second].state, psFailed);
        if (HasFailure())
            return;
    }
    EXPECT_GT(refused, 5u);
    EXPECT_EQ(cache.icons[first].state, psLoaded);
    EXPECT_EQ(cache.icons[second].state, psFailed);
}

// The replies the worker delivers after a step that ran out of memory,
// wherever in that step it ran out: each is taken in, none skipped for the
// one before it. The worker's thread runs, as it does once a call was
// made, so the step hands the replies it is done with to it.
TEST_F(NetTest, AReplyAfterAStepThatRanOutOfMemoryIsTakenIn)
{
    start();
    PictureCache& cache = *h->pictures;
    NetworkState& net = ownState<NetworkState>(*h);
    size_t asked = 0;
    // Asks for an icon the service has not got; gives its key once the
    // worker holds the reply, taken as the step takes it.
    auto fetched = [&] {
        const std::string url = service.base() + "/api/v1/icons/" + std::to_string(asked++) + ".png";
        cache.icons[url].state = psRequested;
        NetRequest job;
        job.category = rcPicture;
        job.server = url;
        job.etag = url;
        job.budgetId = h->budgetId;
        enqueueNetRequest(*h, std::move(job));
        return url;
    };
    size_t refused = 0;
    for (size_t after = 0;; ++after) {
        SCOPED_TRACE(after);
        const std::string first = fetched();
        ASSERT_TRUE(repliesTaken());
        test::failAllocations({.after = after});
        try {
            pumpNetwork(*h);
        } catch (const std::bad_alloc&) {
        }
        test::stopFailingAllocations();
        const bool failed = test::refusedAllocations() > 0;
        const std::string next = fetched();
        ASSERT_TRUE(frameUntil([&] { return cache.icons[next].state == psFailed; }, 5));
        EXPECT_EQ(cache.icons[first].state, psFailed);
        EXPECT_TRUE(net.replies.empty());
        if (HasFailure() || !failed)
            break;
        ++refused;
    }
    // The holder of the replies taken in, and its place in the worker's list.
    EXPECT_GE(refused, 2u);
}

// A sync's reply that cannot be taken in for want of memory (a mapping of
// many ids to rename, in the open budget or in the folder of a budget that
// closed before it came) holds neither the replies behind it nor the step:
// a picture's reply after it is taken in at once, no step raises, and the
// reply is taken in once memory is back, the request in flight till then.
// The closed budget's folder takes the acknowledgement, off the UI thread.
TEST_F(NetTest, ASyncReplyWithoutMemoryToTakeInHoldsNeitherTheRepliesBehindItNorTheStep)
{
    start();
    signIn();
    SyncSchedule& schedule = *syncSchedule(*h);
    ASSERT_TRUE(frameUntil([&] { return !schedule.inFlight && !schedule.held; }));
    const std::string open = h->budgetId;
    NetworkState& net = ownState<NetworkState>(*h);
    PictureCache& cache = *h->pictures;
    Json renames = Json::object();
    for (int i = 1; i <= 10000; ++i)
        renames[std::to_string(-i)] = 1000000 + i;

    struct Case {
        const char* name;
        bool closed;
    };
    for (const Case& c : {Case{"open budget", false}, Case{"closed budget", true}}) {
        SCOPED_TRACE(c.name);
        NetReply sync;
        sync.category = rcSync;
        sync.budgetId = open;
        sync.result.ok = true;
        sync.result.status = 200;
        sync.result.reply = Json{{"mapping", {{"transaction", renames}}}};
        std::string closedFolder;
        if (c.closed) {
            // Another budget's folder, closed, with an op sent and unanswered.
            sync.budgetId = "777";
            closedFolder = h.budgetDir(sync.budgetId);
            std::filesystem::copy(h.budgetDir(open), closedFolder);
            LocalStorePtr other = openStore(closedFolder);
            Transaction t;
            t.description = "Sent";
            t.amount = -5;
            t.account = other->budget->accounts.front().name;
            t.start_date = h->todayDate;
            ASSERT_TRUE(addTransaction(*other, t).ok);
            sync.highestSeq = markSent(*other);
            sync.opCount = 1;
            saveStore(*other);
        }
        schedule.inFlight = true;
        schedule.flightBudget = sync.budgetId;
        schedule.flightStore = h->store;
        const std::string icon = service.base() + "/api/v1/icons/" + c.name + ".png";
        cache.icons[icon].state = psRequested;
        NetReply picture;
        picture.category = rcPicture;
        picture.pictureKey = icon;
        net.replies.clear();
        net.replies.push_back(std::move(sync));
        net.replies.push_back(std::move(picture));
        net.nextReply = 0;

        size_t raised = 0;
        test::failAllocations({.atLeast = size_t(64) << 10});
        for (int step = 0; step < 5; ++step) {
            try {
                pumpNetwork(*h);
            } catch (const std::bad_alloc&) {
                ++raised;
            }
        }
        test::stopFailingAllocations();
        EXPECT_EQ(raised, 0u);
        EXPECT_EQ(cache.icons[icon].state, psFailed);
        ASSERT_TRUE(frameUntil([&] { return !schedule.inFlight; }));
        if (c.closed) {
            LocalStorePtr acknowledged = openStore(closedFolder);
            EXPECT_EQ(acknowledged->sent_up_to, 0);
            EXPECT_TRUE(acknowledged->journal.empty());
        } else {
            EXPECT_EQ(h->syncState, syncIdle);
        }
    }
}

// The acknowledgement in a closed budget's folder reads it, renames, clears
// the mark and writes it, off the UI thread, which may be short of memory
// meanwhile: a program killed at each of its changes on disk leaves the op
// acknowledged once or still marked as sent, never half.
TEST_F(NetTest, AKillAtEachStepOfAClosedBudgetsAcknowledgementLeavesItWholeOrNotBegun)
{
    start();
    signIn();
    SyncSchedule& schedule = *syncSchedule(*h);
    ASSERT_TRUE(frameUntil([&] { return !schedule.inFlight && !schedule.held; }));
    const std::string closedFolder = h.budgetDir("777");
    std::filesystem::copy(h.budgetDir(h->budgetId), closedFolder);
    int32_t sent = 0;
    int64_t local = 0;
    {
        LocalStorePtr other = openStore(closedFolder);
        Transaction t;
        t.description = "Sent";
        t.amount = -5;
        t.account = other->budget->accounts.front().name;
        t.start_date = h->todayDate;
        EditResult added = addTransaction(*other, t);
        ASSERT_TRUE(added.ok);
        local = added.id;
        sent = markSent(*other);
        saveStore(*other);
    }
    const auto expectWholeOrNotBegun = [&](bool whole) {
        LocalStorePtr store = openStore(closedFolder);
        const bool acknowledged = store->sent_up_to == 0 && store->journal.empty();
        const bool notBegun = store->sent_up_to == sent && store->journal.size() == 1;
        EXPECT_TRUE(whole ? acknowledged : acknowledged || notBegun);
        bool renamed = false;
        for (const Transaction& t : store->budget->transactions)
            if (t.description == "Sent")
                renamed = t.id == 4242;
        EXPECT_EQ(renamed, acknowledged);
    };
    const auto child = [&](const std::function<void()>& arm) {
        NetworkState& net = ownState<NetworkState>(*h);
        NetReply sync;
        sync.category = rcSync;
        sync.budgetId = "777";
        sync.highestSeq = sent;
        sync.opCount = 1;
        sync.result.ok = true;
        sync.result.status = 200;
        // With many more renames, whose list no small block holds.
        Json renames = Json::object();
        for (int i = 1; i <= 10000; ++i)
            renames[std::to_string(-i)] = 1000000 + i;
        renames[std::to_string(local)] = 4242;
        sync.result.reply = Json{{"mapping", {{"transaction", renames}}}};
        schedule.inFlight = true;
        schedule.flightBudget = "777";
        net.replies.clear();
        net.replies.push_back(std::move(sync));
        net.nextReply = 0;
        arm();
        // The UI thread gets no large block meanwhile. No worker
        // answers a sync in the child: none is begun.
        schedule.onlyWhenAsked = true;
        h->syncNowRequested = false;
        test::failAllocations({.atLeast = size_t(64) << 10});
        bool ended = false;
        for (int step = 0; step < 6000 && !ended; ++step) {
            pumpNetwork(*h);
            ended = !schedule.inFlight;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        test::stopFailingAllocations();
        return ended;
    };
    const int steps = test::killAtEachChange(closedFolder,
        {.restore = test::restoreToNow(closedFolder),
            .child = child,
            .killed = [&] { expectWholeOrNotBegun(false); },
            .whole = [&] { expectWholeOrNotBegun(true); }});
    EXPECT_GE(steps, 1);
}

}  // namespace
}  // namespace qm
