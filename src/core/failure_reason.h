#pragma once
// The words a message gives for why something failed, from the exception
// that says so: the one way a refusal the user reads names its reason.
#include <exception>
#include <string>

namespace qm {

// The failure's own text; for memory that ran out, "not enough memory",
// where std::bad_alloc's own text would tell a user nothing.
std::string failureReason(const std::exception& e);

}  // namespace qm
