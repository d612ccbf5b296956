/*
 * Runs the renderer against the mock GL table and checks both the renderer's own data (vertices,
 * layers, statistics, drawn area) and the GL calls it made. The fixture installs the mock, creates
 * a renderer, starts an 800x600 frame and then clears the log, so each test sees only its own
 * calls. A test draws shapes, calls flushRenderer and reads mockgl::state, and starts a new frame
 * and clears the log again before any further flush it inspects. The tests outside the fixture
 * cover matrices, rectangles, shader errors and textures, each installing the mock itself where GL
 * is needed.
 */
#include "platform/render/drawn_area.h"
#include "platform/render/renderer.h"

#include "core/errors.h"
#include "platform/render/matrix.h"
#include "platform/render/primitives.h"
#include "platform/render/shader.h"
#include "render_helpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <optional>

namespace qm {
namespace {

using testing::quadAt;
using testing::QuadShape;

// Opaque red, used as the usual shape and clear colour.
const Color red{1, 0, 0, 1};

class RendererTest : public ::testing::Test {
protected:
    // install must come before newRenderer so the renderer's GL calls reach the mock. The log is
    // cleared last so setup calls are not counted.
    void SetUp() override
    {
        mockgl::install();
        r = newRenderer();
        beginRendererFrame(*r, 800, 600);
        mockgl::state.calls.clear();
    }

    // Flushes the current frame and counts the glDrawArrays calls logged since the last clear.
    int drawCalls()
    {
        flushRenderer(*r);
        return int(mockgl::callsNamed("glDrawArrays").size());
    }

