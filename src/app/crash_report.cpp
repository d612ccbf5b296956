/*
 * Gathers what a crash report says about the machine and the run, and turns a failure into a
 * report file. The environment and system files supply the host name and the OS version, the build
 * supplies the architecture, and the clock supplies the times and a report id. makeCrashRecord
 * copies a base record, adds the failure, the current action trail and the time, and scrubs the
 * result. buildCrashReport turns a record into a JSON object whose optional members appear only
 * when they are non-empty, and writeCrashReport renders it indented into an owner-only file.
 */
#include "app/crash_report.h"

#include "app/crash_report_internal.h"
#include "app/paths.h"
#include "app/scrub.h"
#include "codecs/crypto/sha2.h"
#include "core/ascii.h"
#include "core/decimal.h"
#include "core/files.h"
#include "ui/trail.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace qm {

namespace {

std::string envText(const char* name)
{
    const char* v = std::getenv(name);
    return v ? std::string(v) : std::string();
}

bool exists(const std::string& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

// Keeps only the last two decimal digits: 7 gives "07" and 123 gives "23".
std::string twoDigits(int n) { return std::string(1, char('0' + n / 10 % 10)) + char('0' + n % 10); }

}  // namespace

std::string_view buildArch()
{
#if defined(__x86_64__)
    return "x86_64";
#elif defined(__i386__)
    return "i386";
#elif defined(__aarch64__)
    return "aarch64";
#elif defined(__arm__)
    return "arm";
#elif defined(__riscv) && __riscv_xlen == 64
    return "riscv64";
#else
    return "unknown";
#endif
}

// Hashes a seed made of the wall clock, the process id, this thread's CPU time and the temporary
// folder's path with SHA-256, and keeps the first 32 hex digits, which is 128 bits.
std::string makeReportId()
{
    timespec wall{}, cpu{};
    ::clock_gettime(CLOCK_REALTIME, &wall);
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpu);
    std::string temp;
    for (const char* name : {"TMPDIR", "TEMP", "TMP", "TEMPDIR"}) {
        if (const char* v = std::getenv(name)) {
            temp = v;
            break;
        }
    }
    if (temp.empty())
        temp = "/tmp";
    // Safe because temp is never empty here. The slash keeps the seed's form the same whether or
    // not the variable ended in one.
    if (temp.back() != '/')
        temp += '/';
    std::string seed = shortestDouble(double(wall.tv_sec) + double(wall.tv_nsec) / 1e9);
    seed += std::to_string(::getpid());
    seed += shortestDouble(double(cpu.tv_sec) + double(cpu.tv_nsec) / 1e9);
    seed += temp;
    return sha256Hex(seed).substr(0, 32);
}

// COMPUTERNAME wins over HOSTNAME, and both win over the file. A file that cannot be read gives an
// empty name rather than an exception.
std::string hostNameFrom(const std::string& hostnamePath)
{
    std::string name = envText("COMPUTERNAME");
    if (!name.empty())
        return name;
    name = envText("HOSTNAME");
    if (!name.empty())
        return name;
    try {
        return std::string(trimAsciiBlanks(readFile(hostnamePath)));
    } catch (const std::exception&) {
        return {};
    }
}

std::string hostName() { return hostNameFrom("/etc/hostname"); }

std::string osVersionTextFrom(const std::string& osReleasePath, const std::string& kernelPath)
{
    try {
        std::string name = "Linux";
        if (exists(osReleasePath)) {
            std::string text = readFile(osReleasePath);
            size_t i = 0;
            // Walks the file one line at a time. Each PRETTY_NAME line replaces the name, so the
            // last one counts, and any run of quote marks is stripped from both ends. For example,
            // PRETTY_NAME="Some OS" gives Some OS.
            while (i < text.size()) {
                size_t end = text.find('\n', i);
                if (end == std::string::npos)
                    end = text.size();
                std::string_view line(text.data() + i, end - i);
                if (line.starts_with("PRETTY_NAME=")) {
                    line.remove_prefix(12);
                    while (!line.empty() && (line.front() == '"' || line.front() == '\''))
                        line.remove_prefix(1);
                    while (!line.empty() && (line.back() == '"' || line.back() == '\''))
                        line.remove_suffix(1);
                    name = std::string(line);
                }
                // Skips the newline. On the last line, end is the text's size, so i passes it and
                // the loop stops.
                i = end + 1;
            }
        }
        std::string kernel;
        if (exists(kernelPath))
            kernel = std::string(trimAsciiBlanks(readFile(kernelPath)));
        // For example, "Some OS (kernel)". Without a kernel file it is just the name, which is
        // "Linux" when no PRETTY_NAME was found.
        return kernel.empty() ? name : name + " (" + kernel + ")";
    } catch (const std::exception&) {
        // Any read failure gives the lowercase word alone, with no kernel text.
        return "linux";
    }
}

