#include "app/frame_heap.h"

#include <malloc.h>

namespace qm {

// A software GL driver takes and frees tens of megabytes on the drawing
// thread for every frame it draws (some 33 MB for the calendar at 1280 by
// 820, most of it in blocks of 64 KiB). On a small budget those blocks lie at
// the top of the heap, and the C library hands a free top back to the kernel
// as soon as it passes the trim threshold: each frame then faulted the same
// pages in again, 5,000 faults that cost several times the drawing on one
// core. A large budget leaves free room inside the heap, which the frames
// reused, so it drew faster than a small one.
//
// So up to 128 MiB of free top stay with the process, a few frames' worth of
// a large window too; a larger free top (a budget's file read and dropped) is
// still handed back, down to the usual small pad. Another thread's arena,
// whose heaps hold 64 MiB at most, keeps the free top of its heaps too,
// yet still unmaps a heap it has emptied. The top is not padded
// instead: the pad is also what every other thread's arena keeps whenever it
// shrinks and would stop their emptied heaps from ever being unmapped. Blocks
// up to 32 MiB, the most the C library takes, come from the heap rather than
// from mappings of their own, which would be faulted in afresh on every use.
// Setting both values also stops the library from moving them by itself
// after each large block freed.
void keepHeapForFrames()
{
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 128 << 20);
}

}  // namespace qm
