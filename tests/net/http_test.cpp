#include "core/files.h"
#include "net/fake_curl_helpers.h"
#include "net/http.h"
#include "net/http_internal.h"
#include "net/net_harness.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <pthread.h>
#include <sstream>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <utility>

namespace qm {
namespace {

using test::FakeCurl;
using Args = std::vector<std::string>;

const std::string url = "https://svc.example/api/v1/me";

TEST(HttpUrl, SplitsOnlyHttpsAddresses)
{
    struct Case {
        const char* url;
        bool accepted;
        const char* host;
        const char* path;
    } cases[] = {
        {"https://host.example/a/b?c=1", true, "host.example", "/a/b?c=1"},
        {"https://host.example", true, "host.example", "/"},
        {"https://", true, "", "/"},
        {"http://host.example/", false, "", ""},
        {"ftp://host.example/", false, "", ""},
        {"HTTPS://host.example/", false, "", ""},
        {"", false, "", ""},
    };
    for (const Case& c : cases) {
        std::optional<HttpsUrl> split = splitHttpsUrl(c.url);
        ASSERT_EQ(split.has_value(), c.accepted) << c.url;
        if (split) {
            EXPECT_EQ(split->host, c.host);
            EXPECT_EQ(split->path, c.path);
        }
    }
}

TEST(HttpCommandLine, EveryOperationPassesItsArgumentsByteForByte)
{
    FakeCurl fake;
    struct Case {
        int timeoutMs;
        std::string limit;
    } limits[] = {
        {0, "1"}, {1500, "1"}, {1999, "1"}, {2000, "2"}, {2999, "2"}, {20000, "20"}, {30000, "30"}, {60000, "60"}};
    for (const Case& c : limits) {
        HttpResult post = httpPost(url, "{\"a\":1}", "application/json", c.timeoutMs, {});
        EXPECT_TRUE(post.ok);
        EXPECT_EQ(fake.arguments(),
            (Args{"-q", "-sS", "--proto", "=https", "--globoff", "--max-time", c.limit, "--max-filesize", "16777216",
                "-X", "POST", "-H", "Content-Type: application/json", "-H", "Accept: application/json", "-A",
                "Quenmark", "--data-binary", "@-", "-w", "\n%{http_code} %{time_connect}", url}));
        EXPECT_EQ(fake.input(), "{\"a\":1}");

        EXPECT_TRUE(httpGet(url, c.timeoutMs).ok);
        EXPECT_EQ(fake.arguments(),
            (Args{"-q", "-sS", "--proto", "=https", "--globoff", "-L", "--max-time", c.limit, "--max-filesize",
                "16777216", "-H", "Accept: application/json", "-A", "Quenmark", "-w", "\n%{http_code}", url}));
    }
    // A call that may carry a whole budget: given up only once nothing
    // moved for the limit, never for its length in all; reaching the server
    // has a limit of its own, no longer than that.
    struct Progress {
        int ms;
        std::string still;
        std::string connect;
    } progress[] = {{60000, "60", std::to_string(kHttpConnectLimitMs / 1000)}, {5000, "5", "5"}};
    for (const Progress& c : progress) {
        const HttpBodyPieces pieces = [given = false]() mutable {
            return std::exchange(given, true) ? std::string_view() : std::string_view("{}");
        };
        EXPECT_TRUE(
            httpPost(url, pieces, "application/json", {.ms = c.ms, .kind = HttpLimitKind::withoutProgress}, {}).ok);
        EXPECT_EQ(fake.arguments(),
            (Args{"-q", "-sS", "--proto", "=https", "--globoff", "--speed-limit", "1", "--speed-time", c.still,
                "--connect-timeout", c.connect, "--max-filesize", "16777216", "-X", "POST", "-H",
                "Content-Type: application/json", "-H", "Accept: application/json", "-A", "Quenmark", "--data-binary",
                "@-", "-w", "\n%{http_code} %{time_connect}", url}));
        EXPECT_EQ(fake.input(), "{}");
    }
    std::string target = fake.folder() + "/pkg.deb";
    fake.answer("200");
    EXPECT_TRUE(httpDownload(url, target, 123456).ok);
    EXPECT_EQ(fake.arguments(),
        (Args{"-q", "-sS", "--proto", "=https", "--globoff", "-L", "--max-time", "1800", "--max-filesize", "123456",
            "-A", "Quenmark", "-o", target, "-w", "%{http_code}", url}));
    // Callers with a smaller cap pass it on to curl as well.
    fake.answer("\n200");
    EXPECT_TRUE(httpGet(url, 20000, nullptr, 4 << 20).ok);
    EXPECT_EQ(fake.arguments()[8], "--max-filesize");
    EXPECT_EQ(fake.arguments()[9], "4194304");
}

TEST(HttpCommandLine, ExtraHeadersGoThroughAPrivateFileThatIsRemoved)
{
    FakeCurl fake;
    std::string tmp = test::makeTempFolder();
    ::setenv("TMPDIR", tmp.c_str(), 1);
    HttpResult r = httpPost(url, "x", "text/plain", 30000, {"X-One: 1", "Authorization: Bearer secret"});
    ::unsetenv("TMPDIR");
    EXPECT_TRUE(r.ok);
    Args args = fake.arguments();
    ASSERT_EQ(args.size(), 24u);
    EXPECT_EQ(args[15], "-H");
    std::string file = args[16].substr(1);
    EXPECT_EQ(args[16][0], '@');
    EXPECT_EQ(std::filesystem::path(file).parent_path(), tmp);
    EXPECT_TRUE(std::filesystem::path(file).filename().string().starts_with("quenmrk-headers-"));
    EXPECT_EQ(fake.record("headerfile"), "X-One: 1\nAuthorization: Bearer secret\n");
    EXPECT_TRUE(fake.record("headermode").starts_with("600 "));
    for (const std::string& arg : args)
        EXPECT_EQ(arg.find("secret"), std::string::npos);
    EXPECT_TRUE(std::filesystem::is_empty(tmp));  // removed after the run
    test::removeTree(tmp);
}

TEST(HttpCommandLine, BodyArrivesOnStandardInputWhole)
{
    FakeCurl fake;
    std::string body;
    for (int i = 0; i < (3 << 20); ++i)
        body += char(i * 7 + (i >> 11));
    EXPECT_TRUE(httpPost(url, body, "application/octet-stream", 30000, {}).ok);
    EXPECT_EQ(fake.input(), body);
    EXPECT_TRUE(httpPost(url, "", "application/json", 30000, {}).ok);
    EXPECT_EQ(fake.input(), "");
}

TEST(HttpFailures, RefusedAddressesAndMissingCurlStartNothing)
{
    FakeCurl fake;
    std::string target = fake.folder() + "/none";
    struct Refused {
        const char* url;
        const char* shown;  // never a password or token of the address
    } refused[] = {{"http://svc.example/", "http://svc.example/"}, {"ftp://svc.example/x", "ftp://svc.example/x"},
        {"svc.example", "svc.example"}, {"http://ann:pw-SECRET@svc.example/a", "http://svc.example/a"},
        {"http://svc.example/cal?token=tok-SECRET#x", "http://svc.example/cal"},
        {"ann:pw-SECRET@svc.example", "svc.example"}, {"http://svc.example/a@b", "http://svc.example/a@b"}};
    for (const Refused& r : refused) {
        const char* bad = r.url;
        std::string message = std::string("Not an https:// address: ") + r.shown;
        for (const HttpResult& d : {httpPost(bad, "{}", "application/json", 30000, {}), httpGet(bad, 30000),
                 httpDownload(bad, target, 1000)}) {
            EXPECT_FALSE(d.ok);
            EXPECT_EQ(d.status, 0);
            EXPECT_EQ(d.text, message);
            EXPECT_EQ(d.failure, HttpFailure::notStarted);
        }
    }
    EXPECT_FALSE(fake.ran());

    std::string empty = test::makeTempFolder();
    std::string saved = std::getenv("PATH");
    ::setenv("PATH", empty.c_str(), 1);
    EXPECT_EQ(httpPost(url, "{}", "application/json", 30000, {}).text,
        "The curl command is not installed, so Quenmark cannot sign in from here.");
    EXPECT_EQ(httpGet(url, 30000).text, "The curl command is not installed.");
    EXPECT_EQ(httpDownload(url, target, 1000).text,
        "The curl command is not installed, so Quenmark cannot download the update.");
    EXPECT_EQ(httpGet(url, 30000).failure, HttpFailure::notStarted);
    ::setenv("PATH", saved.c_str(), 1);
    EXPECT_FALSE(std::filesystem::exists(target));
    test::removeTree(empty);
}

TEST(HttpOutput, TransferResultsTable)
{
    constexpr HttpFailure none = HttpFailure::none, transport = HttpFailure::transport, timeout = HttpFailure::timeout;
    struct Case {
        const char* output;
        int exitCode;
        bool ok;
        int status;
        const char* text;
        HttpFailure failure;
    } cases[] = {
        {"{\"a\":1}\n200", 0, true, 200, "{\"a\":1}", none},
        {"body\n\n\n404", 0, true, 404, "body\n\n", none},
        {"\n204", 0, true, 204, "", none},
        {"body\n 200 \r\n", 0, false, 0, "body\n 200", transport},  // the status line is the last one, here empty
        {"\ncurl: (6) Could not resolve host: svc.example\n\n000", 6, false, 0,
            "curl: (6) Could not resolve host: svc.example", HttpFailure::unconnected},
        {"curl: (7) Failed to connect\n000", 7, false, 0, "curl: (7) Failed to connect", HttpFailure::unconnected},
        {"\n000", 0, false, 0, "curl exited with code 0", transport},
        {"", 28, false, 0, "curl exited with code 28", timeout},
        {"curl: (28) Operation timed out after 1001 milliseconds\n000", 28, false, 0,
            "curl: (28) Operation timed out after 1001 milliseconds", timeout},
        // A POST's status comes with the seconds its connection took, none
        // when it timed out before one was made.
        {"{\"a\":1}\n200 0.001234", 0, true, 200, "{\"a\":1}", none},
        {"curl: (28) Connection timed out after 1002 milliseconds\n000 0.000000", 28, false, 0,
            "curl: (28) Connection timed out after 1002 milliseconds", HttpFailure::unconnected},
        {"curl: (28) Operation timed out after 2001 milliseconds\n000 0.000187", 28, false, 0,
            "curl: (28) Operation timed out after 2001 milliseconds", timeout},
        {"partial\n200", 18, false, 0, "partial", transport},
        {"x\nabc", 0, false, 0, "x", transport},
        {"x\n99999999999", 0, false, 0, "x", transport},
        {"x\n-5", 0, false, 0, "x", transport},
        {"no feed at all", 0, false, 0, "no feed at all", transport},
    };
    for (const Case& c : cases) {
        HttpResult r = readTransferOutput(c.output, c.exitCode);
        EXPECT_EQ(r.ok, c.ok) << c.output;
        EXPECT_EQ(r.status, c.status) << c.output;
        EXPECT_EQ(r.text, c.text) << c.output;
        EXPECT_EQ(int(r.failure), int(c.failure)) << c.output;
    }
}

// Only a call that made no connection says nothing of it left: a POST,
// which never follows a redirect. A call that does may have been taken by
// a server before the hop that failed; a connection lost or timed out may
// have carried the request.
TEST(HttpFailures, OnlyACallThatMadeNoConnectionIsUnconnected)
{
    FakeCurl fake;
    const std::string target = fake.folder() + "/pkg.deb";
    constexpr HttpFailure unconnected = HttpFailure::unconnected, transport = HttpFailure::transport;
    struct Case {
        int exitCode;
        const char* line;
        HttpFailure post;  // a GET or a download, following redirects, is transport where this is unconnected
    } cases[] = {
        {5, "curl: (5) Could not resolve proxy: proxy.example", unconnected},
        {6, "curl: (6) Could not resolve host: svc.example", unconnected},
        {7, "curl: (7) Failed to connect to svc.example port 443", unconnected},
        {28, "curl: (28) Operation timed out", HttpFailure::timeout},
        {35, "curl: (35) OpenSSL SSL_connect: Connection reset by peer", transport},
        {52, "curl: (52) Empty reply from server", transport},
        {56, "curl: (56) Recv failure: Connection reset by peer", transport},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        fake.answer(std::string(c.line) + "\n000", c.exitCode, true);
        const HttpFailure followed = c.post == unconnected ? transport : c.post;
        EXPECT_EQ(int(httpPost(url, "{}", "application/json", 20000, {}).failure), int(c.post));
        EXPECT_EQ(int(httpGet(url, 20000).failure), int(followed));
        EXPECT_EQ(int(httpDownload(url, target, 1000).failure), int(followed));
        EXPECT_TRUE(serverUnreached(httpPost(url, "{}", "application/json", 20000, {})));
    }
}

// Against real curl on loopback: a server whose queue of connections is
// full takes no more, as one behind a port that drops them, and curl times
// out before anything is sent. (A server that answers nothing once
// connected times a call out as may have been taken: HttpTimeLimits.)
TEST(HttpFailures, AConnectionAttemptThatTimesOutSentNothing)
{
    qm::testing::ScopedEnv env;
    test::clearProxies(env);
    test::DroppingPort port;
    HttpResult dropped = httpPost(port.base() + "/api/v1/sync", "{}", "application/json", 1000, {});
    EXPECT_EQ(int(dropped.failure), int(HttpFailure::unconnected)) << dropped.text;
    EXPECT_TRUE(serverUnreached(dropped));
}

// A call asked to stop only while nothing of it can have been sent, with a
// real curl: one still opening its connection (to a port that drops it)
// ends as abandoned, long before its limit to connect; one asked before it
// started ends so too; one the service holds once connected goes on to its
// answer and says so.
class HttpStops : public test::NetTest { };

TEST_F(HttpStops, OnlyACallThatSentNothingIsAbandoned)
{
    test::DroppingPort port;
    const int fillers = port.connecting();
    service.control("fault", {{"path", "me"}, {"stall", true}, {"status", 200}, {"json", {{"held", true}}}});
    struct Case {
        const char* what;
        std::string url;
        bool askedFirst;
        std::function<bool()> underWay;  // the call is where it is asked
        HttpFailure failure;
    } cases[] = {
        {"connecting", port.base() + "/api/v1/sync", false, [&] { return port.connecting() > fillers; },
            HttpFailure::abandoned},
        {"asked before it started", port.base() + "/api/v1/sync", true, [] { return true; }, HttpFailure::abandoned},
        {"connected", service.base() + "/api/v1/me", false, [&] { return service.control("stalled")["count"] == 1; },
            HttpFailure::none},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HttpCancel unsent;
        if (c.askedFirst)
            unsent.cancelUnsent();
        HttpResult result;
        std::atomic<bool> done{false};
        std::thread call([&] {
            const HttpBodyPieces body = [given = false]() mutable {
                return std::exchange(given, true) ? std::string_view() : std::string_view("{}");
            };
            result = httpPost(c.url, body, "application/json", {.ms = 60000, .kind = HttpLimitKind::withoutProgress},
                {}, nullptr, kMaxApiReplyBytes, &unsent);
            done = true;
        });
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!c.underWay() && !done && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        unsent.cancelUnsent();
        if (c.failure == HttpFailure::none) {
            while (!unsent.wentOn() && std::chrono::steady_clock::now() < until)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            EXPECT_TRUE(unsent.wentOn());
            service.control("release");
        }
        call.join();
        EXPECT_EQ(int(result.failure), int(c.failure)) << result.text;
        if (c.failure == HttpFailure::none) {
            EXPECT_EQ(result.status, 200);
            EXPECT_EQ(parseJson(result.text), Json({{"held", true}}));
        } else {
            EXPECT_EQ(result.text, httpAbandonedMessage);
            EXPECT_FALSE(serverUnreached(result));
            EXPECT_FALSE(unsent.wentOn());
        }
    }
}

TEST(HttpOutput, DownloadResultsTable)
{
    constexpr HttpFailure none = HttpFailure::none, transport = HttpFailure::transport, timeout = HttpFailure::timeout;
    struct Case {
        const char* output;
        int exitCode;
        bool ok;
        int status;
        const char* text;
        bool remove;
        HttpFailure failure;
    } cases[] = {
        {"200", 0, true, 200, "", false, none},
        {"\n200\n", 0, true, 200, "", false, none},
        {"404", 0, true, 404, "", true, none},
        {"000", 0, false, 0, "curl exited with code 0", true, transport},
        {"", 7, false, 0, "curl exited with code 7", true, transport},
        {"12", 7, false, 0, "curl exited with code 7", true, transport},
        {"curl: (18) transfer closed with 10 bytes remaining to read\n200", 18, false, 0,
            "curl: (18) transfer closed with 10 bytes remaining to read", true, transport},
        {"curl: (7) Failed to connect to 127.0.0.1 port 9\n000", 7, false, 0,
            "curl: (7) Failed to connect to 127.0.0.1 port 9", true, transport},
        {"curl: (28) Operation timed out\n000", 28, false, 0, "curl: (28) Operation timed out", true, timeout},
    };
    for (const Case& c : cases) {
        DownloadOutcome d = readDownloadOutput(c.output, c.exitCode);
        EXPECT_EQ(d.result.ok, c.ok) << c.output;
        EXPECT_EQ(d.result.status, c.status) << c.output;
        EXPECT_EQ(d.result.text, c.text) << c.output;
        EXPECT_EQ(d.removeTarget, c.remove) << c.output;
        EXPECT_EQ(int(d.result.failure), int(c.failure)) << c.output;
    }
}

TEST(HttpFailures, ErrorLinesOnStandardErrorAreJoinedAndDownloadsLeaveNoFile)
{
    FakeCurl fake;
    fake.answer("curl: (7) Failed to connect to svc.example port 443\n\n000", 7, true);
    HttpResult r = httpGet(url, 20000);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.text, "curl: (7) Failed to connect to svc.example port 443");

