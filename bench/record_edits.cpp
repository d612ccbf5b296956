// Edits that reach every transaction of a category or an account (renaming
// or deleting it) and a statement's rows added as one edit, on budgets where
// the record is held by 10,000, 20,000 and 40,000 transactions (as many
// again held by others), and on the heavy budget at 16x (a category there
// holds about 10,000 transactions, an account about 28,000). Each edit must
// cost the same for every record it changes: 4x the records within 4.5x the
// time. Removing the demonstration data from the heavy budget, which holds
// none, while a save of it is under way must change nothing, and so copy no
// records for the saver (kept_MiB, the memory the call left taken).
//
// Each iteration edits a fresh copy of the budget, opened with its figures
// made and an empty journal, as the program holds it; only the edit is
// timed. The "_and_figures" cases add the figures made again after it, the
// rest of what the edit costs the UI thread before the next frame.
#include "model/record_edits.h"
#include "heavy_budget.h"
#include "model/projection.h"
#include "model/store.h"
#include "model/store_text_internal.h"
#include "model/transaction_edits.h"
#include "process_memory.h"

#if __has_include("model/whole_edit.h")
#include "model/whole_edit.h"
#endif

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <map>
#include <string>
#include <utility>

namespace {

using namespace qm;

constexpr int64_t kCategoryId = 1;
constexpr int64_t kAccountId = 1;

// n transactions of the first category and account, and n of the second.
Budget heldBy(int64_t n)
{
    Budget b;
    for (int64_t id : {kAccountId, kAccountId + 1}) {
        Account a;
        a.id = id;
        a.name = id == kAccountId ? "Checking" : "Savings";
        a.display_order = int32_t(id);
        b.accounts.push_back(a);
        Category c;
        c.id = id;
        c.name = id == kCategoryId ? "Groceries" : "Rent";
        b.categories.push_back(c);
    }
    bench::HeavyRandom r(20260615);
    const int32_t today = dayNumber(bench::heavyToday());
    for (int64_t i = 0; i < 2 * n; ++i) {
        const bool held = i % 2 == 0;
        Transaction t;
        t.id = i + 1;
        t.start_date = fromDayNumber(int32_t(today - r.range(0, 3650)));
        t.amount = double(r.range(-250000, 150000)) / 100;
        t.description = "Item " + std::to_string(t.id);
        t.category = held ? "Groceries" : "Rent";
        t.account = held ? "Checking" : "Savings";
        b.transactions.push_back(t);
    }
    return b;
}

// The heavy budget with its categories as records: "Category 1" has id 1.
Budget heavyWithCategories(int scale)
{
    Budget b = bench::heavyBudget(scale);
    for (int64_t i = 1; i <= 20; ++i) {
        Category c;
        c.id = i;
        c.name = "Category " + std::to_string(i);
        b.categories.push_back(c);
    }
    return b;
}

// scale 0: heavyWithCategories(16); else heldBy(scale).
const Budget& budgetFor(int64_t size)
{
    static std::map<int64_t, Budget> budgets;
    auto it = budgets.find(size);
    if (it == budgets.end())
        it = budgets.emplace(size, size == 0 ? heavyWithCategories(16) : heldBy(size)).first;
    return it->second;
}

enum class Edit { renameCategory, deleteCategory, renameAccount, deleteAccount };

void edit(LocalStore& store, Edit kind)
{
    switch (kind) {
    case Edit::renameCategory:
        benchmark::DoNotOptimize(updateCategory(store, kCategoryId, "Food and drink", "", 0, false));
        break;
    case Edit::deleteCategory:
        benchmark::DoNotOptimize(deleteCategory(store, kCategoryId));
        break;
    case Edit::renameAccount:
        benchmark::DoNotOptimize(updateAccount(store, kAccountId, "Everyday", "checking"));
        break;
    case Edit::deleteAccount:
        benchmark::DoNotOptimize(deleteAccount(store, kAccountId));
        break;
    }
}

double secondsOf(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// range(0): transactions holding the record (0: the heavy budget at 16x);
// range(1): 1 to time the figures made again after the edit too.
void recordEdit(benchmark::State& state, Edit kind)
{
    const Budget& budget = budgetFor(state.range(0));
    const bool figures = state.range(1) != 0;
    for (auto _ : state) {
        LocalStorePtr store = newLocalStore("");
        *store->budget = budget;
        storeProjection(*store);
        const auto start = std::chrono::steady_clock::now();
        edit(*store, kind);
        if (figures)
            benchmark::DoNotOptimize(&storeProjection(*store));
        state.SetIterationTime(secondsOf(start));
        benchmark::DoNotOptimize(store->journal.size());
    }
}

// range(0) rows of a statement added to a budget already holding a record,
// all in one edit as the import's commit adds them.
void addAsOneEdit(benchmark::State& state)
{
    const int64_t rows = state.range(0);
    for (auto _ : state) {
        LocalStorePtr store = newLocalStore("");
        Transaction t;
        t.description = "Rent";
        t.amount = -700;
        t.start_date = bench::heavyToday();
        addTransaction(*store, t);
        const auto start = std::chrono::steady_clock::now();
        {
#if __has_include("model/whole_edit.h")
            WholeEdit whole(*store);
#endif
            for (int64_t i = 0; i < rows; ++i) {
                t.description = "Row " + std::to_string(i);
                t.amount = double(i % 5000) / 100;
                addTransaction(*store, t);
            }
        }
        state.SetIterationTime(secondsOf(start));
        benchmark::DoNotOptimize(store->journal.size());
    }
}

// The saver holds the store as it froze it for the whole call, as while a
// save is under way.
void removeNoDemoDataDuringSave(benchmark::State& state)
{
    LocalStorePtr store = newLocalStore("");
    *store->budget = budgetFor(0);
    storeProjection(*store);
    double kept = 0, cpuMs = 0;
    for (auto _ : state) {
        FrozenStore saving = freezeStore(*store);
        const double before = double(bench::heapInUse());
        const double cpuBefore = bench::threadCpuMs();
        const auto start = std::chrono::steady_clock::now();
        removeDemoData(*store);
        state.SetIterationTime(secondsOf(start));
        cpuMs += bench::threadCpuMs() - cpuBefore;
        kept += double(bench::heapInUse()) - before;
    }
    const double rounds = double(std::max<int64_t>(1, state.iterations()));
    state.counters["cpu_ms"] = cpuMs / rounds;
    state.counters["kept_MiB"] = kept / rounds / double(1 << 20);
    benchmark::DoNotOptimize(store->journal.size());
}

const int registered = [] {
    const std::pair<const char*, Edit> kinds[] = {{"rename_category", Edit::renameCategory},
        {"delete_category", Edit::deleteCategory}, {"rename_account", Edit::renameAccount},
        {"delete_account", Edit::deleteAccount}};
    for (const auto& [name, kind] : kinds) {
        benchmark::RegisterBenchmark(("qm/" + std::string(name)).c_str(), recordEdit, kind)
            ->ArgsProduct({{10000, 20000, 40000}, {0}})
            ->UseManualTime()
            ->Iterations(3)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("qm/" + std::string(name) + "_16x").c_str(), recordEdit, kind)
            ->Args({0, 0})
            ->UseManualTime()
            ->Iterations(3)
            ->Unit(benchmark::kMillisecond);
    }
    for (const char* name : {"rename_category_16x_and_figures", "rename_account_16x_and_figures"})
        benchmark::RegisterBenchmark(("qm/" + std::string(name)).c_str(), recordEdit,
            name[7] == 'c' ? Edit::renameCategory : Edit::renameAccount)
            ->Args({0, 1})
            ->UseManualTime()
            ->Iterations(3)
            ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("qm/remove_no_demo_data_during_save_16x", removeNoDemoDataDuringSave)
        ->UseManualTime()
        ->Iterations(5)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("qm/add_rows_as_one_edit", addAsOneEdit)
        ->Arg(10000)
        ->Arg(40000)
        ->Arg(160000)
        ->UseManualTime()
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond);
    return 0;
}();

}  // namespace

BENCHMARK_MAIN();
