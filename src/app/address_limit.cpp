#include "app/address_limit.h"

#include <malloc.h>
#include <sched.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdlib>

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
// Room for what the measurement did not see: a window filling a 3840 by
// 2160 screen takes 82 MiB more, a budget's records take their share, and
// another driver's version its own.
constexpr uint64_t kMargin = 128 * kMiB;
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
