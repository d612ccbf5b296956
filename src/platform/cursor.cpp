/*
 * Maps each CursorKind to its enumerator's name, using a table indexed by the kind's value.
 */
#include "platform/cursor.h"

#include <array>

namespace qm {

std::string cursorKindName(CursorKind kind)
{
    static constexpr std::array<const char*, 11> names = {"curArrow", "curIBeam", "curCrosshair", "curHand",
        "curSizeWE", "curSizeNS", "curSizeAll", "curSizeNWSE", "curSizeNESW", "curWait", "curNone"};
    // Values past the 11 names, e.g. 11, give "".
    return kind < names.size() ? names[kind] : "";
}

}  // namespace qm
