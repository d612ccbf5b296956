#pragma once
// Handing the heap's free pages back to the system. The C library keeps the
// pages of freed blocks that lie below the heap's top: after a large budget
// is dropped they would stay with the process for as long as it runs.
#include <cstdint>

namespace qm {

// Hands back every heap's free pages; takes a while on a large heap, so it
// runs where a frame does not wait for it.
void returnFreeHeap();
// How many times returnFreeHeap has run in this process.
uint64_t freeHeapReturns();

}  // namespace qm
