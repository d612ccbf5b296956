#pragma once
// The program's body and its single-threaded loop: the configuration
// folder, crash handlers, the instance lock, the window and the state, the
// start-up switches, then polling, pacing and drawing until a quit is
// asked for, and the shutdown saves.
#include <cstdint>
#include <string>

#include "app/app_state.h"
#include "app/start_switches.h"

namespace qm {

// What the loop knows when it decides whether a turn draws, and when.
struct PacingInput {
    int32_t dirtyFrames = 0;
    bool redrawRequested = false;
    bool dragInProgress = false;
    bool widgetHeld = false;
    bool toastsShown = false;
    bool syncing = false;
    bool shotPending = false;
    bool splashActive = false;
    // This turn took input, another thread woke the loop, or the window lost
    // its picture: the frame that answers is drawn at once.
    bool inputArrived = false;
    bool woken = false;
    bool showDue = false;
    // The last frame equalled the one on screen and was not swapped in, so
    // no swap waited for the display after it.
    bool lastFrameKept = false;
    int64_t nowNs = 0;
    int64_t lastFrameNs = 0;
    // When the first toast shown leaves (none: the largest value).
    int64_t toastEndNs = INT64_MAX;
};

inline constexpr int64_t kIdleFrameNs = 66'000'000;
// The display's interval at 60 frames a second: the size of the gap a swap
// waits for, which a frame that was kept instead waits for itself.
inline constexpr int64_t kDisplayIntervalNs = 16'666'667;

// When the next frame is due, on the clock of nowNs: at once (nowNs or
// before) when something waits to be shown. When the last frame changed
// nothing on screen: while something may move (a sync, a held widget, a
// redraw asked for), a display interval after it; a toast, which stands
// still, at its end; otherwise, and at the latest, the idle redraw 66 ms
// after the last frame.
int64_t nextFrameDueNs(const PacingInput& in);
PacingInput pacingInput(
    const AppState& state, int32_t dirtyFrames, bool shotPending, int64_t nowNs, int64_t lastFrameNs);

// Takes the start-up steps the switches ask for, runs the loop and the
// shutdown saves. Returns the exit status: 1 when a headless export or the
// screenshot failed (after one line on standard error), else 0.
int runMainLoop(AppState& state, StartSwitches switches);

// The framebuffer as a PNG; raises IOError when the file cannot be written.
void saveScreenshot(AppState& state, const std::string& path);

// The whole program; its result is the exit status.
int appMain();

}  // namespace qm
