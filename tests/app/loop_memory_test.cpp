// The main loop over a fake window when memory runs out while a frame is
// drawn, under the allocation-failure model.
#include <gtest/gtest.h>

#include <time.h>

#include <cstdint>
#include <functional>
#include <new>
#include <string>
#include <vector>

#include "app/app_harness.h"
#include "app/app_text_internal.h"
#include "app/budget_io.h"
#include "app/date_field.h"
#include "app/frame.h"
#include "app/main_loop.h"
#include "app/main_loop_internal.h"
#include "app/money_field.h"
#include "app/page_table.h"
#include "app/start_switches.h"
#include "core/allocation_faults.h"
#include "core/files.h"
#include "core/memory_reserve.h"
#include "model/dates.h"
#include "model/record_edits.h"
#include "model/store_saver.h"
#include "platform/keys.h"
#include "platform/render/primitives.h"
#include "ui/text_edit.h"
#include "ui/widget_id.h"
#include "ui/widget_state.h"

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
        if (tries.size() == 1)
            ticket = saveStoreLater(*s.storeSaver, s.store);
        for (int i = 0; i < 100'000; ++i)
            fillRect(r, {double(i % 500), double(i / 500), 1, 1}, {0, 0, 0, 1});
    };
    PageTable table;
    for (auto& page : table.pages)
        page.draw = draw;
    setPageTable(std::move(table));
    h.start();
    // Made before the shortage, which refuses an edit (no reserve can be
    // held for it); its save is asked for while the frames fail.
    ASSERT_TRUE(addAccount(*h->store, "Saved while frames fail", "checking").ok);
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

// The events a window gives for text typed on a keyboard: each character's
// key, the character, the key let go.
void typeEvents(std::vector<WindowEvent>& out, std::string_view text)
{
    for (char c : text) {
        WindowEvent e;
        e.kind = weKeyDown;
        const bool upper = c >= 'A' && c <= 'Z';
        e.key = c == ' ' ? uint8_t(keySpace) : uint8_t(keyA + ((upper ? c - 'A' + 'a' : c) - 'a'));
        e.modifiers = upper ? uint8_t(modShift) : uint8_t(0);
        out.push_back(e);
        WindowEvent t;
        t.kind = weText;
        t.codepoint = c;
        t.modifiers = e.modifiers;
        out.push_back(t);
        e.kind = weKeyUp;
        out.push_back(e);
    }
}

constexpr Rect kFieldRect{20, 20, 300, 32};

// "Coffee" typed into a field, then " tea" and Enter while frames find no
// memory before they reach the field, long enough for the notice to show:
// once memory is back, the field holds all of it, in order, once.
TEST(LoopMemory, KeysTypedWhileFramesFindNoMemoryReachTheFieldOnceMemoryIsBack)
{
    AppHarness h;
    h.env.set("QUENMRK_TEST_FRAMES", "20");
    constexpr int kTries = 4;
    std::string typed;
    int tries = 0;
    bool shortOfMemory = false;
    int32_t noticesDrawn = 0;
    setTextDrawLog([&](std::string_view text, const Rect&, double, Color) {
        noticesDrawn += text.starts_with("Not enough memory to show");
    });
    // What the person does, by the frame it is done after.
    struct Step {
        int32_t afterFrame;
        std::function<void(std::vector<WindowEvent>&)> events;
        bool memoryRunsShort = false;
    };
    const std::vector<Step> steps = {
        {1,
            [](std::vector<WindowEvent>& out) {
                WindowEvent e;
                e.x = kFieldRect.x + 10;
                e.y = kFieldRect.y + 10;
                for (WindowEventKind kind : {weMouseMove, weMouseDown, weMouseUp}) {
                    e.kind = kind;
                    e.button = kind == weMouseMove ? mouseNone : mouseLeft;
                    out.push_back(e);
                }
            }},
        {4, [](std::vector<WindowEvent>& out) { typeEvents(out, "Coffee"); }},
        // Enter right behind: it must wait for the text typed before it.
        {8,
            [](std::vector<WindowEvent>& out) {
                typeEvents(out, " tea");
                WindowEvent e;
                e.kind = weKeyDown;
                e.key = keyEnter;
                out.push_back(e);
                e.kind = weKeyUp;
                out.push_back(e);
            },
            true},
    };
    size_t next = 0;
    auto draw = [&](AppState& s, const Rect&) {
        if (shortOfMemory) {
            if (++tries == kTries) {
                test::stopFailingAllocations();
                shortOfMemory = false;
            }
            // The figures worked out before the field is drawn.
            std::vector<char> figures(size_t(8) << 20);
            ASSERT_EQ(figures.size(), size_t(8) << 20);
        }
        UiContext& ui = *s.ui;
        textEdit(ui, widgetId(ui, "field"), typed, kFieldRect);
        if (next < steps.size() && s.framesOnPage >= steps[next].afterFrame) {
            steps[next].events(h.fake->pending);
            if (steps[next].memoryRunsShort) {
                shortOfMemory = true;
                test::failAllocations({.atLeast = 4 << 20});
            }
            ++next;
        }
    };
    PageTable table;
    for (auto& page : table.pages)
        page.draw = draw;
    setPageTable(std::move(table));
    h.start();
    int status = -1;
    EXPECT_NO_THROW(status = runMainLoop(*h, readStartSwitches()));
    test::stopFailingAllocations();
    setTextDrawLog({});
    setPageTable({});
    EXPECT_EQ(status, 0);
    EXPECT_EQ(next, steps.size());
    EXPECT_EQ(tries, kTries);
    EXPECT_GE(noticesDrawn, 1);
    EXPECT_EQ(typed, "Coffee tea");
}

