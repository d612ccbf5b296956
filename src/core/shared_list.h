#pragma once
// A list whose copies share its items: they are kept in chunks of a few
// hundred, each held by a shared pointer, so a copy costs a pointer per
// chunk, not a copy of every item (an item that holds shared pointers of
// its own would otherwise pay an atomic count for each). The first write to
// a chunk another copy still holds copies that chunk alone for the writer.
//
// Copies may be read, and dropped, on other threads while the list they were
// taken from changes on its own thread. Reads are const; a write goes
// through writable(), push_back(), eraseIf() or clear(), so nothing changes
// a shared chunk by accident.
#include "core/large_allocator.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <utility>
#include <vector>

namespace qm {

template <class T>
class SharedList {
    using Chunk = std::vector<T>;

public:
    using value_type = T;
    using size_type = std::size_t;
    // What eraseIf let go of, the erased items with it: dropped where the
    // caller chooses, as freeing many items can take long.
    using Released = std::vector<std::shared_ptr<const Chunk>>;

    // Few enough that a write to a shared chunk copies little, enough that a
    // copy of a long list takes few pointers.
    static constexpr std::size_t kChunk = 512;

    class const_iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = T;
        using difference_type = std::ptrdiff_t;
        using pointer = const T*;
        using reference = const T&;

        const_iterator() = default;
        reference operator*() const { return (*(*m_chunk))[m_at]; }
        pointer operator->() const { return &**this; }
        const_iterator& operator++()
        {
            if (++m_at == (*m_chunk)->size()) {
                ++m_chunk;
                m_at = 0;
            }
            return *this;
        }
        const_iterator operator++(int)
        {
            const_iterator was = *this;
            ++*this;
            return was;
        }
        bool operator==(const const_iterator& other) const = default;

    private:
        friend class SharedList;
        const_iterator(const std::shared_ptr<Chunk>* chunk, std::size_t at)
            : m_chunk(chunk)
            , m_at(at)
        {
        }
        const std::shared_ptr<Chunk>* m_chunk = nullptr;
        std::size_t m_at = 0;
    };
    using iterator = const_iterator;

    SharedList() = default;
    SharedList(std::initializer_list<T> items)
    {
        for (const T& item : items)
            push_back(item);
    }

    std::size_t size() const noexcept { return m_size; }
    bool empty() const noexcept { return m_size == 0; }
    // Chunks are never empty, so the end is the first past the last chunk.
    const_iterator begin() const noexcept { return {m_chunks.data(), 0}; }
    const_iterator end() const noexcept { return {m_chunks.data() + m_chunks.size(), 0}; }

    const T& operator[](std::size_t i) const
    {
        const auto [chunk, at] = locate(i);
        return (*m_chunks[chunk])[at];
    }
    const T& front() const { return m_chunks.front()->front(); }
    const T& back() const { return m_chunks.back()->back(); }

    // The item to change in place; its chunk is copied first when a copy of
    // the list still holds it.
    T& writable(std::size_t i)
    {
        const auto [chunk, at] = locate(i);
        return own(chunk)[at];
    }

    void push_back(T item)
    {
        if (m_chunks.empty() || m_chunks.back()->size() >= kChunk) {
            auto fresh = std::make_shared<Chunk>();
            fresh->reserve(kChunk);
            // Its pages are readied in one call rather than faulted in one
            // by one as its items come: a journal read at an opening or
            // made by a merge fills hundreds of chunks on end.
            readyFreshPages(fresh->data(), kChunk * sizeof(T));
            m_chunks.push_back(std::move(fresh));
            m_ends.push_back(m_size);
        }
        own(m_chunks.size() - 1).push_back(std::move(item));
        ++m_size;
        ++m_ends.back();
    }

    void clear() noexcept
    {
        m_chunks.clear();
        m_ends.clear();
        m_size = 0;
    }

    // Removes the items `drop` is true of (asked of each more than once),
    // keeping the others in order. The chunks that held removed items are
    // handed back rather than freed here. Whole or not at all: what takes
    // memory is made first, so that memory running out leaves the list as
    // it was (and frees nothing of it, which could need memory itself).
    template <class Drop>
    Released eraseIf(Drop&& drop)
    {
        const std::size_t n = m_chunks.size();
        Released released;
        released.reserve(n);
        std::vector<std::shared_ptr<Chunk>> kept;
        kept.reserve(n);
        // Each chunk's remainder where it loses items, made and filled here
        // but for the items a chunk no copy holds, which are moved below.
        std::vector<std::shared_ptr<Chunk>> rests(n);
        std::vector<bool> moved(n);
        for (std::size_t i = 0; i < n; ++i) {
            const Chunk& items = *m_chunks[i];
            const auto left =
                std::size_t(std::count_if(items.begin(), items.end(), [&](const T& item) { return !drop(item); }));
            if (left == items.size())
                continue;
            rests[i] = std::make_shared<Chunk>();
            rests[i]->reserve(left);
            moved[i] = isMine(m_chunks[i]);
            if (!moved[i])
                for (const T& item : items)
                    if (!drop(item))
                        rests[i]->push_back(item);
        }
        // From here on nothing takes memory.
        for (std::size_t i = 0; i < n; ++i) {
            std::shared_ptr<Chunk>& chunk = m_chunks[i];
            if (!rests[i]) {
                kept.push_back(std::move(chunk));
                continue;
            }
            if (moved[i])
                for (T& item : *chunk)
                    if (!drop(std::as_const(item)))
                        rests[i]->push_back(std::move(item));
            released.push_back(std::move(chunk));
            if (!rests[i]->empty())
                kept.push_back(std::move(rests[i]));
        }
        m_chunks = std::move(kept);
        m_ends.clear();
        m_size = 0;
        for (const std::shared_ptr<Chunk>& chunk : m_chunks)
            m_ends.push_back(m_size += chunk->size());
        return released;
    }

private:
    static bool isMine(const std::shared_ptr<Chunk>& chunk)
    {
        if (chunk.use_count() != 1)
            return false;
        // The last other holder let go with a release; what it read is
        // ordered before what is written here.
        std::atomic_thread_fence(std::memory_order_acquire);
        return true;
    }

    Chunk& own(std::size_t chunk)
    {
        std::shared_ptr<Chunk>& held = m_chunks[chunk];
        if (!isMine(held)) {
            auto copy = std::make_shared<Chunk>();
            copy->reserve(std::max(kChunk, held->size()));
            copy->assign(held->begin(), held->end());
            held = std::move(copy);
        }
        return *held;
    }

    // The chunk holding item i and its place there.
    std::pair<std::size_t, std::size_t> locate(std::size_t i) const
    {
        const std::size_t chunk = std::size_t(std::upper_bound(m_ends.begin(), m_ends.end(), i) - m_ends.begin());
        return {chunk, i - (chunk == 0 ? 0 : m_ends[chunk - 1])};
    }

    std::vector<std::shared_ptr<Chunk>> m_chunks;  // none empty
    std::vector<std::size_t> m_ends;               // the items in chunks up to and including each
    std::size_t m_size = 0;
};

}  // namespace qm
