#pragma once
// The toolkit's texts that automation lists beside the shell's: a window's
// title and each line of a wrapped label, with the box it was drawn in, so
// that a test can read what a message box says. Off unless a log is set.
#include <functional>
#include <string_view>

#include "platform/render/rect.h"

namespace qm {

using UiTextLog = std::function<void(std::string_view text, const Rect& rect)>;
// An empty function stops the log.
void setUiTextLog(UiTextLog log);
void logUiText(std::string_view text, const Rect& rect);

}  // namespace qm
