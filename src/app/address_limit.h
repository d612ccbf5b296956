#pragma once
// A start under a limit on the process's address space (RLIMIT_AS, what
// `ulimit -v` and `prlimit --as` set). The program's own allocations fail as
// std::bad_alloc and end a start with the one line that says so; the
// software GL driver's do not: its shader compiler and its threads crash or
// abort where an allocation fails. A limit too small for a whole start is
// therefore refused before the window and the GL context are made, whatever
// back end is chosen.
//
// What a start needs grows with the CPUs the process may use: the driver
// starts a drawing thread per CPU, each with a stack, and the C library
// would give each thread an arena of its own that holds 64 MiB of address
// space, up to eight arenas per CPU. Under a limit the arenas are capped, so
// that the need grows by the stacks alone.
//
// A budget read beside the first frames takes its share as well, which grows
// with its files: its need is counted from their sizes before the read
// begins, and one that does not fit is refused for memory, with the box that
// says so, before its read could take the room the driver's frames need.
#include <cstdint>
#include <string>

namespace qm {

// What the need is worked out from.
struct StartRoom {
    int cpus = 1;                      // the CPUs the process may run on
    int drawingThreads = -1;           // LP_NUM_THREADS as set; -1 when unset
    uint64_t stackBytes = 8ull << 20;  // a new thread's stack
};

// The CPUs, the driver's threads asked for and the stack size of this process.
StartRoom currentStartRoom();

// The address space a start needs (with a margin), the C library's arenas
// capped as fitStartToAddressLimit caps them.
uint64_t startNeedBytes(const StartRoom& room);

// The address space a budget takes beside a start, from its read on (the
// text of its files while they are read, its records, the figures of its
// first frames), worked out from the sizes of its two files.
uint64_t budgetNeedBytes(uint64_t dataBytes, uint64_t journalBytes);

// Under a limit, whether the budget in the folder fits in it beside a
// start, asked before either of its files is read; true without a limit.
// The driver's allocations cannot be taken back once it has failed one, so
// a budget that would take the driver's room is refused for memory before
// its read begins, rather than left to run out beside the first frames.
bool budgetFitsAddressLimit(const std::string& folder);

// The soft RLIMIT_AS of this process; 0 when there is none.
uint64_t addressSpaceLimit();

// Before any thread starts and before the window: without a limit, nothing.
// Under one, caps the C library's arenas and says whether the limit leaves
// room for a start.
bool fitStartToAddressLimit();

}  // namespace qm
