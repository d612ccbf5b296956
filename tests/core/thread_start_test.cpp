#include "core/thread_start.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <new>
#include <thread>
#include <vector>

#include "core/cpus.h"
#include "core/thread_start_faults.h"

namespace qm {
namespace {

// A start refused for room is raised as memory that ran out; one let
// through runs beside the caller, through the sanitizer's own start.
TEST(ThreadStart, ARefusedStartIsMemoryThatRanOut)
{
    std::atomic<int> ran{0};
    test::failThreadStarts(0);
    EXPECT_THROW(startThread([&] { ++ran; }), std::bad_alloc);
    test::stopFailingThreadStarts();
    EXPECT_EQ(test::refusedThreadStarts(), 1u);
    EXPECT_EQ(ran, 0);
    std::thread::id where;
    std::thread beside = startThread([&] {
        where = std::this_thread::get_id();
        ++ran;
    });
    beside.join();
    EXPECT_EQ(ran, 1);
    EXPECT_NE(where, std::this_thread::get_id());
}

// Tasks whose thread cannot start run on the caller's, after its own: each
// runs once whichever start is refused, and the failure named is still the
// first task's in the list that failed.
TEST(ThreadStart, TasksWhoseThreadIsRefusedRunOnTheCallersThread)
{
    if (!severalCpus())
        GTEST_SKIP() << "one CPU: no thread starts";
    for (size_t after = 0; after <= 3; ++after) {
        SCOPED_TRACE(after);
        std::vector<std::thread::id> ranOn(4);
        std::vector<std::function<void()>> tasks;
        for (size_t i = 0; i < ranOn.size(); ++i)
            tasks.push_back([&ranOn, i] {
                ranOn[i] = std::this_thread::get_id();
                if (i >= 2)
                    throw std::runtime_error("task " + std::to_string(i));
            });
        test::failThreadStarts(after);
        std::exception_ptr failed = runSideBySide(tasks);
        test::stopFailingThreadStarts();
        ASSERT_TRUE(failed);
        try {
            std::rethrow_exception(failed);
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "task 2");
        }
        // Those started ran beside; the first and those refused here, in
        // turn, up to the first failure.
        const auto here = std::this_thread::get_id();
        for (size_t i = 0; i < ranOn.size(); ++i) {
            const bool beside = i >= 1 && i <= after;
            if (beside) {
                EXPECT_NE(ranOn[i], here) << i;
            } else if (i <= 2) {
                EXPECT_EQ(ranOn[i], here) << i;
            }
        }
    }
}

}  // namespace
}  // namespace qm
