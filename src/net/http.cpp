#include "net/http.h"

#include "core/files.h"

#include "core/ascii.h"
#include "core/errors.h"
#include "core/shown_address.h"
#include "net/http_internal.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>

namespace qm {

namespace {

constexpr std::string_view noCurlPost = "The curl command is not installed, so Quenmark cannot sign in from here.";
constexpr std::string_view noCurlGet = "The curl command is not installed.";
constexpr std::string_view noCurlDownload =
    "The curl command is not installed, so Quenmark cannot download the update.";

HttpResult failure(HttpFailure kind, std::string text) { return HttpResult{false, 0, std::move(text), kind}; }

std::string errnoText(int error) { return std::strerror(error); }

// A descriptor closed when it goes out of scope.
class Fd {
public:
    Fd() = default;
    explicit Fd(int fd)
        : m_fd(fd)
    {
    }
    ~Fd() { reset(); }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;

    int get() const { return m_fd; }
    bool open() const { return m_fd >= 0; }
    void adopt(int fd)
    {
        reset();
        m_fd = fd;
    }
    int release()
    {
        int fd = m_fd;
        m_fd = -1;
        return fd;
    }
    void reset()
    {
        if (m_fd >= 0)
            ::close(m_fd);  // never retried: on Linux the descriptor is gone even after EINTR
        m_fd = -1;
    }

private:
    int m_fd = -1;
};

void makePipe(Fd& readEnd, Fd& writeEnd)
{
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        throw OSError(errnoText(errno));
    readEnd.adopt(fds[0]);
    writeEnd.adopt(fds[1]);
}

void setNonBlocking(int fd)
{
    int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) < 0)
        throw OSError(errnoText(errno));
}

// A file removed when it goes out of scope, whatever happened meanwhile.
struct RemovedFile {
    std::string path;
    ~RemovedFile()
    {
        if (!path.empty())
            ::unlink(path.c_str());
    }
};

std::string tempFolder()
{
    for (const char* name : {"TMPDIR", "TEMP", "TMP", "TEMPDIR"}) {
        const char* value = std::getenv(name);
        if (value && *value)
            return value;
    }
    return "/tmp";
}

// The extra header lines go to a file of a fresh, unguessable name that only
// this user can read, so that header values never show on a command line and
// two calls never share a file.
void writeHeaderFile(RemovedFile& file, const std::vector<std::string>& lines)
{
    std::string name = tempFolder() + "/quenmrk-headers-" + std::to_string(::getpid()) + "-XXXXXX.txt";
    Fd fd(::mkostemps(name.data(), 4, O_CLOEXEC));
    if (!fd.open())
        throw OSError(errnoText(errno));
    file.path = name;
    std::string text;
    for (const std::string& line : lines)
        text += line + "\n";
    std::string_view rest = text;
    while (!rest.empty()) {
        ssize_t n = ::write(fd.get(), rest.data(), rest.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            throw OSError(errnoText(errno));
        rest.remove_prefix(std::size_t(n));
    }
    if (::close(fd.release()) != 0)
        throw OSError(errnoText(errno));
}

struct CurlRun {
    std::string output;
    int exitCode = 0;
    bool cancelled = false;
    bool abandoned = false;  // stopped before it connected (HttpCancel::cancelUnsent)
    bool tooLarge = false;   // stopped because what arrived passed its cap
};

// What one run may take in. curl's --max-filesize only acts on a size the
// server announces, so the bytes are also counted as they arrive: on the
// output pipe, or in the file a download writes.
struct CurlCaps {
    std::uint64_t output = 0;
    const std::string* file = nullptr;
    std::uint64_t fileBytes = 0;
};

// Room past a reply's cap for the status line curl adds and its error text.
constexpr std::uint64_t kOutputSlack = 4096;

// How often a download's file is measured while curl writes it.
constexpr int kFileCheckMs = 50;

bool fileLargerThan(const std::string& path, std::uint64_t cap)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && std::uint64_t(st.st_size) > cap;
}

int exitCodeOf(int status)
{
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    if (WIFSIGNALED(status))
        return 128 + WTERMSIG(status);
    return -1;
}

