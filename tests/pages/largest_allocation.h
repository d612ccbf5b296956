#pragma once
// The largest block of memory the calling thread asks for while a piece of
// work runs, through the sanitizers' allocation hooks: a copy, a lower-cased
// twin or a list of the pieces of a whole text is one block of its size, so
// a frame that copies a text of megabytes shows here.
#include <cstddef>
#include <functional>

namespace qm::testing {

// Whether the build has the hooks; without them a test skips.
bool canWatchAllocations();
size_t largestAllocationDuring(const std::function<void()>& work);

}  // namespace qm::testing
