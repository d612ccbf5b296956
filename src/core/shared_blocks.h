#pragma once
// Small shared objects made by the hundred thousand in one run (the records
// of a journal's ops as a budget opens or a merge journals its records),
// taken one after another from blocks of a huge page each instead of from
// malloc one at a time. Made one by one, each cost a search of malloc's
// bins and, on fresh memory, a first-touch fault per 4 KB; from a block they
// cost a bump of a pointer, and the block's pages are readied at once.
//
// An object may be freed on any thread, in any order: each block counts the
// objects it still holds and goes with the last of them (and once the run
// has moved past it). A block can therefore outlive most of its objects;
// that suits lists dropped as a whole, such as a journal's ops once the
// service has them.
#include "core/large_allocator.h"

#include <cstddef>
#include <memory>
#include <new>

namespace qm {

class SharedBlocks {
public:
    SharedBlocks() = default;
    ~SharedBlocks();
    SharedBlocks(const SharedBlocks&) = delete;
    SharedBlocks& operator=(const SharedBlocks&) = delete;
    SharedBlocks(SharedBlocks&& other) noexcept;
    SharedBlocks& operator=(SharedBlocks&& other) noexcept;

    // Objects larger than this come from operator new.
    static constexpr std::size_t kLargest = 4096;

    // Whether a run of about this many bytes of objects is worth blocks: a
    // smaller one would leave most of its one block empty for as long as
    // any of its objects lives.
    static bool worthBlocks(std::size_t bytes) { return bytes >= kLargeBlockBytes; }

    void* take(std::size_t bytes, std::size_t alignment);
    // Any thread; the block is found from the object's address.
    static void give(void* object, std::size_t bytes) noexcept;

private:
    struct Block;
    Block* m_block = nullptr;
    std::size_t m_used = 0;
};

// The allocator std::allocate_shared takes. Its copy kept with each object
// only ever frees, which needs no SharedBlocks: the run may end first.
template <class T>
struct BlockAllocator {
    using value_type = T;

    explicit BlockAllocator(SharedBlocks& blocks) noexcept
        : blocks(&blocks)
    {
    }
    template <class U>
    BlockAllocator(const BlockAllocator<U>& other) noexcept
        : blocks(other.blocks)
    {
    }

    T* allocate(std::size_t n)
    {
        if (n > SharedBlocks::kLargest / sizeof(T) || alignof(T) > alignof(std::max_align_t))
            return static_cast<T*>(::operator new(n * sizeof(T), std::align_val_t(alignof(T))));
        return static_cast<T*>(blocks->take(n * sizeof(T), alignof(T)));
    }
    void deallocate(T* p, std::size_t n) noexcept
    {
        if (n > SharedBlocks::kLargest / sizeof(T) || alignof(T) > alignof(std::max_align_t))
            ::operator delete(p, std::align_val_t(alignof(T)));
        else
            SharedBlocks::give(p, n * sizeof(T));
    }

    template <class U>
    bool operator==(const BlockAllocator<U>& other) const noexcept
    {
        return blocks == other.blocks;
    }

    SharedBlocks* blocks;
};

// std::make_shared, the object and its count taken from `blocks`.
template <class T, class... Args>
std::shared_ptr<T> makeSharedIn(SharedBlocks& blocks, Args&&... args)
{
    return std::allocate_shared<T>(BlockAllocator<T>(blocks), std::forward<Args>(args)...);
}

}  // namespace qm