    std::string target = fake.folder() + "/pkg.deb";
    fake.downloadBody("<html>not found</html>");
    fake.answer("404");
    HttpResult missing = httpDownload(url, target, 1000);
    EXPECT_TRUE(missing.ok);
    EXPECT_EQ(missing.status, 404);
    EXPECT_FALSE(std::filesystem::exists(target));

    fake.downloadBody("half");
    fake.answer("curl: (18) transfer closed\n200", 18);
    EXPECT_FALSE(httpDownload(url, target, 1000).ok);
    EXPECT_FALSE(std::filesystem::exists(target));

    fake.downloadBody("package");
    fake.answer("200");
    EXPECT_TRUE(httpDownload(url, target, 1000).ok);
    EXPECT_TRUE(std::filesystem::exists(target));
}

TEST(HttpCaps, RepliesPastTheirCapFailAndDownloadsLeaveNoFile)
{
    FakeCurl fake;
    std::string target = fake.folder() + "/pkg.deb";
    const std::string tooLarge = "The server's answer was larger than 16 MiB, so Quenmark stopped receiving it.";
    std::string atCap(kMaxApiReplyBytes, 'a');
    fake.answer(atCap + "\n200");
    EXPECT_EQ(httpPost(url, "{}", "application/json", 30000, {}).text.size(), kMaxApiReplyBytes);
    fake.answer(atCap + "b\n200");
    for (const HttpResult& r : {httpPost(url, "{}", "application/json", 30000, {}), httpGet(url, 30000)}) {
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.text, tooLarge);
        EXPECT_EQ(r.failure, HttpFailure::tooLarge);
    }
    fake.answer("12345\n200");
    EXPECT_EQ(httpGet(url, 30000, nullptr, 5).text, "12345");
    EXPECT_EQ(httpGet(url, 30000, nullptr, 4).text,
        "The server's answer was larger than 4 bytes, so Quenmark stopped receiving it.");
    // curl refuses an announced size past --max-filesize with code 63.
    fake.answer("curl: (63) Maximum file size exceeded\n000", 63, true);
    EXPECT_EQ(httpGet(url, 30000, nullptr, 4 << 20).text,
        "The server's answer was larger than 4 MiB, so Quenmark stopped receiving it.");
    fake.downloadBody("partial");
    HttpResult download = httpDownload(url, target, 7);
    EXPECT_EQ(download.text, "The server's answer was larger than 7 bytes, so Quenmark stopped receiving it.");
    EXPECT_EQ(download.failure, HttpFailure::tooLarge);
    EXPECT_FALSE(std::filesystem::exists(target));

