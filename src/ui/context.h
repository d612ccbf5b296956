#pragma once
// The toolkit's per-window state and its frame cycle. Between frames the
// window's events are fed in (input.h); each drawn frame runs beginFrame,
// the pages' widget calls, drawTooltip and endFrame, which flushes the
// renderer. Nothing else survives from frame to frame but this record.
#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/app_window.h"
#include "platform/events.h"
#include "platform/render/renderer.h"
#include "ui/theme.h"
#include "ui/widget_state.h"

namespace qm {

struct KeyPress {
    uint8_t key = 0;
    uint8_t modifiers = 0;
    uint8_t repeat = 0;
};

struct OverlayRect {
    Rect rect;
    int32_t layer = 0;
};

struct WindowRect {
    Rect rect;
    int32_t layer = 0;
    int64_t windowId = 0;
};

enum ScrollRegionKind : uint8_t {
    regionBlocksAtLayer = 0,
    regionScrollable = 1,
    regionBlocksAll = 2,
};

struct ScrollRegion {
    Rect rect;
    int32_t layer = 0;
    ScrollRegionKind kind = regionBlocksAtLayer;
};

// A value per mouse button, looked up only by the button's name.
template <typename T>
struct PerButton {
    std::array<T, mouseForward + 1> values{};
    T& operator[](MouseButton b) { return values[b]; }
    const T& operator[](MouseButton b) const { return values[b]; }
    void fill(const T& value) { values.fill(value); }
};

// The press time of a button whose next press starts a new pair, whenever
// it comes: so it stands from the start, when the clock reads 0 too.
inline constexpr double kNoPairedPress = -std::numeric_limits<double>::infinity();

enum LayoutKind : uint8_t {
    layoutColumn = 0,
    layoutRow = 1,
};

// One entry of the layout stack: a column, or a row while one is begun.
struct LayoutFrame {
    double x = 0, y = 0, w = 0, h = 0;
    double cursorY = 0;
    LayoutKind kind = layoutColumn;
    double rowY = 0;
    double rowHeight = 0;
    double rowX = 0;
    std::vector<double> columnWidths;
    int32_t column = 0;
    bool overflow = false;
    bool stacked = false;
    int64_t rowId = 0;
    std::vector<double> measuredWidths;
    double bottom = 0;
    // The lowest edge of what was placed, without the spacing put after the
    // last item for one that never came: what must show of the frame.
    double foot = 0;
    double right = 0;
};

// One window being drawn (windows push it in beginWindow, pop it in endWindow).
struct WindowFrame {
    std::string name;
    std::shared_ptr<WindowState> state;
    bool contentOverflows = false;
    Rect contentRect;
    double bodyHeight = 0;
    bool firstFrame = false;
    bool footerStarted = false;
    int64_t scrollId = 0;
    bool squeezed = false;
    int32_t previousLayer = 0;
    int64_t previousWindowId = 0;
    bool firstFrameClip = false;
    std::vector<int64_t> savedIds;
    Rect windowRect;
    double footerTop = 0;
};

// Opt-in log of the widgets a frame drew, so tests and automation can reach
// a widget by its label.
struct WidgetRecord {
    int64_t id = 0;
    std::string label;
    Rect rect;
    int32_t layer = 0;
    bool focusable = false;
    // Where the pointer could reach it: the clip and window it was drawn in,
    // the button it takes (mouseNone: only focusable) and whether a scroll
    // area holds it.
    Rect clip;
    int64_t windowId = 0;
    MouseButton button = mouseNone;
    bool inScrollArea = false;
    std::string tip;  // the tooltip it asked for in this frame, hovered or not
};

// The labels are those hashed in this frame and the one before (ids hashed
// between frames belong to the next): a program left running for days hashes
// countless one-off labels (rows, days, toasts), which must not pile up.
struct WidgetRecorder {
    std::unordered_map<int64_t, std::string> labels;      // hashed in this frame
    std::unordered_map<int64_t, std::string> labelsLast;  // hashed in the frame before
    std::vector<WidgetRecord> records;                    // this frame's, in drawing order
};

// The label an id was hashed from lately; empty when there is none.
std::string recordedLabel(const WidgetRecorder& recorder, int64_t id);

struct UiContext {
    RendererRef renderer;
    AppWindowRef window;
    Theme theme;
    GlyphAtlasRef font, font2;
    double scale = 1.0;
    double zoom = 1.0;
    double viewWidth = 0, viewHeight = 0, windowHeight = 0;
    double pointerX = 0, pointerY = 0;
    double lastPointerX = 0, lastPointerY = 0;
    bool pointerFromTouch = false;
    PerButton<bool> buttonsDown, buttonsPressed, buttonsReleased, doubleClicked;
    double pressX = 0, pressY = 0;
    double wheelX = 0, wheelY = 0;
    double pinchSum = 0;
    double rotateSum = 0;
    bool rotateStarted = false;
    int64_t gestureTarget = 0;
    double gestureX = 0, gestureY = 0;
    std::vector<ScrollRegion> scrollRegionsLast, scrollRegions;
    std::vector<OverlayRect> overlaysShown;
    uint8_t modifiers = 0;
    std::vector<KeyPress> keyPresses;
    std::vector<int32_t> typedRunes;
    std::array<bool, 98> keysHeld{};
    PerButton<double> lastPressTime = [] {
        PerButton<double> none;
        none.fill(kNoPairedPress);
        return none;
    }();
    double lastPressX = 0, lastPressY = 0;
    // The hovered widget: at most one a frame, chosen in interact as the
    // widgets come (hotId while the frame runs, hotIdLast the frame before's).
    // hotRect is where it was seen; hoverGiven the widget interact told it
    // was hovered, and hoverGivenMany that it told more than one.
    int64_t hotIdLast = 0, hotId = 0;
    int32_t hotLayer = -1, hotLayerLast = -1;
    Rect hotRect, hotRectLast;
    int64_t hoverGiven = 0;
    bool hoverGivenMany = false;
    int64_t activeId = 0;
    int32_t activeLayer = 0;
    int64_t focusId = 0;
    int64_t pendingFocus = 0;
    std::vector<int64_t> focusables;
    std::vector<int64_t> scrollAreaStack;
    int32_t focusVisibleFrames = 0;
    int64_t lastFocusId = 0;
    double lastViewHeight = 0;
    std::vector<int64_t> focusablesLast;
    bool tabPressed = false, tabBackwards = false;
    std::vector<int64_t> idStack;
    std::unordered_map<int64_t, std::vector<double>> rowWidths;
    std::unordered_map<int64_t, int32_t> rowCounters;
    int32_t overflowRows = 0;
    int32_t rowsBegun = 0;
    std::vector<LayoutFrame> layoutStack;
    std::unordered_map<int64_t, WidgetStateRef> states;
    std::vector<OverlayRect> overlaysLast, overlays;
    std::vector<WindowRect> windowRectsLast, windowRects;
    int64_t currentWindowId = 0;
    int64_t popupId = 0;
    Rect popupRect;
    int32_t popupOpenedFrame = 0;
    Rect popupAnchor;
    Rect popupKeep;  // presses here leave the popup open
    int32_t popupLayer = 0;
    double menuScroll = 0;       // the open popup's scroll offset
    bool menuOverflow = false;   // the open menu is taller than the room it has
    bool menuMeasuring = false;  // the open menu's first frame: measured, not shown
    Rect menuBodyRect;           // the open menu's visible entry area
    double menuContentWidth = 0;
    int32_t modalLayer = 0;
    bool modalActive = false;
    int64_t modalWindowId = 0, modalWindowIdLast = 0;
    bool layoutChanged = false;
    bool textEditing = false, textEditingLast = false;
    int32_t refusedFields = 0;  // drawn this frame holding text their owner refused
    std::string tooltipText;
    Rect tooltipRect;
    double hoverStart = 0;
    Rect tooltipCandidateRect;
    double tooltipCandidateStart = 0;
    std::string tooltipCandidateText;
    std::string tooltipShown;  // the tip the last frame drew; empty when it drew none
    CursorKind cursorShape = curArrow;
    double time = 0, dt = 0;
    int32_t frame = 0;
    Rect lastWidgetRect;
    int64_t lastWidgetId = 0;
    bool keepAnimating = false;
    bool liveState = false;
    bool redrawRequested = false;
    std::vector<WindowFrame> windowStack;
    std::unique_ptr<WidgetRecorder> recorder;
    // Tests only: every widget takes itself for hovered, so that one frame
    // draws every hover box a pointer could bring up.
    bool hoverEverything = false;

