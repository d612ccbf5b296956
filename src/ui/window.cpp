#include "ui/window.h"

#include "platform/keys.h"
#include "platform/render/primitives.h"
#include "ui/button.h"
#include "ui/hit_test.h"
#include "ui/input.h"
#include "ui/layout.h"
#include "ui/scroll_area.h"
#include "ui/text.h"
#include "ui/text_internal.h"
#include "ui/trail.h"
#include "ui/widget_id.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace qm {

namespace {

// The least view a window shows in, and the least size it is squeezed to.
constexpr double kLeastViewWidthDp = 160;
constexpr double kLeastViewHeightDp = 120;
constexpr double kLeastWidthDp = 200;
constexpr double kLeastHeightDp = 120;
constexpr double kLeastBodyDp = 20;
constexpr double kViewMarginDp = 8;
constexpr double kTitleBarDp = 32;
constexpr double kCornerDp = 6;
constexpr double kShadowDp = 20;
constexpr double kTitleLeftDp = 12;
constexpr double kTitleRightDp = 60;  // clear of the close button
constexpr double kDragRightDp = 36;   // the close button takes its own clicks
constexpr double kGripDp = 16;
constexpr double kGripStepDp = 4;  // between the grip's three strokes
constexpr double kGripInsetDp = 3;
constexpr double kCloseDp = 24;
constexpr double kCloseTopDp = 4;
constexpr double kCloseRightDp = 6;

std::string named(const char* prefix, std::string_view name)
{
    std::string s(prefix);
    s.append(name);
    return s;
}

double centredX(double viewW, double w) { return std::round((viewW - w) * 0.5); }

double centredY(double viewH, double h) { return std::round((viewH - h) * 0.4); }

// The height that shows the whole of the content measured last frame.
double contentFitHeight(const UiContext& ctx, const WindowState& st)
{
    double p = windowPadding(ctx);
    return std::ceil(2 * p + dp(ctx, kTitleBarDp) + st.contentHeight + st.footerHeight);
}

// The view a window is fitted into this frame.
struct Room {
    double viewW = 0, viewH = 0;
    double margin = 0;
    double w = 0, h = 0;  // the view less its margins
};

// A side longer than the room shrinks to it, though never below `least`.
void shrinkTo(double& side, double room, double least)
{
    if (side > room)
        side = std::max(room, least);
}

// Puts the window at (x, y), moved back into the view where it would leave it.
void keepInView(Rect& rc, double viewW, double viewH, double x, double y)
{
    rc.x = std::clamp(x, 0.0, std::max(viewW - rc.w, 0.0));
    rc.y = std::clamp(y, 0.0, std::max(viewH - rc.h, 0.0));
}

// A squeezed window is centred across the view, and down it unless the user
// moved it.
void centreSqueezed(Rect& rc, const WindowState& st, const Room& room)
{
    rc.x = centredX(room.viewW, rc.w);
    if (!st.moved)
        rc.y = std::max(centredY(room.viewH, rc.h), room.margin);
}

// A window shown for the first time is centred at the size asked, its
// content not measured yet.
void placeFirst(WindowState& st, std::string_view title, const Room& room, double width, double height, bool resizable)
{
    addTrail(named("Window: ", title));
    st.rect = {centredX(room.viewW, width), centredY(room.viewH, height), width, height};
    st.positioned = true;
    if (resizable)
        st.squeezed = false;
    st.contentHeight = 0;
    st.neededHeight = 0;
}

// A window of a fixed size takes the size asked where it fits; in a view
// too narrow it is squeezed, grows down to show its content, and is centred
// again for a few frames once the view has room for it anew.
void fitFixed(const UiContext& ctx, WindowState& st, const Room& room, double width, double height)
{
    Rect& rc = st.rect;
    bool tooWide = width > room.w;
    rc.w = tooWide ? std::max(room.w, dp(ctx, kLeastWidthDp)) : width;
    rc.h = height;
    if (tooWide && st.contentHeight > 0)
        rc.h = std::max(rc.h, contentFitHeight(ctx, st));
    shrinkTo(rc.h, room.h, dp(ctx, kLeastHeightDp));
    if (tooWide) {
        centreSqueezed(rc, st, room);
        st.squeezed = true;
        return;
    }
    if (st.squeezed) {
        st.squeezed = false;
        st.recentreFrames = 4;
    }
    if (st.recentreFrames > 0) {
        --st.recentreFrames;
        if (!st.moved) {
            rc.x = centredX(room.viewW, rc.w);
            rc.y = centredY(room.viewH, rc.h);
        }
    }
}

// A resizable window keeps the size the user gave it, squeezed while the
// view is too narrow for it and given that size back once it fits again.
void fitResizable(const UiContext& ctx, WindowState& st, const Room& room)
{
    Rect& rc = st.rect;
    if (room.w < rc.w || st.squeezed) {
        if (!st.squeezed) {
            st.savedRect = rc;
            st.squeezed = true;
        }
        if (st.savedRect.w <= room.w && st.savedRect.h <= room.h) {
            rc = st.savedRect;
            st.squeezed = false;
        } else {
            rc.w = std::min(st.savedRect.w, std::max(room.w, dp(ctx, kLeastWidthDp)));
            rc.h = std::min(st.savedRect.h, std::max(room.h, dp(ctx, kLeastHeightDp)));
            centreSqueezed(rc, st, room);
        }
    }
    shrinkTo(rc.h, room.h, dp(ctx, kLeastHeightDp));
    shrinkTo(rc.w, room.w, dp(ctx, kLeastWidthDp));
}

// A modal window goes on a layer above all drawn before it, above the
// modal window under it too, over a backdrop that takes every click
// outside it.
void openLayer(UiContext& ctx, const Rect& rc, int64_t id, bool modal, bool dim)
{
    Renderer& r = *ctx.renderer;
    if (!modal) {
        beginOverlay(ctx, rc);
        return;
    }
    int32_t base = currentLayer(r);
    if (ctx.modalActive)
        base = std::max(base, ctx.modalLayer + 2);
    setLayer(r, base + 1);
    Rect all{0, 0, ctx.viewWidth, ctx.windowHeight};
    if (dim)
        fillRect(r, all, withAlpha(colorBlack, 0.25));
    addOverlayRect(ctx, all);
    ctx.modalActive = true;
    ctx.modalLayer = base + 1;
    ctx.modalWindowId = id;
    beginOverlay(ctx, rc);
    setLayer(r, ctx.modalLayer + 1);
}

void drawChrome(UiContext& ctx, const Rect& rc, std::string_view title)
{
    const Theme& t = ctx.theme;
    Renderer& r = *ctx.renderer;
    double titleH = dp(ctx, kTitleBarDp);
    double radius = dp(ctx, kCornerDp);
    drawShadowRect(r, rc, radius, dp(ctx, kShadowDp), t.base[slotShadowSoft]);
    fillRoundRect(r, rc, radius, t.base[slotSurface]);
    strokeRoundRect(r, rc, radius, 1, t.base[slotShadeStrong]);
    // Rounded at the top only: the rounded fill reaches below the title bar
    // and is cut at its foot, where a band of it would otherwise show.
    pushClip(r, {rc.x, rc.y, rc.w, titleH});
    fillRoundRect(r, {rc.x, rc.y, rc.w, titleH + radius}, radius, t.base[slotRaised]);
    popClip(r);
    fillRect(r, {rc.x, rc.y + titleH - 1, rc.w, 1}, t.base[slotShadeStrong]);
    const Rect titleBox{rc.x + dp(ctx, kTitleLeftDp), rc.y, rc.w - dp(ctx, kTitleRightDp), titleH};
    logDrawnText(title, titleBox, fontSize(ctx), t.base[slotText]);
    uiDrawText(ctx, title, titleBox, fontSize(ctx), t.base[slotText], 0, 1);
}

void dragByTitleBar(UiContext& ctx, WindowState& st, std::string_view name)
{
    Rect& rc = st.rect;
    InteractResult drag = interact(ctx, widgetId(ctx, named("windrag", name)),
        {rc.x, rc.y, rc.w - dp(ctx, kDragRightDp), dp(ctx, kTitleBarDp)}, mouseLeft);
    if (drag.pressed) {
        st.drag = DragKind::titleBar;
        st.dragOffsetX = ctx.pointerX - rc.x;
        st.dragOffsetY = ctx.pointerY - rc.y;
    }
    if (drag.held && st.drag == DragKind::titleBar) {
        double nx = ctx.pointerX - st.dragOffsetX, ny = ctx.pointerY - st.dragOffsetY;
        if (nx != rc.x || ny != rc.y)
            st.moved = true;
        keepInView(rc, ctx.viewWidth, ctx.viewHeight, nx, ny);
    } else if (!drag.held && st.drag == DragKind::titleBar) {
        st.drag = DragKind::none;
    }
}

// The grip in the bottom right corner sizes the window, down to half the
// size asked.
void resizeByGrip(UiContext& ctx, WindowState& st, std::string_view name, double width, double height)
{
    const Theme& t = ctx.theme;
    Rect& rc = st.rect;
    double g = dp(ctx, kGripDp);
    InteractResult grip =
        interact(ctx, widgetId(ctx, named("wingrip", name)), {rc.x + rc.w - g, rc.y + rc.h - g, g, g}, mouseLeft);
    if (grip.pressed) {
        st.drag = DragKind::grip;
        st.dragOffsetX = rc.x + rc.w - ctx.pointerX;
        st.dragOffsetY = rc.y + rc.h - ctx.pointerY;
    }
    if (grip.held && st.drag == DragKind::grip) {
        rc.w = std::clamp(ctx.pointerX + st.dragOffsetX - rc.x, std::max(width * 0.5, dp(ctx, kLeastWidthDp)),
            std::max(ctx.viewWidth - rc.x, dp(ctx, kLeastWidthDp)));
        rc.h = std::clamp(ctx.pointerY + st.dragOffsetY - rc.y, std::max(height * 0.5, dp(ctx, kLeastHeightDp)),
            std::max(ctx.viewHeight - rc.y, dp(ctx, kLeastHeightDp)));
    } else if (!grip.held && st.drag == DragKind::grip) {
        st.drag = DragKind::none;
    }
    if (grip.hovered || grip.held)
        ctx.cursorShape = curSizeNWSE;
    Color ink = grip.hovered || grip.held ? t.base[slotAccent] : t.base[slotTextSecondary];
    double right = rc.x + rc.w, bottom = rc.y + rc.h;
    for (int k = 1; k <= 3; ++k)
        drawLine(*ctx.renderer, right - dp(ctx, kGripStepDp * k), bottom - dp(ctx, kGripInsetDp),
            right - dp(ctx, kGripInsetDp), bottom - dp(ctx, kGripStepDp * k), 1, ink);
}

// The body below the title bar: scrolled when the content measured last
// frame overflows it, else clipped to it. Its layout and ids stay open
// until the footer or endWindow.
void openBody(UiContext& ctx, WindowState& st, WindowFrame& frame, std::string_view name)
{
    Renderer& r = *ctx.renderer;
    const Rect& rc = st.rect;
    double p = windowPadding(ctx), titleH = dp(ctx, kTitleBarDp);
    frame.contentRect = {rc.x + p, rc.y + titleH + p, rc.w - 2 * p, 0};
    frame.bodyHeight = std::max(rc.h - titleH - 2 * p - st.footerHeight, dp(ctx, kLeastBodyDp));
    frame.contentRect.h = frame.bodyHeight;
    frame.contentOverflows = st.neededHeight > frame.bodyHeight + 0.5;
    frame.scrollId = widgetId(ctx, named("scrollwin", name));
    frame.squeezed = st.squeezed;
    frame.windowRect = rc;
    if (frame.firstFrame) {
        std::shared_ptr<ScrollState> body = scrollState(ctx, frame.scrollId);
        body->offset = 0;
        body->dragging = false;
    }
    const Rect& c = frame.contentRect;
    if (frame.contentOverflows) {
        beginScrollArea(ctx, named("win", name), {c.x, c.y, c.w, frame.bodyHeight});
    } else {
        pushClip(r, {rc.x + 1, rc.y + titleH, rc.w - 2, frame.bodyHeight + p + (st.footerHeight <= 0 ? p : 0)});
        pushLayout(ctx, c);
        pushId(ctx, named("scrollwin", name));
    }
    pushId(ctx, named("win", name));
}

// The close button, and Escape for the modal window on top, whose press
// no window under it sees.
void closeByButtonOrEscape(
    UiContext& ctx, WindowState& st, std::string_view name, int64_t id, const WindowOptions& options)
{
    if (options.closeButton) {
        const Rect& rc = st.rect;
        double side = dp(ctx, kCloseDp);
        Rect button{rc.x + rc.w - dp(ctx, kCloseDp + kCloseRightDp), rc.y + dp(ctx, kCloseTopDp), side, side};
        if (drawButton(
                ctx, widgetId(ctx, named("winclose", name)), "", button, {.style = buttonQuiet, .icon = icClose}))
            st.open = false;
    }
    if (options.modal && keyPressed(ctx, keyEscape, 0, true)
        && (ctx.modalWindowIdLast == 0 || ctx.modalWindowIdLast == id)) {
        st.open = false;
        consumeKey(ctx, keyEscape);
    }
}

}  // namespace

