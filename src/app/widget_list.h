#pragma once
// For automation (QUENMRK_TEST_WIDGETS): after every drawn frame, the
// widgets that reached interact and the windows of that frame, each by its
// id text, rectangle, clip and draw layer, written as JSON so that a test can
// click a widget by id instead of by coordinates; also the id of the widget
// that holds the keyboard focus ("focused"), when one does, and the length
// in bytes of the text a focused text field holds ("focusedTextBytes").
#include <string>

#include "core/json.h"
#include "ui/context.h"

namespace qm {

Json widgetListJson(const UiContext& ui, int32_t framesOnPage);
// Atomic, so a reader never sees half a list; failures are dropped.
void writeWidgetList(const std::string& path, const UiContext& ui, int32_t framesOnPage);
// From now on each written list also holds, under "texts", every text the
// shell and the pages drew since the list before (its words and box), and
// the toolkit's window titles and wrapped labels' lines, so that a test can
// read what a status line, a toast or a message box says, and under "boxes" every filled box and
// outline drawn since then (its rectangle and, for an outline, its line
// width), so that a test can tell a box crossing a text. Opt-in: a busy page
// draws thousands a frame.
void listDrawnTexts();
// Forgets the texts and boxes of a frame that was dropped: none of them
// showed. Allocates nothing.
void dropDrawnTexts();

}  // namespace qm
