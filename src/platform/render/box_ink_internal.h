#pragma once
// Where filled and outlined boxes went, for tests that look for a box laid
// over a text that is not its own: the box, the clip it was drawn under and,
// for an outline, its line width (0 for a filled box). Off unless a test
// installs a log.
#include <functional>

#include "platform/render/renderer.h"

namespace qm {

using BoxInkLog = std::function<void(const Rect& box, const Rect& clip, double lineWidth)>;
void setBoxInkLog(BoxInkLog log);
// Logs under the renderer's current clip.
void logBoxInk(const Renderer& renderer, const Rect& box, double lineWidth);

}  // namespace qm
