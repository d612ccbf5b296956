#include "platform/render/renderer.h"
#include "platform/render/drawn_area.h"

#include "core/errors.h"
#include "platform/render/gl_entry_points.h"
#include "platform/render/matrix.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <iterator>
#include <limits>
#include <mutex>
#include <new>
#include <optional>
#include <unordered_map>

namespace qm {

namespace {

const char* vertexSource = R"(#version 330 core
layout(location = 0) in vec2 aPos;
layout(location = 1) in vec2 aUV;
layout(location = 2) in vec4 aColor;
layout(location = 3) in vec4 aP;
layout(location = 4) in vec4 aQ;
uniform mat4 uProj;
out vec2 vPos;
out vec2 vUV;
out vec4 vColor;
flat out vec4 vP;
flat out vec4 vQ;
void main()
{
    gl_Position = uProj * vec4(aPos, 0.0, 1.0);
    vPos = aPos;
    vUV = aUV;
    vColor = aColor;
    vP = aP;
    vQ = aQ;
}
)";

const char* fragmentSource = R"(#version 330 core
in vec2 vPos;
in vec2 vUV;
in vec4 vColor;
flat in vec4 vP;
flat in vec4 vQ;
uniform sampler2D uTex;
out vec4 fragColor;

float rrect(vec2 p, vec2 hs, float r)
{
    vec2 q = abs(p) - hs + vec2(r, r);
    return min(max(q.x, q.y), 0.0) + length(max(q, 0.0)) - r;
}

float seg(vec2 p, vec2 a, vec2 b)
{
    vec2 ba = b - a;
    float h = clamp(dot(p - a, ba) / max(dot(ba, ba), 0.000001), 0.0, 1.0);
    return length(p - a - ba * h);
}

void main()
{
    int mode = int(vQ.z + 0.5);
    vec4 col = vColor;
    if (mode == 1) {
        fragColor = vec4(col.rgb, col.a * texture(uTex, vUV).r);
    } else if (mode == 2) {
        float d = rrect(vPos - vP.xy, vP.zw, vQ.x);
        fragColor = vec4(col.rgb, col.a * (1.0 - smoothstep(-0.5, 0.5, d)));
    } else if (mode == 3) {
        float d = rrect(vPos - vP.xy, vP.zw, vQ.x);
        float hw = vQ.y / 2.0;
        fragColor = vec4(col.rgb, col.a * (1.0 - smoothstep(hw - 0.5, hw + 0.5, abs(d + hw))));
    } else if (mode == 4) {
        fragColor = texture(uTex, vUV) * col;
    } else if (mode == 5) {
        float d = seg(vPos, vP.xy, vP.zw) - vQ.x;
        fragColor = vec4(col.rgb, col.a * (1.0 - smoothstep(-0.5, 0.5, d)));
    } else if (mode == 6) {
        float d = rrect(vPos - vP.xy, vP.zw, vQ.x);
        float blur = max(vQ.y, 0.0001);
        float a = 1.0 - smoothstep(-blur, blur, d);
        fragColor = vec4(col.rgb, col.a * a * a);
    } else if (mode == 7) {
        float d = abs(length(vPos - vP.xy) - vP.z) - vQ.y / 2.0;
        fragColor = vec4(col.rgb, col.a * (1.0 - smoothstep(-0.5, 0.5, d)));
    } else {
        fragColor = col;
    }
}
)";

// Frames drawn while keepUnchanged is set go to a canvas of the viewport's
// size, then are copied whole to the framebuffer bound at the flush: a
// window's back buffer holds nothing known after a swap, the canvas holds
// the frame on screen. A frame that differs from it only in a small area
// (a caret's blink) then draws that area alone: on a software renderer,
// drawing a whole window twice a second for a blink cost more than all the
// frames it kept. A driver without framebuffer objects draws every frame
// whole, straight to the target.
struct Canvas {
    uint32_t framebuffer = 0;  // zero while there is none
    uint32_t color = 0;
    int32_t width = 0;
    int32_t height = 0;
    Rect lastDrawnArea;
    bool copyOnlyDrawnArea = false;
    // The shapes of a frame drawn in part, those that reach into its area.
    std::vector<Vertex> vertices;
    std::vector<DrawCommand> commands;
};

