#pragma once
// What a text field shows now: its typing buffer while an edit is open in
// it, else the bound text, which the field writes back only when the edit
// ends. What must follow the typing (a button armed by a typed word, a code
// checked as it grows, hits listed under a search field) reads this rather
// than wait for the field to lose focus.
#include <string>
#include <string_view>

#include "ui/context.h"

namespace qm {

std::string liveText(UiContext& ctx, std::string_view id, const std::string& bound);

}  // namespace qm
