/*
 * Tests the crash report path from record to file: JSON member order, members left out when empty,
 * the indented and compact renderings, repair of invalid UTF-8, building a record with scrubbed
 * text, local time with its offset, host and OS facts read from files and the environment, and
 * describing a caught exception. The helpers hasShape, keysOf and fullRecord only feed these
 * tests. Tests that change the process-wide scrub identity or trail put them back at the end, so
 * later tests see the defaults.
 */
#include "app/crash_report.h"

#include "app/crash_handlers_internal.h"
#include "app/crash_report_internal.h"
#include "app/env_helpers.h"
#include "app/scrub.h"
#include "core/errors.h"
#include "core/files.h"
#include "core/utf8.h"
#include "ui/trail.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace qm {
namespace {

using testing::ScopedEnv;
using testing::TempDir;

// Each '9' of the shape stands for a digit, 'f' for a lower-case hex digit.
bool hasShape(const std::string& text, const std::string& shape)
{
    // A length mismatch fails at once, so the shape must cover every character of the text.
    if (text.size() != shape.size())
        return false;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        // A '+' in the shape accepts either sign, for a UTC offset: "-03:00" matches "+99:99". Any
        // other shape character must match itself exactly.
        bool ok = shape[i] == '9' ? (c >= '0' && c <= '9')
            : shape[i] == 'f'     ? ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))
            : shape[i] == '+'     ? (c == '+' || c == '-')
                                  : c == shape[i];
        if (!ok)
            return false;
    }
    return true;
}

std::vector<std::string> keysOf(const JsonNode& j)
{
    std::vector<std::string> keys;
    // items() walks the members in stored order, so this list is the order the report writes them,
    // which the tests compare.
    for (const auto& [key, value] : j.items())
        keys.push_back(key);
    return keys;
}

// Every field is set, so each optional member appears in the built report.
CrashRecord fullRecord()
{
    CrashRecord r;
    r.id = "0123456789abcdef0123456789abcdef";
    r.app_version = "1.1.0";
    r.os = "linux";
    r.os_version = "Linux";
    r.arch = "x86_64";
    r.kind = "exception";
    r.error_type = "qm::ValueError";
    r.message = "m";
    r.stack = "a\nb";
    r.trail = {"Button: Save"};
    // The key "b" appears twice. The test below expects the later value to win while "b" keeps its
    // first position: {"b":"3","a":"2"}.
    r.context = {{"b", "1"}, {"a", "2"}, {"b", "3"}};
    r.started = "2026-12-07T23:40:12+01:00";
    r.time = "2026-12-07T23:41:00+01:00";
    r.description = "d";
    r.email = "e";
    return r;
}

TEST(CrashReport, MembersInOrderAndEmptyOnesLeftOut)
{
    Json full = buildCrashReport(fullRecord());
    EXPECT_EQ(keysOf(full),
        std::vector<std::string>(
            {"format", "format_version", "id", "app_version", "os", "os_version", "arch", "install", "gpu", "started",
                "time", "context", "trail", "kind", "error_type", "message", "stack", "description", "email"}));
    EXPECT_EQ(full["format"], "quenmrk-crash-report");
    EXPECT_EQ(full["format_version"], 1);
    EXPECT_EQ(dumpJson(full["context"]), "{\"b\":\"3\",\"a\":\"2\"}");

    // A default record still yields every member up to "trail", including "install" and "gpu".
    // Members from "time" on, other than context and trail, are dropped when empty.
    Json bare = buildCrashReport(CrashRecord{});
    EXPECT_EQ(keysOf(bare),
        std::vector<std::string>({"format", "format_version", "id", "app_version", "os", "os_version", "arch",
            "install", "gpu", "started", "context", "trail"}));
}

TEST(CrashReport, IndentedRenderingWithEmptyTrail)
{
    CrashRecord r;
    r.kind = "signal";
    std::string text = renderCrashReport(r);
    // Two-space indent; an empty context and trail are written as {} and [] rather than left out.
    EXPECT_NE(text.find("\n  \"context\": {},\n  \"trail\": [],\n"), std::string::npos) << text;
    EXPECT_EQ(text.back(), '\n');
    EXPECT_EQ(parseJson(text)["kind"], "signal");
}