    RendererRef r;
};

// Two rectangles with the same texture and clip are expected to join into one draw of 12 vertices,
// 6 per rectangle.
TEST_F(RendererTest, CommandsJoinWhileTextureAndClipStay)
{
    fillRect(*r, {0, 0, 10, 10}, red);
    fillRect(*r, {20, 0, 10, 10}, red);
    EXPECT_EQ(drawCalls(), 1);
    EXPECT_EQ(r->lastDrawCalls, 1);
    EXPECT_EQ(r->lastVertexCount, 12);

    // Text drawn between the rectangles uses the atlas texture, so the three shapes need three
    // draws.
    auto atlas = newGlyphAtlas(testing::dejaVuSans(), 256);
    // A fresh frame and an empty log, so the second count starts from zero.
    beginRendererFrame(*r, 800, 600);
    mockgl::state.calls.clear();
    fillRect(*r, {0, 0, 10, 10}, red);
    renderText(*r, atlas, "Hi", 10, 50, 16, colorWhite);
    fillRect(*r, {20, 0, 10, 10}, red);
    EXPECT_EQ(drawCalls(), 3);
}

TEST_F(RendererTest, FlushUploadsOnceAndDrawsLayersInOrder)
{
    // The first shape goes to layer 1 and the second to layer 0. Vertices are uploaded in the
    // order added, first at offset 0 and second at 6, but layer 0 is drawn first.
    setLayer(*r, 1);
    fillRect(*r, {0, 0, 10, 10}, red);
    setLayer(*r, 0);
    fillRect(*r, {5, 5, 10, 10}, colorBlack);
    flushRenderer(*r);
    auto uploads = mockgl::callsNamed("glBufferData");
    ASSERT_EQ(uploads.size(), 1u);
    // The whole frame goes up in a single glBufferData: 12 vertices at 52 bytes each.
    EXPECT_EQ(uploads[0].args[1], 12 * 52);
    EXPECT_EQ(mockgl::state.lastBuffer.size(), 12u * 52u);
    auto draws = mockgl::callsNamed("glDrawArrays");
    ASSERT_EQ(draws.size(), 2u);
    // args[1] of glDrawArrays is the first vertex drawn.
    EXPECT_EQ(draws[0].args[1], 6) << "layer 0 (second shape) first";
    EXPECT_EQ(draws[1].args[1], 0);

    // An empty frame changes nothing, not even the statistics.
    beginRendererFrame(*r, 800, 600);
    // Clearing the log after beginRendererFrame leaves only the flush's calls, and there must be
    // none. The statistics still hold the previous frame's 2 draws and 12 vertices.
    mockgl::state.calls.clear();
    flushRenderer(*r);
    EXPECT_TRUE(mockgl::state.calls.empty());
    EXPECT_EQ(r->lastDrawCalls, 2);
    EXPECT_EQ(r->lastVertexCount, 12);
}

// A frame equal to the one on screen is not drawn again; any change a
// viewer could see (shape, colour, clip, layer, size, clear colour, a
// texture's pixels) draws it.
TEST_F(RendererTest, OnlyAChangedFrameIsDrawnAgain)
{
    auto atlas = newGlyphAtlas(testing::dejaVuSans(), 256);
    // change runs before the frame's usual shapes. kept says whether that frame may stay on screen
    // undrawn, and keptAgain says the same for the next frame with the same change.
    struct Case {
        const char* name;
        std::function<void(Renderer&)> change;  // before the second frame's shapes
        bool kept;
        bool keptAgain;  // the same change once more
    };
    // The texture update and the renderer not asked to keep frames both draw the repeated frame as
    // well.
    const Case cases[] = {
        {"nothing", [](Renderer&) {}, true, true},
        {"a colour",
            [](Renderer& rr) {
                // A tiny black rectangle added ahead of the usual shapes.
                fillRect(rr, {0, 0, 1, 1}, colorBlack);
            },
            false, true},
        {"a clip",
            [](Renderer& rr) {
                pushClip(rr, {0, 0, 400, 300});
            },
            false, true},
        {"a layer", [](Renderer& rr) { setLayer(rr, 1); }, false, true},
        {"the size", [](Renderer& rr) { beginRendererFrame(rr, 801, 600); }, false, true},
        {"the clear colour", [](Renderer& rr) { rr.clearColor = colorBlack; }, false, true},
        {"no clear", [](Renderer& rr) { rr.clears = false; }, false, true},
        {"a texture's pixels",
            [](Renderer& rr) {
                const uint8_t pixel[4] = {1, 2, 3, 4};
                // Writes one pixel into the renderer's white texture between frames.
                updateTexture(*rr.whiteTexture, 0, 0, 1, 1, pixel, GL_UNSIGNED_BYTE);
            },
            false, false},
        {"keeping not asked", [](Renderer& rr) { rr.keepUnchanged = false; }, false, false},
    };
    // Each frame resets clears, clearColor and keepUnchanged, so one case's change does not leak
    // into the next. The log is cleared just before the flush, so only the flush's calls are
    // checked.
    auto frame = [&](const std::function<void(Renderer&)>& change) {
        beginRendererFrame(*r, 800, 600);
        r->clears = true;
        r->clearColor = red;
        r->keepUnchanged = true;
        change(*r);
        fillRect(*r, {10, 20, 30, 40}, red);
        renderText(*r, atlas, "Hi", 10, 50, 16, colorWhite);
        mockgl::state.calls.clear();
        flushRenderer(*r);
    };
    for (const Case& c : cases) {
        // Two plain frames: the second matches the first and is kept, so every case starts from a
        // kept frame.
        frame([](Renderer&) {});
        frame([](Renderer&) {});
        ASSERT_TRUE(r->lastFrameKept) << c.name;
        frame(c.change);
        EXPECT_EQ(r->lastFrameKept, c.kept) << c.name;
        // A drawn frame clears once, except the no-clear case, which draws without clearing. A
        // kept frame neither clears nor draws.
        EXPECT_EQ(mockgl::callsNamed("glClear").size(), c.kept || c.name == std::string("no clear") ? 0u : 1u)
            << c.name;
        EXPECT_EQ(mockgl::callsNamed("glDrawArrays").empty(), c.kept) << c.name;
        // What was drawn is what the next frame is held to.
        frame(c.change);
        // The second application is compared with the changed frame just drawn, not with the plain
        // one.
        EXPECT_EQ(r->lastFrameKept, c.keptAgain) << c.name;
    }
}

// A frame that differs from the one on screen in a few shapes draws again
// only the box those shapes covered, before and after, into the canvas
// that holds the frame on screen, then shows the canvas whole. A change
// that is not one of shapes alone, or spreads over much of the window,
// draws the frame whole.
TEST_F(RendererTest, AChangeInPlaceDrawsItsAreaAlone)
{
    auto atlas = newGlyphAtlas(testing::dejaVuSans(), 256);
    // Grown by one pixel on each side, this gives {99, 199, 302, 32}, the area a change of the
    // field's colour draws again.
    const Rect field{100, 200, 300, 30};
    // Grown the same way, this gives {149, 203, 3, 24}.
    const Rect caret{150, 204, 1, 22};
    struct Case {
        const char* name;
        // Draws the second frame's shapes, the first's being those of step(false).
        std::function<void(Renderer&, bool)> step;
        std::optional<Rect> area;  // none: drawn whole
    };
    // A page of shapes, with a field whose caret shows or not.
    auto page = [&](Renderer& rr, bool caretShown, Color fieldColor) {
        // Twenty small rectangles along the top, so the whole frame has many more vertices than
        // the field area.
        for (int i = 0; i < 20; ++i)
            fillRect(rr, {10.0 + 30 * i, 10, 20, 20}, red);
        fillRect(rr, field, fieldColor);
        // The text, and the caret when shown, are clipped to the field.
        pushClip(rr, field);
        renderText(rr, atlas, "Groceries", field.x + 8, field.y + 20, 16, colorBlack);
        if (caretShown)
            fillRect(rr, caret, colorBlack);
        popClip(rr);
        // One shape on layer 1, then back to layer 0 for the last text.
        setLayer(rr, 1);
        fillRect(rr, {700, 500, 50, 50}, colorBlack);
        setLayer(rr, 0);
        renderText(rr, atlas, "Total", 10, 580, 16, colorBlack);
    };
    // The first three cases change shapes inside the field only. The far corners together span the
    // window, and the clip, layer and texture changes are not changes of shapes alone, so those
    // cases draw whole.
    const Case cases[] = {
        {"the caret shows", [&](Renderer& rr, bool second) { page(rr, second, colorWhite); }, Rect{149, 203, 3, 24}},
        {"the caret goes", [&](Renderer& rr, bool second) { page(rr, !second, colorWhite); }, Rect{149, 203, 3, 24}},
        {"the field's colour", [&](Renderer& rr, bool second) { page(rr, false, second ? colorBlack : colorWhite); },
            Rect{99, 199, 302, 32}},
        {"two far corners",
            [&](Renderer& rr, bool second) {
                page(rr, false, colorWhite);
                if (second) {
                    fillRect(rr, {0, 0, 2, 2}, colorBlack);
                    fillRect(rr, {798, 598, 2, 2}, colorBlack);
                }
            },
            std::nullopt},
        {"a clip alone",
            [&](Renderer& rr, bool second) {
                if (second)
                    pushClip(rr, {0, 0, 400, 300});
                page(rr, false, colorWhite);
            },
            std::nullopt},
        {"a layer alone",
            [&](Renderer& rr, bool second) {
                setLayer(rr, second ? 2 : 0);
                fillRect(rr, {5, 5, 2, 2}, red);
                setLayer(rr, 0);
                page(rr, false, colorWhite);
            },
            std::nullopt},
        {"a texture's pixels",
            [&](Renderer& rr, bool second) {
                if (second) {
                    const uint8_t pixel[4] = {255, 255, 255, 255};
                    updateTexture(*rr.whiteTexture, 0, 0, 1, 1, pixel, GL_UNSIGNED_BYTE);
                }
                page(rr, second, colorWhite);
            },
            std::nullopt},
    };
    for (const Case& c : cases) {
        auto frame = [&](bool second) {
            beginRendererFrame(*r, 800, 600);
            r->clears = true;
            r->clearColor = red;
            r->keepUnchanged = true;
            c.step(*r, second);
            mockgl::state.calls.clear();
            flushRenderer(*r);
        };
        frame(false);
        // Vertex count of a whole frame, used to judge how small the partial upload is.
        const size_t whole = r->vertices.size();
        frame(true);
        ASSERT_FALSE(r->lastFrameKept) << c.name;
        const Rect drawn = c.area.value_or(Rect{0, 0, 800, 600});
        // For a case drawn whole, the drawn area is the full 800x600 window.
        EXPECT_EQ(lastDrawnArea(*r), drawn) << c.name;
        // Cleared within the area alone, then drawn there from the shapes
        // that reach into it.
        std::vector<std::string> clearing;
        // Keeps only the calls that set up clearing, in the order made.
        for (const auto& call : mockgl::state.calls)
            if (call.name == "glClear" || call.name == "glScissor"
                || ((call.name == "glEnable" || call.name == "glDisable") && call.args[0] == GL_SCISSOR_TEST))
                clearing.push_back(call.name);
        // The first three such calls show how clearing began: for an area, scissor test on,
        // scissor set, clear; for a whole frame, scissor off, clear, scissor off.
        clearing.resize(std::min<size_t>(clearing.size(), 3));
        const std::vector<std::string> inPart{"glEnable", "glScissor", "glClear"};
        const std::vector<std::string> inWhole{"glDisable", "glClear", "glDisable"};
        EXPECT_EQ(clearing, c.area ? inPart : inWhole) << c.name;
        // Vertices sent by this flush: fewer than half the whole frame for an area, all of them
        // for a whole frame.
        const size_t uploaded = mockgl::state.lastBuffer.size() / sizeof(Vertex);
        if (c.area)
            EXPECT_LT(uploaded, whole / 2) << c.name;
        else
            EXPECT_EQ(uploaded, r->vertices.size()) << c.name;
        for (const auto& s : mockgl::callsNamed("glScissor")) {
            // Every scissor lies within the area (GL counts y from the bottom).
            EXPECT_GE(s.args[0], drawn.x) << c.name;
            EXPECT_LE(s.args[0] + s.args[2], drawn.x + drawn.w) << c.name;
            // Example: the caret area, y 203 and height 24 in a 600-high window, needs a GL y of
            // at least 373 and a GL top of at most 397.
            EXPECT_GE(s.args[1], 600 - drawn.y - drawn.h) << c.name;
            EXPECT_LE(s.args[1] + s.args[3], 600 - drawn.y) << c.name;
        }
        // The canvas goes to the screen whole either way.
        auto blits = mockgl::callsNamed("glBlitFramebuffer");
        // A single unscaled blit with nearest filtering, from 0,0 to 800,600.
        ASSERT_EQ(blits.size(), 1u) << c.name;
        EXPECT_EQ(blits[0].args, (std::vector<double>{0, 0, 800, 600, 0, 0, 800, 600, GL_COLOR_BUFFER_BIT, GL_NEAREST}))
            << c.name;
    }

    // For a window that shows the area alone, only the area is copied; a
    // frame drawn whole is copied whole.
    copyOnlyDrawnArea(*r, true);
    // The first frame follows the last case's frame, so its area is not checked. After that, caret
    // and field colour change together each frame, so each later frame draws only the field's box.
    bool first = true;
    for (bool caretShown : {true, false, true}) {
        beginRendererFrame(*r, 800, 600);
        r->clears = true;
        r->clearColor = red;
        r->keepUnchanged = true;
        page(*r, caretShown, caretShown ? colorBlack : colorWhite);
        mockgl::state.calls.clear();
        flushRenderer(*r);
        auto blits = mockgl::callsNamed("glBlitFramebuffer");
        ASSERT_EQ(blits.size(), 1u);
        const std::vector<double> whole{0, 0, 800, 600, 0, 0, 800, 600, GL_COLOR_BUFFER_BIT, GL_NEAREST};
        // The field's box, from the bottom left as GL counts.
        const std::vector<double> area{99, 369, 401, 401, 99, 369, 401, 401, GL_COLOR_BUFFER_BIT, GL_NEAREST};
        // A frame drawn whole is still blitted whole.
        const bool inPart = lastDrawnArea(*r) != Rect{0, 0, 800, 600};
        if (!first) {
            EXPECT_EQ(lastDrawnArea(*r), (Rect{99, 199, 302, 32}));
        }
        EXPECT_EQ(blits[0].args, inPart ? area : whole);
        first = false;
    }
    copyOnlyDrawnArea(*r, false);

    // Without a canvas to keep the frame on screen, every frame is drawn
    // whole, straight to the target.
    mockgl::install();
    // A fresh mock and renderer; the framebuffer status is set to fail after newRenderer and
    // before the first frame.
    r = newRenderer();
    mockgl::state.framebufferStatus = GL_FRAMEBUFFER_UNSUPPORTED;
    for (bool second : {false, true}) {
        beginRendererFrame(*r, 800, 600);
        r->clears = true;
        r->keepUnchanged = true;
        page(*r, second, colorWhite);
        mockgl::state.calls.clear();
        flushRenderer(*r);
        EXPECT_EQ(lastDrawnArea(*r), (Rect{0, 0, 800, 600}));
        // Every vertex is uploaded each frame, even when the second frame differs only by the
        // caret.
        EXPECT_EQ(mockgl::state.lastBuffer.size(), r->vertices.size() * sizeof(Vertex));
        EXPECT_TRUE(mockgl::callsNamed("glBlitFramebuffer").empty());
    }
}

TEST_F(RendererTest, ClipsBelongToTheirLayer)
{
    // The clip is pushed on layer 2, so it applies to the first rectangle only; layer 0's
    // rectangle is drawn unclipped.
    setLayer(*r, 2);
    pushClip(*r, {10.5, 20.2, 30, 40});
    fillRect(*r, {0, 0, 100, 100}, red);
    setLayer(*r, 0);
    fillRect(*r, {0, 0, 100, 100}, red);
    popClip(*r);  // layer 0's stack is empty: nothing happens
    popClip(*r);
    // With layer 0 current and its stack empty, the clip is the whole window.
    EXPECT_EQ(currentClip(*r), (Rect{0, 0, 800, 600}));
    flushRenderer(*r);

    std::vector<std::string> sequence;
    for (const auto& c : mockgl::state.calls)
        if (c.name == "glScissor" || c.name == "glDrawArrays"
            || ((c.name == "glEnable" || c.name == "glDisable") && c.args[0] == GL_SCISSOR_TEST))
            sequence.push_back(c.name);
    // Layer 0 is drawn first without the scissor, then layer 2 with it, and the scissor test is
    // switched off at the end.
    EXPECT_EQ(sequence,
        (std::vector<std::string>{"glDisable", "glDrawArrays", "glEnable", "glScissor", "glDrawArrays", "glDisable"}));
    auto scissor = mockgl::callsNamed("glScissor");
    ASSERT_EQ(scissor.size(), 1u);
    // The clip rounded out to whole pixels: x = floor(10.5) = 10, width = ceil(40.5) - 10 = 31,
    // height = ceil(60.2) - floor(20.2) = 41, and GL y = 600 - 61 = 539.
    EXPECT_EQ(scissor[0].args, (std::vector<double>{10, 539, 31, 41}));

    // Nested clips intersect; scissor values that no int32 holds saturate.
    setLayer(*r, 2);
    // Back on layer 2, its clip is still on the stack after the flush.
    EXPECT_EQ(currentClip(*r), (Rect{10.5, 20.2, 30, 40}));
    pushClip(*r, {0, 0, 20, 1e300});
    // x from 10.5 to 40.5 intersected with 0 to 20 leaves 10.5 to 20, a width of 9.5.
    EXPECT_EQ(currentClip(*r).w, 9.5);
    pushClip(*r, {-1e300, 0, 2e300, 10});
    // After the new frame, the scissor reaching the least int32 shows that the earlier, smaller
    // clips no longer narrow this one.
    beginRendererFrame(*r, 800, 600);
    pushClip(*r, {-1e300, 0, 2e300, 10});
    fillRect(*r, {0, 0, 1, 1}, red);
    mockgl::state.calls.clear();
    flushRenderer(*r);
    scissor = mockgl::callsNamed("glScissor");
    ASSERT_EQ(scissor.size(), 1u);
    // x of -1e300 saturates to the least int32, and a width of 2e300 to the greatest.
    EXPECT_EQ(scissor[0].args[0], std::numeric_limits<int32_t>::min());
    EXPECT_EQ(scissor[0].args[2], std::numeric_limits<int32_t>::max());

    EXPECT_THROW(setLayer(*r, -1), IndexError);
}

TEST_F(RendererTest, ColoursPackClampedAndTruncated)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Red 1.5 clamps to 255, green -0.2 to 0, blue 0.5 gives 127 (127.5 truncated), and NaN alpha
    // packs as 0.
    fillConvexPolygon(*r, {{0, 0}, {1, 0}, {1, 1}}, Color{1.5f, -0.2f, 0.5f, nan});
    const Vertex& v = r->vertices.at(0);
    EXPECT_EQ(v.color[0], 255);
    EXPECT_EQ(v.color[1], 0);
    EXPECT_EQ(v.color[2], 127);
    EXPECT_EQ(v.color[3], 0);
    // 0x33 is 51, and 51 / 255 = 0.2; likewise 0x66 gives 0.4 and 0x99 gives 0.6.
    EXPECT_EQ(hexColor(0x336699, 1), (Color{0.2f, 0.4f, 0.6f, 1.0f}));
}

TEST_F(RendererTest, EachPrimitiveMakesItsQuad)
{
    // Each case must make exactly one quad of 6 vertices matching the expected QuadShape.
    struct Case {
        const char* name;
        std::function<void(Renderer&)> draw;
        QuadShape quad;
    };
    // A 4x4 texture named 77; the check after the loop expects that name on the last command.
    const Texture image{77, 4, 4, GL_RGBA};
    const Case cases[] = {
        {"fillRect",
            [](Renderer& rr) {
                fillRect(rr, {10, 20, 30, 40}, red);
            },
            {10, 20, 40, 60, {0, 0, 0, 0}, 0, 0, 0}},
        {"fillRoundRect 0.5",
            [](Renderer& rr) {
                // A radius of 0.5 gives the same quad as fillRect.
                fillRoundRect(rr, {10, 20, 30, 40}, 0.5, red);
            },
            {10, 20, 40, 60, {0, 0, 0, 0}, 0, 0, 0}},
        {"fillRoundRect 0.6",
            [](Renderer& rr) {
                // At 0.6 the quad grows by one pixel on each side, to 9..41 by 19..61, and the
                // radius is kept at float precision.
                fillRoundRect(rr, {10, 20, 30, 40}, 0.6, red);
            },
            {9, 19, 41, 61, {25, 40, 15, 20}, double(0.6f), 0, 2}},
        {"fillRoundRect pill",
            [](Renderer& rr) {
                // A radius of 99 is held to 15, half the shorter side of 30.
                fillRoundRect(rr, {10, 20, 30, 40}, 99, red);
            },
            {9, 19, 41, 61, {25, 40, 15, 20}, 15, 0, 2}},
        {"strokeRoundRect",
            [](Renderer& rr) {
                strokeRoundRect(rr, {10, 20, 30, 40}, 99, 2, red);
            },
            {9, 19, 41, 61, {25, 40, 15, 20}, 15, 2, 3}},
        {"strokeRect",
            [](Renderer& rr) {
                strokeRect(rr, {10, 20, 30, 40}, 3, red);
            },
            {9, 19, 41, 61, {25, 40, 15, 20}, 0, 3, 3}},
        {"drawShadowRect",
            [](Renderer& rr) {
                // The shadow grows the bounds by 8: 2..48 by 12..68.
                drawShadowRect(rr, {10, 20, 30, 40}, 99, 8, red);
            },
            {2, 12, 48, 68, {25, 40, 15, 20}, 99, 8, 6}},
        {"fillCircle", [](Renderer& rr) { fillCircle(rr, 50, 50, 10, red); },
            {39, 39, 61, 61, {50, 50, 10, 10}, 10, 0, 2}},
        {"fillCircle tiny", [](Renderer& rr) { fillCircle(rr, 50, 50, 0.5, red); },
            {49.5, 49.5, 50.5, 50.5, {0, 0, 0, 0}, 0, 0, 0}},
        {"strokeCircle", [](Renderer& rr) { strokeCircle(rr, 50, 50, 10, 2, red); },
            {37, 37, 63, 63, {50, 50, 10, 0}, 0, 2, 7}},
        {"drawLine", [](Renderer& rr) { drawLine(rr, 30, 10, 10, 20, 4, red); },
            {7, 7, 33, 23, {30, 10, 10, 20}, 2, 0, 5}},
        {"drawTextureRect alpha 0",
            [&](Renderer& rr) {
                // A transparent tint still makes a quad for a texture blit; the rectangle {1, 2,
                // 3, 4} spans 1..4 by 2..6.
                drawTextureRect(rr, image, {1, 2, 3, 4}, colorTransparent, 0.25, 0, 1, 0.5);
            },
            {1, 2, 4, 6, {0, 0, 0, 0}, 0, 0, 4}},
    };
    // The last case's vertices stay in the frame for the texture checks after the loop.
    for (const Case& c : cases) {
        beginRendererFrame(*r, 800, 600);
        c.draw(*r);
        ASSERT_EQ(r->vertices.size(), 6u) << c.name;
        EXPECT_EQ(quadAt(*r, 0), c.quad) << c.name;
    }
    // Texture coordinates and binding of a texture blit.
    EXPECT_EQ(r->vertices[2].uv[0], 1.0f);
    EXPECT_EQ(r->vertices[2].uv[1], 0.5f);
    EXPECT_EQ(r->vertices[0].uv[0], 0.25f);
    EXPECT_EQ(r->layers[0].back().texture, 77u);

    // Transparent shapes add nothing; a polygon is not alpha-tested.
    beginRendererFrame(*r, 800, 600);
    // Fully transparent rectangles, lines and polylines add no vertices.
    fillRect(*r, {0, 0, 5, 5}, colorTransparent);
    drawLine(*r, 0, 0, 5, 5, 1, colorTransparent);
    drawPolyline(*r, {{0, 0}, {1, 1}, {2, 0}}, 1, colorTransparent, true);
    EXPECT_TRUE(r->vertices.empty());
    // A convex polygon still adds its 6 vertices when transparent.
    fillConvexPolygon(*r, {{0, 0}, {4, 0}, {4, 4}, {0, 4}}, colorTransparent);
    EXPECT_EQ(r->vertices.size(), 6u);
}

TEST_F(RendererTest, PolylinesAndDashes)
{
    // Draws into a fresh frame and returns each quad's p, one per 6 vertices.
    auto segments = [&](const std::function<void()>& draw) {
        beginRendererFrame(*r, 800, 600);
        draw();
        std::vector<std::array<double, 4>> out;
        for (size_t i = 0; i < r->vertices.size(); i += 6)
            out.push_back(quadAt(*r, i).p);
        return out;
    };
    using Segs = std::vector<std::array<double, 4>>;
    // Dash 4 and gap 2 over a length of 10: a dash from 0 to 4, a gap to 6, and a dash from 6 to
    // 10.
    EXPECT_EQ(segments([&] { drawDashedLine(*r, 0, 0, 10, 0, 1, red, 4, 2); }), (Segs{{0, 0, 4, 0}, {6, 0, 10, 0}}));
    // A zero-length line makes no segments.
    EXPECT_EQ(segments([&] { drawDashedLine(*r, 0, 0, 0, 0, 1, red, 4, 2); }).size(), 0u);
    // Closing the polyline adds the segment back to the start: 3 segments instead of 2.
    EXPECT_EQ(segments([&] { drawPolyline(*r, {{0, 0}, {4, 0}, {0, 3}}, 1, red, true); }).size(), 3u);
    EXPECT_EQ(segments([&] { drawPolyline(*r, {{0, 0}, {4, 0}, {0, 3}}, 1, red, false); }).size(), 2u);
    // Lengths that would never finish, or finish after millions of quads,
    // draw the segment solid.
    const double inf = std::numeric_limits<double>::infinity();
    // A zero period, a negative dash, an infinite dash, a NaN dash, and 1e-3 pairs that would make
    // 500000 dashes over 1000 all draw one solid segment.
    for (auto [dash, gap] : {std::pair{0.0, 0.0}, {-1.0, 0.5}, {inf, 1.0}, {std::nan(""), 1.0}, {1e-3, 1e-3}})
        EXPECT_EQ(segments([&] { drawDashedLine(*r, 0, 0, 1000, 0, 1, red, dash, gap); }), (Segs{{0, 0, 1000, 0}}))
            << dash << " " << gap;
    // A negative gap that keeps the period positive still ends.
    EXPECT_EQ(segments([&] { drawDashedLine(*r, 0, 0, 3, 0, 1, red, 5, -1); }).size(), 2u);
}

// Text under a clip gets quads only for the glyphs that can show through
// the scissor (the clip rounded outwards to whole pixels), each where the
// line drawn without a clip puts it; and a line of a MiB stops soon after
// the clip's right edge, with a width that reaches past that edge.
TEST_F(RendererTest, TextGetsQuadsOnlyWhereTheClipShowsIt)
{
    auto atlas = newGlyphAtlas(testing::dejaVuSans(), 512);
    std::string line;
    // Twenty repeats of a mixed sample, giving more than 200 glyph quads.
    for (int i = 0; i < 20; ++i)
        line += "AVTWy fij.,\xC3\xA9";
    auto quads = [&](const std::function<void()>& draw) {
        // A very wide frame, so the unclipped line is not cut short by the window.
        beginRendererFrame(*r, 100000, 600);
        draw();
        std::vector<QuadShape> out;
        for (size_t i = 0; i < r->vertices.size(); i += 6)
            out.push_back(quadAt(*r, i));
        return out;
    };
    // x = 10.4 puts glyph edges between whole pixels.
    const double x = 10.4, y = 50;
    const std::vector<QuadShape> whole = quads([&] { renderText(*r, atlas, line, x, y, 16, colorWhite); });
    ASSERT_GT(whole.size(), 200u);
    // Clips covering the left part, a fractional box, a box far to the right, a band above the
    // baseline, a tiny fractional box, and one starting left of the window.
    const Rect clips[] = {{0, 0, 120, 600}, {333.5, 30, 100.25, 40}, {50000, 0, 100, 600}, {0, 0, 800, 20},
        {10.6, 41.2, 50.3, 3.1}, {-40, 0, 60.5, 600}};
    for (const Rect& clip : clips) {
        // Expected quads are those of the unclipped line overlapping the clip rounded out to whole
        // pixels. For example, {10.6, 41.2, 50.3, 3.1} becomes 10..61 by 41..45.
        double left = std::floor(clip.x), right = std::ceil(clip.x + clip.w);
        double top = std::floor(clip.y), bottom = std::ceil(clip.y + clip.h);
        std::vector<QuadShape> shown;
        for (const QuadShape& q : whole)
            if (q.x1 > left && q.x0 < right && q.y1 > top && q.y0 < bottom)
                shown.push_back(q);
        std::vector<QuadShape> got = quads([&] {
            pushClip(*r, clip);
            renderText(*r, atlas, line, x, y, 16, colorWhite);
        });
        EXPECT_EQ(got.size(), shown.size()) << clip.x << "," << clip.y << " " << clip.w << "x" << clip.h;
        // Compares the quads themselves, so positions must equal those of the unclipped line.
        EXPECT_TRUE(got == shown) << clip.x << "," << clip.y << " " << clip.w << "x" << clip.h;
    }

    std::string longLine;
    // Repeats the line until it reaches 1 MiB (1 << 20 bytes).
    while (longLine.size() < (1u << 20))
        longLine += line;
    beginRendererFrame(*r, 800, 600);
    // The 800-wide frame limits the line; the returned width must reach past the right edge while
    // fewer than 200 quads are made.
    double width = renderText(*r, atlas, longLine, x, y, 16, colorWhite);
    EXPECT_GE(x + width, 800);
    EXPECT_LT(r->vertices.size(), 6u * 200u);
}

TEST_F(RendererTest, FlushSetsUpTheShaderOnce)
{
    fillRect(*r, {0, 0, 1, 1}, red);
    // Two flushes: each uniform location is asked for only once, but the projection is set on both
    // flushes.
    flushRenderer(*r);
    flushRenderer(*r);
    auto asked = mockgl::callsNamed("glGetUniformLocation");
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[0].text, "uProj");
    EXPECT_EQ(asked[1].text, "uTex");
    auto proj = mockgl::callsNamed("glUniformMatrix4fv");
    ASSERT_EQ(proj.size(), 2u);
    // The projection maps window pixels with y growing downwards.
    Mat4 expected = orthoMatrix(0, 800, 600, 0, -1, 1);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(proj[0].args[size_t(3 + i)], expected[size_t(i)]);
    EXPECT_EQ(mockgl::callsNamed("glViewport")[0].args, (std::vector<double>{0, 0, 800, 600}));
}

