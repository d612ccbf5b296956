#pragma once
// Threads that cannot start on demand, as under a limit on the address space
// that leaves no room for another stack: the test programs that link
// tests/core/thread_start_faults_helpers.cpp take every pthread_create
// through it (std::thread, std::jthread and std::async all end there), and a
// refused one answers EAGAIN, as the C library does then. Those let through
// go on to the next pthread_create in the search order: the sanitizer's,
// which sees every thread that starts, then the C library's.
#include <cstddef>
#include <cstdint>

namespace qm::test {

// Thread starts let through first, in the whole process; every one after
// them is refused until stopFailingThreadStarts.
void failThreadStarts(size_t after);
void stopFailingThreadStarts();
// The starts refused since failThreadStarts, and those asked for in all.
uint64_t refusedThreadStarts();
uint64_t threadStartsAsked();

}  // namespace qm::test
