// The header bar: tabs or the page menu by the view's width, the sync
// button's looks and clicks, the colours of today's balance, page switches,
// the phone bar and its menu sheet, and signing out.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <utility>

#include "app/account_state.h"
#include "app/budget_io.h"
#include "app/navigation.h"
#include "app/page_kinds.h"
#include "app/page_table.h"
#include "app/start_switches.h"
#include "model/record_edits.h"
#include "pages/header_bar.h"
#include "pages/page_harness.h"
#include "ui/hit_test.h"
#include "ui/text.h"
#include "ui/text_ink_internal.h"
#include "ui/theme.h"
#include "ui/widget_id.h"

namespace qm {
namespace {

using testing::PageHarness;

// A JSON sign-in record handed to the harness as its third argument so the app starts signed in.
// Its email is the one the user menu and the log-out prompt are expected to show.
constexpr const char* kSignedIn = R"({"email":"ann@example.com","token":"t","user_id":42})";

bool drawn(const PageHarness& h, const std::string& id) { return h.widget(id) != nullptr; }

// Returns the first drawn text whose string matches exactly, or nullptr if none does.
const testing::DrawnText* textNamed(const PageHarness& h, const std::string& text)
{
    for (const testing::DrawnText& t : h.texts)
        if (t.text == text)
            return &t;
    return nullptr;
}

// The content rectangle the shell hands the current page.
struct ContentProbe {
    Rect got;
    ContentProbe()
    {
        PageTable t = pageTable();
        // The lambda captures this, so the probe must stay alive while frames run with this table.
        // Nothing here puts the old table back.
        auto keep = [this](AppState&, const Rect& r) { got = r; };
        t.pages[pageCalendar].draw = keep;
        t.pages[pageSearch].draw = keep;
        setPageTable(std::move(t));
    }
};

TEST(HeaderBar, TabsGiveWayToTheMenuOneDpBelowTheirWidth)
{
    PageHarness h;
    h.frame();
    DesktopHeaderLayout at = desktopHeaderLayout(*h);
    ASSERT_TRUE(at.tabsFit);
    // The tabs fit while they end 10 dp before the balance button, whose
    // place does not depend on them.
    double room = at.balance.x - 10 - (at.tabs.back().x + at.tabs.back().w);
    // The balance button does not move with the tabs, so narrowing the window by floor(room) uses
    // up the slack. If room were 215.4, for example, fit would be 1280 - 215 = 1065, and the tabs
    // would give way at 1064.
    int32_t fit = int32_t(1280 - std::floor(room));
    struct Case {
        int32_t width;
        bool tabs;
    };
    // The widths go down past the threshold and then back to fit, so the switch must depend only
    // on the current width, not on the earlier layout; 700 and 1280 check the two far ends.
    for (Case c : {Case{fit + 1, true}, Case{fit, true}, Case{fit - 1, false}, Case{fit, true}, Case{700, false},
             Case{1280, true}}) {
        h.resize(c.width, 820);
        h.frame();
        EXPECT_EQ(drawn(h, "nav-Calendar"), c.tabs) << c.width;
        EXPECT_EQ(drawn(h, "nav-Help"), c.tabs) << c.width;
        EXPECT_EQ(drawn(h, "nav-menu"), !c.tabs) << c.width;
        Rect balance = h.rectOf("nav-balance");
        // At every width the balance button ends 12 dp before the sync button.
        EXPECT_NEAR(balance.x + balance.w, h.rectOf("nav-sync").x - 12, 1e-9) << c.width;
        if (c.tabs) {
            // When tabs are shown, the last tab, Help, ends at least 10 dp before the balance
            // button.
            EXPECT_LE(h.rectOf("nav-Help").x + h.rectOf("nav-Help").w + 10, balance.x) << c.width;
        }
    }
}

TEST(HeaderBar, SyncStatusForEveryState)
{
    PageHarness h;
    const Theme& t = h->ui->theme;
    struct Case {
        SyncState state;
        bool unsent;
        const char* label;
        const char* icon;
        int slot;
    };
    // Unsent changes alter the look only in the idle state. SyncState(9), a value outside the
    // listed states, falls back to the local-only look.
    const Case cases[] = {
        {syncLocalOnly, false, "On this device", "cloud_off", slotTextTertiary},
        {syncLocalOnly, true, "On this device", "cloud_off", slotTextTertiary},
        {syncIdle, false, "Synced", "sync_done", slotTextTertiary},
        {syncIdle, true, "Changes to sync", "cloud", slotWarning},
        {syncBusy, false, "Syncing\u2026", "sync", slotLink},
        {syncBusy, true, "Syncing\u2026", "sync", slotLink},
        {syncOffline, true, "Offline", "cloud_off", slotTextTertiary},
        {syncFailed, false, "Sync problem", "warning", slotDanger},
        {syncUnverified, false, "Verify your email", "warning", slotWarning},
        {SyncState(9), false, "On this device", "cloud_off", slotTextTertiary},
        {SyncState(9), true, "On this device", "cloud_off", slotTextTertiary},
    };
    for (const Case& c : cases) {
        h->syncState = c.state;
        h->hasUnsentChanges = c.unsent;
        SyncStatusLook look = syncStatusLabel(*h);
        EXPECT_EQ(look.label, c.label) << int(c.state) << c.unsent;
        EXPECT_EQ(look.icon, c.icon) << int(c.state);
        // The colour is compared with the theme's base colour at the case's slot, both from
        // syncStatusLabel and from the text drawn in the frame.
        EXPECT_EQ(look.color, t.base[size_t(c.slot)]) << int(c.state);
        h.frame();
        const testing::DrawnText* shown = textNamed(h, c.label);
        ASSERT_NE(shown, nullptr) << c.label;
        EXPECT_EQ(shown->color, t.base[size_t(c.slot)]) << c.label;
        // A sign-out waiting for the sync is what the label says, whatever the sync's state.
        h->signingOut = true;
        look = syncStatusLabel(*h);
        EXPECT_EQ(look.label, "Logging out\u2026") << int(c.state);
        EXPECT_EQ(look.icon, "logout");
        EXPECT_EQ(look.color, t.base[slotLink]);
        h->signingOut = false;
    }
}

// Where the user reads what stops the sync: the sync button's tip, whole
// in a window of the usual width, the record and its member named.
TEST(HeaderBar, TheSyncButtonsTipSaysWhatStopsTheSync)
{
    PageHarness h;
    h->syncState = syncFailed;
    h->lastSyncError = "The answer from quenmark.example was not understood (200): the snapshot's \"transactions\" "
                       "holds transaction 9100 whose \"start_date\" is not a real date.";
    // After pointing at the sync button, forty frames pass so the tooltip has time to appear
    // before it is read.
    auto hover = [&] {
        h.frame();
        h.pointAt("nav-sync");
        h.frames(40);
    };
    hover();
    EXPECT_EQ(h.app.state->ui->tooltipShown, syncStatusText(*h));
    // On one line in a window of the usual width.
    UiContext& ui = *h.app.state->ui;
    // The check uses the small font size plus one. At the usual width the whole message is
    // narrower than the view.
    EXPECT_LT(uiTextWidth(ui, syncStatusText(*h), smallFontSize(ui) + 1, 0), ui.viewWidth);
    // A narrower window wraps it onto lines that all show.
    h.resize(900, 820);
    hover();
    std::vector<std::pair<std::string, Rect>> lines;
    // Logs each drawn text and its ink rectangle for one frame. The logger is cleared right after,
    // because the lambda refers to the local vector.
    setTextInkLog([&](std::string_view t, const Rect&, const Rect& ink, const Rect&) { lines.emplace_back(t, ink); });
    h.frame();
    setTextInkLog({});
    const std::string whole = syncStatusText(*h);
    // Looks for a run of consecutive logged lines that, joined by single spaces, equal the whole
    // message. first stays at lines.size() until a run matches, which ends the outer loop; the
    // inner loop stops once the joined text is at least as long as the message.
    size_t first = lines.size(), end = 0;
    for (size_t i = 0; i < lines.size() && first == lines.size(); ++i) {
        std::string joined;
        size_t k = i;
        for (; k < lines.size() && joined.size() < whole.size(); ++k)
            joined += (k == i ? "" : " ") + lines[k].first;
        if (joined == whole) {
            first = i;
            end = k;
        }
    }
    ASSERT_LT(first, lines.size()) << "the tip's lines do not hold the whole message";
    EXPECT_GT(end - first, 1u) << "one line";
    // Every line of the wrapped tip must lie inside the 900 px window.
    for (size_t k = first; k < end; ++k) {
        EXPECT_GE(lines[k].second.x, 0) << lines[k].first;
        EXPECT_LE(lines[k].second.x + lines[k].second.w, 900) << lines[k].first;
    }
}

TEST(HeaderBar, SyncButtonSyncsWithAnAccountAndOffersOneWithout)
{
    struct Case {
        SyncState state;
        bool syncs;  // else the welcome page opens
    };
    for (Case c : {Case{syncFailed, true}, Case{syncIdle, true}, Case{syncOffline, true}, Case{syncUnverified, true},
             Case{syncLocalOnly, false}, Case{SyncState(9), false}}) {
        PageHarness h;
        h->syncState = c.state;
        h.frame();
        h.clickWidget("nav-sync");
        h.frame();
        // Every state except local-only and the unknown value asks for a sync and stays on the
        // calendar. The other two open the welcome page in start mode and remember the calendar as
        // the page to go back to.
        EXPECT_EQ(h->syncNowRequested, c.syncs) << int(c.state);
        EXPECT_EQ(h->page, c.syncs ? pageCalendar : pageWelcome) << int(c.state);
        if (!c.syncs) {
            EXPECT_EQ(welcomeForm(*h).mode, welcomeStart);
            EXPECT_EQ(h->previousPage, pageCalendar);
        }
    }
}

TEST(HeaderBar, BalanceColoursOnDesktopAndPhone)
{
    struct Case {
        double balance;
        const char* text;
        int desktop;
        int phone;
    };
    // On the desktop the balance is a warning below 2000, so 1999.99 and 0 warn while 2000 does
    // not. The phone colours only negative balances. Below zero both use the danger colour.
    const Case cases[] = {
        {1999.99, "$1,999.99", slotWarning, slotText},
        {2000, "$2,000.00", slotText, slotText},
        {0, "$0.00", slotWarning, slotText},
        {-0.01, "-$0.01", slotDanger, slotDanger},
        {-250, "-$250.00", slotDanger, slotDanger},
    };
    for (bool phone : {false, true}) {
        PageHarness h(phone ? 390 : 1280, 820);
        // Setting this variable switches the harness to the phone layout.
        if (phone)
            h.app.env.set("QUENMRK_PHONE", "1");
        const Theme& t = h->ui->theme;
        for (const Case& c : cases) {
            // Pins today's balance to the case's amount before each frame.
            setAnchor(h.store(), testing::kPinnedToday, c.balance, 0);
            h.frame();
            // The desktop draws the amount after "Balance: ", the phone draws it bare.
            std::string text = phone ? c.text : std::string("Balance: ") + c.text;
            const testing::DrawnText* shown = textNamed(h, text);
            ASSERT_NE(shown, nullptr) << text;
            EXPECT_EQ(shown->color, t.base[size_t(phone ? c.phone : c.desktop)]) << text << " phone " << phone;
        }
    }
}

TEST(HeaderBar, TabsSwitchPagesAndHelpIsNeverThePreviousPage)
{
    PageHarness h;
    // The guided tour points at the balance and the sync buttons.
    startTour(*h);
    h.frame();
    // While the tour runs, its anchors hold the exact rectangles of the balance and sync buttons.
    EXPECT_EQ(h->tourAnchors[tourAnchorBalance], h.rectOf("nav-balance"));
    EXPECT_EQ(h->tourAnchors[tourAnchorSync], h.rectOf("nav-sync"));
    h->tourStep = -1;
    h.frame();
    h.clickWidget("nav-Search");
    h.frame();
    EXPECT_EQ(h->page, pageSearch);
    EXPECT_EQ(h->previousPage, pageCalendar);
    // framesOnPage counts the frames drawn since the page changed: one after the single frame
    // here.
    EXPECT_EQ(h->framesOnPage, 1);
    h.clickWidget("nav-Help");
    h.frame();
    EXPECT_EQ(h->page, pageHelp);
    EXPECT_EQ(h->previousPage, pageSearch);
    h.clickWidget("nav-Calendar");
    h.frame();
    // Leaving Help keeps Search as the previous page, so Help is never returned to.
    EXPECT_EQ(h->page, pageCalendar);
    EXPECT_EQ(h->previousPage, pageSearch);
    h.clickWidget("nav-Reports");
    h.frame();
    EXPECT_EQ(h->page, pageReports);
    EXPECT_EQ(h->previousPage, pageCalendar);
    // The brand mark returns to the calendar, which records Reports as the previous page.
    h.clickWidget("nav-brand");
    h.frame();
    EXPECT_EQ(h->page, pageCalendar);
    EXPECT_EQ(h->previousPage, pageReports);
}

TEST(HeaderBar, PageMenuListsEveryPageAndSwitches)
{
    PageHarness h(700, 700);
    h.frame();
    h.clickWidget("nav-menu");
    h.frame();
    for (const char* id : {"nm-Calendar", "nm-Search", "nm-Reports", "nm-Help", "nm-Account"})
        EXPECT_TRUE(drawn(h, id)) << id;
    h.clickWidget("nm-Account");
    h.frame();
    EXPECT_EQ(h->page, pageAccount);
    // A popupId of 0 means the menu closed when a page was chosen.
    EXPECT_EQ(h->ui->popupId, 0);
    h.frame();
    h.clickWidget("nav-menu");
    h.frame();
    h.clickWidget("nm-Search");
    h.frame();
    EXPECT_EQ(h->page, pageSearch);
    EXPECT_EQ(h->previousPage, pageCalendar);  // Account is never the page to return to

    // A menu whose button goes away as the window changes closes with it,
    // so that it does not stay open unseen.
    h.clickWidget("nav-menu");
    h.frame();
    ASSERT_NE(h->ui->popupId, 0);
    // At 1280 px the tabs fit, so the menu button is gone and its popup must close in the same
    // frame.
    h.resize(1280, 700);
    h.frame();
    EXPECT_EQ(h->ui->popupId, 0);
    h.clickWidget("nav-balance");
    h.frame();
    ASSERT_NE(h->ui->popupId, 0);
    // The balance button's popup likewise closes when the phone layout takes over.
    h.app.env.set("QUENMRK_PHONE", "1");
    h.frame();
    EXPECT_EQ(h->ui->popupId, 0);
}

// Each page answers to a name and a start-up switch of its own; the header
// offers the pages the table marks, in its order; and a number no page has
// shows the calendar.
TEST(PageKinds, EachPageHasItsOwnNamesAndTheHeaderListsFollowTheTable)
{
    std::set<std::string_view> names, switches;
    std::vector<PageKind> tabs, menu;
    for (const PageRow& row : pageRows) {
        EXPECT_TRUE(names.insert(row.name).second) << row.name;
        EXPECT_TRUE(switches.insert(row.switchName).second) << row.switchName;
        // The only variable this lookup answers is QUENMRK_PAGE, with the row's switch name, so
        // the page it returns comes from that switch alone.
        StartSwitches s = readStartSwitches([&](const char* name) -> std::optional<std::string> {
            if (std::string_view(name) == "QUENMRK_PAGE")
                return std::string(row.switchName);
            return std::nullopt;
        });
        EXPECT_EQ(s.page, row.kind) << row.switchName;
        // The expected tab and menu lists are built from the table's flags in table order, and the
        // header's lists must match them exactly.
        if (row.tab)
            tabs.push_back(row.kind);
        if (row.menu)
            menu.push_back(row.kind);
    }
    EXPECT_EQ(headerTabPages(), tabs);
    EXPECT_EQ(headerMenuPages(), menu);

    PageHarness h;
    // pageCount is passed as a page number that no row uses, and the calendar is drawn in its
    // place.
    showPage(*h, pageCount);
    h.frame();
    EXPECT_EQ(h->page, pageCalendar);
    EXPECT_EQ(pageKindName(pageCount), "Calendar");
}

TEST(HeaderBar, PhoneLandscapeHidesTheBarOnTheCalendarOnly)
{
    PageHarness h(844, 390);
    h.app.env.set("QUENMRK_PHONE", "1");
    ContentProbe probe;
    h.frame();
    ASSERT_TRUE(h->phoneLandscape);
    // In phone landscape the calendar gets the whole window with no bar, while the search page
    // below gets the window less a 44-tall bar at the top.
    EXPECT_EQ(probe.got, (Rect{0, 0, 844, 390}));
    EXPECT_FALSE(drawn(h, "ph-menu"));
    showPage(*h, pageSearch);
    h.frame();
    EXPECT_EQ(probe.got, (Rect{0, 44, 844, 390 - 44}));
    EXPECT_TRUE(drawn(h, "ph-menu"));

    // Upright, the bar shows on every page.
    h.resize(390, 844);
    showPage(*h, pageCalendar);
    h.frame();
    EXPECT_FALSE(h->phoneLandscape);
    // Upright, even the calendar starts below the 44-tall bar.
    EXPECT_EQ(probe.got, (Rect{0, 44, 390, 844 - 44}));
}

TEST(HeaderBar, PhoneMenuRowsAndColumnsAroundItsSwitchPoint)
{
    struct Case {
        bool signedIn;
        int32_t height;
        int32_t columns;
        double row;
    };
    // Seven rows signed in (the sync row, five pages, "Log out"), eight out.
    const Case cases[] = {
        {true, 370, 1, 46},
        {true, 369, 2, 42},
        {false, 416, 1, 46},
        {false, 415, 2, 42},
    };
    for (const Case& c : cases) {
        // An empty sign-in record starts the harness signed out.
        PageHarness h(390, c.height, c.signedIn ? kSignedIn : "");
        h.app.env.set("QUENMRK_PHONE", "1");
        h.frame();
        ASSERT_EQ(isSignedIn(*h), c.signedIn);
        h.clickWidget("ph-menu");
        h.frame();
        std::set<double> xs, ys;
        for (const char* page : {"pm-Calendar", "pm-Search", "pm-Reports", "pm-Help", "pm-Account"}) {
            Rect r = h.rectOf(page);
            ASSERT_TRUE(drawn(h, page)) << page << " at " << c.height;
            xs.insert(r.x);
            ys.insert(r.y);
            EXPECT_EQ(r.h, c.row) << page;
        }
        std::string at = std::to_string(c.height) + (c.signedIn ? " signed in" : " signed out");
        EXPECT_EQ(int32_t(xs.size()), c.columns) << at;
        // Five pages give five row positions in one column, or three in two, because the first
        // column takes three pages and the second takes two.
        EXPECT_EQ(ys.size(), c.columns == 1 ? 5u : 3u) << at;
        // The two columns hold the pages down the first, then the second.
        if (c.columns == 2) {
            // Help, the fourth page, heads the second column, level with Calendar.
            EXPECT_EQ(h.rectOf("pm-Help").y, h.rectOf("pm-Calendar").y) << at;
        }
        EXPECT_EQ(drawn(h, "pm-logout"), c.signedIn) << at;
        EXPECT_EQ(drawn(h, "pm-signin"), !c.signedIn) << at;
        EXPECT_EQ(drawn(h, "pm-signup"), !c.signedIn) << at;
        // Signed out the menu shows Settings where a signed-in user sees Account.
        EXPECT_EQ(h.drewText("Settings"), !c.signedIn) << at;
        EXPECT_EQ(h.drewText("Account"), c.signedIn) << at;
        PhoneMenuLayout sheet = phoneMenuLayout(*h);
        EXPECT_GE(sheet.sheet.y, 8);
        // The sheet starts at least 8 from the top, and its last row, log-out or sign-up, ends
        // inside it.
        EXPECT_LE(h.rectOf(c.signedIn ? "pm-logout" : "pm-signup").y + c.row, sheet.sheet.y + sheet.sheet.h) << at;
    }
}

TEST(HeaderBar, LogOutAsksFirstAndSignsOutTheFrameAfterConfirming)
{
    for (bool phone : {false, true}) {
        PageHarness h(phone ? 390 : 1280, 820, kSignedIn);
        if (phone)
            h.app.env.set("QUENMRK_PHONE", "1");
        h.frame();
        h.clickWidget(phone ? "ph-menu" : "nav-avatar");
        h.frame();
        // Only the desktop user menu shows the account's email.
        EXPECT_EQ(h.drewText("ann@example.com"), !phone);
        h.clickWidget(phone ? "pm-logout" : "um-logout");
        h.frame();
        EXPECT_EQ(h->ui->popupId, 0);
        ASSERT_TRUE(h->confirm.window->open);
        EXPECT_EQ(h->confirm.action, "logout");
        EXPECT_EQ(
            h->confirm.message, "Log out of ann@example.com? The budget stays on this device until you sign in again.");
        h.frame();
        EXPECT_FALSE(h->signOutRequested);
        h.clickWidget("qmconfirm-yes");
        h.frame();
        // The frame that handles the Yes click does not sign out yet; the request is raised on the
        // frame after it.
        EXPECT_FALSE(h->signOutRequested);
        h.frame();
        EXPECT_TRUE(h->signOutRequested) << "phone " << phone;
    }
}

TEST(HeaderBar, UserMenuSignedOutOffersAnAccountAndSettings)
{
    PageHarness h;
    h.frame();
    h.clickWidget("nav-avatar");
    h.frame();
    // Signed out, the avatar menu offers sign-in, sign-up and settings, and sign-in opens the
    // welcome page in sign-in mode.
    EXPECT_TRUE(h.drewText("Not signed in"));
    for (const char* id : {"um-signin", "um-signup", "um-settings"})
        EXPECT_TRUE(drawn(h, id)) << id;
    h.clickWidget("um-signin");
    h.frame();
    EXPECT_EQ(h->page, pageWelcome);
    EXPECT_EQ(welcomeForm(*h).mode, welcomeSignIn);
}

}  // namespace
}  // namespace qm
