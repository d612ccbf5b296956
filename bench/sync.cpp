// A whole sync of the heavy budget at 1x, 4x and 16x, as the program runs
// it: the schedule asks, the network worker runs curl and reads the reply,
// and the shell's frames (the calendar page over the open budget, headless,
// paced at 60 a second) apply it and draw the budget. curl is a stand-in
// first on PATH that counts the request's bytes and prints the reply from a
// file, so the figures are the program's own, without a service's time.
// Two syncs: one that installs the service's snapshot of the budget, and the
// first upload of the budget after sign-up, every record a create in the
// request.
//
// Counters: the snapshot's bytes; the time from asking to the reply's
// applied and the next frame drawn; the most UI-thread CPU time any frame of
// the sync took (that thread's own time, so other work on the machine does
// not count) and the frame that applied the reply; the process's peak of
// resident pages during the sync above what it held before, over the
// snapshot's bytes. For an install also: the CPU time of every other thread
// until the reply was applied (the worker's call and reading) over that of
// opening the same budget (reading its folder and making the same figures);
// the pages the process holds once the install has settled over those it
// holds with the same budget opened from its folder instead.
// Run pinned to two cores, e.g.
//   taskset -c 2,3 build/release/bench/bench_sync --benchmark_filter=16
#include "../tests/platform/render/mock_gl.h"
#include "heavy_budget.h"
#include "process_memory.h"

#include "app/budget_io.h"
#include "app/frame.h"
#include "app/navigation.h"
#include "app/page_table.h"
#include "app/stand_in_pages.h"
#include "app/start_switches.h"
#include "app/today.h"
#include "core/files.h"
#include "core/heap_trim.h"
#include "core/json.h"
#include "model/budget_json.h"
#include "model/journal.h"
#include "model/ledger.h"
#include "model/projection.h"
#include "model/store.h"
#include "model/store_saver.h"
#include "model/store_sync.h"
#include "net/net_services.h"
#include "net/network.h"
#include "net/service_sync.h"
#include "pages/page_entries.h"
#include "platform/app_window.h"
#include "platform/platform_window_internal.h"

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

namespace {

using namespace qm;

// A scratch HOME with the stand-in curl first on PATH, removed at exit.
struct Scratch {
    std::string root;

    Scratch()
    {
        char pattern[] = "/tmp/qm-bench-sync-XXXXXX";
        root = mkdtemp(pattern);
        setenv("HOME", root.c_str(), 1);
        setenv("XDG_CONFIG_HOME", (root + "/config").c_str(), 1);
        setenv("QUENMRK_SPLASH", "0", 1);
        setenv("QUENMRK_SERVER", "https://bench.example", 1);
        setenv("QUENMRK_NO_UPDATE_CHECK", "1", 1);
        std::filesystem::create_directories(root + "/bin");
        std::filesystem::create_directories(root + "/budget");
        const std::string curl = root + "/bin/curl";
        writeFileAtomic(
            curl, "#!/bin/sh\nwc -c > '" + root + "/request_bytes'\ncat '" + root + "/reply.json'\nprintf '\\n200'\n");
        std::filesystem::permissions(curl, std::filesystem::perms::owner_all);
        setenv("PATH", (root + "/bin:" + std::getenv("PATH")).c_str(), 1);
    }
    ~Scratch() { std::filesystem::remove_all(root); }
};

Scratch& scratch()
{
    static Scratch s;
    return s;
}

struct SyncScene {
    AppWindowRef window;
    AppStateRef state;
    size_t snapshotBytes = 0;
    double pumpCpuMs = 0;  // the last frame's

    // The reply to an upload acknowledges its ops and nothing more; the
    // other reply carries the budget as the service's snapshot.
    SyncScene(int scale, bool upload)
    {
        Scratch& dir = scratch();
        mockgl::install();
        mockgl::state.recording = false;
        setTodaySource([] { return bench::heavyToday(); });
        PageTable table = standInPageTable();
        fillCalendarPageTable(table);
        fillNetServiceTable(table);
        // The pump applies the reply: timed on its own, as against the
        // drawing of the frame around it.
        table.pumpNetwork = [this](AppState& app) {
            const double cpu = bench::threadCpuMs();
            pumpNetwork(app);
            pumpCpuMs = bench::threadCpuMs() - cpu;
        };
        setPageTable(std::move(table));
        PlatformWindowRef platform = newFakePlatformWindow();
        platform->fake->width = 1280;
        platform->fake->height = 820;
        window = newAppWindowOn(platform, "bench");
        state = newAppState(window, readStartSwitches());
        {
            // The service's snapshot: the same budget as the one open, so
            // the frames after the install draw the same month.
            Budget heavy = bench::heavyBudget(scale);
            heavy.user.is_verified = true;
            heavy.user.selected_account_id = 1;
            const std::string reply =
                dumpJson(Json{{"mapping", Json::object()}, {"etag", "bench"}, {"snapshot", budgetToJson(heavy)}});
            snapshotBytes = reply.size();
            writeFileAtomic(dir.root + "/reply.json",
                upload ? R"({"mapping":{},"etag":"bench","unchanged":true})" : std::string_view(reply));
            *state->store->budget = std::move(heavy);
        }
        malloc_trim(0);
        state->store->folder = dir.root + "/budget";
        state->session.token = "bench-token";
        state->session.user_id = 41;
        state->budgetId = "41";
        state->storeSaver = newStoreSaver();
        markDirty(*state->store);
        saveStore(*state->store);
        showPage(*state, pageCalendar);
        goToToday(*state);
        initSyncSchedule(*state);
        state->syncNowRequested = false;
        for (int i = 0; i < 3; ++i)
            frame();
    }

