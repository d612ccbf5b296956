/*
 * Gives a field's open edit buffer, otherwise the bound text it was given.
 */
#include "ui/live_text.h"

#include "ui/widget_id.h"
#include "ui/widget_state.h"

namespace qm {

std::string liveText(UiContext& ctx, std::string_view id, const std::string& bound)
{
    std::shared_ptr<TextEditState> edit = textEditState(ctx, widgetId(ctx, id));
    return edit->editing ? edit->buffer : bound;
}

}  // namespace qm