    // A download larger than the manifest's size, though curl reports success;
    // a larger file left from before does not count.
    fake.answer("200");
    fake.downloadBody("package");
    writeFileAtomic(target, std::string(1 << 20, 'o'));
    EXPECT_TRUE(httpDownload(url, target, 7).ok);
    EXPECT_EQ(readFile(target), "package");
    EXPECT_TRUE(std::filesystem::exists(target));
    fake.downloadBody("package!");
    EXPECT_EQ(httpDownload(url, target, 7).text,
        "The server's answer was larger than 7 bytes, so Quenmark stopped receiving it.");
    EXPECT_FALSE(std::filesystem::exists(target));
}

TEST(HttpCaps, AStreamWithoutAnnouncedSizeIsCutOffOnTheWay)
{
    // 300 MB arrive with no size announced: the call stops once the cap is
    // passed instead of holding (or writing) all of it.
    FakeCurl fake;
    fake.mode("flood");
    std::string target = fake.folder() + "/pkg.deb";
    const std::string oneMiB = "The server's answer was larger than 1 MiB, so Quenmark stopped receiving it.";
    EXPECT_EQ(httpGet(url, 30000, nullptr, 1 << 20).text, oneMiB);
    EXPECT_EQ(httpPost(url, "{}", "application/json", 30000, {}, nullptr, 1 << 20).text, oneMiB);
    EXPECT_EQ(httpDownload(url, target, 1 << 20).text, oneMiB);
    EXPECT_FALSE(std::filesystem::exists(target));
    EXPECT_TRUE(test::noChildren());
}