bool beginWindow(UiContext& ctx, std::string_view name, std::string_view title, WindowState& st, double width,
    double height, const WindowOptions& options)
{
    if (!st.open)
        return false;
    Renderer& r = *ctx.renderer;
    int64_t id = widgetId(ctx, named("win", name));
    double vw = ctx.viewWidth, vh = ctx.viewHeight;
    bool fits = vw >= dp(ctx, kLeastViewWidthDp) && vh >= dp(ctx, kLeastViewHeightDp);
    bool placed = st.positioned && st.rect.w > 0;
    if (!fits && !placed)
        return false;
    double margin = dp(ctx, kViewMarginDp);
    const Room room{vw, vh, margin, vw - 2 * margin, vh - 2 * margin};
    if (!placed)
        placeFirst(st, title, room, width, height, options.resizable);
    if (fits) {
        if (options.resizable)
            fitResizable(ctx, st, room);
        else
            fitFixed(ctx, st, room, width, height);
        keepInView(st.rect, vw, vh, st.rect.x, st.rect.y);
    }

    // Frames count from 1, so a lastFrame of 0 means never drawn (in frame 1
    // it would otherwise pass for "drawn in the frame before").
    bool first = st.lastFrame == 0 || (st.lastFrame != ctx.frame && st.lastFrame != ctx.frame - 1);
    st.lastFrame = ctx.frame;
    if (first)
        ctx.layoutChanged = true;

    WindowFrame frame;
    frame.name = std::string(name);
    frame.previousLayer = currentLayer(r);
    frame.previousWindowId = ctx.currentWindowId;
    frame.firstFrame = first;
    openLayer(ctx, st.rect, id, options.modal, options.dimBackdrop && !first);
    ctx.windowRects.push_back({st.rect, currentLayer(r), id});
    ctx.currentWindowId = id;
    if (first) {
        pushClip(r, Rect{0, 0, 0, 0});  // measured, not shown, in the first frame
        frame.firstFrameClip = true;
    }

    drawChrome(ctx, st.rect, title);
    dragByTitleBar(ctx, st, name);
    if (options.resizable)
        resizeByGrip(ctx, st, name, width, height);
    closeByButtonOrEscape(ctx, st, name, id, options);

    popLayout(ctx);  // the overlay's own frame
    openBody(ctx, st, frame, name);
    if (!st.focusOnOpen.empty()) {
        setFocus(ctx, widgetId(ctx, st.focusOnOpen));
        st.focusOnOpen.clear();
    }
    // The frame holds the state by reference: the caller keeps it alive.
    frame.state = std::shared_ptr<WindowState>(std::shared_ptr<WindowState>(), &st);
    ctx.windowStack.push_back(std::move(frame));
    return true;
}

