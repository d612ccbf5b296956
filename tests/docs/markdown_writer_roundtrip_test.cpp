// Writing a RichDoc as Markdown and reading it back keeps its text, marks and
// link targets, over every CommonMark and GitHub example input.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "docs/richdoc.h"
#include "html_printer.h"
#include "qm_paths.h"

namespace qm {
namespace {

// Text, marks and link targets of a document, block by block.
std::string signature(const RichDoc& d)
{
    std::string s;
    auto cells = [&](const RichCells& cs) {
        for (const auto& c : cs) {
            s += std::to_string(c.codePoint) + "/" + std::to_string(c.marks);
            if (c.link >= 1 && size_t(c.link) <= d.links.size()) {
                const RichLink& l = d.links[size_t(c.link) - 1];
                s += (l.isImage ? "!" : "@") + l.destination + "\x1F" + l.title + "\x1F" + l.alt;
            }
            s += ' ';
        }
    };
    for (const auto& b : d.blocks) {
        s += "[" + std::to_string(b->kind) + " q" + std::to_string(b->quoteDepth) + " m"
            + std::to_string(b->markers.size()) + "] ";
        cells(b->cells);
        for (const auto& row : b->rows) {
            s += "| ";
            for (const auto& cell : row) {
                cells(cell);
                s += "| ";
            }
        }
        s += "\n";
    }
    return s;
}

TEST(MarkdownWriter, RoundTripOfEveryExample)
{
    const std::string dir = std::string(QM_SOURCE_DIR) + "/third_party/commonmark/";
    ASSERT_TRUE(std::filesystem::exists(dir + "spec.txt")) << "run scripts/setup";
    std::vector<test::SpecExample> all = test::readSpecExamples(dir + "spec.txt");
    for (auto& ex : test::readSpecExamples(dir + "gfm-spec.txt"))
        if (!ex.extension.empty()) {
            ex.number += 10000;
            all.push_back(ex);
        }
    // Lossy by design, each for the reason given.
    const std::set<int> lossy = {
        // Lines of code that hold only whitespace are written empty.
        112,
        129,
        // A block keeps its quote depth and list markers but not their order:
        // quote prefixes are written before list indentation, so a quote
        // inside a list item comes back around the item's text.
        254,
        263,
        286,
        287,
        288,
        290,
        320,
        321,
        // An item whose first child is a list writes only the innermost marker.
        298,
        299,
        // A space between emphasised text and an emphasised link loses the
        // emphasis: marks never start or end on whitespace next to a link.
        404,
        419,
        422,
        433,
        519,
        533,
        // Spaces at the edges of a paragraph line are dropped.
        642,
        10653,
    };
    int checked = 0;
    for (const auto& ex : all) {
        if (lossy.count(ex.number))
            continue;
        auto d1 = markdownToRichDoc(ex.markdown);
        const std::string md1 = richDocToMarkdown(*d1);
        auto d2 = markdownToRichDoc(md1);
        const std::string md2 = richDocToMarkdown(*d2);
        EXPECT_EQ(signature(*d1), signature(*d2)) << "example " << ex.number << "\n" << ex.markdown << "---\n" << md1;
        EXPECT_EQ(md1, md2) << "example " << ex.number << "\n" << ex.markdown;
        ++checked;
    }
    EXPECT_GT(checked, 600);
}

}  // namespace
}  // namespace qm
