// Scrubbing a crash text takes time in proportion to its length, whatever
// it holds: each class of text made to 64 KiB (/1) and 1 MiB (/16). A
// crash text with secrets of every form, then, for each reader that looks
// ahead of where it stands, many starts of its form with nothing to finish
// them: markers of private keys on one line, one key's body cut short,
// multipart headers with no part below them, a .netrc entry that never
// ends its line, a client's options with no password, quotes left open,
// and an element's open tags. scripts/bench prints each class's growth from
// /1 to /16 beside its goal (scripts/bench_ratios.py).
#include "app/scrub.h"

#include <benchmark/benchmark.h>

#include <string>
#include <string_view>

namespace {

using namespace qm;

constexpr size_t kUnitBytes = size_t(64) << 10;

struct TextClass {
    const char* name;
    std::string_view prefix, unit;
};

constexpr TextClass kClasses[] = {
    {"report", "",
        "GET /cb?code=zq81&state=x password=\"zq82\" curl -u bo:zq83 -pzq84\n"
        "machine api.example login bo password zq85\n"
        "-----BEGIN PRIVATE KEY-----\nMIIEvQIBADANBgkqhkiG9w0BAQEFAASC\n-----END PRIVATE KEY-----\n"
        "--b\r\nContent-Disposition: form-data; name=\"token\"\r\n\r\nzq86\r\n--b--\n"
        "{\"code\":\"482913\",\"email\":\"bo@mail.example\"} at /home/bo/plan.pdf\n"},
    {"pem_markers", "", "-----BEGIN PRIVATE KEY----- "},
    {"pem_body", "-----BEGIN PRIVATE KEY-----\n", "MIIEvQIBADANBgkqhkiG9w0BAQEFAASC\n"},
    {"part_headers", "", "Content-Disposition: form-data; name=\"token\"\n"},
    {"netrc_pairs", "machine api.example", " port 1"},
    {"client_options", "mysql curl", " -p -u bo"},
    {"open_quotes", "", "password: \"zq81 "},
    {"element_tags", "", "<password>"},
};

std::string textOf(const TextClass& c, size_t bytes)
{
    std::string text(c.prefix);
    while (text.size() < bytes)
        text += c.unit;
    return text;
}

void scrub(benchmark::State& state, const TextClass* c)
{
    setScrubIdentity({"/home/bo", "bo", "box7"});
    const std::string text = textOf(*c, kUnitBytes * size_t(state.range(0)));
    for (auto _ : state) {
        std::string scrubbed = scrubText(text);
        benchmark::DoNotOptimize(scrubbed);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}

int registered = [] {
    for (const TextClass& c : kClasses)
        benchmark::RegisterBenchmark((std::string("qm/scrub_") + c.name).c_str(), scrub, &c)
            ->Arg(1)
            ->Arg(16)
            ->Unit(benchmark::kMillisecond);
    return 0;
}();

}  // namespace

BENCHMARK_MAIN();