// Each renderer's canvas, from newRenderer until the renderer is freed. Held
// beside the renderer rather than in it, as GL names only this file uses.
std::mutex canvasesLock;
std::unordered_map<const Renderer*, Canvas>& canvases()
{
    static auto* table = new std::unordered_map<const Renderer*, Canvas>();
    return *table;
}

Canvas& canvasOf(const Renderer& r)
{
    std::lock_guard<std::mutex> hold(canvasesLock);
    return canvases()[&r];
}

// A renderer made elsewhere than newRenderer has none, and allocates none.
Canvas* findCanvas(const Renderer& r)
{
    std::lock_guard<std::mutex> hold(canvasesLock);
    auto it = canvases().find(&r);
    return it == canvases().end() ? nullptr : &it->second;
}

// A scissor edge that no int32 can hold is clamped instead of wrapping.
GLint saturate(double v)
{
    if (std::isnan(v))
        return 0;
    if (v <= double(std::numeric_limits<int32_t>::min()))
        return std::numeric_limits<int32_t>::min();
    if (v >= double(std::numeric_limits<int32_t>::max()))
        return std::numeric_limits<int32_t>::max();
    return GLint(v);
}

}  // namespace

const std::vector<std::string>& rendererGlFunctions()
{
    static const std::vector<std::string> names = {
        "glGetIntegerv",
        "glEnable",
        "glDisable",
        "glViewport",
        "glScissor",
        "glBlendFuncSeparate",
        "glPixelStorei",
        "glCreateShader",
        "glShaderSource",
        "glCompileShader",
        "glGetShaderiv",
        "glGetShaderInfoLog",
        "glDeleteShader",
        "glCreateProgram",
        "glAttachShader",
        "glBindFragDataLocation",
        "glLinkProgram",
        "glGetProgramiv",
        "glGetProgramInfoLog",
        "glUseProgram",
        "glGetUniformLocation",
        "glUniform1i",
        "glUniformMatrix4fv",
        "glGenBuffers",
        "glBindBuffer",
        "glBufferData",
        "glGenVertexArrays",
        "glBindVertexArray",
        "glEnableVertexAttribArray",
        "glVertexAttribPointer",
        "glDrawArrays",
        "glGenTextures",
        "glBindTexture",
        "glTexImage2D",
        "glTexSubImage2D",
        "glTexParameteri",
        "glDeleteTextures",
        "glActiveTexture",
        "glClearColor",
        "glClear",
    };
    return names;
}

RendererRef newRenderer()
{
    std::string missing = firstMissingGlFunction(rendererGlFunctions());
    if (!missing.empty())
        throw ValueError("OpenGL function not available: " + missing);
    std::shared_ptr<Renderer> r(new Renderer, [](Renderer* made) {
        {
            std::lock_guard<std::mutex> hold(canvasesLock);
            canvases().erase(made);
        }
        delete made;
    });
    r->shader = newShader(vertexSource, fragmentSource, "");
    GLuint vao = 0, vbo = 0;
    glGenVertexArrays(1, &vao);
    glGenBuffers(1, &vbo);
    glBindVertexArray(vao);
    glBindBuffer(GL_ARRAY_BUFFER, vbo);
    constexpr GLsizei stride = sizeof(Vertex);
    struct Attribute {
        GLint size;
        GLenum type;
        GLboolean normalized;
        size_t offset;
    };
    const Attribute attributes[] = {
        {2, GL_FLOAT, GL_FALSE, offsetof(Vertex, pos)},
        {2, GL_FLOAT, GL_FALSE, offsetof(Vertex, uv)},
        {4, GL_UNSIGNED_BYTE, GL_TRUE, offsetof(Vertex, color)},
        {4, GL_FLOAT, GL_FALSE, offsetof(Vertex, p)},
        {4, GL_FLOAT, GL_FALSE, offsetof(Vertex, q)},
    };
    for (GLuint i = 0; i < 5; ++i) {
        const Attribute& a = attributes[i];
        glEnableVertexAttribArray(i);
        glVertexAttribPointer(i, a.size, a.type, a.normalized, stride, reinterpret_cast<const void*>(a.offset));
    }
    glBindVertexArray(0);
    const uint8_t white[4] = {0xFF, 0xFF, 0xFF, 0xFF};
    r->whiteTexture = newTexture(1, 1, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, white, true, true);
    r->whiteTextureName = r->whiteTexture->name;
    r->vertexArray = vao;
    r->vertexBuffer = vbo;
    return r;
}