TEST(CrashReport, InvalidUtf8IsRepairedInBothRenderings)
{
    CrashRecord r;
    // The explicit length 10 keeps the lone lead byte 0xC3 at the end of the first entry; the
    // second entry holds bytes that are never valid UTF-8. The test expects U+FFFD (EF BF BD) in
    // place of the cut sequence.
    r.trail = {std::string("Button: x\xc3", 10), "\xff\xfe"};
    std::string indented = renderCrashReport(r);
    // The prefix is an open object, so appending "}" is enough to make it parse.
    std::string compact = renderSignalReportPrefix(r) + "}";
    for (const std::string& text : {indented, compact}) {
        EXPECT_TRUE(isValidUtf8(text));
        Json j = parseJson(text);
        EXPECT_EQ(j["trail"][0], "Button: x\xef\xbf\xbd");
    }
}

TEST(CrashReport, SignalPrefixWithTailIsTheCompactReport)
{
    CrashRecord base;
    base.started = "2026-12-07T23:40:12+01:00";
    base.trail = {"Button: Save"};
    // The prefix must be compact, with no newlines and no ": " spacing, so a signal tail can be
    // appended as plain text.
    std::string text = renderSignalReportPrefix(base);
    EXPECT_EQ(text.find('\n'), std::string::npos);
    EXPECT_EQ(text.find("\": "), std::string::npos);
    // The tail adds kind, error_type and message and closes the object. "time" and "stack" stay
    // absent because neither the prefix nor the tail writes them.
    text += ",\"kind\":\"signal\",\"error_type\":\"SIGSEGV\",\"message\":\"x\"}";
    Json j = parseJson(text);
    EXPECT_EQ(j["trail"].back(), "Button: Save");
    EXPECT_FALSE(j.contains("time"));
    EXPECT_FALSE(j.contains("stack"));
    EXPECT_EQ(keysOf(j).back(), "message");
}

TEST(CrashReport, RecordTakesTrailTimeAndOnlyRealStacks)
{
    // The scrub identity is process-wide, so it is saved here and restored at the end.
    ScrubIdentity saved = scrubIdentity();
    setScrubIdentity({"/home/ann", "ann", "box7"});
    // Emptying the trail first means the record captures only the one entry added next.
    freeTrail();
    addTrail("Button: Save");
    CrashRecord base;
    base.id = "x";
    // A stack of one frame is dropped to "". The home directory in the message becomes "~" and the
    // rest of the path becomes "<path>", keeping its extension.
    CrashRecord one = makeCrashRecord(base, "exception", "E", "at /home/ann/a.txt", "  only one frame  \n");
    EXPECT_EQ(one.stack, "");
    EXPECT_EQ(one.message, "at ~/<path>.txt");
    EXPECT_EQ(one.trail, std::vector<std::string>({"Button: Save"}));
    EXPECT_EQ(one.id, "x");
    // makeCrashRecord stamps its own local time with an offset; the base's other fields, such as
    // id, carry over.
    EXPECT_TRUE(hasShape(one.time, "9999-99-99T99:99:99+99:99")) << one.time;
    CrashRecord two = makeCrashRecord(base, "exception", "E", "", "f1 /build/src/a.cpp\nf2");
    // Two lines count as a real stack, and the "/build/" prefix is cut from the frame paths.
    EXPECT_EQ(two.stack, "f1 src/a.cpp\nf2");
    freeTrail();
    setScrubIdentity(saved);
}

TEST(CrashReport, LocalTimeTextWithOffset)
{
    struct Case {
        const char* tz;
        std::string text;
    };
    // 123456 s is 1 day plus 10:17:36 UTC. A POSIX TZ of "<+0530>-5:30" is 5:30 east of UTC,
    // giving 15:47:36+05:30; "<-03>3" gives 07:17:36-03:00.
    const Case cases[] = {
        {"UTC0", "1970-01-02T10:17:36+00:00"},
        {"<+0530>-5:30", "1970-01-02T15:47:36+05:30"},
        {"<-03>3", "1970-01-02T07:17:36-03:00"},
    };
    for (const Case& c : cases) {
        ScopedEnv env;
        // ScopedEnv restores TZ when it goes out of scope; tzset makes localtime pick up the new
        // value.
        env.set("TZ", c.tz);
        ::tzset();
        EXPECT_EQ(localTimeText(123456), c.text) << c.tz;
    }
    ::tzset();
}

