#pragma once
// Memory held aside for the moment an allocation fails. The first failure
// gives it back before std::bad_alloc is raised, so that what runs while the
// failure unwinds and where it is caught has memory to take: the message
// that says memory ran out, the toast that shows it. An edit's undoing takes
// none (model/whole_edit.h: the room of its put-backs is taken before the
// change). Once given back it is held again at the next safe point (a
// frame's start, an edit's), when memory has come back; an edit is not begun
// while it cannot be. Nothing that frees or puts back may count on it:
// documents are freed taking no memory at all, and grow in room taken before
// they change (Json, core/json.h).
//
// The handler is operator new's (std::set_new_handler): allocations through
// malloc or an allocator of their own do not give the reserve back.
#include <cstddef>

namespace qm {

// How much is held aside: more than the largest of what code unwinding from
// a failure and catching it takes (a message, its toast, a line of the log).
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