int waitForChild(pid_t pid)
{
    int status = 0;
    for (;;) {
        if (::waitpid(pid, &status, 0) == pid)
            break;
        if (errno != EINTR)
            return -1;  // ECHILD: somebody set SIGCHLD to be ignored; the outcome is unknown
    }
    return exitCodeOf(status);
}

// Whether a descriptor curl holds may have carried a byte of the request:
// a TCP connection past its opening (a SYN not yet answered carries none).
// curl is never asked for a protocol over UDP, whose sockets only look up
// names; one that cannot be looked at counts as having sent.
bool mayHaveCarried(int fd)
{
    struct stat st;
    if (::fstat(fd, &st) != 0)
        return true;
    if (!S_ISSOCK(st.st_mode))
        return false;
    int protocol = 0;
    socklen_t length = sizeof protocol;
    if (::getsockopt(fd, SOL_SOCKET, SO_PROTOCOL, &protocol, &length) != 0)
        return true;
    if (protocol != IPPROTO_TCP)
        return false;
    tcp_info info{};
    length = sizeof info;
    if (::getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &length) != 0)
        return true;
    return info.tcpi_state != TCP_SYN_SENT;
}

// Whether curl, held still, holds no descriptor that may have carried a
// byte of the request. Each of its descriptors is looked at through a copy
// of it here (close-on-exec, as pidfd_getfd makes it); one that cannot be
// copied (the system allows no such look) counts as having sent.
bool nothingSentBy(pid_t pid)
{
    // Called through syscall(): the C library's own declarations of these
    // are not C++'s on every system.
    Fd process(int(::syscall(SYS_pidfd_open, pid, 0)));
    if (!process.open())
        return false;
    DIR* folder = ::opendir(("/proc/" + std::to_string(pid) + "/fd").c_str());
    if (!folder)
        return false;
    bool unsent = true;
    for (;;) {
        errno = 0;
        const dirent* entry = ::readdir(folder);
        if (!entry) {
            unsent = unsent && errno == 0;
            break;
        }
        const std::string_view name = entry->d_name;
        int target = 0;
        auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), target);
        if (error != std::errc() || end != name.data() + name.size())
            continue;  // "." and ".."
        Fd copy(int(::syscall(SYS_pidfd_getfd, process.get(), target, 0)));
        if (!copy.open() || mayHaveCarried(copy.get())) {
            unsent = false;
            break;
        }
    }
    ::closedir(folder);
    return unsent;
}

enum class UnsentLook : std::uint8_t { abandoned, wentOn, ended };

// Stops curl if nothing of the request can have left this machine. It is
// held still (SIGSTOP) while its connections are looked at, so that none
// sends meanwhile, then killed or let go on. One that ended before it could
// be held is reaped here, its exit code in `exitCode`.
UnsentLook stopIfUnsent(pid_t pid, int& exitCode)
{
    if (::kill(pid, SIGSTOP) != 0)
        return UnsentLook::wentOn;
    int status = 0;
    for (;;) {
        if (::waitpid(pid, &status, WUNTRACED) == pid)
            break;
        if (errno != EINTR) {
            ::kill(pid, SIGCONT);
            return UnsentLook::wentOn;
        }
    }
    if (!WIFSTOPPED(status)) {
        exitCode = exitCodeOf(status);
        return UnsentLook::ended;
    }
    const bool unsent = nothingSentBy(pid);
    ::kill(pid, unsent ? SIGKILL : SIGCONT);
    return unsent ? UnsentLook::abandoned : UnsentLook::wentOn;
}

class SpawnSetup {
public:
    SpawnSetup()
    {
        ::posix_spawn_file_actions_init(&actions);
        ::posix_spawnattr_init(&attr);
    }
    ~SpawnSetup()
    {
        ::posix_spawn_file_actions_destroy(&actions);
        ::posix_spawnattr_destroy(&attr);
    }
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attr;
};

void check(int error)
{
    if (error != 0)
        throw OSError(errnoText(error));
}

