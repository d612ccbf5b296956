// The thread the service client and the updater both hand their jobs to.
#include "net/worker.h"

#include "core/allocation_faults.h"
#include "model/store.h"
#include "model/store_saver.h"

#include <gtest/gtest.h>
#include <poll.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <new>
#include <stdexcept>
#include <thread>
#include <vector>

namespace qm {
namespace {

// Blocks as a call does until it is cancelled.
void waitForCancel(const HttpCancel& cancel)
{
    pollfd fd{cancel.waitFd(), POLLIN, 0};
    while (!cancel.cancelled())
        poll(&fd, 1, -1);
}

template <typename Done>
bool waitUntil(Done done)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::yield();
    }
    return true;
}

TEST(Worker, RunsJobsInOrderAndStopCancelsTheOneUnderWay)
{
    std::atomic<bool> blocked{false};
    Worker<int, int> worker([&blocked](const int& job, const HttpCancel& cancel) {
        if (job < 0) {
            blocked = true;
            waitForCancel(cancel);
        }
        return job * 10;
    });
    for (int job : {1, 2, 3})
        ASSERT_TRUE(worker.submit(int(job)));
    std::vector<int> results;
    ASSERT_TRUE(waitUntil([&] {
        for (int result : worker.take())
            results.push_back(result);
        return results.size() >= 3;
    }));
    EXPECT_EQ(results, (std::vector<int>{10, 20, 30}));

    // A job queued behind a blocked one is dropped by stop, and the blocked
    // one's result never comes: join returns because the call was cancelled.
    ASSERT_TRUE(worker.submit(-1));
    ASSERT_TRUE(worker.submit(4));
    ASSERT_TRUE(waitUntil([&] { return blocked.load(); }));
    worker.stop();
    worker.join();
    EXPECT_TRUE(worker.take().empty());
    EXPECT_FALSE(worker.submit(5));
}

// With no memory left on the worker's thread, a job still ends in a result:
// the place made for it before it ran survives a take() while it runs, and
// what a job raises (or its failure's first try) comes back as that job's
// failure, made once memory allows, never as the end of the program.
TEST(Worker, AJobEndsInItsResultOrItsFailureWhateverMemoryIsLeft)
{
    std::atomic<bool> running{false};
    std::atomic<bool> go{false};
    std::atomic<int> failTries{0};
    Worker<int, int> worker(
        [&](const int& job, const HttpCancel&) {
            if (job == 2) {
                running = true;
                while (!go)
                    std::this_thread::yield();
            }
            if (job == 3)
                throw std::bad_alloc();
            if (job == 4)
                throw std::runtime_error("refused");
            return job * 10;
        },
        [&](const int& job, const std::exception_ptr& failure) {
            // Its first try finds no memory either.
            if (failTries++ == 0)
                throw std::bad_alloc();
            try {
                std::rethrow_exception(failure);
            } catch (const std::bad_alloc&) {
                return -job;
            } catch (...) {
                return -100 * job;
            }
        });
    std::vector<int> results;
    const auto takeUntil = [&](size_t count) {
        return waitUntil([&] {
            for (int result : worker.take())
                results.push_back(result);
            return results.size() >= count;
        });
    };
    ASSERT_TRUE(worker.submit(1));
    ASSERT_TRUE(worker.submit(2));
    ASSERT_TRUE(waitUntil([&] { return running.load(); }));
    // The first result is taken while the second job runs, then the
    // worker's thread gets no memory at all.
    ASSERT_TRUE(takeUntil(1));
    test::failAllocations({.otherThreads = true});
    go = true;
    const bool second = takeUntil(2);
    test::stopFailingAllocations();
    ASSERT_TRUE(second);
    ASSERT_TRUE(worker.submit(3));
    ASSERT_TRUE(worker.submit(4));
    ASSERT_TRUE(takeUntil(4));
    EXPECT_EQ(results, (std::vector<int>{10, 20, -3, -400}));
    EXPECT_EQ(failTries.load(), 3);
}

// The saver's thread, given no memory at all, ends its save as a failure
// that says why, rather than the program.
TEST(Worker, ASaveThatFindsNoMemoryOnTheSaversThreadFailsAsNotEnoughMemory)
{
    const std::string folder = ::testing::TempDir() + "saver-without-memory";
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    LocalStorePtr store = newLocalStore(folder);
    store->budget = newBudget();
    store->dirty = true;
    StoreSaverPtr saver = newStoreSaver();
    test::failAllocations({.otherThreads = true});
    saveStoreLater(*saver, store);
    waitForSaves(*saver);
    test::stopFailingAllocations();
    std::optional<SaveFailure> failure = takeSaveFailure(*saver);
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->message, "not enough memory");
    std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace qm
