#include "app/address_limit.h"

#include <malloc.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>

#include "app/paths.h"
#include "core/ascii.h"

namespace qm {

namespace {

constexpr uint64_t kMiB = uint64_t{1} << 20;

// The arenas of the C library under a limit: the main one alone. Each arena
// beside it holds 64 MiB of address space from its first allocation on,
// and the threads that share it instead allocate little while they draw.
constexpr int kArenasUnderLimit = 1;
constexpr uint64_t kArenaBytes = 64 * kMiB;

// Measured as the peak address space of the release program's start with
// the software driver (llvmpipe of Mesa 22.3), the arenas capped, drawing
// the first frames of the calendar in a 1280 by 820 window: 321 MiB without
// drawing threads, and 16 MiB more for each, two threads' stacks (the
// driver starts a helper beside each one).
constexpr uint64_t kBaseNeed = 320 * kMiB;
constexpr int kStacksPerDrawingThread = 2;
constexpr uint64_t kNeedPerDrawingThread = 1 * kMiB;  // beside the stacks
// Room for what the measurements did not see: a window filling a 3840 by
// 2160 screen takes 82 MiB more, the pages other than the first theirs, and
// another driver's version its own.
constexpr uint64_t kMargin = 128 * kMiB;
// What a budget takes beside a start on no budget, from its files' sizes:
// the calendar's first frames with the reading threads' stacks, then the
// records and what reading and drawing them takes, which grow with the
// files. Measured as above, as the peak address space of starts on the
// benchmarks' generated budget at 0, 1, 4, 8 and 16 times their base
// (data.json of 3 KB, 6.6, 26.6, 53.2 and 106.9 MiB) less that of a start
// on no budget, on 1, 2 and 8 CPUs under X11 and Wayland (weston), by
//   tests/app/xvfb/shell_heavy_address_limit.py build/test . --peaks
// at most 19, 55, 77, 104 and 163 MiB (166 in an earlier run). A straight
// line above every one of them, 50 MiB and 1.1 bytes a byte of data.json
// (1.07 between the 1x and the 16x), leaves each room of 1 to 31 MiB. The
// 8x budget with its transactions in its journal instead (36 MiB of ops
// beside 23.7 MiB of data.json) took up to 93 MiB: 0.47 bytes a byte of
// journal.json over the line, counted as 0.6.
constexpr uint64_t kBudgetNeed = 50 * kMiB;
constexpr uint64_t kNeedTenthsPerDataByte = 11;
constexpr uint64_t kNeedTenthsPerJournalByte = 6;
// The files, as the store names them.
constexpr const char* kDataFile = "data.json";
constexpr const char* kJournalFile = "journal.json";

// The driver starts no more drawing threads than this, and none on one CPU.
constexpr int kMostDrawingThreads = 32;

// glibc's stack for a new thread: the soft stack limit, or 2 MiB without one.
uint64_t threadStackBytes()
{
    rlimit stack{};
    if (getrlimit(RLIMIT_STACK, &stack) != 0 || stack.rlim_cur == RLIM_INFINITY)
        return 2 * kMiB;
    return std::max<uint64_t>(stack.rlim_cur, 16384);
}

int usableCpus()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0)
        return 1;
    return std::max(1, CPU_COUNT(&set));
}

// LP_NUM_THREADS as the driver reads it: a whole number, else unset.
int drawingThreadsAsked()
{
    const char* text = std::getenv("LP_NUM_THREADS");
    if (!text || !*text)
        return -1;
    long n = 0;
    for (const char* c = text; *c; ++c) {
        if (!isAsciiDigit(*c))
            return -1;
        n = std::min(n * 10 + (*c - '0'), long(kMostDrawingThreads));
    }
    return int(n);
}

// A file's size; 0 for one that is missing (an empty budget or journal) or
// cannot be looked at, which its read then meets.
uint64_t fileBytes(const std::string& path)
{
    struct stat st { };
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) ? uint64_t(st.st_size) : 0;
}

}  // namespace

StartRoom currentStartRoom()
{
    return StartRoom{.cpus = usableCpus(), .drawingThreads = drawingThreadsAsked(), .stackBytes = threadStackBytes()};
}

uint64_t startNeedBytes(const StartRoom& room)
{
    int threads = room.drawingThreads >= 0 ? room.drawingThreads : room.cpus > 1 ? room.cpus : 0;
    threads = std::min(threads, kMostDrawingThreads);
    return kBaseNeed + (kArenasUnderLimit - 1) * kArenaBytes
        + uint64_t(threads) * (kStacksPerDrawingThread * room.stackBytes + kNeedPerDrawingThread) + kMargin;
}

uint64_t budgetNeedBytes(uint64_t dataBytes, uint64_t journalBytes)
{
    // No budget yet: the welcome page, which the start's own need holds.
    if (dataBytes == 0 && journalBytes == 0)
        return 0;
    return kBudgetNeed + (dataBytes * kNeedTenthsPerDataByte + journalBytes * kNeedTenthsPerJournalByte) / 10;
}

bool budgetFitsAddressLimit(const std::string& folder)
{
    const uint64_t limit = addressSpaceLimit();
    if (limit == 0)
        return true;
    const uint64_t need =
        budgetNeedBytes(fileBytes(joinPath(folder, kDataFile)), fileBytes(joinPath(folder, kJournalFile)));
    return limit >= startNeedBytes(currentStartRoom()) + need;
}

uint64_t addressSpaceLimit()
{
    rlimit limit{};
    if (getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return 0;
    return limit.rlim_cur;
}

bool fitStartToAddressLimit()
{
    const uint64_t limit = addressSpaceLimit();
    if (limit == 0)
        return true;
    // Without a limit the arenas stay as many as the library makes: fewer
    // would only make threads wait on each other's allocations.
    mallopt(M_ARENA_MAX, kArenasUnderLimit);
    return limit >= startNeedBytes(currentStartRoom());
}

}  // namespace qm
