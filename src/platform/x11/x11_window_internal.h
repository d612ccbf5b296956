#pragma once
// Steps of the X11 back end that tests reach directly, and the switches the
// test programs use to force paths a normal server never takes.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/events.h"
#include "platform/window_room.h"

namespace qm {

struct X11TestSeams {
    bool noInputMethod = false;      // key text through XLookupString only
    bool badContextVersion = false;  // ask glXCreateContextAttribsARB for 9.9
};

extern X11TestSeams x11TestSeams;

// The UI scale from QUENMRK_SCALE (when parseUiScale takes it), else from
// the Xft.dpi resource (dpi / 96 above 30), else 1.
double x11ScaleFrom(const char* scaleVariable, const char* resources);

// Key text as weText events at the list's end: Latin-1 bytes
// (XLookupString) or UTF-8 (input method); control characters and DEL give
// none. One event a byte at most, and no memory where the list has room.
void appendKeyTextEvents(std::vector<WindowEvent>& out, std::string_view bytes, bool utf8, uint8_t modifiers);

// The room of the current desktop: its rectangle in _NET_WORKAREA (x, y,
// width and height for each desktop in turn), kept within the root window;
// the whole root when the list has none for that desktop or it lies outside.
ScreenRoom workAreaRoom(const std::vector<long>& workArea, long desktop, int32_t rootWidth, int32_t rootHeight);

// Whether a space-separated extension list names this extension.
bool hasGlxExtension(std::string_view list, std::string_view name);

}  // namespace qm
