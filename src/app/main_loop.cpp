#include "app/main_loop.h"
#include "app/main_loop_internal.h"

#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <iterator>
#include <new>
#include <system_error>

#include "app/account_state.h"
#include "app/address_limit.h"
#include "app/app_version.h"
#include "app/budget_io.h"
#include "app/crash_handlers.h"
#include "app/demo_data.h"
#include "app/frame.h"
#include "app/frame_heap.h"
#include "app/icon_textures.h"
#include "app/instance_lock.h"
#include "app/navigation.h"
#include "app/page_table.h"
#include "app/paths.h"
#include "app/splash.h"
#include "app/start_switches.h"
#include "app/theme_apply.h"
#include "app/toasts.h"
#include "app/widget_list.h"
#include "codecs/image/image.h"
#include "codecs/image/png.h"
#include "core/ascii.h"
#include "core/failure_reason.h"
#include "core/heap_trim.h"
#include "core/ui_wake.h"
#include "model/ofx_range.h"
#include "model/transaction_edits.h"
#include "platform/platform_window.h"
#include "platform/render/drawn_area.h"
#include "platform/render/gl_entry_points.h"
#include "platform/window_area.h"
#include "platform/x11/x11_start.h"
#include "ui/frame_drop.h"
#include "ui/hit_test.h"
#include "ui/input.h"
#include "ui/trail.h"

