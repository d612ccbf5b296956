#pragma once
// Tests and automation see each text put on the screen with its box (a
// baseline point's box is empty), size and colour: the shell's texts, a
// window's title and each line of a wrapped label. Off unless a log is set.
#include <functional>
#include <string_view>

#include "platform/render/color.h"
#include "platform/render/rect.h"

namespace qm {

using TextDrawLog = std::function<void(std::string_view text, const Rect& rect, double size, Color color)>;
// An empty function stops the log.
void setTextDrawLog(TextDrawLog log);
void logDrawnText(std::string_view text, const Rect& rect, double size, Color color);

}  // namespace qm
