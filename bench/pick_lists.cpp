// Whole frames of the pages that list the budget's categories and accounts,
// over a budget whose snapshot brought 200 of each with names of 1 MiB (the
// program's own edits refuse names over 50 bytes, but a snapshot or a
// damaged data.json brings any length): the Add form with its category and
// account lists closed and open, the Search page with its category and
// account filters closed and open, and the two managers. Each case beside
// the same frame with names of 40 bytes (Arg 0) shows what the long names
// add; a frame should cost what the screen shows, not the names' length.
//
// With --one-frame CASE it draws warm-up frames, then exactly one frame of
// that case with the long names (the 40-byte ones with --one-frame CASE
// short) between callgrind's start and stop requests, for
//   valgrind --tool=callgrind --instr-atstart=no bench_pick_lists --one-frame form
#include "bench_app.h"

#include "app/navigation.h"
#include "app/today.h"
#include "model/store.h"
#include "pages/editing/editing.h"
#include "pages/editing/txform.h"
#include "pages/page_entries.h"
#include "pages/search/search_page.h"
#include "platform/render/renderer.h"
#include "ui/hit_test.h"

#include <benchmark/benchmark.h>
#include <valgrind/callgrind.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>

namespace {

using namespace qm;

constexpr Date kToday{2026, 6, 15};
constexpr int32_t kNames = 200;

// A name that differs from the others in its lead, as users' names do, and
// goes on in words of every length to its size.
std::string nameOf(std::string_view kind, int32_t i, size_t bytes)
{
    static constexpr std::string_view kWords[] = {" and", " More", " weekly", " Shared", " ÉTÉ", " x"};
    std::string s(kind);
    s += ' ';
    s += std::to_string(1000 + (i * 37) % kNames);  // not in the order they were made
    for (size_t w = 0; s.size() < bytes; ++w)
        s += kWords[w % std::size(kWords)];
    return s;
}

Budget pickListsBudget(bool longOnes)
{
    const size_t bytes = longOnes ? size_t(1) << 20 : 40;
    Budget b;
    for (int32_t i = 0; i < kNames; ++i) {
        Account a;
        a.id = i + 1;
        a.name = nameOf("Account", i, bytes);
        a.account_type = "checking";
        a.display_order = i % 3 == 0 ? -1 : int32_t(kNames - i);
        b.accounts.push_back(std::move(a));
        Category c;
        c.id = 1000 + i;
        c.name = nameOf("Category", i, bytes);
        b.categories.push_back(std::move(c));
    }
    // A month of ordinary entries filed under none of them, so that the
    // calendar behind the form and the managers costs the same in both.
    for (int32_t day = 1; day <= 30; ++day) {
        Transaction t;
        t.id = day;
        t.start_date = {2026, 6, day};
        t.amount = -double(10 + day);
        t.description = "Item " + std::to_string(t.id);
        b.transactions.push_back(std::move(t));
    }
    b.user.selected_account_id = 1;
    return b;
}

struct PinnedToday {
    PinnedToday()
    {
        setTodaySource([] { return kToday; });
    }
};

struct Scene : PinnedToday, bench::BenchApp {
    explicit Scene(bool longOnes)
        : BenchApp("qm-bench-pick-lists", fillPageTable)
    {
        state->store->folder.clear();  // never written: the benchmark only draws
        *state->store->budget = pickListsBudget(longOnes);
        markDirty(*state->store);
        state->termsDue = false;  // a fresh folder would open on the terms page
        showPage(*state, pageCalendar);
        goToToday(*state);
        frames(3);
    }
};

Scene& sceneOf(bool longOnes)
{
    static std::map<bool, std::unique_ptr<Scene>> scenes;
    std::unique_ptr<Scene>& s = scenes[longOnes];
    if (!s)
        s = std::make_unique<Scene>(longOnes);
    return *s;
}

// Puts the scene into one case; the returned step undoes it.
using Undo = std::function<void()>;
using Setup = Undo (*)(Scene&);

// The Add form on an entry of a category and an account, with one of their
// lists open when opening names it.
Undo formCase(Scene& scene, const char* opening)
{
    AppState& s = *scene.state;
    const Budget& b = *s.store->budget;
    openAddTransaction(s, txExpense, kToday);
    txFormState(s).category = b.categories[5].name;
    txFormState(s).account = b.accounts[5].name;
    scene.frames(2);
    if (opening)
        scene.click(opening);
    return [&s] {
        closePopup(*s.ui);
        txFormState(s).window.open = false;
    };
}

Undo formClosedCase(Scene& scene) { return formCase(scene, nullptr); }
Undo formCategoriesCase(Scene& scene) { return formCase(scene, "pickertx-cat"); }
Undo formAccountsCase(Scene& scene) { return formCase(scene, "pickertx-acc"); }

// The Search page with a category and an account picked as filters, with
// one of their lists open when opening names it.
Undo searchCase(Scene& scene, const char* opening)
{
    AppState& s = *scene.state;
    const Budget& b = *s.store->budget;
    showPage(s, pageSearch);
    searchState(s) = SearchPageState{};
    searchState(s).query = "Item";
    searchState(s).category = b.categories[5].name;
    searchState(s).accountId = b.accounts[5].id;
    scene.frames(2);
    if (opening)
        scene.click(opening);
    return [&s] {
        closePopup(*s.ui);
        showPage(s, pageCalendar);
    };
}

Undo searchClosedCase(Scene& scene) { return searchCase(scene, nullptr); }
Undo searchCategoriesCase(Scene& scene) { return searchCase(scene, "sp-cat"); }
Undo searchAccountsCase(Scene& scene) { return searchCase(scene, "sp-acc"); }

Undo categoriesCase(Scene& scene)
{
    AppState& s = *scene.state;
    openManageCategories(s);
    return [&s] { editDialogs(s).categories.window.open = false; };
}

Undo accountsCase(Scene& scene)
{
    AppState& s = *scene.state;
    openManageAccounts(s);
    return [&s] { editDialogs(s).accounts.window.open = false; };
}

const std::map<std::string, Setup, std::less<>> kCases = {{"form", formClosedCase},
    {"form-categories", formCategoriesCase}, {"form-accounts", formAccountsCase}, {"search", searchClosedCase},
    {"search-categories", searchCategoriesCase}, {"search-accounts", searchAccountsCase},
    {"categories", categoriesCase}, {"accounts", accountsCase}};

void frames(benchmark::State& st, Setup setup)
{
    Scene& scene = sceneOf(st.range(0) != 0);
    Undo undo = setup(scene);
    scene.frames(3);
    for (auto _ : st)
        scene.frame();
    undo();
    scene.frames(2);
}

void nameArgs(benchmark::internal::Benchmark* b)
{
    b->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->Repetitions(3)->ReportAggregatesOnly(true);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc > 2 && std::strcmp(argv[1], "--one-frame") == 0) {
        auto found = kCases.find(std::string_view(argv[2]));
        if (found == kCases.end()) {
            std::fprintf(stderr, "no case %s\n", argv[2]);
            return 2;
        }
        Scene& scene = sceneOf(!(argc > 3 && std::strcmp(argv[3], "short") == 0));
        found->second(scene);
        scene.frames(5);
        CALLGRIND_START_INSTRUMENTATION;
        scene.frame();
        CALLGRIND_STOP_INSTRUMENTATION;
        std::printf("vertices %d draw calls %d\n", scene.state->renderer->lastVertexCount,
            scene.state->renderer->lastDrawCalls);
        return 0;
    }
    for (const auto& [name, setup] : kCases)
        benchmark::RegisterBenchmark(("pick_lists/" + name).c_str(), frames, setup)->Apply(nameArgs);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
