#include "app/pressable.h"

#include "platform/cursor.h"
#include "platform/render/primitives.h"
#include "ui/tooltip.h"

namespace qm {

InteractResult pressable(AppState& state, int64_t id, const Rect& rect, const PressableOptions& options)
{
    InteractResult res = interactIfEnabled(*state.ui, id, rect, !options.disabled);
    drawPressable(state, rect, res, options);
    return res;
}

InteractResult pressable(AppState& state, std::string_view id, const Rect& rect, const PressableOptions& options)
{
    return pressable(state, widgetId(*state.ui, id), rect, options);
}

void drawPressable(AppState& state, const Rect& rect, const InteractResult& res, const PressableOptions& options)
{
    UiContext& ui = *state.ui;
    Renderer& r = *ui.renderer;
    bool lit = options.lit || res.hovered || (options.litWhileHeld && res.held);
    Color fill = lit ? options.hoverFill : options.fill;
    if (fill.a > 0)
        fillRoundRect(r, rect, options.radius, fill);
    if (options.border.a > 0)
        strokeRoundRect(r, rect, options.radius, hairline(ui), options.border);
    if (res.hovered) {
        ui.cursorShape = curHand;
        if (!options.tooltip.empty())
            setTooltip(ui, options.tooltip);
    }
}

}  // namespace qm
