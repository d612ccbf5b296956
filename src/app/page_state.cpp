/*
 * Hands out each new state type's slot number from one atomic counter, starting at 0.
 */
#include "app/page_state.h"

#include <atomic>

namespace qm {

size_t newOwnStateSlot()
{
    static std::atomic<size_t> next{0};
    return next++;
}

}  // namespace qm
