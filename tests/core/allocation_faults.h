#pragma once
// Allocations that fail on demand, as on a machine out of memory: the test
// programs that link tests/core/allocation_faults_helpers.cpp take every
// operator new through it, and those also linked with --wrap=realloc (the
// app and pages programs) the C library's realloc.
//
// A refused allocation calls the new handler as operator new does when
// malloc fails (std::set_new_handler): the handler may free memory and
// return for another try, or raise. What the handler frees while
// allocations fail is given back, as a real heap would reuse it: later
// allocations take those bytes, in all, before they are refused again. What
// anything else frees is not, which keeps the model harsher than a machine.
#include <cstddef>
#include <cstdint>

namespace qm::test {

struct AllocationFault {
    // Allocations let through first; every one after them fails until
    // stopFailingAllocations.
    size_t after = 0;
    // Only allocations of at least this many bytes count and fail.
    size_t atLeast = 0;
    // Allocations of at least this many bytes fail from the start, uncounted:
    // memory too short for a large block (the memory reserve's) for good.
    size_t largeFail = SIZE_MAX;
    // Only on threads other than the one that asked (a worker's), else only
    // on that one.
    bool otherThreads = false;
};

void failAllocations(const AllocationFault& fault);
void stopFailingAllocations();
// The allocations refused since failAllocations.
uint64_t refusedAllocations();
// The allocations the calling thread made so far.
uint64_t allocationsHere();

}  // namespace qm::test
