#pragma once
// The toolkit's tick box: a square bound to the caller's bool, placed by the
// current layout, with its label beside it, wrapped to the room left when
// it is long. Its id comes from the label, so two boxes in one scope need
// different labels. The shell's checkField wraps it for forms.
#include <string_view>

#include "ui/context.h"

namespace qm {

struct CheckboxOptions {
    bool disabled = false;
    // The label may wrap inside a row whose items share a line.
    bool wrapInRow = false;
};

// A box bound to the caller's bool with its label to the right; true in the
// frame a click flipped the value.
bool checkbox(UiContext& ctx, std::string_view label, bool& value, const CheckboxOptions& options = {});

}  // namespace qm
