/*
 * Picks light or dark from the theme setting, installs the matching palette and title bar, and
 * asks for a redraw. Tests can swap in their own desktop query through setDesktopThemeQuery.
 */
#include "app/theme_apply.h"

#include "platform/desktop_query.h"
#include "ui/theme.h"

namespace qm {

namespace {

DesktopThemeQuery& themeQuery()
{
    // Empty until setDesktopThemeQuery installs a function; while it is empty, applyTheme falls
    // back to the platform's answer.
    static DesktopThemeQuery query;
    return query;
}

}  // namespace

void setDesktopThemeQuery(DesktopThemeQuery query) { themeQuery() = std::move(query); }

// The platform's answer alone; this ignores the tests' query, which only applyTheme consults.
bool desktopPrefersDark() { return systemPrefersDark(); }

void applyTheme(AppState& state, bool force)
{
    const ThemeMode mode = state.settings.themeMode;
    bool dark = mode == themeDark;
    if (mode == themeSystem)
        dark = themeQuery() ? themeQuery()() : desktopPrefersDark();
    // darkTheme holds the last result, so an unforced call that resolves to the same answer
    // returns before building a palette or asking for a redraw.
    if (!force && dark == state.settings.darkTheme)
        return;
    state.settings.darkTheme = dark;
    Theme theme;
    if (dark)
        fillDarkTheme(theme);
    else
        fillLightTheme(theme);
    state.ui->theme = std::move(theme);
    setDarkTitleBar(*state.window, dark);
    state.redrawRequested = true;
}

void applyProfileTheme(AppState& state)
{
    const std::string& pref = state.store->budget->user.theme_preference;
    state.settings.themeMode = pref == "dark" ? themeDark : pref == "light" ? themeLight : themeSystem;
    applyTheme(state, false);
}

void saveSettings(AppState& state) { writeSettings(state.settings); }

}  // namespace qm
