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
    // Undoing runs on the reserve: without it a failure part-way would leave
    // the edit half made, so none is begun (said as memory that ran out).
    if (!m_outer && !holdMemoryAside())
        throw std::bad_alloc();
    if (!m_outer)
        edited = this;
}

void WholeEdit::undoWith(std::function<void()> undo)
{
    WholeEdit& whole = m_outer ? *m_outer : *this;
    whole.m_undo.reserve(whole.m_undo.size() + 1);
    whole.m_undo.push_back(std::move(undo));
}

WholeEdit::~WholeEdit()
{
    if (m_outer)
        return;
    edited = nullptr;
    if (std::uncaught_exceptions() <= m_exceptions)
        return;
    for (auto undo = m_undo.rbegin(); undo != m_undo.rend(); ++undo) {
        try {
            (*undo)();
        } catch (...) {
            // Nothing is left to undo it with; the others still go back.
        }
    }
    m_store.journal = std::move(m_journal);
    m_store.next_local = m_nextLocal;
    m_store.next_seq = m_nextSeq;
    // The count moves on unnoted, so the figures are made anew rather than
    // updated from the notes of the changes undone.
    markDirty(m_store);
}

}  // namespace qm
