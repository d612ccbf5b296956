// What the next start makes of the files an update's install leaves when a
// kill or a power cut ends it early: the private download folders (with a
// part of the package, all of it or nothing), the package a deb or rpm
// install leaves for the system installer, and "<program>.new".
#include "codecs/crypto/sha2.h"
#include "core/files.h"
#include "net/disk_kill.h"
#include "net/fake_curl_helpers.h"
#include "net/net_harness.h"
#include "net/updater.h"
#include "net/updater_internal.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace qm::test {

namespace {

namespace fs = std::filesystem;

using qm::testing::fileMode;
using qm::testing::writeText;

const std::string oldProgram = "#!/bin/sh\necho old\n";
const std::string newProgram = "#!/bin/sh\necho new\n";

// Every path below `folder`, relative to it, links not followed.
std::vector<std::string> tree(const std::string& folder)
{
    std::vector<std::string> paths;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        paths.push_back(entry.path().lexically_relative(folder).string());
    std::sort(paths.begin(), paths.end());
    return paths;
}

// Sets a file's or folder's times `seconds` back from now, its link's own
// when it is one.
void age(const std::string& path, double seconds)
{
    timespec when[2];
    ::clock_gettime(CLOCK_REALTIME, &when[0]);
    when[0].tv_sec -= time_t(seconds);
    when[1] = when[0];
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), when, AT_SYMLINK_NOFOLLOW), 0) << path;
}

// Writes a file with its folders, then sets the folder's age after it.
void leave(const std::string& path, const std::string& text, double seconds = 0)
{
    writeText(path, text);
    age(path, seconds);
    age(fs::path(path).parent_path().string(), seconds);
}

class UpdaterLeftovers : public NetTest {
protected:
    FakeCurl curl;

    UpdaterLeftovers() { env.set("QUENMRK_NO_UPDATE_CHECK", "1"); }

    std::string folderFor(InstallKind kind) const
    {
        return kind == ikTar ? h.dir / "app/bin" : kind == ikAppImage ? h.dir / "apps" : h.dir / "Downloads";
    }
    // The installed file: the tar copy's own program, else the AppImage.
    std::string programFor(InstallKind kind) const
    {
        return kind == ikAppImage ? h.dir / "apps/Q.AppImage" : h.dir / "app/bin/quenmrk";
    }

    UpdaterState& begin(InstallKind kind)
    {
        start();
        UpdaterState& u = updaterState(*h);
        u.kind = kind;
        u.programPath = h.dir / "app/bin/quenmrk";
        return u;
    }

    // A start as main's: the clean-up is handed over before the first
    // frame, and frames run until it ends.
    void nextStart(InstallKind kind)
    {
        UpdaterState& u = begin(kind);
        autoCheckForUpdates(*h);
        EXPECT_TRUE(frameUntil([&] { return !u.cleaning; }));
        EXPECT_EQ(u.status.state, updIdle);
        h.state.reset();
    }

    // A tar.gz as releases are: the program under "quenmark-1.2.0/bin".
    std::string tarPackage()
    {
        std::string root = h.dir / "pkg";
        writeText(root + "/quenmark-1.2.0/bin/quenmrk", newProgram);
        std::string out = h.dir / "pkg.tar.gz";
        std::string command = "tar --format=ustar -czf '" + out + "' -C '" + root + "' quenmark-1.2.0";
        EXPECT_EQ(std::system(command.c_str()), 0);
        std::string bytes = readFile(out);
        fs::remove_all(root);
        fs::remove(out);
        return bytes;
    }

    // What a check that found release 1.2.0 with this package leaves.
    static void offer(UpdaterState& u, const std::string& file, const std::string& package)
    {
        u.status = UpdaterStatus{};
        u.status.state = updAvailable;
        u.status.envelope.version = "1.2.0";
        u.status.envelope.base = "https://release.example/1.2.0";
        u.status.assetFound = true;
        u.status.asset = {"linux", "x86_64", "", file, std::int32_t(package.size()), sha256Hex(package)};
    }
};

