// What each account reply does, answered by the functional test service
// through the real worker: accepted, refused and unreachable for every kind,
// the sign-in answers that must save nothing, two-factor, sign-up from a
// budget with data, account deletion, and replies that outlive their budget.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "app/account_state.h"
#include "app/budget_io.h"
#include "app/paths.h"
#include "core/files.h"
#include "model/record_edits.h"
#include "model/store.h"
#include "model/transaction_edits.h"
#include "net/account_replies.h"
#include "net/disk_kill.h"
#include "net/net_harness.h"

namespace qm {
namespace {

using test::NetTest;
namespace fs = std::filesystem;

// Drives account requests through the harness and checks what each reply leaves in the harness
// state, the welcome form, the toasts and the files on disk. Each test calls start, scripts the
// test service with control("user") and control("fault") for a request path, queues a request and
// waits for its answer. Each KindCase row pairs a request kind with the fields it sends and two
// flags, and kindCases feeds the two loop tests. Those tests reuse one harness across rows, so the
// fixture's prepare resets sign-in and the visible error state before each row. Two tests build a
// NetReply by hand and pass it to applyAccountReply directly, to reach cancelled and overlapping
// replies.
struct KindCase {
    AccountRequestKind kind;
    // Only the fields this kind sends are set; the designated initializers leave the rest at their
    // defaults.
    AccountFields fields;
    bool signedIn;     // the call needs a session
    bool welcomeLine;  // failures go to the welcome form's error line, else to an error toast
};

// One row per kind; the cancel test picks kindCases[2] and kindCases[6], the forgot-password and
// profile rows, so it covers one welcome-line kind and one toast kind.
const std::vector<KindCase> kindCases = {
    {akLogin, {.email = "ann@example.test", .password = "correct horse"}, false, true},
    {akSignup, {.email = "new@example.test", .first_name = "N", .password = "12345678"}, false, true},
    {akForgotPassword, {.email = "ann@example.test"}, false, true},
    {akLoginWithCode, {.code = "123456", .email = "ann@example.test", .password = "correct horse"}, false, true},
    {akResendVerification, {.email = "ann@example.test"}, false, true},
    {akCheckVerified, {}, true, true},
    {akProfile, {.first_name = "Ann", .last_name = "Lee"}, true, false},
    {akEmail, {.email = "ann2@example.test"}, true, false},
    {akPassword, {.current_password = "a", .new_password = "bbbbbbbb"}, true, false},
    {akTheme, {.theme = "dark"}, true, false},
    {akTwoFactorSetup, {}, true, false},
    {akTwoFactorEnable, {.code = "123456"}, true, false},
    {akTwoFactorDisable, {.code = "123456"}, true, false},
    {akDeleteAccount, {}, true, false},
    {akCalendarToken, {}, true, false},
    {akAvatarUpload, {.image = "aGk=", .name = "a.png"}, true, false},
    {akAvatarDelete, {}, true, false},
    {akCalendarTokenOff, {}, true, false},
};

// Every test shares the one harness h, so within a loop each row begins from prepare, and run is
// the only step that sends a request and waits for it.
class AccountReplies : public NetTest {
protected:
    // Signs in or out as the case needs and clears what earlier cases left.
    void prepare(const KindCase& c)
    {
        // Signs in only when no session exists, so consecutive signed-in rows reuse one session;
        // the check-verified row is the only one that passes false as the second argument.
        if (c.signedIn && !isSignedIn(*h))
            signIn("ann@example.test", c.kind != akCheckVerified);
        // Sign-in kinds run signed out, so their errors reach the welcome form rather than a
        // toast.
        if (!c.signedIn && isSignedIn(*h))
            signOut(*h);
        // Without these clears, a toast, form error or replyError left by the previous row could
        // satisfy the current row's checks.
        h->toasts.clear();
        welcomeForm(*h) = {};
        h->request.replyError.clear();
    }

    void run(const KindCase& c)
    {
        queueAccountRequest(*h, c.kind, c.fields);
        // A failed ASSERT here returns from run only, not from the test, so the caller's later
        // checks still run; the message prints the kind's number.
        ASSERT_TRUE(answered()) << int(c.kind);
        // replyKind records which kind the last applied reply answered, so a reply for some other
        // request fails here.
        EXPECT_EQ(h->request.replyKind, c.kind);
    }

