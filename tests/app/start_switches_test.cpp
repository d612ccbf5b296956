/*
 * Checks readStartSwitches, which takes a lookup from a switch name to its optional value and
 * fills a StartSwitches from it; the tests pass lambdas in place of the process environment. One
 * test sets each switch alone and checks the field it reaches, including values that are rejected
 * or turned into a refusal message. The other combines switches and checks whether the splash
 * shows and how the terms page is handled at start.
 */
#include "app/start_switches.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "app/app_state.h"

namespace qm {
namespace {

// Builds a lookup that answers only the named switch and leaves every other one unset.
StartSwitches readOne(const char* name, const char* value)
{
    return readStartSwitches([&](const char* asked) -> std::optional<std::string> {
        return std::string_view(asked) == name ? std::optional<std::string>(value) : std::nullopt;
    });
}

// Each switch alone, and the value the shell acts on.
TEST(StartSwitches, EachSwitchReachesItsOwnSetting)
{
    using S = const StartSwitches&;
    struct Case {
        const char* name;
        const char* value;
        std::function<bool(S)> holds;
    };
    // Page and view names must match exactly: "sync" opens the Account page, while "legal" and
    // "Week" set nothing. Welcome values 6 and −1 fall back to welcomeStart, "two" yields 0, and a
    // negative or non-numeric tour step gives 0. An export splits at its first colon, so the path
    // may hold more colons.
    const Case cases[] = {{"QUENMRK_BACKEND", "wayland", [](S s) { return s.backend == "wayland"; }},
        {"QUENMRK_PAGE", "reports", [](S s) { return s.page == pageReports; }},
        {"QUENMRK_PAGE", "sync", [](S s) { return s.page == pageAccount; }},
        {"QUENMRK_PAGE", "legal", [](S s) { return !s.page; }},
        {"QUENMRK_VIEW", "week", [](S s) { return s.view == viewWeek; }},
        {"QUENMRK_VIEW", "Week", [](S s) { return !s.view; }},
        {"QUENMRK_WELCOME", "4", [](S s) { return s.welcomeMode == 4; }},
        {"QUENMRK_WELCOME", "two", [](S s) { return s.welcomeMode == 0; }},
        {"QUENMRK_WELCOME", "6", [](S s) { return s.welcomeMode == welcomeStart; }},
        {"QUENMRK_WELCOME", "-1", [](S s) { return s.welcomeMode == welcomeStart; }},
        {"QUENMRK_WELCOME", "", [](S s) { return !s.welcomeMode; }},
        {"QUENMRK_TOUR", "3", [](S s) { return s.tourStep == 3; }},
        {"QUENMRK_TOUR", "-2", [](S s) { return s.tourStep == 0; }},
        {"QUENMRK_TOUR", "yes", [](S s) { return s.tourStep == 0; }},
        {"QUENMRK_EXPORT", "pdf:/tmp/a:b.pdf",
            [](S s) { return s.exportFile && s.exportFile->kind == "pdf" && s.exportFile->path == "/tmp/a:b.pdf"; }},
        {"QUENMRK_EXPORT", "pdf",
            [](S s) {
                // A kind with no colon, or with nothing after it, names no file and leaves only
                // the refusal text.
                return !s.exportFile
                    && s.exportRefusal == "QUENMRK_EXPORT \"pdf\" names no file: write KIND:FILE, as in pdf:report.pdf";
            }},
        {"QUENMRK_EXPORT", "pdf:",
            [](S s) {
                return !s.exportFile
                    && s.exportRefusal
                    == "QUENMRK_EXPORT \"pdf:\" names no file: write KIND:FILE, as in pdf:report.pdf";
            }},
        {"QUENMRK_EXPORT", "csv:out.csv",
            [](S s) {
                // csv is not a known kind. "PDF" in capitals and an empty kind are refused too,
                // while the three other lower-case kinds are accepted.
                return !s.exportFile
                    && s.exportRefusal
                    == "QUENMRK_EXPORT \"csv:out.csv\" names no kind of export: write pdf, xlsx, ofx or ics before "
                       "the colon";
            }},
        {"QUENMRK_EXPORT", "PDF:r.pdf", [](S s) { return !s.exportFile && !s.exportRefusal.empty(); }},
        {"QUENMRK_EXPORT", ":r.pdf", [](S s) { return !s.exportFile && !s.exportRefusal.empty(); }},
        {"QUENMRK_EXPORT", "xlsx:y", [](S s) { return s.exportFile && s.exportRefusal.empty(); }},
        {"QUENMRK_EXPORT", "ics:y", [](S s) { return s.exportFile && s.exportRefusal.empty(); }},
        {"QUENMRK_EXPORT", "ofx:y", [](S s) { return s.exportFile && s.exportRefusal.empty(); }},
        {"QUENMRK_DEMO", "1", [](S s) { return s.demo; }}, {"QUENMRK_DEMO", "", [](S s) { return !s.demo; }},
        {"QUENMRK_TEST_AUTH", "signup", [](S s) { return s.testAuth == "signup"; }},
        {"QUENMRK_TEST_EMAIL", "a@b.example", [](S s) { return s.testEmail == "a@b.example"; }},
        {"QUENMRK_TEST_PASSWORD", "pw", [](S s) { return s.testPassword == "pw"; }},
        {"QUENMRK_TEST_AVATAR", "/tmp/me.png", [](S s) { return s.testAvatar == "/tmp/me.png"; }},
        {"QUENMRK_OPEN", "balance", [](S s) { return s.open == "balance"; }},
        {"QUENMRK_TEST_WIDGETS", "/tmp/w.json", [](S s) { return s.widgetListPath == "/tmp/w.json"; }},
        {"QUENMRK_TEST_TEXTS", "1", [](S s) { return s.listTexts; }},
        {"QUENMRK_THEME", "dark", [](S s) { return s.automation.theme == "dark"; }},
        {"QUENMRK_WINDOW", "800x600", [](S s) { return s.automation.windowWidth == 800; }},
        {"QUENMRK_SHOT", "/tmp/s.png", [](S s) { return s.automation.shotPath == "/tmp/s.png"; }}};
    for (const Case& c : cases)
        EXPECT_TRUE(c.holds(readOne(c.name, c.value))) << c.name << "=" << c.value;

    // With no switch set, every field keeps its empty or unset default and there is no refusal.
    StartSwitches none = readStartSwitches([](const char*) { return std::nullopt; });
    EXPECT_TRUE(none.backend.empty() && !none.page && !none.view && !none.welcomeMode && !none.tourStep
        && !none.exportFile && !none.demo && none.testAuth.empty() && none.open.empty() && none.widgetListPath.empty()
        && !none.listTexts && none.exportRefusal.empty());
}

// The splash and the terms page each weigh several switches, read as set
// or not whatever their value.
TEST(StartSwitches, SplashAndTermsAtStart)
{
    constexpr TermsAtStart due = TermsAtStart::whenDue, skipped = TermsAtStart::skipped, shown = TermsAtStart::shown;
    struct Case {
        std::map<std::string, std::string> env;
        bool splash;
        TermsAtStart terms;
    };
    // Any value of SHOT, EXPORT (even malformed), TEST_FRAMES (even non-numeric) or TEST_AUTH
    // turns the splash off and skips the terms. TEST_CLICK and TEST_WHEEL turn off only the
    // splash. A non-empty DEMO skips the terms, while an empty one counts as unset. PAGE=legal
    // shows the terms even with DEMO. SPLASH=0 turns the splash off, and any other SPLASH value
    // turns it back on over those switches without touching the terms.
    const Case cases[] = {
        {{}, true, due},
        {{{"QUENMRK_SPLASH", "0"}}, false, due},
        {{{"QUENMRK_SPLASH", "2"}}, true, due},
        {{{"QUENMRK_SHOT", "/tmp/x.png"}}, false, skipped},
        {{{"QUENMRK_EXPORT", "pdf:/tmp/a"}}, false, skipped},
        {{{"QUENMRK_EXPORT", "pdf"}}, false, skipped},
        {{{"QUENMRK_TEST_FRAMES", "3"}}, false, skipped},
        {{{"QUENMRK_TEST_FRAMES", "many"}}, false, skipped},
        {{{"QUENMRK_TEST_AUTH", "1"}}, false, skipped},
        {{{"QUENMRK_TEST_CLICK", "1,2"}}, false, due},
        {{{"QUENMRK_TEST_WHEEL", "3"}}, false, due},
        {{{"QUENMRK_DEMO", "1"}}, true, skipped},
        {{{"QUENMRK_DEMO", ""}}, true, due},
        {{{"QUENMRK_PAGE", "legal"}}, true, shown},
        {{{"QUENMRK_PAGE", "legal"}, {"QUENMRK_DEMO", "1"}}, true, shown},
        {{{"QUENMRK_TEST_CLICK", "1,2"}, {"QUENMRK_SPLASH", "1"}}, true, due},
        {{{"QUENMRK_SHOT", "/tmp/x.png"}, {"QUENMRK_SPLASH", "1"}}, true, skipped},
    };
    for (const Case& c : cases) {
        // Answers from the case's map, so several switches can be set at once.
        StartSwitches s = readStartSwitches([&](const char* name) -> std::optional<std::string> {
            auto it = c.env.find(name);
            return it == c.env.end() ? std::nullopt : std::optional<std::string>(it->second);
        });
        // The set switches are listed in any failure message.
        std::string names;
        for (const auto& [name, value] : c.env)
            names += name + "=" + value + " ";
        EXPECT_EQ(s.splash, c.splash) << names;
        EXPECT_EQ(s.terms, c.terms) << names;
    }
}

}  // namespace
}  // namespace qm