namespace qm {

namespace {

int64_t monotonicNs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

std::string envText(const char* name)
{
    const char* v = std::getenv(name);
    return v ? v : "";
}

void sleepMs(int ms) { usleep(useconds_t(ms) * 1000); }

// A minimised window draws nothing; the loop still looks at the saves and
// the close signals this often.
constexpr int64_t kMinimisedWaitNs = 30'000'000;

// After a turn that ran out of memory the loop waits this long before it
// tries again, twice as long after each failure in a row, up to the
// longest. Memory comes back when another thread or program lets go of it,
// which trying at once would not hasten, and a loop failing at the
// display's pace would keep a core busy.
constexpr int64_t kFirstMemoryWaitNs = 50'000'000;
constexpr int64_t kLongestMemoryWaitNs = 1'000'000'000;
// A try that fails late (a large budget's figures worked out before memory
// ran short) costs as much as a whole frame: once the shortage lasts, the
// wait after a try is this many times as long as the try took, up to the
// longest rest, so that the tries take a small share of a core, below
// what the idle redraws take.
constexpr int64_t kRestPerTriedNs = 50;
constexpr int64_t kLongestRestNs = 8'000'000'000;
// A frame that fails this many times in a row is more than a moment's
// shortage: the notice takes its place on screen until one is drawn whole.
constexpr int32_t kFailuresBeforeNotice = 2;

// A session that ends, a terminal closed or a Ctrl+C asks the program to end:
// the first such signal is taken as a close, so the save under way and the
// shutdown save finish; a second one means now.
volatile std::sig_atomic_t closeSignalled = 0;

extern "C" void onCloseSignal(int sig)
{
    if (closeSignalled) {
        std::signal(sig, SIG_DFL);
        std::raise(sig);
        return;
    }
    closeSignalled = 1;
    wakeUiThread();
}

void installCloseSignals()
{
    uiWakeFd();
    struct sigaction action { };
    action.sa_handler = onCloseSignal;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    for (int sig : {SIGTERM, SIGINT, SIGHUP})
        sigaction(sig, &action, nullptr);
}

bool endsWith(const std::string& text, std::string_view tail)
{
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

void openFromSwitch(AppState& state, const std::string& which)
{
    if (const PageTable& pages = pageTable(); pages.openDialogByName)
        pages.openDialogByName(state, which);
}

// A script that asked for an export tells its failures by this one line,
// whatever kept the file from being written, a running copy included.
std::string exportFailure(const std::string& reason) { return "Quenmark: export failed: " + reason; }

// The headless export: two frames to settle the reports page, then the
// file. Gives the failure's reason, or nothing when the file was written.
std::optional<std::string> runExportSwitch(AppState& state, const std::string& kind, const std::string& path)
{
    // The empty stand-in in place of a budget that could not be opened (too
    // large for the memory the program may take, damaged) would be written
    // as though it were the budget.
    if (!state.budgetReadFailure.empty())
        return state.budgetReadFailure;
    const PageTable& pages = pageTable();
    Date t = state.todayDate;
    const Date monthStart = firstOfMonth(t.year, t.month);
    if (pages.setReportRange)
        pages.setReportRange(state, monthStart, lastDayOfMonth(t.year, t.month));
    if (pages.setOfxRange) {
        const OfxRange range = defaultOfxRange(t);
        pages.setOfxRange(state, range.from, range.to);
    }
    drawFrame(state, 0.016);
    showPage(state, pageReports);
    drawFrame(state, 0.016);
    ExportOutcome outcome;
    if (kind == "xlsx" || kind == "pdf") {
        if (pages.exportReportFile)
            outcome = pages.exportReportFile(state, path, kind == "pdf" ? reportFilePdf : reportFileSheet);
        else
            outcome.reason = "the reports are not available";
    } else if (kind == "ofx") {
        if (pages.exportOfxFile)
            outcome = pages.exportOfxFile(state, path);
        else
            outcome.reason = "the OFX export is not available";
    } else if (kind == "ics") {
        if (pages.exportCalendarFile)
            outcome = pages.exportCalendarFile(state, path);
        else
            outcome.reason = "the calendar export is not available";
    } else {
        outcome.reason = "unknown export kind \"" + kind + "\"";
    }
    if (outcome.written)
        return std::nullopt;
    return outcome.reason.empty() ? std::string("nothing was written") : outcome.reason;
}

void clearFrame(AppState& state)
{
    AppWindow& w = *state.window;
    const Color& bg = state.ui->theme.base[slotBackground];
    glViewport(0, 0, framebufferWidth(w), framebufferHeight(w));
    glDisable(GL_SCISSOR_TEST);
    glClearColor(bg.r, bg.g, bg.b, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

// The splash holds at full strength from here until the budget is read, and
// fades only once there is something to show under it.
constexpr double kSplashHoldSeconds = 1.8;

// The state with the splash up while the budget is read on a thread of its
// own: the first frame comes within a frame's time whatever the budget's
// size, instead of a black window for as long as the read takes.
AppStateRef startWithSplash(AppWindowRef window, const StartSwitches& sw)
{
    AppStateRef state = newAppStateWithoutBudget(window, sw);
    const std::string folder = startBudgetFolder(*state);
    std::future<BudgetRead> reading;
    try {
        reading = std::async(std::launch::async, readBudget, folder);
    } catch (const std::system_error&) {
        // No thread to read it on (no room for its stack): read here, the
        // splash unseen meanwhile.
        finishAppState(*state, readBudget(folder), sw);
        return state;
    }
    UiContext& ui = *state->ui;
    int64_t last = monotonicNs();
    bool ready = false;
    while (!ready) {
        const int64_t now = monotonicNs();
        std::chrono::nanoseconds wait = std::chrono::milliseconds(16);
        bool drawing = false;
        try {
            for (const WindowEvent& e : pollEvents(*window)) {
                // No budget to save or import into yet; a close stays pending
                // for the loop, which quits at its first turn.
                if (e.kind != weSaveRequest && e.kind != weFileDrop && e.kind != weFileOpen)
                    dispatchEvent(*state, e);
            }
            clearFrame(*state);
            drawing = true;
            beginFrame(ui, std::min(double(now - last) * 1e-9, 0.1));
            if (state->splashStart >= 0 && ui.time - state->splashStart > kSplashHoldSeconds)
                state->splashStart = ui.time - kSplashHoldSeconds;
            drawSplash(*state);
            endFrame(ui);
            drawing = false;
            if (!sw.widgetListPath.empty())
                writeWidgetList(sw.widgetListPath, ui, state->framesOnPage);
            swapBuffers(*window);
        } catch (const std::bad_alloc&) {
            // The read beside it may have taken what memory was left.
            if (drawing)
                dropFrame(ui);
            else
                dropRendererFrame(*ui.renderer);
            returnFreeHeap();
            wait = std::chrono::nanoseconds(kFirstMemoryWaitNs);
        }
        last = now;
        ready = reading.wait_for(wait) == std::future_status::ready;
    }
    finishAppState(*state, reading.get(), sw);
    return state;
}

// Without a window there is nothing to do: one message that says what is
// missing and why each back end could not be used, then status 1. Never a
// crash report: nothing went wrong inside the program. A back end named is
// the only one tried, so the message speaks of its variable alone: telling
// someone who asked for Wayland to set DISPLAY would send them the wrong way.
int refuseWithoutDisplay(const std::string& configFolder, const std::string& backend, const std::string& failure)
{
    const std::string choice = asciiLower(backend);
    const bool triedX11 = choice != "wayland", triedWayland = choice != "x11";
    std::string text = "Quenmark needs a graphical session: set ";
    text += !triedWayland ? "DISPLAY (X11)"
        : !triedX11       ? "WAYLAND_DISPLAY (Wayland)"
                          : "DISPLAY (X11) or WAYLAND_DISPLAY (Wayland)";
    text += ".\n";
    if (triedWayland && envText("WAYLAND_DISPLAY").empty())
        text += "  Wayland: WAYLAND_DISPLAY is not set\n";
    if (triedX11 && envText("DISPLAY").empty())
        text += "  X11: DISPLAY is not set\n";
    if (!failure.empty()) {
        // The back end that failed last: X11 whenever it was tried, as it is
        // the fallback of an automatic choice.
        const bool wayland = !triedX11 || (triedWayland && envText("DISPLAY").empty());
        text += std::string(wayland ? "  Wayland: " : "  X11: ") + failure + "\n";
    }
    std::fputs(text.c_str(), stderr);
    if (!configFolder.empty())
        ::rmdir(joinPath(configFolder, "crash-reports").c_str());  // only when empty
    return 1;
}

}  // namespace

void dispatchEvent(AppState& state, const WindowEvent& e)
{
    switch (e.kind) {
    case weMouseDown:
    case weMouseUp:
    case weDoubleClick:
    case weScroll:
    case weKeyDown:
    case weText:
        if (!state.splashActive)
            feedEvent(*state.ui, e);
        break;
    case weFileDrop:
    case weFileOpen:
        if (endsWith(asciiLower(e.text), ".ofx") || endsWith(asciiLower(e.text), ".qfx")) {
            state.fileDialogPurpose.take = importDroppedStatement;
            state.fileDialogResult = e.text;
            state.redrawRequested = true;
        }
        break;
    case weDialogResult:
        state.nativeDialogOpen = false;
        if (!e.text.empty())
            state.fileDialogResult = e.text;
        break;
    case weSaveRequest:
        saveBudget(state);
        state.syncNowRequested = true;
        break;
    default:
        feedEvent(*state.ui, e);
        break;
    }
}

bool dispatchOneFrame(AppState& state, InputQueue& input)
{
    const bool pending = input.settling || !input.waiting.empty();
    std::vector<WindowEvent> share = takeFrameInput(input, state.ui->textEditingLast);
    for (auto e = share.begin(); e != share.end(); ++e) {
        try {
            dispatchEvent(state, *e);
        } catch (const std::bad_alloc&) {
            // The event that found no memory changed nothing it would not
            // change again (a key or a character is listed whole or not
            // at all), so it and those after it wait for the next try,
            // neither lost nor taken twice. The queue gave up their room
            // just now: putting them back takes no memory.
            input.waiting.insert(
                input.waiting.begin(), std::make_move_iterator(e), std::make_move_iterator(share.end()));
            input.settling = false;
            throw;
        }
    }
    return pending;
}

int64_t nextFrameDueNs(const PacingInput& in)
{
    if (in.inputArrived || in.woken || in.showDue)
        return in.nowNs;
    const int64_t idle = in.lastFrameNs + kIdleFrameNs;
    const bool moving = in.dirtyFrames > 0 || in.redrawRequested || in.dragInProgress || in.widgetHeld || in.syncing
        || in.shotPending || in.splashActive;
    if (!in.lastFrameKept)
        return moving || in.toastsShown ? in.nowNs : idle;
    // A swapped frame waited for the display in the swap; a kept one did
    // not, and drawing the next at once spun the loop at hundreds of
    // identical frames a second. A toast stands still until it leaves, so
    // it asks only for the frame at its end.
    const int64_t rest = std::min(in.toastsShown ? in.toastEndNs : INT64_MAX, idle);
    return moving ? std::min(rest, in.lastFrameNs + kDisplayIntervalNs) : rest;
}

PacingInput pacingInput(
    const AppState& state, int32_t dirtyFrames, bool shotPending, int64_t nowNs, int64_t lastFrameNs)
{
    PacingInput in;
    in.dirtyFrames = dirtyFrames;
    in.redrawRequested = state.redrawRequested || state.ui->redrawRequested || state.window->redrawCounter > 0;
    in.dragInProgress = state.dragInProgress;
    in.widgetHeld = state.ui->activeId != 0;
    in.toastsShown = std::any_of(state.toasts.begin(), state.toasts.end(), toastShows);
    in.syncing = state.syncState == syncBusy;
    in.shotPending = shotPending;
    in.splashActive = state.splashActive;
    in.lastFrameKept = state.ui->renderer->lastFrameKept;
    in.nowNs = nowNs;
    in.lastFrameNs = lastFrameNs;
    if (in.toastsShown) {
        // The toasts' clock stood at toastClock() when the last frame was
        // drawn, and runs on with the time as it passes.
        double first = INFINITY;
        for (const Toast& t : state.toasts)
            if (toastShows(t))
                first = std::min(first, t.expiry);
        const double left = std::clamp(first - toastClock(), 0.0, 60.0);
        in.toastEndNs = lastFrameNs + int64_t(std::ceil(left * 1e9));
    }
    return in;
}

void saveScreenshot(AppState& state, const std::string& path)
{
    AppWindow& w = *state.window;
    ImagePtr image = newImage(framebufferWidth(w), framebufferHeight(w), 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, image->width, image->height, GL_RGBA, GL_UNSIGNED_BYTE, image->pixels.data());
    flipVertical(*image);
    savePng(*image, path);
}

namespace {

// The tour's demo records belong to a running tour: one cut short (the
// window closed, the program ended another way) must not leave them in the
// user's budget. True when there were some. Without memory to remove them
// they stay, whole, for the next start.
bool dropDemoRecords(AppState& state)
{
    const int32_t before = state.store->change_count;
    try {
        removeDemoData(*state.store);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return state.store->change_count != before;
}

// What the switches ask for before the first frame. The order matters: a
// page named wins over the demonstration's calendar, and an export writes
// the budget and theme the steps before it set up. Gives the failure a
// headless export ends with.
std::optional<std::string> runStartSteps(AppState& state, const StartSwitches& sw)
{
    std::optional<std::string> failure;
    const std::string& theme = sw.automation.theme;
    if (theme == "dark" || theme == "light") {
        state.settings.themeMode = theme == "dark" ? themeDark : themeLight;
        applyTheme(state, true);
    }
    if (state.tourStep < 0 && dropDemoRecords(state))
        saveBudget(state);
    if (sw.demo) {
        removeDemoData(*state.store);
        loadDemoData(*state.store, state.todayDate.year, state.todayDate.month, state.todayDate.day);
        showPage(state, pageCalendar);
    }
    if (sw.page)
        showPage(state, *sw.page);
    if (sw.welcomeMode)
        openWelcomePage(state, *sw.welcomeMode);
    if (sw.tourStep)
        startTour(state, *sw.tourStep);
    if (sw.exportFile) {
        failure = runExportSwitch(state, sw.exportFile->kind, sw.exportFile->path);
        if (failure)
            failure = exportFailure(*failure);
        state.quitRequested = true;
    }
    if (sw.view) {
        state.view = *sw.view;
        state.redrawRequested = true;
    }
    const PageTable& pages = pageTable();
    if (sw.automation.shotPath.empty() && !sw.demo && pages.autoCheckForUpdates)
        pages.autoCheckForUpdates(state);
    if (!sw.testAuth.empty()) {
        const std::string& auth = sw.testAuth;
        welcomeForm(state).email = sw.testEmail;
        welcomeForm(state).password = sw.testPassword;
        queueAccountRequest(state, auth == "signup" ? akSignup : akLogin,
            {.email = welcomeForm(state).email,
                .first_name = "Test",
                .last_name = "Run",
                .password = welcomeForm(state).password});
    }
    if (!sw.testAvatar.empty()) {
        state.fileDialogPurpose.take = pages.handleAccountPhoto;
        state.fileDialogResult = sw.testAvatar;
    }
    openFromSwitch(state, sw.open);
    if (!sw.widgetListPath.empty() && !state.ui->recorder)
        state.ui->recorder = std::make_unique<WidgetRecorder>();
    if (!sw.widgetListPath.empty() && sw.listTexts)
        listDrawnTexts();
    return failure;
}

// What one turn of the loop hands to the next.
struct LoopCarry {
    InputQueue input;
    int32_t dirtyFrames = 3;
    int64_t lastFrameTime = 0;
    int64_t lastThemeCheck = 0;
    // The window lost what it showed: the next frame is swapped in even when
    // unchanged.
    bool showDue = false;
    // Another thread handed over something (a reply, a save's end): the
    // frame that shows it is drawn without waiting for the idle redraw.
    bool woken = false;
    // The line the program ends with on standard error, and status 1.
    std::optional<std::string> failure;
    // After a turn that ran out of memory: no frame is tried before
    // retryNs, and memoryWaitNs is how long the last wait was.
    int64_t retryNs = 0;
    int64_t memoryWaitNs = 0;
    // Frames that found no memory since the last one drawn whole, and
    // whether the notice that says so is on screen.
    int32_t failedFrames = 0;
    bool noticeShown = false;
};

void takeCloseRequest(AppState& state)
{
    AppWindow& window = *state.window;
    if (window.closeRequested || closeSignalled) {
        window.closeRequested = 0;
        state.quitRequested = true;
    }
}

// The wait before the next try after a turn that found no memory, whose
// try took triedNs.
void waitForMemory(AppState& state, LoopCarry& loop, int64_t now, int64_t triedNs)
{
    loop.memoryWaitNs = std::clamp(loop.memoryWaitNs * 2, kFirstMemoryWaitNs, kLongestMemoryWaitNs);
    const int64_t rest = std::min(std::max(triedNs, int64_t(0)) * kRestPerTriedNs, kLongestRestNs);
    loop.retryNs = now + std::max(loop.memoryWaitNs, rest);
    state.redrawRequested = true;
}

// The notice in place of the frames that keep failing, shown at once: the
// window would otherwise keep what it showed last, or nothing at all.
void showMemoryNotice(AppState& state, const StartSwitches& sw, LoopCarry& loop)
{
    Renderer& renderer = *state.ui->renderer;
    renderer.clears = true;
    renderer.keepUnchanged = false;
    if (!drawMemoryNotice(state))
        return;
    if (!sw.widgetListPath.empty())
        writeWidgetList(sw.widgetListPath, *state.ui, state.framesOnPage);
    swapBuffers(*state.window);
    loop.noticeShown = true;
    loop.showDue = false;
}

// One turn: the saves, the input of a frame and the automation's, then a
// frame when one is due, else a wait for the next event or the idle redraw.
void runLoopTurn(AppState& state, StartSwitches& sw, LoopCarry& loop)
{
    AppWindow& window = *state.window;
    const std::string& shotPath = sw.automation.shotPath;
    pollSaves(state);
    // The queue's room first: events taken from the window must have a place.
    readyInputQueue(loop.input);
    std::vector<WindowEvent> events = pollEvents(window);
    loop.showDue = takeContentLost(window) || loop.showDue;
    queueWindowEvents(loop.input, std::move(events));
    if (const int64_t now = monotonicNs(); now < loop.retryNs) {
        // The input waits in the queue for the frame that takes it.
        takeCloseRequest(state);
        if (loop.noticeShown && loop.showDue)
            showMemoryNotice(state, sw, loop);
        loop.woken = waitForEvents(window, loop.retryNs - now) || loop.woken;
        return;
    }
    bool fed = dispatchOneFrame(state, loop.input);
    // The automation's clicks are made for the frame that takes them.
    for (const WindowEvent& e :
        automationEvents(sw.automation, state.framesOnPage, state.ui->viewWidth, state.ui->viewHeight)) {
        dispatchEvent(state, e);
        fed = true;
    }
    takeCloseRequest(state);
    if (isMinimised(window)) {
        // Nothing is drawn; the display's events (the window shown
        // again, a close) and a signal end the wait at once.
        waitForEvents(window, kMinimisedWaitNs);
        return;
    }
    int64_t now = monotonicNs();
    if (fed)
        loop.dirtyFrames = 3;
    if (state.settings.themeMode == themeSystem && now - loop.lastThemeCheck >= 2'000'000'000) {
        applyTheme(state, false);
        loop.lastThemeCheck = now;
    }
    PacingInput pacing = pacingInput(state, loop.dirtyFrames, !shotPath.empty(), now, loop.lastFrameTime);
    pacing.inputArrived = fed;
    pacing.woken = loop.woken;
    pacing.showDue = loop.showDue;
    if (const int64_t due = nextFrameDueNs(pacing); due > now) {
        // Blocked on the display until input, a wake or the frame's time:
        // a loop that slept and looked again cost the UI thread CPU at
        // every turn.
        loop.woken = waitForEvents(window, due - now);
        return;
    }
    loop.woken = false;
    if (loop.dirtyFrames > 0)
        --loop.dirtyFrames;
    state.redrawRequested = false;
    window.redrawCounter = 0;
    double dt = double(now - loop.lastFrameTime) * 1e-9;
    // The renderer clears and draws only a frame that differs from the
    // one on screen: an idle window redraws every 66 ms, and on a
    // software renderer drawing costs tens of milliseconds a frame. A
    // screenshot reads the drawn buffer, so it is always drawn.
    Renderer& renderer = *state.ui->renderer;
    const Color& background = state.ui->theme.base[slotBackground];
    renderer.clears = true;
    renderer.clearColor = {background.r, background.g, background.b, 1.0f};
    renderer.keepUnchanged = shotPath.empty() && !loop.showDue;
    // A frame that changed in one small place (a caret's blink) is drawn,
    // copied and shown there alone where the window can show one area.
    const bool inPart = showsArea(*window.platform);
    copyOnlyDrawnArea(renderer, inPart);
    // Animations step at most a tenth of a second, so that a stalled
    // frame does not make them jump; toasts count the time as it passed.
    if (!drawFrame(state, std::min(dt, 0.1), dt)) {
        // Its time was counted (toasts, animations) before memory ran out.
        loop.lastFrameTime = now;
        const int64_t tried = monotonicNs() - now;
        // The keys and text it left untaken are the next try's whole share:
        // after them, a key of the next share (an Enter) would be read
        // before the text typed ahead of it.
        if (holdsKeptKeys(*state.ui))
            loop.input.settling = true;
        // A moment's shortage is tried again soon, unseen; a lasting one is
        // told, and rested on.
        const bool lasting = ++loop.failedFrames >= kFailuresBeforeNotice;
        waitForMemory(state, loop, now, lasting ? tried : 0);
        if (lasting)
            showMemoryNotice(state, sw, loop);
        return;
    }
    loop.memoryWaitNs = 0;
    loop.failedFrames = 0;
    loop.noticeShown = false;
    holdNoticeRoom();
    if (state.ui->layoutChanged)
        state.redrawRequested = true;
    if (!sw.widgetListPath.empty())
        writeWidgetList(sw.widgetListPath, *state.ui, state.framesOnPage);
    if (!shotPath.empty() && state.framesOnPage >= sw.automation.shotFrames) {
        try {
            saveScreenshot(state, shotPath);
        } catch (const std::bad_alloc&) {
            throw;
        } catch (const std::exception& e) {
            loop.failure = std::string("Quenmark: could not write the screenshot: ") + e.what();
        }
        state.quitRequested = true;
    }
    if (sw.automation.testFrames > 0) {
        if (state.framesOnPage >= sw.automation.testFrames)
            state.quitRequested = true;
        state.redrawRequested = true;
        sleepMs(25);
    }
    if (!renderer.lastFrameKept) {
        const Rect drawn = lastDrawnArea(renderer);
        if (inPart && drawn != Rect{0, 0, double(renderer.viewportWidth), double(renderer.viewportHeight)})
            showArea(*window.platform, drawn);
        else
            swapBuffers(window);
    }
    loop.showDue = false;
    loop.lastFrameTime = now;
    // A stand-in for a slow renderer, so that tests can see what slow
    // frames do to timed things.
    if (sw.automation.frameDelayMs > 0)
        sleepMs(sw.automation.frameDelayMs);
}

// The last save, on the UI thread, with what memory is left. What the
// frames held goes first when it finds too little; a save that still finds
// too little leaves the files as they were (a save replaces them whole or
// not at all) and says so, as any save that fails at the end does: a
// machine out of memory is no fault of the program's to report.
void saveAtExit(AppState& state)
{
    for (int tries = 0; tries < 2; ++tries) {
        try {
            if (std::optional<std::string> error = trySaveBudget(state))
                std::fprintf(stderr, "Quenmark: could not save the budget: %s\n", error->c_str());
            return;
        } catch (const std::bad_alloc&) {
            dropRendererFrame(*state.ui->renderer);
            returnFreeHeap();
        }
    }
    std::fputs("Quenmark: could not save the budget: there was not enough memory\n", stderr);
}

// The tour's demonstration records dropped, the budget and settings saved,
// the workers stopped and an installer run; gives the exit status.
int shutDown(AppState& state, const std::optional<std::string>& failure)
{
    if (state.tourStep >= 0) {
        state.tourStep = -1;
        dropDemoRecords(state);
    }
    saveAtExit(state);
    state.settings.view = calendarViewName(state.view);
    saveSettings(state);
    const PageTable& pages = pageTable();
    if (pages.stopWorkers)
        pages.stopWorkers(state);
    if (pages.joinWorkers)
        pages.joinWorkers(state);
    if (pages.runPendingInstaller)
        pages.runPendingInstaller(state);
    if (failure) {
        std::fprintf(stderr, "%s\n", failure->c_str());
        return 1;
    }
    return 0;
}

}  // namespace

int runMainLoop(AppState& state, StartSwitches sw)
{
    LoopCarry loop;
    loop.failure = runStartSteps(state, sw);
    loop.lastFrameTime = monotonicNs();
    loop.lastThemeCheck = loop.lastFrameTime;
    if (!state.storeSaver)
        state.storeSaver = newStoreSaver();
    while (!state.quitRequested) {
        try {
            runLoopTurn(state, sw, loop);
        } catch (const std::bad_alloc&) {
            // A step beside the frame (the saves' results, the input, the
            // screenshot, the swap) found no memory: a frame may have been
            // drawn and not shown, so the next one is drawn and shown whole.
            dropRendererFrame(*state.ui->renderer);
            returnFreeHeap();
            waitForMemory(state, loop, monotonicNs(), 0);
        }
    }
    return shutDown(state, loop.failure);
}

int appMain()
{
    StartSwitches sw = readStartSwitches();
    // A script that asked for an export learns at once that it cannot have
    // one, rather than meeting a window that waits for a person.
    if (!sw.exportRefusal.empty()) {
        std::fprintf(stderr, "%s\n", exportFailure(sw.exportRefusal).c_str());
        return 1;
    }
    if (sw.exportFile)
        sayNoMemoryAs(exportFailure(failureReason(std::bad_alloc())) + "\n");
    // Checked before anything is created in the configuration folder; a back
    // end asked for by name is left to say for itself why it cannot start.
    if (sw.backend.empty() && envText("DISPLAY").empty() && !waylandAvailable())
        return refuseWithoutDisplay("", sw.backend, "");
    // Before any thread, the window and the GL context, whichever back end
    // makes them: the driver meets a limit too small for it with a crash,
    // not a failure the program could take.
    if (!fitStartToAddressLimit())
        return refuseForMemory();
    keepHeapForFrames();
    holdNoticeRoom();
    std::string folder = configDir();
    installCrashHandlers(folder, std::string(kAppVersion));
    installCloseSignals();
    InstanceLock lock = acquireInstanceLock(folder, 3.0);
    if (lock.outcome == LockOutcome::busy) {
        const std::string reason = "another copy of the program is using " + folder;
        const std::string line = sw.exportFile ? exportFailure(reason) : "Quenmark: " + reason;
        std::fprintf(stderr, "%s\n", line.c_str());
        return 1;
    }
    startPlatform();
    AppWindowRef window;
    try {
        const AutomationSwitches& size = sw.automation;
        window = newAppWindow("Quenmark", size.windowWidth, size.windowHeight, size.windowMaximised);
    } catch (const OSError& e) {
        releaseInstanceLock(lock);
        return refuseWithoutDisplay(folder, sw.backend, e.what());
    }
    AppStateRef state = sw.splash ? startWithSplash(window, sw) : newAppState(window, sw);
    int status = runMainLoop(*state, std::move(sw));
    closeWindow(*window);
    state.reset();
    window.reset();
    releaseIconTextures();
    freeTrail();
    releaseInstanceLock(lock);
    return status;
}

}  // namespace qm
