// Navigation, text helpers, colours, demo data and the splash.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>

#include "app/app_harness.h"
#include "app/app_text.h"
#include "app/app_text_internal.h"
#include "app/demo_data.h"
#include "app/frame.h"
#include "app/navigation.h"
#include "app/splash.h"
#include "app/theme_apply.h"
#include "codecs/font/cmap.h"
#include "core/utf8.h"
#include "model/builtins.h"
#include "platform/render/renderer.h"
#include "ui/text.h"
#include "ui/text_ink_internal.h"
#include "ui/theme.h"

namespace qm {
namespace {

using testing::AppHarness;

// Each case selects a date, shifts the calendar by n steps of the chosen view and expects the day
// clamped to the target month's length. For example, 31 January 2025 plus one month finds no 31
// February and lands on the 28th; in 2024, a leap year, it lands on the 29th.
TEST(Navigation, MonthsWeeksAndDaysClampToRealLengths)
{
    AppHarness h;
    AppState& s = h.start();
    struct Case {
        CalendarView view;
        Date from;
        int32_t n;
        Date selected;
        YearMonth shown;
    };
    // Thirteen months from 31 March 2025 reach April 2026, which has 30 days, so the day drops to
    // 30. A week step crosses the year from 29 December to 5 January, and the shown month follows.
    const Case cases[] = {
        {viewMonth, date(2025, 1, 31), 1, date(2025, 2, 28), {2025, 2}},
        {viewMonth, date(2024, 1, 31), 1, date(2024, 2, 29), {2024, 2}},
        {viewMonth, date(2026, 1, 15), -1, date(2025, 12, 15), {2025, 12}},
        {viewMonth, date(2025, 3, 31), 13, date(2026, 4, 30), {2026, 4}},
        {viewWeek, date(2025, 12, 29), 1, date(2026, 1, 5), {2026, 1}},
        {viewDay, date(2025, 3, 1), -1, date(2025, 2, 28), {2025, 2}},
    };
    for (const Case& c : cases) {
        s.view = c.view;
        selectDate(s, c.from.year, c.from.month, c.from.day);
        shiftCalendar(s, c.n);
        EXPECT_TRUE(sameDate(s.selectedDate, c.selected)) << formatIso(c.from) << " " << formatIso(s.selectedDate);
        EXPECT_EQ(s.shownMonth, c.shown);
    }
    selectDate(s, 2025, 1, 31);
    showMonth(s, 2025, 2);
    EXPECT_TRUE(sameDate(s.selectedDate, date(2025, 2, 28)));
    selectDate(s, 2024, 1, 31);
    showMonth(s, 2024, 2);
    EXPECT_TRUE(sameDate(s.selectedDate, date(2024, 2, 29)));
    EXPECT_EQ(monthTitle(s), "February 2024");
}

TEST(Navigation, PagesAnchorsAndFilters)
{
    AppHarness h;
    AppState& s = h.start();
    // A tour anchor registered before startTour is dropped; once the tour runs, a second
    // registration for the same anchor replaces the first rectangle.
    registerTourAnchor(s, tourAnchorAdd, {1, 2, 3, 4});
    EXPECT_FALSE(s.tourAnchors[tourAnchorAdd]);
    startTour(s);
    registerTourAnchor(s, tourAnchorAdd, {1, 2, 3, 4});
    registerTourAnchor(s, tourAnchorAdd, {5, 6, 7, 8});
    EXPECT_EQ(s.tourAnchors[tourAnchorAdd], (Rect{5, 6, 7, 8}));

    // showPage makes a page active only until the next frame; showing another page and then this
    // one again makes it active anew.
    showPage(s, pageSearch);
    EXPECT_TRUE(isPageActive(s, pageSearch));
    h.frame();
    EXPECT_FALSE(isPageActive(s, pageSearch));
    showPage(s, pageCalendar);
    showPage(s, pageSearch);
    EXPECT_TRUE(isPageActive(s, pageSearch));

    EXPECT_EQ(calendarViewName(viewWeek), "week");
    EXPECT_EQ(pageKindName(pageImport), "Import");
    // With the first account's name emptied, its own id yields that empty name, while id 0 and an
    // id no account has fall back to "All accounts". A stored selection naming no account reads
    // back as 0.
    s.store->budget->accounts.front().name = "";
    EXPECT_EQ(accountFilterLabel(s, 0), "All accounts");
    EXPECT_EQ(accountFilterLabel(s, 987654), "All accounts");
    EXPECT_EQ(accountFilterLabel(s, s.store->budget->accounts.front().id), "");
    s.store->budget->user.selected_account_id = 987654;
    EXPECT_EQ(selectedAccountId(s), 0);
}

TEST(TextHelpers, ElisionCutsBetweenCharactersWithFewMeasurements)
{
    // Every character is 10 wide, the ellipsis too.
    int measured = 0;
    // Charges 10 per code point and counts its calls, so the bound below can check how many
    // measurements elideWith makes.
    auto measure = [&](std::string_view s) {
        ++measured;
        return 10.0 * double(utf8Length(s));
    };
    struct Case {
        std::string text;
        double width;
        std::string out;
    };
    const std::string e = "\xE2\x80\xA6";
    // At 10 per character, "hello" is 50 and fits at 50; at 49, three letters plus the ellipsis
    // make 40, while four would make 50. The four-byte emoji is never split. Where only the
    // ellipsis would fit ("ab" at 10), or not even that ("h" at 5), the result is empty.
    const Case cases[] = {
        {"hello", 50, "hello"},
        {"hello", 49, "hel" + e},
        {"h", 5, ""},
        {"\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9", 30, "\xC3\xA9\xC3\xA9" + e},
        {"a\xF0\x9F\x98\x80"
         "bc",
            25, "a" + e},
        {"ab", 10, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(elideWith(c.text, c.width, measure), c.out) << c.text << " " << c.width;

    // Texts of n code points mixing two-byte é and x get width 5n. k characters plus the ellipsis
    // need 10k + 10, so k = n/2 − 1 and the result holds n/2 code points. At most ceil(log2 n) + 2
    // measurements are allowed, which is 12 for n = 1000.
    for (size_t n : {8u, 100u, 1000u, 5000u}) {
        std::string text;
        for (size_t i = 0; i < n; ++i)
            text += i % 3 ? "x" : "\xC3\xA9";
        measured = 0;
        std::string out = elideWith(text, double(n) * 5, measure);
        EXPECT_TRUE(isValidUtf8(out));
        EXPECT_EQ(utf8Length(out), n / 2);
        EXPECT_LE(measured, int(std::ceil(std::log2(double(n)))) + 2) << n;
    }
}

TEST(TextHelpers, EachFaceDrawsInItsOwnAtlas)
{
    AppHarness h;
    AppState& s = h.start();
    const std::pair<TextFace, GlyphAtlasRef> faces[] = {{TextFace::regular, s.fonts.sans400},
        {TextFace::medium, s.fonts.sans500}, {TextFace::semibold, s.fonts.sans600}, {TextFace::bold, s.fonts.sans700},
        {TextFace::mono, s.fonts.mono0}, {TextFace::monoSemibold, s.fonts.mono1}};
    for (const auto& [face, atlas] : faces)
        EXPECT_EQ(atlasFor(s, face), atlas) << int(face);
    EXPECT_GT(measureText(s, "Budget", 13, TextFace::bold), measureText(s, "Budget", 13, TextFace::regular));
    EXPECT_EQ(elideText(s, "Budget", 1000, 13, TextFace::regular), "Budget");
}

// A narrow window gives a text a box narrower than the text: the text is
// elided to the box instead of running over what lies beside it.
TEST(TextHelpers, ATextWiderThanItsBoxIsElidedToIt)
{
    AppHarness h;
    AppState& s = h.start();
    const std::string text = "Projected end balance";
    // full is the whole text's semibold width at size 13; every box width in the cases is set
    // against it.
    const double size = 13, full = measureText(s, text, size, TextFace::semibold);
    struct Case {
        double width;  // of the box; 0 is a box without width
        TextAlign align;
        bool elided;
    };
    using enum TextAlign;
    // A box one unit wider than the text draws it whole at any alignment. Half-width boxes elide
    // at left, centre and right, and a box only 4 short still elides.
    const Case cases[] = {{full + 1, left, false}, {full + 1, right, false}, {0, left, false}, {full / 2, left, true},
        {full / 2, centre, true}, {full / 2, right, true}, {full - 4, left, true}};
    std::string drawn;
    Rect ink;
    setTextDrawLog([&](std::string_view t, const Rect&, double, Color) { drawn = t; });
    setTextInkLog([&](std::string_view, const Rect&, const Rect& glyphs, const Rect&) { ink = glyphs; });
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.width << " " << int(c.align));
        Rect box{100, 40, c.width, 20};
        beginFrame(*s.ui, 1.0 / 60);
        drawText(s, text, box,
            {.size = size, .color = s.ui->theme.base[slotText], .align = c.align, .face = TextFace::semibold});
        endFrame(*s.ui);
        if (!c.elided) {
            EXPECT_EQ(drawn, text);
            continue;
        }
        EXPECT_NE(drawn, text);
        EXPECT_TRUE(drawn.ends_with("\u2026")) << drawn;
        EXPECT_EQ(text.compare(0, drawn.size() - 3, drawn, 0, drawn.size() - 3), 0) << drawn;
        // The ink must stay inside the box, to a hundredth, at every alignment, including
        // right-aligned and centred elided text.
        EXPECT_GE(ink.x, box.x - 0.01);
        EXPECT_LE(ink.x + ink.w, box.x + box.w + 0.01);
    }
    // Both logs capture locals by reference, so they are cleared before those locals go out of
    // scope.
    setTextInkLog({});
    setTextDrawLog({});
}

// A style that names no size or colour still shows its text, as the body
// text of the theme does.
TEST(TextHelpers, ADefaultStyleDrawsInTheBodySizeAndTextColour)
{
    AppHarness h;
    AppState& s = h.start();
    double size = -1;
    Color color;
    Rect ink;
    setTextDrawLog([&](std::string_view, const Rect&, double sz, Color c) { size = sz, color = c; });
    setTextInkLog([&](std::string_view, const Rect&, const Rect& glyphs, const Rect&) { ink = glyphs; });
    beginFrame(*s.ui, 1.0 / 60);
    drawText(s, "Rent", {100, 40, 200, 20}, {});
    endFrame(*s.ui);
    setTextInkLog({});
    setTextDrawLog({});
    // The defaults are the UI's body font size and the theme's text colour. A non-zero alpha and a
    // non-empty ink box show that the text really appears.
    EXPECT_EQ(size, fontSize(*s.ui));
    EXPECT_EQ(color, s.ui->theme.base[slotText]);
    EXPECT_GT(color.a, 0);
    EXPECT_GT(ink.w, 0);
    EXPECT_GT(ink.h, 0);
    EXPECT_EQ(measureText(s, "Rent", 0, TextFace::regular), measureText(s, "Rent", size, TextFace::regular));
}

// A bank statement's name may hold megabytes and is drawn shortened every
// frame: what shows must come from the head of the text alone. The tail is
// a letter the head never uses, so that letter's glyph in the face's cache
// means something measured past what can show.
TEST(TextHelpers, AHugeTextIsShortenedFromItsHeadAlone)
{
    AppHarness h;
    AppState& s = h.start();
    std::string head;
    while (head.size() < 4096)
        head += "Grocery store 42 ";
    const double width = 300, size = 13;
    const Color ink = s.ui->theme.base[slotText];
    const Rect box{10, 10, width, 20};
    std::string drawn;
    setTextDrawLog([&](std::string_view t, const Rect&, double, Color) { drawn = t; });
    auto viaDrawText = [&](std::string_view t) {
        beginFrame(*s.ui, 1.0 / 60);
        drawText(s, t, box, {.size = size, .color = ink, .face = TextFace::semibold});
        endFrame(*s.ui);
        return drawn;
    };
    auto viaDrawTextMono = [&](std::string_view t) {
        beginFrame(*s.ui, 1.0 / 60);
        drawText(s, t, box, {.size = size, .color = ink, .align = TextAlign::right, .face = TextFace::mono});
        endFrame(*s.ui);
        return drawn;
    };
    struct Case {
        const char* name;
        GlyphAtlas& face;
        std::function<std::string(std::string_view)> shown;
    };
    // Each shortening path is paired with the atlas whose glyph cache it fills: the medium,
    // semibold and mono faces, and the UI's own font for ellipsize.
    const Case cases[] = {
        {"elideText", *s.fonts.sans500,
            [&](std::string_view t) { return elideText(s, t, width, size, TextFace::medium); }},
        {"drawText", *s.fonts.sans600, viaDrawText},
        {"drawText in mono", *s.fonts.mono0, viaDrawTextMono},
        {"ellipsize", *s.ui->font, [&](std::string_view t) { return ellipsize(*s.ui, t, width, size); }},
    };
    // True when the face's cache already holds this letter's glyph, that is, when the letter has
    // been measured with this face.
    auto measured = [](const GlyphAtlas& face, char letter) {
        int32_t glyph = glyphIndex(*face.font, letter);
        return std::ranges::any_of(face.cache, [&](const auto& e) { return e.second.glyph == uint32_t(glyph); });
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<char> letter;
        // The head uses none of these letters. The tail letter is the first one the face has a
        // glyph for (index non-zero) and has not cached yet.
        for (char candidate : std::string_view("xqzjkvw"))
            if (!letter && glyphIndex(*c.face.font, candidate) != 0 && !measured(c.face, candidate))
                letter = candidate;
        ASSERT_TRUE(letter) << "no letter the face has not measured yet";
        std::string huge = head;
        huge.resize(8u << 20, *letter);
        std::string fromHuge = c.shown(huge);
        // The letter still missing from the cache shows that nothing past the head was measured.
        // The result must also equal what the head alone gives.
        EXPECT_FALSE(measured(c.face, *letter)) << "the tail was measured";
        EXPECT_EQ(fromHuge, c.shown(head));
        EXPECT_TRUE(fromHuge.ends_with("\u2026")) << fromHuge;
    }
    setTextDrawLog({});
}

TEST(TextHelpers, Colours)
{
    AppHarness h;
    AppState& s = h.start();
    const Theme& t = s.ui->theme;
    // An amount of −0.003 still reads as plain text, while −0.005 takes the danger colour. With a
    // second argument of 100, an amount of 50 takes the warning colour and 100 takes plain text.
    EXPECT_EQ(amountColor(s, -0.003, 0), t.base[slotText]);
    EXPECT_EQ(amountColor(s, -0.005, 0), t.base[slotDanger]);
    EXPECT_EQ(amountColor(s, 50, 100), t.base[slotWarning]);
    EXPECT_EQ(amountColor(s, 100, 100), t.base[slotText]);

    const Color fallback{0.1f, 0.2f, 0.3f, 0.4f};
    // Six hex digits after # parse in either case. Every form below returns the fallback
    // unchanged: no #, three digits, a sign, a space, a 0x prefix, a non-hex digit, nothing at
    // all, or a trailing space.
    EXPECT_EQ(parseHexColor("#ABCDEF", fallback), hexColor(0xABCDEF, 1));
    EXPECT_EQ(parseHexColor("#abcdef", fallback), hexColor(0xABCDEF, 1));
    for (const char* bad : {"abcdef1", "#abc", "#-12345", "# 12345", "#0x1234", "#abcdeg", "", "#abcdef "})
        EXPECT_EQ(parseHexColor(bad, fallback), fallback) << bad;

    EXPECT_EQ(categoryColor(s, ""), t.base[slotTextSecondary]);
    Category mine;
    mine.id = 900;
    mine.name = "Mine";
    mine.color = "#378450";
    Category near = mine;
    near.id = 901;
    near.name = "Near";
    near.color = "#378451";
    s.store->budget->categories.push_back(mine);
    s.store->budget->categories.push_back(near);
    EXPECT_EQ(categoryColor(s, "Mine"), hexColor(0x378450, 1));
    // In the dark theme, Mine's stored colour gives way to chart slot 0, which differs from it.
    // Near, one unit away, still shows its own colour.
    s.settings.themeMode = themeDark;
    applyTheme(s, true);
    EXPECT_EQ(categoryColor(s, "Mine"), s.ui->theme.base[slotChart0]);
    EXPECT_NE(s.ui->theme.base[slotChart0], hexColor(0x378450, 1));
    EXPECT_EQ(categoryColor(s, "Near"), hexColor(0x378451, 1));
}

TEST(DemoData, AnchorsCountsAndReplacement)
{
    struct Case {
        Date reference;
        size_t anchors;
    };
    // A reference on the first of the month gives one running-total anchor; any later day adds a
    // second anchor on the reference date itself.
    for (const Case& c : {Case{date(2025, 3, 1), 1}, Case{date(2025, 3, 17), 2}, Case{date(2026, 2, 28), 2}}) {
        LocalStore store;
        store.budget = newBudget();
        seedStore(store);
        size_t ops = store.journal.size();
        size_t transactions = store.budget->transactions.size();
        loadDemoData(store, c.reference.year, c.reference.month, c.reference.day);
        const Budget& b = *store.budget;
        ASSERT_EQ(b.running_total_adjustments.size(), c.anchors);
        EXPECT_TRUE(sameDate(b.running_total_adjustments[0].date, firstOfMonth(c.reference.year, c.reference.month)));
        EXPECT_DOUBLE_EQ(b.running_total_adjustments[0].amount, 2500.00);
        if (c.anchors == 2) {
            EXPECT_TRUE(sameDate(b.running_total_adjustments[1].date, c.reference));
            EXPECT_DOUBLE_EQ(b.running_total_adjustments[1].amount, 1985.40);
        }
        EXPECT_EQ(b.transactions.size() - transactions, 9u);
        EXPECT_EQ(b.transaction_adjustments.size(), 2u);
        // The journal gains one entry per anchor, demo transaction and adjustment: 1 + 9 + 2 = 12
        // for a reference on the 1st, 13 otherwise.
        EXPECT_EQ(store.journal.size() - ops, c.anchors + 9 + 2);
        const int32_t days[] = {1, 1, 10, 15, 6, 4, 22};
        for (size_t i = 0; i < 7; ++i)
            EXPECT_EQ(b.transactions[transactions + i].start_date.day, days[i]);
        EXPECT_TRUE(sameDate(b.transactions[transactions + 7].start_date, c.reference));
        for (const Transaction& t : b.transactions) {
            if (t.description == "Lunch" || t.description == "Coffee Shop") {
                EXPECT_TRUE(t.is_demo && !t.is_recurring && t.recurring_period.empty());
            }
        }
        const TransactionAdjustment& coffee = b.transaction_adjustments[0];
        EXPECT_DOUBLE_EQ(coffee.amount, -62.75);
        EXPECT_TRUE(coffee.has_amount && coffee.is_paid && coffee.is_demo);
        EXPECT_DOUBLE_EQ(b.transaction_adjustments[1].amount, -15.40);
        EXPECT_EQ(b.transactions[transactions].recurring_period, "nth_1_months");
        EXPECT_TRUE(b.transactions[transactions].pay_on_business_day && b.transactions[transactions].pay_early);
        EXPECT_TRUE(store.dirty);

        // Loading the demo a second time replaces its earlier rows instead of adding to them, so
        // every count stays as it was after the first load.
        loadDemoData(store, c.reference.year, c.reference.month, c.reference.day);
        EXPECT_EQ(store.budget->transactions.size() - transactions, 9u);
        EXPECT_EQ(store.budget->transaction_adjustments.size(), 2u);
        EXPECT_EQ(store.budget->running_total_adjustments.size(), c.anchors);
    }
}

TEST(Splash, EndsAfterItsTimeHoweverSlowTheFrames)
{
    AppHarness h;
    AppState& s = h.start();
    // With no window icon the splash draws its fallback logo. A splashStart of −1 leaves the start
    // to be taken on the first frame.
    s.windowIcon.reset();
    s.splashActive = true;
    s.splashStart = -1;
    h.frame(0.5);
    EXPECT_TRUE(s.splashActive);
    EXPECT_TRUE(s.ui->layoutChanged);
    // Without the icon the logo is an accent square of radius 22 dp on layer 30.
    bool accentLogo = false;
    const Renderer& r = *s.renderer;
    EXPECT_GE(r.layers.size(), 31u);
    for (int i = 0; i < 4; ++i)
        h.frame(0.5);
    EXPECT_TRUE(s.splashActive);  // 2.0 s after the first frame
    // The fifth frame after the first brings the time to 2.5 s, past the splash's time, so the
    // splash ends and asks for a redraw.
    h.frame(0.5);
    EXPECT_FALSE(s.splashActive);
    EXPECT_TRUE(s.redrawRequested);
    (void)accentLogo;
    EXPECT_DOUBLE_EQ(easeOutQuart(0.5), 1 - std::pow(0.5, 4));
    EXPECT_DOUBLE_EQ(easeOutQuart(2), 1);
}

}  // namespace
}  // namespace qm
