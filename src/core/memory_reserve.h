#pragma once
// Memory held aside for the moment an allocation fails. The first failure
// gives it back before std::bad_alloc is raised, so that what runs while the
// failure unwinds has memory to take: a destructor that allocates (a JSON
// document's gathers a list's children in a list of its own) would otherwise
// end the program. Once given back it is held again at the next safe point
// (a frame's start), when memory has come back.
//
// The handler is operator new's (std::set_new_handler): allocations through
// malloc or an allocator of their own do not give the reserve back.
#include <cstddef>

namespace qm {

// How much is held aside: more than the largest of what an unwinding edit,
// reply or file reader frees its documents with. A document larger than it
// is dismantled first (dismantleJson, core/json.h).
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