TEST(HttpProcess, ChildGetsOnlyItsStreamsAndDefaultSignals)
{
    FakeCurl fake;
    ASSERT_TRUE(httpPost(url, "{}", "application/json", 30000, {}).ok);
    // Past the three streams the child passes on only what it opened itself
    // (the listing's own folder); none is a pipe or socket of this process.
    std::string fds = fake.record("fds");
    std::istringstream lines(fds);
    std::string line;
    while (std::getline(lines, line)) {
        int fd = std::stoi(line);
        if (fd > 2) {
            EXPECT_EQ(line.find("pipe:"), std::string::npos) << line;
            EXPECT_EQ(line.find("socket:"), std::string::npos) << line;
        }
    }
    // SIGPIPE (bit 13, mask 0x1000) is back to default in the child, and
    // nothing is blocked, though this process ignores it.
    std::string signals = fake.record("signals");
    auto mask = [&](const char* name) {
        std::size_t at = signals.find(name);
        return std::stoull(signals.substr(at + 7, signals.find('\n', at) - at - 7), nullptr, 16);
    };
    EXPECT_EQ(mask("SigIgn:") & 0x1000, 0u);
    EXPECT_EQ(mask("SigBlk:"), 0u);
    EXPECT_EQ(std::signal(SIGPIPE, SIG_IGN), SIG_IGN);  // the client ignores it in this process
}

