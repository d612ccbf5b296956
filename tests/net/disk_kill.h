#pragma once
// Kills this process just after its n-th change on disk: a file or folder
// renamed or removed (the steps a save, a commit or a clean-up is made of).
// The test program takes those calls itself, and counts them only once
// armed, so a test can end a child process at each step of a change in turn
// and look at what the next start makes of it.
#include <string>

namespace qm::test {

// Counts from now on the changes made anywhere in the process (every
// thread) to paths under `root` (and every removal by a folder's handle)
// and sends SIGKILL to the process just after the n-th.
void killAfterChange(const std::string& root, int n);

}  // namespace qm::test