void beginRendererFrame(Renderer& r, int32_t width, int32_t height)
{
    r.viewportWidth = width;
    r.viewportHeight = height;
    r.vertices.clear();
    r.layers.assign(1, {});
    r.clipStacks.assign(1, {});
    r.layer = 0;
    r.layers[0].push_back({0, 0, r.whiteTextureName, Rect{}, false});
}

void setLayer(Renderer& r, int32_t layer)
{
    if (layer < 0)
        throw IndexError("layer out of range");
    while (size_t(layer) >= r.layers.size()) {
        r.layers.emplace_back();
        r.clipStacks.emplace_back();
    }
    r.layer = layer;
}

int32_t currentLayer(const Renderer& r) { return r.layer; }

void pushClip(Renderer& r, const Rect& clip)
{
    if (r.clipStacks.empty())
        setLayer(r, 0);
    std::vector<Rect>& stack = r.clipStacks[size_t(r.layer)];
    stack.push_back(stack.empty() ? clip : intersectRect(clip, stack.back()));
}

void popClip(Renderer& r)
{
    if (size_t(r.layer) < r.clipStacks.size() && !r.clipStacks[size_t(r.layer)].empty())
        r.clipStacks[size_t(r.layer)].pop_back();
}

Rect currentClip(const Renderer& r)
{
    if (size_t(r.layer) < r.clipStacks.size() && !r.clipStacks[size_t(r.layer)].empty())
        return r.clipStacks[size_t(r.layer)].back();
    return {0, 0, double(r.viewportWidth), double(r.viewportHeight)};
}

void setDrawState(Renderer& r, uint32_t texture)
{
    if (size_t(r.layer) >= r.layers.size())
        setLayer(r, r.layer);
    const std::vector<Rect>& stack = r.clipStacks[size_t(r.layer)];
    bool clipped = !stack.empty();
    Rect clip = clipped ? stack.back() : Rect{};
    std::vector<DrawCommand>& commands = r.layers[size_t(r.layer)];
    int32_t count = int32_t(r.vertices.size());
    if (!commands.empty()) {
        DrawCommand& c = commands.back();
        if (c.first + c.count == count && c.texture == texture && c.clipped == clipped && (!clipped || c.clip == clip))
            return;
        if (c.count == 0) {
            c = {count, 0, texture, clip, clipped};
            return;
        }
    }
    commands.push_back({count, 0, texture, clip, clipped});
}

void pushVertex(Renderer& r, double x, double y, double u, double v, Color color, const std::array<double, 4>& p,
    double qx, double qy, float mode)
{
    Vertex& vx = r.vertices.emplace_back();
    vx.pos[0] = float(x);
    vx.pos[1] = float(y);
    vx.uv[0] = float(u);
    vx.uv[1] = float(v);
    vx.color[0] = colorByte(color.r);
    vx.color[1] = colorByte(color.g);
    vx.color[2] = colorByte(color.b);
    vx.color[3] = colorByte(color.a);
    for (int i = 0; i < 4; ++i)
        vx.p[i] = float(p[size_t(i)]);
    vx.q[0] = float(qx);
    vx.q[1] = float(qy);
    vx.q[2] = mode;
    vx.q[3] = 0;
    if (size_t(r.layer) >= r.layers.size() || r.layers[size_t(r.layer)].empty())
        setDrawState(r, r.whiteTextureName);
    r.layers[size_t(r.layer)].back().count += 1;
}