TEST(Matrices, OrthoMapsTheViewportCorners)
{
    Mat4 m = orthoMatrix(0, 800, 600, 0, -1, 1);
    // Column-major layout: x' = m0 x + m4 y + m12 and y' = m1 x + m5 y + m13.
    auto apply = [&](double x, double y) {
        return std::pair{m[0] * x + m[4] * y + m[12], m[1] * x + m[5] * y + m[13]};
    };
    // The top-left pixel maps to (-1, 1).
    EXPECT_EQ(apply(0, 0), (std::pair{-1.0, 1.0}));
    EXPECT_NEAR(apply(800, 600).first, 1.0, 1e-6);
    EXPECT_NEAR(apply(800, 600).second, -1.0, 1e-6);
    // With near -1 and far 1, z is scaled by -2 / 2 = -1 and offset by 0.
    EXPECT_EQ(m[10], -1.0f);
    EXPECT_EQ(m[14], 0.0f);
    EXPECT_EQ(m[15], 1.0f);
    Mat4 id = identityMatrix();
    EXPECT_EQ(id[0] + id[5] + id[10] + id[15], 4.0f);
    EXPECT_EQ(id[1] + id[4] + id[12], 0.0f);
}

TEST(Rects, IntersectionNeverGoesNegative)
{
    // Disjoint rectangles give zero size at the second rectangle's corner, never a negative size.
    EXPECT_EQ(intersectRect({0, 0, 10, 10}, {20, 30, 5, 5}), (Rect{20, 30, 0, 0}));
    EXPECT_EQ(intersectRect({0, 0, 10, 10}, {5, 5, 10, 10}), (Rect{5, 5, 5, 5}));
    const double nan = std::nan("");
    // NaN in the second rectangle's x and width leaves the first's x span of 1 and 10, while y
    // intersects to 5..8, a height of 3.
    EXPECT_EQ(intersectRect({1, 2, 10, 10}, {nan, 5, nan, 3}), (Rect{1, 5, 10, 3}));
}