// Runs curl with its standard error joined to its standard output, writes
// `input` (if any) to its standard input while reading the output, and reaps
// it on every path. All our descriptors are close-on-exec, so the child gets
// exactly its three standard streams, and no curl of another thread keeps
// this one's pipes open.
CurlRun runCurl(const std::string& program, const std::vector<std::string>& args, const HttpBodyPieces* input,
    const HttpCancel* cancel, const CurlCaps& caps, const HttpCancel* unsent = nullptr)
{
    ignoreSigpipe();
    Fd outRead, outWrite, inRead, inWrite;
    makePipe(outRead, outWrite);
    if (input)
        makePipe(inRead, inWrite);

    SpawnSetup setup;
    if (input)
        check(::posix_spawn_file_actions_adddup2(&setup.actions, inRead.get(), 0));
    else
        check(::posix_spawn_file_actions_addopen(&setup.actions, 0, "/dev/null", O_RDONLY, 0));
    check(::posix_spawn_file_actions_adddup2(&setup.actions, outWrite.get(), 1));
    check(::posix_spawn_file_actions_adddup2(&setup.actions, outWrite.get(), 2));
    // Descriptors this process inherited without close-on-exec stay out of curl too.
    check(::posix_spawn_file_actions_addclosefrom_np(&setup.actions, 3));
    // The child starts with default signal handling (SIGPIPE included, which
    // this process ignores) and nothing blocked, whatever this thread has.
    sigset_t all, none;
    sigfillset(&all);
    sigemptyset(&none);
    check(::posix_spawnattr_setsigdefault(&setup.attr, &all));
    check(::posix_spawnattr_setsigmask(&setup.attr, &none));
    check(::posix_spawnattr_setflags(&setup.attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK));

    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);

    pid_t pid = 0;
    check(::posix_spawn(&pid, program.c_str(), &setup.actions, &setup.attr, argv.data(), environ));
    outWrite.reset();
    inRead.reset();

    CurlRun run;
    // curl's exit code, once reaped while it was looked at.
    std::optional<int> ended;
    try {
        setNonBlocking(outRead.get());
        std::string_view pending = input ? (*input)() : std::string_view();
        if (inWrite.open()) {
            if (pending.empty())
                inWrite.reset();
            else
                setNonBlocking(inWrite.get());
        }
        char buffer[65536];
        bool watchUnsent = unsent != nullptr;
        while (outRead.open()) {
            pollfd fds[4];
            int count = 0;
            int outIndex = count++;
            fds[outIndex] = {outRead.get(), POLLIN, 0};
            int inIndex = -1, cancelIndex = -1, unsentIndex = -1;
            if (inWrite.open()) {
                inIndex = count++;
                fds[inIndex] = {inWrite.get(), POLLOUT, 0};
            }
            if (cancel) {
                cancelIndex = count++;
                fds[cancelIndex] = {cancel->waitFd(), POLLIN, 0};
            }
            if (watchUnsent) {
                unsentIndex = count++;
                fds[unsentIndex] = {unsent->waitFd(), POLLIN, 0};
            }
            if (::poll(fds, nfds_t(count), caps.file ? kFileCheckMs : -1) < 0) {
                if (errno == EINTR)
                    continue;
                throw OSError(errnoText(errno));
            }
            if (caps.file && fileLargerThan(*caps.file, caps.fileBytes)) {
                ::kill(pid, SIGKILL);
                run.tooLarge = true;
                break;
            }
            if (cancelIndex >= 0 && fds[cancelIndex].revents != 0) {
                ::kill(pid, SIGKILL);
                run.cancelled = true;
                break;
            }
            if (unsentIndex >= 0 && fds[unsentIndex].revents != 0) {
                // Looked at once: a connection made stays made.
                watchUnsent = false;
                int exitCode = -1;
                switch (stopIfUnsent(pid, exitCode)) {
                case UnsentLook::abandoned:
                    run.abandoned = true;
                    break;
                case UnsentLook::wentOn:
                    unsent->noteWentOn();
                    break;
                case UnsentLook::ended:
                    ended = exitCode;
                    break;
                }
                if (run.abandoned)
                    break;
            }
            if (inIndex >= 0 && fds[inIndex].revents != 0) {
                ssize_t n = ::write(inWrite.get(), pending.data(), std::min<std::size_t>(pending.size(), 65536));
                if (n > 0) {
                    pending.remove_prefix(std::size_t(n));
                    if (pending.empty())
                        pending = (*input)();
                    if (pending.empty())
                        inWrite.reset();  // end of the body for curl
                } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
                    // curl stopped reading (it failed, or needed no body): its
                    // exit code and output tell what happened.
                    inWrite.reset();
                }
            }
            if (fds[outIndex].revents != 0) {
                ssize_t n = ::read(outRead.get(), buffer, sizeof buffer);
                if (n > 0) {
                    run.output.append(buffer, std::size_t(n));
                    if (run.output.size() > caps.output) {
                        ::kill(pid, SIGKILL);
                        run.tooLarge = true;
                        break;
                    }
                } else if (n == 0 || (errno != EAGAIN && errno != EINTR))
                    outRead.reset();
            }
        }
    } catch (...) {
        outRead.reset();
        inWrite.reset();
        if (!ended) {
            ::kill(pid, SIGKILL);
            waitForChild(pid);
        }
        throw;
    }
    outRead.reset();
    inWrite.reset();
    run.exitCode = ended ? *ended : waitForChild(pid);
    return run;
}

