#include "model/whole_edit.h"

#include "core/memory_reserve.h"

#include <new>

namespace qm {

namespace {

// The outermost edit under way on this thread.
thread_local WholeEdit* edited = nullptr;

}  // namespace

WholeEdit::WholeEdit(LocalStore& store)
    : m_outer(edited)
    , m_store(store)
    , m_journal(m_outer ? OpList() : store.journal)
    , m_nextLocal(store.next_local)
    , m_nextSeq(store.next_seq)
    , m_exceptions(std::uncaught_exceptions())
{
    // The put-backs take no memory, but what else the edit leaves while a
    // failure unwinds (its own texts and lists) lives on the reserve: in a
    // shortage that lasts none is begun (said as memory that ran out).
    if (!m_outer && !holdMemoryAside())
        throw std::bad_alloc();
    if (!m_outer)
        edited = this;
}

namespace {

// The first block's room: a few records' put-backs, as most edits name.
constexpr std::size_t kFirstBlock = 4096;

constexpr std::size_t aligned(std::size_t bytes, std::size_t to) { return (bytes + to - 1) / to * to; }

}  // namespace

void* WholeEdit::room(std::size_t bytes)
{
    constexpr std::size_t header = aligned(sizeof(Block), kAlign);
    bytes = aligned(bytes, kAlign);
    if (m_block && m_block->size - m_block->used >= bytes)
        return reinterpret_cast<char*>(m_block) + header + m_block->used;
    // Each block twice the last: the log grows with few blocks, and no
    // put-back ever moves.
    std::size_t size = m_block ? 2 * m_block->size : kFirstBlock;
    while (size < bytes)
        size *= 2;
    auto* block = static_cast<Block*>(::operator new(header + size));
    *block = {m_block, size, 0};
    m_block = block;
    return reinterpret_cast<char*>(block) + header;
}

void WholeEdit::logged(PutBack* putBack, std::size_t bytes) noexcept
{
    m_block->used += aligned(bytes, kAlign);
    putBack->before = m_last;
    m_last = putBack;
}

WholeEdit::~WholeEdit()
{
    if (m_outer)
        return;
    edited = nullptr;
    const bool failed = std::uncaught_exceptions() > m_exceptions;
    // Last named, first put back; neither this nor freeing the blocks takes
    // memory.
    for (PutBack* putBack = m_last; putBack;) {
        PutBack* before = putBack->before;
        putBack->run(putBack, failed);
        putBack = before;
    }
    for (Block* block = m_block; block;) {
        Block* before = block->before;
        ::operator delete(block);
        block = before;
    }
    if (!failed)
        return;
    m_store.journal = std::move(m_journal);
    m_store.next_local = m_nextLocal;
    m_store.next_seq = m_nextSeq;
    // The count moves on unnoted, so the figures are made anew rather than
    // updated from the notes of the changes undone.
    markDirty(m_store);
}

}  // namespace qm
