// data.json's sent mark read alone, as "Log out" reads it on the UI thread
// over a budget that could not be opened: one pass over a data.json of
// 100 MiB or more, of the heavy budget's records or of one long text. Beside
// it, on the same file, the copy of its pieces out of the page cache (the
// floor of any pass) and rapidjson's reader with a handler that keeps
// nothing, which holds each text whole on its stack.
#include "core/files.h"
#include "heavy_budget.h"
#include "model/store.h"
#include "model/store_text_internal.h"
#include "model/store_text_lexing.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

namespace {

using namespace qm;

constexpr size_t kLeast = size_t(100) << 20;

enum Kind { records, longText };

// data.json of the kind, made once and removed at exit.
struct DataFile {
    std::string folder;
    std::string path;
    size_t bytes = 0;
    ~DataFile()
    {
        if (!folder.empty())
            std::filesystem::remove_all(folder);
    }
};

size_t heavyDataBytes(const std::string& folder, int scale)
{
    LocalStorePtr store = newLocalStore(folder);
    *store->budget = bench::heavyBudget(scale);
    store->sent_up_to = 7;
    saveStore(*store);
    return size_t(std::filesystem::file_size(folder + "/data.json"));
}

const DataFile& dataFile(Kind kind)
{
    static std::map<Kind, DataFile> files;
    DataFile& f = files[kind];
    if (!f.path.empty())
        return f;
    char name[] = "/tmp/qm-bench-mark-XXXXXX";
    f.folder = mkdtemp(name) ? name : "";
    f.path = f.folder + "/data.json";
    if (kind == records) {
        // The heavy budget scaled until its data.json is large enough.
        const size_t one = heavyDataBytes(f.folder, 1);
        heavyDataBytes(f.folder, int((kLeast + one - 1) / one));
    } else {
        std::ofstream out(f.path, std::ios::binary);
        out << R"({"accounts":[],"transactions":[{"id":-1,"description":")";
        const std::string block(size_t(1) << 20, 'd');
        for (size_t n = 0; n < kLeast; n += block.size())
            out << block;
        out << R"("}],"meta":{"next_seq":9,"sent_up_to":7}})";
    }
    f.bytes = size_t(std::filesystem::file_size(f.path));
    return f;
}

void setSize(benchmark::State& state, const DataFile& f)
{
    state.SetBytesProcessed(int64_t(state.iterations() * f.bytes));
    state.counters["MiB"] = double(f.bytes) / double(1 << 20);
}

void markRead(benchmark::State& state, Kind kind)
{
    const DataFile& f = dataFile(kind);
    for (auto _ : state) {
        std::optional<int32_t> mark = readSentMarkFile(f.path);
        if (mark != 7)
            state.SkipWithError("the mark was not read");
        benchmark::DoNotOptimize(mark);
    }
    setSize(state, f);
}

void piecesCopied(benchmark::State& state, Kind kind)
{
    const DataFile& f = dataFile(kind);
    for (auto _ : state) {
        FilePieces file(f.path, store_text::kReadPiece);
        size_t at = 0;
        for (std::string_view piece; !(piece = file.pieceAt(at)).empty();)
            at += piece.size();
        benchmark::DoNotOptimize(at);
    }
    setSize(state, f);
}

void rapidEvents(benchmark::State& state, Kind kind)
{
    const DataFile& f = dataFile(kind);
    for (auto _ : state) {
        FilePieces file(f.path, store_text::kReadPiece);
        store_text::PieceStream stream(file);
        rapidjson::BaseReaderHandler<> nothing;
        store_text::QuickParser parser;
        const bool ok = !parser.Parse<rapidjson::kParseNumbersAsStringsFlag>(stream, nothing).IsError();
        benchmark::DoNotOptimize(ok);
    }
    setSize(state, f);
}

}  // namespace

BENCHMARK_CAPTURE(markRead, records, records)->Name("qm/sent_mark_read/records")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(markRead, long_text, longText)->Name("qm/sent_mark_read/long_text")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(piecesCopied, records, records)->Name("pieces/copy/records")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(piecesCopied, long_text, longText)->Name("pieces/copy/long_text")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(rapidEvents, records, records)->Name("rapidjson/events/records")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(rapidEvents, long_text, longText)->Name("rapidjson/events/long_text")->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
