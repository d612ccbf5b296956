#include "ui/widget_id.h"

#include "ui/farmhash.h"
#include "ui/hit_test.h"
#include "ui/input.h"

#include <string>

namespace qm {

namespace {

void remember(UiContext& ctx, int64_t id, std::string_view label)
{
    if (ctx.recorder)
        ctx.recorder->labels[id] = std::string(label);
}

void record(UiContext& ctx, int64_t id, const Rect& rect, bool focusable, MouseButton button)
{
    // A menu's first frame places its entries by a guess, unseen.
    if (!ctx.recorder || ctx.menuMeasuring)
        return;
    ctx.recorder->records.push_back({id, recordedLabel(*ctx.recorder, id), rect, currentLayer(*ctx.renderer), focusable,
        uiClip(ctx), ctx.currentWindowId, button, !ctx.scrollAreaStack.empty(), {}});
}

// Whether a widget met after another under the pointer takes the hover from
// it: one on a higher layer does, and so does one lying inside the other (a
// line inside a day's tile, a button inside a field), which is what the
// pointer means. Otherwise the first met keeps it, as it keeps the press.
bool takesHoverFrom(const Rect& rect, int32_t layer, const Rect& held, int32_t heldLayer)
{
    if (layer != heldLayer)
        return layer > heldLayer;
    bool inside = rect.x >= held.x && rect.y >= held.y && rect.x + rect.w <= held.x + held.w
        && rect.y + rect.h <= held.y + held.h;
    return inside && !(rect == held);
}

// One widget a frame is hovered, whatever order the widgets come in. One
// that comes after the hovered one and takes the hover from it gets it
// there and then. One that comes before a widget inside it cannot know of it
// yet: it steps aside when the frame before's hovered widget, still under
// the pointer, would take the hover from it. A guess the frame proves wrong
// (both lit while the pointer moved from one inner widget to another, or
// none when the inner one is gone) asks for another frame in endFrame.
bool takeHover(UiContext& ctx, int64_t id, const Rect& rect)
{
    if (ctx.hoverEverything)
        return true;
    Rect seen = intersectRect(rect, uiClip(ctx));
    int32_t layer = currentLayer(*ctx.renderer);
    if (ctx.hotId != 0 && ctx.hotId != id && !takesHoverFrom(seen, layer, ctx.hotRect, ctx.hotLayer))
        return false;
    if (ctx.hotId != id) {
        ctx.hotId = id;
        ctx.hotLayer = layer;
        ctx.hotRect = seen;
    }
    if (ctx.hotIdLast != 0 && ctx.hotIdLast != id && rectContains(ctx.hotRectLast, ctx.pointerX, ctx.pointerY)
        && takesHoverFrom(ctx.hotRectLast, ctx.hotLayerLast, seen, layer))
        return false;
    if (ctx.hoverGiven != 0 && ctx.hoverGiven != id)
        ctx.hoverGivenMany = true;
    ctx.hoverGiven = id;
    return true;
}

}  // namespace

int64_t mixWidgetId(uint32_t seed, std::string_view label)
{
    uint32_t h = seed + uint32_t(fingerprint64(label));
    h += h << 10;
    h ^= h >> 6;
    h += h << 3;
    h ^= h >> 11;
    h += h << 15;
    return int64_t(int32_t(h));
}

int64_t widgetId(UiContext& ctx, std::string_view label)
{
    uint32_t seed = ctx.idStack.empty() ? 0x9e3779b9u : uint32_t(uint64_t(ctx.idStack.back()));
    int64_t id = mixWidgetId(seed, label);
    remember(ctx, id, label);
    return id;
}

int64_t widgetIdIndexed(UiContext& ctx, std::string_view label, int64_t n)
{
    std::string text(label);
    text += '#';
    text += std::to_string(n);
    return widgetId(ctx, text);
}

void pushId(UiContext& ctx, std::string_view label) { ctx.idStack.push_back(widgetId(ctx, label)); }

void popId(UiContext& ctx)
{
    if (!ctx.idStack.empty())
        ctx.idStack.pop_back();
}

void pushIds(UiContext& ctx, const std::vector<int64_t>& ids)
{
    ctx.idStack.insert(ctx.idStack.end(), ids.begin(), ids.end());
}

std::vector<int64_t> takeIds(UiContext& ctx, size_t n)
{
    size_t k = std::min(n, ctx.idStack.size());
    std::vector<int64_t> out(ctx.idStack.end() - ptrdiff_t(k), ctx.idStack.end());
    ctx.idStack.resize(ctx.idStack.size() - k);
    return out;
}

InteractResult interact(UiContext& ctx, int64_t id, const Rect& rect, MouseButton button)
{
    InteractResult r;
    MouseButton b = button <= mouseForward ? button : mouseNone;
    bool over = ctx.hoverEverything || hitTest(ctx, rect, ctx.pointerX, ctx.pointerY);
    // Reached: under the pointer and not held by another. The press goes to
    // the first widget reached; the hover to one of them (takeHover).
    bool reached = over && (ctx.activeId == 0 || ctx.activeId == id);
    r.hovered = reached && takeHover(ctx, id, rect);
    if (reached && ctx.buttonsPressed[b] && ctx.activeId == 0)
        setActive(ctx, id);
    if (ctx.activeId == id) {
        r.held = ctx.buttonsDown[b];
        if (ctx.buttonsReleased[b]) {
            ctx.activeId = 0;
            r.clicked = reached;
        }
    }
    r.pressed = reached && ctx.buttonsPressed[b];
    ctx.lastWidgetRect = rect;
    ctx.lastWidgetId = id;
    record(ctx, id, rect, false, button);
    return r;
}

InteractResult interactIfEnabled(UiContext& ctx, int64_t id, const Rect& rect, bool enabled)
{
    if (enabled)
        return interact(ctx, id, rect, mouseLeft);
    ctx.lastWidgetRect = rect;
    ctx.lastWidgetId = id;
    return {};
}

void setActive(UiContext& ctx, int64_t id)
{
    ctx.activeId = id;
    ctx.activeLayer = currentLayer(*ctx.renderer);
}

bool isFocused(const UiContext& ctx, int64_t id) { return id != 0 && ctx.focusId == id; }

void setFocus(UiContext& ctx, int64_t id)
{
    ctx.focusId = id;
    ctx.pendingFocus = 0;
}

void addFocusable(UiContext& ctx, int64_t id)
{
    ctx.focusables.push_back(id);
    if (ctx.recorder) {
        // The widget usually went through interact just before.
        for (auto it = ctx.recorder->records.rbegin(); it != ctx.recorder->records.rend(); ++it) {
            if (it->id == id) {
                it->focusable = true;
                return;
            }
        }
        record(ctx, id, ctx.lastWidgetRect, true, mouseNone);
    }
}

}  // namespace qm
