// The frame's order and dispatch, the message and confirmation boxes, the
// toasts, the loop's event dispatch and its pacing rule.
#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>

#include "app/account_state.h"
#include "app/app_harness.h"
#include "app/app_text_internal.h"
#include "app/budget_io.h"
#include "app/frame.h"
#include "app/main_loop.h"
#include "app/main_loop_internal.h"
#include "app/navigation.h"
#include "app/page_table.h"
#include "app/theme_apply.h"
#include "app/toasts_internal.h"
#include "app/widget_list.h"
#include "core/errors.h"
#include "core/files.h"
#include "model/record_edits.h"
#include "platform/keys.h"
#include "ui/hit_test.h"
#include "ui/menu.h"
#include "ui/theme.h"
#include "ui/widget_state.h"

namespace qm {
namespace {

using testing::AppHarness;

// A page table that logs each call by name.
struct CallLog {
    // Names of the hooks called, in call order, across frames until a test clears them.
    std::vector<std::string> calls;
    // The value of confirm.confirmed each time runConfirmedAction ran.
    std::vector<std::string> confirmed;
    // The last path handed to loadImportFile; stays empty while no import ran.
    std::string imported;

    // Builds a page table in which each hook only logs. The header hook returns the content area
    // below a 40-high bar, spanning the rest of the view.
    PageTable table()
    {
        PageTable t;
        // note makes hooks that take only the app state; page makes page draws that also take the
        // content rect.
        auto note = [this](const char* name) { return [this, name](AppState&) { calls.push_back(name); }; };
        auto page = [this](
                        const char* name) { return [this, name](AppState&, const Rect&) { calls.push_back(name); }; };
        t.drawHeaderBar = [this](AppState& s) {
            calls.push_back("header");
            return Rect{0, 40, s.ui->viewWidth, s.ui->viewHeight - 40};
        };
        t.pages[pageCalendar].draw = page("calendar");
        t.pages[pageImport].draw = page("import");
        t.pages[pageWelcome].draw = page("welcome");
        t.drawLegalPage = page("legal");
        t.drawTour = note("tour");
        t.drawTransactionForm = note("form");
        t.drawDialogs = note("dialogs");
        t.pumpNetwork = note("pump");
        t.pollUpdater = note("updater");
        // Returning an empty string from the update dialog hook.
        t.drawUpdateDialog = [this](AppState&) {
            calls.push_back("update");
            return std::string();
        };
        t.runConfirmedAction = [this](AppState& s) {
            confirmed.push_back(s.confirm.confirmed);
            calls.push_back("confirmed");
        };
        t.loadImportFile = [this](AppState&, const std::string& path) { imported = path; };
        return t;
    }
};

// Each test gets a fresh log and app harness, with the logging table installed before the harness
// starts.
struct FrameTest : ::testing::Test {
    CallLog log;
    AppHarness h;
    void SetUp() override
    {
        setPageTable(log.table());
        h.start();
        // The recorder keeps each drawn widget's label, rect, layer and id for the lookups below.
        h->ui->recorder = std::make_unique<WidgetRecorder>();
        h->toasts.clear();
    }
    // The hooks capture this fixture, so the table is reset before the fixture and its log are
    // destroyed.
    void TearDown() override { setPageTable({}); }
    // Returns the last record whose label matches, or nullptr when none was recorded.
    const WidgetRecord* widget(const std::string& label)
    {
        const WidgetRecord* found = nullptr;
        for (const WidgetRecord& w : h->ui->recorder->records)
            if (w.label == label)
                found = &w;
        return found;
    }
    void clickWidget(const std::string& label)
    {
        const WidgetRecord* w = widget(label);
        // If the label is missing, ASSERT_NE fails the test and returns from this helper before
        // any click.
        ASSERT_NE(w, nullptr) << label;
        h.click(w->rect.x + w->rect.w / 2, w->rect.y + w->rect.h / 2);
    }
};

TEST_F(FrameTest, OrderOfAFrame)
{
    showPage(*h, pageCalendar);
    log.calls.clear();
    h.frame();
    // Network and updater pumps come first, then the header, the page and the overlays in order,
    // with the update dialog last.
    std::vector<std::string> expected{"pump", "updater", "header", "calendar", "tour", "form", "dialogs", "update"};
    EXPECT_EQ(log.calls, expected);
    // framesOnPage counts the one frame drawn since showPage.
    EXPECT_EQ(h->framesOnPage, 1);

    showPage(*h, pageWelcome);
    log.calls.clear();
    h.frame();
    // The welcome page is drawn without the header bar.
    EXPECT_EQ(std::count(log.calls.begin(), log.calls.end(), "header"), 0);
    EXPECT_EQ(std::count(log.calls.begin(), log.calls.end(), "welcome"), 1);
}

TEST_F(FrameTest, WhileTermsAreDueOnlyOverlaysAreDrawn)
{
    h->termsDue = true;
    showMessage(*h, "Title", "Text");
    showToast(*h, "note", toastInfo, 5);
    log.calls.clear();
    h.frame();
    // While terms are due, only the legal page runs after the pumps. The message box and the toast
    // are still drawn.
    std::vector<std::string> expected{"pump", "updater", "legal"};
    EXPECT_EQ(log.calls, expected);
    EXPECT_NE(widget("qmmsg-ok"), nullptr);
    EXPECT_FALSE(h->ui->overlays.empty());  // the toast card among them
}

TEST_F(FrameTest, ConfirmedActionRunsAtTheStartOfTheNextFrame)
{
    showConfirm(*h, "Delete?", "Really?", "delete-tx", "Delete", "Cancel", true);
    h.frame();
    clickWidget("qmconfirm-yes");
    h.frame();
    // Clicking yes closes the box and stores the action name, but the action does not run in that
    // frame.
    EXPECT_FALSE(h->confirm.window->open);
    EXPECT_EQ(h->confirm.confirmed, "delete-tx");
    EXPECT_TRUE(log.confirmed.empty());
    log.calls.clear();
    h.frame();
    ASSERT_EQ(log.confirmed, std::vector<std::string>{"delete-tx"});
    // Index 2 is right after pump and updater.
    EXPECT_EQ(log.calls[2], "confirmed");  // after the pumps, before any page
    // The name is cleared once run, so the next frame leaves the count at one.
    EXPECT_EQ(h->confirm.confirmed, "");
    h.frame();
    EXPECT_EQ(log.confirmed.size(), 1u);
}

TEST_F(FrameTest, EscapeCancelAndCloseNeverConfirm)
{
    // Ways 0, 1 and 2 are Escape, the cancel button and the window's close button.
    for (int way = 0; way < 3; ++way) {
        showConfirm(*h, "Delete?", "Really?", "delete-tx", "Delete", "Cancel", true);
        h.frames(2);
        if (way == 0) {
            h.key(keyEscape);
        } else if (way == 1) {
            clickWidget("qmconfirm-no");
        } else {
            // The close button is found by its label prefix; the last match wins.
            const WidgetRecord* close = nullptr;
            for (const WidgetRecord& w : h->ui->recorder->records)
                if (w.label.rfind("winclose", 0) == 0)
                    close = &w;
            ASSERT_NE(close, nullptr);
            h.click(close->rect.x + close->rect.w / 2, close->rect.y + close->rect.h / 2);
        }
        h.frames(2);
        EXPECT_FALSE(h->confirm.window->open) << way;
        EXPECT_TRUE(log.confirmed.empty()) << way;
        EXPECT_EQ(h->confirm.confirmed, "") << way;
    }
}

TEST_F(FrameTest, BothBoxesAtOnceMessageFirst)
{
    showMessage(*h, "Saved", "All done.");
    showConfirm(*h, "Delete?", "Really?", "delete-account", "Delete account", "Keep", false);
    h.frames(2);
    const WidgetRecord* ok = widget("qmmsg-ok");
    const WidgetRecord* yes = widget("qmconfirm-yes");
    const WidgetRecord* no = widget("qmconfirm-no");
    ASSERT_TRUE(ok && yes && no);
    // The message box is drawn first, on a lower layer than the confirmation box.
    EXPECT_LT(ok->layer, yes->layer);
    // The cancel and confirm buttons keep widths of at least 90 and 100 dp, with half a pixel of
    // rounding allowed.
    EXPECT_GE(no->rect.w, dp(*h->ui, 90) - 0.5);
    EXPECT_GE(yes->rect.w, dp(*h->ui, 100) - 0.5);
    clickWidget("qmmsg-ok");
    h.frame();
    EXPECT_TRUE(h->message.window->open);  // the confirmation box on top takes the click
    clickWidget("qmconfirm-no");
    h.frames(2);
    // With the confirmation box closed, the message's OK button gets the click.
    clickWidget("qmmsg-ok");
    h.frames(2);
    EXPECT_FALSE(h->message.window->open);
}

// A menu opened in the bottom-right corner lies partly under a toast card:
// the entries it shows there are drawn above the card and take the click.
TEST_F(FrameTest, AnOpenMenuIsAboveTheToasts)
{
    int picked = -1;
    PageTable t = log.table();
    t.pages[pageCalendar].draw = [&](AppState& s, const Rect&) {
        UiContext& ui = *s.ui;
        // contextMenu returns false while the menu is closed; entries are drawn only when it
        // returns true.
        if (!contextMenu(ui, "corner", 0))
            return;
        for (int i = 0; i < 6; ++i)
            if (menuEntry(ui, "entry " + std::to_string(i), "", true, icNone))
                picked = i;
        endPopup(ui);
    };
    setPageTable(t);
    showPage(*h, pageCalendar);
    showToast(*h, "note", toastInfo, 60);
    h.frame();
    // Opened 4 pixels inside the bottom-right corner, so the menu runs into the toast card's area.
    openContextMenu(*h->ui, "corner", h->ui->viewWidth - 4, h->ui->viewHeight - 4);
    h.frames(3);
    const WidgetRecord* last = widget("mientry 5");
    ASSERT_NE(last, nullptr);
    ASSERT_FALSE(h->ui->overlays.empty());
    // The toast card is taken as the last overlay rect of the frame.
    const OverlayRect& card = h->ui->overlays.back();
    double x = last->rect.x + last->rect.w / 2, y = last->rect.y + last->rect.h / 2;
    ASSERT_TRUE(rectContains(card.rect, x, y)) << "the entry is not under the toast";
    // Popups are drawn on a higher layer than the card, so the click reaches the menu entry.
    EXPECT_GT(h->ui->popupLayer, card.layer);
    h.click(x, y);
    h.frames(2);
    EXPECT_EQ(picked, 5);
}

TEST_F(FrameTest, ToastsStackNewestLowestAndExpireWithoutInput)
{
    showToast(*h, "older", toastInfo, 1.0);
    showToast(*h, "newer", toastSuccess, 2.0);
    // A zero-second toast never lasts a frame, so only two remain after the first 0.1 s frame.
    showToast(*h, "never seen", toastError, 0.0);
    h.frame(0.1);
    ASSERT_EQ(h->toasts.size(), 2u);
    const std::vector<OverlayRect>& cards = h->ui->overlays;
    ASSERT_EQ(cards.size(), 2u);
    EXPECT_GT(cards[0].rect.y, cards[1].rect.y);  // newest drawn first, lowest
    EXPECT_DOUBLE_EQ(cards[0].rect.h, dp(*h->ui, 44));
    // Cards are right-aligned 20 dp in from the view's edge.
    EXPECT_DOUBLE_EQ(cards[0].rect.x + cards[0].rect.w, h->ui->viewWidth - dp(*h->ui, 20));
    EXPECT_TRUE(h->ui->redrawRequested || h->window->redrawCounter >= 0);
    // 0.1 + 10 * 0.1 = 1.1 s passes the older toast's 1 s; another second passes the newer one's 2
    // s.
    h.frames(10, 0.1);
    EXPECT_EQ(h->toasts.size(), 1u);
    h.frames(10, 0.1);
    EXPECT_TRUE(h->toasts.empty());
    EXPECT_TRUE(h->ui->overlays.empty());

    showToast(*h, std::string(300, 'w') + " long words wrap onto several lines here", toastInfo, 5);
    h.frame();
    EXPECT_GT(h->ui->overlays.at(0).rect.h, dp(*h->ui, 44));
}

// A toast cannot be scrolled or clicked away: a message of any length keeps
// to a card of a few lines inside the window, its start and its end (what
// it is about) shown, the cut marked.
TEST_F(FrameTest, ALongToastKeepsToItsCardAndEnd)
{
    const std::string end = "(its start date is not a real date).";
    std::string lines;
    for (int i = 0; i < 20000; ++i)
        lines += "line " + std::to_string(i) + "\n";
    struct Case {
        const char* what;
        std::string text;
    };
    const Case cases[] = {
        {"a megabyte word", "Kept out: \"" + std::string(1 << 20, 'x') + "\" " + end},
        {"a megabyte of words",
            "Kept out: \"" +
                [] {
                    std::string words;
                    while (words.size() < (1 << 20))
                        words += "word ";
                    return words;
                }()
                + "\" " + end},
        {"thousands of lines", "Kept out: " + lines + end},
        {"a paragraph a little too long", "Kept out: " + std::string(600, 'y') + " " + end},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        h->toasts.clear();
        showToast(*h, c.text, toastError, 5);
        std::vector<std::pair<std::string, Rect>> drawn;
        // Logs every text draw with its rect. The logger captures the local vector, so it is reset
        // right after the frame and before any ASSERT can return.
        setTextDrawLog([&](std::string_view t, const Rect& r, double, Color) { drawn.emplace_back(t, r); });
        h.frame();
        setTextDrawLog({});
        ASSERT_EQ(h->ui->overlays.size(), 1u);
        const Rect card = h->ui->overlays[0].rect;
        EXPECT_GE(card.y, 0);
        EXPECT_LE(card.y + card.h, h->ui->viewHeight);
        std::vector<std::string> shown;
        // Only texts whose rect lies wholly inside the card count as shown.
        for (const auto& [text, r] : drawn)
            if (r.y >= card.y && r.y + r.h <= card.y + card.h && r.x >= card.x && r.x + r.w <= card.x + card.w)
                shown.push_back(text);
        ASSERT_GE(shown.size(), 3u);
        EXPECT_LE(shown.size(), 8u);
        EXPECT_EQ(shown.front().substr(0, 9), "Kept out:");
        // The last shown line must end with the message's last word, "date).", so the end survives
        // the cut.
        EXPECT_TRUE(shown.back().ends_with(end.substr(end.rfind(' ') + 1))) << shown.back();
        // Some shown line ends in an ellipsis where text was cut out.
        EXPECT_TRUE(std::ranges::any_of(shown, [](const std::string& l) { return l.ends_with("\u2026"); }));
    }
}

TEST(ToastStyles, UnknownKindsLookLikeInfo)
{
    // A kind outside the known values falls back to the info style: the accent slot and the "info"
    // icon.
    EXPECT_EQ(toastStyle(ToastKind(7)).slot, slotAccent);
    EXPECT_STREQ(toastStyle(ToastKind(7)).icon, "info");
    EXPECT_EQ(toastStyle(toastInfo).slot, slotAccent);
    EXPECT_EQ(toastStyle(toastSuccess).slot, slotSuccess);
    EXPECT_STREQ(toastStyle(toastError).icon, "warning");
}

TEST_F(FrameTest, DroppedStatementsStartAnImportOthersDoNothing)
{
    WindowEvent drop;
    drop.kind = weFileDrop;
    drop.text = "/tmp/notes.txt";
    dispatchEvent(*h, drop);
    h.frame();
    // A dropped file that is not a statement sets no file handler and imports nothing.
    EXPECT_FALSE(h->fileDialogPurpose.take);
    EXPECT_EQ(log.imported, "");
    drop.text = "/tmp/STATEMENT.QFX";
    dispatchEvent(*h, drop);
    // A statement drop stores its path during dispatch; the import itself runs in the next frame
    // and switches to the import page.
    EXPECT_EQ(h->fileDialogResult, "/tmp/STATEMENT.QFX");
    h.frame();
    EXPECT_EQ(log.imported, "/tmp/STATEMENT.QFX");
    EXPECT_EQ(h->page, pageImport);
    // The page switch resets the count, and that frame then counts itself as 1.
    EXPECT_EQ(h->framesOnPage, 1);  // restarted in the frame, which then counts itself
}

// A handler that raises must not end the program before its shutdown save.
TEST_F(FrameTest, RaisingFileHandlersBecomeErrorToasts)
{
    PageTable t = log.table();
    // Throws an IOError when io is true, otherwise a ValueError; the handlers below use it to
    // raise either kind.
    auto raise = [](bool io) {
        if (io)
            throw IOError("disk went away");
        throw ValueError("bad statement");
    };
    t.loadImportFile = [&](AppState&, const std::string&) { raise(false); };
    t.exportOfxFile = [&](AppState&, const std::string&) -> ExportOutcome {
        raise(true);
        return {};
    };
    t.exportCalendarFile = [&](AppState&, const std::string&) -> ExportOutcome {
        raise(false);
        return {};
    };
    t.handleAccountPhoto = [&](AppState&, const std::string&) { raise(true); };
    setPageTable(t);
    // A purpose of a page and the shell's own for dropped statements.
    using Take = decltype(FileDialogPurpose::take);
    // Four page handlers plus the shell's own for dropped statements. Each gets a path in a frame,
    // and its exception must become exactly one error toast carrying the message.
    for (const Take& take : std::initializer_list<Take>{
             t.loadImportFile, t.exportOfxFile, t.exportCalendarFile, t.handleAccountPhoto, importDroppedStatement}) {
        h->toasts.clear();
        h->fileDialogPurpose.take = take;
        h->fileDialogResult = "/tmp/some.file";
        h.frame();
        ASSERT_EQ(h->toasts.size(), 1u);
        EXPECT_EQ(h->toasts[0].kind, toastError);
        EXPECT_TRUE(h->toasts[0].text == "disk went away" || h->toasts[0].text == "bad statement");
        // One extra frame between handlers lets the previous result settle before the next is set.
        h.frame();
    }
}

TEST_F(FrameTest, SplashDropsPressesButNotMoves)
{
    h->splashActive = true;
    WindowEvent e;
    e.kind = weMouseMove;
    e.x = 33;
    e.y = 44;
    dispatchEvent(*h, e);
    e.kind = weMouseDown;
    e.button = mouseLeft;
    dispatchEvent(*h, e);
    e.kind = weKeyDown;
    e.key = keyEscape;
    dispatchEvent(*h, e);
    // While the splash shows, pointer moves still update the position, but presses and key presses
    // are dropped.
    EXPECT_EQ(h->ui->pointerX, 33);
    EXPECT_FALSE(h->ui->buttonsPressed[mouseLeft]);
    EXPECT_TRUE(h->ui->keyPresses.empty());
    h->splashActive = false;
    e.kind = weMouseDown;
    // Once the splash is gone, the same press is taken.
    dispatchEvent(*h, e);
    EXPECT_TRUE(h->ui->buttonsPressed[mouseLeft]);
}

TEST_F(FrameTest, SaveRequestSavesAndAsksForASync)
{
    ASSERT_TRUE(addAccount(*h->store, "Saved on request", "checking").ok);
    const std::string folder = h.budgetDir("local");
    // The account exists only in memory before the request.
    ASSERT_EQ(readFile(folder + "/data.json").find("Saved on request"), std::string::npos);
    WindowEvent e;
    e.kind = weSaveRequest;
    dispatchEvent(*h, e);
    EXPECT_TRUE(h->syncNowRequested);
    // The save happens during dispatch itself: data and journal both hold the account before any
    // frame runs. A sync is requested and the changes count as unsent, with no toast.
    EXPECT_NE(readFile(folder + "/data.json").find("Saved on request"), std::string::npos);
    EXPECT_NE(readFile(folder + "/journal.json").find("Saved on request"), std::string::npos);
    EXPECT_TRUE(h->hasUnsentChanges);
    EXPECT_TRUE(h->toasts.empty());
}

TEST(Pacing, WhenTheNextFrameIsDue)
{
    struct Case {
        PacingInput in;
        int64_t dueNs;
    };
    // All pacing times are in nanoseconds; ms converts milliseconds.
    constexpr int64_t ms = 1'000'000;
    auto at = [](int64_t now) {
        PacingInput in;
        in.nowNs = now * ms;
        return in;
    };
    // with builds the input at a given time, then lets the case set its other fields.
    auto with = [&](int64_t now, auto set) {
        PacingInput in = at(now);
        set(in);
        return in;
    };
    // The last frame, at 0, equalled the one on screen and was kept.
    auto kept = [&](auto set) {
        return with(5, [&](PacingInput& p) {
            p.lastFrameKept = true;
            set(p);
        });
    };
    const int64_t interval = kDisplayIntervalNs;
    const Case cases[] = {
        // Nothing wanted: the idle redraw, 66 ms after the last frame.
        {at(0), 66 * ms},
        {at(65), 66 * ms},
        {at(66), 66 * ms},
        {with(100, [](PacingInput& p) { p.lastFrameNs = 50 * ms; }), 116 * ms},
        // Wanted after a swapped frame: at once, as the swap waited.
        {with(1, [](PacingInput& p) { p.dirtyFrames = 1; }), 1 * ms},
        {with(1, [](PacingInput& p) { p.redrawRequested = true; }), 1 * ms},
        {with(1, [](PacingInput& p) { p.dragInProgress = true; }), 1 * ms},
        {with(1, [](PacingInput& p) { p.widgetHeld = true; }), 1 * ms},
        {with(1, [](PacingInput& p) { p.toastsShown = true; }), 1 * ms},
        {with(1, [](PacingInput& p) { p.syncing = true; }), 1 * ms},
        {with(1, [](PacingInput& p) { p.shotPending = true; }), 1 * ms},
        {with(1, [](PacingInput& p) { p.splashActive = true; }), 1 * ms},
        // Something that may move, after a kept frame: a display interval after it.
        {kept([](PacingInput& p) { p.syncing = true; }), interval},
        {kept([](PacingInput& p) { p.redrawRequested = true; }), interval},
        {kept([](PacingInput& p) { p.dirtyFrames = 2; }), interval},
        {kept([](PacingInput& p) { p.dragInProgress = true; }), interval},
        {kept([](PacingInput& p) { p.widgetHeld = true; }), interval},
        {kept([](PacingInput& p) { p.splashActive = true; }), interval},
        // A toast, after a kept frame: its end, also when passed, or the
        // idle redraw when that comes first.
        {kept([](PacingInput& p) {
             p.toastsShown = true;
             p.toastEndNs = 40 * ms;
         }),
            40 * ms},
        {kept([](PacingInput& p) {
             p.toastsShown = true;
             p.toastEndNs = 3 * ms;
         }),
            3 * ms},
        {kept([](PacingInput& p) {
             p.toastsShown = true;
             p.toastEndNs = 2000 * ms;
         }),
            66 * ms},
        // Both: whichever comes first.
        {kept([](PacingInput& p) {
             p.toastsShown = true;
             p.syncing = true;
             p.toastEndNs = 9 * ms;
         }),
            9 * ms},
        {kept([](PacingInput& p) {
             p.toastsShown = true;
             p.syncing = true;
             p.toastEndNs = 40 * ms;
         }),
            interval},
        // Nothing wanted after a kept frame: still the idle redraw.
        {kept([](PacingInput&) {}), 66 * ms},
        // Input, a wake or a lost picture is answered at once.
        {kept([](PacingInput& p) {
             p.toastsShown = true;
             p.inputArrived = true;
         }),
            5 * ms},
        {kept([](PacingInput& p) {
             p.syncing = true;
             p.woken = true;
         }),
            5 * ms},
        {kept([](PacingInput& p) { p.showDue = true; }), 5 * ms},
        {with(1, [](PacingInput& p) { p.woken = true; }), 1 * ms},
    };
    int i = 0;
    for (const Case& c : cases)
        EXPECT_EQ(nextFrameDueNs(c.in), c.dueNs) << i++;
}

TEST_F(FrameTest, PacingKnowsWhenTheFirstToastLeaves)
{
    showToast(*h, "Six", toastInfo, 6.0);
    showToast(*h, "Four", toastInfo, 4.0);
    // Sixty frames of 0.05 s make 3 s, leaving the 4 s toast 1 s to go.
    h.frames(60, 0.05);  // 3 s on the toasts' clock
    constexpr int64_t last = 7'000'000'000;
    const PacingInput in = pacingInput(*h, 0, false, last + 1'000'000, last);
    EXPECT_TRUE(in.toastsShown);
    // toastEndNs lies about 1 s after the last argument, within a millisecond.
    EXPECT_NEAR(double(in.toastEndNs - last), 1e9, 1e6);
    h->toasts.clear();
    // With no toasts, the end is INT64_MAX, which never wins a comparison for the earliest time.
    EXPECT_EQ(pacingInput(*h, 0, false, last, last).toastEndNs, INT64_MAX);
}

TEST(Layout, CompactAndPhoneLandscape)
{
    // Compact means narrower than 640: 639 is compact and 640 is not.
    EXPECT_TRUE(layoutFlags(639, 800, false).compact);
    EXPECT_FALSE(layoutFlags(640, 800, false).compact);
    EXPECT_FALSE(layoutFlags(900, 600, false).phoneLandscape);
    // Phone landscape needs the flag and a height under 640; 600 qualifies, 640 does not. A 2000
    // by 600 view with the flag is also compact.
    EXPECT_TRUE(layoutFlags(900, 600, true).phoneLandscape);
    EXPECT_FALSE(layoutFlags(900, 640, true).phoneLandscape);
    EXPECT_TRUE(layoutFlags(2000, 600, true).compact);
}

TEST_F(FrameTest, WidgetListNamesIndexedIdsAndWindows)
{
    showMessage(*h, "Title", "Text");
    h.frames(2);
    Json list = widgetListJson(*h->ui, h->framesOnPage);
    EXPECT_EQ(list["framesOnPage"], h->framesOnPage);
    bool ok = false, window = false;
    for (const JsonNode& w : list["widgets"]) {
        ok = ok || w["id"] == "qmmsg-ok";
        // The message window is listed under its "win" id, with its window flag set.
        window = window || (w["id"] == "winqmmsg" && w["window"] == true);
    }
    EXPECT_TRUE(ok);
    EXPECT_TRUE(window);
}

TEST_F(FrameTest, WidgetListNamesTheFocusedWidgetAndHowMuchItsFieldHolds)
{
    showMessage(*h, "Title", "Text");
    h.frames(2);
    h->ui->focusId = 0;
    // With no focus, the "focused" key is left out rather than set empty.
    EXPECT_FALSE(widgetListJson(*h->ui, h->framesOnPage).contains("focused"));
    const WidgetRecord* ok = widget("qmmsg-ok");
    ASSERT_NE(ok, nullptr);
    h->ui->focusId = ok->id;
    Json list = widgetListJson(*h->ui, h->framesOnPage);
    EXPECT_EQ(list.value("focused", ""), "qmmsg-ok");
    // A button holds no text, so no byte count is given for it.
    EXPECT_FALSE(list.contains("focusedTextBytes"));
    // A field being edited tells how much it holds, never what.
    std::shared_ptr<TextEditState> edit = textEditState(*h->ui, ok->id);
    edit->buffer = "pässword";
    edit->editing = true;
    list = widgetListJson(*h->ui, h->framesOnPage);
    // "pässword" is 9 bytes, because the ä takes two bytes in UTF-8.
    EXPECT_EQ(list.value("focusedTextBytes", -1), 9);
    // The field's content itself never appears in the dump.
    EXPECT_EQ(list.dump().find("ssword"), std::string::npos);
}

TEST_F(FrameTest, WidgetListCarriesEachFramesTextsOnceToastsIncluded)
{
    listDrawnTexts();
    showError(*h, "A toast to read back");
    h.frames(1);
    const std::string path = h.dir / "widget-texts.json";
    auto texts = [&] {
        writeWidgetList(path, *h->ui, h->framesOnPage);
        std::vector<std::string> out;
        const Json list = parseJson(readFile(path));
        for (const JsonNode& t : list["texts"]) {
            EXPECT_EQ(t["rect"].size(), 4u);
            out.push_back(t["text"].get<std::string>());
        }
        return out;
    };
    std::vector<std::string> first = texts();
    EXPECT_NE(std::find(first.begin(), first.end(), "A toast to read back"), first.end());
    // Each write drains the texts drawn since the last write, so an immediate second list is
    // empty.
    EXPECT_TRUE(texts().empty());  // each list holds what was drawn since the one before
    // Removes the draw logger that the text listing installed.
    setTextDrawLog({});
}

}  // namespace
}  // namespace qm
