#include "core/cpus.h"

#if defined(__linux__)
#include <sched.h>
#else
#include <thread>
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

}  // namespace qm
