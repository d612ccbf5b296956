#include "core/shared_blocks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace qm {
namespace {

// About the size of a journal op's record: a few thousand fill several
// blocks.
struct Record {
    int64_t id = 0;
    std::string text;
    std::array<char, 296> rest{};
};

// Objects spread over several blocks stay whole and apart while the run goes
// on, outlive the run, and free in any order on any thread. A block that
// never went would be reported by the leak checker the tests run under.
TEST(SharedBlocks, ObjectsOutliveTheRunAndFreeInAnyOrderOnAnyThread)
{
    std::vector<std::shared_ptr<const Record>> made;
    {
        SharedBlocks blocks;
        for (int64_t i = 0; i < 20000; ++i)
            made.push_back(
                makeSharedIn<Record>(blocks, Record{i, "record " + std::to_string(i) + std::string(40, 'x')}));
    }
    std::vector<const Record*> places;
    for (size_t i = 0; i < made.size(); ++i) {
        ASSERT_EQ(made[i]->id, int64_t(i));
        ASSERT_EQ(made[i]->text, "record " + std::to_string(i) + std::string(40, 'x'));
        places.push_back(made[i].get());
    }
    std::sort(places.begin(), places.end());
    for (size_t i = 1; i < places.size(); ++i)
        ASSERT_GE(reinterpret_cast<const char*>(places[i]) - reinterpret_cast<const char*>(places[i - 1]),
            std::ptrdiff_t(sizeof(Record)));

    std::shuffle(made.begin(), made.end(), std::mt19937(7));
    std::vector<std::shared_ptr<const Record>> other(made.begin(), made.begin() + made.size() / 2);
    made.erase(made.begin(), made.begin() + made.size() / 2);
    std::thread freer([&] { other.clear(); });
    made.clear();
    freer.join();
}

// What is larger than a block's share comes from the heap as usual, and a
// run's blocks may move to another owner.
TEST(SharedBlocks, LargeObjectsAndMovedRuns)
{
    SharedBlocks first;
    auto large = makeSharedIn<std::array<char, SharedBlocks::kLargest + 1>>(first);
    (*large)[SharedBlocks::kLargest] = 'z';
    auto small = makeSharedIn<Record>(first, Record{1, "one", {}});
    SharedBlocks second = std::move(first);
    auto next = makeSharedIn<Record>(second, Record{2, "two", {}});
    EXPECT_EQ((*large)[SharedBlocks::kLargest], 'z');
    EXPECT_EQ(small->text, "one");
    EXPECT_EQ(next->text, "two");
}

}  // namespace
}  // namespace qm
