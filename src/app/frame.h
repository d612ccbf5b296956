#pragma once
// One drawn frame of the application, always in the same order: the UI
// frame opens, the layout flags and today's date are refreshed, the
// workers hand over their results, the action confirmed last frame runs,
// then either the terms page or the header bar, the page and its overlays,
// then the message boxes, toasts, tooltip and splash, and the frame closes.
#include <string>

#include "app/app_state.h"

namespace qm {

// dt in seconds; elapsed, when given, is the time that really passed since
// the frame before (dt may be capped to keep animations smooth), which
// toasts count in. False when memory ran out part-way: the frame is
// dropped (dropFrame in ui/frame_drop.h), nothing of it shows, the heap's
// free pages go back to the system, and the next frame draws as though it
// had never begun. What it did before (a worker's result taken, a click
// acted on) stands; the messages and toasts stay, and so do the keys and
// text no widget took, for the next frame.
bool drawFrame(AppState& state, double dt, double elapsed = -1);
// Takes the room the notice below draws in, when it is not held already
// (at the start, and again after the notice used it); a try that finds
// no memory is left for the next call.
void holdNoticeRoom();
// In place of a frame that keeps finding no memory: the background and one
// notice, "Not enough memory to show the calendar page; close other
// programs.",
// drawn in the room held aside for it, which it gives up first. The next
// whole frame starts as though this one had not been drawn (the field being
// typed in keeps its text and focus, and the keys typed since wait for it).
// False when even this found no memory: nothing of it shows.
bool drawMemoryNotice(AppState& state);
// The notice's words for the page shown.
std::string memoryNoticeText(const AppState& state);
void drawPage(AppState& state, const Rect& content);
// A file chosen, dropped or given by automation, handed on by the dialog's
// purpose.
void handleFileDialogResult(AppState& state, const std::string& path);
// The purpose of a statement dropped on the window: the Import page reads it.
void importDroppedStatement(AppState& state, const std::string& path);

struct LayoutFlags {
    bool compact = false;
    bool phoneLandscape = false;
};
// From the logical view size; phone is whether QUENMRK_PHONE is set.
LayoutFlags layoutFlags(double logicalWidth, double logicalHeight, bool phone);

}  // namespace qm
