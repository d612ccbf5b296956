// The updater: how a copy knows its kind, where a package goes, how a file
// is replaced, and the whole round (check, download, verify, install) with
// the real worker and curl against the test service, which signs its
// manifests with the build's test key. Faults must leave the installed
// program byte for byte as it was and no download behind.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>

#include "core/base64.h"
#include "core/files.h"
#include "core/thread_start_faults.h"
#include "net/net_harness.h"
#include "net/updater.h"
#include "net/updater_internal.h"
#include "pages/updates/update_dialog.h"

namespace qm {
namespace {

using testing::fileMode;
using testing::ScopedEnv;
using testing::TempDir;
using testing::writeText;

// Collects the entry names of one folder without recursing and sorts them, so the tests can
// compare against a fixed vector whatever order the directory gives. A missing folder makes
// std::filesystem::directory_iterator throw. The tests use it to prove that no temporary or
// private download folder is left behind.
std::vector<std::string> listFolder(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Each case gives a program path, an AppImage path and whether the system is Debian-like. A
// nonempty AppImage path wins even over /usr/bin on Debian. Otherwise /usr/bin with Debian gives
// deb, and /usr/lib without it gives rpm. A bin/quenmrk path anywhere else counts as tar.
// "/usrx/bin" is tar, so /usr is matched as a whole folder and not as a string prefix. The file
// name must equal quenmrk exactly, case included. An empty path gives none.
TEST(Updater, InstallKindFromPathAppImageAndDistribution)
{
    struct Case {
        const char* path;
        const char* appImage;
        bool debian;
        InstallKind kind;
    };
    const Case cases[] = {
        {"/usr/bin/quenmrk", "/home/ann/Quenmark.AppImage", true, ikAppImage},
        {"/home/ann/bin/quenmrk", "/home/ann/Q.AppImage", false, ikAppImage},
        {"/usr/bin/quenmrk", "", true, ikDeb},
        {"/usr/lib/quenmark/quenmrk", "", false, ikRpm},
        {"/home/ann/quenmark-1.1.0/bin/quenmrk", "", true, ikTar},
        {"/home/ann/bin/quenmrk-old", "", true, ikNone},
        {"/home/ann/bin/Quenmrk", "", true, ikNone},
        {"/opt/quenmrk/run", "", true, ikNone},
        {"/usrx/bin/quenmrk", "", true, ikTar},
        {"", "", true, ikNone},
    };
    for (const Case& c : cases)
        EXPECT_EQ(installKindFor(c.path, c.appImage, c.debian), c.kind) << c.path << " " << c.appImage;
}

TEST(Updater, DownloadFolderByKind)
{
    ScopedEnv env;
    // TMPDIR is unset and TEMP is empty, so the temporary folder falls to TMP. An empty value is
    // skipped like an unset one. TEMPDIR is only reached once TMP is removed, and "/tmp" is used
    // when all four are gone.
    env.set("TMPDIR", std::nullopt).set("TEMP", "").set("TMP", "/var/tmp/t").set("TEMPDIR", "/never");
    struct Case {
        InstallKind kind;
        const char* downloads;
        const char* folder;
    };
    // tar downloads next to the program (its bin folder) and AppImage next to the AppImage file.
    // deb goes to the downloads folder, and rpm goes to the temporary folder when no downloads
    // folder is known. none goes to the temporary folder even when a downloads folder is known.
    const Case cases[] = {
        {ikTar, "/home/ann/Downloads", "/home/ann/quenmark/bin"},
        {ikAppImage, "/home/ann/Downloads", "/home/ann/apps"},
        {ikDeb, "/home/ann/Downloads", "/home/ann/Downloads"},
        {ikRpm, "", "/var/tmp/t"},
        {ikNone, "/home/ann/Downloads", "/var/tmp/t"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(downloadFolderFor(c.kind, "/home/ann/quenmark/bin/quenmrk", "/home/ann/apps/Q.AppImage", c.downloads),
            c.folder)
            << int(c.kind);
    env.set("TMP", std::nullopt);
    EXPECT_EQ(temporaryFolder(), "/never");
    env.set("TEMPDIR", std::nullopt);
    EXPECT_EQ(temporaryFolder(), "/tmp");
}

TEST(Updater, DownloadSizeText)
{
    // Below 1048576 bytes the size is rounded to whole KB with a floor of 1, so 0 and 1 both give
    // "1 KB". 1535/1024 ≈ 1.499 rounds to 1 and 1536/1024 = 1.5 rounds to 2. 1048575 still prints
    // "1024 KB", because only a full 1048576 switches to MB with one decimal. 1572864 = 1.5 ×
    // 1048576.
    const std::pair<int64_t, const char*> cases[] = {{0, "1 KB"}, {1, "1 KB"}, {100, "1 KB"}, {1536, "2 KB"},
        {1535, "1 KB"}, {1048575, "1024 KB"}, {1048576, "1.0 MB"}, {1572864, "1.5 MB"}, {209715200, "200.0 MB"}};
    for (const auto& [bytes, text] : cases)
        EXPECT_EQ(formatDownloadSize(bytes), text) << bytes;
    // A user's decimal comma changes none of them.
    testing::GermanNumbers german;
    // An empty failure means the decimal-comma locale really took effect. Otherwise the second
    // loop would prove nothing, so the test stops here.
    ASSERT_EQ(german.failure(), "");
    for (const auto& [bytes, text] : cases)
        EXPECT_EQ(formatDownloadSize(bytes), text) << bytes << " under de_DE.UTF-8";
}

TEST(Updater, PrivateDownloadFolderAndItsRemoval)
{
    TempDir dir;
    // makeDownloadPath creates a private folder inside the given folder and returns the package
    // path inside that folder. The private folder is named with the ".quenmrk-update-" prefix and
    // has mode 0700.
    std::string path = makeDownloadPath(dir.path(), "quenmark-1.2.0.tar.gz");
    std::string folder = std::filesystem::path(path).parent_path().string();
    EXPECT_EQ(std::filesystem::path(folder).parent_path().string(), dir.path());
    EXPECT_TRUE(std::filesystem::path(folder).filename().string().starts_with(".quenmrk-update-"));
    EXPECT_EQ(fileMode(folder), 0700u);
    EXPECT_EQ(std::filesystem::path(path).filename(), "quenmark-1.2.0.tar.gz");
    writeText(path, "bytes");
    // removeDownload takes away both the file and its private folder, which leaves the outer
    // folder empty.
    removeDownload(path);
    EXPECT_TRUE(listFolder(dir.path()).empty());
    // A name the manifest rules refuse makes no folder at all.
    EXPECT_THROW(makeDownloadPath(dir.path(), "../x"), IOError);
    EXPECT_THROW(makeDownloadPath(dir / "missing", "x.tar.gz"), IOError);
    // Neither refused call, the bad name nor the missing parent, may leave a folder behind.
    EXPECT_TRUE(listFolder(dir.path()).empty());
}

TEST(Updater, ReplaceFileAtomically)
{
    TempDir dir;
    std::string program = dir / "quenmrk";
    writeText(program, "old");
    ::chmod(program.c_str(), 0700);
    // A read-only ".new" leftover sits beside the program. The replacement must still succeed and
    // must not leave it there.
    writeText(program + ".new", "a leftover");
    ::chmod((program + ".new").c_str(), 0444);
    // The length constructor keeps the embedded NUL. Built from a plain C string, the content
    // would stop after "new".
    replaceFileAtomically(program, std::string("new\0bytes", 9));
    EXPECT_EQ(readFile(program), std::string("new\0bytes", 9));
    // The new file gets 0755 whatever the old program's mode (0700 here) was.
    EXPECT_EQ(fileMode(program), 0755u);
    EXPECT_EQ(listFolder(dir.path()), std::vector<std::string>{"quenmrk"});
    EXPECT_THROW(replaceFileAtomically(dir / "no/such/quenmrk", "x"), IOError);
}

TEST(Updater, InstallFailuresLeaveTheProgram)
{
    TempDir dir;
    std::string program = dir / "quenmrk";
    writeText(program, "old program");
    UpdaterJob job;
    job.programPath = program;
    job.version = "1.2.0";
    job.kind = ikTar;
    // Bytes that are not gzip make a tar install fail with a message that names the cause and
    // points to manual download.
    InstallOutcome bad = installPackage(job, "not gzip at all");
    EXPECT_FALSE(bad.ok);
    EXPECT_TRUE(bad.message.starts_with("The update could not be put in place: ")) << bad.message;
    EXPECT_TRUE(bad.message.ends_with(". Download it from https://quenmark.example/download instead.")) << bad.message;
    job.kind = ikNone;
    EXPECT_EQ(installPackage(job, "x").message, "This copy of Quenmark can't update itself.");
    // Neither failure touched the program or left a file beside it.
    EXPECT_EQ(readFile(program), "old program");
    EXPECT_EQ(listFolder(dir.path()), std::vector<std::string>{"quenmrk"});

    job.kind = ikAppImage;
    // An AppImage install writes the downloaded bytes straight over the program, with no
    // unpacking.
    InstallOutcome good = installPackage(job, "appimage bytes");
    EXPECT_TRUE(good.ok);
    EXPECT_EQ(good.message, "Quenmark 1.2.0 is installed. It starts when you restart the app.");
    EXPECT_EQ(readFile(program), "appimage bytes");
}

// ---------------------------------------------------------------------------
// Against the test service.

class UpdaterRound : public test::NetTest {
protected:
    TempDir scratch;
    std::string program;
    // Filled by the fake xdg-open script below, which appends its first argument and a newline.
    std::string opened;  // what the recording opener was given, one line each

    UpdaterRound()
    {
        // Makes the build's test key the only default update key, so the test service's signed
        // manifests verify.
        setDefaultUpdateKeys(std::vector<std::string>{decodeBase64(QM_TEST_UPDATE_KEY).value_or("")});
        // A recording opener first on PATH: the program's opener tries xdg-open first.
        std::string bin = scratch / "opener";
        opened = scratch / "opened.txt";
        writeText(bin + "/xdg-open", "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + opened + "'\n");
        ::chmod((bin + "/xdg-open").c_str(), 0755);
        env.set("PATH", bin + ":" + std::getenv("PATH"));
        // Cleared so that a value from the outer environment cannot change the checks under test.
        env.set("QUENMRK_NO_UPDATE_CHECK", std::nullopt);
        // The bin/quenmrk layout makes this a program a tar package can replace.
        program = scratch / "app/bin/quenmrk";
        writeText(program, "#!/bin/sh\necho old\n");
    }
    // Puts the default keys back so later tests do not run with the test key.
    ~UpdaterRound() override { setDefaultUpdateKeys(std::nullopt); }

    UpdaterState& u() { return updaterState(*h); }

    // The kind and path are forced instead of derived from the test binary's own location.
    // termsDue is cleared so the terms page does not stand in the way.
    void begin(InstallKind kind)
    {
        start();
        h->termsDue = false;
        u().kind = kind;
        u().programPath = program;
    }

    // A release of `version` with one package; `extra` adds the fault flags.
    void offer(const std::string& version, const std::string& kind, const std::string& file, const std::string& bytes,
        Json extra = Json::object())
    {
        // One release with one package, its bytes base64-encoded for the service's control call.
        Json body = {{"key", QM_TEST_UPDATE_KEY_FILE}, {"version", version},
            {"files", Json::array({{{"file", file}, {"kind", kind}, {"data", encodeBase64(bytes)}}})}};
        // update overwrites existing keys, so an extra "files" replaces the default package list.
        if (extra.is_object())
            body.update(extra);
        service.control("update", body);
    }

    bool settled()
    {
        // Frames until the updater leaves both busy states. It returns false if frameUntil gives
        // up first.
        return frameUntil([this] { return u().status.state != updChecking && u().status.state != updDownloading; });
    }

    void check(bool automatic)
    {
        checkForUpdates(*h, automatic);
        // Fails the test when the check never settles.
        ASSERT_TRUE(settled());
    }

    // A tar.gz whose member "quenmark-1.2.0/bin/quenmrk" is a script that
    // writes its working folder into `marker`.
    std::string tarPackage(const std::string& marker)
    {
        std::string root = scratch / "pkg";
        // When the installed program is run, it records its working folder in the marker. This is
        // how the restart test sees that the program ran and where.
        writeText(root + "/quenmark-1.2.0/bin/quenmrk", "#!/bin/sh\npwd > '" + marker + "'\n");
        writeText(root + "/quenmark-1.2.0/README", "read me");
        std::string out = scratch / "pkg.tar.gz";
        // ustar format and single-quoted paths for the shell; the archive holds one top folder.
        std::string command = "tar --format=ustar -czf '" + out + "' -C '" + root + "' quenmark-1.2.0";
        EXPECT_EQ(std::system(command.c_str()), 0);
        return readFile(out);
    }
};

TEST_F(UpdaterRound, CheckOutcomes)
{
    begin(ikDeb);
    struct Case {
        const char* name;
        std::function<void()> setUp;
        bool automatic;
        UpdateState state;
        std::string message;  // a prefix
        bool found;
        bool dialog;
    };
    // Comma expressions inside the setUp lambdas run the release and then the second step in
    // order.
    auto release = [this](Json extra) { offer("1.2.0", "deb", "quenmark_1.2.0_amd64.deb", "deb bytes", extra); };
    auto fault = [this](Json rule) {
        // Fault rules aim at the manifest only, so the package path stays untouched.
        rule["path"] = "app/update.json";
        service.control("fault", rule);
    };
    // An automatic check stays silent (idle, no dialog) on a skipped version, on the same version
    // and on a failure. A manual check ignores the skip and always opens the dialog. A bad
    // signature or a manifest of another version still reports an update, but with no asset found.
    const Case cases[] = {
        {"newer, manual", [&] { release({}); }, false, updAvailable, "", true, true},
        {"newer, automatic", [&] { release({}); }, true, updAvailable, "", true, true},
        {"skipped, automatic", [&] { release({}), h->settings.skippedVersion = "1.2.0"; }, true, updIdle, "", true,
            false},
        {"skipped, manual", [&] { release({}), h->settings.skippedVersion = "1.2.0"; }, false, updAvailable, "", true,
            true},
        {"same version", [&] { offer("1.1.0", "deb", "q.deb", "x"); }, false, updUpToDate, "", false, true},
        {"same version, automatic", [&] { offer("1.1.0", "deb", "q.deb", "x"); }, true, updIdle, "", false, false},
        {"signature over other bytes",
            [&] {
                release({{"bad_signature", true}});
            },
            false, updAvailable, "", false, true},
        {"manifest of another version",
            [&] {
                release({{"manifest_version", "1.2.1"}});
            },
            false, updAvailable, "", false, true},
        {"500",
            [&] {
                release({}), fault({{"status", 500}, {"html", "<html>down</html>"}});
            },
            false, updFailed, service.host() + " answered 500.", false, true},
        {"500, automatic",
            [&] {
                release({}), fault({{"status", 500}, {"html", "x"}});
            },
            true, updIdle, "", false, false},
        {"not JSON",
            [&] {
                release({}), fault({{"notjson", "<html>captive portal</html>"}});
            },
            false, updFailed,
            "The answer that came back was not from " + service.host() + "'s update service. A firewall", false, true},
        {"an error member",
            [&] {
                release({}), fault({{"status", 200}, {"json", {{"error", "Updates are paused."}}}});
            },
            false, updFailed, "Updates are paused.", false, true},
        // The service was reached: its answer was too large, not missing.
        {"over its cap",
            [&] {
                // Padding by the full cap pushes the reply past kMaxApiReplyBytes.
                release({}), fault({{"pad", kMaxApiReplyBytes}});
            },
            false, updFailed, replyTooLargeMessage(kMaxApiReplyBytes), false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Sent before each setUp, together with the resets below, so no fault rule, skip or dialog
        // from an earlier case carries over.
        service.control("faults");
        h->settings.skippedVersion.clear();
        u().status = {};
        u().dialog->open = false;
        c.setUp();
        check(c.automatic);
        EXPECT_EQ(int(u().status.state), int(c.state));
        // message is a prefix, so an empty one matches any text.
        EXPECT_TRUE(u().status.message.starts_with(c.message)) << u().status.message;
        EXPECT_EQ(u().status.assetFound, c.found);
        EXPECT_EQ(u().dialog->open, c.dialog);
        // With no verified asset, the dialog's first button is the download page instead of an
        // install.
        if (c.state == updAvailable && !c.found) {
            EXPECT_EQ(updateDialogContent(*h).buttons.front(), "Download Page");
        }
    }
}

TEST_F(UpdaterRound, AStalledCheckGivesUpAfterFifteenSeconds)
{
    begin(ikDeb);
    offer("1.2.0", "deb", "q.deb", "x");
    service.control("fault", {{"path", "app/update.json"}, {"stall", true}});
    // settled() only returns once the updater gives up on the stalled request. After that, release
    // frees the service.
    checkForUpdates(*h, false);
    ASSERT_TRUE(settled());
    service.control("release");
    EXPECT_EQ(int(u().status.state), int(updFailed));
    EXPECT_TRUE(u().status.message.starts_with("Could not reach " + service.host() + ": ")) << u().status.message;
}

TEST_F(UpdaterRound, ManualCheckJoiningAnAutomaticOneShowsItsAnswer)
{
    begin(ikDeb);
    offer("1.2.0", "deb", "q.deb", "x");
    service.control("fault", {{"path", "app/update.json"}, {"stall", true}, {"status", 500}, {"html", "x"}});
    // A last check at 0 makes the automatic check due at once.
    h->settings.lastUpdateCheck = 0;
    autoCheckForUpdates(*h);
    // Waits until the service holds one stalled request, so the automatic check is in flight.
    ASSERT_TRUE(stalled(1));
    EXPECT_TRUE(u().status.automatic);
    EXPECT_FALSE(u().dialog->open);
    // A manual check joining the one in flight turns it manual and opens the dialog. The later
    // answer is then shown instead of dropped.
    checkForUpdates(*h, false);
    EXPECT_FALSE(u().status.automatic);
    EXPECT_TRUE(u().dialog->open);
    service.control("release");
    ASSERT_TRUE(settled());
    EXPECT_EQ(int(u().status.state), int(updFailed));
    EXPECT_EQ(updateDialogContent(*h).heading, "The update did not work");
}

// The updater's thread cannot start: the start's own check says nothing
// and leaves the next start to check, one asked for says why, and a
// download fails leaving no folder behind, the release still offered. Once
// the thread can start, the check goes out.
TEST_F(UpdaterRound, WithoutRoomForItsThreadACheckOrDownloadFailsAsOneThatReachedNothing)
{
    begin(ikDeb);
    offer("1.2.0", "deb", "q.deb", "x");
    // Starts at 0 so that the later equality proves the refused automatic check did not record a
    // check time.
    h->settings.lastUpdateCheck = 0;
    test::failThreadStarts(0);
    autoCheckForUpdates(*h);
    EXPECT_EQ(int(u().status.state), int(updIdle));
    EXPECT_FALSE(u().dialog->open);
    EXPECT_EQ(h->settings.lastUpdateCheck, 0);
    checkForUpdates(*h, false);
    EXPECT_EQ(int(u().status.state), int(updFailed));
    EXPECT_EQ(u().status.message, "Could not check for updates: not enough memory");
    EXPECT_TRUE(u().dialog->open);
    // The status is set by hand as if a check had found the package, so that startUpdateInstall
    // attempts a download that cannot start its thread.
    u().status.state = updAvailable;
    u().status.assetFound = true;
    u().status.asset.file = "q.deb";
    u().status.envelope.base = service.base();
    startUpdateInstall(*h);
    EXPECT_EQ(int(u().status.state), int(updFailed));
    EXPECT_EQ(u().status.message, "The download failed: not enough memory");
    // The refused download left no private folder in the download folder.
    EXPECT_TRUE(updateLeftoverNames(updateDownloadFolder(*h)).empty());
    // The automatic check, the manual check and the download each tried to start a thread.
    EXPECT_GE(test::refusedThreadStarts(), 3u);
    test::stopFailingThreadStarts();
    check(false);
    EXPECT_EQ(int(u().status.state), int(updAvailable));
    EXPECT_TRUE(u().status.assetFound);
}

TEST_F(UpdaterRound, TarInstallReplacesTheProgramAndRestartsIt)
{
    begin(ikTar);
    std::string marker = scratch / "marker.txt";
    offer("1.2.0", "tar", "quenmark-1.2.0-linux-x86_64.tar.gz", tarPackage(marker));
    check(false);
    ASSERT_EQ(int(u().status.state), int(updAvailable));
    startUpdateInstall(*h);
    // The download runs on the worker, so the state is still downloading straight after the call.
    EXPECT_EQ(int(u().status.state), int(updDownloading));
    EXPECT_EQ(updateDialogContent(*h).heading, "Downloading Quenmark 1.2.0");
    ASSERT_TRUE(settled());
    ASSERT_EQ(int(u().status.state), int(updInstalled)) << u().status.message;
    EXPECT_EQ(u().status.message, "Quenmark 1.2.0 is installed. It starts when you restart the app.");
    EXPECT_EQ(u().status.programToStart, program);
    EXPECT_EQ(updateDialogContent(*h).buttons, (std::vector<std::string>{"Restart Now", "Later"}));
    // The program now holds the archive's bin/quenmrk member, with mode 0755 and no leftover file
    // beside it.
    EXPECT_EQ(readFile(program), "#!/bin/sh\npwd > '" + marker + "'\n");
    EXPECT_EQ(fileMode(program), 0755u);
    EXPECT_EQ(listFolder(scratch / "app/bin"), std::vector<std::string>{"quenmrk"});

    // Not asked to restart: nothing starts.
    runPendingInstaller(*h);
    u().status.restartRequested = true;
    runPendingInstaller(*h);
    // The started program runs on its own, so frames go on until its marker is written.
    ASSERT_TRUE(frameUntil([&] { return std::filesystem::exists(marker) && !readFile(marker).empty(); }));
    // pwd adds the newline, and the folder shows the program started from its own bin folder.
    EXPECT_EQ(readFile(marker), scratch / "app/bin\n");

    // A new check forgets the program to start.
    check(false);
    EXPECT_EQ(u().status.programToStart, "");
    EXPECT_FALSE(u().status.restartRequested);
}

TEST_F(UpdaterRound, TheFileForThisMachineIsChosenByItsArch)
{
    begin(ikTar);
    struct Case {
        const char* arch;
        bool chosen;
    };
    // Only "x86", "x86_64" and "universal" are chosen. The match is exact and case-sensitive, and
    // an empty arch is refused.
    const Case cases[] = {{"x86", true}, {"x86_64", true}, {"universal", true}, {"arm64", false}, {"", false},
        {"X86", false}, {"x86_32", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arch);
        Json files = Json::array({{{"file", "q.tar.gz"}, {"kind", "tar"}, {"arch", c.arch},
            {"data", encodeBase64(tarPackage(scratch / "marker.txt"))}}});
        // The default package is replaced by the list carrying the arch field under test.
        offer("1.2.0", "tar", "q.tar.gz", "", {{"files", files}});
        check(false);
        ASSERT_EQ(int(u().status.state), int(updAvailable));
        EXPECT_EQ(u().status.assetFound, c.chosen);
        // When nothing is chosen, the asset's arch stays empty.
        EXPECT_EQ(u().status.asset.arch, c.chosen ? c.arch : "");
    }
}

TEST_F(UpdaterRound, TheOfferGivesItsSizeWithAPointUnderADecimalComma)
{
    begin(ikTar);
    testing::GermanNumbers german;
    ASSERT_EQ(german.failure(), "");
    // 1572864 bytes is 1.5 × 1048576, so the text must read "1.5 MB" with a point even under the
    // comma locale.
    offer("1.2.0", "tar", "q.tar.gz", std::string(1572864, 'x'));
    check(false);
    ASSERT_EQ(int(u().status.state), int(updAvailable));
    std::string said;
    for (const std::string& p : updateDialogContent(*h).paragraphs)
        said += p + "\n";
    EXPECT_NE(said.find("Install Update downloads it (1.5 MB)"), std::string::npos) << said;
}

TEST_F(UpdaterRound, PackageFaultsLeaveTheProgramAndNoDownload)
{
    begin(ikTar);
    std::string package = tarPackage(scratch / "marker.txt");
    const std::string file = "quenmark-1.2.0-linux-x86_64.tar.gz";
    const std::string checksum =
        "The download is not the file the release lists (its checksum differs), so it was "
        "not installed. Try again, or download the app from https://quenmark.example/download.";
    struct Case {
        const char* name;
        Json release;
        Json fault;
        std::string message;  // a prefix
    };
    // A size or hash in the listing that differs from the bytes gives the same checksum message. A
    // redirect to plain http is refused as a failed download.
    const Case cases[] = {
        {"404", Json::object(), {{"status", 404}, {"html", "<html>gone</html>"}}, "The download answered 404."},
        {"cut short", Json::object(), {{"cut", 100}}, "The download failed: "},
        {"wrong size", {{"wrong_size", true}}, Json::object(), checksum},
        {"wrong hash", {{"wrong_hash", true}}, Json::object(), checksum},
        {"redirected to http", Json::object(), {{"redirect", "http://127.0.0.1:9/" + file}}, "The download failed: "},
    };
    // Read once: the program must be byte for byte the same after every case.
    const std::string before = readFile(program);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        service.control("faults");
        offer("1.2.0", "tar", file, package, c.release);
        if (!c.fault.empty()) {
            Json rule = c.fault;
            // These faults hit the package URL, not the manifest.
            rule["path"] = "app/pkg/" + file;
            service.control("fault", rule);
        }
        u().status = {};
        check(false);
        ASSERT_EQ(int(u().status.state), int(updAvailable));
        startUpdateInstall(*h);
        ASSERT_TRUE(settled());
        EXPECT_EQ(int(u().status.state), int(updFailed));
        EXPECT_TRUE(u().status.message.starts_with(c.message)) << u().status.message;
        // Every failed download offers the download page and Close.
        EXPECT_EQ(updateDialogContent(*h).buttons, (std::vector<std::string>{"Download Page", "Close"}));
        EXPECT_EQ(readFile(program), before);
        EXPECT_EQ(listFolder(scratch / "app/bin"), std::vector<std::string>{"quenmrk"});
    }
}

TEST_F(UpdaterRound, PackageKindsGoToTheOpenerFromAPrivateFolder)
{
    // With kind deb, the download folder is this Downloads folder.
    std::string home = h.dir / "Downloads";
    std::filesystem::create_directories(home);
    begin(ikDeb);
    const std::string bytes = "the verified package";
    offer("1.2.0", "deb", "quenmark_1.2.0_amd64.deb", bytes);
    check(false);
    ASSERT_TRUE(u().status.assetFound);
    EXPECT_EQ(updateDialogContent(*h).paragraphs.back(),
        "Install Update downloads the package (1 KB) and opens it in your software installer.");
    startUpdateInstall(*h);
    ASSERT_TRUE(settled());
    ASSERT_EQ(int(u().status.state), int(updInstalled)) << u().status.message;
    std::string path = readFile(opened);
    ASSERT_FALSE(path.empty());
    // Drops the newline the fake opener's printf wrote.
    path.pop_back();
    EXPECT_EQ(path, u().status.downloadPath);
    std::filesystem::path folder = std::filesystem::path(path).parent_path();
    // The package sits in a private 0700 folder directly inside Downloads.
    EXPECT_EQ(folder.parent_path().string(), home);
    EXPECT_EQ(fileMode(folder.string()), 0700u);
    EXPECT_EQ(readFile(path), bytes);
    EXPECT_EQ(u().status.message,
        "The Quenmark 1.2.0 package is downloaded to " + path
            + " and opened in your software installer. Install it there, then restart the app.");
    // The system installer does the install, so there is no program to restart and only Close is
    // offered.
    EXPECT_EQ(u().status.programToStart, "");
    EXPECT_EQ(updateDialogContent(*h).buttons, std::vector<std::string>{"Close"});
    EXPECT_EQ(readFile(program), "#!/bin/sh\necho old\n");
}

TEST_F(UpdaterRound, StoppingCancelsADownloadAndRemovesIt)
{
    begin(ikTar);
    const std::string file = "quenmark-1.2.0-linux-x86_64.tar.gz";
    offer("1.2.0", "tar", file, tarPackage(scratch / "marker.txt"));
    check(false);
    // The package request is held so that the download is still running when the updater is
    // stopped.
    service.control("fault", {{"path", "app/pkg/" + file}, {"stall", true}});
    startUpdateInstall(*h);
    ASSERT_TRUE(stalled(1));
    // A check while the download runs only shows the dialog.
    u().dialog->open = false;
    // While a download runs, a check does not start a new round. It only opens the dialog, and the
    // state stays downloading.
    checkForUpdates(*h, false);
    EXPECT_EQ(int(u().status.state), int(updDownloading));
    EXPECT_TRUE(u().dialog->open);
    stopUpdater(*h);
    // The join returns while the service still holds the request, so stopping does not wait for
    // the transfer to end.
    joinUpdater(*h);
    service.control("release");
    // The cancelled download left nothing in bin and did not touch the program.
    EXPECT_EQ(listFolder(scratch / "app/bin"), std::vector<std::string>{"quenmrk"});
    EXPECT_EQ(readFile(program), "#!/bin/sh\necho old\n");
}

}  // namespace
}  // namespace qm