TEST(HttpProcess, UnreadBodyNeitherKillsNorFails)
{
    FakeCurl fake;
    fake.mode("noread");
    fake.answer("{\"ok\":true}\n200");
    std::string body(8 << 20, 'b');  // far beyond a pipe's buffer
    for (int i = 0; i < 5; ++i) {
        HttpResult r = httpPost(url, body, "application/json", 30000, {});
        EXPECT_TRUE(r.ok);
        EXPECT_EQ(r.status, 200);
        EXPECT_EQ(r.text, "{\"ok\":true}");
    }
    fake.answer("curl: (55) Send failure: Broken pipe\n000", 55);
    EXPECT_EQ(httpPost(url, body, "application/json", 30000, {}).text, "curl: (55) Send failure: Broken pipe");
}

void noteSignal(int) { }

TEST(HttpProcess, SignalsDuringACallAreRetried)
{
    FakeCurl fake;
    fake.mode("slowread");
    fake.answer("done\n200");
    struct sigaction action = {};
    action.sa_handler = noteSignal;  // no SA_RESTART: every blocking call sees EINTR
    sigaction(SIGUSR1, &action, nullptr);
    std::string body(1 << 20, 'z');
    HttpResult result;
    std::atomic<bool> done{false};
    std::thread caller([&] {
        result = httpPost(url, body, "application/json", 30000, {});
        done = true;
    });
    pthread_t target = caller.native_handle();
    while (!done) {
        pthread_kill(target, SIGUSR1);
        std::this_thread::sleep_for(std::chrono::microseconds(300));
    }
    caller.join();
    signal(SIGUSR1, SIG_DFL);
    EXPECT_TRUE(result.ok);
    EXPECT_EQ(result.text, "done");
    EXPECT_EQ(fake.input(), body);
    EXPECT_TRUE(test::noChildren());
}

