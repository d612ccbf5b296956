/*
 * Wraps the C library's rename, unlink, rmdir, remove and unlinkat so that each successful change
 * under an armed root is counted, and the process is sent SIGKILL at the target count.
 * killAtEachChange restores the folders and then forks one child per n = 1, 2, and so on. Each
 * child arms the counter through killAfterChange. The parent's own restore is never counted,
 * because its target stays zero.
 */
#include "disk_kill.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <dlfcn.h>
#include <filesystem>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace qm::test {

namespace {

// Zero or less means unarmed, and changed then ignores every call.
std::atomic<int> target{0};
std::atomic<int> seen{0};
// Set before the threads that change files start, read only afterwards.
char root[4096];

void changed(const char* path)
{
    // A null path, which comes from unlinkat with a relative name, skips the root check and always
    // counts.
    if (target.load() <= 0 || (path && std::strncmp(path, root, std::strlen(root)) != 0))
        return;
    // fetch_add returns the count before this change, so with n = 2 the second counted change
    // gives 1 + 1 == 2 and kills.
    if (seen.fetch_add(1) + 1 == target.load())
        ::kill(::getpid(), SIGKILL);
}

template <typename F>
F real(const char* name)
{
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

}  // namespace

void killAfterChange(const std::string& under, int n)
{
    // The last byte of the zero-initialised buffer is never written, so an overlong root is cut
    // short but still terminated.
    std::strncpy(root, under.c_str(), sizeof root - 1);
    seen = 0;
    target = n;
}

std::function<void()> restoreToNow(const std::string& folder)
{
    namespace fs = std::filesystem;
    // For the folder /x/config, the copy is /x/config.saved.
    const fs::path saved = fs::path(folder).parent_path() / (fs::path(folder).filename().string() + ".saved");
    fs::remove_all(saved);
    fs::copy(folder, saved, fs::copy_options::recursive);
    return [folder, saved] {
        fs::remove_all(folder);
        fs::copy(saved, folder, fs::copy_options::recursive);
    };
}

int killAtEachChange(const std::string& under, const ChangeSteps& steps)
{
    for (int n = 1;; ++n) {
        SCOPED_TRACE("killed after change " + std::to_string(n));
        steps.restore();
        const pid_t child = fork();
        if (child < 0) {
            ADD_FAILURE() << "no child";
            return n - 1;
        }
        if (child == 0)
            _exit(steps.child([&] { killAfterChange(under, n); }) ? 0 : 3);
        int status = 0;
        waitpid(child, &status, 0);
        // A child that was not killed made every change, so n - 1 children were killed in all.
        if (!WIFSIGNALED(status)) {
            if (WIFEXITED(status) && WEXITSTATUS(status) == 0)
                steps.whole();
            else
                ADD_FAILURE() << "the change did not end as it should: " << status;
            return n - 1;
        }
        if (WTERMSIG(status) != SIGKILL) {
            ADD_FAILURE() << "ended by signal " << WTERMSIG(status);
            return n - 1;
        }
        steps.killed();
    }
}

}  // namespace qm::test

// The C library's calls, each passed on and then counted when it changed
// something.
extern "C" {

int rename(const char* from, const char* to) noexcept
{
    // Looked up once with RTLD_NEXT, so the call reaches the library's rename and not this
    // wrapper.
    static auto next = qm::test::real<int (*)(const char*, const char*)>("rename");
    const int r = next(from, to);
    if (r == 0)
        qm::test::changed(from);
    return r;
}

int unlink(const char* path) noexcept
{
    static auto next = qm::test::real<int (*)(const char*)>("unlink");
    const int r = next(path);
    if (r == 0)
        qm::test::changed(path);
    return r;
}

int rmdir(const char* path) noexcept
{
    static auto next = qm::test::real<int (*)(const char*)>("rmdir");
    const int r = next(path);
    if (r == 0)
        qm::test::changed(path);
    return r;
}

int remove(const char* path) noexcept
{
    static auto next = qm::test::real<int (*)(const char*)>("remove");
    const int r = next(path);
    if (r == 0)
        qm::test::changed(path);
    return r;
}

int unlinkat(int folder, const char* path, int flags) noexcept
{
    static auto next = qm::test::real<int (*)(int, const char*, int)>("unlinkat");
    const int r = next(folder, path, flags);
    // A name relative to a folder's handle cannot be placed: it counts.
    if (r == 0)
        qm::test::changed(path[0] == '/' ? path : nullptr);
    return r;
}

}  // extern "C"
