/*
 * Implements the headless UI harness that the widget tests drive. Input helpers queue
 * WindowEvents, and move records the pointer position that press, release and wheel later reuse.
 * frame feeds the whole queue to the context and then runs one beginFrame, widgets, drawTooltip,
 * endFrame pass. The read-back side turns the renderer's layered vertex buffer into Shape values
 * that tests filter by mode or by rect. Widget lookups need recordWidgets to have been called
 * first.
 */
#include "ui_harness.h"

#include "codecs/font/builtin_fonts.h"
#include "codecs/font/font.h"
#include "core/utf8.h"
#include "ui/input.h"
#include "ui/tooltip.h"

#include <cmath>
#include <cstring>

namespace qm::testing {

namespace {

// Each context font gets its own atlas, parsed from the built-in font bytes, with 1024 passed to
// newGlyphAtlas.
GlyphAtlasRef builtinAtlas(BuiltinFont which) { return newGlyphAtlas(parseTrueType(builtinFontFile(which)), 1024); }

}  // namespace

UiHarness::UiHarness(int32_t width, int32_t height, double scale)
{
    // The mock GL table goes in before the renderer is created, and call recording is turned off.
    mockgl::install();
    mockgl::state.recording = false;
    PlatformWindowRef platform = newFakePlatformWindow();
    fake = platform->fake;
    // Size and scale go on the fake platform window before the AppWindow is created on it.
    fake->width = width;
    fake->height = height;
    fake->scale = scale;
    window = newAppWindowOn(platform, "test");
    renderer = newRenderer();
    ctx =
        newUiContext(window, renderer, builtinAtlas(BuiltinFont::sansRegular), builtinAtlas(BuiltinFont::sansSemiBold));
}

UiHarness::~UiHarness() = default;

// The fake window and the AppWindow each keep their own size fields, so both are set; the new size
// takes effect on the next frame.
void UiHarness::setSize(int32_t width, int32_t height)
{
    fake->width = width;
    fake->height = height;
    window->width = width;
    window->height = height;
}

void UiHarness::setScale(double scale)
{
    fake->scale = scale;
    window->scale = scale;
}

// A fresh recorder replaces any earlier one, so all earlier records and labels are dropped.
void UiHarness::recordWidgets() { ctx->recorder = std::make_unique<WidgetRecorder>(); }

void UiHarness::event(const WindowEvent& e) { queue.push_back(e); }

// The position is remembered in lastX/lastY because press, release and wheel carry no coordinates
// of their own.
void UiHarness::move(double x, double y)
{
    WindowEvent e;
    e.kind = weMouseMove;
    e.x = x;
    e.y = y;
    event(e);
    lastX = x;
    lastY = y;
}

void UiHarness::press(MouseButton button, uint8_t modifiers)
{
    WindowEvent e;
    e.kind = weMouseDown;
    e.x = lastX;
    e.y = lastY;
    e.button = button;
    e.modifiers = modifiers;
    event(e);
}

void UiHarness::release(MouseButton button, uint8_t modifiers)
{
    WindowEvent e;
    e.kind = weMouseUp;
    e.x = lastX;
    e.y = lastY;
    e.button = button;
    e.modifiers = modifiers;
    event(e);
}

// All three events are only queued, so the next frame sees the move, the press and the release
// together.
void UiHarness::click(double x, double y, MouseButton button)
{
    move(x, y);
    press(button);
    release(button);
}

// Key down and key up go into the same queue, so both arrive in one frame.
void UiHarness::key(uint8_t k, uint8_t modifiers)
{
    WindowEvent e;
    e.kind = weKeyDown;
    e.key = k;
    e.modifiers = modifiers;
    event(e);
    e.kind = weKeyUp;
    event(e);
}

// Queues one weText event for each decoded code point, advancing by the decoded length. For
// example, "é" is two UTF-8 bytes and becomes one event.
void UiHarness::type(std::string_view utf8, uint8_t modifiers)
{
    for (size_t at = 0; at < utf8.size();) {
        Utf8Step step = decodeUtf8(utf8, at);
        at += step.length;
        WindowEvent e;
        e.kind = weText;
        e.codepoint = int32_t(step.codePoint);
        e.modifiers = modifiers;
        event(e);
    }
}

void UiHarness::wheel(double dy)
{
    WindowEvent e;
    e.kind = weScroll;
    e.x = lastX;
    e.y = lastY;
    e.dy = dy;
    event(e);
}

// first marks the start of a gesture with repeat 0. Every later step of the gesture is sent with
// repeat 1.
void UiHarness::touchScroll(double x, double y, double dy, bool first)
{
    WindowEvent e;
    e.kind = weTouchScroll;
    e.x = x;
    e.y = y;
    e.dy = dy;
    e.repeat = first ? 0 : 1;
    e.fromTouch = 1;
    event(e);
}

// Events are fed before beginFrame, so widgets drawn in this frame already see the input queued
// since the last frame.
void UiHarness::frame(const std::function<void()>& widgets)
{
    for (const WindowEvent& e : queue)
        feedEvent(*ctx, e);
    queue.clear();
    beginFrame(*ctx, dt);
    if (widgets)
        widgets();
    drawTooltip(*ctx);
    endFrame(*ctx);
}

void UiHarness::frames(int n, const std::function<void()>& widgets)
{
    for (int i = 0; i < n; ++i)
        frame(widgets);
}

std::vector<Shape> UiHarness::shapes() const { return shapesOf(*renderer); }

// Splits each draw command's vertex range into quads and lone triangles. Each piece becomes one
// Shape that carries the command's layer and clip.
std::vector<Shape> shapesOf(const Renderer& r)
{
    std::vector<Shape> out;
    auto shapeFrom = [&](size_t first, size_t n, int32_t layer, const DrawCommand& c) {
        Shape s;
        const Vertex& v = r.vertices[first];
        // The bounds are the min/max box over every vertex of the piece. Mode, colour and the p/q
        // parameters are read from its first vertex only.
        double x0 = v.pos[0], y0 = v.pos[1], x1 = x0, y1 = y0;
        for (size_t i = first; i < first + n; ++i) {
            x0 = std::min<double>(x0, r.vertices[i].pos[0]);
            y0 = std::min<double>(y0, r.vertices[i].pos[1]);
            x1 = std::max<double>(x1, r.vertices[i].pos[0]);
            y1 = std::max<double>(y1, r.vertices[i].pos[1]);
        }
        s.mode = int(v.q[2]);
        s.bounds = {x0, y0, x1 - x0, y1 - y0};
        // Vertex colours are bytes, so every channel comes back as a multiple of 1/255.
        s.color = {v.color[0] / 255.0f, v.color[1] / 255.0f, v.color[2] / 255.0f, v.color[3] / 255.0f};
        s.layer = layer;
        s.clipped = c.clipped;
        s.clip = c.clip;
        s.p = {v.p[0], v.p[1], v.p[2], v.p[3]};
        s.q = {v.q[0], v.q[1]};
        bool centred = s.mode == modeRoundRect || s.mode == modeRoundOutline || s.mode == modeShadow;
        // Rounded shapes and shadows draw a quad larger than themselves. Here p holds the centre
        // and the half-sizes, so p = {100, 50, 40, 10} gives rect {60, 40, 80, 20}.
        s.rect = centred ? Rect{s.p[0] - s.p[2], s.p[1] - s.p[3], 2.0 * s.p[2], 2.0 * s.p[3]} : s.bounds;
        return s;
    };
    for (size_t layer = 0; layer < r.layers.size(); ++layer) {
        for (const DrawCommand& c : r.layers[layer]) {
            size_t i = size_t(c.first), end = size_t(c.first + c.count);
            while (i < end) {
                // pushQuad's six vertices repeat corners 0 and 2; anything else
                // is a lone triangle of a fan.
                bool quad = i + 6 <= end && std::memcmp(&r.vertices[i], &r.vertices[i + 3], sizeof(Vertex)) == 0
                    && std::memcmp(&r.vertices[i + 2], &r.vertices[i + 4], sizeof(Vertex)) == 0;
                // Near the end of a command a quad test can fail, and fewer than three vertices
                // may be left. std::min then keeps the slice inside the command.
                size_t n = quad ? 6 : 3;
                out.push_back(shapeFrom(i, std::min(n, end - i), int32_t(layer), c));
                i += n;
            }
        }
    }
    return out;
}

std::vector<Shape> UiHarness::shapesOfMode(int mode) const
{
    std::vector<Shape> out;
    for (const Shape& s : shapes())
        if (s.mode == mode)
            out.push_back(s);
    return out;
}

// Returns the first record with this label from the last frame. It returns nullptr when the
// recorder is off or no widget with that label was recorded.
const WidgetRecord* UiHarness::widget(const std::string& label) const
{
    if (!ctx->recorder)
        return nullptr;
    for (const WidgetRecord& w : ctx->recorder->records)
        if (w.label == label)
            return &w;
    return nullptr;
}

Rect UiHarness::rectOf(const std::string& label) const
{
    const WidgetRecord* w = widget(label);
    // {-1, -1, 0, 0} is returned when the label is missing, so rect.w > 0 works as a "was
    // recorded" test.
    return w ? w->rect : Rect{-1, -1, 0, 0};
}

void UiHarness::clickWidget(const std::string& label, MouseButton button)
{
    Rect r = rectOf(label);
    // Clicks at the centre of the rect. For a missing label this is (-1, -1), outside the view.
    click(r.x + r.w / 2, r.y + r.h / 2, button);
}

std::vector<Color> fillsAt(const std::vector<Shape>& shapes, const Rect& rect)
{
    std::vector<Color> out;
    for (const Shape& s : shapes) {
        if (s.mode == modeText)
            continue;
        // Shadows and lines are skipped along with text. Only flat and rounded fills can match,
        // and each of the four rect fields must lie within 0.01 of the target.
        if (s.mode == modeShadow || s.mode == modeLine)
            continue;
        if (std::fabs(s.rect.x - rect.x) < 0.01 && std::fabs(s.rect.y - rect.y) < 0.01
            && std::fabs(s.rect.w - rect.w) < 0.01 && std::fabs(s.rect.h - rect.h) < 0.01)
            out.push_back(s.color);
    }
    return out;
}

bool sameColor(Color a, Color b, float tolerance)
{
    // The default tolerance is just over one byte step, so a colour that went through the 0–255
    // read-back still matches its float source.
    return std::fabs(a.r - b.r) <= tolerance && std::fabs(a.g - b.g) <= tolerance && std::fabs(a.b - b.b) <= tolerance
        && std::fabs(a.a - b.a) <= tolerance;
}

}  // namespace qm::testing