// "ee tea" and Enter typed after "Coff" while the window is polled short
// of memory: at each allocation of that turn in turn, and with every
// allocation failing for several turns. Each event leaves the display only
// where the window's queue has room to keep it, so that once memory is back
// the field holds the text, once, in order.
// Once its room is taken, the queue holds input through a shortage taking
// no memory, past its bound too: the releases of what is held and the
// window's own events, a dialog's answer moved in with its path.
TEST(InputQueue, ReadiedItQueuesPastItsBoundWithoutMemory)
{
    InputQueue q;
    readyInputQueue(q);
    auto typed = [](WindowEventKind kind, uint8_t code) {
        WindowEvent e;
        e.kind = kind;
        e.key = code;
        return e;
    };
    std::vector<WindowEvent> presses;
    for (size_t i = 0; i < kMostWaitingEvents; ++i)
        presses.push_back(typed(weKeyDown, uint8_t(i % 200)));
    std::vector<WindowEvent> past;
    for (size_t i = 0; i < 200; ++i)
        past.push_back(typed(weKeyUp, uint8_t(i)));
    WindowEvent answer;
    answer.kind = weDialogResult;
    answer.text = "/home/someone/Documents/statements/2025/march.ofx";
    past.push_back(answer);
    test::failAllocations({});
    EXPECT_NO_THROW(queueWindowEvents(q, std::move(presses)));
    EXPECT_NO_THROW(queueWindowEvents(q, std::move(past)));
    test::stopFailingAllocations();
    ASSERT_EQ(q.waiting.size(), kMostWaitingEvents + 201);
    EXPECT_EQ(q.waiting.back().text, "/home/someone/Documents/statements/2025/march.ofx");
}

TEST(LoopMemory, KeysTypedWhilePollsFindNoMemoryWaitWithTheDisplay)
{
    AppHarness h;
    std::string typed;
    PageTable table;
    for (auto& page : table.pages)
        page.draw = [&](AppState& s, const Rect&) { textEdit(*s.ui, widgetId(*s.ui, "field"), typed, kFieldRect); };
    setPageTable(std::move(table));
    h.start();
    InputQueue queue;
    // A turn of the loop: the window's events into the queue, a frame's
    // share of them to the toolkit, and the frame.
    auto turn = [&] {
        try {
            readyInputQueue(queue);
            std::vector<WindowEvent> events = pollEvents(*h->window);
            queueWindowEvents(queue, std::move(events));
            dispatchOneFrame(*h, queue);
        } catch (const std::bad_alloc&) {
            return;
        }
        drawFrame(*h, 0);
    };
    auto settle = [&] {
        for (int i = 0; i < 200 && (!h.fake->pending.empty() || !queue.waiting.empty() || queue.settling); ++i)
            turn();
        turn();
    };
    auto typeAhead = [&] {
        typeEvents(h.fake->pending, "ee tea");
        for (WindowEventKind kind : {weKeyDown, weKeyUp}) {
            WindowEvent e;
            e.kind = kind;
            e.key = keyEnter;
            h.fake->pending.push_back(e);
        }
    };
    for (int32_t lasting : {0, 1, 6}) {
        for (uint64_t after = 0;; ++after) {
            SCOPED_TRACE("turns " + std::to_string(lasting) + ", allocation " + std::to_string(after));
            typed.clear();
            turn();
            h.click(kFieldRect.x + 10, kFieldRect.y + 10);
            typeEvents(h.fake->pending, "Coff");
            settle();
            typeAhead();
            test::failAllocations({.after = size_t(after)});
            for (int32_t i = 0; i < std::max(lasting, 1); ++i)
                turn();
            test::stopFailingAllocations();
            const bool refused = test::refusedAllocations() > 0;
            settle();
            EXPECT_EQ(typed, "Coffee tea");
            if (lasting > 0 || !refused || HasFailure())
                break;
        }
    }
    setPageTable({});
}

