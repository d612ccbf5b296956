#pragma once
// The records the pages, dialogs and services keep between frames. The shell
// carries them without knowing their types, so a new page declares nothing
// in it: the owner's accessor makes its record on first use (ownState) and
// finds it again by the slot its type was given the first time any record
// of that type was asked for. A record not made yet reads as none
// (findOwnState), which is how a frame skips what was never opened.
#include <cstddef>
#include <memory>

#include "app/app_state.h"

namespace qm {

// A slot number no other type has; numbered from 0 in the order asked.
size_t newOwnStateSlot();

template <class T>
size_t ownStateSlot()
{
    static const size_t slot = newOwnStateSlot();
    return slot;
}

template <class T>
T* findOwnState(const AppState& state)
{
    const size_t slot = ownStateSlot<T>();
    return slot < state.ownStates.size() ? static_cast<T*>(state.ownStates[slot].get()) : nullptr;
}

template <class T>
T& ownState(AppState& state)
{
    if (T* found = findOwnState<T>(state))
        return *found;
    const size_t slot = ownStateSlot<T>();
    if (state.ownStates.size() <= slot)
        state.ownStates.resize(slot + 1);
    auto made = std::make_shared<T>();
    T& record = *made;
    state.ownStates[slot] = std::move(made);
    return record;
}

// Drops the record; the next ownState makes a fresh one.
template <class T>
void dropOwnState(AppState& state)
{
    const size_t slot = ownStateSlot<T>();
    if (slot < state.ownStates.size())
        state.ownStates[slot].reset();
}

}  // namespace qm
