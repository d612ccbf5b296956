#pragma once
// One entity's renaming after a sync gave records made here the service's
// ids, as each page's `idsRemapped` hook applies it to what it holds between
// frames: an id of another entity, or none (0), is left as it is.
#include <cstdint>
#include <vector>

#include "app/app_state.h"
#include "model/journal.h"
#include "model/store_sync.h"

namespace qm {

struct IdRenamer {
    Entity entity;
    const std::vector<IdPair>& mapping;

    void id(int64_t& value, Entity of) const
    {
        if (of == entity && value != 0)
            value = remapId(value, mapping);
    }
    void ref(OccurrenceRef& r) const
    {
        id(r.transactionId, entTransaction);
        id(r.adjustmentId, entAdjustment);
    }
};

}  // namespace qm
