#pragma once
// Memory held aside for the moment an allocation fails. The first failure
// gives it back before std::bad_alloc is raised, so that what runs while the
// failure unwinds has memory to take: an edit's undoing (model/whole_edit.h)
// puts records back by copy. Once given back it is held again at the next
// safe point (a frame's start, an edit's), when memory has come back; an
// edit is not begun while it cannot be. Nothing that frees may count on it:
// documents are freed taking no memory at all (Json, core/json.h).
//
// The handler is operator new's (std::set_new_handler): allocations through
// malloc or an allocator of their own do not give the reserve back.
#include <cstddef>

namespace qm {

// How much is held aside: more than the largest of what code unwinding from
// a failure takes (an edit putting its records back).
inline constexpr std::size_t kMemoryReserveBytes = std::size_t(1) << 20;

// Holds the reserve again when it was given back, making the handler the
// program's the first time; nothing is taken while it is held, so it is
// called at every safe point. Gives whether the reserve is held. Never raises:
// when memory is still short the reserve waits for the next call.
bool holdMemoryAside() noexcept;
// Whether the reserve is held now (a failure since the last holdMemoryAside
// gave it back).
bool memoryHeldAside() noexcept;

}  // namespace qm