// A form's fields: a description, an amount and a date, each bound to the
// form's record, whose owner may take the description's text before it is
// drawn, as a button that steps from it does.
struct FormFields {
    std::string description;
    std::string amount;
    Date date{2025, 3, 12};
    bool takeDescription = false;
    int32_t enters = 0;
    int32_t escapes = 0;
};

constexpr Rect kAmountRect{20, 70, 200, 32};
constexpr Rect kDateRect{20, 120, 260, 32};

void keyWith(AppHarness& h, uint8_t key, uint8_t modifiers)
{
    WindowEvent e;
    e.kind = weKeyDown;
    e.key = key;
    e.modifiers = modifiers;
    h.feed(e);
    e.kind = weKeyUp;
    h.feed(e);
}

void typeRunes(AppHarness& h, std::string_view text)
{
    for (char c : text) {
        WindowEvent e;
        e.kind = weText;
        e.codepoint = c;
        h.feed(e);
    }
}

// Wherever memory runs out in the frames that end an edit (Enter, Tab, a
// click on another field, the owner taking the text first, Escape, a paste
// and Enter; in a text, an amount and a date field), each allocation
// failing in turn for one frame, with the reserve held and with it spent
// and out of reach, and the frames after it finding memory:
// the owner ends up holding what was typed, once, the field no longer in
// its edit, and Enter's or Escape's result is given once.
TEST(LoopMemory, AnEditEndedWhereMemoryRunsOutKeepsTheTypingUntilItsOwnerHoldsIt)
{
    AppHarness h;
    FormFields form;
    int64_t description = 0;
    PageTable table;
    for (auto& page : table.pages)
        page.draw = [&](AppState& s, const Rect&) {
            UiContext& ui = *s.ui;
            description = widgetId(ui, "description");
            if (form.takeDescription) {
                endTextEdit(ui, description, form.description);
                form.takeDescription = false;
            }
            TextEditResult result = textEdit(ui, description, form.description, kFieldRect);
            form.enters += result == editEnter;
            form.escapes += result == editEscape;
            form.enters += amountField(s, "amount", form.amount, kAmountRect) == editEnter;
            dateField(s, "date", form.date, kDateRect);
        };
    setPageTable(std::move(table));
    h.start();
    h.frame();
    const std::string coffee = "Coffee beans for the office";
    const Date today{2025, 3, 12};
    struct Case {
        const char* name;
        Rect field;
        std::string typed;
        std::function<void()> act;
        // What the form holds after.
        std::string description;
        std::string amount;
        Date date;
        int32_t enters;
        int32_t escapes;
        // The owner took the text while the field held the keyboard: it
        // edits on from what the owner holds.
        bool editsOn;
    };
    auto centre = [](const Rect& r) { return std::pair{r.x + r.w / 2, r.y + r.h / 2}; };
    const Case cases[] = {
        {"Enter", kFieldRect, coffee, [&] { h.key(keyEnter); }, coffee, "", today, 1, 0, false},
        {"Tab", kFieldRect, coffee, [&] { h.key(keyTab); }, coffee, "", today, 0, 0, false},
        {"a click on the amount", kFieldRect, coffee,
            [&] {
                auto [x, y] = centre(kAmountRect);
                h.click(x, y);
            },
            coffee, "", today, 0, 0, false},
        {"the owner taking the text", kFieldRect, coffee, [&] { form.takeDescription = true; }, coffee, "", today, 0, 0,
            true},
        {"Escape", kFieldRect, coffee, [&] { h.key(keyEscape); }, "", "", today, 0, 1, false},
        {"a paste and Enter", kFieldRect, "Coffee ",
            [&] {
                h.fake->clipboard = "beans for the office";
                keyWith(h, uint8_t(keyA + ('v' - 'a')), modControl);
                h.key(keyEnter);
            },
            coffee, "", today, 1, 0, false},
        {"Enter in the amount", kAmountRect, "1250.00", [&] { h.key(keyEnter); }, "", "1250.00", today, 1, 0, false},
        {"Enter in the date", kDateRect, "2025-04-01", [&] { h.key(keyEnter); }, "", "", {2025, 4, 1}, 0, 0, false},
    };
    for (const Case& c : cases) {
        for (bool lasting : {false, true}) {
            // The frame that ends the edit, or one of the two after it.
            for (int32_t frame = 0; frame < 3; ++frame) {
                for (uint64_t after = 0;; ++after) {
                    SCOPED_TRACE(std::string(c.name) + (lasting ? ", lasting" : "") + ", frame " + std::to_string(frame)
                        + ", allocation " + std::to_string(after));
                    form = FormFields{};
                    auto [x, y] = centre(c.field);
                    h.click(x, y);
                    h.frames(2);
                    keyWith(h, uint8_t(keyA), modControl);
                    typeRunes(h, c.typed);
                    h.frame();
                    c.act();
                    h.frames(frame);
                    if (lasting) {
                        try {
                            std::get_new_handler()();
                        } catch (const std::bad_alloc&) {
                        }
                    }
                    test::failAllocations(
                        {.after = size_t(after), .largeFail = lasting ? kMemoryReserveBytes : SIZE_MAX});
                    const bool drawn = drawFrame(*h, 0);
                    test::stopFailingAllocations();
                    // A lasting shortage refuses the reserve in every frame.
                    const bool refused = lasting ? !drawn : test::refusedAllocations() > 0;
                    h.frames(3);
                    EXPECT_EQ(form.description, c.description);
                    EXPECT_EQ(form.amount, c.amount);
                    EXPECT_TRUE(sameDate(form.date, c.date)) << formatIso(form.date);
                    EXPECT_EQ(form.enters, c.enters);
                    EXPECT_EQ(form.escapes, c.escapes);
                    const TextEditState& st = *textEditState(*h->ui, description);
                    EXPECT_EQ(st.editing, c.editsOn);
                    if (st.editing) {
                        EXPECT_EQ(st.buffer, form.description);
                    }
                    // Away from the fields, for the next try.
                    h.click(600, 600);
                    h.frames(2);
                    if (!refused || HasFailure())
                        break;
                }
            }
        }
    }
    setPageTable({});
}

