// Inflate, deflate at levels 1, 6 and 9, CRC-32 and Adler-32 beside zlib and
// libdeflate on the same inputs. Compressed sizes show as the "bytes" counter.
//
// Every compressed output is inflated by zlib after the timing and compared
// with the input; every inflated output is compared too. A case that does not
// round-trip fails instead of reporting a time. Inflate reads streams written
// by zlib, by libdeflate and by our own compressor, each beside the peers
// decoding the same stream.
#include "codecs/compress/deflate.h"
#include "codecs/compress/crc32.h"
#include "codecs/compress/inflate.h"
#include "core/json.h"
#include "formats/xlsx.h"
#include "heavy_budget.h"
#include "model/budget_json.h"
#include "model/projection.h"
#include "model/reports.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#ifdef QM_HAVE_ZLIB
#include <zlib.h>
#endif
#ifdef QM_HAVE_LIBDEFLATE
#include <libdeflate.h>
#endif

namespace {

using Bytes = std::vector<uint8_t>;

// The offset is clamped to the file's size and the end to both the size and offset plus count;
// count is clamped first so the default SIZE_MAX cannot overflow the sum. For a 3 MB file with
// offset 0 and count 1 << 20, the first MiB comes back; for a 500 KB file, the whole file.
Bytes readFile(const std::filesystem::path& path, size_t offset = 0, size_t count = SIZE_MAX)
{
    std::ifstream f(path, std::ios::binary);
    Bytes all{std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
    offset = std::min(offset, all.size());
    return {all.begin() + static_cast<std::ptrdiff_t>(offset),
        all.begin() + static_cast<std::ptrdiff_t>(std::min(all.size(), offset + std::min(count, all.size())))};
}

Bytes fromString(const std::string& s) { return {s.begin(), s.end()}; }

// The heavy budget as the store saves it.
Bytes heavyDataJson() { return fromString(qm::dumpJson(qm::budgetToJson(qm::bench::heavyBudget(1)))); }

// The worksheet of a year's report on the heavy budget, as the XLSX export
// writes it: date, description, category, account, coloured amount, balance.
Bytes reportWorksheetXml()
{
    qm::Budget b = qm::bench::heavyBudget(1);
    // The whole of 2025 is projected, and each row below becomes a sheet row under the header row.
    const qm::ReportRows rows = qm::reportRows(qm::projectBudget(b), qm::Date{2025, 1, 1}, qm::Date{2025, 12, 31}, 0);
    qm::XlsxSheet sheet;
    sheet.name = "Report";
    sheet.widths = {12, 40, 18, 18, 14, 16};
    sheet.rows.push_back({qm::xlsxText("Date", false, true), qm::xlsxText("Description", false, true),
        qm::xlsxText("Category", false, true), qm::xlsxText("Account", false, true),
        qm::xlsxText("Amount", false, true), qm::xlsxText("Running Total", false, true)});
    for (const qm::ReportRow& r : rows) {
        const qm::ReportRowSource& t = rows.source(r);
        sheet.rows.push_back(
            {qm::xlsxText(qm::formatIso(r.date)), qm::xlsxText(std::string(t.description()), t.isBalanceRow),
                qm::xlsxText(std::string(t.category())), qm::xlsxText(std::string(t.account())),
                qm::xlsxMoney(r.amount, false, r.amount < 0 ? "FFBD3838" : "FF21763C"),
                qm::xlsxMoney(r.runningBalance / 100, t.isBalanceRow)});
    }
    // xlsxColours reads a list of sheets, so the one sheet is wrapped to build the colour table
    // the worksheet XML refers to.
    std::vector<qm::XlsxSheet> sheets{sheet};
    return fromString(qm::worksheetXml(sheet.rows, sheet.widths, qm::xlsxColours(sheets)));
}

// English prose (every licence text of the system), machine code, generated
// JSON records, the heavy budget's data.json and a report's worksheet XML.
struct Input {
    std::string name;
    Bytes data;
};
std::vector<Input> inputs()
{
    Bytes text;
    std::vector<std::filesystem::path> licences;
    for (auto& e : std::filesystem::directory_iterator("/usr/share/common-licenses"))
        if (e.is_regular_file())
            licences.push_back(e.path());
    // Sorting fixes the order of concatenation, which directory iteration leaves unspecified, so
    // the text input is the same on every run.
    std::sort(licences.begin(), licences.end());
    for (auto& p : licences) {
        Bytes b = readFile(p);
        text.insert(text.end(), b.begin(), b.end());
    }
    std::string json = "{\"transactions\": [\n";
    // A xorshift generator with a fixed seed makes the JSON the same on every run.
    uint32_t x = 2463534242u;
    const char* names[] = {"Rent", "Salary", "Groceries", "Gym", "Insurance", "Coffee"};
    // Records are appended until the text reaches 1 MiB, so the last record may carry it a little
    // past that.
    for (int i = 0; json.size() < (1 << 20); i++) {
        // Each record draws a new x, and every field below is taken from it by a modulus, so
        // fields vary together.
        x ^= x << 13, x ^= x >> 17, x ^= x << 5;
        json += " {\"id\": " + std::to_string(i) + ", \"name\": \"" + names[x % 6]
            + "\", \"amount\": " + std::to_string(static_cast<int>(x % 300000) - 100000) + "."
            + std::to_string(x % 89 + 10) + ", \"date\": \"2026-" + std::to_string(x % 9 + 10) + "-"
            + std::to_string(x % 18 + 10) + "\", \"recurring_period\": \"" + (x & 1 ? "1m" : "") + "\"},\n";
    }
    json += "]}\n";
    // The binary input is the first MiB of /bin/bash, or the whole file if it is shorter.
    return {{"text", text}, {"binary", readFile("/bin/bash", 0, 1 << 20)}, {"json", fromString(json)},
        {"data_json", heavyDataJson()}, {"xlsx_xml", reportWorksheetXml()}};
}

// "bytes" is the compressed size a compressor produced; inflate cases report
// the size of the stream they read as "stream_bytes", the same for every
// decoder of the case.
void setBytes(benchmark::State& state, size_t processed, size_t produced, const char* counter = "bytes")
{
    // The rate counts input bytes per iteration for every case, so compressors and decoders of one
    // input compare directly; the counter holds the single size produced or read.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(processed));
    state.counters[counter] = static_cast<double>(produced);
}

#ifdef QM_HAVE_ZLIB
Bytes zlibDeflate(const Bytes& in, int level)
{
    z_stream z{};
    // Window bits of -15 write a raw deflate stream with no zlib header, the same framing the
    // libdeflate and our own calls use, so all streams are interchangeable.
    deflateInit2(&z, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    // deflateBound sizes the buffer so the single Z_FINISH call finishes the stream; total_out
    // then trims it.
    Bytes out(deflateBound(&z, in.size()));
    z.next_in = const_cast<Bytes::value_type*>(in.data());
    z.avail_in = static_cast<uInt>(in.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

Bytes zlibInflate(const Bytes& in, size_t size)
{
    z_stream z{};
    // Raw inflate, into a buffer already the size of the expected output.
    inflateInit2(&z, -15);
    Bytes out(size);
    z.next_in = const_cast<Bytes::value_type*>(in.data());
    z.avail_in = static_cast<uInt>(in.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    int rc = inflate(&z, Z_FINISH);
    // Anything but Z_STREAM_END, such as a corrupt stream or one longer than the buffer, gives an
    // empty vector, which differs from any non-empty original.
    out.resize(rc == Z_STREAM_END ? z.total_out : 0);
    inflateEnd(&z);
    return out;
}
#endif

// The check after the timing: the output must decode to the input. Without
// zlib, our own inflate is the judge.
bool roundTrips(const Bytes& compressed, const Bytes& original)
{
#ifdef QM_HAVE_ZLIB
    return zlibInflate(compressed, original.size()) == original;
#else
    return qm::inflate(compressed, false, {}, 0, static_cast<int64_t>(original.size())) == original;
#endif
}

void checkRoundTrip(benchmark::State& state, const Bytes& compressed, const Bytes& original)
{
    // Skipping with an error after the loop marks the case as failed, so no time is reported for
    // output that is wrong.
    if (!roundTrips(compressed, original))
        state.SkipWithError("the output does not inflate to the input");
}

// A stream to inflate, written by one encoder at level 6.
struct Stream {
    std::string encoder;
    Bytes bytes;
};
// Our own encoder always writes a stream; zlib and libdeflate add theirs only when built in, so an
// input has one to three streams.
std::vector<Stream> streamsOf(const Bytes& data)
{
    std::vector<Stream> out;
    out.push_back({"qm6", qm::deflateData(data, 6, {})});
#ifdef QM_HAVE_ZLIB
    out.push_back({"zlib6", zlibDeflate(data, 6)});
#endif
#ifdef QM_HAVE_LIBDEFLATE
    libdeflate_compressor* c = libdeflate_alloc_compressor(6);
    Bytes b(libdeflate_deflate_compress_bound(c, data.size()));
    b.resize(libdeflate_deflate_compress(c, data.data(), data.size(), b.data(), b.size()));
    libdeflate_free_compressor(c);
    out.push_back({"libdeflate6", b});
#endif
    return out;
}

// data points into registerAll's static inputs and so outlives every case; the shared stream is
// held by each decoder's lambda. Only the last iteration's output is checked.
void registerInflate(const Bytes* data, const std::string& name, std::shared_ptr<const Bytes> stream)
{
    benchmark::RegisterBenchmark(("qm/inflate/" + name).c_str(), [data, stream](benchmark::State& state) {
        Bytes out;
        for (auto _ : state) {
            out =
                qm::inflate(*stream, false, {}, static_cast<int32_t>(data->size()), static_cast<int64_t>(data->size()));
            benchmark::DoNotOptimize(out.data());
        }
        if (out != *data)
            state.SkipWithError("inflate does not reproduce the input");
        setBytes(state, data->size(), stream->size(), "stream_bytes");
    });
#ifdef QM_HAVE_ZLIB
    benchmark::RegisterBenchmark(("zlib/inflate/" + name).c_str(), [data, stream](benchmark::State& state) {
        Bytes out;
        for (auto _ : state) {
            out = zlibInflate(*stream, data->size());
            benchmark::DoNotOptimize(out.data());
        }
        if (out != *data)
            state.SkipWithError("zlib does not reproduce the input");
        setBytes(state, data->size(), stream->size(), "stream_bytes");
    });
#endif
#ifdef QM_HAVE_LIBDEFLATE
    benchmark::RegisterBenchmark(("libdeflate/inflate/" + name).c_str(), [data, stream](benchmark::State& state) {
        libdeflate_decompressor* d = libdeflate_alloc_decompressor();
        Bytes out;
        for (auto _ : state) {
            // The buffer is refilled at full size in every iteration, so each decode writes into a
            // fresh buffer; its return code is ignored, and the comparison below catches a failed
            // decode.
            out.assign(data->size(), 0);
            libdeflate_deflate_decompress(d, stream->data(), stream->size(), out.data(), out.size(), nullptr);
            benchmark::DoNotOptimize(out.data());
        }
        libdeflate_free_decompressor(d);
        if (out != *data)
            state.SkipWithError("libdeflate does not reproduce the input");
        setBytes(state, data->size(), stream->size(), "stream_bytes");
    });
#endif
}

void registerDeflate(const Bytes* data, const std::string& name, int level)
{
    // For example "/deflate6/json", given the prefix "qm", "zlib" or "libdeflate".
    std::string c = "/deflate" + std::to_string(level) + "/" + name;
    benchmark::RegisterBenchmark(("qm" + c).c_str(), [data, level](benchmark::State& state) {
        Bytes out;
        for (auto _ : state) {
            out = qm::deflateData(*data, level, {});
            benchmark::DoNotOptimize(out.data());
        }
        checkRoundTrip(state, out, *data);
        setBytes(state, data->size(), out.size());
    });
#ifdef QM_HAVE_ZLIB
    benchmark::RegisterBenchmark(("zlib" + c).c_str(), [data, level](benchmark::State& state) {
        Bytes out;
        for (auto _ : state) {
            out = zlibDeflate(*data, level);
            benchmark::DoNotOptimize(out.data());
        }
        checkRoundTrip(state, out, *data);
        setBytes(state, data->size(), out.size());
    });
#endif
#ifdef QM_HAVE_LIBDEFLATE
    benchmark::RegisterBenchmark(("libdeflate" + c).c_str(), [data, level](benchmark::State& state) {
        libdeflate_compressor* comp = libdeflate_alloc_compressor(level);
        Bytes out;
        for (auto _ : state) {
            // The buffer is grown back to the bound in every iteration, because the previous one
            // shrank it to the compressed size.
            out.resize(libdeflate_deflate_compress_bound(comp, data->size()));
            out.resize(libdeflate_deflate_compress(comp, data->data(), data->size(), out.data(), out.size()));
            benchmark::DoNotOptimize(out.data());
        }
        libdeflate_free_compressor(comp);
        // The check inflates with zlib when present, else with our own inflate, so a compressor is
        // judged apart from its own decoder.
        checkRoundTrip(state, out, *data);
        setBytes(state, data->size(), out.size());
    });
#endif
}

void registerAll()
{
    // Static, so the data pointers handed to each case stay valid until the run ends; each input
    // gets one inflate case per stream and decoder, and one deflate case per level and compressor.
    static const std::vector<Input> all = inputs();
    for (const Input& in : all) {
        for (Stream& s : streamsOf(in.data))
            registerInflate(&in.data, in.name + "." + s.encoder, std::make_shared<const Bytes>(std::move(s.bytes)));
        for (int level : {1, 6, 9})
            registerDeflate(&in.data, in.name, level);
    }

    // The same first MiB of /bin/bash as the binary input; digest_bytes is 4 because both
    // checksums are 32 bits.
    static const Bytes block = readFile("/bin/bash", 0, 1 << 20);
    benchmark::RegisterBenchmark("qm/crc32/1MB", [](benchmark::State& state) {
        for (auto _ : state)
            benchmark::DoNotOptimize(qm::crc32(block));
        setBytes(state, block.size(), 4, "digest_bytes");
    });
    benchmark::RegisterBenchmark("qm/adler32/1MB", [](benchmark::State& state) {
        for (auto _ : state)
            benchmark::DoNotOptimize(qm::adler32(block));
        setBytes(state, block.size(), 4, "digest_bytes");
    });
#ifdef QM_HAVE_ZLIB
    benchmark::RegisterBenchmark("zlib/crc32/1MB", [](benchmark::State& state) {
        for (auto _ : state)
            benchmark::DoNotOptimize(crc32(0, block.data(), static_cast<uInt>(block.size())));
        setBytes(state, block.size(), 4, "digest_bytes");
    });
    benchmark::RegisterBenchmark("zlib/adler32/1MB", [](benchmark::State& state) {
        for (auto _ : state)
            benchmark::DoNotOptimize(adler32(1, block.data(), static_cast<uInt>(block.size())));
        setBytes(state, block.size(), 4, "digest_bytes");
    });
#endif
#ifdef QM_HAVE_LIBDEFLATE
    benchmark::RegisterBenchmark("libdeflate/crc32/1MB", [](benchmark::State& state) {
        for (auto _ : state)
            benchmark::DoNotOptimize(libdeflate_crc32(0, block.data(), block.size()));
        setBytes(state, block.size(), 4, "digest_bytes");
    });
    benchmark::RegisterBenchmark("libdeflate/adler32/1MB", [](benchmark::State& state) {
        for (auto _ : state)
            benchmark::DoNotOptimize(libdeflate_adler32(1, block.data(), block.size()));
        setBytes(state, block.size(), 4, "digest_bytes");
    });
#endif
}

}  // namespace

int main(int argc, char** argv)
{
    // The cases are registered at run time, before the library parses its flags and runs the
    // matching ones.
    registerAll();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
