/*
 * Measures the largest single allocation a piece of work makes on the calling thread, through the
 * sanitizers' malloc hook. The first call of largestAllocationDuring installs the hooks, and each
 * call resets the maximum, records the thread and turns watching on around the work. onMalloc
 * raises the shared maximum only while watching is on and only on that thread.
 */
#include "pages/largest_allocation.h"

#include <gtest/gtest.h>

#include <pthread.h>

#include <atomic>

// The sanitizers' allocator calls these on every allocation; weak, so that
// a build without them links and the test skips.
extern "C" int __sanitizer_install_malloc_and_free_hooks(
    void (*mallocHook)(const volatile void*, size_t), void (*freeHook)(const volatile void*)) __attribute__((weak));

namespace qm::testing {

namespace {

std::atomic<bool> watching{false};
std::atomic<pthread_t> watchedThread{};
std::atomic<size_t> largest{0};

void onMalloc(const volatile void*, size_t size)
{
    if (watching.load(std::memory_order_relaxed) && pthread_equal(pthread_self(), watchedThread.load())) {
        size_t seen = largest.load(std::memory_order_relaxed);
        // A failed exchange reloads seen, so the loop retries until largest holds at least size:
        // with seen 100 and size 300, it stores 300.
        while (size > seen && !largest.compare_exchange_weak(seen, size)) {
        }
    }
}

void onFree(const volatile void*) { }

}  // namespace

bool canWatchAllocations() { return __sanitizer_install_malloc_and_free_hooks != nullptr; }

size_t largestAllocationDuring(const std::function<void()>& work)
{
    // Static, so the hooks are installed on the first call only.
    static const bool installed = __sanitizer_install_malloc_and_free_hooks(onMalloc, onFree) != 0;
    EXPECT_TRUE(installed);
    largest = 0;
    watchedThread = pthread_self();
    watching = true;
    work();
    watching = false;
    return largest;
}

}  // namespace qm::testing
