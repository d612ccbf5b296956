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
// taking any). Undoing takes little memory and runs while the failure
// unwinds, on the memory held aside for it (core/memory_reserve.h): while
// that cannot be held, no edit is begun (std::bad_alloc, before any change).
//
// An edit made inside another (a moved start inside a transaction's update)
// is part of the outer one: its changes go back when the outer edit fails.
#include "core/stable_list.h"
#include "model/store.h"

#include <cstddef>
#include <exception>
#include <functional>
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
        list.reserve(list.size() + 1 > list.capacity() ? 2 * list.size() + 1 : list.capacity());
        undoLast(list);
    }
    template <class Record>
    void added(StableList<Record>& list)
    {
        undoLast(list);
    }

private:
    template <class List>
    auto& keepIn(List& list, std::size_t i)
    {
        // Reached through the mutable list now, so that a save's copy of the
        // record is taken before the change rather than while undoing it.
        auto& record = list[i];
        undoWith([&list, i, before = record]() mutable { list[i] = std::move(before); });
        return record;
    }
    template <class List>
    void undoLast(List& list)
    {
        const std::size_t size = list.size();
        undoWith([&list, size] {
            if (list.size() > size)
                list.erase(list.begin() + std::ptrdiff_t(size), list.end());
        });
    }
    void undoWith(std::function<void()> undo);

    WholeEdit* m_outer;
    LocalStore& m_store;
    OpList m_journal;
    int64_t m_nextLocal;
    int32_t m_nextSeq;
    int m_exceptions;
    std::vector<std::function<void()>> m_undo;
};

}  // namespace qm