std::string exitMessage(int exitCode) { return "curl exited with code " + std::to_string(exitCode); }

// curl's exit code when the server announced more than --max-filesize.
constexpr int kCurlFileTooLarge = 63;
// curl's exit code when --max-time, --speed-time (nothing moved for that
// long) or its connect time-out passed.
constexpr int kCurlTimedOut = 28;

// curl's exit codes when it made no connection to send the request on: the
// proxy's name or the server's not found, or the connection refused.
constexpr int kCurlProxyNotFound = 5;
constexpr int kCurlHostNotFound = 6;
constexpr int kCurlNotConnected = 7;

// Whether curl made a connection, by the seconds it says that took
// ("0.000000" when it made none); nothing when it said nothing of it. curl
// sends a request only on a connection made, and may count one made only
// once its TLS is set up too, so zero says nothing of the request was sent.
std::optional<bool> connectionMade(std::string_view seconds)
{
    bool point = false, digit = false, nonZero = false;
    for (char c : seconds) {
        if ((c == '.' || c == ',') && !point) {
            point = true;
        } else if (isAsciiDigit(c)) {
            digit = true;
            nonZero = nonZero || c != '0';
        } else {
            return std::nullopt;
        }
    }
    if (!digit)
        return std::nullopt;
    return nonZero;
}

// `connected` is what curl said of its connection, when it said anything.
HttpFailure exitFailure(int exitCode, std::optional<bool> connected = std::nullopt)
{
    switch (exitCode) {
    case kCurlTimedOut:
        // A server that drops the attempts to reach it times curl out with
        // nothing sent, as surely as one that refuses them.
        return connected == false ? HttpFailure::unconnected : HttpFailure::timeout;
    case kCurlProxyNotFound:
    case kCurlHostNotFound:
    case kCurlNotConnected:
        return HttpFailure::unconnected;
    default:
        return HttpFailure::transport;
    }
}

std::string sizeText(std::uint64_t bytes)
{
    if (bytes >= (1u << 20) && bytes % (1u << 20) == 0)
        return std::to_string(bytes >> 20) + " MiB";
    if (bytes >= 1024 && bytes % 1024 == 0)
        return std::to_string(bytes >> 10) + " KiB";
    return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
}

// A status text of digits only that fits an int32; anything else is 0.
std::int32_t readStatus(std::string_view text)
{
    if (text.empty())
        return 0;
    for (char c : text)
        if (!isAsciiDigit(c))
            return 0;
    std::int32_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size())
        return 0;
    return value;
}

}  // namespace

HttpCancel::HttpCancel()
{
    if (::pipe2(m_pipe, O_CLOEXEC | O_NONBLOCK) != 0)
        throw OSError(errnoText(errno));
}

