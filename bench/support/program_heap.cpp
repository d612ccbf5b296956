// Every benchmark program keeps the heap as the program does, set before its
// main and its benchmarks' own set-up run: with the C library's defaults an
// allocation-heavy case hands its freed memory back after every iteration
// and faults it in again on the next, so it would time the host's page
// faults rather than our code, and a peer beside it (with its own allocator
// or smaller blocks) would be measured on a different footing.
#include "app/frame_heap.h"

namespace {

[[maybe_unused]] const bool heapKept = (qm::keepHeapForFrames(), true);

}  // namespace
