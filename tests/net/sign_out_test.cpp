// Signing out while a sync is out, against the functional test service. The
// service knows the ops a session sent by its token alone: sent again under
// the next sign-in's token, each create would make its record twice. So the
// sign-out waits for the reply and takes it into the account's budget, on
// disk, before the session ends; after a sign-in again every record is on
// the service once and nothing is sent twice, whatever became of the reply
// and wherever the program was killed.
#include "net/sync_helpers.h"

#include "app/account_state.h"
#include "app/budget_io.h"
#include "app/page_state.h"
#include "app/paths.h"
#include "app/picture_cache.h"
#include "core/files.h"
#include "core/thread_start_faults.h"
#include "model/store_saver.h"
#include "net/disk_kill.h"
#include "net/network.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <new>
#include <string>
#include <thread>
#include <vector>

namespace qm::test {

namespace {

constexpr const char* kPassword = "correct horse";

class SignOut : public SyncTest {
protected:
    // The budget's folder of the user signed in at begin().
    std::string accountFolder() const { return h.budgetDir(std::to_string(user)); }

    void begin()
    {
        SyncTest::begin();
        email = h->session.email;
        user = h->session.user_id;
    }

    // The same user as at begin(), signed in again; waits for its syncs.
    void signInAgain()
    {
        queueAccountRequest(*h, akLogin, {.email = email, .password = kPassword});
        ASSERT_TRUE(answered());
        ASSERT_TRUE(isSignedIn(*h)) << welcomeForm(*h).error;
        ASSERT_TRUE(settled());
        clock += kUnsentDelaySeconds + 1;
        h.frame();
        ASSERT_TRUE(settled());
    }

    // The record is on the service once, no sync logged since the log was
    // last cleared carried it, and this device is in step with the service.
    void expectOnceAndNotSentAgain(const std::string& description)
    {
        std::vector<std::string> names = column(serviceBudget()["budget"], "transactions", "description");
        EXPECT_EQ(std::count(names.begin(), names.end(), description), 1);
        for (const JsonNode& sent : service.requests("sync"))
            for (const JsonNode& op : sent["body"]["ops"])
                EXPECT_FALSE(op["data"].is_object() && op["data"].value("description", "") == description)
                    << dumpJson(op);
        expectInStep();
    }

    // "Log out" while the sync stalls, then the service goes on: the
    // sign-out stops, keeping the session, and says why.
    void expectSignOutStopped(const std::string& said)
    {
        h->signOutRequested = true;
        h.frames(2);
        h->toasts.clear();
        service.control("release");
        ASSERT_TRUE(frameUntil([&] { return !h->signingOut; }));
        EXPECT_TRUE(isSignedIn(*h));
        EXPECT_TRUE(isRegularFile(h.configDir() + "/session.json"));
        EXPECT_TRUE(service.requests("auth/logout").empty());
        EXPECT_TRUE(told(said));
    }

    // "Log out", with the toasts before it cleared, and frames until the
    // sign-out has ended the session or stopped.
    bool logOut()
    {
        h->toasts.clear();
        h->signOutRequested = true;
        return frameUntil([&] { return !h->signOutRequested && !h->signingOut; });
    }

    bool told(const std::string& said)
    {
        return std::any_of(h->toasts.begin(), h->toasts.end(), [&](const Toast& t) { return t.text == said; });
    }

    // The service was told of the sign-out once; the call goes beside it,
    // so it may come in after the session ended here.
    bool serviceToldOnce()
    {
        return frameUntil([&] { return service.requests("auth/logout").size() == 1; });
    }

    // The sync calls since the log was last cleared that carried the record.
    int timesSent(const std::string& description)
    {
        int sent = 0;
        for (const JsonNode& call : service.requests("sync"))
            for (const JsonNode& op : call["body"]["ops"])
                sent += op["data"].is_object() && op["data"].value("description", "") == description;
        return sent;
    }

    // "Log out" again ends the session with nothing left to send, and after
    // a sign-in again the record is on the service once.
    void signOutAndInAgain(const std::string& description)
    {
        h->signOutRequested = true;
        ASSERT_TRUE(frameUntil([&] { return !isSignedIn(*h); }));
        EXPECT_EQ(parseJson(readFile(accountFolder() + "/journal.json")), Json::array());
        EXPECT_TRUE(serviceToldOnce());
        service.requests("", true);
        signInAgain();
        if (!HasFatalFailure())
            expectOnceAndNotSentAgain(description);
    }

