#pragma once
// An edit the user asks for is made whole or not at all: memory may run out
// at any of its steps (a record's op document, the journal's next chunk, a
// list growing), and a budget changed without its op is never sent, while an
// op without its change sends what the budget does not hold. A WholeEdit
// puts the store back as it was when the edit's scope is left by an
// exception.
//
// The journal and the store's counters it keeps by itself. A change of a
// record is the edit's to name, before it makes it: keep() for a record
// about to change, added() for one about to be added. Records are removed
// last, once everything that takes memory is done (the lists remove without
// taking any). Undoing takes no memory at all: the room of each put-back, and
// of what it does, is taken when it is named, before the change, so it runs
// while the failure unwinds even once the memory held aside for that
// (core/memory_reserve.h) is spent. The put-backs live in blocks that double
// in size, and the records added to a list go back with one put-back, so an
// edit over many records costs the same for each. While that reserve cannot
// be held again, no edit is begun (std::bad_alloc, before any change).
//
// An edit made inside another (a moved start inside a transaction's update)
// is part of the outer one: its changes go back when the outer edit fails.
#include "core/stable_list.h"
#include "model/store.h"

#include <cstddef>
#include <exception>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

namespace qm {

class WholeEdit {
public:
    explicit WholeEdit(LocalStore& store);
    ~WholeEdit();
    WholeEdit(const WholeEdit&) = delete;
    WholeEdit& operator=(const WholeEdit&) = delete;

    // The record at i, about to change: given back as it is now if the edit
    // fails.
    template <class Record, class Alloc>
    Record& keep(std::vector<Record, Alloc>& list, std::size_t i)
    {
        return keepIn(list, i);
    }
    template <class Record>
    Record& keep(StableList<Record>& list, std::size_t i)
    {
        return keepIn(list, i);
    }
    // A record held on its own (the user's preferences), about to change.
    template <class Record>
    Record& keepOne(Record& record)
    {
        undoWith([&record, before = record]() mutable { record = std::move(before); });
        return record;
    }
    // A record about to be added last to the list: taken off if the edit
    // fails. Readies the room for it first, so the add itself cannot fail.
    template <class Record, class Alloc>
    void added(std::vector<Record, Alloc>& list)
    {
        takeBackFrom(list);
        list.reserve(list.size() + 1 > list.capacity() ? 2 * list.size() + 1 : list.capacity());
    }
    template <class Record>
    void added(StableList<Record>& list)
    {
        // Taking the edit's records off gives their slots back to the list,
        // which keeps room for them.
        list.readyToRemove(list.size() + 1 - takeBackFrom(list));
    }

private:
    // A put-back in the log: the last one named links to the one before it.
    // run puts it back when asked, and destroys it.
    struct PutBack {
        PutBack* before = nullptr;
        void (*run)(PutBack* self, bool putBack) noexcept = nullptr;
    };
    template <class Undo>
    struct Held : PutBack {
        explicit Held(Undo&& u)
            : undo(std::move(u))
        {
        }
        Undo undo;
    };
    template <class Undo>
    static void runHeld(PutBack* self, bool putBack) noexcept
    {
        auto* held = static_cast<Held<Undo>*>(self);
        if (putBack) {
            try {
                held->undo();
            } catch (...) {
                // Nothing is left to undo it with; the others still go back.
            }
        }
        held->~Held<Undo>();
    }

    template <class List>
    auto& keepIn(List& list, std::size_t i)
    {
        // Reached through the mutable list now, so that a save's copy of the
        // record is taken before the change rather than while undoing it.
        auto& record = list[i];
        undoWith([&list, i, before = record]() mutable { list[i] = std::move(before); });
        return record;
    }
    // The list's length before the edit first added to it. That first add
    // names the one put-back that takes off every record the edit added;
    // later ones only find it.
    template <class List>
    std::size_t takeBackFrom(List& list)
    {
        WholeEdit& whole = outermost();
        for (const Grown& grown : whole.m_grown)
            if (grown.list == &list)
                return grown.from;
        const std::size_t size = list.size();
        whole.m_grown.reserve(whole.m_grown.size() + 1);
        undoWith([&list, size] {
            if (list.size() > size)
                list.erase(list.begin() + std::ptrdiff_t(size), list.end());
        });
        whole.m_grown.push_back({&list, size});
        return size;
    }
    template <class Undo>
    void undoWith(Undo&& undo)
    {
        using Stored = std::decay_t<Undo>;
        static_assert(alignof(Held<Stored>) <= kAlign, "a put-back aligned beyond the log's blocks");
        static_assert(std::is_nothrow_move_constructible_v<Stored>, "a put-back that may fail to move");
        WholeEdit& whole = outermost();
        void* at = whole.room(sizeof(Held<Stored>));
        auto* held = ::new (at) Held<Stored>(std::forward<Undo>(undo));
        held->run = &runHeld<Stored>;
        whole.logged(held, sizeof(Held<Stored>));
    }
    WholeEdit& outermost() { return m_outer ? *m_outer : *this; }
    // Room for a put-back of that size at the log's end; logged then takes it.
    void* room(std::size_t bytes);
    void logged(PutBack* putBack, std::size_t bytes) noexcept;

    static constexpr std::size_t kAlign = alignof(std::max_align_t);
    struct Block {
        Block* before;
        std::size_t size;  // bytes for put-backs after the header
        std::size_t used;
    };
    struct Grown {
        const void* list;
        std::size_t from;
    };

    WholeEdit* m_outer;
    LocalStore& m_store;
    OpList m_journal;
    int64_t m_nextLocal;
    int32_t m_nextSeq;
    int m_exceptions;
    PutBack* m_last = nullptr;  // the log's last put-back
    Block* m_block = nullptr;   // the log's last block
    std::vector<Grown> m_grown;
};

}  // namespace qm
