#pragma once
// The start-up splash over the first frames: the logo slides in from the
// left, the name fades in under it, then the whole fades out. Whether it
// shows is a start switch (StartSwitches::splash).
#include "app/app_state.h"

namespace qm {

inline constexpr double kSplashSeconds = 2.45;

void drawSplash(AppState& state);
double easeOutQuart(double t);

}  // namespace qm
