// Document layout: the CommonMark spec as one document and a 100,000
// character token at widths 200 to 760, with fake metrics and with the font
// reader's Plex Sans advances and kerning; and a 50 kB page at 1x, 4x and 16x
// to show that the work grows linearly.
#include <benchmark/benchmark.h>

#include <fstream>
#include <memory>
#include <sstream>

#include "codecs/font/builtin_fonts.h"
#include "codecs/font/cmap.h"
#include "codecs/font/font.h"
#include "codecs/font/kerning.h"
#include "core/utf8.h"
#include "docs/doc_layout.h"
#include "qm_paths.h"

namespace {

std::string specText()
{
    std::ifstream in(std::string(QM_SOURCE_DIR) + "/third_party/commonmark/spec.txt");
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Every code point is taken as half the font size wide and kerning is ignored, so "abc" at size 16
// measures 3 × 16 × 0.5 = 24.
qm::LayoutMetrics fakeMetrics()
{
    qm::LayoutMetrics m;
    m.measureText = [](std::string_view t, qm::DocFontStyle, double size) {
        return double(qm::utf8Length(t)) * size * 0.5;
    };
    // The ends must be ascending byte offsets: at carries over between them, so the text is walked
    // once, and each end gets the width of the code points before it.
    m.prefixWidths = [](std::string_view t, const std::vector<size_t>& ends, qm::DocFontStyle, double size,
                         std::vector<double>& out) {
        out.clear();
        size_t chars = 0, at = 0;
        for (size_t e : ends) {
            for (; at < e; at += qm::decodeUtf8(t, at).length)
                ++chars;
            out.push_back(double(chars) * size * 0.5);
        }
    };
    m.ascent = [](qm::DocFontStyle, double s) { return 0.8 * s; };
    m.descent = [](qm::DocFontStyle, double s) { return 0.2 * s; };
    return m;
}

// Widths are the font's advances plus the kerning with the glyph before, scaled by size over units
// per em; with 1000 units and size 16, an advance of 500 gives 8.
qm::LayoutMetrics plexMetrics()
{
    auto font = qm::parseTrueType(qm::FontData(qm::builtinFontFile(qm::BuiltinFont::sansRegular)));
    // One walk serves both callers: measureText passes no ends and takes only the total, while
    // prefixWidths collects a running width at each end.
    auto widths = [font](std::string_view t, const std::vector<size_t>* ends, double size, std::vector<double>* out) {
        const double k = size / font->unitsPerEm;
        double w = 0;
        int32_t prev = -1;
        size_t next = 0;
        for (size_t at = 0; at < t.size();) {
            qm::Utf8Step s = qm::decodeUtf8(t, at);
            const int32_t g = qm::glyphIndex(*font, int32_t(s.codePoint));
            w += qm::advanceWidth(*font, g) * k;
            if (prev >= 0)
                w += qm::kerning(*font, prev, g) * k;
            prev = g;
            at += s.length;
            // After each code point, every end at or before the byte reached gets the current
            // width, so an end inside a multi-byte character counts that whole character; ends
            // past the text get no entry.
            if (ends)
                while (next < ends->size() && (*ends)[next] <= at)
                    out->push_back(w), ++next;
        }
        return w;
    };
    qm::LayoutMetrics m;
    m.measureText = [widths](std::string_view t, qm::DocFontStyle, double size) {
        return widths(t, nullptr, size, nullptr);
    };
    m.prefixWidths = [widths](std::string_view t, const std::vector<size_t>& ends, qm::DocFontStyle, double size,
                         std::vector<double>& out) {
        out.clear();
        widths(t, &ends, size, &out);
    };
    m.ascent = [](qm::DocFontStyle, double s) { return 0.93 * s; };
    m.descent = [](qm::DocFontStyle, double s) { return 0.23 * s; };
    return m;
}

void layoutAtWidths(benchmark::State& state, const qm::LayoutMetrics& m, const qm::RichDoc& doc)
{
    // Each iteration lays the document out at 15 widths, 200, 240 and so on up to 760.
    for (auto _ : state)
        for (double w = 200; w <= 760; w += 40)
            benchmark::DoNotOptimize(qm::layoutDocument(doc, m, w, {}));
}

int registerAll()
{
    // These are static so they are built once, and so the lambdas below can use them without
    // capturing anything.
    static const std::string spec = specText();
    static const auto specDoc = qm::markdownToRichDoc(spec);
    // The token is a single unbroken run of 100,000 characters.
    static const auto tokenDoc = qm::markdownToRichDoc(std::string(100000, 'x'));
    static const qm::LayoutMetrics fake = fakeMetrics();
    static const qm::LayoutMetrics plex = plexMetrics();
    benchmark::RegisterBenchmark("qm/spec_widths_fake", [](benchmark::State& s) {
        layoutAtWidths(s, fake, *specDoc);
    })->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("qm/spec_widths_plex", [](benchmark::State& s) {
        layoutAtWidths(s, plex, *specDoc);
    })->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("qm/token_widths_fake", [](benchmark::State& s) {
        layoutAtWidths(s, fake, *tokenDoc);
    })->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("qm/token_widths_plex", [](benchmark::State& s) {
        layoutAtWidths(s, plex, *tokenDoc);
    })->Unit(benchmark::kMillisecond);
    // The page runs through the first newline at or after byte 50,000, so it ends on a whole line.
    static const std::string page = spec.substr(0, spec.find('\n', 50000) + 1);
    for (int scale : {1, 4, 16}) {
        std::string text;
        for (int i = 0; i < scale; ++i)
            text += page;
        auto doc = qm::markdownToRichDoc(text);
        // The document is copied into the lambda so that it outlives this loop.
        benchmark::RegisterBenchmark(("qm/page50k_plex_x" + std::to_string(scale)).c_str(), [doc](benchmark::State& s) {
            for (auto _ : s)
                benchmark::DoNotOptimize(qm::layoutDocument(*doc, plex, 600, {}));
        })->Unit(benchmark::kMillisecond);
    }
    return 0;
}

// Registration runs during static initialisation, before BENCHMARK_MAIN's main lists or runs
// anything.
const int registered = registerAll();

}  // namespace

BENCHMARK_MAIN();
