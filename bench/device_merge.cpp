// Merging the budget kept on this device into the account's, as the program
// runs it, with the whole heavy budget (its repeated adjustments of one
// occurrence included) on both sides at 1x, 4x and 16x: the prompt's answer,
// the merge's own thread, the swap, the saver's save of the merged budget,
// and the shell's frames (the calendar page and the prompt, headless, paced
// at 60 a second) all the while.
//
// Counters: the time from the answer to the prompt closing with the merged
// budget on disk; the most UI-thread CPU time any frame of the merge took
// (that thread's own time, so other work on the machine does not count) and
// the frame that swapped the merged budget in; the time opening the same
// device budget takes (openStore of its folder), the peer a merge is held
// to, and the merge's time over it. A second case times the model's step of
// the merge alone (mergeBudget) against the same opening.
// Run pinned to two cores, e.g.
//   taskset -c 2,3 build/release/bench/bench_device_merge --benchmark_filter=16
#include "bench_app.h"
#include "heavy_budget.h"
#include "median.h"
#include "process_memory.h"

#include "app/frame.h"
#include "app/navigation.h"
#include "app/page_table.h"
#include "app/paths.h"
#include "app/today.h"
#include "core/files.h"
#include "model/store.h"
#include "model/store_saver.h"
#include "model/store_sync.h"
#include "net/device_budget.h"
#include "net/merge_prompt.h"
#include "net/net_services.h"
#include "net/network.h"
#include "pages/page_entries.h"

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using namespace qm;

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// The pump's share of the frame that swapped the merged budget in.
double swapCpuMs = 0;

void fillMergePages(PageTable& table)
{
    fillCalendarPageTable(table);
    fillNetServiceTable(table);
    table.pumpNetwork = [](AppState& app) {
        const int32_t before = app.store->change_count;
        const double cpu = bench::threadCpuMs();
        pumpNetwork(app);
        if (app.store->change_count != before)
            swapCpuMs = std::max(swapCpuMs, bench::threadCpuMs() - cpu);
    };
}

struct MergeScene {
    Budget heavy;
    bench::BenchApp app;

    explicit MergeScene(int scale)
        : heavy(bench::heavyBudget(scale))
        , app("qm-bench-merge", fillMergePages)
    {
        setTodaySource([] { return bench::heavyToday(); });
        AppState& s = *app.state;
        heavy.user.selected_account_id = 1;
        std::filesystem::create_directories(budgetFolder("41"));
        s.budgetId = "41";
        s.storeSaver = newStoreSaver();
        showPage(s, pageCalendar);
        goToToday(s);
    }

    // The account's budget as it was, on disk and open, and the device's
    // budget beside it; the prompt open.
    void reset()
    {
        AppState& s = *app.state;
        waitForSaves(*s.storeSaver);
        LocalStorePtr device = newLocalStore(budgetFolder("local"));
        *device->budget = heavy;
        saveStore(*device);
        device.reset();
        LocalStorePtr open = newLocalStore(budgetFolder("41"));
        *open->budget = heavy;
        saveStore(*open);
        s.store = open;
        // The check that offers the merge, as at a sign-in.
        checkDeviceBudget(s);
        malloc_trim(0);
        for (int i = 0; i < 3; ++i)
            frame();
    }

    void frame() { drawFrame(*app.state, 1.0 / 60); }
};

// The merged budget's two files, already made, written again through the
// save's own commit (temporaries, syncs, renames) beside the budget: the
// disk's share of the merge's save, with no record formatted. They are
// written once before the write that is timed: the first write of as many
// bytes takes fresh pages for the file's cache, which on a guest whose host
// takes back free memory costs several times the writing, and which the
// machine's state, not the disk, decides.
double durableWriteOfTheMergedFiles()
{
    const fs::path from = budgetFolder("41");
    const fs::path to = budgetFolder("floor");
    fs::create_directories(to);
    std::vector<std::string> bytes;
    for (const char* name : {"data.json", "journal.json"})
        bytes.push_back(readFile((from / name).string()));
    malloc_trim(0);
    // Handed over a megabyte at a time, as the save hands over its text.
    auto pieces = [](const std::string& all) {
        return [&all](const PutBytes& put) {
            for (size_t at = 0; at < all.size(); at += size_t(1) << 20)
                put(std::string_view(all).substr(at, size_t(1) << 20));
        };
    };
    auto write = [&] {
        writeFilesTogether(
            {{(to / "data.json").string(), pieces(bytes[0])}, {(to / "journal.json").string(), pieces(bytes[1])}});
    };
    write();
    const auto start = Clock::now();
    write();
    const double seconds = secondsSince(start);
    fs::remove_all(to);
    return seconds;
}