    void frame() { drawFrame(*state, 1.0 / 60); }
};

// One sync as the shell runs it, from asking until the frame after the one
// that applied the reply (that one draws the budget as the reply left it).
// Frame figures are the UI thread's own CPU time.
struct SyncRun {
    bool ok = true;  // what `applied` said of the store once the reply was in
    double worstFrame = 0;
    double sendFrame = 0;  // the worst of the frames before the reply was in
    double sendPump = 0;
    double applyFrame = 0;
    double applyPump = 0;
    double nextFrame = 0;
    double seconds = 0;
    double peak = 0;       // resident pages at most during the sync, above those held before
    double workerCpu = 0;  // every other thread's CPU time until the reply was applied
    int64_t frames = 0;
};

SyncRun runSync(SyncScene& scene, const std::function<bool()>& applied)
{
    AppState& s = *scene.state;
    SyncSchedule& schedule = *syncSchedule(s);
    const auto period = std::chrono::microseconds(16667);
    SyncRun run;
    waitForSaves(*s.storeSaver);
    malloc_trim(0);
    const size_t before = bench::residentBytes();
    bench::resetPeakResident();
    const auto start = std::chrono::steady_clock::now();
    const double othersFrom = bench::processCpuMs() - bench::threadCpuMs();
    requestSyncNow(s);
    auto next = start;
    bool in = false;
    for (int after = 0; after < 2;) {
        std::this_thread::sleep_until(next);
        next += period;
        const bool inFlight = schedule.inFlight;
        const double cpu = bench::threadCpuMs();
        const double others = bench::processCpuMs() - cpu - othersFrom;
        scene.frame();
        const double took = bench::threadCpuMs() - cpu;
        ++run.frames;
        run.worstFrame = std::max(run.worstFrame, took);
        if (in && after++ == 0)
            run.nextFrame = took;
        if (inFlight && !schedule.inFlight) {
            in = true;
            run.workerCpu = others;
            run.applyFrame = took;
            run.applyPump = scene.pumpCpuMs;
            if (!applied()) {
                run.ok = false;
                return run;
            }
        } else if (!in) {
            run.sendFrame = std::max(run.sendFrame, took);
            run.sendPump = std::max(run.sendPump, scene.pumpCpuMs);
        }
    }
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    waitForSaves(*s.storeSaver);
    run.peak = double(bench::peakResidentBytes() - before);
    return run;
}

// The worst of each figure over the runs.
void keepWorst(SyncRun& worst, const SyncRun& run)
{
    for (auto field : {&SyncRun::worstFrame, &SyncRun::sendFrame, &SyncRun::sendPump, &SyncRun::applyFrame,
             &SyncRun::applyPump, &SyncRun::nextFrame, &SyncRun::seconds, &SyncRun::peak, &SyncRun::workerCpu})
        worst.*field = std::max(worst.*field, run.*field);
    worst.frames += run.frames;
    worst.ok = worst.ok && run.ok;
}

// The counters both syncs report.
void putCounters(benchmark::State& st, const SyncScene& scene, const SyncRun& worst)
{
    st.counters["snapshot_MB"] = double(scene.snapshotBytes) / 1e6;
    st.counters["apply_frame_cpu_ms"] = worst.applyFrame;
    st.counters["apply_pump_cpu_ms"] = worst.applyPump;
    st.counters["next_frame_cpu_ms"] = worst.nextFrame;
    st.counters["frames"] = double(worst.frames) / double(st.iterations());
    st.counters["peak_rss_over_snapshot"] = worst.peak / double(scene.snapshotBytes);
}

void snapshotInstall(benchmark::State& st)
{
    SyncScene scene(int(st.range(0)), false);
    AppState& s = *scene.state;
    const uint64_t trimmedBefore = freeHeapReturns();
    const auto period = std::chrono::microseconds(16667);
    uint64_t installs = 0;
    SyncRun worst;
    for (auto _ : st) {
        s.store->etag = "before";
        // The budget the last install replaced is freed on the worker first,
        // so that its freeing is not taken for this install's work.
        for (int i = 0; i < 600 && freeHeapReturns() < trimmedBefore + installs; ++i) {
            std::this_thread::sleep_for(period);
            scene.frame();
        }
        ++installs;
        keepWorst(worst, runSync(scene, [&] { return s.store->etag == "bench" && s.syncState == syncIdle; }));
        if (!worst.ok) {
            st.SkipWithError(("the snapshot was not installed: " + s.lastSyncError).c_str());
            return;
        }
    }
    // Settled: each budget an install replaced freed on the worker and its
    // pages handed back (waited for up to ten seconds), and the saves written.
    auto settle = [&] {
        for (int i = 0; i < 30 || (freeHeapReturns() < trimmedBefore + uint64_t(st.iterations()) && i < 600); ++i) {
            std::this_thread::sleep_for(period);
            scene.frame();
        }
        waitForSaves(*s.storeSaver);
    };
    settle();
    const double installedResident = double(bench::residentBytes());
    // The same budget opened from its folder as the program opens one at
    // its start: read off the UI thread, its figures made. Every thread's
    // time, as for the install (the reading readies its pages on a thread
    // beside it), with the worker stopped and the installed budget gone
    // first, its pages handed back.
    const std::string folder = s.store->folder;
    stopNetworkWorker(s);
    joinNetworkWorker(s);
    s.store = newLocalStore(folder);
    malloc_trim(0);
    const double openFrom = bench::processCpuMs();
    BudgetRead read = readBudget(folder);
    const double openCpu = [&] {
        BudgetProjection figures = projectBudget(*read.store->budget);
        accountSummaries(figures, bench::heavyToday());
        return bench::processCpuMs() - openFrom;
    }();
    installBudget(s, s.budgetId, std::move(read));
    showPage(s, pageCalendar);
    goToToday(s);
    settle();
    const double openedResident = double(bench::residentBytes());
    putCounters(st, scene, worst);
    st.counters["install_s"] = worst.seconds;
    st.counters["worst_frame_cpu_ms"] = worst.worstFrame;
    st.counters["worker_cpu_ms"] = worst.workerCpu;
    st.counters["open_cpu_ms"] = openCpu;
    st.counters["worker_over_open"] = worst.workerCpu / openCpu;
    st.counters["installed_rss_MB"] = installedResident / 1e6;
    st.counters["opened_rss_MB"] = openedResident / 1e6;
    st.counters["installed_over_opened_rss"] = installedResident / openedResident;
}

void firstUpload(benchmark::State& st)
{
    SyncScene scene(int(st.range(0)), true);
    AppState& s = *scene.state;
    SyncSchedule& schedule = *syncSchedule(s);
    // The schedule's first sync out of the way, and its clock stopped: only
    // the sync asked for below runs, never one of its timers.
    while (schedule.inFlight || s.syncNowRequested)
        scene.frame();
    schedule.clock = [stopped = unixNow()] { return stopped; };
    SyncRun worst;
    double requestBytes = 0;
    size_t ops = 0;
    for (auto _ : st) {
        // Every record journaled as new, saved and drawn, as after the
        // sign-up that moved the device's budget to the account.
        rekeyForUpload(*s.store);
        saveStore(*s.store);
        for (int i = 0; i < 3; ++i)
            scene.frame();
        s.store->etag = "before";
        ops = s.store->journal.size();
        keepWorst(worst, runSync(scene, [&] {
            requestBytes = std::stod(readFile(scratch().root + "/request_bytes"));
            return s.store->etag == "bench" && s.store->journal.empty() && s.syncState == syncIdle;
        }));
        if (!worst.ok) {
            st.SkipWithError(("the upload was not acknowledged: " + s.lastSyncError).c_str());
            return;
        }
    }
    putCounters(st, scene, worst);
    st.counters["ops"] = double(ops);
    st.counters["request_MB"] = requestBytes / 1e6;
    st.counters["upload_s"] = worst.seconds;
    st.counters["send_worst_frame_cpu_ms"] = worst.sendFrame;
    st.counters["send_worst_pump_cpu_ms"] = worst.sendPump;
}

BENCHMARK(snapshotInstall)
    ->Name("sync/snapshot_install")
    ->Arg(1)
    ->Arg(4)
    ->Arg(16)
    ->Iterations(2)
    ->Unit(benchmark::kMillisecond);

BENCHMARK(firstUpload)
    ->Name("sync/first_upload")
    ->Arg(1)
    ->Arg(4)
    ->Arg(16)
    ->Iterations(2)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