    // Returns "(none)" for an empty list so failure messages still print something.
    std::string lastToast() { return h->toasts.empty() ? std::string("(none)") : h->toasts.back().text; }
    // The value -1 never equals toastError or toastSuccess, so an empty list fails both kind
    // checks.
    int lastToastKind() { return h->toasts.empty() ? -1 : h->toasts.back().kind; }
    // Needs both the error kind and the exact text; a success toast with the same words does not
    // count.
    bool errorToast(const std::string& text) { return lastToastKind() == toastError && lastToast() == text; }
};

TEST_F(AccountReplies, RefusedAndUnreachableChangeNothingAndSayWhy)
{
    start();
    // Creates the verified account that the signed-in rows' signIn and the login row use.
    service.control("user", {{"email", "ann@example.test"}, {"password", "correct horse"}, {"verified", true}});
    for (const KindCase& c : kindCases) {
        SCOPED_TRACE(int(c.kind));
        std::string path(accountRequestPath(c.kind));
        // Each kind runs twice: first against a scripted refusal, then against a server that
        // cannot be reached.
        for (bool reachable : {true, false}) {
            prepare(c);
            // These snapshots let the checks after the call show that a failed reply changed
            // neither the session nor the open budget.
            Session before = h->session;
            std::string budget = h->budgetId;
            if (reachable) {
                // Scripts a 400 on this kind's path whose JSON error must come back word for word;
                // for me/profile that is "No me/profile".
                service.control("fault", {{"path", path}, {"status", 400}, {"json", {{"error", "No " + path}}}});
                run(c);
                EXPECT_EQ(h->request.replyError, "No " + path);
                // A refusal is still an answer, so the harness stays online.
                EXPECT_TRUE(h->online);
            } else {
                // The message names the server the call went to, not the built-in one.
                const std::string closed = test::closedServer();
                // Points the worker at a server that refuses connections.
                h.env.set("QUENMRK_SERVER", closed);
                run(c);
                // Restored before the checks, since later rows need the test service again.
                h.env.set("QUENMRK_SERVER", service.base());
                const std::string host = closed.substr(std::string_view("https://").size());
                // rfind with position 0 tests for a prefix; curl's code 7 is a failed connect, and
                // the rest of curl's text may vary.
                EXPECT_EQ(h->request.replyError.rfind("No connection to " + host + ": curl: (7) ", 0), 0u)
                    << h->request.replyError;
                // Only a transport failure marks the harness offline.
                EXPECT_FALSE(h->online);
            }
            EXPECT_FALSE(h->request.replyOk);
            EXPECT_EQ(h->session, before);
            EXPECT_EQ(h->budgetId, budget);
            // welcomeLine picks where the failure must show: the form's error line, or an error
            // toast with the same text.
            if (c.welcomeLine)
                EXPECT_EQ(welcomeForm(*h).error, h->request.replyError);
            else
                EXPECT_TRUE(errorToast(h->request.replyError));
        }
    }
}

TEST_F(AccountReplies, AcceptedRepliesDoWhatTheirKindSays)
{
    start();
    service.control("user", {{"email", "ann@example.test"}, {"password", "correct horse"}, {"verified", true}});
    // One user object that every scripted reply carries, so kinds that copy the reply's user can
    // be checked by its calendar_token.
    Json user = {{"id", 42}, {"email", "ann@example.test"}, {"first_name", "Ann"}, {"last_name", "Lee"},
        {"is_verified", true}, {"two_factor_enabled", true}, {"calendar_token", "cal"}};
    for (const KindCase& c : kindCases) {
        SCOPED_TRACE(int(c.kind));
        // akLoginWithCode needs a two-factor account, so it is left to its own test.
        if (c.kind == akLoginWithCode)
            continue;  // the two-factor test below
        prepare(c);
        std::string path(accountRequestPath(c.kind));
        // Login and signup are left to the service itself, because their answers must carry a real
        // token and user; every other kind gets one scripted 200 that holds message, user, secret
        // and uri, so each kind finds the field it reads.
        if (c.kind != akLogin && c.kind != akSignup)
            service.control("fault",
                {{"path", path}, {"status", 200},
                    {"json",
                        {{"message", "Done " + path}, {"user", user}, {"secret", "S3CRET"},
                            {"uri", "otpauth://totp/x"}}}});
        run(c);
        EXPECT_TRUE(h->request.replyOk) << h->request.replyError;
        EXPECT_TRUE(welcomeForm(*h).error.empty());
        const std::string done = "Done " + path;
        switch (c.kind) {
        case akLogin:
            // A signed-in budget's id is the user id written as text.
            EXPECT_EQ(h->budgetId, std::to_string(h->session.user_id));
            EXPECT_EQ(h->page, pageCalendar);
            // The sync schedule, run in the same frame, takes the request at once.
            EXPECT_TRUE(h->syncNowRequested || h->syncState == syncBusy);
            EXPECT_EQ(lastToast(), "Signed in as ann@example.test");
            // Mode 0600 means only the owner may read or write the saved session.
            EXPECT_EQ(testing::fileMode(h.configDir() + "/session.json") & 0777, 0600u);
            break;
        case akSignup:
            // A new account starts unverified: the form moves to verification and sync stays in
            // its unverified state.
            EXPECT_EQ(welcomeForm(*h).mode, welcomeVerify);
            EXPECT_EQ(welcomeForm(*h).email, "new@example.test");
            EXPECT_EQ(welcomeForm(*h).notice, "Check your inbox for the verification link.");
            EXPECT_EQ(h->syncState, syncUnverified);
            break;
        case akForgotPassword:
            EXPECT_EQ(welcomeForm(*h).notice, done);
            EXPECT_EQ(welcomeForm(*h).mode, welcomeSignIn);
            // After a reset mail the form returns to sign-in and asks for focus on the password
            // field.
            EXPECT_EQ(welcomeForm(*h).focusRequest, welcomeFieldPassword);
            break;
        case akResendVerification:
            EXPECT_EQ(welcomeForm(*h).notice, done);
            break;
        case akCheckVerified:
            // The check copies is_verified from the reply's user into the open budget.
            EXPECT_TRUE(h->store->budget->user.is_verified);
            EXPECT_EQ(lastToast(), "Email verified: the budget now syncs with " + service.host());
            break;
        case akTwoFactorSetup:
            // The setup reply's secret and uri are kept on the request for display rather than
            // shown as a toast.
            EXPECT_EQ(h->request.twoFactorSecret, "S3CRET");
            EXPECT_EQ(h->request.twoFactorUri, "otpauth://totp/x");
            break;
        case akDeleteAccount:
            // Deletion signs out and returns to the welcome page.
            EXPECT_FALSE(isSignedIn(*h));
            EXPECT_EQ(lastToast(), "Your account has been deleted");
            EXPECT_EQ(h->page, pageWelcome);
            break;
        default:
            // Every other kind shows the reply's message as a success toast.
            EXPECT_EQ(lastToast(), done);
            EXPECT_EQ(lastToastKind(), toastSuccess);
            // Apart from password and theme, these kinds also copy the reply's user, which shows
            // up as calendar_token "cal".
            if (c.kind != akPassword && c.kind != akTheme) {
                EXPECT_EQ(h->store->budget->user.calendar_token, "cal");
            }
            break;
        }
    }
}

TEST_F(AccountReplies, EveryWayTheServiceCanFailEndsInTheErrorLine)
{
    start();
    struct Case {
        Json fault;
        // transport marks faults that produce no HTTP answer at all, which must also clear online.
        bool transport;
        std::string error;  // a prefix of the error line
    };
    const std::string noConnection = "No connection to " + service.host() + ": curl: ";
    // The cases cover a connection closed before or after the request, a body cut after 10 bytes
    // (curl's code 18, a partial transfer), an HTML 503 and 429, a body that is not JSON, a JSON
    // array instead of an object, and a body padded to the reply size limit.
    const std::vector<Case> cases = {
        {{{"close", "before"}}, true, noConnection},
        {{{"close", "after"}}, true, noConnection},
        {{{"cut", 10}}, true, noConnection + "(18) "},
        {{{"status", 503}, {"html", "<html>down</html>"}}, false, service.host() + " answered 503. Try again later."},
        {{{"status", 429}, {"html", "<html>slow</html>"}}, false, "Too many attempts: try again in a minute."},
        {{{"notjson", "hello"}}, false, "The answer from " + service.host() + " was not understood (200)."},
        {{{"status", 200}, {"json", Json::array()}}, false,
            "The answer from " + service.host() + " was not understood (200)."},
        {{{"pad", kMaxApiReplyBytes}}, false, replyTooLargeMessage(kMaxApiReplyBytes)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(dumpJson(c.fault));
        Json fault = c.fault;
        // Every fault targets forgot-password, a signed-out kind whose errors go to the welcome
        // line.
        fault["path"] = "auth/forgot-password";
        service.control("fault", fault);
        run({akForgotPassword, {.email = "ann@example.test"}, false, true});
        EXPECT_EQ(welcomeForm(*h).error.rfind(c.error, 0), 0u) << welcomeForm(*h).error;
        // A transport failure turns online off, while any HTTP answer, even an error, keeps it on.
        EXPECT_EQ(h->online, !c.transport);
        // A failed reply must not also leave a success notice.
        EXPECT_TRUE(welcomeForm(*h).notice.empty());
    }
    // The service saw exactly one request per case, so no failure is retried.
    EXPECT_EQ(service.requests("auth/forgot-password").size(), cases.size());
}

// The server a failure names is the one in use, as it is set but for a user
// part, which may hold a password.
TEST_F(AccountReplies, AnUnreachedServerIsNamedAsItIsSet)
{
    start();
    const std::string host = test::closedServer().substr(std::string_view("https://").size());
    struct Case {
        std::string server, named;
    };
    // A https server is named by its host alone, with the user part and the trailing slash
    // dropped, while the http server keeps its scheme as set.
    const Case cases[] = {
        {"https://" + host, host},
        {"https://ann:pw@" + host + "/", host},
        {"http://127.0.0.1:9", "http://127.0.0.1:9"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.server);
        h.env.set("QUENMRK_SERVER", c.server);
        run({akForgotPassword, {.email = "ann@example.test"}, false, true});
        EXPECT_EQ(welcomeForm(*h).error.rfind("No connection to " + c.named + ": ", 0), 0u) << welcomeForm(*h).error;
        // The password from the user part must never appear in the error line.
        EXPECT_EQ(welcomeForm(*h).error.find("pw@"), std::string::npos);
    }
    // Later tests in this fixture need the test service again.
    h.env.set("QUENMRK_SERVER", service.base());
}

// A call stopped here was never answered: it ends the request, and says nothing.
TEST_F(AccountReplies, ACancelledCallShowsNothing)
{
    start();
    // One welcome-line kind and one toast kind, so both places that could show an error are
    // checked.
    for (const KindCase& c : {kindCases[2], kindCases[6]}) {
        SCOPED_TRACE(int(c.kind));
        prepare(c);
        // Starts offline, so the test can show that a cancellation does not switch online back on.
        h->online = false;
        queueAccountRequest(*h, c.kind, c.fields);
        h->request.sent = true;  // as the pump marks it when it queues the call
        NetReply reply;
        reply.category = rcAccount;
        reply.kind = c.kind;
        reply.budgetId = h->budgetId;
        // The budget id and serial are copied from the request, so the reply answers it and only
        // the cancelled failure decides the outcome.
        reply.serial = h->request.serial;
        reply.result.failure = HttpFailure::cancelled;
        reply.result.message = std::string(httpCancelledMessage);
        applyAccountReply(*h, reply);
        // The request ends, yet the error text and toasts stay empty.
        EXPECT_FALSE(h->request.pending);
        EXPECT_TRUE(h->toasts.empty()) << lastToast();
        EXPECT_TRUE(welcomeForm(*h).error.empty()) << welcomeForm(*h).error;
        EXPECT_TRUE(h->request.replyError.empty()) << h->request.replyError;
        EXPECT_FALSE(h->online);
    }
}

TEST_F(AccountReplies, ASignInAnswerWithoutUserOrTokenSavesNothing)
{
    start();
    // Each answer lacks a usable user id or token: no user, id 0, a string id, a negative or
    // fractional id, an id beyond int64, user as a string, a numeric or empty token, or no token.
    const std::vector<Json> answers = {
        {{"token", "t"}},
        {{"token", "t"}, {"user", {{"id", 0}}}},
        {{"token", "t"}, {"user", {{"id", "7"}}}},
        {{"token", "t"}, {"user", {{"id", -7}}}},
        {{"token", "t"}, {"user", {{"id", 7.5}}}},
        {{"token", "t"}, {"user", {{"id", 18446744073709551615ull}}}},
        {{"token", "t"}, {"user", "7"}},
        {{"token", 7}, {"user", {{"id", 7}}}},
        {{"token", ""}, {"user", {{"id", 7}}}},
        {{"user", {{"id", 7}}}},
    };
    for (AccountRequestKind kind : {akLogin, akSignup}) {
        for (const JsonNode& answer : answers) {
            SCOPED_TRACE(dumpJson(answer));
            service.control("fault", {{"path", accountRequestPath(kind)}, {"status", 200}, {"json", answer}});
            run({kind, {.email = "a@example.test", .password = "12345678"}, false, true});
            // All of them read as not understood, rather than signing in with partial data.
            EXPECT_EQ(welcomeForm(*h).error, "The answer from " + service.host() + " was not understood (200).");
            EXPECT_FALSE(isSignedIn(*h));
            EXPECT_FALSE(isRegularFile(h.configDir() + "/session.json"));
            // Neither id 7 nor id 0 may leave a budget folder behind.
            EXPECT_FALSE(fs::exists(h.budgetDir("7")));
            EXPECT_FALSE(fs::exists(h.budgetDir("0")));
        }
    }
}

TEST_F(AccountReplies, TwoFactorKeepsTheTypedSignInAndShowsARefusedCode)
{
    start();
    service.control("user",
        {{"email", "ann@example.test"}, {"password", "correct horse"}, {"verified", true},
            {"totp", "JBSWY3DPEHPK3PXP"}});
    welcomeForm(*h).mode = welcomeSignIn;
    // Spaces and a capital letter show that the form keeps the email as typed rather than as sent.
    welcomeForm(*h).email = " Ann@example.test ";
    welcomeForm(*h).password = "correct horse";
    // A stale error that the code step must clear.
    welcomeForm(*h).error = "old";
    h->page = pageCalendar;  // the form's focus request stays for the page to take
    run({akLogin, {.email = "ann@example.test", .password = "correct horse"}, false, true});
    // The service wants a code, so the form switches to code entry and keeps the typed email and
    // password for the second call.
    EXPECT_EQ(welcomeForm(*h).mode, welcomeCode);
    EXPECT_EQ(welcomeForm(*h).password, "correct horse");
    EXPECT_EQ(welcomeForm(*h).email, " Ann@example.test ");
    EXPECT_TRUE(welcomeForm(*h).code.empty());
    EXPECT_TRUE(welcomeForm(*h).error.empty());
    EXPECT_EQ(welcomeForm(*h).focusRequest, welcomeFieldCode);

    // A wrong code keeps the form in code mode with its own message, and no session is saved.
    run({akLoginWithCode, {.code = "000000", .email = "ann@example.test", .password = "correct horse"}, false, true});
    EXPECT_EQ(welcomeForm(*h).error, "That code did not work. Try the newest one.");
    EXPECT_EQ(welcomeForm(*h).mode, welcomeCode);
    EXPECT_FALSE(isSignedIn(*h));
}

TEST_F(AccountReplies, SignUpFromABudgetWithDataMovesItIntoTheAccount)
{
    start();
    test::addRent(*h);
    saveBudget(*h);
    const Budget& b = *h->store->budget;
    // Counts every record of the device budget, for comparison with the create operations after
    // signup.
    size_t records = b.accounts.size() + b.categories.size() + b.transactions.size();

    run({akSignup, {.email = "new@example.test", .password = "12345678"}, false, true});
    ASSERT_TRUE(isSignedIn(*h)) << welcomeForm(*h).error;
    std::string id = std::to_string(h->session.user_id);
    // The device budget's folder is gone: its data moved into the account's folder.
    EXPECT_FALSE(fs::exists(h.budgetDir("local")));
    EXPECT_EQ(h->budgetId, id);
    LocalStorePtr moved = openStore(h.budgetDir(id));
    ASSERT_EQ(moved->budget->transactions.size(), 1u);
    // The moved transaction keeps a negative id.
    EXPECT_LT(moved->budget->transactions[0].id, 0);
    std::set<std::pair<int, int64_t>> created;
    // Each record must appear in exactly one create operation; a second create for the same entity
    // and id fails the insert.
    for (const JournalOp& op : moved->journal)
        if (op.op == opCreate) {
            EXPECT_TRUE(created.insert({int(op.entity), op.id}).second) << "created twice";
        }
    EXPECT_EQ(created.size(), records);
}

// A record the service's snapshot check would refuse is not uploaded, or
// the account would never sync: the account's budget goes without it, a
// device budget keeps it alone, and the user is told which and why.
TEST_F(AccountReplies, SignUpKeepsWhatTheServiceWouldRefuseOnTheDevice)
{
    start();
    test::addRent(*h);
    Transaction windfall = h->store->budget->transactions.front();
    // A copy of the rent transaction under a fresh local id, so only its amount sets it apart.
    windfall.id = nextLocalId(*h->store);
    windfall.description = "Windfall";
    windfall.amount = 1.7e308;  // as an older version or a hand edit left it
    h->store->budget->transactions.push_back(windfall);
    // Marked dirty so that saveBudget writes it.
    markDirty(*h->store);
    saveBudget(*h);

    run({akSignup, {.email = "new@example.test", .password = "12345678"}, false, true});
    ASSERT_TRUE(isSignedIn(*h)) << welcomeForm(*h).error;
    auto descriptions = [](const Budget& b) {
        std::vector<std::string> out;
        for (const Transaction& t : b.transactions)
            out.push_back(t.description);
        return out;
    };
    LocalStorePtr account = openStore(h.budgetDir(std::to_string(h->session.user_id)));
    // The open budget after signup holds the rent only.
    const std::vector<std::string> rent = descriptions(*h->store->budget);
    EXPECT_EQ(descriptions(*account->budget), rent);
    EXPECT_EQ(std::count(rent.begin(), rent.end(), "Windfall"), 0);
    // No journal operation of the account may carry the refused transaction either, or it would
    // still be uploaded.
    for (const JournalOp& op : account->journal)
        EXPECT_FALSE(op.entity == entTransaction && op.data && opDataJson(op)["description"] == "Windfall");
    LocalStorePtr device = openStore(h.budgetDir("local"));
    // The device budget keeps the refused record and nothing else.
    EXPECT_EQ(descriptions(*device->budget), std::vector<std::string>{"Windfall"});
    EXPECT_TRUE(std::any_of(h->toasts.begin(), h->toasts.end(), [](const Toast& t) {
        return t.text == "Kept on this device, not uploaded: \"Windfall\" (its amount is out of range).";
    }));
}

TEST_F(AccountReplies, DeletingTheAccountRemovesItsFolderNeverTheDeviceBudget)
{
    start();
    signIn();
    std::string id = std::to_string(h->session.user_id);
    ASSERT_TRUE(fs::exists(h.budgetDir(id)));
    // Opens and saves the device budget so that it exists on disk beside the account's folder.
    openBudget(*h, "local");
    saveBudget(*h);
    service.control("fault", {{"path", "me/delete"}, {"status", 200}, {"json", Json::object()}});
    run({akDeleteAccount, {}, true, false});
    EXPECT_FALSE(fs::exists(h.budgetDir(id)));
    EXPECT_TRUE(isRegularFile(h.budgetDir("local") + "/data.json"));
    EXPECT_FALSE(isRegularFile(h.configDir() + "/session.json"));
    // The delete request carries the confirmation word in its body.
    EXPECT_EQ(service.requests("me/delete").at(0)["body"]["confirm"], "DELETE");
}

// Deleting the account changes two places on disk: the account's budget
// folder and the session. A process killed just after each of its changes
// in turn leaves, at the next start, no budget of the deleted account that
// no session would open again, and the device budget whole.
TEST_F(AccountReplies, AKillAtAnyStepOfTheDeletionLeavesNoBudgetOfTheAccount)
{
    start();
    signIn();
    const std::string id = std::to_string(h->session.user_id);
    openBudget(*h, "local");
    saveBudget(*h);
    // The device budget's bytes, compared after every kill.
    const std::string device = readFile(h.budgetDir("local") + "/data.json");
    openBudget(*h, id);
    saveBudget(*h);
    ASSERT_TRUE(isRegularFile(h.budgetDir(id) + "/data.json"));
    // times null keeps the fault in place for every request, since each child run sends the delete
    // again.
    service.control("fault", {{"path", "me/delete"}, {"times", nullptr}, {"status", 200}, {"json", Json::object()}});
    // Drops the in-memory state so that each child's start reads from disk only.
    h.state.reset();
    // Captures the config directory as it is now, so each run starts from the same files.
    const std::function<void()> restore = test::restoreToNow(h.configDir());

    const int steps = test::killAtEachChange(h.configDir(),
        {.restore = restore,
            .child =
                [&](const std::function<void()>& arm) {
                    start();
                    arm();
                    queueAccountRequest(*h, akDeleteAccount, {});
                    // The child reports whether the delete was answered and accepted.
                    return answered() && h->request.replyOk;
                },
            .killed =
                [&] {
                    // The next start, before its first frame: the account's
                    // budget is whole while the session that opens it stays
                    // (the deletion had not begun here), and gone otherwise.
                    const bool session = fs::exists(h.configDir() + "/session.json");
                    start();
                    std::set<std::string> folders;
                    for (const auto& entry : fs::directory_iterator(fs::path(h.budgetDir("local")).parent_path()))
                        folders.insert(entry.path().filename().string());
                    // The account's folder may remain only while its session remains, and it must
                    // then open without a read failure.
                    if (session && folders.count(id)) {
                        EXPECT_EQ(h->budgetId, id);
                        EXPECT_EQ(h->budgetReadFailure, "");
                        folders.erase(id);
                    }
                    // Apart from that case, only the device budget's folder is left.
                    EXPECT_EQ(folders, std::set<std::string>{"local"});
                    EXPECT_EQ(readFile(h.budgetDir("local") + "/data.json"), device);
                    // Clears the state so the next kill step starts from disk again.
                    h.state.reset();
                }});
    // The folder set aside, the session gone and the folder's removal were
    // each cut short.
    EXPECT_GE(steps, 3);
}

TEST_F(AccountReplies, AReplyAfterItsBudgetClosedTouchesNothing)
{
    start();
    signIn();
    // stall holds the reply at the service until release, so the budget can close while the call
    // is still open.
    service.control("fault",
        {{"path", "me/profile"}, {"stall", true}, {"status", 200},
            {"json", {{"message", "Saved"}, {"user", {{"id", 42}, {"first_name", "Zed"}}}}}});
    queueAccountRequest(*h, akProfile, {.first_name = "Zed"});
    // Waits until the service holds exactly one stalled request.
    ASSERT_TRUE(stalled(1));
    signOutOffline();
    // The sign-out sees the sign-in's save through first, which may take
    // more than its one frame on a loaded machine.
    ASSERT_TRUE(frameUntil([&] { return h->budgetId == "local"; }));
    saveBudget(*h);
    // Snapshots of the device budget's files, which the late reply must leave byte for byte.
    std::string data = readFile(h.budgetDir("local") + "/data.json");
    std::string journal = readFile(h.budgetDir("local") + "/journal.json");
    h->toasts.clear();

    service.control("release");
    // Waits until the late reply has been applied.
    ASSERT_TRUE(frameUntil([&] { return h->request.replyKind == akProfile; }));
    // Extra frames give any delayed save or toast a chance to show up.
    h.frames(5);
    // The reply still counts as accepted and ends the request, but it writes nothing into the
    // budget now open.
    EXPECT_TRUE(h->request.replyOk);
    EXPECT_FALSE(h->request.pending);
    EXPECT_EQ(readFile(h.budgetDir("local") + "/data.json"), data);
    EXPECT_EQ(readFile(h.budgetDir("local") + "/journal.json"), journal);
    EXPECT_NE(h->store->budget->user.first_name, "Zed");
    EXPECT_FALSE(isSignedIn(*h));
    EXPECT_TRUE(h->toasts.empty());
}

TEST_F(AccountReplies, AReplyLeavesARequestQueuedAfterItPending)
{
    start();
    // A page queued a call in the frame an older reply arrives.
    queueAccountRequest(*h, akProfile, {.first_name = "Zed"});
    // An older accepted reply for another kind, applied in the same frame the new request was
    // queued.
    NetReply old;
    old.category = rcAccount;
    old.kind = akResendVerification;
    old.budgetId = h->budgetId;
    old.result.ok = true;
    old.result.status = 200;
    old.result.reply = Json::object();
    applyAccountReply(*h, old);
    // The newer request stays pending with its own kind, while replyKind records the older reply.
    EXPECT_TRUE(h->request.pending);
    EXPECT_EQ(h->request.kind, akProfile);
    EXPECT_EQ(h->request.replyKind, akResendVerification);
}

}  // namespace
}  // namespace qm
