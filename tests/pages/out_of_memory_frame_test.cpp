// Frames that run out of memory part-way, under the allocation-failure
// model: as when a large reply read on the worker has taken what was left.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <new>
#include <string>
#include <vector>

#include "app/account_state.h"
#include "app/budget_io.h"
#include "core/allocation_faults.h"
#include "pages/dialog_driving.h"
#include "pages/editing/txform.h"
#include "pages/page_harness.h"
#include "pages/sample_budget.h"

namespace qm {
namespace {

using testing::PageHarness;

// What a frame handed the renderer, and what the toolkit keeps of it.
struct DrawnFrame {
    std::vector<Vertex> vertices;
    std::vector<std::vector<DrawCommand>> layers;
    std::string tip;
    int64_t focus = 0;
    int64_t popup = 0;

    explicit DrawnFrame(const UiContext& ui)
        : vertices(ui.renderer->vertices)
        , layers(ui.renderer->layers)
        , tip(ui.tooltipShown)
        , focus(ui.focusId)
        , popup(ui.popupId)
    {
    }
    bool operator==(const DrawnFrame& o) const
    {
        return vertices.size() == o.vertices.size() && layers == o.layers && tip == o.tip && focus == o.focus
            && popup == o.popup
            && (vertices.empty()
                || std::memcmp(vertices.data(), o.vertices.data(), vertices.size() * sizeof(Vertex)) == 0);
    }
};

// Time stands still, so that a caret's blink draws every frame alike.
void stillFrame(PageHarness& h)
{
    h.texts.clear();
    h.app.frame(0);
}

struct View {
    const char* name;
    int32_t width;
    std::function<void(PageHarness&)> open;
    // Held by the view's own record, and so not in what the frame drew.
    std::function<std::string(PageHarness&)> held = [](PageHarness&) { return std::string(); };
};

// Wherever in a frame memory runs out (the page, the header, a dialog, a
// text being typed, a menu, a tip, the renderer's batches, the copy of the
// frame on screen), the frame is dropped and the program goes on: the
// message stays, and the next frame with memory draws what an undisturbed
// one does, the field still being typed in, the menu still open.
TEST(OutOfMemoryFrames, AFrameIsDroppedWhereverMemoryRunsOutAndTheNextDrawsAsUndisturbed)
{
    const std::string message =
        "There was not enough memory for the answer from quenmark.example; nothing was changed.";
    const View views[] = {
        {"the tip of the sync button, which says why the sync failed", 1280,
            [&](PageHarness& h) {
                h->syncState = syncFailed;
                h->lastSyncError = message;
                h.frame();
                h.pointAt("nav-sync");
                h.frames(40);
                ASSERT_EQ(h->ui->tooltipShown, syncStatusText(*h));
            }},
        {"the message box", 1280, [&](PageHarness& h) { showMessage(*h, "Sync problem", message); }},
        {"a description being typed in the transaction form", 1280,
            [](PageHarness& h) {
                testing::addSampleBudget(*h);
                openAddTransaction(*h, txExpense, {2025, 3, 12});
                h.frames(3);
                h.clickWidget("tx-desc");
                h.frame();
                testing::typeText(h, "Rent");
                ASSERT_NE(h->ui->focusId, 0);
            },
            [](PageHarness& h) { return txFormState(*h).description; }},
        {"the page menu open", 700,
            [](PageHarness& h) {
                h.frame();
                h.clickWidget("nav-menu");
                h.frames(3);
                ASSERT_NE(h->ui->popupId, 0);
            }},
    };
    for (const View& view : views) {
        SCOPED_TRACE(view.name);
        PageHarness h(view.width, 820);
        view.open(h);
        if (HasFatalFailure())
            return;
        // As the loop draws: the frame on screen kept to compare the next with.
        h->ui->renderer->keepUnchanged = true;
        for (int i = 0; i < 3; ++i)
            stillFrame(h);
        const DrawnFrame undisturbed(*h->ui);
        const std::string held = view.held(h);
        const uint64_t before = test::allocationsHere();
        stillFrame(h);
        const uint64_t made = test::allocationsHere() - before;
        ASSERT_GT(made, 10u);
        ASSERT_TRUE(DrawnFrame(*h->ui) == undisturbed);
        for (uint64_t after = 0; after < made; ++after) {
            SCOPED_TRACE(after);
            bool raised = false;
            test::failAllocations({.after = size_t(after)});
            try {
                stillFrame(h);
            } catch (const std::bad_alloc&) {
                raised = true;
            }
            test::stopFailingAllocations();
            EXPECT_FALSE(raised);
            ASSERT_GT(test::refusedAllocations(), 0u);
            stillFrame(h);
            EXPECT_TRUE(DrawnFrame(*h->ui) == undisturbed);
            EXPECT_EQ(view.held(h), held);
            if (HasFailure())
                return;
        }
    }
}

}  // namespace
}  // namespace qm