HttpCancel::~HttpCancel()
{
    ::close(m_pipe[0]);
    ::close(m_pipe[1]);
}

void HttpCancel::cancel()
{
    m_cancelled.store(true);
    wake();
}

void HttpCancel::cancelUnsent()
{
    m_unsentAsked.store(true);
    wake();
}

void HttpCancel::wake()
{
    char byte = 1;
    // One byte is enough to keep the read end readable for good; a full pipe
    // (EAGAIN) means it already is.
    while (::write(m_pipe[1], &byte, 1) < 0 && errno == EINTR) {
    }
}

void ignoreSigpipe()
{
    static std::once_flag once;
    std::call_once(once, [] { ::signal(SIGPIPE, SIG_IGN); });
}

std::optional<HttpsUrl> splitHttpsUrl(std::string_view url)
{
    constexpr std::string_view scheme = "https://";
    if (url.substr(0, scheme.size()) != scheme)
        return std::nullopt;
    std::string_view rest = url.substr(scheme.size());
    std::size_t slash = rest.find('/');
    if (slash == std::string_view::npos)
        return HttpsUrl{std::string(rest), "/"};
    return HttpsUrl{std::string(rest.substr(0, slash)), std::string(rest.substr(slash))};
}

bool serverUnreached(const HttpResult& result)
{
    return !result.ok && result.failure != HttpFailure::tooLarge && result.failure != HttpFailure::cancelled
        && result.failure != HttpFailure::abandoned;
}

std::string replyTooLargeMessage(std::uint64_t cap)
{
    return "The server's answer was larger than " + sizeText(cap) + ", so Quenmark stopped receiving it.";
}

int curlTimeLimit(int timeoutMs) { return timeoutMs < 2000 ? 1 : timeoutMs / 1000; }

// Besides the fixed order, every command starts with -q, which keeps curl
// from reading the user's configuration file (one line there could switch
// off certificate checks while a password is sent; proxies still come from
// the environment). It restricts curl to https (redirects included: an https
// address must never lead to plain http) and turns off its URL globbing,
// which would otherwise expand "{a,b}" or "[1-3]" in an address into several
// requests with their outputs joined.
std::vector<std::string> curlPostArguments(std::string_view url, std::string_view contentType, HttpTimeLimit limit,
    const std::string& headerFile, std::uint64_t maxBytes)
{
    const std::string seconds = std::to_string(curlTimeLimit(limit.ms));
    std::vector<std::string> args = {"-q", "-sS", "--proto", "=https", "--globoff"};
    // Below one byte a second for that long is nothing moving. Reaching the
    // server moves nothing either, so it has a limit of its own, no longer
    // than the one on the whole connection phase.
    if (limit.kind == HttpLimitKind::withoutProgress)
        args.insert(args.end(),
            {"--speed-limit", "1", "--speed-time", seconds, "--connect-timeout",
                std::to_string(curlTimeLimit(std::min(limit.ms, kHttpConnectLimitMs)))});
    else
        args.insert(args.end(), {"--max-time", seconds});
    args.insert(args.end(),
        {"--max-filesize", std::to_string(maxBytes), "-X", "POST", "-H", "Content-Type: " + std::string(contentType),
            "-H", "Accept: application/json"});
    if (!headerFile.empty()) {
        args.push_back("-H");
        args.push_back("@" + headerFile);
    }
    // Besides the status, the write-out says whether a connection was made,
    // which tells a request never sent from one that may have been taken.
    for (const char* arg : {"-A", "Quenmark", "--data-binary", "@-", "-w", "\n%{http_code} %{time_connect}"})
        args.push_back(arg);
    args.push_back(std::string(url));
    return args;
}

std::vector<std::string> curlGetArguments(std::string_view url, int timeoutMs, std::uint64_t maxBytes)
{
    return {"-q", "-sS", "--proto", "=https", "--globoff", "-L", "--max-time", std::to_string(curlTimeLimit(timeoutMs)),
        "--max-filesize", std::to_string(maxBytes), "-H", "Accept: application/json", "-A", "Quenmark", "-w",
        "\n%{http_code}", std::string(url)};
}

