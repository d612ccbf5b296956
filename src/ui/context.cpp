/*
 * Holds the per-frame life of the UI context. newUiContext wires the window, renderer, fonts and
 * light theme, and installs a scroll hit test that asks the context whether the pointer is on UI.
 * beginFrame resets the per-frame state, moves this frame's lists into their "Last" copies, then
 * handles popup dismissal, clearing focus on a click and Tab traversal using the previous frame's
 * focusables. endFrame decides whether the window keeps redrawing, then sets the cursor and
 * flushes the renderer. Each frame calls beginFrame, then the widgets, then endFrame.
 */
#include "ui/context.h"

#include "platform/keys.h"
#include "ui/hit_test.h"
#include "ui/input.h"

#include <algorithm>
#include <cmath>

namespace qm {

// Labels from this frame are searched first, then the previous frame's; an empty string comes back
// when neither has the id.
std::string recordedLabel(const WidgetRecorder& recorder, int64_t id)
{
    for (const auto* labels : {&recorder.labels, &recorder.labelsLast})
        if (auto it = labels->find(id); it != labels->end())
            return it->second;
    return {};
}

UiContext::~UiContext()
{
    // The closure is removed only while the window still has its platform part.
    if (window && window->platform)
        setScrollHitTest(*window, nullptr);
}

UiContextRef newUiContext(AppWindowRef window, RendererRef renderer, GlyphAtlasRef font, GlyphAtlasRef font2)
{
    auto ctx = std::make_shared<UiContext>();
    ctx->window = std::move(window);
    ctx->renderer = std::move(renderer);
    ctx->font = std::move(font);
    ctx->font2 = std::move(font2);
    fillLightTheme(ctx->theme);
    ctx->scale = ctx->window->scale;
    ctx->zoom = 1.0;
    ctx->renderer->atlases[0] = ctx->font;
    ctx->renderer->atlases[1] = ctx->font2;
    // The window outlives no context through this closure: it only looks.
    std::weak_ptr<UiContext> weak = ctx;
    setScrollHitTest(*ctx->window, [weak](double x, double y) {
        UiContextRef c = weak.lock();
        // Once the context is gone, the hit test answers false.
        return c ? pointerWantsUi(*c, x, y) : false;
    });
    return ctx;
}

void beginFrame(UiContext& ctx, double dt)
{
    ctx.dt = dt;
    ctx.time += dt;
    ctx.frame += 1;

    const AppWindow& w = *ctx.window;
    ctx.viewWidth = w.width;
    ctx.windowHeight = w.height;
    // The bottom inset is clamped to between 0 and three quarters of the height: a 700 inset on an
    // 800 px window becomes 600, leaving a 200 px view.
    int32_t inset = std::clamp(int32_t(bottomInset(w)), 0, std::max(0, 3 * w.height / 4));
    ctx.viewHeight = ctx.windowHeight - inset;

    ctx.scrollAreaStack.clear();
    ctx.menuMeasuring = false;
    // A focus change or a view height change shows the focus for 8 frames, which endFrame counts
    // down.
    if (ctx.focusId != 0 && (ctx.focusId != ctx.lastFocusId || ctx.viewHeight != ctx.lastViewHeight))
        ctx.focusVisibleFrames = 8;
    if (ctx.focusId == 0)
        ctx.focusVisibleFrames = 0;
    ctx.lastFocusId = ctx.focusId;
    ctx.lastViewHeight = ctx.viewHeight;

    ctx.scale = w.scale * ctx.zoom;
    beginRendererFrame(*ctx.renderer, w.width, w.height);

    ctx.layoutStack.clear();
    ctx.idStack.clear();
    ctx.rowCounters.clear();
    ctx.overflowRows = 0;
    ctx.rowsBegun = 0;
    LayoutFrame root;
    root.w = ctx.viewWidth;
    root.h = ctx.viewHeight;
    ctx.layoutStack.push_back(root);

    // Moving and then clearing leaves the current lists empty for this frame, while the last
    // frame's lists are kept for hit tests and Tab.
    ctx.overlaysLast = std::move(ctx.overlays);
    ctx.overlays.clear();
    ctx.windowRectsLast = std::move(ctx.windowRects);
    ctx.windowRects.clear();
    ctx.windowStack.clear();
    ctx.currentWindowId = 0;

    ctx.hotIdLast = ctx.hotId;
    ctx.hotLayerLast = ctx.hotLayer;
    ctx.hotRectLast = ctx.hotRect;
    ctx.hotId = 0;
    ctx.hotLayer = -1;
    ctx.hotRect = {};
    ctx.hoverGiven = 0;
    ctx.hoverGivenMany = false;

    ctx.cursorShape = curArrow;
    ctx.keepAnimating = false;
    ctx.modalActive = false;
    ctx.layoutChanged = false;
    ctx.modalLayer = 0;
    ctx.modalWindowIdLast = ctx.modalWindowId;
    ctx.modalWindowId = 0;

    ctx.focusablesLast = std::move(ctx.focusables);
    ctx.focusables.clear();
    ctx.refusedFields = 0;
    if (ctx.recorder) {
        ctx.recorder->records.clear();
        // Swapping keeps the previous frame's labels readable by recordedLabel.
        std::swap(ctx.recorder->labelsLast, ctx.recorder->labels);
        ctx.recorder->labels.clear();
    }

    if (ctx.pendingFocus != 0) {
        ctx.focusId = ctx.pendingFocus;
        ctx.pendingFocus = 0;
    }

    if (ctx.popupId != 0) {
        bool press = ctx.buttonsPressed[mouseLeft] || ctx.buttonsPressed[mouseRight];
        bool outside = !rectContains(ctx.popupRect, ctx.pointerX, ctx.pointerY)
            && !rectContains(ctx.popupKeep, ctx.pointerX, ctx.pointerY);
        // The popup closes only on a press outside both popupRect and popupKeep, from the second
        // frame after opening. If it opened in frame 10, a press in frame 11 is ignored and one in
        // frame 12 closes it, unless the pointer was over a higher overlay last frame.
        if (press && ctx.popupOpenedFrame < ctx.frame - 1 && outside) {
            bool onHigherOverlay = false;
            for (const OverlayRect& o : ctx.overlaysLast)
                if (o.layer > ctx.popupLayer && rectContains(o.rect, ctx.pointerX, ctx.pointerY))
                    onHigherOverlay = true;
            if (!onHigherOverlay) {
                closePopup(ctx);
                // The dismissing click reaches no widget.
                ctx.buttonsPressed[mouseLeft] = false;
                ctx.buttonsPressed[mouseRight] = false;
            }
        } else if (keyPressed(ctx, keyEscape, 0, false)) {
            closePopup(ctx);
            consumeKey(ctx, keyEscape);
        }
    }

    // A left press clears focus only with no popup open; a dismissing press was already cleared
    // above, so it keeps the focus.
    if (ctx.buttonsPressed[mouseLeft] && ctx.popupId == 0) {
        ctx.focusId = 0;
        ctx.pendingFocus = 0;
    }

    if (ctx.tabPressed && !ctx.focusablesLast.empty()) {
        const std::vector<int64_t>& f = ctx.focusablesLast;
        auto it = std::find(f.begin(), f.end(), ctx.focusId);
        // A focus id missing from the list gives c = -1, so forward Tab goes to the first entry
        // and backward Tab goes to the last.
        ptrdiff_t c = it == f.end() ? -1 : it - f.begin();
        ptrdiff_t n = ptrdiff_t(f.size());
        ptrdiff_t next = c;
        // A widget drawn twice in a frame is listed twice: step past its
        // other entries, or Tab would never leave it.
        for (ptrdiff_t step = 0; step < n && (step == 0 || f[size_t(next)] == ctx.focusId); ++step) {
            if (ctx.tabBackwards)
                next = next < 1 ? n - 1 : next - 1;
            else
                next = next < 0 || next == n - 1 ? 0 : next + 1;
        }
        ctx.focusId = f[size_t(next)];
        consumeKey(ctx, keyTab);
    }
    // A Tab with nothing focusable is dropped rather than carried to the next frame.
    ctx.tabPressed = false;
}

void endFrame(UiContext& ctx)
{
    // The widgets drawn hovered were not the one chosen: draw them again.
    if (!ctx.hoverEverything && (ctx.hoverGivenMany || ctx.hoverGiven != ctx.hotId))
        ctx.layoutChanged = true;
    if (ctx.focusVisibleFrames > 0) {
        --ctx.focusVisibleFrames;
        ctx.layoutChanged = true;
    }

    bool live;
    // Focus is live when its widget was drawn this frame, or when it was drawn in neither frame,
    // as with a newly focused id. A widget drawn last frame but not this one loses focus.
    if (ctx.focusId == 0) {
        live = false;
    } else if (std::find(ctx.focusables.begin(), ctx.focusables.end(), ctx.focusId) != ctx.focusables.end()) {
        live = true;
    } else if (std::find(ctx.focusablesLast.begin(), ctx.focusablesLast.end(), ctx.focusId)
        != ctx.focusablesLast.end()) {
        ctx.focusId = 0;  // the focused widget stopped being drawn
        live = false;
    } else {
        live = true;
    }
    if (ctx.keepAnimating)
        live = true;
    // The window's redraw mode changes only when liveness changes; otherwise a live context passes
    // explicit requests on.
    if (live != ctx.liveState) {
        ctx.liveState = live;
        requestRedrawIf(*ctx.window, live);
    } else if (live && ctx.redrawRequested) {
        requestRedraw(*ctx.window);
    }
    ctx.redrawRequested = false;

    // hoverStart marks when the current hot widget became hot.
    if (ctx.hotId != ctx.hotIdLast)
        ctx.hoverStart = ctx.time;
    endFrameInput(ctx);

    ctx.scrollRegionsLast = std::move(ctx.scrollRegions);
    ctx.scrollRegions.clear();
    // The overlays are copied, not moved, because beginFrame moves them into overlaysLast.
    ctx.overlaysShown = ctx.overlays;

    ctx.textEditingLast = ctx.textEditing;
    ctx.textEditing = false;

    setCursor(*ctx.window, ctx.cursorShape);
    flushRenderer(*ctx.renderer);
}

namespace {

// Theme metrics are scaled and rounded to whole pixels; cornerRadius below is scaled but not
// rounded.
double metric(const UiContext& ctx, ThemeMetric m) { return std::round(dp(ctx, ctx.theme.metrics[m])); }

}  // namespace

double fontSize(const UiContext& ctx) { return metric(ctx, metricFontSize); }
double smallFontSize(const UiContext& ctx) { return metric(ctx, metricSmallFontSize); }
double rowHeight(const UiContext& ctx) { return metric(ctx, metricRowHeight); }
double smallRowHeight(const UiContext& ctx) { return metric(ctx, metricSmallRowHeight); }
double spacing(const UiContext& ctx) { return metric(ctx, metricSpacing); }
double windowPadding(const UiContext& ctx) { return metric(ctx, metricWindowPadding); }
double cornerRadius(const UiContext& ctx) { return ctx.theme.metrics[metricCornerRadius] * ctx.scale; }

void requestUiRedraw(UiContext& ctx) { ctx.redrawRequested = true; }

}  // namespace qm