std::string osVersionText() { return osVersionTextFrom("/etc/os-release", "/proc/sys/kernel/osrelease"); }

std::string localTimeText(std::time_t when)
{
    std::tm tm{};
    if (!::localtime_r(&when, &tm))
        return {};
    std::string out = std::to_string(tm.tm_year + 1900);
    out += '-' + twoDigits(tm.tm_mon + 1) + '-' + twoDigits(tm.tm_mday);
    out += 'T' + twoDigits(tm.tm_hour) + ':' + twoDigits(tm.tm_min) + ':' + twoDigits(tm.tm_sec);
    // tm_gmtoff is in seconds east of UTC. For example, -19800 s becomes -330 minutes, which is
    // written as "-05:30". The output has the form YYYY-MM-DDThh:mm:ss+hh:mm.
    long offset = tm.tm_gmtoff / 60;
    out += offset < 0 ? '-' : '+';
    if (offset < 0)
        offset = -offset;
    out += twoDigits(int(offset / 60)) + ':' + twoDigits(int(offset % 60));
    return out;
}

CrashRecord makeCrashRecord(const CrashRecord& base, const std::string& kind, const std::string& errorType,
    const std::string& message, const std::string& stack)
{
    CrashRecord r = base;
    r.kind = kind;
    r.error_type = errorType;
    r.message = message;
    // A single frame tells nothing a report needs.
    std::string_view trimmed = trimAsciiBlanks(stack);
    // Keeps the stack only when the trimmed text still contains a line break, which means two or
    // more frames; otherwise the stack is emptied.
    r.stack = trimmed.find_first_of("\r\n") == std::string_view::npos ? std::string() : stack;
    r.trail = actionTrail();
    r.time = localTimeText(std::time(nullptr));
    // Scrubbing comes last, so every field set above, the trail included, passes through it.
    return scrubCrashRecord(r);
}

Json buildCrashReport(const CrashRecord& r)
{
    Json j = Json::object();
    setMember(j, "format", "quenmrk-crash-report");
    setMember(j, "format_version", 1);
    setMember(j, "id", r.id);
    setMember(j, "app_version", r.app_version);
    setMember(j, "os", r.os);
    setMember(j, "os_version", r.os_version);
    setMember(j, "arch", r.arch);
    setMember(j, "install", r.install);
    setMember(j, "gpu", r.gpu);
    setMember(j, "started", r.started);
    // The signal report's prefix is built from the base record, so it has no time and empty kind,
    // error_type and message. The signal handler's tail then adds those members without
    // duplicating any.
    if (!r.time.empty())
        setMember(j, "time", r.time);
    Json context = Json::object();
    for (const auto& [key, value] : r.context)
        setMember(context, key, value);
    setMember(j, "context", std::move(context));
    Json trail = Json::array();
    for (const std::string& entry : r.trail)
        appendItem(trail, entry);
    setMember(j, "trail", std::move(trail));
    auto optional = [&](const char* key, const std::string& value) {
        if (!value.empty())
            setMember(j, key, value);
    };
    optional("kind", r.kind);
    optional("error_type", r.error_type);
    optional("message", r.message);
    optional("stack", r.stack);
    optional("description", r.description);
    optional("email", r.email);
    return j;
}

std::string renderCrashReport(const CrashRecord& record) { return dumpJson(buildCrashReport(record), 2) + "\n"; }

bool writeCrashReport(const std::string& path, const CrashRecord& record)
{
    try {
        std::string text = renderCrashReport(record);
        std::filesystem::path folder = std::filesystem::path(path).parent_path();
        // The folder is created only when it is missing.
        if (!folder.empty() && !std::filesystem::is_directory(folder)) {
            // Reports may tell what the user was doing: the folder is the owner's alone.
            makePrivateFolders(folder.string());
        }
        // Owner-only, like the report the signal handler writes.
        int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0)
            return false;
        // open's mode applies only to a file it creates, and the umask can narrow it. fchmod sets
        // 0600 on a file that was already there too.
        bool ok = ::fchmod(fd, 0600) == 0;
        std::string_view rest = text;
        // An interrupted write is retried. A failed or zero-length write stops the loop and makes
        // the result false.
        while (ok && !rest.empty()) {
            ssize_t n = ::write(fd, rest.data(), rest.size());
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                ok = false;
            else
                rest.remove_prefix(size_t(n));
        }
        // close's result counts as well, because a write error may only be reported when the file
        // is closed.
        return ::close(fd) == 0 && ok;
    } catch (const std::exception&) {
        return false;
    }
}

std::string crashReportPath(const std::string& folder, long pid)
{
    // For example, pid 4242 gives <folder>/crash-4242.json.
    return joinPath(folder, "crash-" + std::to_string(pid) + ".json");
}

}  // namespace qm