void pushQuad(Renderer& r, double x0, double y0, double x1, double y1, Color color, const std::array<double, 4>& p,
    double qx, double qy, float mode, uint32_t texture, double u0, double v0, double u1, double v1)
{
    setDrawState(r, texture);
    pushVertex(r, x0, y0, u0, v0, color, p, qx, qy, mode);
    pushVertex(r, x1, y0, u1, v0, color, p, qx, qy, mode);
    pushVertex(r, x1, y1, u1, v1, color, p, qx, qy, mode);
    pushVertex(r, x0, y0, u0, v0, color, p, qx, qy, mode);
    pushVertex(r, x1, y1, u1, v1, color, p, qx, qy, mode);
    pushVertex(r, x0, y1, u0, v1, color, p, qx, qy, mode);
}

namespace {

bool sameAsShown(const Renderer& r)
{
    const Renderer::ShownFrame& s = r.shown;
    return s.valid && s.width == r.viewportWidth && s.height == r.viewportHeight && s.clears == r.clears
        && (!r.clears || s.clearColor == r.clearColor) && s.textureChanges == textureChanges()
        && s.vertices.size() == r.vertices.size()
        && (r.vertices.empty()
            || std::memcmp(s.vertices.data(), r.vertices.data(), r.vertices.size() * sizeof(Vertex)) == 0)
        && s.layers == r.layers;
}

void retireAtlasTextures(Renderer& r)
{
    for (const GlyphAtlasRef& atlas : r.frameAtlases)
        deleteRetiredTextures(*atlas);
    r.frameAtlases.clear();
}

// Clears and hands the vector's memory back, without allocating.
template <typename T>
void release(std::vector<T>& items)
{
    std::vector<T>().swap(items);
}

void forgetShownFrame(Renderer& r)
{
    Renderer::ShownFrame& s = r.shown;
    s.valid = false;
    release(s.vertices);
    release(s.layers);
}

// The copy sameAsShown compares the next frame with: as large as the frame,
// and so the first thing a frame grown past the memory left cannot have.
void keepShownFrame(Renderer& r)
{
    Renderer::ShownFrame& s = r.shown;
    s.valid = false;
    try {
        s.vertices.assign(r.vertices.begin(), r.vertices.end());
        s.layers = r.layers;
    } catch (const std::bad_alloc&) {
        forgetShownFrame(r);
        return;
    }
    s.valid = true;
    s.width = r.viewportWidth;
    s.height = r.viewportHeight;
    s.clears = r.clears;
    s.clearColor = r.clearColor;
}

// Triangles are drawn in threes from each command's first vertex.
constexpr int32_t kTriangleVertices = 3;

// A frame whose changed area covers more of the viewport than this is drawn
// whole: culling its shapes would cost more than it saves.
constexpr double kLargestPart = 0.25;

// A command's vertices with the layer it is drawn in.
struct Span {
    int32_t first = 0;
    int32_t count = 0;
    size_t layer = 0;
    const DrawCommand* command = nullptr;
};

// The frame's commands in the order of their vertices; empty when a
// command holds a part of a triangle, which no part can be drawn of.
std::vector<Span> spansOf(const std::vector<std::vector<DrawCommand>>& layers)
{
    std::vector<Span> spans;
    for (size_t layer = 0; layer < layers.size(); ++layer) {
        for (const DrawCommand& c : layers[layer]) {
            if (c.count <= 0)
                continue;
            if (c.count % kTriangleVertices != 0 || c.first % kTriangleVertices != 0)
                return {};
            spans.push_back({c.first, c.count, layer, &c});
        }
    }
    std::sort(spans.begin(), spans.end(), [](const Span& a, const Span& b) { return a.first < b.first; });
    return spans;
}

bool drawnAlike(const Span& a, const Span& b)
{
    const DrawCommand& x = *a.command;
    const DrawCommand& y = *b.command;
    return a.layer == b.layer && x.texture == y.texture && x.clipped == y.clipped && (!x.clipped || x.clip == y.clip);
}

// Whether each vertex of the shown frame in [from, to) is drawn as the
// vertex `shift` places on in the new one: in the same layer, with the same
// texture and clip, so its pixels come out the same.
bool drawnAlikeOver(
    const std::vector<Span>& shown, const std::vector<Span>& now, int32_t from, int32_t to, int32_t shift)
{
    auto containing = [](const std::vector<Span>& spans, int32_t at) {
        auto it =
            std::upper_bound(spans.begin(), spans.end(), at, [](int32_t v, const Span& s) { return v < s.first; });
        return it == spans.begin() ? spans.end() : std::prev(it);
    };
    for (int32_t at = from; at < to;) {
        auto a = containing(shown, at), b = containing(now, at + shift);
        if (a == shown.end() || b == now.end() || at >= a->first + a->count || at + shift >= b->first + b->count
            || !drawnAlike(*a, *b))
            return false;
        at = std::min({to, a->first + a->count, b->first + b->count - shift});
    }
    return true;
}

struct Bounds {
    double left = std::numeric_limits<double>::infinity();
    double top = std::numeric_limits<double>::infinity();
    double right = -std::numeric_limits<double>::infinity();
    double bottom = -std::numeric_limits<double>::infinity();