TEST(CrashReport, OsVersionFromFiles)
{
    TempDir tmp;
    std::string release = tmp / "os-release", kernel = tmp / "osrelease";
    // The last PRETTY_NAME wins and its quotes are stripped. The kernel release is appended in
    // parentheses, without its newline.
    testing::writeText(release, "NAME=X\nPRETTY_NAME=\"Old\"\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nID=x\n");
    testing::writeText(kernel, "6.1.0-13-amd64\n");
    EXPECT_EQ(osVersionTextFrom(release, kernel), "Debian GNU/Linux 12 (bookworm) (6.1.0-13-amd64)");
    // With both files missing the text falls back to "Linux".
    EXPECT_EQ(osVersionTextFrom(tmp / "none", tmp / "none"), "Linux");
    EXPECT_EQ(osVersionTextFrom(release, tmp / "none"), "Debian GNU/Linux 12 (bookworm)");
    // Present but unreadable as a file.
    EXPECT_EQ(osVersionTextFrom(tmp.path(), kernel), "linux");
}

TEST(CrashReport, HostNameSources)
{
    TempDir tmp;
    // Spaces, tabs and CR/LF around the name are trimmed.
    testing::writeText(tmp / "hostname", " \tbox7\r\n");
    ScopedEnv env;
    // An empty COMPUTERNAME and an unset HOSTNAME both count as absent, so the file is read.
    env.set("COMPUTERNAME", "").set("HOSTNAME", std::nullopt);
    EXPECT_EQ(hostNameFrom(tmp / "hostname"), "box7");
    EXPECT_EQ(hostNameFrom(tmp / "missing"), "");
    env.set("HOSTNAME", "h2");
    // HOSTNAME wins over the file, and COMPUTERNAME wins over HOSTNAME.
    EXPECT_EQ(hostNameFrom(tmp / "hostname"), "h2");
    env.set("COMPUTERNAME", "c1");
    EXPECT_EQ(hostNameFrom(tmp / "hostname"), "c1");
}

TEST(CrashReport, IdPathAndArch)
{
    // Ids are 32 lower-case hex digits.
    EXPECT_TRUE(hasShape(makeReportId(), std::string(32, 'f')));
    EXPECT_EQ(crashReportPath("/c/crash-reports", 4711), "/c/crash-reports/crash-4711.json");
    EXPECT_FALSE(buildArch().empty());
#if defined(__x86_64__)
    EXPECT_EQ(buildArch(), "x86_64");
#endif
}

TEST(CrashReport, WrittenOwnerOnlyAndFailureIsFalse)
{
    TempDir tmp;
    std::string path = crashReportPath(tmp / "cfg/crash-reports", 12);
    // Missing directories are created: the directory 0700, the report 0600.
    ASSERT_TRUE(writeCrashReport(path, fullRecord()));
    EXPECT_EQ(testing::fileMode(path), 0600u);
    EXPECT_EQ(testing::fileMode(tmp / "cfg/crash-reports"), 0700u);
    EXPECT_EQ(parseJson(readFile(path))["stack"], "a\nb");
    testing::writeText(tmp / "file", "x");
    // The parent "file" is a regular file, so creating the directory fails; the test expects false
    // rather than a throw.
    EXPECT_FALSE(writeCrashReport(crashReportPath(tmp / "file/crash-reports", 12), fullRecord()));
}

TEST(CrashReport, FailureDescriptions)
{
    FailureDescription own = describeFailure(std::make_exception_ptr(IOError("disk full")), false);
    EXPECT_EQ(own.type, "qm::IOError");
    EXPECT_EQ(own.message, "disk full");
    // The project's own exception types carry a multi-line stack; std exceptions carry none.
    EXPECT_NE(own.stack.find('\n'), std::string::npos);
    EXPECT_EQ(failureLine(own), "Quenmark: unhandled exception: qm::IOError: disk full\n");

    FailureDescription std = describeFailure(std::make_exception_ptr(std::out_of_range("index")), false);
    EXPECT_EQ(std.type, "std::out_of_range");
    EXPECT_EQ(std.stack, "");

    // The terminal's line is cleaned as the report is.
    ScrubIdentity saved = scrubIdentity();
    setScrubIdentity({"/home/ann", "ann", "box7"});
    FailureDescription personal = describeFailure(
        std::make_exception_ptr(IOError("open /home/ann/b/data.json failed for ann%40example.com")), false);
    EXPECT_EQ(
        failureLine(personal), "Quenmark: unhandled exception: qm::IOError: open ~/<path>.json failed for <email>\n");
    setScrubIdentity(saved);

    FailureDescription odd = describeFailure(std::make_exception_ptr(42), false);
    EXPECT_EQ(odd.type, "int");
    // A thrown int is named by its type; with no message, the line ends after the type.
    EXPECT_EQ(failureLine(odd), "Quenmark: unhandled exception: int\n");
}

}  // namespace
}  // namespace qm
