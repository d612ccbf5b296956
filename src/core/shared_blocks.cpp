#include "core/shared_blocks.h"

#include "core/large_allocator.h"

#include <atomic>
#include <cstdint>
#include <utility>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define QM_POISON(p, n) ASAN_POISON_MEMORY_REGION(p, n)
#define QM_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION(p, n)
#else
#define QM_POISON(p, n) ((void)(p), (void)(n))
#define QM_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

namespace qm {

// A block starts on its own size's boundary, so that an object's address
// gives its block; this header comes first.
struct SharedBlocks::Block {
    // Objects still held, and one for the run while it takes from the block.
    std::atomic<std::size_t> held{1};
};

namespace {

constexpr std::size_t kBlockBytes = kLargeBlockBytes;
// Room for the header, rounded up so that what follows it is aligned for
// anything.
constexpr std::size_t kHeaderBytes = alignof(std::max_align_t);
static_assert(SharedBlocks::kLargest <= kBlockBytes - kHeaderBytes, "an object must fit a block");

}  // namespace

void* SharedBlocks::take(std::size_t bytes, std::size_t alignment)
{
    static_assert(sizeof(Block) <= kHeaderBytes, "the header must fit its room");
    std::size_t at = (m_used + alignment - 1) / alignment * alignment;
    if (!m_block || at + bytes > kBlockBytes) {
        void* memory = allocateLargeBlock(kBlockBytes, kBlockBytes);
        // A whole block is about to be filled: its pages are readied in one
        // call rather than faulted in one by one.
        readyFreshPages(memory, kBlockBytes);
        Block* fresh = new (memory) Block;
        QM_POISON(static_cast<char*>(memory) + kHeaderBytes, kBlockBytes - kHeaderBytes);
        if (m_block)
            give(m_block, 0);
        m_block = fresh;
        at = kHeaderBytes;
    }
    char* object = reinterpret_cast<char*>(m_block) + at;
    QM_UNPOISON(object, bytes);
    m_block->held.fetch_add(1, std::memory_order_relaxed);
    m_used = at + bytes;
    return object;
}

void SharedBlocks::give(void* object, std::size_t bytes) noexcept
{
    auto* block = reinterpret_cast<Block*>(reinterpret_cast<std::uintptr_t>(object) / kBlockBytes * kBlockBytes);
    if (object != block)
        QM_POISON(object, bytes);
    // The last one out sees every write the others made to the block.
    if (block->held.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        block->~Block();
        QM_UNPOISON(block, kBlockBytes);
        releaseLargeBlock(block, kBlockBytes, kBlockBytes);
    }
}

SharedBlocks::~SharedBlocks()
{
    if (m_block)
        give(m_block, 0);
}

SharedBlocks::SharedBlocks(SharedBlocks&& other) noexcept
    : m_block(std::exchange(other.m_block, nullptr))
    , m_used(std::exchange(other.m_used, 0))
{
}

SharedBlocks& SharedBlocks::operator=(SharedBlocks&& other) noexcept
{
    if (this != &other) {
        if (m_block)
            give(m_block, 0);
        m_block = std::exchange(other.m_block, nullptr);
        m_used = std::exchange(other.m_used, 0);
    }
    return *this;
}

}  // namespace qm
