#pragma once
// Long lists draw and hit-test only the rows in sight, each in the place it
// would have if all were drawn. This says which rows those are, one partly
// in view at either end included, the same way for every such list.
#include <cstddef>

#include "platform/render/rect.h"

namespace qm {

// The rows first to last - 1; empty when first == last.
struct ListRows {
    size_t first = 0;
    size_t last = 0;
};

// The rows of a list of count rows, each rowHeight tall (above 0), the
// first with its top at listTop, that show in view, in the same units.
ListRows clipListRows(const Rect& view, double listTop, double rowHeight, size_t count);

}  // namespace qm
