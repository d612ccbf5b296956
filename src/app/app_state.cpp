/*
 * Builds the shell's AppState in two steps. newAppStateWithoutBudget makes the renderer, fonts, UI
 * context, settings, session, theme and the three shared dialog windows, with a store on an empty
 * folder. finishAppState installs the budget that was read, chooses the view and the first page,
 * runs the optional page-table hooks and saves once. newAppState runs both steps in that order.
 */
#include "app/app_state.h"

#include "app/budget_io.h"
#include "app/page_table.h"
#include "app/paths.h"
#include "app/start_switches.h"
#include "app/theme_apply.h"
#include "app/today.h"
#include "app/window_icon.h"
#include "core/files.h"

namespace qm {

void requestAppRedraw(AppState& state) { state.redrawRequested = true; }

// 0 before the UI context exists.
double uiClock(const AppState& state) { return state.ui ? state.ui->time : 0.0; }

AppStateRef newAppStateWithoutBudget(AppWindowRef window, const StartSwitches& switches)
{
    auto state = std::make_shared<AppState>();
    state->window = window;
    // -1 means no tour step is shown.
    state->tourStep = -1;
    state->renderer = newRenderer();
    state->fonts = loadBuiltinFonts();
    state->ui = newUiContext(window, state->renderer, state->fonts.sans400, state->fonts.sans600);
    setDecorationFont(*window, state->fonts.sansSemiBold);
    state->windowIcon = loadWindowIcon(*window);
    state->settings = loadSettings();
    state->session = loadSession();
    // Zoom is set first because the scale multiplies the window's scale by it.
    state->ui->zoom = state->settings.uiScale;
    state->ui->scale = window->scale * state->ui->zoom;
    applyTheme(*state, true);
    state->todayDate = shellToday();

    for (auto* slot : {&state->message.window, &state->confirm.window, &state->fileDialogWindow})
        *slot = std::make_shared<WindowState>();

    const PageTable& pages = pageTable();
    // Each page-table hook is optional; a null one is skipped.
    if (pages.initNetwork)
        pages.initNetwork(*state);
    state->online = true;
    // Nothing is written while the folder is empty; the budget replaces it.
    state->store = newLocalStore("");
    state->splashActive = switches.splash;
    return state;
}

std::string startBudgetFolder(const AppState& state)
{
    // The same folder choice as the installBudget call below: "local" when signed out, the user id
    // otherwise.
    return budgetFolder(state.session.token.empty() ? "local" : std::to_string(state.session.user_id));
}

void finishAppState(AppState& state, BudgetRead read, const StartSwitches& switches)
{
    bool signedIn = !state.session.token.empty();
    installBudget(state, signedIn ? std::to_string(state.session.user_id) : "local", std::move(read));

    const std::string& view = state.settings.view;
    // Any setting other than "day" or "week" opens the month view.
    state.view = view == "day" ? viewDay : view == "week" ? viewWeek : viewMonth;

    state.page = pageCalendar;
    // A signed-out start with no local data.json begins on the welcome page.
    if (!signedIn && !isRegularFile(joinPath(budgetFolder("local"), "data.json")))
        state.page = pageWelcome;

    const PageTable& pages = pageTable();
    if (pages.decideLegalPage)
        pages.decideLegalPage(state, switches.terms);
    saveBudget(state);
    if (pages.initSyncSchedule)
        pages.initSyncSchedule(state);
}

AppStateRef newAppState(AppWindowRef window, const StartSwitches& switches)
{
    AppStateRef state = newAppStateWithoutBudget(window, switches);
    finishAppState(*state, readBudget(startBudgetFolder(*state)), switches);
    return state;
}

}  // namespace qm
