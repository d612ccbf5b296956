// Building the state, opening and saving the budget, damaged budgets,
// toasts, theme application and the account texts.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <exception>
#include <filesystem>
#include <new>
#include <unistd.h>

#include "app/account_state.h"
#include "app/app_harness.h"
#include "app/budget_io.h"
#include "app/navigation.h"
#include "app/paths.h"
#include "app/theme_apply.h"
#include "app/toasts.h"
#include "core/allocation_faults.h"
#include "core/files.h"
#include "core/json.h"
#include "model/journal.h"
#include "model/store.h"
#include "model/transaction_edits.h"
#include "ui/theme.h"

namespace qm {
namespace {

using testing::AppHarness;
using testing::writeText;

// A second start over the same folder shows that the welcome page appears only on the first run.
TEST(AppStateCreation, FirstStartOpensLocalAndShowsWelcomeThenCalendar)
{
    AppHarness h;
    AppState& s = h.start();
    EXPECT_EQ(s.budgetId, "local");
    EXPECT_EQ(s.page, pageWelcome);
    EXPECT_TRUE(isRegularFile(h.budgetDir("local") + "/data.json"));
    EXPECT_TRUE(isRegularFile(h.budgetDir("local") + "/journal.json"));
    EXPECT_EQ(s.tourStep, -1);
    EXPECT_EQ(s.settings.lastBudget, "local");
    EXPECT_FALSE(s.store->budget->accounts.empty());  // seeded
    // Dropping the state and starting again reads the files the first state wrote.
    h.state.reset();
    AppState& again = h.start();
    EXPECT_EQ(again.page, pageCalendar);
}

TEST(AppStateCreation, SignedInUserOpensTheirBudgetOnCalendar)
{
    AppHarness h;
    // A session file on disk counts as signed in: the budget folder is named by the user id, and
    // no local folder is made.
    writeText(h.configDir() + "/session.json", R"({"email":"a@b.c","token":"t","user_id":42})");
    AppState& s = h.start();
    EXPECT_EQ(s.budgetId, "42");
    EXPECT_EQ(s.page, pageCalendar);
    EXPECT_EQ(s.syncState, syncIdle);
    EXPECT_TRUE(isRegularFile(h.budgetDir("42") + "/data.json"));
    EXPECT_FALSE(isRegularFile(h.budgetDir("local") + "/data.json"));
}

TEST(AppStateCreation, ViewSettingIsCaseSensitive)
{
    // Only the exact lower-case words pick a view; a different case or an empty value gives the
    // month view.
    for (auto [text, view] : {std::pair{"day", viewDay}, {"week", viewWeek}, {"Week", viewMonth}, {"", viewMonth}}) {
        AppHarness h;
        writeText(h.configDir() + "/settings.json", std::string(R"({"view":")") + text + "\"}");
        EXPECT_EQ(h.start().view, view) << text;
    }
}

// Captures a file's bytes and modification time, so a test can tell a rewrite even when it writes
// the same bytes.
struct FileStamp {
    std::string bytes;
    timespec mtime{};
};

FileStamp stamp(const std::string& path)
{
    FileStamp f;
    f.bytes = readFile(path);
    struct stat st { };
    stat(path.c_str(), &st);
    f.mtime = st.st_mtim;
    return f;
}

// Inode numbers are kept as well, so replacing a file by rename, even with the same bytes, counts
// as a change.
struct Stamps {
    FileStamp data, journal;
    ino_t dataInode = 0, journalInode = 0;
};

Stamps stampsOf(const std::string& folder)
{
    Stamps st;
    st.data = stamp(folder + "/data.json");
    st.journal = stamp(folder + "/journal.json");
    struct stat info { };
    stat((folder + "/data.json").c_str(), &info);
    st.dataInode = info.st_ino;
    stat((folder + "/journal.json").c_str(), &info);
    st.journalInode = info.st_ino;
    return st;
}

void expectUnchanged(const Stamps& a, const Stamps& b, const char* name)
{
    EXPECT_EQ(a.data.bytes, b.data.bytes) << name;
    EXPECT_EQ(a.journal.bytes, b.journal.bytes) << name;
    EXPECT_EQ(a.data.mtime.tv_sec, b.data.mtime.tv_sec) << name;
    EXPECT_EQ(a.data.mtime.tv_nsec, b.data.mtime.tv_nsec) << name;
    EXPECT_EQ(a.journal.mtime.tv_nsec, b.journal.mtime.tv_nsec) << name;
    EXPECT_EQ(a.dataInode, b.dataInode) << name;
    EXPECT_EQ(a.journalInode, b.journalInode) << name;
}

// A refused budget shows one box that names the file and what to do, and
// nothing else: no save toast at start or later, and no write.
TEST(DamagedBudget, OneMessageNamingTheFileNoToastNoWrite)
{
    // Each case names the file the message must point to, and which of the two message forms it
    // must use.
    struct Case {
        const char* name;
        const char* data;  // nullptr: a folder in its place
        std::string journal;
        const char* file;
        const char* says;
    };
    // Both texts are compared by pointer further down, so each case uses one of these two
    // pointers, not a copy of the text.
    const char* damaged = " is damaged: ";
    const char* newer = "This budget was written by a newer version of Quenmark (";
    const Case cases[] = {
        {"empty data", "", "[]", "data.json", damaged},
        {"truncated data", "{", "[]", "data.json", damaged},
        {"seq out of range", R"({"accounts":[],"meta":{"next_seq":1099511627776}})", "[]", "data.json", damaged},
        {"truncated journal", R"({"accounts":[]})", "[", "journal.json", damaged},
        {"a folder for data", nullptr, "[]", "data.json", damaged},
        {"an object amount", R"({"transactions":[{"id":3,"amount":{"value":3100,"currency":"EUR"}}]})", "[]",
            "data.json", newer},
        {"an unknown op", "{}", R"([{"seq":1,"op":"archive","entity":"goal","id":2,"data":null,"at":1}])",
            "journal.json", newer},
        {"an unknown entity", "{}", R"([{"seq":1,"op":"create","entity":"goal","id":2,"data":{},"at":1}])",
            "journal.json", newer},
    };
    for (const Case& c : cases) {
        AppHarness h;
        std::string folder = h.budgetDir("local");
        // A folder with the file's name makes reading data.json fail without any damaged bytes.
        if (c.data)
            writeText(folder + "/data.json", c.data);
        else
            std::filesystem::create_directories(folder + "/data.json");
        writeText(folder + "/journal.json", c.journal);
        const std::string other = std::string(c.file) == "data.json" ? "/journal.json" : "/data.json";
        // A folder has no bytes to stamp, so that case gets an empty stamp and is checked by the
        // folder staying empty.
        FileStamp file = c.data ? stamp(folder + "/" + c.file) : FileStamp{};
        // The pause lets any rewrite during start get a later modification time than the stamp.
        usleep(20000);
        AppState& s = h.start();
        EXPECT_TRUE(s.message.window->open) << c.name;
        const std::string& text = s.message.text;
        EXPECT_NE(text.find(c.says), std::string::npos) << c.name << ": " << text;
        // Data the program cannot read yet asks for an update; damaged data names the folder and
        // tells how to recover.
        if (c.says == newer) {
            EXPECT_NE(text.find(newer + std::string(c.file) + ": "), std::string::npos) << text;
            EXPECT_NE(text.find("). Update Quenmark to open it; its files were left unchanged."), std::string::npos)
                << text;
        } else {
            EXPECT_NE(text.find(std::string(c.file) + " in " + folder + damaged), std::string::npos) << text;
            EXPECT_NE(text.find("move the folder aside"), std::string::npos) << text;
            EXPECT_NE(text.find("put back a copy of " + std::string(c.file)), std::string::npos) << text;
        }
        EXPECT_NE(text.find("not saved"), std::string::npos) << c.name;
        // An empty store folder is the refused budget's mark: with no folder there is nowhere to
        // save to.
        EXPECT_EQ(s.store->folder, "");
        // Saving twice checks that later saves stay silent too, not only the first.
        for (int i = 0; i < 2; ++i)
            saveBudget(s);
        EXPECT_TRUE(s.toasts.empty()) << c.name << ": " << s.toasts.front().text;
        // trySaveBudget gives nullopt here, the same as a successful save, while the files stay
        // untouched.
        EXPECT_EQ(trySaveBudget(s), std::nullopt) << c.name;
        if (c.data) {
            FileStamp after = stamp(folder + "/" + c.file);
            EXPECT_EQ(after.bytes, file.bytes) << c.name;
            EXPECT_EQ(after.mtime.tv_nsec, file.mtime.tv_nsec) << c.name;
        } else {
            EXPECT_TRUE(std::filesystem::is_empty(folder + "/data.json"));
        }
        // The journal must keep its exact bytes in every case, including cases where it was the
        // file refused.
        EXPECT_EQ(readFile(folder + "/journal.json"), c.journal) << c.name;
    }
}

// Memory that runs out while the budget is read (at a start, beside the
// splash, or at a sign-in) refuses it as a damaged one is: a box that says
// so, a stand-in never written, the files as they were, and the program on.
TEST(DamagedBudget, NoMemoryToReadItLeavesItsFilesAndTheProgramOn)
{
    AppHarness h;
    AppState& s = h.start();
    const std::string folder = h.budgetDir("local");
    const Stamps before = stampsOf(folder);
    BudgetRead read;
    // A read that failed with bad_alloc is handed straight to installBudget, without reading
    // through the allocator.
    read.failure = std::make_exception_ptr(std::bad_alloc());
    installBudget(s, "local", std::move(read));
    EXPECT_TRUE(s.message.window->open);
    EXPECT_EQ(s.message.text,
        "There was not enough memory to open the budget in " + folder
            + ". Its files were left unchanged. Changes made now are not saved. Close other programs, then start "
              "Quenmark again to open it.");
    EXPECT_EQ(s.store->folder, "");
    // A real change marks the store dirty, so the refused save below cannot pass off as merely
    // having nothing to write.
    appendOp(*s.store, opUpdate, entPrefs, 0, Json::object());
    markDirty(*s.store);
    // The reason the save returns is the memory message, starting in lower case.
    EXPECT_EQ(trySaveBudget(s), "there was not enough memory to open it");
    expectUnchanged(before, stampsOf(folder), "refused for want of memory");
}

// A text longer than the memory left in data.json: the quick reader's
// stack, which holds the text while it is read, cannot grow. The budget is
// refused as when any other allocation fails: the box, the files as they
// were, the program on. The C library's realloc is refused as operator new
// is, with the null a machine short of memory gives.
TEST(DamagedBudget, ALongTextWithoutMemoryToReadItLeavesItsFiles)
{
    AppHarness h;
    AppState& s = h.start();
    const std::string folder = h.budgetDir("local");
    // 8 MiB of one letter, saved as one description, so reading it back needs one allocation at
    // least this large.
    constexpr size_t kLongText = size_t(8) << 20;
    Transaction t;
    t.start_date = {2025, 3, 12};
    t.amount = -4.5;
    t.description = std::string(kLongText, 'd');
    t.account = s.store->budget->accounts.front().name;
    ASSERT_TRUE(addTransaction(*s.store, t).ok);
    ASSERT_EQ(trySaveBudget(s), std::nullopt);
    // The saved file must be larger than the text, which shows the text really went to disk.
    ASSERT_GT(readFile(folder + "/data.json").size(), kLongText);
    const Stamps before = stampsOf(folder);
    // Cleared so the check below sees only the message this open produces.
    s.message.text.clear();
    // Only allocations of at least half the text are refused, so the small allocations around the
    // read still succeed and only the large one fails.
    test::failAllocations({.atLeast = kLongText / 2});
    openBudget(s, "local");
    test::stopFailingAllocations();
    // Proves the fault really fired; otherwise the open could pass without testing the refusal.
    EXPECT_GT(test::refusedAllocations(), 0u);
    EXPECT_TRUE(s.message.window->open);
    // rfind at position 0 checks that the message starts with this text; the rest of the message
    // is not compared.
    EXPECT_EQ(s.message.text.rfind("There was not enough memory to open the budget in " + folder, 0), 0u)
        << s.message.text;
    EXPECT_EQ(s.store->folder, "");
    saveBudget(s);
    expectUnchanged(before, stampsOf(folder), "a long text");
}

// Opening and closing an unchanged budget wrote both files every time.
TEST(BudgetIo, AnUnchangedBudgetIsNeverRewritten)
{
    AppHarness h;
    h.start();  // a new budget: its seeded files are written
    const std::string folder = h.budgetDir("local");
    Stamps first = stampsOf(folder);
    // Dropping the state and starting again reopens the budget exactly as the next program start
    // would.
    h.state.reset();
    // The pause makes a rewrite show as a changed modification time, even when it writes the same
    // bytes.
    usleep(20000);
    AppState& s = h.start();
    // This save stands for closing the program.
    EXPECT_EQ(trySaveBudget(s), std::nullopt);  // the close
    expectUnchanged(first, stampsOf(folder), "start and close");
    // After one recorded change the same save does write the journal, so the test cannot pass just
    // because saving was broken.
    appendOp(*s.store, opUpdate, entPrefs, 0, Json::object());
    EXPECT_EQ(trySaveBudget(s), std::nullopt);
    EXPECT_NE(stamp(folder + "/journal.json").bytes, first.journal.bytes);
}

TEST(BudgetIo, UnwritableFolderToastsOncePerSave)
{
    AppHarness h;
    AppState& s = h.start();
    s.toasts.clear();
    // A file where the budget folder should be: every write fails, even as root.
    std::string blocker = h.dir / "blocker";
    writeText(blocker, "x");
    // The folder sits below a regular file, so making it fails whoever runs the test.
    s.store->folder = blocker + "/budget";
    for (int i = 1; i <= 3; ++i) {
        markDirty(*s.store);
        saveBudget(s);
        // Each dirty save that fails adds exactly one error toast, one per attempt.
        ASSERT_EQ(s.toasts.size(), size_t(i));
        EXPECT_EQ(s.toasts.back().kind, toastError);
        EXPECT_EQ(s.toasts.back().text.rfind("Could not save the budget: ", 0), 0u);
        // Error toasts last six seconds on the toast clock.
        EXPECT_DOUBLE_EQ(s.toasts.back().expiry - toastClock(), 6.0);
    }
}

// Showing another month first shows that opening a budget again moves the view back to today.
TEST(BudgetIo, OpeningTwiceKeepsOneStoreAndSelectsToday)
{
    AppHarness h;
    AppState& s = h.start();
    showMonth(s, 2001, 2);
    openBudget(s, "local");
    openBudget(s, "local");
    // Opening the same budget again replaces the store instead of keeping an extra reference to
    // it.
    EXPECT_EQ(s.store.use_count(), 1);
    EXPECT_TRUE(sameDate(s.selectedDate, s.todayDate));
    EXPECT_EQ(s.shownMonth, (YearMonth{s.todayDate.year, s.todayDate.month}));
    EXPECT_EQ(loadSettings().lastBudget, "local");
}

TEST(Toasts, KeptNewestLastWithTheirLifetimes)
{
    AppHarness h;
    AppState& s = h.start();
    s.toasts.clear();
    showSuccess(s, "a");
    showSuccess(s, "b");
    showError(s, "c");
    showToast(s, "d", toastInfo, 2.5);
    ASSERT_EQ(s.toasts.size(), 4u);
    EXPECT_EQ(s.toasts[0].text, "a");
    EXPECT_EQ(s.toasts[3].text, "d");
    // Success toasts last four seconds and error toasts six; showToast takes the lifetime it is
    // given.
    EXPECT_DOUBLE_EQ(s.toasts[0].expiry, toastClock() + 4);
    EXPECT_DOUBLE_EQ(s.toasts[2].expiry, toastClock() + 6);
    EXPECT_DOUBLE_EQ(s.toasts[3].expiry, toastClock() + 2.5);
}

TEST(Theme, ModesForceAndTheDesktopQuery)
{
    struct Case {
        int32_t mode;  // as the settings file holds it, numbers no mode has included
        bool desktop;
        bool dark;
    };
    // Per the cases, mode 0 is light and mode 1 dark whatever the desktop says, mode 2 follows the
    // desktop, 7 gives dark with a dark desktop and -1 gives light with a dark desktop.
    const Case cases[] = {
        {0, true, false}, {1, false, true}, {2, true, true}, {2, false, false}, {7, true, true}, {-1, true, false}};
    for (const Case& c : cases) {
        AppHarness h;
        AppState& s = h.start();
        h.desktopDark = c.desktop;
        settingsFromJson(parseJson("{\"themeMode\": " + std::to_string(c.mode) + "}"), s.settings);
        // Starting from the opposite value makes a call that changes nothing fail the check.
        s.settings.darkTheme = !c.dark;
        applyTheme(s, false);
        EXPECT_EQ(s.settings.darkTheme, c.dark) << c.mode;
        EXPECT_EQ(s.ui->theme.dark, c.dark) << c.mode;
        // The fake window's dark flag shows that the result also reached the platform window.
        EXPECT_EQ(h.fake->dark, c.dark) << c.mode;
    }
}

TEST(Theme, UnchangedResultDoesNothingUnlessForced)
{
    AppHarness h;
    AppState& s = h.start();
    s.settings.themeMode = themeSystem;
    h.desktopDark = true;
    applyTheme(s, false);
    // The query count is read after the first apply, so only the second apply's query is counted.
    int queries = h.desktopQueries;
    s.redrawRequested = false;
    // The marker name survives only if the unchanged result leaves the theme alone; a forced apply
    // must overwrite it.
    s.ui->theme.name = "marked";
    applyTheme(s, false);
    EXPECT_EQ(h.desktopQueries, queries + 1);  // each check still asks
    EXPECT_FALSE(s.redrawRequested);
    EXPECT_EQ(s.ui->theme.name, "marked");
    applyTheme(s, true);
    EXPECT_TRUE(s.redrawRequested);
    EXPECT_NE(s.ui->theme.name, "marked");
}

TEST(Theme, ProfilePreferenceIsExact)
{
    // The profile preference must match exactly; a capital letter or any other word leaves the
    // mode on following the system.
    for (auto [pref, mode] :
        {std::pair{"dark", themeDark}, {"light", themeLight}, {"Dark", themeSystem}, {"system", themeSystem}}) {
        AppHarness h;
        AppState& s = h.start();
        s.store->budget->user.theme_preference = pref;
        applyProfileTheme(s);
        EXPECT_EQ(s.settings.themeMode, mode) << pref;
    }
}

TEST(Theme, HungDesktopQueryGivesUpAsNotDark)
{
    testing::TempDir bin;
    // A gsettings on PATH that sleeps twenty seconds stands for a desktop query that hangs.
    writeText(bin / "gsettings", "#!/bin/sh\nsleep 20\n");
    chmod((bin / "gsettings").c_str(), 0755);
    testing::ScopedEnv env;
    env.set("PATH", bin.path() + ":/usr/bin:/bin").set("GTK_THEME", std::nullopt);
    timespec a{}, b{};
    clock_gettime(CLOCK_MONOTONIC, &a);
    EXPECT_FALSE(desktopPrefersDark());
    clock_gettime(CLOCK_MONOTONIC, &b);
    // Returning within five seconds shows the query is given up rather than awaited.
    EXPECT_LT(b.tv_sec - a.tv_sec, 5);
    // The same fake with an answer shows that the probe does read gsettings' output.
    writeText(bin / "gsettings", "#!/bin/sh\necho \"'prefer-dark'\"\n");
    EXPECT_TRUE(desktopPrefersDark());
}

// The texts name the server the budget syncs with: the built-in one, or the
// one QUENMRK_SERVER moved it to, without the user part its address holds.
TEST(AccountState, SyncTexts)
{
    AppHarness h;
    AppState& s = h.start();
    struct Case {
        SyncState state;
        bool unsent;
        std::string error;
        std::string text;
    };
    const std::pair<std::optional<std::string>, std::string> servers[] = {
        {std::nullopt, std::string(serviceLabel)}, {"https://ann:pw@127.0.0.1:8443/", "127.0.0.1:8443"}};
    for (const auto& [server, host] : servers) {
        SCOPED_TRACE(host);
        // Set on the harness's environment, so the change is undone when the harness goes.
        h.env.set("QUENMRK_SERVER", server);
        const Case cases[] = {
            {syncLocalOnly, false, "",
                "The budget is kept on this device only. Sign in to keep it on " + host
                    + " and on your other devices."},
            {syncIdle, true, "", "Changes made here are sent when there is a connection. Click to sync now."},
            {syncIdle, false, "", "Up to date with " + host + ". Click to sync now."},
            {syncBusy, false, "", "Talking to " + host + "\xE2\x80\xA6"},
            {syncOffline, false, "",
                "No connection: the budget works on this device and syncs when the connection is back."},
            {syncFailed, false, "timeout", "The last sync failed: timeout. Click to try again."},
            {syncFailed, false, "", "The last sync failed: . Click to try again."},
            {syncUnverified, false, "", "Verify your email address (see Account) to sync with " + host + "."},
        };
        for (const Case& c : cases) {
            s.syncState = c.state;
            s.hasUnsentChanges = c.unsent;
            s.lastSyncError = c.error;
            EXPECT_EQ(syncStatusText(s), c.text);
            // A sign-out waiting for the sync says so, whatever the sync's state.
            s.signingOut = true;
            EXPECT_EQ(syncStatusText(s),
                "Logging out once " + host + " has answered the sync under way: what it took is never sent twice.");
            s.signingOut = false;
        }
    }
}

TEST(AccountState, WelcomeFocusAndPreviousPage)
{
    AppHarness h;
    AppState& s = h.start();
    struct Case {
        WelcomeMode mode;
        std::string email;
        WelcomeField focus;
    };
    // With an email already filled in, sign-in focuses the password; without one, it focuses the
    // email field.
    for (const Case& c : {Case{welcomeSignIn, "me@x.y", welcomeFieldPassword},
             Case{welcomeSignIn, "", welcomeFieldEmail}, Case{welcomeSignUp, "", welcomeFieldFirstName},
             Case{welcomeReset, "", welcomeFieldEmail}, Case{welcomeCode, "", welcomeFieldCode},
             Case{welcomeStart, "", welcomeFieldNone}, Case{welcomeVerify, "", welcomeFieldNone}}) {
        // The email is kept across every mode switch, while the password is cleared each time.
        welcomeForm(s).email = c.email;
        welcomeForm(s).password = "secret";
        setWelcomeMode(s, c.mode, true);
        EXPECT_EQ(welcomeForm(s).focusRequest, c.focus) << c.mode;
        EXPECT_EQ(welcomeForm(s).email, c.email);
        EXPECT_EQ(welcomeForm(s).password, "");
    }
    s.previousPage = pageSearch;
    showPage(s, pageHelp);
    // Help is not kept as the previous page: the page before it stays, so leaving the welcome page
    // goes back to search.
    openWelcomePage(s, welcomeSignIn);
    EXPECT_EQ(s.previousPage, pageSearch);
    EXPECT_EQ(s.page, pageWelcome);
    showPage(s, pageCalendar);
    openWelcomePage(s, welcomeSignIn);
    EXPECT_EQ(s.previousPage, pageCalendar);
    // Opening the welcome page resets the frame count for the new page.
    EXPECT_EQ(s.framesOnPage, 0);
}

TEST(AccountState, RequestSlotHoldsTheLastRequest)
{
    AppHarness h;
    AppState& s = h.start();
    // The request slot holds one request: a second queued request replaces the first, fields
    // included.
    queueAccountRequest(s, akLogin, {.email = "a"});
    queueAccountRequest(s, akSignup, {.email = "b"});
    EXPECT_TRUE(s.request.pending);
    EXPECT_EQ(s.request.kind, akSignup);
    EXPECT_TRUE(s.request.fields == AccountFields{.email = "b"});
}

TEST(AccountState, OwnerLabelAndInitials)
{
    struct Case {
        std::string first, last, email;
        std::string label, initials;
    };
    // Names are trimmed and joined by a space; blank names fall back to the session email, then to
    // the local label, and initials take the first code point of each part, upper-cased where the
    // letter is ASCII.
    const Case cases[] = {
        {"alpha", "beta", "", "alpha beta", "AB"},
        {"alpha", "", "", "alpha", "A"},
        {"  ", "", "me@x.y", "me@x.y", "M"},
        {"  ", "", "", "Local budget", "Q"},
        {" \xC3\xA9mile ", "zola", "", "\xC3\xA9mile zola", "\xC3\xA9Z"},
        {"", "beta", "", "beta", "B"},
    };
    for (const Case& c : cases) {
        AppHarness h;
        AppState& s = h.start();
        s.store->budget->user.first_name = c.first;
        s.store->budget->user.last_name = c.last;
        s.session.email = c.email;
        EXPECT_EQ(budgetOwnerLabel(s), c.label);
        EXPECT_EQ(userInitials(s), c.initials);
    }
}

}  // namespace
}  // namespace qm
