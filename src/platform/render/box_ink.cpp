#include "platform/render/box_ink_internal.h"

namespace qm {

namespace {

BoxInkLog& inkLog()
{
    static BoxInkLog log;
    return log;
}

}  // namespace

void setBoxInkLog(BoxInkLog log) { inkLog() = std::move(log); }

void logBoxInk(const Renderer& renderer, const Rect& box, double lineWidth)
{
    if (inkLog())
        inkLog()(box, currentClip(renderer), lineWidth);
}

}  // namespace qm
