// The terms page over the headless AppState: when it is due, what it says,
// its tabs and "I agree", a help book without the texts, and the line the
// account page shows after acceptance.
#include <gtest/gtest.h>

#include <ctime>

#include "app/app_harness.h"
#include "app/app_text_internal.h"
#include "app/page_table.h"
#include "core/files.h"
#include "pages/help/help_view.h"
#include "pages/welcome/terms.h"

namespace qm {
namespace {

using testing::AppHarness;
using testing::writeText;

class TermsPage : public ::testing::Test {
protected:
    AppHarness h;
    std::vector<std::string> texts;

    TermsPage()
    {
        // Clears the variables that change what the app shows or checks at start, so the outer
        // environment cannot decide the outcome.
        for (const char* name : {"QUENMRK_DEMO", "QUENMRK_SHOT", "QUENMRK_EXPORT", "QUENMRK_TEST_AUTH",
                 "QUENMRK_TEST_FRAMES", "QUENMRK_PAGE", "QUENMRK_HELP"})
            h.env.set(name, std::nullopt);
        // Only the legal page functions are installed, so the terms page is drawn over an
        // otherwise empty page table.
        PageTable table;
        table.decideLegalPage = decideLegalPage;
        table.drawLegalPage = drawLegalPage;
        setPageTable(table);
        // Every drawn string is recorded, so the tests can ask whether a title or sentence was
        // drawn.
        setTextDrawLog([this](std::string_view text, const Rect&, double, Color) { texts.emplace_back(text); });
    }
    ~TermsPage() override
    {
        // The log is removed first because its lambda captures this fixture. Then the app state is
        // reset and the page table cleared.
        setTextDrawLog({});
        h.state.reset();
        setPageTable({});
    }

