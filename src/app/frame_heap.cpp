#include "app/frame_heap.h"

#include <malloc.h>

namespace qm {

// A software GL driver takes and frees some megabytes for every frame it
// draws. By default the C library maps blocks that large afresh each time and
// hands the top of its heap back as soon as it is free, so every frame faults
// the same memory in again, which costs more than the drawing. Blocks up to
// 32 MiB come from the heap instead, and up to 32 MiB of free heap stay with
// the process.
void keepHeapForFrames()
{
    constexpr int kKept = 32 << 20;
    mallopt(M_MMAP_THRESHOLD, kKept);
    mallopt(M_TRIM_THRESHOLD, kKept);
}

}  // namespace qm
