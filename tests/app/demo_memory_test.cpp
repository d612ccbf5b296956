// The demonstration data loaded whole or not at all wherever memory runs
// out, with the memory reserve held and in a shortage that lasts.
#include "app/demo_data.h"
#include "core/allocation_faults.h"
#include "core/failure_reason.h"
#include "core/json.h"
#include "core/memory_reserve.h"
#include "model/budget_json.h"
#include "model/store.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <new>
#include <string>

using namespace qm;

namespace {

// What a save writes and a sync sends.
std::string stateOf(const LocalStore& store)
{
    // The store data and then one line per journal op, so a load that stops halfway shows up in
    // the data, in the journal or in both.
    std::string out = storeDataJson(store);
    for (const JournalOp& op : store.journal)
        out += "\n" + std::to_string(op.seq) + " " + opKindName(op.op) + " " + std::to_string(op.id) + " "
            + dumpJson(opDataJson(op));
    return out;
}

// A seeded budget already showing the demonstration data, which loading it
// again replaces.
LocalStorePtr demoStore()
{
    LocalStorePtr s = newLocalStore("");
    seedStore(*s);
    loadDemoData(*s, 2025, 3, 12);
    return s;
}

TEST(DemoDataOutOfMemory, LoadsWholeOrNotAtAllWhereverMemoryRunsOut)
{
    LocalStorePtr undisturbed = demoStore();
    const std::string before = stateOf(*undisturbed);
    // The reserve is held for this counting load as it is in each run below.
    ASSERT_TRUE(holdMemoryAside());
    const uint64_t start = test::allocationsHere();
    loadDemoData(*undisturbed, 2025, 4, 17);
    const uint64_t made = test::allocationsHere() - start;
    const std::string after = stateOf(*undisturbed);
    // If the second load changed nothing, a whole load and no load could not be told apart.
    ASSERT_NE(after, before);
    for (const bool lasting : {false, true}) {
        SCOPED_TRACE(lasting ? "the reserve given back before" : "the reserve held");
        int refused = 0;
        // Each run lets n allocations succeed and fails those after, so every allocation of the
        // load gets its turn to be the one that fails.
        for (uint64_t n = 0; n <= made; ++n) {
            SCOPED_TRACE(n);
            LocalStorePtr s = demoStore();
            holdMemoryAside();
            if (lasting) {
                try {
                    // Calling the installed new-handler directly spends the reserve, as a shortage
                    // would, and the assert below checks that it is gone. The handler may throw
                    // bad_alloc itself, so that is caught.
                    std::get_new_handler()();
                } catch (const std::bad_alloc&) {
                }
                ASSERT_FALSE(memoryHeldAside());
            }
            std::string reason;
            test::failAllocations({.after = size_t(n), .largeFail = lasting ? kMemoryReserveBytes : SIZE_MAX});
            try {
                loadDemoData(*s, 2025, 4, 17);
            } catch (const std::exception& e) {
                // Failing is stopped before failureReason so the reason text it builds is not
                // refused too.
                test::stopFailingAllocations();
                reason = failureReason(e);
            }
            test::stopFailingAllocations();
            const std::string now = stateOf(*s);
            // A refused load must leave the state exactly as before. A finished load is allowed
            // only while the reserve was held, and it must match the full load.
            if (!reason.empty()) {
                ++refused;
                EXPECT_EQ(reason, "not enough memory");
                EXPECT_EQ(now, before);
            } else {
                EXPECT_FALSE(lasting);
                EXPECT_EQ(now, after);
            }
            // Stops at the first failing run instead of repeating it for every remaining n.
            if (HasFailure())
                return;
        }
        // At least one run must be refused, or the injected failures never reached the load.
        EXPECT_GT(refused, 0);
    }
    // Gives the reserve back its memory for tests that run after this one.
    holdMemoryAside();
}

}  // namespace
