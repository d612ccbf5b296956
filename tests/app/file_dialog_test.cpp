/*
 * Tests the file dialog at two levels. The pure steps are called directly and checked against
 * tables of cases: folder listing, titles, adding an extension, resolving typed folders and paths,
 * native filter strings, the start folder, refusal reasons and refusal line wrapping. The drawn
 * dialog is driven frame by frame through DialogHarness, which opens it in a scratch folder and
 * keeps the path drawFileDialog hands back. Frame tests click and type through widget labels
 * ("filename", "filedir", "file-ok", "file-up", "file-cancel" and the "feN" rows), then check the
 * dialog state, the chosen path and the saved last folder. Checks that need another user fork a
 * child that drops to user and group 65534 and reports by its exit code.
 */
#include "app/file_dialog.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <utility>

#include "app/app_text.h"
#include "app/app_text_internal.h"
#include "app/file_dialog_internal.h"
#include "app/page_draw_harness.h"
#include "app/settings.h"
#include "core/files.h"
#include "platform/keys.h"

namespace qm {
namespace {

namespace fs = std::filesystem;
using testing::PageDrawHarness;
using testing::TempDir;
using testing::writeText;

std::vector<std::string> names(const std::vector<FileEntry>& entries)
{
    std::vector<std::string> out;
    for (const FileEntry& e : entries)
        out.push_back(e.name + (e.isFolder ? "/" : ""));
    return out;
}

// A socket file bound and left behind.
void makeSocket(const std::string& path)
{
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // addr was zeroed, so keeping the path shorter than sun_path leaves a terminating zero after
    // the copy.
    ASSERT_LT(path.size(), sizeof addr.sun_path);
    std::memcpy(addr.sun_path, path.c_str(), path.size());
    // The socket is closed once bound, but its file stays in the folder for the listing to meet.
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ::close(fd);
}

TEST(FileDialogListing, FoldersFirstByNameHiddenAndOddEntriesLeftOut)
{
    TempDir dir;
    struct Case {
        const char* what;
        std::function<void(const std::string&)> fill;
        std::vector<std::string> filters;
        std::vector<std::string> expected;
    };
    const std::vector<Case> cases = {
        {"case-blind order, folders first, hidden skipped",
            [](const std::string& d) {
                // A before b whatever their case, and zdir comes first as a folder even though z
                // sorts last. Dot-names are left out, both files and folders.
                writeText(d + "/b.txt", "b");
                writeText(d + "/A.txt", "a");
                fs::create_directory(d + "/zdir");
                writeText(d + "/.hidden", "h");
                fs::create_directory(d + "/.hiddendir");
            },
            {}, {"zdir/", "A.txt", "b.txt"}},
        {"filters match any case; folders always shown",
            [](const std::string& d) {
                // Extensions match in any case. "ofx" has no dot, so it does not match. The folder
                // Old.ofx is listed.
                writeText(d + "/STATEMENT.OFX", "x");
                writeText(d + "/march.qfx", "x");
                writeText(d + "/notes.txt", "x");
                writeText(d + "/ofx", "x");
                fs::create_directory(d + "/Old.ofx");
            },
            {".ofx", ".qfx"}, {"Old.ofx/", "march.qfx", "STATEMENT.OFX"}},
        {"a prefix sorts first",
            [](const std::string& d) {
                // Compared without case, "a" is a prefix of the others and comes first, and '_'
                // sorts below 'b', which puts "A_" before "ab".
                writeText(d + "/ab", "x");
                writeText(d + "/a", "x");
                writeText(d + "/A_", "x");
            },
            {}, {"a", "A_", "ab"}},
        {"links follow their targets; dangling links, pipes, sockets and devices are skipped",
            [&](const std::string& d) {
                // A link to a folder lists as a folder and a link to a file as a file. Broken
                // links, a link to a device, a pipe and a socket are left out even though their
                // names match the filter.
                fs::create_directory(d + "/real");
                writeText(d + "/real/file.ofx", "x");
                fs::create_directory_symlink(d + "/real", d + "/linked");
                fs::create_symlink(d + "/real/file.ofx", d + "/shortcut.ofx");
                fs::create_symlink(d + "/gone", d + "/dangling.ofx");
                fs::create_symlink("/dev/null", d + "/null.ofx");
                ASSERT_EQ(::mkfifo((d + "/pipe.ofx").c_str(), 0600), 0);
                makeSocket(d + "/sock.ofx");
            },
            {".ofx"}, {"linked/", "real/", "shortcut.ofx"}},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case fills its own fresh subfolder, c0, c1 and so on, so entries never mix.
        std::string d = dir / ("c" + std::to_string(n++));
        fs::create_directory(d);
        c.fill(d);
        EXPECT_EQ(names(listFolderEntries(d, c.filters)), c.expected);
    }
    // Labels drop the dots, upper-case the rest and join with ", ". A trailing dot is dropped too,
    // and no filters give an empty label.
    EXPECT_EQ(joinFilters({".ofx", ".qfx"}), "OFX, QFX");
    EXPECT_EQ(joinFilters({".pdf."}), "PDF");
    EXPECT_EQ(joinFilters({}), "");
}

TEST(FileDialogListing, SizesAndUnreadableFolders)
{
    TempDir dir;
    writeText(dir / "five.txt", "12345");
    fs::create_directory(dir / "sub");
    std::vector<FileEntry> e = listFolderEntries(dir.path(), {});
    ASSERT_EQ(e.size(), 2u);
    // The folder comes first with size 0; the file's size is its 5 bytes.
    EXPECT_EQ(e[0].size, 0);
    EXPECT_EQ(e[1].size, 5);
    // A missing folder lists as empty.
    EXPECT_TRUE(listFolderEntries(dir / "missing", {}).empty());

    // A folder its owner alone may read lists nothing for anyone else; only
    // root can become someone else here.
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to read as nobody";
    std::string closed = dir / "closed";
    fs::create_directory(closed);
    writeText(closed + "/a.txt", "a");
    ::chmod(closed.c_str(), 0700);
    ::chmod(dir.path().c_str(), 0755);
    pid_t pid = fork();
    if (pid == 0) {
        // Exit 2 means the identity could not be dropped, which keeps it apart from 1, a listing
        // that was not empty.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0)
            _exit(2);
        _exit(listFolderEntries(closed, {}).empty() ? 0 : 1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // WIFEXITED fails the test if the child died instead of exiting.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(FileDialogSteps, TitlesNamesFoldersAndNativeFilters)
{
    // With an empty purpose the default title is used.
    EXPECT_EQ(fileDialogTitle({}), "Choose a file");
    EXPECT_EQ(fileDialogTitle({"Pick one", true, {}}), "Pick one");

    struct NameCase {
        const char* name;
        std::vector<std::string> filters;
        const char* expected;
    };
    // An extension is added only when the last path part has none. "report.final" is kept. The dot
    // in "out.d" does not count. The first filter is the one used ("a.ofx"). No filters leave the
    // name as it is.
    for (const NameCase& c : std::vector<NameCase>{{"report", {".pdf"}, "report.pdf"},
             {"report.final", {".pdf"}, "report.final"}, {"report", {}, "report"}, {"a", {".ofx", ".qfx"}, "a.ofx"},
             {"/out.d/report", {".pdf"}, "/out.d/report.pdf"}, {"/out/report.final", {".pdf"}, "/out/report.final"}})
        EXPECT_EQ(nameWithExtension(c.name, c.filters), c.expected) << c.name;

    // Root and a relative name have no parent. A trailing slash is ignored.
    for (auto [in, out] : std::vector<std::pair<std::string, std::string>>{
             {"/", ""}, {"/a", "/"}, {"/a/b/", "/a"}, {"/a/b", "/a"}, {"relative", ""}})
        EXPECT_EQ(parentFolder(in), out) << in;

    // Spaces are trimmed and trailing slashes dropped. "~" and "~/" expand to home without
    // doubling home's own slash. Relative text is resolved against the shown folder, and "." and
    // ".." are folded. "~user" is not expanded. For file paths below, only leading spaces are
    // trimmed: " /out//a/../r  .pdf " keeps "r  .pdf ".
    for (auto [typed, out] : std::vector<std::pair<std::string, std::string>>{{"/data/x/", "/data/x"},
             {"  /data  ", "/data"}, {"~", "/home/u"}, {"~/Documents", "/home/u/Documents"}, {"sub", "/shown/sub"},
             {"../up", "/up"}, {"a/./b/..", "/shown/a"}, {"/", "/"}, {"~user", "/shown/~user"}})
        EXPECT_EQ(typedFolder(typed, "/shown", "/home/u/"), out) << typed;

    // A path in the name field reads as the folder field reads one; the
    // file's own name stays as typed.
    for (auto [typed, out] : std::vector<std::pair<std::string, std::string>>{{"r.pdf", "/shown/r.pdf"},
             {"/out/abs-report.pdf", "/out/abs-report.pdf"}, {"/r.pdf", "/r.pdf"}, {"~/r.pdf", "/home/u/r.pdf"},
             {"~", "/home/u"}, {"~/", "/home/u"}, {"sub/r.pdf", "/shown/sub/r.pdf"}, {"../r.pdf", "/r.pdf"},
             {" /out//a/../r  .pdf ", "/out/r  .pdf "}, {"/out/", "/out"}, {"sub/..", "/shown"},
             {"~r.pdf", "/shown/~r.pdf"}})
        EXPECT_EQ(typedFilePath(typed, "/shown", "/home/u/"), out) << typed;

    // A single filter entry pairs the joined label with "*.ext" patterns joined by ";", and "All
    // files" always follows. The default extension is the first filter without its dot.
    NativeFilters n = nativeFilters({".ofx", ".qfx"});
    using Pairs = std::vector<std::pair<std::string, std::string>>;
    EXPECT_EQ(n.pairs, (Pairs{{"OFX, QFX", "*.ofx;*.qfx"}, {"All files", "*.*"}}));
    EXPECT_EQ(n.defaultExtension, "ofx");
    EXPECT_EQ(nativeFilters({}).pairs, (Pairs{{"All files", "*.*"}}));
}

TEST(FileDialogSteps, StartFolder)
{
    TempDir dir;
    // ScopedEnv puts HOME back when the test ends.
    testing::ScopedEnv env;
    std::string home = dir / "home";
    fs::create_directories(home);
    env.set("HOME", home);
    std::string shown = dir / "shown", last = dir / "last", gone = dir / "gone";
    fs::create_directory(shown);
    fs::create_directory(last);
    struct Case {
        std::string shown, lastDir;
        bool save;
        bool documents;
        std::string expected;
    };
    // The order of preference is the shown folder if it exists (a trailing slash trimmed), then
    // lastDir, then HOME/Documents only when saving and when it exists, and then HOME. Opening
    // never picks Documents, as the last case shows.
    const std::vector<Case> cases = {
        {shown, last, true, true, shown},
        {shown + "/", last, false, false, shown},
        {gone, last, true, true, last},
        {"", last, false, false, last},
        {gone, gone, true, true, home + "/Documents"},
        {gone, "", true, false, home},
        {"", "", false, true, home},
    };
    for (const Case& c : cases) {
        // Documents is removed and recreated for each case, so only c.documents decides whether it
        // exists.
        fs::remove_all(home + "/Documents");
        if (c.documents)
            fs::create_directory(home + "/Documents");
        EXPECT_EQ(fileDialogStartFolder(c.shown, c.lastDir, c.save), c.expected) << c.shown << " " << c.lastDir;
    }
}

TEST(FileDialogSteps, WhyAPathIsNotTaken)
{
    TempDir dir;
    writeText(dir / "blocker", "x");
    fs::create_directory(dir / "closed");
    ::chmod((dir / "closed").c_str(), 0555);
    struct Case {
        std::string path;
        bool save;
        std::string why;
    };
    // Under a file, the deeper path is reported as a missing folder, blocker/deeper, and not as a
    // file in the way.
    const std::vector<Case> cases = {
        {dir / "a.pdf", true, ""},
        {dir / "nowhere/a.pdf", true, "There is no folder " + dir / "nowhere"},
        {dir / "nowhere/a.ofx", false, "There is no folder " + dir / "nowhere"},
        {dir / "blocker/a.pdf", true, dir / "blocker" + " is a file, not a folder"},
        {dir / "blocker/deeper/a.pdf", true, "There is no folder " + dir / "blocker/deeper"},
        // Opening needs no room for new files.
        {dir / "closed/a.ofx", false, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(whyNotTaken(c.path, c.save).why, c.why) << c.path;

    // Root writes anywhere but on a read-only file system: a folder closed to
    // writing is tried as nobody.
    ::chmod(dir.path().c_str(), 0755);
    const std::string closed = dir / "closed/a.pdf";
    if (::geteuid() != 0) {
        // Without root, the mode bits alone refuse the write, so it is checked here and the test
        // ends.
        EXPECT_EQ(whyNotTaken(closed, true).why, "No permission to write in " + dir / "closed");
        return;
    }
    // Root writes past mode bits, so the check is repeated in a child that has dropped to nobody.
    pid_t pid = fork();
    if (pid == 0) {
        if (::setgid(65534) != 0 || ::setuid(65534) != 0)
            _exit(2);
        _exit(whyNotTaken(closed, true).why == "No permission to write in " + dir / "closed" ? 0 : 1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

// The dialog alone in a frame, with what it chose kept.
// The dialog reads only these two of a caller's purpose.
FileDialogPurpose savingPurpose() { return {"Save", true, {}}; }
FileDialogPurpose openingPurpose() { return {"Open", false, {}}; }

// Draws only the dialog each frame and keeps in chosen the last path it handed back.
struct DialogHarness : PageDrawHarness {
    std::string chosen;
    TempDir files;

    explicit DialogHarness(int32_t width = 1000, int32_t height = 700)
        : PageDrawHarness(width, height)
    {
        start();
        // The frame, which this harness leaves out, turns a narrow window
        // to the phone layout.
        state().compact = width < 640;
        // drawFileDialog returns an empty path on frames where nothing is taken, so chosen keeps
        // the last path that was not empty.
        page = [this] {
            std::string path = drawFileDialog(state());
            if (!path.empty())
                chosen = path;
        };
    }
    FileDialogState& dialog() { return fileDialogState(state()); }
    // False until the dialog's window has been created.
    bool open() const { return app.state->fileDialogWindow && app.state->fileDialogWindow->open; }
    // Opens the dialog in the scratch folder.
    void openIn(FileDialogPurpose purpose, std::vector<std::string> filters, const std::string& name)
    {
        // The current folder is set before opening, so the start folder falls on the scratch
        // folder.
        dialog().folder = files.path();
        openFileDialog(state(), std::move(purpose), filters, name);
        frames(2);
    }
    // Presses less than a double-click time apart would pair up.
    void clickWidget(const std::string& label)
    {
        frames(25);
        PageDrawHarness::clickWidget(label);
    }
    void fill(const std::string& field, const std::string& text, bool enter)
    {
        clickWidget(field);
        // Ctrl+A selects what the field already holds, so the typed text replaces it.
        key(keyA, modControl);
        type(text);
        frame();
        // Without Enter, the caller finishes with a button click instead.
        if (enter)
            key(keyEnter);
        frames(2);
    }
    void doubleClickWidget(const std::string& label)
    {
        const WidgetRecord* w = widget(label);
        ASSERT_NE(w, nullptr) << label;
        frames(25);
        // Both clicks land on the widget's centre, one frame apart, so they pair as a double
        // click.
        double x = w->rect.x + w->rect.w / 2, y = w->rect.y + w->rect.h / 2;
        click(x, y);
        frame();
        click(x, y);
        frames(2);
    }
};

TEST(FileDialogFrames, NamesTakenByButtonAndByEnter)
{
    struct Case {
        const char* typed;
        bool enter;
        const char* expected;
    };
    // The button adds ".pdf" to a bare name, while Enter takes the name as typed. A name that has
    // an extension is the same either way.
    const std::vector<Case> cases = {
        {"report", false, "report.pdf"},
        {"report", true, "report"},
        {"report.final", false, "report.final"},
        {"report.final", true, "report.final"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.typed) + (c.enter ? " by Enter" : " by the button"));
        DialogHarness h;
        h.openIn(savingPurpose(), {".pdf"}, "budget-report-2026-03-01.pdf");
        EXPECT_TRUE(h.open());
        EXPECT_EQ(h.dialog().fileName, "budget-report-2026-03-01.pdf");
        const WidgetRecord* name = h.widget("filename");
        ASSERT_NE(name, nullptr);
        EXPECT_EQ(h.ui().focusId, name->id) << "a save starts in the name field";
        h.fill("filename", c.typed, c.enter);
        if (!c.enter)
            h.clickWidget("file-ok");
        EXPECT_EQ(h.chosen, h.files / c.expected);
        EXPECT_FALSE(h.open());
        // The chosen folder becomes the last folder, both in memory and in the settings as saved.
        EXPECT_EQ(h.state().settings.lastDir, h.files.path());
        EXPECT_EQ(loadSettings().lastDir, h.files.path());
    }
}

TEST(FileDialogFrames, FoldersUpAndDoubleClicks)
{
    DialogHarness h;
    fs::create_directories(h.files / "real/inner");
    writeText(h.files / "real/inner/statement.ofx", "x");
    fs::create_directory_symlink(h.files / "real", h.files / "alias");
    h.openIn(openingPurpose(), {".ofx", ".qfx"}, "");

    // fe0 is the link "alias"; a double click opens it like a folder.
    EXPECT_EQ(names(h.dialog().entries), (std::vector<std::string>{"alias/", "real/"}));
    h.doubleClickWidget("fe0");
    EXPECT_EQ(h.dialog().folder, h.files / "alias");
    // Entering a folder clears the selection.
    EXPECT_EQ(h.dialog().selectedIndex, -1);
    h.doubleClickWidget("fe0");
    // The path goes on through the link's name and is not resolved to "real".
    EXPECT_EQ(h.dialog().folder, h.files / "alias/inner");

    // A single click selects a file and fills the name; a double click takes it.
    h.clickWidget("fe0");
    EXPECT_EQ(h.dialog().fileName, "statement.ofx");
    EXPECT_EQ(h.dialog().selectedIndex, 0);
    EXPECT_EQ(h.chosen, "");
    // A click on a file takes its name even while the name field is being edited.
    h.fill("filename", "typed", false);
    h.clickWidget("fe0");
    EXPECT_EQ(h.dialog().fileName, "statement.ofx");

    h.doubleClickWidget("fe0");
    EXPECT_EQ(h.chosen, h.files / "alias/inner/statement.ofx");
    EXPECT_FALSE(h.open());

    // Opened again for another purpose it starts where it was.
    h.chosen.clear();
    // Reopened without setting the folder, the dialog keeps the folder it was in.
    openFileDialog(h.state(), savingPurpose(), {".xlsx"}, "x.xlsx");
    h.frames(2);
    EXPECT_EQ(h.dialog().folder, h.files / "alias/inner");

    // A typed folder that does not exist is ignored; one that does is entered.
    h.fill("filedir", h.files / "nowhere", true);
    EXPECT_EQ(h.dialog().folder, h.files / "alias/inner");
    h.fill("filedir", h.files / "real", true);
    EXPECT_EQ(h.dialog().folder, h.files / "real");
    // Up moves to the parent of the folder entered through the folder field.
    h.clickWidget("file-up");
    EXPECT_EQ(h.dialog().folder, h.files.path());

    // A folder's name typed as the file name opens it, by Enter or the button.
    fs::create_directory(h.files / "deeper");
    h.fill("filename", "deeper", true);
    EXPECT_EQ(h.dialog().folder, h.files / "deeper");
    // Entering the folder clears the name field.
    EXPECT_EQ(h.dialog().fileName, "");
    h.clickWidget("file-up");
    h.fill("filename", "deeper", false);
    h.clickWidget("file-ok");
    EXPECT_EQ(h.dialog().folder, h.files / "deeper");
    // The button also only enters the folder: nothing is taken and the dialog stays open.
    EXPECT_EQ(h.chosen, "");
    EXPECT_TRUE(h.open());

    // Up at the root stays there.
    h.fill("filedir", "/", true);
    EXPECT_EQ(h.dialog().folder, "/");
    h.clickWidget("file-up");
    EXPECT_EQ(h.dialog().folder, "/");

    // Escape closes without a path.
    h.key(keyEscape);
    h.frames(2);
    EXPECT_FALSE(h.open());
    EXPECT_EQ(h.chosen, "");
}

TEST(FileDialogFrames, ReplacingAFileAsksFirst)
{
    DialogHarness h;
    writeText(h.files / "march.pdf", "old");
    writeText(h.files / "april.pdf", "old");
    const std::string target = h.files / "march.pdf";

    struct Case {
        const char* what;
        std::function<void(DialogHarness&)> drop;  // empty: confirm
    };
    // An empty drop means the question is confirmed by a second OK.
    const std::vector<Case> cases = {
        {"Replace takes the path", {}},
        {"editing the name drops the question", [](DialogHarness& d) { d.fill("filename", "march2", false); }},
        {"another row drops it", [](DialogHarness& d) { d.clickWidget("fe0"); }},
        {"Cancel drops it and closes", [](DialogHarness& d) { d.clickWidget("file-cancel"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The one harness serves every case, so any dialog left open by the last case is closed
        // before reopening.
        h.key(keyEscape);
        h.frames(2);
        h.chosen.clear();
        h.openIn(savingPurpose(), {".pdf"}, "march");
        // "march" plus ".pdf" names an existing file, so the first OK only sets replacePath and
        // takes nothing.
        h.clickWidget("file-ok");
        EXPECT_TRUE(h.open());
        EXPECT_EQ(h.chosen, "");
        EXPECT_EQ(h.dialog().replacePath, target);
        if (!c.drop) {
            h.clickWidget("file-ok");
            EXPECT_EQ(h.chosen, target);
            EXPECT_FALSE(h.open());
            continue;
        }
        c.drop(h);
        EXPECT_EQ(h.dialog().replacePath, "");
        EXPECT_EQ(h.chosen, "");
    }

    // Enter on an existing name and a double click on an existing file ask too.
    h.chosen.clear();
    h.openIn(savingPurpose(), {".pdf"}, "x");
    h.fill("filename", "march.pdf", true);
    EXPECT_EQ(h.dialog().replacePath, target);
    EXPECT_TRUE(h.open());
    // Rows sort by name, so fe0 is april.pdf, and a double click on it asks about that file too.
    h.doubleClickWidget("fe0");
    EXPECT_EQ(h.dialog().replacePath, h.files / "april.pdf");
    EXPECT_EQ(h.chosen, "");
    // An open dialog never asks.
    h.key(keyEscape);
    h.frames(2);
    h.openIn(openingPurpose(), {}, "");
    // When opening, the same double click takes the file at once.
    h.doubleClickWidget("fe0");
    EXPECT_EQ(h.chosen, h.files / "april.pdf");
}

// A path typed into the name field lands exactly there, or the dialog says
// why not, takes nothing and stays open.
TEST(FileDialogFrames, PathsTypedIntoTheNameField)
{
    struct Case {
        const char* what;
        bool save;
        std::string typed;  // "<files>" stands for the scratch folder, "<home>" for HOME
        bool enter;
        std::string chosen;  // empty: refused with `why`
        std::string why;
    };
    const std::vector<Case> cases = {
        {"an absolute path by Enter", true, "<files>/out/abs-report.pdf", true, "<files>/out/abs-report.pdf", ""},
        {"an absolute path by the button gets its extension", true, "<files>/out.d/report", false,
            "<files>/out.d/report.pdf", ""},
        {"a path below home", true, "~/home-report.pdf", true, "<home>/home-report.pdf", ""},
        {"a folder that does not exist", true, "<files>/nowhere/r.pdf", true, "", "There is no folder <files>/nowhere"},
        {"a file where the folder should be", true, "<files>/blocker/r.pdf", false, "",
            "<files>/blocker is a file, not a folder"},
        {"a folder alone that does not exist", true, "<files>/nowhere/", false, "",
            "There is no folder <files>/nowhere"},
        {"an existing file by its full path", false, "<files>/out/statement.ofx", true, "<files>/out/statement.ofx",
            ""},
        {"an existing file by its full path and Open", false, "<files>/out/statement.ofx", false,
            "<files>/out/statement.ofx", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DialogHarness h;
        fs::create_directory(h.files / "out");
        fs::create_directory(h.files / "out.d");
        writeText(h.files / "out/statement.ofx", "x");
        writeText(h.files / "blocker", "x");
        // Replaces the first occurrence of each mark. The harness directory stands for home, as
        // "~/home-report.pdf" landing there shows.
        auto expand = [&](std::string text) {
            for (auto [mark, with] :
                {std::pair<std::string, std::string>{"<files>", h.files.path()}, {"<home>", h.app.dir.path()}})
                if (size_t at = text.find(mark); at != std::string::npos)
                    text.replace(at, mark.size(), with);
            return text;
        };
        // The filter follows the purpose: ".pdf" for a save, ".ofx" for an open.
        h.openIn(c.save ? savingPurpose() : openingPurpose(), {c.save ? ".pdf" : ".ofx"}, "x");
        h.fill("filename", expand(c.typed), c.enter);
        if (!c.enter)
            h.clickWidget("file-ok");
        EXPECT_EQ(h.chosen, expand(c.chosen));
        EXPECT_EQ(h.dialog().refusal, expand(c.why));
        // The dialog stays open exactly when the path was refused.
        EXPECT_EQ(h.open(), c.chosen.empty());
        if (c.chosen.empty())
            continue;
        // The folder it landed in is where the dialog opens next.
        const std::string folder = parentFolder(h.chosen);
        EXPECT_EQ(h.dialog().folder, folder);
        EXPECT_EQ(loadSettings().lastDir, folder);
        openFileDialog(h.state(), savingPurpose(), {".pdf"}, "x");
        h.frames(2);
        EXPECT_EQ(h.dialog().folder, folder);
    }
}

// The reason of a refusal, whatever the folder's length and the window's
// width: every line fits, the reason stands whole on one of them, and the
// folder keeps its start and its last name, shortened in its middle only
// when a line of its own cannot hold it.
TEST(FileDialogSteps, RefusalLinesKeepTheReasonWhole)
{
    PageDrawHarness h(1000, 700);
    h.start();
    const double size = smallFontSize(h.ui());
    const std::string shortFolder = "/home/ann/out";
    // The run of 120 'd's makes this folder wider than any width tried.
    const std::string longFolder = "/home/ann/" + std::string(120, 'd') + "/reports for the tax office/last-folder";
    for (const std::string& folder : {shortFolder, longFolder}) {
        const std::pair<std::string, std::string> refusals[] = {{"There is no folder " + folder, "There is no folder"},
            {folder + " is a file, not a folder", "is a file, not a folder"},
            {folder + " is read-only", "is read-only"},
            {"No permission to write in " + folder, "No permission to write in"}};
        // From the narrowest phone's dialog to a desktop's.
        for (double width : {260.0, 340.0, 600.0}) {
            for (const auto& [why, reason] : refusals) {
                SCOPED_TRACE(why + " in " + std::to_string(width));
                // No line may be wider than the width it was given.
                std::vector<std::string> lines = refusalLines(h.state(), why, folder, width, size);
                std::string all;
                for (const std::string& line : lines) {
                    EXPECT_LE(measureText(h.state(), line, size, TextFace::regular), width) << line;
                    all += line + "\n";
                }
                // When the whole reason fits on one line, it comes back unchanged.
                if (lines.size() == 1) {
                    EXPECT_EQ(lines.front(), why);
                    continue;
                }
                EXPECT_NE(all.find(reason), std::string::npos) << all;
                // The folder's start begins the text or begins a later line.
                EXPECT_TRUE(all.starts_with("/home/") || all.find("\n/home/") != all.npos) << all;
                // The folder's last name stays in sight.
                EXPECT_NE(all.find(folder == longFolder ? "last-folder" : "out"), std::string::npos) << all;
            }
        }
    }
}

// The refusal drawn by the real dialog, on a desktop and on a phone: the
// reason whole on a line, the folder's start and last name in sight.
TEST(FileDialogFrames, ARefusalShowsItsReasonWholeAtAnyWidth)
{
    struct Case {
        const char* what;
        std::string typed;  // below the scratch folder
        std::string reason, last;
    };
    const std::string deep = std::string(90, 'd') + "/" + std::string(60, 'e') + "/last-folder";
    const std::string blocker = "blocker-" + std::string(120, 'b') + "-end";
    const Case cases[] = {
        {"a missing folder", deep + "/r.pdf", "There is no folder", "last-folder"},
        {"a file for a folder", blocker + "/r.pdf", "is a file, not a folder", "-end"},
    };
    // A desktop size and a phone size; at 390 the harness turns on the compact layout.
    for (auto [width, height] : {std::pair{1280, 820}, std::pair{390, 844}}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + " at " + std::to_string(width));
            DialogHarness h(width, height);
            // A file named blocker makes any path through it a file where a folder should be.
            writeText(h.files / blocker, "x");
            h.openIn(savingPurpose(), {".pdf"}, "x");
            h.fill("filename", h.files / c.typed, true);
            ASSERT_TRUE(h.open());
            ASSERT_FALSE(h.dialog().refusal.empty());
            std::vector<std::string> drawn;
            // Every string drawn in this one frame is logged. The log is cleared afterwards so
            // that no later frame writes into the local vector.
            setTextDrawLog([&](std::string_view text, const Rect&, double, Color) { drawn.emplace_back(text); });
            h.frame();
            setTextDrawLog({});
            auto shown = [&](const std::string& part) {
                return std::any_of(
                    drawn.begin(), drawn.end(), [&](const std::string& t) { return t.find(part) != t.npos; });
            };
            EXPECT_TRUE(shown(c.reason)) << ::testing::PrintToString(drawn);
            EXPECT_TRUE(shown(c.last)) << ::testing::PrintToString(drawn);
            // The first 8 characters of the scratch path stand for the start of the folder.
            EXPECT_TRUE(shown(h.files.path().substr(0, 8))) << ::testing::PrintToString(drawn);
        }
    }
}

TEST(FileDialogFrames, OnlyRowsInSightAreDrawn)
{
    DialogHarness h;
    // Four-digit numbers, f1000 to f1399, make name order match number order.
    for (int i = 0; i < 400; ++i)
        writeText(h.files / ("f" + std::to_string(1000 + i) + ".txt"), "");
    h.openIn(openingPurpose(), {}, "");
    std::vector<std::string> rows = h.labelsStartingWith("fe");
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows.front(), "fe0");
    // Of 400 entries, fewer than 40 rows get widgets: only the rows in sight are drawn.
    EXPECT_LT(rows.size(), 40u);
    // Scrolled to the end, the list still knows every row's place.
    const WidgetRecord* first = h.widget("fe0");
    // The pointer is put over the list so that the wheel scrolls it.
    h.move(first->rect.x + 20, first->rect.y + 5);
    for (int i = 0; i < 60; ++i) {
        h.wheel(-10);
        h.frame();
    }
    rows = h.labelsStartingWith("fe");
    ASSERT_FALSE(rows.empty());
    // The last row drawn is fe399, so the row labels stay matched to entry indices after
    // scrolling.
    EXPECT_EQ(rows.back(), "fe399");
    EXPECT_LT(rows.size(), 40u);
    // The last row is a file that takes a click.
    h.clickWidget("fe399");
    // Row fe399 is the 400th name, f1399.txt.
    EXPECT_EQ(h.dialog().fileName, "f1399.txt");
}

TEST(FileDialogFrames, PathsSetByTheLoopAreHandedOnFirst)
{
    DialogHarness h;
    // A path set in fileDialogResult is handed back by the next draw and then cleared.
    h.state().fileDialogResult = "/dropped/statement.ofx";
    h.frame();
    EXPECT_EQ(h.chosen, "/dropped/statement.ofx");
    EXPECT_EQ(h.state().fileDialogResult, "");
}

}  // namespace
}  // namespace qm