TEST(HttpProcess, AnotherThreadCancelsARunningCall)
{
    FakeCurl fake;
    fake.mode("sleep");
    std::string target = fake.folder() + "/pkg.deb";
    fake.downloadBody("x");
    for (int which = 0; which < 3; ++which) {
        HttpCancel cancel;
        HttpResult result;
        auto start = std::chrono::steady_clock::now();
        std::thread caller([&] {
            if (which == 0)
                result = httpPost(url, "{}", "application/json", 60000, {}, &cancel);
            else if (which == 1)
                result = httpGet(url, 60000, &cancel);
            else
                result = httpDownload(url, target, 1000, &cancel);
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        cancel.cancel();
        caller.join();
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
        EXPECT_FALSE(result.ok);
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.text, httpCancelledMessage);
        EXPECT_EQ(result.failure, HttpFailure::cancelled);
        EXPECT_TRUE(test::noChildren());
        // A cancelled token stops later calls before they start anything.
        HttpResult later = httpGet(url, 60000, &cancel);
        EXPECT_EQ(later.text, httpCancelledMessage);
        EXPECT_EQ(later.failure, HttpFailure::cancelled);
    }
    EXPECT_FALSE(std::filesystem::exists(target));
}

TEST(HttpProcess, OneCallsChildNeverHoldsAnothersPipes)
{
    // A POST whose curl reads its body only after another thread started a
    // long-running curl: were the second child to inherit the first one's
    // stdin pipe, the first body would never end and the POST would hang.
    FakeCurl fake;
    fake.mode("slowread");
    HttpResult first;
    std::thread poster([&] { first = httpPost(url, std::string(1 << 15, 'a'), "application/json", 30000, {}); });
    for (int i = 0; i < 1000 && !fake.ran(); ++i)  // the first child has read its mode once it recorded itself
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    fake.mode("sleep");
    HttpCancel cancel;
    std::thread sleeper([&] { httpGet(url, 60000, &cancel); });
    auto start = std::chrono::steady_clock::now();
    poster.join();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    EXPECT_TRUE(first.ok);
    cancel.cancel();
    sleeper.join();
    EXPECT_TRUE(test::noChildren());
}

TEST(HttpProcess, TwoThreadsHundredsOfTimesLeakNothing)
{
    FakeCurl fake;
    fake.mode("quiet");
    std::string target = fake.folder() + "/pkg.bin";
    fake.downloadBody("payload");
    int before = test::openDescriptorCount();
    std::atomic<int> good{0};
    std::thread posts([&] {
        std::string body(20000, 'p');
        for (int i = 0; i < 300; ++i)
            good += httpPost(url, body, "application/json", 30000, {}).ok;
    });
    std::thread downloads([&] {
        for (int i = 0; i < 300; ++i)
            good += httpDownload(url, target + std::to_string(i % 3), 1000, nullptr).ok;
    });
    posts.join();
    downloads.join();
    EXPECT_EQ(good.load(), 600);
    EXPECT_EQ(test::openDescriptorCount(), before);
    EXPECT_TRUE(test::noChildren());
}

}  // namespace
}  // namespace qm
