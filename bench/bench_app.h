#pragma once
// A whole AppState for the frame benchmarks: the driverless GL table, the
// fake window at 1280 by 820, the light theme without the splash, a scratch
// HOME and configuration folder removed afterwards, and the stand-in page
// table with the entries of the pages measured filled in first. A case
// draws whole frames and clicks widgets of the last one by their labels.
#include "../tests/platform/render/mock_gl.h"

#include "app/app_state.h"
#include "app/frame.h"
#include "app/page_table.h"
#include "app/stand_in_pages.h"
#include "app/start_switches.h"
#include "platform/platform_window_internal.h"
#include "ui/input.h"

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace qm::bench {

struct BenchApp {
    std::string root;
    AppStateRef state;

    // fill puts the measured pages into the table.
    BenchApp(const char* tag, void (*fill)(PageTable&), int32_t width = 1280, int32_t height = 820)
    {
        root = (std::filesystem::temp_directory_path() / (std::string(tag) + "-XXXXXX")).string();
        if (!mkdtemp(root.data()))
            std::abort();
        setenv("XDG_CONFIG_HOME", (root + "/cfg").c_str(), 1);
        setenv("HOME", root.c_str(), 1);
        setenv("QUENMRK_THEME", "light", 1);
        setenv("QUENMRK_SPLASH", "0", 1);
        mockgl::install();
        mockgl::state.recording = false;
        glClearColor = [](GLfloat, GLfloat, GLfloat, GLfloat) {};
        glClear = [](GLbitfield) {};
        PageTable table = standInPageTable();
        fill(table);
        setPageTable(std::move(table));
        PlatformWindowRef platform = newFakePlatformWindow();
        platform->fake->width = width;
        platform->fake->height = height;
        state = newAppState(newAppWindowOn(platform, "Quenmark"), readStartSwitches());
    }
    ~BenchApp()
    {
        state.reset();
        std::filesystem::remove_all(root);
    }
    BenchApp(const BenchApp&) = delete;
    BenchApp& operator=(const BenchApp&) = delete;

    void frame() { drawFrame(*state, 1.0 / 60); }
    void frames(int n)
    {
        for (int i = 0; i < n; ++i)
            frame();
    }
    // A click on a widget drawn in the last frame, found by its label.
    void click(const std::string& label)
    {
        UiContext& ui = *state->ui;
        ui.recorder = std::make_unique<WidgetRecorder>();
        frame();
        Rect at{-1e6, -1e6, 0, 0};
        for (const WidgetRecord& w : ui.recorder->records)
            if (w.label == label)
                at = w.rect;
        ui.recorder.reset();
        WindowEvent e;
        e.x = at.x + at.w / 2;
        e.y = at.y + at.h / 2;
        e.button = mouseLeft;
        for (auto kind : {weMouseMove, weMouseDown, weMouseUp}) {
            e.kind = kind;
            feedEvent(ui, e);
        }
        frames(3);
    }
};

}  // namespace qm::bench
