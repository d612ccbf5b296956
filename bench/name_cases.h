#pragma once
// The frame benchmarks that set one page of the shell beside itself over
// two budgets, one whose names are of ordinary length (Arg 0) and one whose
// snapshot brought names of megabytes (Arg 1), today pinned. Each case puts
// the shell into one state and gives back the step that undoes it; main
// registers every case for both budgets, or with --one-frame CASE [short]
// draws warm-up frames and then exactly one frame of that case (the long
// names unless short) between callgrind's start and stop requests.
#include "bench_app.h"
#include "one_frame.h"

#include "app/navigation.h"
#include "app/today.h"
#include "model/store.h"
#include "pages/editing/editing.h"
#include "pages/page_entries.h"
#include "platform/render/renderer.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>

namespace qm::bench {

// Today is pinned before the shell starts, so every part of it reads the
// same day.
struct PinnedToday {
    explicit PinnedToday(Date today)
    {
        setTodaySource([today] { return today; });
    }
};

struct NameScene : PinnedToday, BenchApp {
    NameScene(const std::string& tag, Date today, Budget budget)
        : PinnedToday(today)
        , BenchApp(tag.c_str(), fillPageTable)
    {
        state->store->folder.clear();  // never written: the benchmark only draws
        *state->store->budget = std::move(budget);
        markDirty(*state->store);
        state->termsDue = false;  // a fresh folder would open on the terms page
        showPage(*state, pageCalendar);
        goToToday(*state);
        frames(3);
    }
};

using Undo = std::function<void()>;
using NameCase = Undo (*)(NameScene&);
using NameCases = std::map<std::string, NameCase, std::less<>>;

struct NameBench {
    const char* name;  // the benchmarks' prefix
    Date today;
    Budget (*budget)(bool longOnes);
};

// The two managers, which list every category or account.
inline Undo categoriesManagerCase(NameScene& scene)
{
    AppState& s = *scene.state;
    openManageCategories(s);
    return [&s] { editDialogs(s).categories.window.open = false; };
}

inline Undo accountsManagerCase(NameScene& scene)
{
    AppState& s = *scene.state;
    openManageAccounts(s);
    return [&s] { editDialogs(s).accounts.window.open = false; };
}

inline NameScene& nameScene(const NameBench& bench, bool longOnes)
{
    static std::map<bool, std::unique_ptr<NameScene>> scenes;
    std::unique_ptr<NameScene>& s = scenes[longOnes];
    if (!s)
        s = std::make_unique<NameScene>(std::string("qm-bench-") + bench.name, bench.today, bench.budget(longOnes));
    return *s;
}

inline int runNameCases(int argc, char** argv, const NameBench& bench, const NameCases& cases)
{
    if (argc > 2 && std::strcmp(argv[1], "--one-frame") == 0) {
        auto found = cases.find(std::string_view(argv[2]));
        if (found == cases.end()) {
            std::fprintf(stderr, "no case %s\n", argv[2]);
            return 2;
        }
        NameScene& scene = nameScene(bench, !(argc > 3 && std::strcmp(argv[3], "short") == 0));
        found->second(scene);
        scene.frames(5);
        measureOneFrame(*scene.state->renderer, [&] { scene.frame(); });
        return 0;
    }
    for (const auto& [name, setup] : cases) {
        NameCase one = setup;
        const NameBench* of = &bench;
        auto run = [one, of](benchmark::State& st) {
            NameScene& scene = nameScene(*of, st.range(0) != 0);
            Undo undo = one(scene);
            scene.frames(3);
            for (auto _ : st)
                scene.frame();
            undo();
            scene.frames(2);
        };
        benchmark::RegisterBenchmark((std::string(bench.name) + "/" + name).c_str(), run)
            ->Arg(0)
            ->Arg(1)
            ->Unit(benchmark::kMicrosecond)
            ->Repetitions(3)
            ->ReportAggregatesOnly(true);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

}  // namespace qm::bench