    void add(const Vertex& v)
    {
        left = std::min(left, double(v.pos[0]));
        right = std::max(right, double(v.pos[0]));
        top = std::min(top, double(v.pos[1]));
        bottom = std::max(bottom, double(v.pos[1]));
    }
    bool finite() const
    {
        return std::isfinite(left) && std::isfinite(right) && std::isfinite(top) && std::isfinite(bottom);
    }
};

// The whole pixels, within the viewport, that the shapes of the shown frame
// and the new one that differ may have covered; none when the frame must be
// drawn whole (nothing shown to build on, another size, clear colour or
// texture, a change spread too wide or not a change of shapes alone).
std::optional<Rect> changedArea(const Renderer& r)
{
    const Renderer::ShownFrame& s = r.shown;
    if (!s.valid || s.width != r.viewportWidth || s.height != r.viewportHeight || s.clears != r.clears
        || (r.clears && !(s.clearColor == r.clearColor)) || s.textureChanges != textureChanges())
        return std::nullopt;
    const std::vector<Vertex>& before = s.vertices;
    const std::vector<Vertex>& after = r.vertices;
    const int32_t beforeCount = int32_t(before.size()), afterCount = int32_t(after.size());
    const int32_t shortest = std::min(beforeCount, afterCount);
    auto same = [&](int32_t i, int32_t j) {
        return std::memcmp(&before[size_t(i)], &after[size_t(j)], sizeof(Vertex)) == 0;
    };
    int32_t head = 0;
    while (head < shortest && same(head, head))
        ++head;
    int32_t tail = 0;
    while (tail < shortest - head && same(beforeCount - 1 - tail, afterCount - 1 - tail))
        ++tail;
    head -= head % kTriangleVertices;
    tail -= tail % kTriangleVertices;
    const std::vector<Span> shownSpans = spansOf(s.layers), spans = spansOf(r.layers);
    if ((shownSpans.empty() && beforeCount > 0) || (spans.empty() && afterCount > 0)
        || !drawnAlikeOver(shownSpans, spans, 0, head, 0)
        || !drawnAlikeOver(shownSpans, spans, beforeCount - tail, beforeCount, afterCount - beforeCount))
        return std::nullopt;
    Bounds changed;
    for (int32_t i = head; i < beforeCount - tail; ++i)
        changed.add(before[size_t(i)]);
    for (int32_t i = head; i < afterCount - tail; ++i)
        changed.add(after[size_t(i)]);
    if (head >= beforeCount - tail && head >= afterCount - tail)
        return Rect{};
    if (!changed.finite())
        return std::nullopt;
    // A triangle lights only pixels whose centres it covers, all within a
    // pixel of its corners.
    const double width = r.viewportWidth, height = r.viewportHeight;
    const double left = std::clamp(std::floor(changed.left) - 1, 0.0, width);
    const double top = std::clamp(std::floor(changed.top) - 1, 0.0, height);
    const double right = std::clamp(std::ceil(changed.right) + 1, 0.0, width);
    const double bottom = std::clamp(std::ceil(changed.bottom) + 1, 0.0, height);
    const Rect area{left, top, right - left, bottom - top};
    if (area.w * area.h > kLargestPart * width * height)
        return std::nullopt;
    return area;
}

// The frame's triangles that reach into the area, in the order they are
// drawn, with their commands: all a redraw of the area needs.
void gatherPart(const Renderer& r, Canvas& canvas, const Rect& area)
{
    std::vector<Vertex>& part = canvas.vertices;
    part.clear();
    canvas.commands.clear();
    for (const std::vector<DrawCommand>& commands : r.layers) {
        for (const DrawCommand& c : commands) {
            const int32_t start = int32_t(part.size());
            for (int32_t i = c.first; i + kTriangleVertices <= c.first + c.count; i += kTriangleVertices) {
                Bounds b;
                for (int32_t k = 0; k < kTriangleVertices; ++k)
                    b.add(r.vertices[size_t(i + k)]);
                if (b.right < area.x || b.left > area.x + area.w || b.bottom < area.y || b.top > area.y + area.h)
                    continue;
                part.insert(part.end(), r.vertices.begin() + i, r.vertices.begin() + i + kTriangleVertices);
            }
            const int32_t count = int32_t(part.size()) - start;
            if (count > 0)
                canvas.commands.push_back({start, count, c.texture, c.clip, c.clipped});
        }
    }
}

bool canvasAvailable()
{
    return glGenFramebuffers && glBindFramebuffer && glDeleteFramebuffers && glGenRenderbuffers && glBindRenderbuffer
        && glDeleteRenderbuffers && glRenderbufferStorage && glFramebufferRenderbuffer && glCheckFramebufferStatus
        && glBlitFramebuffer;
}

void forgetCanvas(Canvas& canvas)
{
    if (canvas.framebuffer != 0)
        glDeleteFramebuffers(1, &canvas.framebuffer);
    if (canvas.color != 0)
        glDeleteRenderbuffers(1, &canvas.color);
    canvas.framebuffer = canvas.color = 0;
}

// Makes the canvas the viewport's size, once per size: true when there is
// one to draw to, and `fresh` when it holds nothing yet.
bool readyCanvas(const Renderer& r, Canvas& canvas, GLint target, bool& fresh)
{
    fresh = false;
    if (canvas.width == r.viewportWidth && canvas.height == r.viewportHeight)
        return canvas.framebuffer != 0;
    canvas.width = r.viewportWidth;
    canvas.height = r.viewportHeight;
    fresh = true;
    if (!canvasAvailable())
        return false;
    if (r.viewportWidth <= 0 || r.viewportHeight <= 0) {
        forgetCanvas(canvas);
        return false;
    }
    if (canvas.framebuffer == 0) {
        glGenFramebuffers(1, &canvas.framebuffer);
        glGenRenderbuffers(1, &canvas.color);
    }
    glBindRenderbuffer(GL_RENDERBUFFER, canvas.color);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, r.viewportWidth, r.viewportHeight);
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    glBindFramebuffer(GL_FRAMEBUFFER, canvas.framebuffer);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, canvas.color);
    const bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    glBindFramebuffer(GL_FRAMEBUFFER, GLuint(target));
    if (!complete)
        forgetCanvas(canvas);
    return complete;
}

