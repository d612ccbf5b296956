#pragma once
// The account switcher: a popover of the accounts, each with its balance,
// that sets the calendar's account filter. Both calendar toolbars open it as
// the toolkit popup "accountpop"; drawing it returns at once while the popup
// is closed.
#include <string>

#include "app/app_state.h"

namespace qm {

void drawAccountSwitcher(AppState& state, const Rect& anchor);
// "0 accounts", "1 account", "3 accounts".
std::string accountCountText(size_t count);

}  // namespace qm