    void settings(const std::string& stamp)
    {
        // A stamp of the form version|date plus an acceptance time of 5.0 seconds.
        writeText(h.configDir() + "/settings.json", "{\"legalAccepted\": \"" + stamp + "\", \"legalAcceptedAt\": 5.0}");
    }
    // Exact match on a whole drawn string, not a substring.
    bool drew(const std::string& text) { return std::find(texts.begin(), texts.end(), text) != texts.end(); }
    const WidgetRecord* find(const std::string& id) { return h.widget(id); }
    void click(const std::string& id) { ASSERT_TRUE(h.clickWidget(id)) << id; }
    void begin()
    {
        h.start();
        // The recorder is set after start so the following frames record widgets for find and
        // click.
        h->ui->recorder = std::make_unique<WidgetRecorder>();
        h.frames(2);
    }
    // Maps the help view's current section to its page in the shared help book, or -1 when the
    // section has no page.
    int32_t page() { return helpSectionPage(*sharedHelpBook(*h), helpView(*h).currentSection).value_or(-1); }
};

TEST_F(TermsPage, WhenDue)
{
    struct Case {
        const char* name;
        const char* stamp;
        const char* variable;
        const char* value;
        bool due;
        const char* title;
    };
    // A stamp equal to the current one means not due, and one a day older is due with the
    // "Updated" title. A demo or export switch suppresses the page only when set to a nonempty
    // value. QUENMRK_PAGE=legal forces the page: with the current stamp it shows the plain terms
    // title, otherwise the same title as without the switch.
    const Case cases[] = {
        {"no stamp", nullptr, nullptr, nullptr, true, "Welcome to Quenmark"},
        {"this stamp", "1.1.0|2026-11-03", nullptr, nullptr, false, nullptr},
        {"a day older", "1.1.0|2026-11-02", nullptr, nullptr, true, "Updated to version 1.1.0"},
        {"demo without a stamp", nullptr, "QUENMRK_DEMO", "1", false, nullptr},
        {"export without a stamp", nullptr, "QUENMRK_EXPORT", "pdf:/x", false, nullptr},
        {"empty demo switch", nullptr, "QUENMRK_DEMO", "", true, "Welcome to Quenmark"},
        {"asked for, with the stamp", "1.1.0|2026-11-03", "QUENMRK_PAGE", "legal", true,
            "Terms of Use and Privacy Policy"},
        {"asked for, with an older stamp", "1.1.0|2026-11-02", "QUENMRK_PAGE", "legal", true,
            "Updated to version 1.1.0"},
        {"asked for, without a stamp", nullptr, "QUENMRK_PAGE", "legal", true, "Welcome to Quenmark"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The state and settings file are reset so each case starts as a fresh launch.
        h.state.reset();
        std::remove((h.configDir() + "/settings.json").c_str());
        if (c.stamp)
            settings(c.stamp);
        for (const char* name : {"QUENMRK_DEMO", "QUENMRK_EXPORT", "QUENMRK_PAGE"})
            h.env.set(name, std::nullopt);
        if (c.variable)
            h.env.set(c.variable, std::string(c.value));
        texts.clear();
        begin();
        EXPECT_EQ(h->termsDue, c.due);
        if (c.title) {
            EXPECT_TRUE(drew(c.title));
            // One title of the three, never another beside it.
            for (const char* other :
                {"Welcome to Quenmark", "Updated to version 1.1.0", "Terms of Use and Privacy Policy"})
                EXPECT_EQ(drew(other), std::string_view(other) == c.title) << other;
        }
        // The agree button appears exactly when the terms are due.
        EXPECT_EQ(find("legal-agree") != nullptr, c.due);
    }
}

TEST_F(TermsPage, TabsLinkAndAgreeing)
{
    begin();
    ASSERT_TRUE(h->termsDue);
    std::shared_ptr<HelpBook> book = sharedHelpBook(*h);
    // Both pages are found through their anchors, so the tabs are checked against where the book
    // actually puts the texts.
    int32_t termsPage = *helpSectionPage(*book, findHelpAnchor(*book, "terms"));
    int32_t privacyPage = *helpSectionPage(*book, findHelpAnchor(*book, "privacy"));
    EXPECT_EQ(page(), termsPage);
    EXPECT_TRUE(drew("Please read the Terms of Use and the Privacy Policy and accept them to start."));
    EXPECT_TRUE(find("legal-web"));
    click("legal-tab#1");
    EXPECT_EQ(page(), privacyPage);
    click("legal-tab#0");
    EXPECT_EQ(page(), termsPage);
    // A nonempty back stack lets the test show that agreeing clears it and returns to section 0.
    helpView(*h).backStack = {1, 2};

    click("legal-agree");
    EXPECT_FALSE(h->termsDue);
    EXPECT_EQ(h->settings.legalAccepted, "1.1.0|2026-11-03");
    // Above 1.7e9 shows the time came from the clock, not the 5.0 used by settings().
    EXPECT_GT(h->settings.legalAcceptedAt, 1.7e9);
    EXPECT_EQ(helpView(*h).currentSection, 0);
    EXPECT_TRUE(helpView(*h).backStack.empty());
    std::string saved = readFile(h.configDir() + "/settings.json");
    EXPECT_NE(saved.find("\"legalAccepted\": \"1.1.0|2026-11-03\""), std::string::npos) << saved;
}

TEST_F(TermsPage, NarrowWindowLeavesOutTheWebButton)
{
    // At a 300-pixel width the web button is left out, but agreeing stays possible.
    AppHarness narrow(300, 600);
    for (const char* name : {"QUENMRK_DEMO", "QUENMRK_SHOT", "QUENMRK_TEST_FRAMES", "QUENMRK_PAGE", "QUENMRK_HELP"})
        narrow.env.set(name, std::nullopt);
    narrow.start();
    narrow->ui->recorder = std::make_unique<WidgetRecorder>();
    narrow.frames(2);
    ASSERT_TRUE(narrow->termsDue);
    EXPECT_TRUE(narrow.widget("legal-agree"));
    EXPECT_FALSE(narrow.widget("legal-web"));
}

TEST_F(TermsPage, ABookWithoutTheTextsSkipsThePageAndStoresNothing)
{
    // A help folder whose book lacks the terms and privacy anchors.
    writeText(h.dir / "help/01-start.md", "# Start {#start}\n\nNo terms here.\n");
    h.env.set("QUENMRK_HELP", h.dir / "help");
    settings("0.9.0|2025-01-01");
    begin();
    EXPECT_FALSE(h->termsDue);
    // Skipping the page leaves the older stamp both in memory and in the file.
    EXPECT_EQ(h->settings.legalAccepted, "0.9.0|2025-01-01");
    EXPECT_FALSE(find("legal-agree"));
    EXPECT_NE(readFile(h.configDir() + "/settings.json").find("0.9.0|2025-01-01"), std::string::npos);
}

TEST(TermsLabel, AcceptedLine)
{
    testing::ScopedEnv env;
    // Fixed at UTC and applied with tzset, so the day in the label does not depend on the
    // machine's zone.
    env.set("TZ", "UTC");
    ::tzset();
    testing::AppHarness h;
    h.start();
    struct Case {
        const char* stamp;
        double at;
        const char* label;
    };
    // The day comes from legalAcceptedAt, not from the stamp's date part: in the second case they
    // differ. An "-rc1" suffix is shown as " RC1". An empty stamp or a zero time gives an empty
    // label.
    const Case cases[] = {
        {"1.1.0|2026-11-03", 1793700000.0, "You accepted them on 3 November 2026, in version 1.1.0."},
        {"1.2.0-rc1|2027-01-05", 1799000000.0, "You accepted them on 3 January 2027, in version 1.2.0 RC1."},
        {"", 1793700000.0, ""},
        {"1.1.0|2026-11-03", 0.0, ""},
    };
    for (const Case& c : cases) {
        h->settings.legalAccepted = c.stamp;
        h->settings.legalAcceptedAt = c.at;
        EXPECT_EQ(legalAcceptedLabel(*h), c.label) << c.stamp;
    }
    env.set("TZ", std::nullopt);
    ::tzset();
}

}  // namespace
}  // namespace qm