std::vector<std::string> curlDownloadArguments(
    std::string_view url, const std::string& targetPath, std::uint64_t maxBytes)
{
    return {"-q", "-sS", "--proto", "=https", "--globoff", "-L", "--max-time", "1800", "--max-filesize",
        std::to_string(maxBytes), "-A", "Quenmark", "-o", targetPath, "-w", "%{http_code}", std::string(url)};
}

HttpResult readTransferOutput(std::string output, int exitCode)
{
    std::size_t lastFeed = output.rfind('\n');
    std::string_view statusText, body = output;
    if (lastFeed != std::string::npos) {
        statusText = trimAsciiBlanks(body.substr(lastFeed + 1));
        body = body.substr(0, lastFeed);
    }
    // A POST's line goes on with the time its connection took: "200 0.031".
    std::optional<bool> connected;
    if (std::size_t blank = statusText.find(' '); blank != std::string_view::npos) {
        connected = connectionMade(statusText.substr(blank + 1));
        statusText = connected ? statusText.substr(0, blank) : std::string_view();
    }
    std::int32_t status = readStatus(statusText);
    if (exitCode != 0 || status == 0) {
        std::string_view message = trimAsciiBlanks(body);
        return failure(
            exitFailure(exitCode, connected), message.empty() ? exitMessage(exitCode) : std::string(message));
    }
    // The body becomes the result where it lies: a reply may be a whole
    // budget, and a copy would hold it twice.
    output.resize(body.size());
    return HttpResult{true, status, std::move(output)};
}

namespace {

// A call that follows redirects may fail to connect to a later hop after an
// earlier server took the request.
HttpResult followedRedirects(HttpResult result)
{
    if (result.failure == HttpFailure::unconnected)
        result.failure = HttpFailure::transport;
    return result;
}

}  // namespace

DownloadOutcome readDownloadOutput(std::string_view output, int exitCode)
{
    std::string_view text = trimAsciiBlanks(output);
    std::string_view statusText = text.size() > 3 ? text.substr(text.size() - 3) : text;
    std::int32_t status = readStatus(statusText);
    if (exitCode != 0 || status == 0) {
        std::string message =
            text.size() < 4 ? exitMessage(exitCode) : std::string(trimAsciiBlanks(text.substr(0, text.size() - 3)));
        return {followedRedirects(failure(exitFailure(exitCode), std::move(message))), true};
    }
    return {HttpResult{true, status, ""}, status != 200};
}

std::optional<std::string> findCurl() { return findExecutable("curl"); }

namespace {

// What a transfer checks before it starts a child: an https address, a curl
// to run and a token not yet cancelled. Exactly one of the two is set.
struct TransferStart {
    std::string curl;
    std::optional<HttpResult> refusal;
};

TransferStart startTransfer(
    std::string_view url, std::string_view noCurl, const HttpCancel* cancel, const HttpCancel* unsent = nullptr)
{
    if (!splitHttpsUrl(url))
        return {{}, failure(HttpFailure::notStarted, "Not an https:// address: " + addressForMessage(url))};
    std::optional<std::string> curl = findCurl();
    if (!curl)
        return {{}, failure(HttpFailure::notStarted, std::string(noCurl))};
    if (cancel && cancel->cancelled())
        return {{}, failure(HttpFailure::cancelled, std::string(httpCancelledMessage))};
    if (unsent && unsent->unsentAsked())
        return {{}, failure(HttpFailure::abandoned, std::string(httpAbandonedMessage))};
    return {std::move(*curl), std::nullopt};
}

// A transfer whose answer is curl's report: `run` starts curl (given its
// path) and waits for it.
template <typename Run>
HttpResult runTransfer(std::string_view url, std::string_view noCurl, const HttpCancel* cancel,
    const HttpCancel* unsent, std::uint64_t maxBytes, Run&& run)
{
    TransferStart start = startTransfer(url, noCurl, cancel, unsent);
    if (start.refusal)
        return std::move(*start.refusal);
    try {
        CurlRun result = run(start.curl, CurlCaps{maxBytes + kOutputSlack});
        if (result.cancelled)
            return failure(HttpFailure::cancelled, std::string(httpCancelledMessage));
        if (result.abandoned)
            return failure(HttpFailure::abandoned, std::string(httpAbandonedMessage));
        if (result.tooLarge || result.exitCode == kCurlFileTooLarge)
            return failure(HttpFailure::tooLarge, replyTooLargeMessage(maxBytes));
        HttpResult http = readTransferOutput(std::move(result.output), result.exitCode);
        if (http.ok && http.text.size() > maxBytes)
            return failure(HttpFailure::tooLarge, replyTooLargeMessage(maxBytes));
        return http;
    } catch (const std::bad_alloc&) {
        // An answer that did not fit reached the service: not a failure to run curl.
        throw;
    } catch (const std::exception& e) {
        return failure(HttpFailure::notStarted, e.what());
    }
}

}  // namespace

