#pragma once
// Kills this process just after its n-th change on disk: a file or folder
// renamed or removed (the steps a save, a commit or a clean-up is made of).
// The test program takes those calls itself, and counts them only once
// armed, so a test can end a child process at each step of a change in turn
// and look at what the next start makes of it.
#include <functional>
#include <string>

namespace qm::test {

// Counts from now on the changes made anywhere in the process (every
// thread) to paths under `root` (and every removal by a folder's handle)
// and sends SIGKILL to the process just after the n-th.
void killAfterChange(const std::string& root, int n);

// A change tried at each of its steps. `restore` puts the places back as
// they were before it; `child`, in a forked child, gets ready, calls arm()
// and makes the change, answering whether it ended as it should; `killed`
// looks at what a kill left, `whole` at what the change left once it ran to
// its end.
struct ChangeSteps {
    std::function<void()> restore;
    std::function<bool(const std::function<void()>& arm)> child;
    std::function<void()> killed;
    std::function<void()> whole = [] {};
};
// Copies `folder` as it is now to a folder beside it, and gives what puts
// it back to that copy: a ChangeSteps' restore.
std::function<void()> restoreToNow(const std::string& folder);
// Makes the change in a child killed just after its n-th change under
// `root`, for n = 1, 2, ... until a child ends on its own; gives how many
// children were killed.
int killAtEachChange(const std::string& root, const ChangeSteps& steps);

}  // namespace qm::test