TEST(Shaders, MessagesCarryTheLogAndSource)
{
    mockgl::install();
    // Only the fragment stage fails, so the message carries the second source.
    mockgl::state.compileStatus = 0;
    mockgl::state.failStage = GL_FRAGMENT_SHADER;
    mockgl::state.infoLog = "0:3: syntax error";
    try {
        newShader("void main() {}", "bad fragment", "");
        FAIL();
    } catch (const ValueError& e) {
        // The message format: header, log, a source marker, then the failing source.
        EXPECT_EQ(std::string(e.what()), "Shader compile error:\n0:3: syntax error\n--- source ---\nbad fragment");
    }
    mockgl::state.compileStatus = 1;
    // A link failure with an empty log leaves the message ending after the colon and space.
    mockgl::state.linkStatus = 0;
    mockgl::state.infoLog = "";
    try {
        newShader("v", "f", "");
        FAIL();
    } catch (const ValueError& e) {
        EXPECT_EQ(std::string(e.what()), "Shader link error: ");
    }
    // A fresh mock: a good program compiles two shaders, deletes both, and binds fragColor as the
    // output.
    mockgl::install();
    ShaderRef s = newShader("v", "f", "");
    EXPECT_EQ(mockgl::callsNamed("glCompileShader").size(), 2u);
    EXPECT_EQ(mockgl::callsNamed("glDeleteShader").size(), 2u);
    EXPECT_EQ(mockgl::callsNamed("glBindFragDataLocation")[0].text, "fragColor");
    // A non-empty third source adds a third stage: 2 + 3 = 5 compiles in all.
    newShader("v", "f", "g");
    EXPECT_EQ(mockgl::callsNamed("glCompileShader").size(), 5u);
    // The second lookup of uMissing makes no GL call, so the -1 result is remembered.
    EXPECT_EQ(uniformLocation(*s, "uMissing"), -1);
    EXPECT_EQ(uniformLocation(*s, "uMissing"), -1);
    EXPECT_EQ(mockgl::callsNamed("glGetUniformLocation").size(), 1u);
}

TEST(Textures, ParametersAndDeletion)
{
    mockgl::install();
    // A third argument of -1 is refused before any GL call is made.
    EXPECT_THROW(newTexture(1, 1, -1, GL_RGBA, GL_UNSIGNED_BYTE, nullptr, true, true), ValueError);
    EXPECT_TRUE(mockgl::state.calls.empty());
    // With both flags false, four parameters are set: the first value is GL_NEAREST and the last
    // is GL_REPEAT.
    TextureRef t = newTexture(4, 2, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, nullptr, false, false);
    auto params = mockgl::callsNamed("glTexParameteri");
    ASSERT_EQ(params.size(), 4u);
    EXPECT_EQ(params[0].args[2], GL_NEAREST);
    EXPECT_EQ(params[3].args[2], GL_REPEAT);
    EXPECT_EQ(mockgl::callsNamed("glTexImage2D")[0].args[8], 0.0) << "allocated without pixels";
    deleteTexture(*t);
    // Deleting twice issues one delete and leaves the name at 0.
    deleteTexture(*t);
    EXPECT_EQ(mockgl::callsNamed("glDeleteTextures").size(), 1u);
    EXPECT_EQ(t->name, 0u);
}

}  // namespace
}  // namespace qm
