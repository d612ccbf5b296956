/*
 * Replaces every form of operator new and delete, and realloc when linked with --wrap=realloc,
 * with versions that refuse allocations under the settings failAllocations stores and that can
 * total held bytes for peakHeldBytes. allocate asks refuse for a verdict, then mallocs or, when
 * refused, runs the new handler and asks again. release credits bytes that the handler frees while
 * armed to givenBack, which later requests spend before being refused. Settings live in
 * process-wide atomics, while madeHere and inHandler are per thread. Sizes are measured with
 * malloc_usable_size, so held and peak count whole heap blocks.
 */
#include "core/allocation_faults.h"
#include "core/held_memory.h"

#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <thread>

namespace qm::test {

namespace {

// Stored last in failAllocations with release order, so a thread that reads it armed with acquire
// also sees the other settings.
std::atomic<bool> armed{false};
// Each counted request decrements it and passes while the old value was above zero: with after 2,
// two pass and the third is refused. It keeps falling below zero afterwards.
std::atomic<int64_t> letThrough{0};
std::atomic<size_t> smallest{0};
std::atomic<size_t> largest{SIZE_MAX};
std::atomic<bool> elsewhere{false};
// The thread that called failAllocations; with elsewhere false only it is refused, otherwise only
// other threads are.
std::atomic<std::thread::id> asker{};
std::atomic<uint64_t> refused{0};
// Counts every call to refuse on this thread, armed or not, retries after the handler included.
thread_local uint64_t madeHere = 0;
// Bytes the new handler freed while allocations fail, which later ones take
// before they are refused; and whether this thread runs the handler now.
std::atomic<int64_t> givenBack{0};
thread_local bool inHandler = false;

std::atomic<bool> measuring{false};
std::atomic<int64_t> held{0};
// held may drop below zero when blocks made before the run are freed during it, while peak starts
// each run at zero.
std::atomic<int64_t> peak{0};

void noteHeld(void* block, int64_t sign)
{
    if (!block || !measuring.load(std::memory_order_relaxed))
        return;
    const int64_t bytes = sign * static_cast<int64_t>(malloc_usable_size(block));
    const int64_t now = held.fetch_add(bytes) + bytes;
    int64_t high = peak.load();
    // Raises peak only while now is higher, as a failed exchange reloads high.
    while (now > high && !peak.compare_exchange_weak(high, now)) {
    }
}

// Checks run in order. Unarmed or under atLeast passes, and so does the wrong thread. At least
// largeFail is refused without spending letThrough. Otherwise letThrough is spent first, then
// givenBack: 4096 bytes given back let 1000 and 3000 bytes through, but refuse a further 200.
bool refuse(size_t bytes)
{
    ++madeHere;
    if (!armed.load(std::memory_order_acquire) || bytes < smallest.load(std::memory_order_relaxed))
        return false;
    if ((std::this_thread::get_id() == asker.load(std::memory_order_relaxed)) == elsewhere.load())
        return false;
    if (bytes >= largest.load(std::memory_order_relaxed)) {
        refused.fetch_add(1);
        return true;
    }
    if (letThrough.fetch_sub(1) > 0)
        return false;
    for (int64_t left = givenBack.load(); left >= int64_t(bytes);)
        if (givenBack.compare_exchange_weak(left, left - int64_t(bytes)))
            return false;
    refused.fetch_add(1);
    return true;
}

// As operator new does when malloc fails: the handler, when there is one,
// may free memory and return for another try, or raise.
bool handlerFreedMemory(bool raise)
{
    const std::new_handler handler = std::get_new_handler();
    // Without a handler, the raising form throws bad_alloc and the nothrow form returns false, so
    // allocate gives null.
    if (!handler) {
        if (raise)
            throw std::bad_alloc();
        return false;
    }
    // Marks frees made by the handler so that release credits them to givenBack.
    inHandler = true;
    try {
        handler();
    } catch (const std::bad_alloc&) {
        inHandler = false;
        if (raise)
            throw;
        return false;
    }
    inHandler = false;
    return true;
}

void* allocate(size_t bytes, size_t alignment, bool raise)
{
    void* block = nullptr;
    for (;;) {
        if (!refuse(bytes)) {
            // A zero-byte request becomes 1 so that malloc returns a real block. aligned_alloc
            // gets the size rounded up to a multiple of the alignment: 100 bytes at 64 become 128.
            bytes = bytes == 0 ? 1 : bytes;
            block = alignment <= alignof(std::max_align_t)
                ? std::malloc(bytes)
                : std::aligned_alloc(alignment, (bytes + alignment - 1) / alignment * alignment);
        }
        // Each time the handler returns, the request goes through refuse again.
        if (block || !handlerFreedMemory(raise))
            break;
    }
    if (!block && raise)
        throw std::bad_alloc();
    noteHeld(block, 1);
    return block;
}

void release(void* block)
{
    // Only frees on a thread running the handler while armed are credited.
    if (block && inHandler && armed.load(std::memory_order_acquire))
        givenBack.fetch_add(int64_t(malloc_usable_size(block)));
    noteHeld(block, -1);
    std::free(block);
}

}  // namespace

void failAllocations(const AllocationFault& fault)
{
    letThrough = int64_t(fault.after);
    smallest = fault.atLeast;
    largest = fault.largeFail;
    elsewhere = fault.otherThreads;
    asker = std::this_thread::get_id();
    // Both reset, so refusedAllocations and the credit count from this call.
    refused = 0;
    givenBack = 0;
    armed.store(true, std::memory_order_release);
}

void stopFailingAllocations() { armed.store(false, std::memory_order_release); }

uint64_t refusedAllocations() { return refused.load(); }

uint64_t allocationsHere() { return madeHere; }

// Resets held and peak and measures only while run executes, switching measuring off even when run
// throws.
int64_t peakHeldBytes(const std::function<void()>& run)
{
    held = 0;
    peak = 0;
    measuring = true;
    try {
        run();
    } catch (...) {
        measuring = false;
        throw;
    }
    measuring = false;
    return peak;
}

}  // namespace qm::test

