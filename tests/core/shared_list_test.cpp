#include "core/shared_list.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace qm {
namespace {

// An item that counts its copies: a copy of the list must make none, and a
// write only those of the chunk it reaches.
struct Counted {
    static inline int copies = 0;
    int value = 0;
    Counted(int v)
        : value(v)
    {
    }
    Counted(const Counted& other)
        : value(other.value)
    {
        ++copies;
    }
    Counted(Counted&&) = default;
    Counted& operator=(const Counted& other)
    {
        value = other.value;
        ++copies;
        return *this;
    }
    Counted& operator=(Counted&&) = default;
};

using List = SharedList<Counted>;
constexpr int kChunk = int(List::kChunk);

std::vector<int> values(const List& list)
{
    std::vector<int> out;
    for (const Counted& item : list)
        out.push_back(item.value);
    EXPECT_EQ(out.size(), list.size());
    for (size_t i = 0; i < out.size(); ++i)
        EXPECT_EQ(list[i].value, out[i]) << i;
    if (!out.empty()) {
        EXPECT_EQ(list.front().value, out.front());
        EXPECT_EQ(list.back().value, out.back());
    }
    return out;
}

std::vector<int> upTo(int n)
{
    std::vector<int> out;
    for (int i = 0; i < n; ++i)
        out.push_back(i);
    return out;
}

// Each write to a list whose copy is still held leaves the copy as it was
// and copies only the items of the chunks it reaches; with no copy held,
// it copies none.
TEST(SharedList, AWriteCopiesOnlyTheChunksACopyStillHolds)
{
    const int n = 2 * kChunk + 3;  // two full chunks and three items
    struct Case {
        const char* what;
        std::function<void(List&)> write;
        std::function<void(std::vector<int>&)> want;
        int sharedCopies;  // items copied while a copy holds the list
    };
    const Case cases[] = {
        {"nothing", [](List&) {}, [](std::vector<int>&) {}, 0},
        {"one item of the middle chunk", [](List& l) { l.writable(kChunk + 1).value = -1; },
            [](std::vector<int>& v) { v[kChunk + 1] = -1; }, kChunk},
        {"an item pushed onto the short last chunk", [](List& l) { l.push_back(Counted(-2)); },
            [](std::vector<int>& v) { v.push_back(-2); }, 3},
        {"the first chunk and one item of the second erased",
            [](List& l) { EXPECT_EQ(l.eraseIf([](const Counted& c) { return c.value <= kChunk; }).size(), 2u); },
            [](std::vector<int>& v) { v.erase(v.begin(), v.begin() + kChunk + 1); }, kChunk - 1},
        {"every item erased", [](List& l) { EXPECT_EQ(l.eraseIf([](const Counted&) { return true; }).size(), 3u); },
            [](std::vector<int>& v) { v.clear(); }, 0},
        {"cleared", [](List& l) { l.clear(); }, [](std::vector<int>& v) { v.clear(); }, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<int> want = upTo(n);
        c.want(want);
        for (const bool held : {true, false}) {
            SCOPED_TRACE(held ? "a copy held" : "no copy held");
            List list;
            for (int i = 0; i < n; ++i)
                list.push_back(Counted(i));
            std::optional<List> copy = list;
            if (!held)
                copy.reset();
            Counted::copies = 0;
            c.write(list);
            EXPECT_EQ(Counted::copies, held ? c.sharedCopies : 0);
            EXPECT_EQ(values(list), want);
            if (copy) {
                EXPECT_EQ(values(*copy), upTo(n));
            }
        }
    }
}

// Random writes through copies taken between them hold what a vector given
// the same writes holds, and every copy keeps what it was taken with.
TEST(SharedList, HoldsWhatAVectorHoldsThroughCopiesAndWrites)
{
    std::mt19937 random(23);
    List list;
    std::vector<int> want;
    std::vector<std::pair<List, std::vector<int>>> copies;
    int made = 0;
    for (int step = 0; step < 3000; ++step) {
        const unsigned op = random() % 100;
        if (op < 55) {
            list.push_back(Counted(++made));
            want.push_back(made);
        } else if (op < 75 && !want.empty()) {
            const size_t k = random() % want.size();
            list.writable(k).value = -++made;
            want[k] = -made;
        } else if (op < 82) {
            const int cut = int(random() % 7);
            list.eraseIf([&](const Counted& c) { return c.value % 7 == cut; });
            std::erase_if(want, [&](int v) { return v % 7 == cut; });
        } else if (op < 84) {
            list.clear();
            want.clear();
        } else if (op < 95) {
            copies.emplace_back(list, want);
        } else if (!copies.empty()) {
            copies.erase(copies.begin() + std::ptrdiff_t(random() % copies.size()));
        }
        ASSERT_EQ(list.size(), want.size()) << step;
    }
    EXPECT_EQ(values(list), want);
    for (const auto& [copy, was] : copies)
        EXPECT_EQ(values(copy), was);
}

}  // namespace
}  // namespace qm
