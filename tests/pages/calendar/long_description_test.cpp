// A transaction's description may hold megabytes once a statement is
// imported. The calendar and the dialogs over it draw it every frame, and
// each frame must copy or scan only as much of it as can show.
#include <gtest/gtest.h>

#include <functional>

#include "app/navigation.h"
#include "model/dates.h"
#include "model/transaction_edits.h"
#include "pages/calendar/calendar_state.h"
#include "pages/calendar/occurrence_actions.h"
#include "pages/editing/editing.h"
#include "pages/largest_allocation.h"
#include "pages/page_harness.h"
#include "pages/sample_budget.h"
#include "pages/search/typed_search.h"
#include "ui/input.h"
#include "ui/menu.h"

namespace qm {
namespace {

using testing::largestAllocationDuring;
using testing::PageHarness;

// The occurrence's line on a tile, as the last frame placed it.
Rect lineOf(PageHarness& h, const OccurrenceRef& ref)
{
    std::string prefix = "tile-" + std::to_string(ref.transactionId) + "-" + formatIso(ref.date);
    for (const WidgetRecord& w : h->ui->recorder->records)
        if (w.label.starts_with(prefix))
            return w.rect;
    return {-1e6, -1e6, 0, 0};
}

void hover(PageHarness& h, const Rect& r)
{
    WindowEvent e;
    e.kind = weMouseMove;
    e.x = r.x + r.w / 2;
    e.y = r.y + r.h / 2;
    h.app.feed(e);
}

TEST(LongDescription, FramesCopyNoMoreOfItThanCanShow)
{
    if (!testing::canWatchAllocations())
        GTEST_SKIP() << "needs the sanitizers' allocation hooks";
    constexpr size_t kHuge = 8u << 20;
    const Date day{2025, 3, 13};
    struct Case {
        const char* name;
        // Opens what draws the description; the ref names its occurrence.
        std::function<void(PageHarness&, const OccurrenceRef&)> open;
        // True once what the case opened is on screen.
        std::function<bool(PageHarness&, const OccurrenceRef&)> shown;
    };
    const Case cases[] = {
        {"Adjust Amount", [](PageHarness& h, const OccurrenceRef& ref) { openAdjustAmount(*h, ref); },
            [](PageHarness& h, const OccurrenceRef&) { return h.widget("adj-amount") != nullptr; }},
        {"Move", [](PageHarness& h, const OccurrenceRef& ref) { openMoveTransaction(*h, ref); },
            [](PageHarness& h, const OccurrenceRef&) { return h.widget("move-ok") != nullptr; }},
        {"Paste on an empty day",
            [](PageHarness& h, const OccurrenceRef& ref) {
                copyOccurrence(*h, ref);
                h->view = viewDay;
                selectDate(*h, 2025, 2, 20);
            },
            [](PageHarness& h, const OccurrenceRef&) { return h.widget("dv-paste") != nullptr; }},
        {"a hovered line on the grid",
            [](PageHarness& h, const OccurrenceRef& ref) {
                h.frame();
                hover(h, lineOf(h, ref));
            },
            [](PageHarness& h, const OccurrenceRef& ref) {
                return rectContains(lineOf(h, ref), h->ui->pointerX, h->ui->pointerY);
            }},
        {"the line's menu",
            [](PageHarness& h, const OccurrenceRef& ref) {
                calendarState(*h).menuTarget = ref;
                openContextMenu(*h->ui, "tx", 300, 200);
            },
            [](PageHarness& h, const OccurrenceRef&) { return h.widget("miEdit transaction") != nullptr; }},
        {"a search over the grid", [](PageHarness& h, const OccurrenceRef&) { typedSearch(*h).text = "rent"; },
            [](PageHarness& h, const OccurrenceRef& ref) { return lineOf(h, ref).w > 0; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PageHarness h;
        testing::addSampleBudget(*h);
        Transaction t;
        t.description = "Grocery store 42 ";
        t.description.resize(kHuge, 'q');
        t.amount = -12;
        t.start_date = day;
        t.account = "Checking";
        EditResult added = addTransaction(h.store(), t);
        ASSERT_TRUE(added.ok);
        const OccurrenceRef ref{added.id, 0, day, true};
        c.open(h, ref);
        // The first frames may build what is kept between frames.
        h.frames(3);
        if (!c.shown(h, ref)) {
            ADD_FAILURE() << "not shown";
            continue;
        }
        size_t most = largestAllocationDuring([&] { h.frames(3); });
        EXPECT_TRUE(c.shown(h, ref));
        EXPECT_LT(most, kHuge / 64);
    }
}

}  // namespace
}  // namespace qm
