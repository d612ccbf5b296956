// The frames of a window at rest with a text field holding the keyboard,
// headless (the driverless GL table, a whole AppState over the fake window
// at 1280 by 820): each frame comes half a second after the one before, so
// the caret shows in one and not in the next, as the idle redraw meets the
// blink. Beside the time of the frame, its counters say what it hands the
// GL, which a software renderer's cost follows: `vertices`, the vertices
// uploaded, and `pixels`, the pixels cleared and drawn over again, both a
// frame. The fields: the toolbar's search on the calendar, the Add form's
// description and amount, Help's search.
#include "bench_app.h"

#include "app/frame.h"
#include "app/navigation.h"
#include "app/page_kinds.h"
#include "app/page_table.h"
#include "pages/page_entries.h"
#include "platform/render/renderer.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

using namespace qm;

struct Scene : bench::BenchApp {
    Scene(PageKind page, const char* dialog, const std::string& field)
        : BenchApp("qm-caret-bench", fillPageTable)
    {
        // Cleared as the program's loop clears, and counted.
        glClear = &mockgl::fn::clear;
        Renderer& r = *state->ui->renderer;
        r.clears = true;
        r.keepUnchanged = true;
        // The terms taken as accepted and no tour, as after a first start.
        state->termsDue = false;
        state->tourStep = -1;
        showPage(*state, page);
        frames(3);
        if (dialog)
            pageTable().openDialogByName(*state, dialog);
        frames(3);
        // The keyboard given as Tab gives it, to the field drawn by that name.
        UiContext& ui = *state->ui;
        ui.recorder = std::make_unique<WidgetRecorder>();
        frame();
        size_t n = ui.recorder->records.size();
        for (const WidgetRecord& w : ui.recorder->records)
            if (w.label == field)
                ui.focusId = w.id;
        ui.recorder.reset();
        frames(3);
        if (ui.focusId == 0) {
            std::fprintf(stderr, "no field %s among %zu widgets\n", field.c_str(), n);
            std::abort();
        }
    }
};

// The pixels the frame's GL calls clear: the scissor's box while the
// scissor test is on, else the viewport.
double clearedPixels()
{
    bool scissored = false;
    double box = 0, viewport = 0;
    for (const mockgl::Call& c : mockgl::state.calls) {
        if ((c.name == "glEnable" || c.name == "glDisable") && c.args[0] == GL_SCISSOR_TEST)
            scissored = c.name == "glEnable";
        else if (c.name == "glScissor")
            box = c.args[2] * c.args[3];
        else if (c.name == "glViewport")
            viewport = c.args[2] * c.args[3];
        else if (c.name == "glClear")
            return scissored ? box : viewport;
    }
    return 0;
}

void blinkFrame(benchmark::State& st, PageKind page, const char* dialog, const char* field)
{
    Scene scene(page, dialog, field);
    mockgl::state.recording = true;
    double vertices = 0, pixels = 0, frames = 0;
    for (auto _ : st) {
        mockgl::state.calls.clear();
        mockgl::state.lastBuffer.clear();
        drawFrame(*scene.state, 0.5);
        vertices += double(mockgl::state.lastBuffer.size() / sizeof(Vertex));
        pixels += clearedPixels();
        ++frames;
    }
    mockgl::state.recording = false;
    st.counters["vertices"] = vertices / frames;
    st.counters["pixels"] = pixels / frames;
}

BENCHMARK_CAPTURE(blinkFrame, toolbarSearch, pageCalendar, nullptr, "tb-search")
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK_CAPTURE(blinkFrame, addFormDescription, pageCalendar, "txform", "tx-desc")
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK_CAPTURE(blinkFrame, addFormAmount, pageCalendar, "txform", "tx-amount")
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK_CAPTURE(blinkFrame, helpSearch, pageHelp, nullptr, "help-search")
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

}  // namespace

BENCHMARK_MAIN();
