/*
 * Gives free heap pages back through malloc_trim and counts the calls in a relaxed atomic counter.
 */
#include "core/heap_trim.h"

#include <malloc.h>

#include <atomic>

namespace qm {

namespace {

std::atomic<uint64_t> returns{0};

}  // namespace

void returnFreeHeap()
{
    malloc_trim(0);
    returns.fetch_add(1, std::memory_order_relaxed);
}

uint64_t freeHeapReturns() { return returns.load(std::memory_order_relaxed); }

}  // namespace qm
