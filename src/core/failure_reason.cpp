/*
 * Turns any caught exception into readable reason text, replacing bad_alloc's own wording.
 */
#include "core/failure_reason.h"

#include <new>

namespace qm {

std::string failureReason(const std::exception& e)
{
    if (dynamic_cast<const std::bad_alloc*>(&e))
        return "not enough memory";
    return e.what();
}

}  // namespace qm
