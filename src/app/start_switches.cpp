/*
 * Turns the QUENMRK_ environment variables into one StartSwitches record. Each value comes through
 * the given reader, or the process environment when none is given. Names of pages, views and
 * welcome forms map through small lookups; unknown names give nothing, or the first form. The
 * export switch is split and checked here, and the splash and terms choices follow from which
 * automation switches are set.
 */
#include "app/start_switches.h"

#include <algorithm>
#include <array>
#include <initializer_list>
#include <string_view>

#include "app/app_state.h"
#include "core/whole_number.h"

namespace qm {

namespace {

std::optional<PageKind> pageFromSwitch(const std::string& value)
{
    // Page names come from pageRows; an empty or unknown value gives nothing.
    for (const PageRow& row : pageRows)
        if (value == row.switchName)
            return row.kind;
    // The account page, where syncing is set up, also answers to "sync".
    if (value == "sync")
        return pageAccount;
    return std::nullopt;
}

std::optional<CalendarView> viewFromSwitch(const std::string& value)
{
    static const std::pair<const char*, CalendarView> views[] = {
        {"month", viewMonth}, {"week", viewWeek}, {"day", viewDay}};
    for (const auto& [name, view] : views)
        if (value == name)
            return view;
    return std::nullopt;
}

// A number no form has reads as the first form.
WelcomeMode welcomeModeFromSwitch(const std::string& value)
{
    int32_t mode = parseWholeNumber(value).value_or(welcomeStart);
    // Example: "abc" parses to nothing and becomes welcomeStart, as does any number outside
    // welcomeStart to welcomeVerify.
    return mode >= welcomeStart && mode <= welcomeVerify ? WelcomeMode(mode) : welcomeStart;
}

// The kinds of file the export switch writes; the loop's export takes each.
constexpr std::array<std::string_view, 4> exportKinds = {"pdf", "xlsx", "ofx", "ics"};

// Why the export switch's value cannot be acted on, or nothing: a script
// learns it before a window opens rather than after one that writes nothing.
std::string exportRefusal(const std::string& value, std::optional<ExportSwitch> parsed)
{
    if (!parsed)
        return "QUENMRK_EXPORT \"" + value + "\" names no file: write KIND:FILE, as in pdf:report.pdf";
    if (std::find(exportKinds.begin(), exportKinds.end(), parsed->kind) == exportKinds.end())
        return "QUENMRK_EXPORT \"" + value + "\" names no kind of export: write pdf, xlsx, ofx or ics before the colon";
    return {};
}

}  // namespace

StartSwitches readStartSwitches(const EnvReader& reader)
{
    const EnvReader& env = reader ? reader : EnvReader(processEnv);
    // An unset variable reads as the empty string, so set-but-empty and unset are alike
    // throughout.
    auto get = [&](const char* name) { return env(name).value_or(""); };
    StartSwitches s;
    s.automation = readAutomationSwitches(env);
    s.backend = get("QUENMRK_BACKEND");
    s.page = pageFromSwitch(get("QUENMRK_PAGE"));
    s.view = viewFromSwitch(get("QUENMRK_VIEW"));
    if (std::string welcome = get("QUENMRK_WELCOME"); !welcome.empty())
        s.welcomeMode = welcomeModeFromSwitch(welcome);
    if (std::string tour = get("QUENMRK_TOUR"); !tour.empty()) {
        std::optional<int32_t> step = parseWholeNumber(tour);
        // A non-number or a negative step starts the tour at step 0.
        s.tourStep = step && *step >= 0 ? *step : 0;
    }
    if (std::string exportFile = get("QUENMRK_EXPORT"); !exportFile.empty()) {
        std::optional<ExportSwitch> parsed;
        // Splits at the first colon, which must not be the last character: "pdf:a:b.pdf" gives
        // kind pdf and path a:b.pdf, while "pdf:" gives no parse.
        if (size_t colon = exportFile.find(':'); colon != std::string::npos && colon + 1 < exportFile.size())
            parsed = ExportSwitch{exportFile.substr(0, colon), exportFile.substr(colon + 1)};
        s.exportRefusal = exportRefusal(exportFile, parsed);
        // exportFile stays empty whenever a refusal is set, so the two never both hold.
        if (s.exportRefusal.empty())
            s.exportFile = std::move(parsed);
    }
    s.demo = !get("QUENMRK_DEMO").empty();
    s.testAuth = get("QUENMRK_TEST_AUTH");
    s.testEmail = get("QUENMRK_TEST_EMAIL");
    s.testPassword = get("QUENMRK_TEST_PASSWORD");
    s.testAvatar = get("QUENMRK_TEST_AVATAR");
    s.open = get("QUENMRK_OPEN");
    s.widgetListPath = get("QUENMRK_TEST_WIDGETS");
    s.listTexts = !get("QUENMRK_TEST_TEXTS").empty();
    auto anySet = [&](std::initializer_list<const char*> names) {
        return std::any_of(names.begin(), names.end(), [&](const char* name) { return !get(name).empty(); });
    };
    if (std::string splash = get("QUENMRK_SPLASH"); splash == "1" || splash == "0")
        s.splash = splash == "1";
    else  // injected input would be dropped while the splash shows
        s.splash = !anySet({"QUENMRK_SHOT", "QUENMRK_EXPORT", "QUENMRK_TEST_FRAMES", "QUENMRK_TEST_AUTH",
            "QUENMRK_TEST_CLICK", "QUENMRK_TEST_WHEEL"});
    // Checked before the automation switches, so QUENMRK_PAGE=legal shows the terms even in a demo
    // or screenshot run.
    if (get("QUENMRK_PAGE") == "legal")
        s.terms = TermsAtStart::shown;
    else if (anySet({"QUENMRK_DEMO", "QUENMRK_SHOT", "QUENMRK_EXPORT", "QUENMRK_TEST_AUTH", "QUENMRK_TEST_FRAMES"}))
        s.terms = TermsAtStart::skipped;
    return s;
}

}  // namespace qm
