#include "app/frame_heap.h"

#include <malloc.h>

namespace qm {

// A software GL driver takes and frees tens of megabytes on the drawing
// thread for every frame it draws (some 33 MB for the calendar at 1280 by
// 820, most of it in blocks of 64 KiB). Unless a large budget has left free
// room inside the heap for them, those blocks lie at its top, and the C
// library hands a free top back to the kernel once it passes the trim
// threshold: every frame would then fault the same pages in again (5,000
// faults, several times the cost of the drawing on one core).
//
// So up to 128 MiB of free top stay with the process, a few frames' worth of
// a large window too; a larger free top (a budget's file read and dropped) is
// still handed back, down to the usual small pad. Another thread's arena,
// whose heaps hold 64 MiB at most, keeps the free top of its heaps too, yet
// still unmaps a heap it has emptied. The top is not padded instead: the pad
// is also what every other thread's arena keeps whenever it shrinks, and
// would stop their emptied heaps from ever being unmapped. Blocks up to
// 32 MiB, the most the C library takes, come from the heap rather than from
// mappings of their own, which would be faulted in afresh on every use.
// Setting both values also stops the library from moving them by itself
// after each large block freed.
void keepHeapForFrames()
{
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 128 << 20);
}

}  // namespace qm
