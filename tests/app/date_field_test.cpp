// Typing, picking and clearing dates, a refused date held in the field, and
// the month grid's look.
#include "app/date_field.h"

#include "platform/keys.h"
#include "ui/hit_test.h"
#include "ui/text_edit.h"
#include "ui/theme.h"
#include "ui/widget_id.h"
#include "ui/widget_state.h"

#include "kit_harness.h"

#include <gtest/gtest.h>

#include <functional>

namespace qm {
namespace {

using testing::KitHarness;
using testing::Shape;

// Field at x=40, y=40, 240 wide and 32 high; clicks at x+10, y+10 land in its text box.
const Rect kField{40, 40, 240, 32};

// Drives one date field through the harness. Each frame records the field's return value and
// whether a refused text is holding the form.
struct DateRig {
    KitHarness k{800, 600};
    // 25 December 2024 is the bound date that the "unchanged" cases compare against.
    Date value = date(2024, 12, 25);
    bool has = true;
    bool optional = false;
    // Set to false to skip drawing the field for one frame, as if the form were closed.
    bool drawn = true;
    std::vector<bool> results;
    std::vector<bool> held;  // whether the form's action waits, each frame

    void frame()
    {
        k.frame([&] {
            if (!drawn)
                return;
            // The mark is taken before the field and checked after it, so held reflects only what
            // this field reports in this frame.
            RefusalMark mark = markRefusals(*k.h.ctx);
            bool r = optional ? optionalDateField(k.state, "d", value, has, kField, "No end")
                              : dateField(k.state, "d", value, kField);
            results.push_back(r);
            held.push_back(holdsRefusedText(*k.h.ctx, mark));
        });
    }
    // Focus the text box, replace its text and end with Enter (or by leaving).
    void typeInto(const std::string& text, bool enter)
    {
        // The click focuses the text box, and the frame processes it.
        k.h.click(kField.x + 10, kField.y + 10);
        frame();
        // Ctrl+A then Backspace empties the box, so the typed text replaces the old text.
        k.h.key(keyA, modControl);
        k.h.key(keyBackspace);
        k.h.type(text);
        frame();
        if (enter)
            k.h.key(keyEnter);
        else
            k.h.click(600, 500);
        // Only the two frames after the commit are kept: a change shows as true on the first and
        // false on the second.
        results.clear();
        held.clear();
        frame();
        frame();
    }
    // Looks up the text edit under the id "datetextd", the field name "d" with a "datetext"
    // prefix.
    const std::string& editBuffer() { return textEditState(*k.h.ctx, widgetId(*k.h.ctx, "datetextd"))->buffer; }
    bool changedOnce() const { return results == std::vector<bool>{true, false}; }
};

TEST(DateField, TypedDates)
{
    struct Case {
        const char* text;
        bool enter;
        Date want;
        bool changed;
        bool error;
    } cases[] = {
        {" 2025-03-07 ", true, date(2025, 3, 7), true, false},
        {"2025-03-07", false, date(2025, 3, 7), true, false},
        {"2025-3-7", true, date(2024, 12, 25), false, true},
        {"2025-02-30", false, date(2024, 12, 25), false, true},
        {"2024-12-25", true, date(2024, 12, 25), false, false},
        // The form the idle box shows is taken back as well.
        {"Dec 15, 2026", true, date(2026, 12, 15), true, false},
        {" march 7 2025", false, date(2025, 3, 7), true, false},
        {"Dec 25, 2024", true, date(2024, 12, 25), false, false},
        {"Feb 30, 2025", true, date(2024, 12, 25), false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        DateRig rig;
        rig.frame();
        rig.typeInto(c.text, c.enter);
        EXPECT_TRUE(sameDate(rig.value, c.want)) << formatIso(rig.value);
        // Retyping the stored date, in either the ISO form or the display form, counts as no
        // change.
        EXPECT_EQ(rig.changedOnce(), c.changed);
        if (!c.changed) {
            // With no change, both recorded frames must return false.
            EXPECT_EQ(rig.results, (std::vector<bool>{false, false}));
        }
        // Single-digit parts ("2025-3-7") and impossible days (30 February) are both refused with
        // this one message.
        EXPECT_EQ(rig.k.errors(),
            c.error ? std::vector<std::string>{"Dates are written as YYYY-MM-DD"} : std::vector<std::string>{});
    }
}

TEST(DateField, ARefusedDateStaysAndHoldsTheFormUntilItEnds)
{
    // Each way a refusal ends leaves the form free and the field showing its
    // bound date again.
    struct Case {
        const char* name;
        bool optional;
        std::function<void(DateRig&)> end;
        Date want;
        bool has;
    } cases[] = {
        {"mended", false, [](DateRig& r) { r.typeInto("2025-01-02", false); }, date(2025, 1, 2), true},
        {"retyped as stored", false, [](DateRig& r) { r.typeInto("2024-12-25", true); }, date(2024, 12, 25), true},
        {"Escape", false,
            [](DateRig& r) {
                // Escape while focused drops the refused text.
                r.k.h.click(kField.x + 10, kField.y + 10);
                r.frame();
                r.k.h.key(keyEscape);
                r.frame();
            },
            date(2024, 12, 25), true},
        {"a picked day", false,
            [](DateRig& r) {
                // Widgets must be recorded before a frame so clickWidget can find them by label;
                // two frames let the popup open before a day is clicked.
                r.k.h.recordWidgets();
                r.frame();
                r.k.h.clickWidget("datebtnd");
                r.frame();
                r.frame();
                r.k.h.clickWidget("cpdd#" + std::to_string(dayNumber(date(2024, 12, 3))));
                r.frame();
            },
            date(2024, 12, 3), true},
        {"the clear button", true,
            [](DateRig& r) {
                r.k.h.recordWidgets();
                r.frame();
                // The clear button exists only in optional mode.
                r.k.h.clickWidget("dateclrd");
                r.frame();
            },
            date(2024, 12, 25), false},
        {"the form closed for a frame", false,
            [](DateRig& r) {
                // One frame without the field ends the refusal.
                r.drawn = false;
                r.frame();
                r.drawn = true;
            },
            date(2024, 12, 25), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DateRig rig;
        rig.optional = c.optional;
        rig.frame();
        // "Feb 30, 2026" is refused on leaving, and the bound date stays 25 December 2024.
        rig.typeInto("Feb 30, 2026", false);
        EXPECT_EQ(rig.k.errors(), std::vector<std::string>{"Dates are written as YYYY-MM-DD"});
        EXPECT_TRUE(sameDate(rig.value, date(2024, 12, 25)));
        EXPECT_TRUE(rig.has);
        // Held from the very frame the field let go, and after.
        EXPECT_EQ(rig.held, (std::vector<bool>{true, true}));
        // Back in the field, the user goes on from what they typed.
        rig.k.h.click(kField.x + 10, kField.y + 10);
        // After refocusing, the buffer still holds the refused text rather than the bound date.
        rig.frame();
        EXPECT_EQ(rig.editBuffer(), "Feb 30, 2026");
        rig.k.h.click(600, 500);
        rig.frame();
        // Leaving again refuses the same text again, adding a second error.
        EXPECT_EQ(rig.k.errors().size(), 2u);  // refused again on leaving
        c.end(rig);
        rig.held.clear();
        rig.frame();
        // One frame after the refusal ends, the form is no longer held.
        EXPECT_EQ(rig.held, std::vector<bool>{false});
        EXPECT_TRUE(sameDate(rig.value, c.want)) << formatIso(rig.value);
        EXPECT_EQ(rig.has, c.has);
        rig.k.h.click(kField.x + 10, kField.y + 10);
        rig.frame();
        // The buffer goes back to the ISO form of the bound date, or to empty when the date is
        // absent.
        EXPECT_EQ(rig.editBuffer(), c.has ? formatIso(c.want) : "");
    }
}

TEST(DateField, EnterOnUnchangedTextReturnsFalse)
{
    DateRig rig;
    rig.frame();
    rig.k.h.click(kField.x + 10, kField.y + 10);
    rig.frame();
    // Enter on the untouched text commits nothing, so the next frame returns false.
    rig.k.h.key(keyEnter);
    rig.results.clear();
    rig.frame();
    EXPECT_EQ(rig.results, std::vector<bool>{false});
    EXPECT_TRUE(sameDate(rig.value, date(2024, 12, 25)));
    EXPECT_TRUE(rig.k.errors().empty());
}

TEST(OptionalDateField, ClearingTheTextThenAgain)
{
    DateRig rig;
    rig.optional = true;
    rig.frame();
    rig.typeInto("", false);
    EXPECT_FALSE(rig.has);
    EXPECT_TRUE(rig.changedOnce());
    // Whitespace only, while the date is already absent, is no change: both frames return false.
    rig.typeInto("  ", false);
    EXPECT_FALSE(rig.has);
    EXPECT_EQ(rig.results, (std::vector<bool>{false, false}));
    // A date typed into the empty field comes back present.
    rig.typeInto("2026-01-31", true);
    EXPECT_TRUE(rig.has);
    EXPECT_TRUE(sameDate(rig.value, date(2026, 1, 31)));
    EXPECT_TRUE(rig.changedOnce());
    EXPECT_TRUE(rig.k.errors().empty());
    // So does one in the form the field shows.
    rig.typeInto("", false);
    // The display form "Feb 1, 2026" is also taken as a present date.
    rig.typeInto("Feb 1, 2026", false);
    EXPECT_TRUE(rig.has);
    EXPECT_TRUE(sameDate(rig.value, date(2026, 2, 1)));
    EXPECT_TRUE(rig.changedOnce());
    EXPECT_TRUE(rig.k.errors().empty());
}

TEST(OptionalDateField, ClearButtonMakesTheDateAbsent)
{
    DateRig rig;
    rig.optional = true;
    rig.k.h.recordWidgets();
    rig.frame();
    Rect clear = rig.k.h.rectOf("dateclrd");
    // The clear button sits at 40 + 240 − 36 − 28 + 2 = 218 and is 26 wide.
    EXPECT_NEAR(clear.x, kField.x + kField.w - 36 - 28 + 2, 1e-9);
    EXPECT_EQ(clear.w, 26);
    rig.k.h.click(clear.x + 5, clear.y + 5);
    rig.results.clear();
    // Two frames: the first should report the change, the second false.
    rig.frame();
    rig.frame();
    EXPECT_FALSE(rig.has);
    EXPECT_TRUE(rig.changedOnce());
    EXPECT_EQ(rig.k.h.widget("dateclrd"), nullptr);  // gone with the date
}

// Opens the picker in the constructor: it records widgets, draws once, clicks the calendar button
// and runs two frames so the popup is up.
struct GridRig : DateRig {
    GridRig(Date d)
    {
        value = d;
        k.h.recordWidgets();
        frame();
        Rect btn = k.h.rectOf("datebtnd");
        k.h.click(btn.x + 5, btn.y + 5);
        frame();
        frame();
    }
    // Day cells are labelled "cpdd#" followed by the day number.
    std::vector<WidgetRecord> cells() { return testing::recordsStarting(k.h, "cpdd#"); }
};

// The grid holds whole weeks of 7 starting on a Sunday. March 2025 has 6 leading days plus 31,
// giving 37 and so 42 cells from 23 February. February 2026 fills exactly 4 weeks yet shows 35
// cells, so at least 5 weeks appear.
TEST(DatePicker, WeeksOfTheGrid)
{
    struct Case {
        Date d;
        size_t cells;
        Date first;
    } cases[] = {
        {date(2025, 3, 10), 42, date(2025, 2, 23)},  // 1st on a Saturday, 31 days
        {date(2026, 2, 14), 35, date(2026, 2, 1)},   // 1st on a Sunday, 28 days
        {date(2025, 6, 1), 35, date(2025, 6, 1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(formatIso(c.d));
        GridRig rig(c.d);
        std::vector<WidgetRecord> cells = rig.cells();
        ASSERT_EQ(cells.size(), c.cells);
        EXPECT_EQ(cells[0].label, "cpdd#" + std::to_string(dayNumber(c.first)));
        // A layer above zero means the cells are drawn on the popup above the form.
        EXPECT_GT(cells[0].layer, 0);
    }
}

TEST(DatePicker, ArrowsMoveTheMonthAndNeighbouringDaysArePicked)
{
    GridRig rig(date(2025, 3, 10));
    Rect next = rig.k.h.rectOf("cp-nextd");
    rig.k.h.click(next.x + 5, next.y + 5);
    rig.frame();
    rig.frame();
    std::vector<WidgetRecord> cells = rig.cells();
    // April 2025 has 2 leading days (30 and 31 March) plus 30, giving 32 and so 35 cells.
    ASSERT_EQ(cells.size(), 35u);  // April 2025 starts on a Tuesday
    EXPECT_EQ(cells[0].label, "cpdd#" + std::to_string(dayNumber(date(2025, 3, 30))));
    Rect prev = rig.k.h.rectOf("cp-prevd");
    // Two steps back from April land on February 2025: 6 leading days from 26 January plus 28 give
    // 34, and so 35 cells.
    for (int i = 0; i < 2; ++i) {
        rig.k.h.click(prev.x + 5, prev.y + 5);
        rig.frame();
    }
    rig.frame();
    cells = rig.cells();
    ASSERT_EQ(cells.size(), 35u);  // February 2025
    EXPECT_EQ(cells[0].label, "cpdd#" + std::to_string(dayNumber(date(2025, 1, 26))));

    // 28 January, a day of the neighbouring month, is drawn in textTertiary and can be picked.
    Rect jan28 = rig.k.h.rectOf("cpdd#" + std::to_string(dayNumber(date(2025, 1, 28))));
    std::vector<Shape> glyphs = testing::glyphsIn(rig.k.h.shapes(), jan28);
    // The two glyphs are the digits "2" and "8".
    ASSERT_EQ(glyphs.size(), 2u);
    for (const Shape& g : glyphs)
        EXPECT_TRUE(testing::sameColor(g.color, rig.k.h.ctx->theme.base[slotTextTertiary]));
    rig.k.h.click(jan28.x + jan28.w / 2, jan28.y + jan28.h / 2);
    rig.results.clear();
    rig.frame();
    rig.frame();
    EXPECT_TRUE(rig.changedOnce());
    EXPECT_TRUE(sameDate(rig.value, date(2025, 1, 28)));
    // Picking a day closes the calendar popup.
    EXPECT_FALSE(isPopupOpen(*rig.k.h.ctx, widgetId(*rig.k.h.ctx, "calpopd")));
}

TEST(DatePicker, ChosenTodayIsAFilledCircleWithAWhiteSemiboldNumber)
{
    for (bool darkTheme : {false, true}) {
        GridRig rig(date(2025, 3, 12));  // the harness's today
        if (darkTheme) {
            rig.k.dark();
            rig.frame();
        }
        const Theme& t = rig.k.h.ctx->theme;
        Rect cell = rig.k.h.rectOf("cpdd#" + std::to_string(dayNumber(date(2025, 3, 12))));
        std::vector<Shape> shapes = rig.k.h.shapes();
        int circles = 0;
        for (const Shape& s : shapes)
            if (s.mode != modeText && testing::inside(cell, s.bounds, 2) && std::abs(s.rect.w - 0.84 * 32) < 0.01) {
                ++circles;
                EXPECT_TRUE(testing::sameColor(s.color, t.base[slotAccent]));
                // Chosen today is filled, never a ring.
                EXPECT_NE(s.mode, modeRing);
            }
        EXPECT_EQ(circles, 1);
        std::vector<Shape> glyphs = testing::glyphsIn(shapes, cell);
        ASSERT_EQ(glyphs.size(), 2u);
        for (const Shape& g : glyphs)
            EXPECT_TRUE(testing::sameColor(g.color, colorWhite));
        const FontSet& f = testing::kitFonts();
        // The semibold texture (sans600) draws the chosen day's number.
        EXPECT_EQ(testing::glyphTextureIn(*rig.k.h.renderer, cell), f.sans600->texture->name);
        // Another day of the month: 400 in text.
        Rect other = rig.k.h.rectOf("cpdd#" + std::to_string(dayNumber(date(2025, 3, 13))));
        EXPECT_EQ(testing::glyphTextureIn(*rig.k.h.renderer, other), f.sans400->texture->name);
    }
}

TEST(DatePicker, TodayNotChosenIsARing)
{
    // The chosen day is the 20th, so today, the 12th, gets only a ring, still with semibold
    // digits.
    GridRig rig(date(2025, 3, 20));
    Rect cell = rig.k.h.rectOf("cpdd#" + std::to_string(dayNumber(date(2025, 3, 12))));
    int rings = 0;
    for (const Shape& s : rig.k.h.shapes())
        if (s.mode == modeRing && testing::inside(cell, s.bounds, 2))
            ++rings;
    EXPECT_EQ(rings, 1);
    EXPECT_EQ(testing::glyphTextureIn(*rig.k.h.renderer, cell), testing::kitFonts().sans600->texture->name);
}

TEST(DatePicker, CalendarButtonTogglesAndEscapeCloses)
{
    GridRig rig(date(2025, 3, 10));
    int64_t popup = widgetId(*rig.k.h.ctx, "calpopd");
    EXPECT_TRUE(isPopupOpen(*rig.k.h.ctx, popup));
    // Escape closes the popup and leaves the bound date unchanged.
    rig.k.h.key(keyEscape);
    rig.frame();
    EXPECT_FALSE(isPopupOpen(*rig.k.h.ctx, popup));
    EXPECT_TRUE(sameDate(rig.value, date(2025, 3, 10)));
}

}  // namespace
}  // namespace qm
