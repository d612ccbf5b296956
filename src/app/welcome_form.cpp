/*
 * Gives each AppState a single WelcomeForm, made when it is first requested.
 */
#include "app/welcome_form.h"

#include "app/app_state.h"
#include "app/page_state.h"

namespace qm {

WelcomeForm& welcomeForm(AppState& state) { return ownState<WelcomeForm>(state); }

}  // namespace qm