using qm::test::allocate;
using qm::test::release;

// The C library's realloc, in the programs linked with --wrap=realloc: an
// allocator of its own (a parser's stack) that grows its block there is
// refused as operator new is, with the null a machine short of memory
// gives. Weak, so that a program linked without the option needs none.
extern "C" void* __real_realloc(void* block, size_t bytes) __attribute__((weak));
extern "C" void* __wrap_realloc(void* block, size_t bytes)
{
    // A request for zero bytes is never refused.
    if (bytes != 0 && qm::test::refuse(bytes))
        return nullptr;
    return __real_realloc(block, bytes);
}

// Forms without an alignment pass 0, which takes the malloc path.
void* operator new(size_t bytes) { return allocate(bytes, 0, true); }
void* operator new[](size_t bytes) { return allocate(bytes, 0, true); }
void* operator new(size_t bytes, std::align_val_t a) { return allocate(bytes, size_t(a), true); }
void* operator new[](size_t bytes, std::align_val_t a) { return allocate(bytes, size_t(a), true); }
void* operator new(size_t bytes, const std::nothrow_t&) noexcept { return allocate(bytes, 0, false); }
void* operator new[](size_t bytes, const std::nothrow_t&) noexcept { return allocate(bytes, 0, false); }
void* operator new(size_t bytes, std::align_val_t a, const std::nothrow_t&) noexcept
{
    return allocate(bytes, size_t(a), false);
}
void* operator new[](size_t bytes, std::align_val_t a, const std::nothrow_t&) noexcept
{
    return allocate(bytes, size_t(a), false);
}
// Every delete form ends in release, which ignores size and alignment because free also takes
// aligned_alloc blocks.
void operator delete(void* p) noexcept { release(p); }
void operator delete[](void* p) noexcept { release(p); }
void operator delete(void* p, size_t) noexcept { release(p); }
void operator delete[](void* p, size_t) noexcept { release(p); }
void operator delete(void* p, std::align_val_t) noexcept { release(p); }
void operator delete[](void* p, std::align_val_t) noexcept { release(p); }
void operator delete(void* p, size_t, std::align_val_t) noexcept { release(p); }
void operator delete[](void* p, size_t, std::align_val_t) noexcept { release(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { release(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { release(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { release(p); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { release(p); }
