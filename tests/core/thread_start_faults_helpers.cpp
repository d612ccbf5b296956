#include "core/thread_start_faults.h"

#include <dlfcn.h>
#include <pthread.h>

#include <atomic>
#include <cerrno>

namespace qm::test {

namespace {

std::atomic<bool> armed{false};
std::atomic<int64_t> letThrough{0};
std::atomic<uint64_t> refused{0};
std::atomic<uint64_t> asked{0};

bool refuse()
{
    asked.fetch_add(1);
    if (!armed.load(std::memory_order_acquire) || letThrough.fetch_sub(1) > 0)
        return false;
    refused.fetch_add(1);
    return true;
}

}  // namespace

void failThreadStarts(size_t after)
{
    letThrough = int64_t(after);
    refused = 0;
    armed.store(true, std::memory_order_release);
}

void stopFailingThreadStarts() { armed.store(false, std::memory_order_release); }

uint64_t refusedThreadStarts() { return refused.load(); }

uint64_t threadStartsAsked() { return asked.load(); }

}  // namespace qm::test

// Defined in the program itself, so that it comes before the sanitizer's
// and the C library's, which the shared libraries' calls would reach
// otherwise.
extern "C" int pthread_create(pthread_t* thread, const pthread_attr_t* attributes, void* (*run)(void*), void* arg)
{
    using Create = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);
    static const Create next = reinterpret_cast<Create>(dlsym(RTLD_NEXT, "pthread_create"));
    if (qm::test::refuse())
        return EAGAIN;
    return next(thread, attributes, run, arg);
}