void deviceMerge(benchmark::State& st)
{
    setenv("QUENMRK_NO_UPDATE_CHECK", "1", 1);
    MergeScene scene(int(st.range(0)));
    AppState& s = *scene.app.state;
    double worstFrame = 0;
    std::vector<double> merges, opens, writes;
    int64_t frames = 0;
    const auto period = std::chrono::microseconds(16667);
    for (auto _ : st) {
        st.PauseTiming();
        scene.reset();
        {
            const auto start = Clock::now();
            LocalStorePtr device = openStore(budgetFolder("local"));
            opens.push_back(secondsSince(start));
            benchmark::DoNotOptimize(device->budget->transactions.size());
        }
        malloc_trim(0);
        const size_t before = s.store->budget->transactions.size();
        st.ResumeTiming();
        const auto start = Clock::now();
        auto next = start;
        // The frame of the answer: the prompt's button runs the merge's entry.
        double cpu = bench::threadCpuMs();
        pageTable().mergeDeviceBudget(s);
        scene.frame();
        worstFrame = std::max(worstFrame, bench::threadCpuMs() - cpu);
        ++frames;
        while (mergePromptOpen(s)) {
            next += period;
            std::this_thread::sleep_until(next);
            cpu = bench::threadCpuMs();
            scene.frame();
            worstFrame = std::max(worstFrame, bench::threadCpuMs() - cpu);
            ++frames;
            if (secondsSince(start) > 600) {
                st.SkipWithError("the merge did not end");
                return;
            }
        }
        merges.push_back(secondsSince(start));
        if (s.store->budget->transactions.size() != 2 * before) {
            st.SkipWithError("the merge did not go through");
            return;
        }
        st.PauseTiming();
        writes.push_back(durableWriteOfTheMergedFiles());
        st.ResumeTiming();
    }
    const double merge = bench::median(merges), open = bench::median(opens);
    // What no merge that reads the device budget and lands both files can
    // go below on this machine: the opening, and the files' bytes as they
    // stand written through the same durable commit.
    const double write = bench::median(writes);
    st.counters["durable_write_s"] = write;
    st.counters["floor_over_open"] = (open + write) / open;
    st.counters["merge_s"] = merge;
    st.counters["open_s"] = open;
    st.counters["merge_over_open"] = merge / open;
    st.counters["worst_frame_cpu_ms"] = worstFrame;
    st.counters["swap_pump_cpu_ms"] = swapCpuMs;
    st.counters["frames"] = double(frames) / double(st.iterations());
    st.counters["adjustments"] = double(scene.heavy.transaction_adjustments.size());
}

BENCHMARK(deviceMerge)
    ->Name("merge/device_budget_whole")
    ->Arg(1)
    ->Arg(4)
    ->Arg(16)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

// The merge's own step of the model (mergeBudget: the device's records
// copied into the open budget and journaled, the device budget taken in as
// the program's merge takes it), against opening the device budget in the
// same iteration: what the step adds to a merge.
void mergeStep(benchmark::State& st)
{
    const int scale = int(st.range(0));
    const Budget heavy = bench::heavyBudget(scale);
    char name[] = "/tmp/qm-bench-merge-step-XXXXXX";
    const std::string folder = mkdtemp(name) ? name : "";
    {
        LocalStorePtr device = newLocalStore(folder);
        *device->budget = heavy;
        saveStore(*device);
    }
    std::vector<double> steps, opens;
    for (auto _ : st) {
        st.PauseTiming();
        LocalStorePtr open = newLocalStore("");
        *open->budget = heavy;
        auto start = Clock::now();
        LocalStorePtr device = openStore(folder);
        opens.push_back(secondsSince(start));
        st.ResumeTiming();
        start = Clock::now();
        mergeBudget(*open, std::move(*device->budget));
        steps.push_back(secondsSince(start));
        st.PauseTiming();
        benchmark::DoNotOptimize(open->journal.size());
        open.reset();
        device.reset();
        malloc_trim(0);
        st.ResumeTiming();
    }
    std::filesystem::remove_all(folder);
    const double step = bench::median(steps), open = bench::median(opens);
    st.counters["merge_step_s"] = step;
    st.counters["open_s"] = open;
    st.counters["step_over_open"] = step / open;
}

BENCHMARK(mergeStep)
    ->Name("merge/merge_budget_step")
    ->Arg(1)
    ->Arg(4)
    ->Arg(16)
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