    std::string email;
    int64_t user = 0;
};

// The reply held until after "Log out": the sign-out waits, saying so, for
// the reply and takes it in. So too where the program last saw the service
// unreachable (it signed out at once, without asking the service, and the
// reply found its budget closed), and where the reply is lost after the
// service applied the ops: they are sent once more under the same token,
// before the logout ends it.
TEST_F(SignOut, ASignOutWhileASyncIsOutSendsNoRecordTwice)
{
    begin();
    struct Case {
        const char* name;
        Json rule;
        bool online;  // as the program last saw the service
    };
    const Case cases[] = {
        {"reply held", {{"stall", true}}, true},
        {"reply held, offline", {{"stall", true}}, false},
        {"reply lost once applied", {{"stall", true}, {"close", "after"}}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        addSpending(c.name, -12);
        faultNextSync(c.rule);
        requestSyncNow(*h);
        h.frame();
        ASSERT_TRUE(stalled(1));
        h->online = c.online;
        h->signOutRequested = true;
        h.frames(3);
        EXPECT_TRUE(isSignedIn(*h));
        EXPECT_EQ(h->budgetId, std::to_string(user));
        EXPECT_TRUE(h->signingOut);
        EXPECT_EQ(syncStatusText(*h).rfind("Logging out once " + service.host(), 0), 0u) << syncStatusText(*h);
        EXPECT_TRUE(service.requests("auth/logout").empty());

        service.control("release");
        ASSERT_TRUE(frameUntil([&] { return !isSignedIn(*h); }));
        EXPECT_FALSE(h->signingOut);
        EXPECT_EQ(h->budgetId, "local");
        EXPECT_EQ(parseJson(readFile(accountFolder() + "/journal.json")), Json::array());
        EXPECT_TRUE(serviceToldOnce());

        service.requests("", true);
        signInAgain();
        if (HasFatalFailure())
            return;
        expectOnceAndNotSentAgain(c.name);
    }
}

// The reply lost once applied, and the resend refused too (the service
// gone): the sign-out stops with the session, whose token alone can send
// those ops again, and says why; a sign-out once the service answers ends
// it with every record on the service once.
TEST_F(SignOut, OpsLeftUnansweredTwiceKeepTheSession)
{
    begin();
    addSpending("Unanswered", -7);
    faultNextSync({{"stall", true}, {"close", "after"}});
    faultNextSync({{"close", "before"}});
    requestSyncNow(*h);
    h.frame();
    ASSERT_TRUE(stalled(1));
    expectSignOutStopped("Still signed in: " + service.host()
        + " has not answered the last changes sent. Log out again once it can be reached.");
    EXPECT_EQ(h->budgetId, std::to_string(user));
    EXPECT_GT(h->store->sent_up_to, 0);
    signOutAndInAgain("Unanswered");
}

// A reply the budget cannot be saved with stops the sign-out before the
// service is asked to end the session: the session that sent the ops stays
// until their acknowledgement is on disk, and a sign-out once saves work
// again ends it. Saved on the UI thread and by the program's saver alike.
TEST_F(SignOut, AReplyThatCannotBeSavedKeepsTheSession)
{
    begin();
    for (bool withSaver : {false, true}) {
        SCOPED_TRACE(withSaver ? "by the saver" : "on the UI thread");
        if (withSaver)
            h->storeSaver = newStoreSaver();
        const std::string name = withSaver ? "Unsaved by the saver" : "Unsaved";
        addSpending(name, -9);
        service.control("fault", {{"path", "sync"}, {"stall", true}});
        requestSyncNow(*h);
        h.frame();
        ASSERT_TRUE(stalled(1));
        // A folder in data.json's place stops every save.
        const std::string data = accountFolder() + "/data.json";
        std::filesystem::remove(data);
        std::filesystem::create_directory(data);
        expectSignOutStopped("Still signed in: the budget could not be saved. Log out again once it can be.");
        std::filesystem::remove(data);
        signOutAndInAgain(name);
        if (HasFatalFailure())
            return;
    }
}

// A reply lost once the service applied its ops, an edit since, and saves
// that fail: "Log out" cannot send those ops again, as the resend's mark
// cannot be saved, and stops saying so; the ops sent earlier stay sent,
// so that a sign-out once saves work again sends them under the same token
// before it ends the session. Saved on the UI thread and by the saver alike.
TEST_F(SignOut, AResendWhoseMarkCannotBeSavedKeepsWhatWasSentBefore)
{
    begin();
    for (bool withSaver : {false, true}) {
        SCOPED_TRACE(withSaver ? "by the saver" : "on the UI thread");
        if (withSaver)
            h->storeSaver = newStoreSaver();
        const std::string name = withSaver ? "Sent, then unsaved by the saver" : "Sent, then unsaved";
        addSpending(name, -9);
        faultNextSync({{"close", "after"}});
        ASSERT_TRUE(syncNow());
        const int32_t sent = h->store->sent_up_to;
        ASSERT_GT(sent, 0);
        addSpending(name + ", then edited", -1);
        const std::string data = accountFolder() + "/data.json";
        std::filesystem::remove(data);
        std::filesystem::create_directory(data);
        ASSERT_TRUE(logOut());
        EXPECT_TRUE(isSignedIn(*h));
        EXPECT_TRUE(service.requests("auth/logout").empty());
        EXPECT_TRUE(told("Still signed in: the budget could not be saved. Log out again once it can be."));
        EXPECT_EQ(h->store->sent_up_to, sent);
        std::filesystem::remove(data);
        signOutAndInAgain(name);
        if (HasFatalFailure())
            return;
    }
}

// A sync that made no connection (nothing listens where the service was)
// was never taken: "Log out" ends the session at once, as the program saw
// the service unreachable, and the budget keeps its changes, which the next
// sign-in sends once. Ops a request carried before, whose reply was lost
// once the service applied them, may have been taken: those still keep the
// session until the service answers their resend.
TEST_F(SignOut, ChangesNeverSentLetTheSessionEndOffline)
{
    begin();
    struct Case {
        const char* name;
        bool sentBefore;  // the reply to an earlier sync of it lost once applied
    };
    for (const Case& c : {Case{"never sent", false}, Case{"sent before", true}}) {
        SCOPED_TRACE(c.name);
        addSpending(c.name, -4);
        if (c.sentBefore) {
            faultNextSync({{"close", "after"}});
            ASSERT_TRUE(syncNow());
            ASSERT_GT(h->store->sent_up_to, 0);
        }
        h.env.set("QUENMRK_SERVER", closedServer());
        ASSERT_TRUE(syncNow());
        ASSERT_FALSE(h->online);
        ASSERT_TRUE(logOut());
        const bool said = told("Still signed in: " + serviceInUse(h->settings)
            + " has not answered the last changes sent. Log out again once it can be reached.");
        h.env.set("QUENMRK_SERVER", service.base());
        if (c.sentBefore) {
            EXPECT_TRUE(isSignedIn(*h));
            EXPECT_TRUE(said);
            service.requests("", true);
            signOutAndInAgain(c.name);
        } else {
            EXPECT_FALSE(isSignedIn(*h));
            EXPECT_FALSE(said);
            EXPECT_TRUE(service.requests("auth/logout").empty());
            EXPECT_NE(readFile(accountFolder() + "/journal.json").find(c.name), std::string::npos);
            signInAgain();
            if (HasFatalFailure())
                return;
            std::vector<std::string> names = column(serviceBudget()["budget"], "transactions", "description");
            EXPECT_EQ(std::count(names.begin(), names.end(), c.name), 1);
            expectInStep();
        }
        if (HasFatalFailure())
            return;
    }
}

// The service's port drops every attempt to reach it: "Log out" ends the
// session within moments where nothing out can have reached the service. A
// sync still connecting is stopped; one queued behind a picture's fetch to
// that port never starts; between two attempts, the next waits its back-off
// from the end of one that failed only after longer than that. The edits
// stay in the journal, and once the service answers, a sign-in again sends
// each once.
TEST_F(SignOut, ASyncThatCannotHaveReachedTheServiceHoldsNoSignOut)
{
    begin();
    enum class When : uint8_t { connecting, queued, between };
    struct Case {
        const char* name;
        When when;
    };
    const Case cases[] = {{"during an attempt", When::connecting}, {"queued behind a picture", When::queued},
        {"between two attempts", When::between}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DroppingPort port;
        const int fillers = port.connecting();
        addSpending(c.name, -3);
        // Between two: the first attempt fails at once (nothing listens),
        // taken in only after longer than its back-off and the periodic
        // sync's wait; the port drops the next.
        h.env.set("QUENMRK_SERVER", c.when == When::between ? closedServer() : port.base());
        if (c.when == When::queued) {
            h->pictures->icons[port.base() + "/api/v1/icons/a.png"] = {};
            h.frame();
        }
        requestSyncNow(*h);
        h.frame();
        ASSERT_TRUE(schedule().inFlight);
        if (c.when == When::between) {
            clock += 2 * syncIntervalSeconds(h->settings.syncMinutes);
            h.env.set("QUENMRK_SERVER", port.base());
            ASSERT_TRUE(frameUntil([&] { return !h->online; }));
        } else {
            ASSERT_TRUE(frameUntil([&] { return port.connecting() > fillers; }));
        }

        h->signOutRequested = true;
        ASSERT_TRUE(frameUntil([&] { return !isSignedIn(*h); }, 5)) << "still signed in 5 s after Log out";
        EXPECT_EQ(h->budgetId, "local");
        EXPECT_NE(readFile(accountFolder() + "/journal.json").find(c.name), std::string::npos);

        // The service answers again: a caller still trying the port is
        // refused at its next try.
        port.close();
        h.env.set("QUENMRK_SERVER", service.base());
        service.requests("", true);
        signInAgain();
        if (HasFatalFailure())
            return;
        std::vector<std::string> names = column(serviceBudget()["budget"], "transactions", "description");
        EXPECT_EQ(std::count(names.begin(), names.end(), c.name), 1);
        EXPECT_EQ(timesSent(c.name), 1);
        expectInStep();
    }
}

// An offline "Log out" that a reply taken in its frame shows the service
// answers tells the service, and still ends the session at once while an
// account call is under way (the service holds it): the sign-out's call
// waits behind none, and the held call's answer, when it comes, touches
// nothing.
TEST_F(SignOut, AnAccountCallUnderWayHoldsNoSignOut)
{
    begin();
    const std::string token = h->session.token;
    service.control("fault",
        {{"path", "me/profile"}, {"stall", true}, {"status", 200},
            {"json", {{"message", "Saved"}, {"user", {{"id", user}, {"first_name", "Zed"}}}}}});
    NetRequest answered;
    answered.category = rcAccount;
    answered.server = service.base();
    answered.token = token;
    answered.kind = akMe;
    answered.budgetId = h->budgetId;
    NetRequest held = answered;
    held.kind = akProfile;
    held.fields = {.first_name = "Zed"};
    enqueueNetRequest(*h, std::move(answered));
    enqueueNetRequest(*h, std::move(held));
    // The first's answer is taken for the click's frame; the second is held.
    ASSERT_TRUE(repliesTaken());
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (service.control("stalled")["count"] != 1 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(service.control("stalled")["count"], 1);
    h->online = false;

    h->signOutRequested = true;
    ASSERT_TRUE(frameUntil([&] { return !isSignedIn(*h); }, 5)) << "still signed in 5 s after Log out";
    ASSERT_TRUE(frameUntil([&] { return service.control("state")["tokens"] == 0; }));
    const std::vector<Json> logout = service.requests("auth/logout");
    ASSERT_EQ(logout.size(), 1u);
    EXPECT_EQ(logout[0]["body"]["token"], token);
    EXPECT_EQ(service.control("stalled")["count"], 1);

    service.control("release");
    ASSERT_TRUE(frameUntil([&] { return h->request.replyKind == akProfile; }));
    h.frames(3);
    EXPECT_FALSE(isSignedIn(*h));
    EXPECT_EQ(h->budgetId, "local");
    EXPECT_NE(h->store->budget->user.first_name, "Zed");
    for (const auto& file : std::filesystem::directory_iterator(accountFolder())) {
        if (file.is_regular_file()) {
            EXPECT_EQ(readFile(file.path().string()).find("Zed"), std::string::npos) << file.path();
        }
    }
}

// The account's budget refused at its opening for want of memory (its files
// whole on disk): "Log out" keeps the session while the files hold ops sent
// without an answer, says why and leaves the files as they are; once the
// budget opens, a sign-out sends them under the same token first. Where
// every op sent was answered, the session ends at once.
TEST_F(SignOut, ABudgetRefusedForMemoryKeepsTheSessionOverOpsSentUnanswered)
{
    begin();
    struct Case {
        const char* name;
        Json rule;  // the sync's fault
        bool stays;
    };
    const Case cases[] = {
        {"sent, its reply lost", {{"close", "after"}}, true},
        {"sent and answered", Json::object(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        addSpending(c.name, -6);
        if (!c.rule.empty())
            faultNextSync(c.rule);
        ASSERT_TRUE(syncNow());
        ASSERT_EQ(h->store->sent_up_to > 0, c.stays);
        saveBudget(*h);
        const std::string journal = readFile(accountFolder() + "/journal.json");
        const std::string data = readFile(accountFolder() + "/data.json");
        BudgetRead refused;
        refused.failure = std::make_exception_ptr(std::bad_alloc());
        installBudget(*h, h->budgetId, std::move(refused));
        ASSERT_TRUE(logOut());
        if (!c.stays) {
            EXPECT_FALSE(isSignedIn(*h));
            signInAgain();
            if (HasFatalFailure())
                return;
            std::vector<std::string> names = column(serviceBudget()["budget"], "transactions", "description");
            EXPECT_EQ(std::count(names.begin(), names.end(), c.name), 1);
            continue;
        }
        EXPECT_TRUE(isSignedIn(*h));
        EXPECT_TRUE(service.requests("auth/logout").empty());
        EXPECT_TRUE(told("Still signed in: the budget could not be opened, and " + service.host()
            + " may not have answered the last changes sent from it. Log out again once it opens."));
        EXPECT_EQ(readFile(accountFolder() + "/journal.json"), journal);
        EXPECT_EQ(readFile(accountFolder() + "/data.json"), data);
        openBudget(*h, h->budgetId);
        ASSERT_TRUE(h->budgetReadFailure.empty());
        signOutAndInAgain(c.name);
        if (HasFatalFailure())
            return;
    }
}

// A budget closed otherwise than by "Log out" while its sync is out: the
// reply, answered, finds it closed and acknowledges its ops in its folder,
// so that a sign-in again sends nothing twice. The session ended by an
// account call the service refused (answered before the sync, which waits
// behind it on the worker), or the account deleted with its folder, which
// the reply leaves gone.
TEST_F(SignOut, AReplyAfterItsBudgetClosedOtherwiseSendsNoRecordTwice)
{
    begin();
    struct Case {
        const char* name;
        AccountRequestKind kind;
        Json answer;
        bool deleted;
    };
    const Case cases[] = {
        {"refused check", akCheckVerified, {{"status", 401}, {"json", {{"error", "Signed out"}}}}, false},
        {"account deleted", akDeleteAccount, {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        addSpending(c.name, -11);
        service.requests("", true);
        Json rule = c.answer;
        rule["path"] = std::string(accountRequestPath(c.kind));
        rule["stall"] = true;
        service.control("fault", rule);
        queueAccountRequest(*h, c.kind, {.password = kPassword});
        h.frame();
        ASSERT_TRUE(stalled(1));
        requestSyncNow(*h);
        h.frames(3);
        ASSERT_TRUE(schedule().inFlight);
        service.control("release");
        ASSERT_TRUE(frameUntil([&] { return !isSignedIn(*h) && !schedule().inFlight; }));
        EXPECT_EQ(h->budgetId, "local");
        ASSERT_EQ(service.requests("sync").size(), 1u);
        service.requests("", true);
        if (c.deleted) {
            EXPECT_FALSE(std::filesystem::exists(accountFolder()));
            continue;
        }
        EXPECT_EQ(parseJson(readFile(accountFolder() + "/journal.json")), Json::array());
        signInAgain();
        if (HasFatalFailure())
            return;
        expectOnceAndNotSentAgain(c.name);
    }
}

// The same reply while no thread can start from the k-th start on, for each
// k in turn (a reading's beside its parser, the acknowledgement's thread,
// the saver's), as under a limit on the address space: no step raises, the
// reply waits until a thread can start and is then acknowledged in the
// closed budget's folder, and after a sign-in again the record is on the
// service once and nothing is sent twice.
TEST_F(SignOut, AReplyAfterItsBudgetClosedWaitsForAThreadAndSendsNoRecordTwice)
{
    begin();
    h->storeSaver = newStoreSaver();
    NetworkState& net = ownState<NetworkState>(*h);
    size_t k = 0;
    for (;; ++k) {
        SCOPED_TRACE("thread starts refused from " + std::to_string(k));
        const std::string description = "Spent while starts from " + std::to_string(k) + " are refused";
        addSpending(description, -11);
        service.requests("", true);
        service.control("fault",
            {{"path", std::string(accountRequestPath(akCheckVerified))}, {"stall", true}, {"status", 401},
                {"json", {{"error", "Signed out"}}}});
        queueAccountRequest(*h, akCheckVerified, {.password = kPassword});
        h.frame();
        ASSERT_TRUE(stalled(1));
        requestSyncNow(*h);
        ASSERT_TRUE(frameUntil([&] { return schedule().inFlight && !schedule().held; }));
        // As in a program started afresh, the acknowledgement's thread is
        // yet to start.
        schedule().acks.reset();
        test::failThreadStarts(k);
        service.control("release");
        const bool came = frameUntil([&] { return !isSignedIn(*h) && (!schedule().inFlight || !net.waiting.empty()); });
        h.frames(3);
        const bool refused = test::refusedThreadStarts() > 0;
        test::stopFailingThreadStarts();
        ASSERT_TRUE(came);
        ASSERT_TRUE(frameUntil([&] { return !schedule().inFlight; }));
        EXPECT_EQ(h->budgetId, "local");
        ASSERT_EQ(service.requests("sync").size(), 1u);
        EXPECT_EQ(parseJson(readFile(accountFolder() + "/journal.json")), Json::array());
        service.requests("", true);
        signInAgain();
        if (HasFatalFailure())
            return;
        waitForSaves(*h->storeSaver);
        expectOnceAndNotSentAgain(description);
        if (!refused || HasFailure())
            break;
    }
    // The acknowledgement's thread, at least, was refused.
    EXPECT_GE(k, 1u);
}

// Once the reply is in, the sign-out changes two places: the account's
// budget takes the acknowledgement, then the session ends (the service's
// token with it). A program killed just after each of its changes in turn,
// through the program's saver, leaves at the next start, with a sign-in again
// where the session is gone or no longer taken, the record on the service
// once and nothing to send.
TEST_F(SignOut, AKillAtAnyStepOfASignOutSendsNoRecordTwice)
{
    begin();
    const std::string token = h->session.token;
    addSpending("Kept", -30);
    saveBudget(*h);
    const Json before(serviceBudget()["budget"]);
    h.state.reset();
    const std::function<void()> folders = restoreToNow(h.configDir());
    // Each child starts with the session that will send "Kept", the service
    // as it was before.
    const auto restore = [&] {
        folders();
        Json lists = Json::object();
        for (const char* list : recordLists)
            lists[list] = before[list];
        service.control("budget", {{"user_id", user}, {"set", lists}});
        service.control("grant", {{"email", email}, {"token", token}});
        service.control("faults");
        service.control("fault", {{"path", "sync"}, {"stall", true}});
        service.requests("", true);
    };
    const auto startOver = [&] {
        start();
        schedule().clock = [this] { return clock; };
    };
    const auto expectOnce = [&] {
        startOver();
        ASSERT_TRUE(settled());
        if (!isSignedIn(*h)) {
            signInAgain();
            if (HasFatalFailure())
                return;
        }
        std::vector<std::string> names = column(serviceBudget()["budget"], "transactions", "description");
        EXPECT_EQ(std::count(names.begin(), names.end(), "Kept"), 1);
        expectInStep();
        h.state.reset();
    };

    const int steps = killAtEachChange(h.configDir(),
        {.restore = restore,
            .child =
                [&](const std::function<void()>& arm) {
                    startOver();
                    h->storeSaver = newStoreSaver();
                    // The start's sync carries "Kept"; the service holds its reply.
                    if (!stalled(1))
                        return false;
                    arm();
                    h->signOutRequested = true;
                    h.frames(2);
                    service.control("release");
                    return frameUntil([&] { return !isSignedIn(*h); });
                },
            .killed = expectOnce,
            .whole = expectOnce});
    // The acknowledgement's save, the session's end and the opening of the
    // device's budget were each cut short.
    EXPECT_GE(steps, 3);
}

}  // namespace

}  // namespace qm::test
