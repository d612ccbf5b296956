// Keys fed to a frame that runs out of memory part-way, under the
// allocation-failure model: every allocation of the key's frame failing in
// turn, then frames with memory. A key is taken the moment its action acts,
// so that it acts once: never again from a frame dropped after its act, and
// never lost from one dropped before.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/budget_io.h"
#include "app/navigation.h"
#include "core/allocation_faults.h"
#include "model/store_saver.h"
#include "pages/calendar/calendar_state.h"
#include "pages/calendar/occurrence_actions.h"
#include "pages/dialog_driving.h"
#include "pages/editing/editing.h"
#include "pages/editing/txform.h"
#include "pages/page_harness.h"
#include "pages/sample_budget.h"
#include "platform/keys.h"
#include "ui/input.h"

namespace qm {
namespace {

using testing::PageHarness;
using testing::SampleBudget;

constexpr Date d12{2025, 3, 12};

uint8_t letter(char c) { return uint8_t(keyA + (c - 'a')); }

// The sample budget on the calendar, saved, Coffee on the 12th selected;
// with the saver of the running program, or saved on the UI thread.
struct Keys {
    PageHarness h{800, 600};
    SampleBudget s = testing::addSampleBudget(*h);

    explicit Keys(bool saver)
    {
        EXPECT_FALSE(trySaveBudget(*h));
        if (saver)
            h->storeSaver = newStoreSaver();
        h.frame();
        h->selectedOccurrence = {s.coffee, 0, d12, true};
    }
    void settle()
    {
        if (h->storeSaver) {
            waitForSaves(*h->storeSaver);
            pollSaves(*h);
        }
    }
};

struct KeyRow {
    const char* name;
    uint8_t key, mods;
    std::function<void(Keys&)> setup;
    // What the action left, in units of one action where acting again adds
    // up (days moved, records added), else 1 when it shows; an edit undone
    // for memory leaves nothing.
    std::function<int(Keys&)> shows;
    bool saves = false;  // tried with the saver too
    // Its key is Enter in a text field, which the field takes as it reads
    // it, before its owner acts: never twice, and the field's own rule
    // says when it may go unsaid.
    bool byField = false;
};

std::vector<KeyRow> keyRows()
{
    // Added by the sample budget: Coffee, Rent, Lunch and the transfer.
    auto added = [](Keys& t) { return int(t.h.budget().transactions.size()) - 4; };
    auto coffeeOn14 = [](Keys& t) {
        return int(testing::occurrencesOn(t.h.budget(), t.s.coffee, {2025, 3, 14}).size());
    };
    auto focusedFrom12 = [](Keys& t) { return int(daysBetween(t.h->focusedDay, d12)); };
    auto monthsFrom3 = [](Keys& t) { return t.h->shownMonth.month - 3; };
    auto none = [](Keys&) {};
    auto elsewhere = [](Keys& t) {
        showMonth(*t.h, 2025, 5);
        selectDay(*t.h, 2025, 5, 20);
    };
    auto formOpen = [](Keys& t) { return int(txFormState(*t.h).window.open); };
    auto dayFocused = [](Keys& t) {
        selectDay(*t.h, 2025, 3, 14);
        t.h->selectedOccurrence = {t.s.coffee, 0, d12, true};
    };
    // Coffee taken to the calendar's clipboard, and the 14th focused.
    auto pasteOn14 = [=](void (*take)(AppState&, const OccurrenceRef&)) {
        return [=](Keys& t) {
            take(*t.h, t.h->selectedOccurrence);
            dayFocused(t);
        };
    };
    auto balanceTyped = [](Keys& t) {
        openSetRunningBalance(*t.h, 2025, 3, 12);
        t.h.frames(3);
        testing::typeInto(t.h, "bal-amount", "300", keyTab);
        t.h.clickWidget("bal-amount");
        t.h.frame();
    };
    return {
        {"Left", keyLeft, 0, none, [=](Keys& t) { return -focusedFrom12(t); }},
        {"Right", keyRight, 0, none, focusedFrom12},
        {"Up", keyUp, 0, none, [=](Keys& t) { return -focusedFrom12(t) / 7; }},
        {"Down", keyDown, 0, none, [=](Keys& t) { return focusedFrom12(t) / 7; }},
        {"Page Up", keyPageUp, 0, none, [=](Keys& t) { return -monthsFrom3(t); }},
        {"Page Down", keyPageDown, 0, none, monthsFrom3},
        {"Home", keyHome, 0, elsewhere, [](Keys& t) { return int(t.h->focusedDay == d12); }},
        {"Escape", keyEscape, 0, none, [](Keys& t) { return int(!t.h->selectedOccurrence.valid); }},
        {"Enter on a selection", keyEnter, 0, none, formOpen},
        {"Enter on a day", keyEnter, 0, [](Keys& t) { t.h->selectedOccurrence = {}; },
            [](Keys& t) { return int(t.h->view == viewDay); }},
        {"Delete", keyDelete, 0, none, [](Keys& t) { return int(t.h->confirm.window->open); }},
        {"=", keyEqual, 0, none, formOpen},
        {"P", letter('p'), 0, none,
            [](Keys& t) {
                const std::vector<testing::Shown> on = testing::occurrencesOn(t.h.budget(), t.s.coffee, d12);
                return int(on.size() == 1 && on[0].paid);
            },
            true},
        {"W", letter('w'), 0, none, [](Keys& t) { return int(t.h->view == viewWeek); }},
        {"Ctrl+D", letter('d'), modControl, none, added, true},
        {"Ctrl+X", letter('x'), modControl, none,
            [](Keys& t) { return int(calendarState(*t.h).clipboardMode == clipCut); }},
        {"Ctrl+C", letter('c'), modControl, none,
            [](Keys& t) { return int(calendarState(*t.h).clipboardMode == clipCopy); }},
        {"Ctrl+V, a copy", letter('v'), modControl, pasteOn14(copyOccurrence), added, true},
        {"Ctrl+V, a cut", letter('v'), modControl, pasteOn14(cutOccurrence), coffeeOn14, true},
        {"Ctrl+B", letter('b'), modControl, none, [](Keys& t) { return int(editDialogs(*t.h).balance.window.open); }},
        {"the form's Escape", keyEscape, 0,
            [](Keys& t) {
                openAddTransaction(*t.h, txExpense, d12);
                t.h.frames(3);
            },
            // Acting again, it reaches the calendar, which lets go of the
            // selection.
            [](Keys& t) { return int(!txFormState(*t.h).window.open) + int(!t.h->selectedOccurrence.valid); }},
        {"the form's Enter", keyEnter, 0,
            [](Keys& t) {
                openAddTransaction(*t.h, txExpense, d12);
                t.h.frames(3);
                txFormState(*t.h).amountText = "30";
                testing::typeText(t.h, "Books");
            },
            added, true, true},
        {"the running balance's Enter", keyEnter, 0, balanceTyped,
            [](Keys& t) { return int(t.h.budget().running_total_adjustments.size()); }, true, true},
        {"the running balance's Escape", keyEscape, 0, balanceTyped,
            [](Keys& t) { return int(!editDialogs(*t.h).balance.window.open) + int(!t.h->selectedOccurrence.valid); }},
    };
}

// One try: the row's key fed, its frame with allocations failing from the
// n-th on (none: all the frame's allocations counted into made), then
// frames with memory.
struct Outcome {
    int acted = 0;             // in units of one action
    bool actedAtOnce = false;  // in the frame that ran out of memory
    // Its key still there after that frame acted: the next frame runs the
    // action again, or hands the key to what the action opened.
    bool keptAfterActing = false;
    bool told = false;  // a toast says memory ran out
};

Outcome tryKey(const KeyRow& row, bool saver, int unit, std::optional<uint64_t> failFrom, uint64_t* made = nullptr)
{
    Keys t(saver);
    row.setup(t);
    t.h.frame();
    t.h->toasts.clear();
    testing::pressKey(t.h, row.key, row.mods);
    if (failFrom)
        test::failAllocations({.after = size_t(*failFrom)});
    const uint64_t start = test::allocationsHere();
    t.h.frame();
    if (made)
        *made = test::allocationsHere() - start;
    test::stopFailingAllocations();
    Outcome o;
    const int atOnce = row.shows(t) / unit;
    o.actedAtOnce = atOnce >= 1;
    o.keptAfterActing = o.actedAtOnce && keyPressed(*t.h->ui, row.key, row.mods, true);
    t.h.frames(2);
    t.settle();
    o.acted = row.shows(t) / unit;
    // An action that undoes itself (paid, then unpaid) shows less after
    // acting again.
    if (o.actedAtOnce && o.acted < atOnce)
        o.acted = atOnce + 1;
    for (const std::string& toast : t.h.toasts())
        o.told = o.told || toast.starts_with("Not enough memory: ")
            || toast == "Could not save the budget: not enough memory";
    return o;
}

// Every key-driven action of the calendar, the form and a dialog, its frame
// running out of memory at each allocation in turn, saving on the UI thread
// and, for those that save, with the saver: the action is done once, or,
// where its edit found no memory and said so, not at all; never twice, never
// lost unsaid, and its key never left after it acted. Every allocation is
// tried with QM_SLOW_TESTS=1; else those around the first that lets the
// action act in its own frame (found by halving), where what follows the act
// runs out of memory.
TEST(KeysOutOfMemory, EachKeyActsOnceWhereverItsFrameRunsOutOfMemory)
{
    const bool every = std::getenv("QM_SLOW_TESTS") != nullptr;
    constexpr uint64_t kBefore = 2, kAfter = 80, kStep = 3;
    for (const bool saver : {false, true})
        for (const KeyRow& row : keyRows()) {
            if (saver && !row.saves)
                continue;
            SCOPED_TRACE(std::string(row.name) + (saver ? ", by the saver" : ""));
            uint64_t made = 0;
            const int unit = tryKey(row, saver, 1, std::nullopt, &made).acted;
            ASSERT_GT(unit, 0);
            ASSERT_GT(made, 0u);
            std::vector<bool> tried(made + 1);
            int counts[4] = {};  // not at all, not at all but told, once, more
            int kept = 0, points = 0;
            auto at = [&](uint64_t n) {
                const Outcome o = tryKey(row, saver, unit, n);
                if (!tried[n]) {
                    tried[n] = true;
                    ++points;
                    ++counts[o.acted == 0 ? (o.told ? 1 : 0) : o.acted == 1 ? 2 : 3];
                    kept += o.keptAfterActing;
                }
                return o.actedAtOnce;
            };
            if (every) {
                for (uint64_t n = 0; n <= made; ++n)
                    at(n);
            } else {
                uint64_t low = 0, high = made;
                while (low < high) {
                    const uint64_t mid = (low + high) / 2;
                    if (at(mid))
                        high = mid;
                    else
                        low = mid + 1;
                }
                for (uint64_t n = low > kBefore ? low - kBefore : 0; n <= std::min(made, low + kAfter); n += kStep)
                    at(n);
            }
            std::printf("%-28s %-5s %4d of %4zu points: not at all %3d, not at all but told %3d, once %4d, more %3d;"
                        " key kept after acting %3d\n",
                row.name, saver ? "saver" : "UI", points, size_t(made + 1), counts[0], counts[1], counts[2], counts[3],
                kept);
            if (!row.byField) {
                EXPECT_EQ(counts[0], 0) << "lost unsaid";
            }
            EXPECT_EQ(counts[3], 0) << "acted again";
            EXPECT_EQ(kept, 0) << "kept after acting";
        }
}

}  // namespace
}  // namespace qm
