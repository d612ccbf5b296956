#pragma once
// What the process may count on from the machine's processors, for work
// that would start a thread beside its own only where the two can run at
// once.

#include <exception>
#include <functional>
#include <vector>

namespace qm {

// Whether more than one CPU may run this process: a thread beside the
// caller's that can only take turns with it gains nothing.
bool severalCpus();

// Runs the tasks, the first on the caller's thread and each other on a
// thread of its own where they can run at once, so that the whole takes
// about the time of the longest. Returns once every task has ended, with
// the failure of the first task in the list that failed (the one running
// them one after the other would raise), or none. Where one CPU would only
// take turns, or no thread can be had, they run in turn and stop at the
// first failure.
std::exception_ptr runSideBySide(const std::vector<std::function<void()>>& tasks);

}  // namespace qm
