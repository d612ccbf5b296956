#pragma once
// Starting a thread on demand. A thread that cannot start (pthread_create
// answering EAGAIN: no room left for its stack under a limit on the address
// space, or no thread left to the user) is memory that ran out, and is
// raised as such: whatever a caller does when memory runs out (a reply that
// waits, a save that fails, a frame dropped) it then does for a thread too,
// where a std::system_error would reach no handler before the program's end.
#include <new>
#include <system_error>
#include <thread>
#include <utility>

namespace qm {

// std::thread(f, args...), raising std::bad_alloc where the thread cannot
// start for want of room; any other failure as std::thread raises it.
template <typename F, typename... Args>
std::thread startThread(F&& f, Args&&... args)
{
    try {
        return std::thread(std::forward<F>(f), std::forward<Args>(args)...);
    } catch (const std::system_error& e) {
        if (e.code() != std::errc::resource_unavailable_try_again)
            throw;
    }
    throw std::bad_alloc();
}

}  // namespace qm
