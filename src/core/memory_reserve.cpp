#include "core/memory_reserve.h"

#include <atomic>
#include <new>

namespace qm {

namespace {

std::atomic<void*> reserve{nullptr};

// Raises in every case, the reserve given back or not: the step that asked
// for memory still fails, as without a handler, and only what unwinds from
// it lives on the reserve. Retrying instead would spend it on that step and
// leave the next failure's unwinding without it.
[[noreturn]] void giveReserveBack()
{
    if (void* held = reserve.exchange(nullptr))
        ::operator delete(held);
    throw std::bad_alloc();
}

}  // namespace

bool holdMemoryAside() noexcept
{
    if (reserve.load(std::memory_order_relaxed))
        return true;
    // Set on every renewal rather than once: the handler is the process's,
    // and whatever cleared it since cannot leave the reserve unused.
    std::set_new_handler(giveReserveBack);
    void* fresh = ::operator new(kMemoryReserveBytes, std::nothrow);
    if (!fresh)
        return false;
    void* expected = nullptr;
    if (!reserve.compare_exchange_strong(expected, fresh))
        ::operator delete(fresh);
    return true;
}

bool memoryHeldAside() noexcept { return reserve.load(std::memory_order_relaxed) != nullptr; }

}  // namespace qm