TEST_F(UpdaterLeftovers, TheNextStartRemovesWhatACutShortInstallLeft)
{
    const double day = 86400;
    struct Case {
        const char* name;
        InstallKind kind;
        std::function<void(const std::string& folder)> leaveBehind;
        std::vector<std::string> left;  // in the download folder afterwards
    };
    const Case cases[] = {
        {"tar: a download cut short", ikTar,
            [&](const std::string& f) { leave(f + "/.quenmrk-update-Ab12Cd/quenmark-1.2.0.tar.gz", "half"); },
            {"quenmrk"}},
        {"tar: a whole package and the new program not yet renamed", ikTar,
            [&](const std::string& f) {
                leave(f + "/.quenmrk-update-x0Y9zz/quenmark-1.2.0.tar.gz", "whole package");
                writeText(f + "/quenmrk.new", "half the new program");
            },
            {"quenmrk"}},
        {"tar: the package removed, its folder not; two installs' worth", ikTar,
            [&](const std::string& f) {
                fs::create_directory(f + "/.quenmrk-update-AAAAAA");
                leave(f + "/.quenmrk-update-BBBBBB/quenmark-1.1.0.tar.gz", "older", 30 * day);
            },
            {"quenmrk"}},
        {"AppImage: the new file beside it and the whole download", ikAppImage,
            [&](const std::string& f) {
                writeText(f + "/Q.AppImage.new", "half");
                leave(f + "/.quenmrk-update-Qq1234/Quenmark-1.2.0-x86_64.AppImage", "whole");
            },
            {"Q.AppImage"}},
        // The installer may still be open on a package handed over today.
        {"deb: a package handed to the installer an hour ago", ikDeb,
            [&](const std::string& f) {
                leave(f + "/.quenmrk-update-Deb001/quenmark_1.2.0_amd64.deb", "package", 3600);
            },
            {".quenmrk-update-Deb001", ".quenmrk-update-Deb001/quenmark_1.2.0_amd64.deb"}},
        {"deb: packages two days old, one cut short", ikDeb,
            [&](const std::string& f) {
                leave(f + "/.quenmrk-update-Deb002/quenmark_1.2.0_amd64.deb", "package", 2 * day);
                leave(f + "/.quenmrk-update-Deb003/quenmark_1.3.0_amd64.deb", "pack", 2 * day);
            },
            {}},
        {"rpm: a package written a day and a minute ago in a folder made earlier", ikRpm,
            [&](const std::string& f) {
                leave(f + "/.quenmrk-update-Rpm001/quenmark-1.2.0.x86_64.rpm", "package", day + 60);
                age(f + "/.quenmrk-update-Rpm001", day + 600);
            },
            {}},
        {"rpm: a package a day old in a folder touched since", ikRpm,
            [&](const std::string& f) {
                leave(f + "/.quenmrk-update-Rpm002/quenmark-1.2.0.x86_64.rpm", "package", day + 60);
                age(f + "/.quenmrk-update-Rpm002", 60);
            },
            {".quenmrk-update-Rpm002", ".quenmrk-update-Rpm002/quenmark-1.2.0.x86_64.rpm"}},
        // What this program never makes stays, and no link is followed.
        {"tar: names and shapes that are not the program's", ikTar,
            [&](const std::string& f) {
                const std::string theirs = h.dir / "elsewhere/pkg.tar.gz";
                writeText(theirs, "theirs");
                fs::create_directory_symlink(h.dir / "elsewhere", f + "/.quenmrk-update-Link01");
                fs::create_symlink(theirs, f + "/quenmrk.new");
                writeText(f + "/.quenmrk-update-Two222/a.tar.gz", "a");
                writeText(f + "/.quenmrk-update-Two222/b.tar.gz", "b");
                writeText(f + "/.quenmrk-update-Sub333/inner/x", "x");
                fs::create_directory(f + "/.quenmrk-update-Lnk444");
                fs::create_symlink(theirs, f + "/.quenmrk-update-Lnk444/pkg.tar.gz");
                writeText(f + "/.quenmrk-update-File55", "a file");
                writeText(f + "/.quenmrk-update-notes/n.tar.gz", "n");
                leave(f + "/.quenmrk-update-Ours66/quenmark-1.2.0.tar.gz", "ours");
            },
            {".quenmrk-update-File55", ".quenmrk-update-Link01", ".quenmrk-update-Lnk444",
                ".quenmrk-update-Lnk444/pkg.tar.gz", ".quenmrk-update-Sub333", ".quenmrk-update-Sub333/inner",
                ".quenmrk-update-Sub333/inner/x", ".quenmrk-update-Two222", ".quenmrk-update-Two222/a.tar.gz",
                ".quenmrk-update-Two222/b.tar.gz", ".quenmrk-update-notes", ".quenmrk-update-notes/n.tar.gz", "quenmrk",
                "quenmrk.new"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(h.dir / "app");
        fs::remove_all(h.dir / "apps");
        fs::remove_all(h.dir / "Downloads");
        fs::remove_all(h.dir / "elsewhere");
        fs::create_directories(folderFor(c.kind));
        writeText(programFor(c.kind), oldProgram);
        ::chmod(programFor(c.kind).c_str(), 0755);
        if (c.kind == ikAppImage)
            env.set("APPIMAGE", programFor(c.kind));
        else
            env.set("APPIMAGE", std::nullopt);
        // A packaged install writes no "<program>.new": one there is not its own.
        const bool packaged = c.kind == ikDeb || c.kind == ikRpm;
        if (packaged)
            writeText(h.dir / "app/bin/quenmrk.new", "someone's");
        c.leaveBehind(folderFor(c.kind));
        nextStart(c.kind);
        EXPECT_EQ(tree(folderFor(c.kind)), c.left);
        EXPECT_EQ(readFile(programFor(c.kind)), oldProgram);
        if (packaged) {
            EXPECT_EQ(readFile(h.dir / "app/bin/quenmrk.new"), "someone's");
        }
        if (fs::exists(h.dir / "elsewhere")) {
            EXPECT_EQ(tree(h.dir / "elsewhere"), std::vector<std::string>{"pkg.tar.gz"});
        }
    }
}

// A download or a replace under way in another copy (one run under another
// configuration folder) holds its folder or file locked; another user's
// folder is not this user's to clear.
TEST_F(UpdaterLeftovers, WhatAnotherCopyOrUserHoldsStays)
{
    const std::string folder = folderFor(ikTar);
    writeText(programFor(ikTar), oldProgram);
    leave(folder + "/.quenmrk-update-Held01/quenmark-1.2.0.tar.gz", "downloading");
    writeText(folder + "/quenmrk.new", "being written");
    leave(folder + "/.quenmrk-update-Free01/quenmark-1.2.0.tar.gz", "left");
    int held = ::open((folder + "/.quenmrk-update-Held01").c_str(), O_RDONLY | O_DIRECTORY);
    int writing = ::open((folder + "/quenmrk.new").c_str(), O_WRONLY);
    ASSERT_TRUE(held >= 0 && writing >= 0);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    ASSERT_EQ(::flock(writing, LOCK_EX), 0);
    std::vector<std::string> kept = {
        ".quenmrk-update-Held01", ".quenmrk-update-Held01/quenmark-1.2.0.tar.gz", "quenmrk", "quenmrk.new"};
    if (::geteuid() == 0) {
        leave(folder + "/.quenmrk-update-Other1/quenmark-1.2.0.tar.gz", "nobody's");
        ASSERT_EQ(::chown((folder + "/.quenmrk-update-Other1").c_str(), 65534, 65534), 0);
        kept.insert(kept.end(), {".quenmrk-update-Other1", ".quenmrk-update-Other1/quenmark-1.2.0.tar.gz"});
        std::sort(kept.begin(), kept.end());
    }
    nextStart(ikTar);
    EXPECT_EQ(tree(folder), kept);
    ::close(held);
    ::close(writing);
    nextStart(ikTar);
    kept.erase(std::remove_if(kept.begin(), kept.end(),
                   [](const std::string& path) { return !path.starts_with(".quenmrk-update-Other1"); }),
        kept.end());
    kept.push_back("quenmrk");
    EXPECT_EQ(tree(folder), kept);
}

// The install in a child killed just after each change on disk under the
// download folder (the rename over the program, the package's removal, the
// folder's), then the next start. The states before the rename, which
// renames and removals do not mark, are the table above's.
TEST_F(UpdaterLeftovers, AKillAtAnyStepOfAnInstallLeavesAProgramThatRunsAndTheNextStartClears)
{
    struct Case {
        const char* name;
        InstallKind kind;
        const char* file;
    };
    const Case cases[] = {
        {"a tar copy", ikTar, "quenmark-1.2.0-linux-x86_64.tar.gz"},
        {"an AppImage", ikAppImage, "Quenmark-1.2.0-x86_64.AppImage"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string folder = folderFor(c.kind), program = programFor(c.kind);
        const std::string programName = fs::path(program).filename().string();
        env.set("APPIMAGE", c.kind == ikAppImage ? std::optional<std::string>(program) : std::nullopt);
        const std::string package = c.kind == ikTar ? tarPackage() : newProgram;
        curl.downloadBody(package);
        curl.answer("200");
        const int steps = killAtEachChange(folder,
            {.restore =
                    [&] {
                        fs::remove_all(folder);
                        writeText(program, oldProgram);
                        ::chmod(program.c_str(), 0755);
                    },
                .child =
                    [&](const std::function<void()>& arm) {
                        UpdaterState& u = begin(c.kind);
                        offer(u, c.file, package);
                        arm();
                        startUpdateInstall(*h);
                        const bool ended = frameUntil([&] { return u.status.state != updDownloading; }, 60);
                        return ended && u.status.state == updInstalled;
                    },
                .killed =
                    [&] {
                        // Each change marked comes at or after the rename: the
                        // new program is in place, whole and runnable.
                        EXPECT_EQ(readFile(program), newProgram);
                        EXPECT_EQ(fileMode(program), 0755u);
                        nextStart(c.kind);
                        EXPECT_EQ(tree(folder), std::vector<std::string>{programName});
                        EXPECT_EQ(readFile(program), newProgram);
                    },
                .whole =
                    [&] {
                        EXPECT_EQ(readFile(program), newProgram);
                        EXPECT_EQ(tree(folder), std::vector<std::string>{programName});
                    }});
        // The rename, the package's removal and its folder's were each cut short.
        EXPECT_GE(steps, 3);
    }
}

}  // namespace
}  // namespace qm::test