void scrollWindow(UiContext& ctx, WindowFrame& frame)
{
    popId(ctx);
    WindowState& st = *frame.state;
    if (!frame.contentOverflows) {
        popId(ctx);
        LayoutFrame body = popLayout(ctx);
        popClip(*ctx.renderer);
        st.contentHeight = std::max(body.cursorY, body.bottom) - body.y;
        st.neededHeight = body.foot - body.y;
    } else {
        endScrollArea(ctx, named("win", frame.name));
        std::shared_ptr<ScrollState> body = scrollState(ctx, frame.scrollId);
        st.contentHeight = body->contentHeight;
        st.neededHeight = body->neededHeight;
    }
}

void windowFooter(UiContext& ctx, double height)
{
    if (ctx.windowStack.empty() || ctx.windowStack.back().footerStarted)
        return;
    WindowFrame& frame = ctx.windowStack.back();
    WindowState& st = *frame.state;
    if (height <= 0)
        height = 2 * spacing(ctx) + rowHeight(ctx);
    st.footerRowMark = ctx.rowsBegun;
    double d = st.footerHeight = std::max(height, st.footerMeasured);
    scrollWindow(ctx, frame);
    double p = windowPadding(ctx), titleH = dp(ctx, kTitleBarDp);
    double bandTop = frame.contentRect.y + (frame.windowRect.h - titleH - 2 * p) - d;
    if (frame.contentOverflows)
        fillRect(
            *ctx.renderer, {frame.contentRect.x, bandTop, frame.contentRect.w, 1}, ctx.theme.base[slotShadeStrong]);
    pushLayout(ctx, {frame.contentRect.x, bandTop + spacing(ctx), frame.contentRect.w, d - spacing(ctx)});
    pushId(ctx, named("scrollwin", frame.name));
    frame.footerStarted = true;
    frame.footerTop = bandTop;
}