HttpResult httpPost(std::string_view url, std::string_view body, std::string_view contentType, int timeoutMs,
    const std::vector<std::string>& extraHeaders, const HttpCancel* cancel, std::uint64_t maxReplyBytes)
{
    const HttpBodyPieces whole = [body, given = false]() mutable {
        return std::exchange(given, true) ? std::string_view() : body;
    };
    return httpPost(url, whole, contentType, {.ms = timeoutMs}, extraHeaders, cancel, maxReplyBytes);
}

HttpResult httpPost(std::string_view url, const HttpBodyPieces& body, std::string_view contentType, HttpTimeLimit limit,
    const std::vector<std::string>& extraHeaders, const HttpCancel* cancel, std::uint64_t maxReplyBytes,
    const HttpCancel* unsent)
{
    return runTransfer(
        url, noCurlPost, cancel, unsent, maxReplyBytes, [&](const std::string& curl, const CurlCaps& caps) {
            RemovedFile headers;
            if (!extraHeaders.empty())
                writeHeaderFile(headers, extraHeaders);
            return runCurl(curl, curlPostArguments(url, contentType, limit, headers.path, maxReplyBytes), &body, cancel,
                caps, unsent);
        });
}

HttpResult httpGet(std::string_view url, int timeoutMs, const HttpCancel* cancel, std::uint64_t maxReplyBytes)
{
    return followedRedirects(
        runTransfer(url, noCurlGet, cancel, nullptr, maxReplyBytes, [&](const std::string& curl, const CurlCaps& caps) {
            return runCurl(curl, curlGetArguments(url, timeoutMs, maxReplyBytes), nullptr, cancel, caps);
        }));
}

HttpResult httpDownload(
    std::string_view url, const std::string& targetPath, std::uint64_t maxBytes, const HttpCancel* cancel)
{
    TransferStart start = startTransfer(url, noCurlDownload, cancel);
    if (start.refusal)
        return std::move(*start.refusal);
    DownloadOutcome outcome;
    try {
        // The file is measured while curl writes it, so an old one must not
        // count against the new download.
        ::unlink(targetPath.c_str());
        // The output pipe carries only curl's status and error lines here.
        CurlCaps caps{kOutputSlack, &targetPath, maxBytes};
        CurlRun run = runCurl(start.curl, curlDownloadArguments(url, targetPath, maxBytes), nullptr, cancel, caps);
        if (run.cancelled)
            outcome = {failure(HttpFailure::cancelled, std::string(httpCancelledMessage)), true};
        else if (run.tooLarge || run.exitCode == kCurlFileTooLarge || fileLargerThan(targetPath, maxBytes))
            outcome = {failure(HttpFailure::tooLarge, replyTooLargeMessage(maxBytes)), true};
        else
            outcome = readDownloadOutput(run.output, run.exitCode);
    } catch (const std::exception& e) {
        outcome = {failure(HttpFailure::notStarted, e.what()), true};
    }
    if (outcome.removeTarget)
        ::unlink(targetPath.c_str());
    return outcome.result;
}

}  // namespace qm
