/*
 * Finds which rows of a uniformly tall list fall inside a view rectangle, clamped to the list's
 * row count.
 */
#include "ui/list_clipper.h"

#include <algorithm>
#include <cmath>

namespace qm {

ListRows clipListRows(const Rect& view, double listTop, double rowHeight, size_t count)
{
    // For example, view.y 50, h 100, listTop 0, rowHeight 20 gives first floor(2.5) = 2 and last
    // ceil(7.5) = 8, so rows 2 to 7.
    double first = std::floor((view.y - listTop) / rowHeight);
    double last = std::ceil((view.y + view.h - listTop) / rowHeight);
    return {size_t(std::clamp(first, 0.0, double(count))), size_t(std::clamp(last, 0.0, double(count)))};
}

}  // namespace qm
