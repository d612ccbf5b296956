#pragma once
// The text typed in the calendar toolbar's search field. The calendar's grid
// dims the lines it does not match, and the search page takes a new one as
// its query when it opens. Both read it here, in a record of its own, so
// that the search page never reads the calendar's record.
#include <string>

#include "app/app_state.h"

namespace qm {

struct TypedSearch {
    std::string text;
};

// The record, made on first use.
TypedSearch& typedSearch(AppState& state);

}  // namespace qm
