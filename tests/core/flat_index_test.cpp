#include "core/flat_index.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <random>
#include <unordered_map>
#include <vector>

using namespace qm;

namespace {

// Sends every key to one place before the index's own mixing, so that what
// keeps the keys apart is the probing alone.
struct SameHash {
    size_t operator()(int64_t) const { return 42; }
};

template <class Hash>
void matchesTheStandardMap(const std::vector<int64_t>& keys, size_t expected)
{
    FlatIndex<int64_t, Hash> index(expected);
    std::unordered_map<int64_t, uint32_t> want;
    for (int64_t key : keys) {
        auto [it, added] = want.try_emplace(key, uint32_t(want.size()));
        auto [number, given] = index.insert(key);
        ASSERT_EQ(given, added) << key;
        ASSERT_EQ(number, it->second) << key;
    }
    ASSERT_EQ(index.size(), want.size());
    for (const auto& [key, number] : want) {
        EXPECT_EQ(index.find(key), std::optional<uint32_t>(number));
        EXPECT_EQ(index.key(number), key);
    }
    // Keys never inserted, next to the ones that were.
    for (int64_t key : keys) {
        if (!want.count(key + 1)) {
            EXPECT_EQ(index.find(key + 1), std::nullopt) << key + 1;
        }
    }
}

}  // namespace

// Numbers in first-seen order, found again, and misses: through growth from
// no room at all, with repeats, with ids counted up from one, and with every
// key hashed alike.
TEST(FlatIndex, NumbersKeysAsTheStandardMapWouldAcrossGrowth)
{
    std::mt19937_64 rng(11);
    std::vector<int64_t> counted, random, repeats, negative;
    for (int64_t i = 1; i <= 20000; ++i)
        counted.push_back(i);
    for (int i = 0; i < 20000; ++i)
        random.push_back(int64_t(rng()));
    for (int i = 0; i < 20000; ++i)
        repeats.push_back(int64_t(rng() % 500));
    for (int64_t i = 0; i < 3000; ++i)
        negative.push_back(-i * 4096);

    {
        SCOPED_TRACE("counted up, no room asked");
        matchesTheStandardMap<std::hash<int64_t>>(counted, 0);
    }
    {
        SCOPED_TRACE("random, room asked");
        matchesTheStandardMap<std::hash<int64_t>>(random, random.size());
    }
    {
        SCOPED_TRACE("many repeats, too little room asked");
        matchesTheStandardMap<std::hash<int64_t>>(repeats, 10);
    }
    {
        SCOPED_TRACE("negative, spaced a page apart");
        matchesTheStandardMap<std::hash<int64_t>>(negative, 0);
    }
    {
        SCOPED_TRACE("one hash for all");
        matchesTheStandardMap<SameHash>(std::vector<int64_t>(negative.begin(), negative.begin() + 700), 0);
    }

    const FlatIndex<int64_t, std::hash<int64_t>> empty;
    EXPECT_EQ(empty.find(0), std::nullopt);
    EXPECT_EQ(empty.size(), 0u);
}