void endWindow(UiContext& ctx)
{
    if (ctx.windowStack.empty()) {
        popId(ctx);
        popLayout(ctx);
        return;
    }
    WindowFrame frame = std::move(ctx.windowStack.back());
    ctx.windowStack.pop_back();
    WindowState& st = *frame.state;
    if (frame.footerStarted) {
        popId(ctx);
        LayoutFrame footer = popLayout(ctx);
        bool measure = st.squeezed || ctx.rowsBegun > st.footerRowMark;
        st.footerMeasured = measure ? std::ceil(std::max(footer.cursorY, footer.bottom) + spacing(ctx) - footer.y) : 0;
    } else {
        scrollWindow(ctx, frame);
        st.footerHeight = 0;
    }
    if (frame.firstFrameClip)
        popClip(*ctx.renderer);
    // Back to exactly the layer and window of the caller, whatever was
    // drawn inside.
    setLayer(*ctx.renderer, frame.previousLayer);
    ctx.currentWindowId = frame.previousWindowId;
}

Rect windowContentRect(UiContext& ctx)
{
    if (ctx.windowStack.empty())
        return layoutRect(ctx);
    return ctx.windowStack.back().contentRect;
}

void resetScroll(UiContext& ctx, std::string_view name)
{
    std::shared_ptr<ScrollState> st = scrollState(ctx, widgetId(ctx, named("scroll", name)));
    st->offset = 0;
    st->dragging = false;
}

double fitWindowHeight(const UiContext& ctx, const WindowState& st, double height)
{
    if (st.contentHeight <= 0)
        return height;
    return std::min(height, contentFitHeight(ctx, st));
}

}  // namespace qm
