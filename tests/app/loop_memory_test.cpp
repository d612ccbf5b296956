// The main loop over a fake window when memory runs out while a frame is
// drawn, under the allocation-failure model.
#include <gtest/gtest.h>

#include <time.h>

#include <cstdint>
#include <new>
#include <string>
#include <vector>

#include "app/app_harness.h"
#include "app/app_text_internal.h"
#include "app/budget_io.h"
#include "app/main_loop.h"
#include "app/main_loop_internal.h"
#include "app/page_table.h"
#include "app/start_switches.h"
#include "core/allocation_faults.h"
#include "core/files.h"
#include "model/record_edits.h"
#include "model/store_saver.h"
#include "platform/render/primitives.h"

namespace qm {
namespace {

using testing::AppHarness;

int64_t nowNs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

// One frame of the page grows past the memory left (only blocks of a MiB
// and more fail, as when a large reply read beside it took the rest), three
// tries in a row, as a save is under way; then memory is back. The frames
// that fail are dropped and what they held freed, each try comes later than
// the one before, and the loop runs to its end with the message still up.
TEST(LoopMemory, AFrameWithoutMemoryIsTriedAgainLaterAndTheLoopGoesOn)
{
    AppHarness h;
    h.env.set("QUENMRK_TEST_FRAMES", "12");
    constexpr int32_t kBigFrame = 4;
    constexpr int kTries = 3;
    std::vector<int64_t> tries;
    std::vector<size_t> heldAtTry;
    int32_t swapsAtLastTry = 0;
    SaveTicket ticket = 0;
    auto draw = [&](AppState& s, const Rect&) {
        if (s.framesOnPage != kBigFrame || int(tries.size()) == kTries)
            return;
        tries.push_back(nowNs());
        Renderer& r = *s.ui->renderer;
        heldAtTry.push_back(r.vertices.capacity() * sizeof(Vertex));
        swapsAtLastTry = h.fake->swaps;
        if (tries.size() == 1) {
            ASSERT_TRUE(addAccount(*s.store, "Saved while frames fail", "checking").ok);
            ticket = saveStoreLater(*s.storeSaver, s.store);
        }
        for (int i = 0; i < 100'000; ++i)
            fillRect(r, {double(i % 500), double(i / 500), 1, 1}, {0, 0, 0, 1});
    };
    PageTable table;
    for (auto& page : table.pages)
        page.draw = draw;
    setPageTable(std::move(table));
    h.start();
    showMessage(*h, "Sync problem", "There was not enough memory for the answer; nothing was changed.");
    test::failAllocations({.atLeast = 1 << 20});
    int status = -1;
    EXPECT_NO_THROW(status = runMainLoop(*h, readStartSwitches()));
    test::stopFailingAllocations();
    setPageTable({});
    EXPECT_EQ(status, 0);
    ASSERT_EQ(int(tries.size()), kTries);
    EXPECT_GE(test::refusedAllocations(), uint64_t(kTries));
    // A wait before each try, longer each time.
    EXPECT_GE(tries[1] - tries[0], 50'000'000);
    EXPECT_GE(tries[2] - tries[1], 100'000'000);
    // Each try began without what the one before had batched.
    for (size_t k = 1; k < heldAtTry.size(); ++k)
        EXPECT_LT(heldAtTry[k], size_t(1) << 20) << k;
    EXPECT_EQ(h->framesOnPage, 12);
    // The frame drawn once memory was back is shown.
    EXPECT_GT(h.fake->swaps, swapsAtLastTry);
    EXPECT_EQ(h->message.title, "Sync problem");
    EXPECT_TRUE(h->message.window->open);
    ASSERT_NE(ticket, 0u);
    EXPECT_EQ(saveState(*h->storeSaver, ticket), SaveState::saved);
}

// A frame that keeps finding no memory, each try late in the frame (a large
// budget's figures worked out first): the second failure in a row puts the
// notice on screen in place of a black window, the tries after it rest
// many times as long as each took, and once memory is back the page is
// drawn whole again, without the notice.
TEST(LoopMemory, FramesThatKeepFailingShowTheNoticeRestAndDrawWholeAgain)
{
    AppHarness h;
    h.env.set("QUENMRK_TEST_FRAMES", "6");
    constexpr int kTries = 4;
    constexpr int64_t kFiguresNs = 10'000'000;
    struct Try {
        int64_t start = 0;
        int64_t took = 0;
        int32_t notices = 0;  // drawn before it
    };
    std::vector<Try> tries;
    int32_t notices = 0;
    int32_t swapsAtNotice = -1;
    std::vector<int32_t> noticeAtFrame;
    const std::string notice = "Not enough memory to show the welcome page; close other programs.";
    setTextDrawLog([&](std::string_view text, const Rect&, double, Color) {
        if (text == notice) {
            ++notices;
            noticeAtFrame.push_back(h->framesOnPage);
            swapsAtNotice = h.fake->swaps;
        }
    });
    auto draw = [&](AppState& s, const Rect&) {
        if (s.framesOnPage != 2 || int(tries.size()) == kTries)
            return;
        Try t;
        t.start = nowNs();
        t.notices = notices;
        while (nowNs() - t.start < kFiguresNs) {
        }
        t.took = nowNs() - t.start;
        tries.push_back(t);
        if (int(tries.size()) == kTries)
            test::stopFailingAllocations();
        std::vector<char> figures(size_t(8) << 20);
        ASSERT_EQ(figures.size(), size_t(8) << 20);
    };
    PageTable table;
    for (auto& page : table.pages)
        page.draw = draw;
    setPageTable(std::move(table));
    h.start();
    test::failAllocations({.atLeast = 4 << 20});
    int status = -1;
    EXPECT_NO_THROW(status = runMainLoop(*h, readStartSwitches()));
    test::stopFailingAllocations();
    setTextDrawLog({});
    setPageTable({});
    EXPECT_EQ(status, 0);
    ASSERT_EQ(int(tries.size()), kTries);
    // No notice for a moment's shortage; one after each failure from the
    // second on, each shown.
    EXPECT_EQ(tries[1].notices, 0);
    for (int k = 2; k < kTries; ++k)
        EXPECT_EQ(tries[k].notices, k - 1) << k;
    EXPECT_EQ(notices, kTries - 2);
    for (int32_t frame : noticeAtFrame)
        EXPECT_EQ(frame, 2);
    EXPECT_GT(swapsAtNotice, 0);
    // Once the notice is up, each try waits fifty times as long as the one
    // before it took.
    for (int k = 2; k < kTries; ++k)
        EXPECT_GE(tries[k].start - tries[k - 1].start, 50 * tries[k - 1].took) << k;
    // Drawn whole again, after the last notice, and shown.
    EXPECT_EQ(h->framesOnPage, 6);
    EXPECT_GT(h.fake->swaps, swapsAtNotice);
}

// The window closed while memory is short: the last save finds none, even
// after what the frames held has gone. The files stay as they were, and
// the program ends as after any save that fails at the end, saying why,
// not with a crash.
TEST(LoopMemory, ALastSaveWithoutMemoryLeavesTheFilesAndSaysSo)
{
    AppHarness h;
    PageTable table;
    for (auto& page : table.pages)
        page.draw = [](AppState& s, const Rect&) {
            if (s.framesOnPage < 2)
                return;
            s.quitRequested = true;
            test::failAllocations({});
        };
    setPageTable(std::move(table));
    h.start();
    ASSERT_TRUE(addAccount(*h->store, "Saved", "checking").ok);
    ASSERT_FALSE(trySaveBudget(*h).has_value());
    const std::string data = h.budgetDir(h->budgetId) + "/data.json";
    const std::string saved = readFile(data);
    ASSERT_TRUE(addAccount(*h->store, "Not saved", "checking").ok);
    ::testing::internal::CaptureStderr();
    int status = -1;
    bool raised = false;
    try {
        status = runMainLoop(*h, readStartSwitches());
    } catch (const std::bad_alloc&) {
        raised = true;
    }
    test::stopFailingAllocations();
    const std::string said = ::testing::internal::GetCapturedStderr();
    setPageTable({});
    EXPECT_FALSE(raised);
    EXPECT_EQ(status, 0);
    EXPECT_NE(said.find("Quenmark: could not save the budget: there was not enough memory\n"), std::string::npos)
        << said;
    EXPECT_EQ(readFile(data), saved);
}

// Memory that runs out while a frame's input is handed to the toolkit,
// wherever it does: the events not yet taken wait in the queue for the
// next try, so each is taken once, in order.
TEST(LoopMemory, InputHandedOutWithoutMemoryWaitsForTheNextTry)
{
    AppHarness h;
    h.start();
    const std::string typed = "quenmark";
    for (uint64_t after = 0;; ++after) {
        SCOPED_TRACE(after);
        UiContext& ui = *h->ui;
        std::vector<int32_t>().swap(ui.typedRunes);
        InputQueue queue;
        for (char c : typed) {
            WindowEvent e;
            e.kind = weText;
            e.codepoint = c;
            queue.waiting.push_back(e);
        }
        test::failAllocations({.after = size_t(after)});
        bool raised = false;
        try {
            dispatchOneFrame(*h, queue);
        } catch (const std::bad_alloc&) {
            raised = true;
        }
        test::stopFailingAllocations();
        while (!queue.waiting.empty() || queue.settling)
            dispatchOneFrame(*h, queue);
        EXPECT_EQ(std::string(ui.typedRunes.begin(), ui.typedRunes.end()), typed);
        if (!raised)
            break;
    }
}

}  // namespace
}  // namespace qm
