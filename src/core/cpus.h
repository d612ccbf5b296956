#pragma once
// What the process may count on from the machine's processors, for work
// that would start a thread beside its own only where the two can run at
// once.

namespace qm {

// Whether more than one CPU may run this process: a thread beside the
// caller's that can only take turns with it gains nothing.
bool severalCpus();

}  // namespace qm