void setScissor(const Renderer& r, const Rect& k)
{
    double left = std::floor(k.x), top = std::floor(k.y);
    double right = std::ceil(k.x + k.w), bottom = std::ceil(k.y + k.h);
    glEnable(GL_SCISSOR_TEST);
    glScissor(saturate(left), saturate(double(r.viewportHeight) - bottom), saturate(std::max(right - left, 0.0)),
        saturate(std::max(bottom - top, 0.0)));
}

// Draws the commands from the vertices uploaded; within the area alone when
// one is given.
int32_t drawCommands(const Renderer& r, const std::vector<DrawCommand>& commands, const Rect* area)
{
    int32_t calls = 0;
    for (const DrawCommand& c : commands) {
        if (c.count <= 0)
            continue;
        if (area)
            setScissor(r, c.clipped ? intersectRect(c.clip, *area) : *area);
        else if (c.clipped)
            setScissor(r, c.clip);
        else
            glDisable(GL_SCISSOR_TEST);
        glBindTexture(GL_TEXTURE_2D, c.texture);
        glDrawArrays(GL_TRIANGLES, c.first, c.count);
        ++calls;
    }
    return calls;
}

}  // namespace

Rect lastDrawnArea(const Renderer& r)
{
    const Canvas* canvas = findCanvas(r);
    return canvas ? canvas->lastDrawnArea : Rect{};
}

