/*
 * Returns the TypedSearch record that ownState keeps in the app state.
 */
#include "pages/search/typed_search.h"

#include "app/page_state.h"

namespace qm {

TypedSearch& typedSearch(AppState& state) { return ownState<TypedSearch>(state); }

}  // namespace qm