    UiContext() = default;
    UiContext(const UiContext&) = delete;
    UiContext& operator=(const UiContext&) = delete;
    // Takes the pointer query off the window.
    ~UiContext();
};

using UiContextRef = std::shared_ptr<UiContext>;

// Installs the window's pointer query; the query holds the context weakly and
// answers false once the context is gone.
UiContextRef newUiContext(AppWindowRef window, RendererRef renderer, GlyphAtlasRef font, GlyphAtlasRef font2);

void beginFrame(UiContext& ctx, double dt);
void endFrame(UiContext& ctx);

// Halves away from zero, as std::round does.
double fontSize(const UiContext& ctx);
double smallFontSize(const UiContext& ctx);
double rowHeight(const UiContext& ctx);
double smallRowHeight(const UiContext& ctx);
double spacing(const UiContext& ctx);
double windowPadding(const UiContext& ctx);
double cornerRadius(const UiContext& ctx);  // not rounded
// dp times the scale, unrounded.
inline double dp(const UiContext& ctx, double v) { return v * ctx.scale; }
// A theme size in pixels, unrounded as dp is.
inline double themeDp(const UiContext& ctx, ThemeMetric m) { return dp(ctx, ctx.theme.metrics[m]); }
// The width of a rule, an outline or a caret: one dp, but never under a
// pixel, so it stays in sight on a screen of less than one pixel a dp.
inline double hairline(const UiContext& ctx) { return std::max(1.0, dp(ctx, 1)); }

void requestUiRedraw(UiContext& ctx);

}  // namespace qm
