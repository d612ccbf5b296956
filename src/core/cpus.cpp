#include "core/cpus.h"

#include <algorithm>
#include <system_error>
#include <thread>

#if defined(__linux__)
#include <sched.h>
#endif

namespace qm {

bool severalCpus()
{
#if defined(__linux__)
    cpu_set_t set;
    CPU_ZERO(&set);
    return sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 1;
#else
    return std::thread::hardware_concurrency() > 1;
#endif
}

std::exception_ptr runSideBySide(const std::vector<std::function<void()>>& tasks)
{
    std::vector<std::exception_ptr> failures(tasks.size());
    auto runOne = [&](size_t i) {
        try {
            tasks[i]();
            return true;
        } catch (...) {
            failures[i] = std::current_exception();
            return false;
        }
    };
    {
        // Each joins as it goes, so no task outlives what it was given,
        // whatever is raised here.
        std::vector<std::jthread> beside;
        if (tasks.size() > 1 && severalCpus()) {
            beside.reserve(tasks.size() - 1);
            try {
                for (size_t i = 1; i < tasks.size(); ++i)
                    beside.emplace_back(runOne, i);
            } catch (const std::system_error&) {
                // No thread to be had: this one runs the rest after its own.
            }
        }
        for (size_t i = 0; i < tasks.size(); i = std::max(i + 1, beside.size() + 1))
            if (!runOne(i))
                break;
    }
    for (const std::exception_ptr& failure : failures)
        if (failure)
            return failure;
    return nullptr;
}

}  // namespace qm
