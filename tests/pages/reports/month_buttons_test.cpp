// The Reports page's month buttons and Today against its From and To fields,
// through the whole shell: the buttons act before the fields are drawn, and
// a tap (press and release in one frame) reaches both in the same frame.
#include <gtest/gtest.h>

#include "app/navigation.h"
#include "app/page_table.h"
#include "pages/dialog_driving.h"
#include "pages/page_harness.h"
#include "pages/reports/report_export.h"
#include "pages/reports/report_model.h"

namespace qm {
namespace {

using testing::PageHarness;

// The Reports page, stepped once to April 2025 so that Today moves it too.
void openOnApril(PageHarness& h)
{
    switchPage(*h, pageReports);
    h.frames(2);
    h.clickWidget("rp-next");
    h.frames(2);
    ASSERT_EQ(reportPage(*h).from, (Date{2025, 4, 1}));
    ASSERT_EQ(reportPage(*h).to, (Date{2025, 4, 30}));
}

// The range, the report made of it and the month title agree.
void expectShown(PageHarness& h, Date from, Date to, const char* title)
{
    EXPECT_EQ(reportPage(*h).from, from);
    EXPECT_EQ(reportPage(*h).to, to);
    EXPECT_EQ(reportModel(*h).from, from);
    EXPECT_EQ(reportModel(*h).to, to);
    EXPECT_TRUE(h.drewText(title));
}

// A field that only took the keyboard writes nothing back: the month the
// button set stands, in the range, the report and the title.
TEST(ReportsMonthButtons, ATapWhileAFieldHoldsTheKeyboardSetsTheMonth)
{
    struct Case {
        const char* field;
        const char* button;
        Date from, to;
        const char* title;
    };
    const Case cases[] = {
        {"datetextrp-from", "rp-prev", {2025, 3, 1}, {2025, 3, 31}, "March 2025"},
        {"datetextrp-to", "rp-prev", {2025, 3, 1}, {2025, 3, 31}, "March 2025"},
        {"datetextrp-from", "rp-next", {2025, 5, 1}, {2025, 5, 31}, "May 2025"},
        {"datetextrp-to", "rp-today", {2025, 3, 1}, {2025, 3, 31}, "March 2025"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.field) + " then " + c.button);
        PageHarness h(1280, 820, {}, fillReportPageTable);
        openOnApril(h);
        h.clickWidget(c.field);
        h.frames(2);
        ASSERT_NE(h->ui->focusId, 0);
        h.clickWidget(c.button);
        h.frames(2);
        expectShown(h, c.from, c.to, c.title);
    }
}

// A date typed into From or To and not yet left is taken before the button
// acts, as the press that leaves the field would: the button steps from the
// From typed, and nothing the field writes back later in the frame moves the
// range off the one month its title names. The same holds when the field was
// left first (Tab), and Today leaves today's month whatever was typed.
TEST(ReportsMonthButtons, ADateTypedWithoutEnterIsTakenBeforeTheButtonActs)
{
    struct Case {
        const char* field;
        const char* typed;
        bool tabbedOut;
        const char* button;
        Date from, to;
        const char* title;
    };
    const Case cases[] = {
        {"datetextrp-from", "2025-01-15", false, "rp-next", {2025, 2, 1}, {2025, 2, 28}, "February 2025"},
        {"datetextrp-from", "2025-01-15", true, "rp-next", {2025, 2, 1}, {2025, 2, 28}, "February 2025"},
        {"datetextrp-from", "Jan 15, 2025", false, "rp-prev", {2024, 12, 1}, {2024, 12, 31}, "December 2024"},
        {"datetextrp-to", "2025-06-10", false, "rp-next", {2025, 5, 1}, {2025, 5, 31}, "May 2025"},
        {"datetextrp-from", "2025-01-15", false, "rp-today", {2025, 3, 1}, {2025, 3, 31}, "March 2025"},
        {"datetextrp-to", "2025-06-10", false, "rp-today", {2025, 3, 1}, {2025, 3, 31}, "March 2025"},
        // No date: the month steps from the range shown, and the text is let go.
        {"datetextrp-from", "2025-02-30", false, "rp-next", {2025, 5, 1}, {2025, 5, 31}, "May 2025"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.field) + " " + c.typed + (c.tabbedOut ? " (Tab)" : "") + " then " + c.button);
        PageHarness h(1280, 820, {}, fillReportPageTable);
        openOnApril(h);
        h.clickWidget(c.field);
        h.frame();
        testing::pressKey(h, keyA, modControl);
        h.frame();
        testing::typeText(h, c.typed);
        if (c.tabbedOut) {
            h.key(keyTab);
            h.frames(2);
        }
        h.clickWidget(c.button);
        h.frames(3);
        expectShown(h, c.from, c.to, c.title);
        EXPECT_TRUE(h.toasts().empty());
        h.clickWidget("rp-pdf");
        h.frames(2);
        EXPECT_TRUE(h->fileDialogPurpose.save);
    }
}

// A click whose press and release come in separate frames, as a mouse's
// does: the press leaves the field, whose From renames the month ("April"
// becomes the longer "January"), and the arrow must stay under the release.
TEST(ReportsMonthButtons, AnArrowStaysUnderAPressThatRenamesTheMonth)
{
    PageHarness h(1280, 820, {}, fillReportPageTable);
    openOnApril(h);
    h.clickWidget("datetextrp-from");
    h.frame();
    testing::pressKey(h, keyA, modControl);
    h.frame();
    testing::typeText(h, "2025-01-15");
    h.frame();
    h.pointAt("rp-next");
    h.frame();
    // Press and release where the pointer came to rest.
    const Rect r = h.rectOf("rp-next");
    WindowEvent e;
    e.x = r.x + r.w / 2;
    e.y = r.y + r.h / 2;
    e.kind = weMouseDown;
    e.button = mouseLeft;
    h.app.feed(e);
    h.frame();
    e.kind = weMouseUp;
    h.app.feed(e);
    h.frames(3);
    expectShown(h, {2025, 2, 1}, {2025, 2, 28}, "February 2025");
}

// A refused From or To is of a range no longer shown once a month button
// or Today sets the range: the field lets it go and the exports act.
TEST(ReportsMonthButtons, AMonthButtonDropsARefusedDate)
{
    struct Case {
        const char* field;
        const char* button;
    };
    const Case cases[] = {
        {"datetextrp-from", "rp-prev"},
        {"datetextrp-to", "rp-next"},
        {"datetextrp-from", "rp-today"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.field) + " then " + c.button);
        PageHarness h(1280, 820, {}, fillReportPageTable);
        openOnApril(h);
        testing::typeInto(h, c.field, "Feb 30, 2025", keyEnter);
        ASSERT_EQ(h.toasts(), std::vector<std::string>{"Dates are written as YYYY-MM-DD"});
        h.clickWidget(c.button);
        h.frames(2);
        h.clickWidget("rp-pdf");
        h.frames(2);
        EXPECT_TRUE(h->fileDialogPurpose.save);
    }
}

}  // namespace
}  // namespace qm
