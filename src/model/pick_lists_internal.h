#pragma once
// How many times the pick lists were made since the program started, for
// tests that check a frame reuses them.
#include <cstdint>

namespace qm {

int64_t pickListMakings();

}  // namespace qm