// Wherever in a frame memory runs out, before the field, inside it as it
// takes the keys and characters (the text outgrowing its room after the
// first character) or after it, what that frame typed is in the field once
// the next frame is drawn, each key and character taken once.
TEST(LoopMemory, KeysOfAFrameDroppedAnywhereAreTakenOnce)
{
    AppHarness h;
    std::string bound;
    int64_t field = 0;
    PageTable table;
    for (auto& page : table.pages)
        page.draw = [&](AppState& s, const Rect&) {
            field = widgetId(*s.ui, "field");
            textEdit(*s.ui, field, bound, kFieldRect);
        };
    setPageTable(std::move(table));
    h.start();
    h.frame();
    h.click(kFieldRect.x + 10, kFieldRect.y + 10);
    h.frames(2);
    TextEditState& st = *textEditState(*h->ui, field);
    ASSERT_TRUE(st.editing);
    const std::string before = "Coffee for two, and some milk!";
    for (uint64_t after = 0;; ++after) {
        SCOPED_TRACE(after);
        std::string().swap(st.buffer);
        st.buffer.reserve(before.size() + 1);
        st.buffer = before;
        ASSERT_EQ(st.buffer.capacity(), before.size() + 1);
        st.caret = st.anchor = int32_t(before.size());
        // Left, then " tea" (as an input method hands over text, with no
        // key of its own, in the same frame).
        h.key(keyLeft);
        for (char c : std::string_view(" tea")) {
            WindowEvent e;
            e.kind = weText;
            e.codepoint = c;
            h.feed(e);
        }
        test::failAllocations({.after = size_t(after)});
        const bool drawn = drawFrame(*h, 0);
        test::stopFailingAllocations();
        if (!drawn) {
            ASSERT_TRUE(drawFrame(*h, 0));
        }
        EXPECT_EQ(st.buffer, "Coffee for two, and some milk tea!");
        if (drawn || HasFailure())
            break;
    }
    setPageTable({});
}

}  // namespace
}  // namespace qm
