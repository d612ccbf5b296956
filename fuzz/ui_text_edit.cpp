// Random input into the text field, its menu and a dialog around it: every
// byte pair is an event (keys with modifiers, typed text, clicks, wheel,
// clipboard contents), frames run in between, and the field's offsets must
// stay inside its buffer whatever arrives.
#include "../tests/platform/render/mock_gl.h"

#include "codecs/font/builtin_fonts.h"
#include "platform/app_window.h"
#include "platform/platform_window_internal.h"
#include "ui/input.h"
#include "ui/text_input.h"
#include "ui/tooltip.h"
#include "ui/widget_id.h"
#include "ui/window.h"

#include <cstdint>
#include <cstdlib>
#include <string>

using namespace qm;

namespace {

// Built once through the static in LLVMFuzzerTestOneInput, so the mock GL, the fake platform
// window, the renderer and a UI context with two glyph atlases carry over from one input to the
// next.
struct Fixture {
    PlatformWindowRef platform;
    AppWindowRef window;
    RendererRef renderer;
    UiContextRef ctx;
    Fixture()
    {
        mockgl::install();
        mockgl::state.recording = false;
        platform = newFakePlatformWindow();
        window = newAppWindowOn(platform, "fuzz");
        renderer = newRenderer();
        auto atlas = [](BuiltinFont f) { return newGlyphAtlas(parseTrueType(builtinFontFile(f)), 1024); };
        ctx = newUiContext(window, renderer, atlas(BuiltinFont::sansRegular), atlas(BuiltinFont::sansBold));
    }
};

// Aborts, which the fuzzer reports as a crash, when caret or anchor lies outside 0 to the buffer's
// size; an offset equal to the size, just past the last byte, passes.
void check(const TextEditState& st)
{
    int32_t n = int32_t(st.buffer.size());
    if (st.caret < 0 || st.caret > n || st.anchor < 0 || st.anchor > n)
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Fixture f;
    UiContext& ctx = *f.ctx;
    WindowState dialog;
    dialog.open = true;
    std::string plain = "pay 12.50", secret = "p\xC3\xA4ss";
    auto frame = [&] {
        beginFrame(ctx, 1.0 / 60);
        // The input's length picks the mode: an even size opens the window as modal, an odd one
        // does not.
        if (beginWindow(ctx, "fz", "Fuzz", dialog, 400, 300, {.modal = size % 2 == 0})) {
            textInput(ctx, "plain", plain);
            textInput(ctx, "secret", secret, {.masked = true});
            endWindow(ctx);
        }
        drawTooltip(ctx);
        endFrame(ctx);
        // Only the plain field is checked after each frame.
        check(*textEditState(ctx, widgetId(ctx, "plain")));
    };
    // Bytes are read in pairs; a trailing odd byte is never used.
    for (size_t i = 0; i + 1 < size; i += 2) {
        uint8_t op = data[i], arg = data[i + 1];
        WindowEvent e;
        // For arg 130, x = 200 + 2 * 6 = 212 and y = 150 + 2 * 40 = 230, so x spans 200 to 578 and
        // y 150 to 270.
        e.x = 200 + (arg % 64) * 6;
        e.y = 150 + (arg / 64) * 40;
        switch (op % 8) {
        case 0:
            e.kind = weKeyDown;
            e.key = uint8_t(arg % 100);
            e.modifiers = uint8_t(op >> 4);
            break;
        case 1:
            e.kind = weText;
            // A set top bit in op adds 0x100: op 0x81 with arg 0x41 types 0x141, so codepoints
            // above 255 occur.
            e.codepoint = int32_t(arg) | (op & 0x80 ? 0x100 : 0);
            e.modifiers = uint8_t((op >> 4) & 8);
            break;
        case 2:
            e.kind = weMouseDown;
            // The top two bits of op give buttons 1, 2, 3, then 1 again.
            e.button = MouseButton(1 + (op >> 6) % 3);
            break;
        case 3:
            e.kind = weMouseUp;
            e.button = MouseButton(1 + (op >> 6) % 3);
            break;
        case 4:
            e.kind = weMouseMove;
            break;
        case 5:
            e.kind = weScroll;
            // Wheel steps run from -2 to 2.
            e.dy = (arg % 5) - 2;
            break;
        case 6:
            // Up to 7 bytes starting at op itself, cut to what is left of the input.
            f.platform->fake->clipboard =
                std::string(reinterpret_cast<const char*>(data + i), std::min<size_t>(arg % 8, size - i));
            continue;
        default:
            frame();
            // A frame may have closed the dialog; an odd arg opens it again.
            dialog.open = dialog.open || (arg & 1);
            continue;
        }
        feedEvent(ctx, e);
    }
    // Two last frames so the events fed since the last frame are handled and drawn.
    frame();
    frame();
    return 0;
}