void copyOnlyDrawnArea(Renderer& r, bool only) { canvasOf(r).copyOnlyDrawnArea = only; }

void dropRendererFrame(Renderer& r)
{
    release(r.vertices);
    release(r.layers);
    release(r.clipStacks);
    if (Canvas* canvas = findCanvas(r)) {
        release(canvas->vertices);
        release(canvas->commands);
    }
    r.layer = 0;
    retireAtlasTextures(r);
    forgetShownFrame(r);
    r.lastFrameKept = false;
}

void flushRenderer(Renderer& r)
{
    Canvas& canvas = canvasOf(r);
    r.lastFrameKept = r.keepUnchanged && sameAsShown(r);
    if (r.lastFrameKept) {
        canvas.lastDrawnArea = {};
        retireAtlasTextures(r);
        return;
    }
    GLint target = 0;
    bool onCanvas = false, fresh = true;
    if (r.keepUnchanged) {
        glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &target);
        onCanvas = readyCanvas(r, canvas, target, fresh);
    }
    std::optional<Rect> part;
    if (onCanvas && !fresh) {
        try {
            part = changedArea(r);
            if (part)
                gatherPart(r, canvas, *part);
        } catch (const std::bad_alloc&) {
            part.reset();
        }
    }
    if (r.keepUnchanged)
        keepShownFrame(r);
    else
        r.shown.valid = false;
    canvas.lastDrawnArea = part ? *part : Rect{0, 0, double(r.viewportWidth), double(r.viewportHeight)};
    if (onCanvas)
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, canvas.framebuffer);
    if (r.clears) {
        glViewport(0, 0, r.viewportWidth, r.viewportHeight);
        if (part)
            setScissor(r, *part);
        else
            glDisable(GL_SCISSOR_TEST);
        glClearColor(r.clearColor.r, r.clearColor.g, r.clearColor.b, r.clearColor.a);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glDisable(GL_SCISSOR_TEST);
    }
    // Taken after the atlases' uploads of this frame, which come before
    // the flush.
    r.shown.textureChanges = textureChanges();
    const std::vector<Vertex>& vertices = part ? canvas.vertices : r.vertices;
    if (!vertices.empty()) {
        glBindVertexArray(r.vertexArray);
        glBindBuffer(GL_ARRAY_BUFFER, r.vertexBuffer);
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(vertices.size() * sizeof(Vertex)), vertices.data(), GL_STREAM_DRAW);
        useShader(*r.shader);
        setUniformMat4(*r.shader, "uProj", orthoMatrix(0, r.viewportWidth, r.viewportHeight, 0, -1, 1));
        setUniformInt(*r.shader, "uTex", 0);
        glViewport(0, 0, r.viewportWidth, r.viewportHeight);
        glEnable(GL_BLEND);
        glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_CULL_FACE);
        glActiveTexture(GL_TEXTURE0);
        int32_t calls = 0;
        if (part) {
            calls = drawCommands(r, canvas.commands, &*part);
        } else {
            for (const std::vector<DrawCommand>& commands : r.layers)
                calls += drawCommands(r, commands, nullptr);
        }
        glDisable(GL_SCISSOR_TEST);
        glBindVertexArray(0);
        r.lastVertexCount = int32_t(r.vertices.size());
        r.lastDrawCalls = calls;
    }
    if (onCanvas) {
        glBindFramebuffer(GL_READ_FRAMEBUFFER, canvas.framebuffer);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, GLuint(target));
        // Copying the whole canvas through a software renderer cost as
        // much as drawing the frame.
        const Rect a =
            part && canvas.copyOnlyDrawnArea ? *part : Rect{0, 0, double(r.viewportWidth), double(r.viewportHeight)};
        const GLint left = saturate(a.x), right = saturate(a.x + a.w);
        const GLint bottom = saturate(r.viewportHeight - (a.y + a.h)), top = saturate(r.viewportHeight - a.y);
        glBlitFramebuffer(left, bottom, right, top, left, bottom, right, top, GL_COLOR_BUFFER_BIT, GL_NEAREST);
        glBindFramebuffer(GL_FRAMEBUFFER, GLuint(target));
    }
    retireAtlasTextures(r);
}

}  // namespace qm
