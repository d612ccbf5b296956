#include "app/export_file.h"

#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <string>

#include "app/app_harness.h"
#include "core/errors.h"
#include "core/files.h"

namespace qm {
namespace {

// A failure to build and a failure to write both leave any earlier file as
// it was and say why in the caller's words.
TEST(ExportFile, WritesWhatWasBuiltOrSaysWhyNot)
{
    testing::AppHarness h;
    AppState& s = h.start();
    struct Case {
        const char* name;
        std::string path;
        const char* what;
        std::function<std::string()> build;
        bool written;
        std::string toast;  // before the reason when not written
    };
    const std::string kept = h.dir / "kept.ics";
    writeFileAtomic(kept, "earlier");
    const Case cases[] = {
        {"written", h.dir / "plan.ofx", "the file", [] { return std::string("bytes"); }, true, "Saved plan.ofx"},
        {"a name of controls and length", h.dir / ("plan\n\x1B\u202E" + std::string(200, 'p') + ".ofx"), "the file",
            [] { return std::string("bytes"); }, true, "Saved plan " + std::string(74, 'p') + "\u2026"},
        {"build fails", kept, "the calendar", []() -> std::string { throw ValueError("no budget"); }, false,
            "Could not save the calendar: "},
        {"no such folder", h.dir / "missing/report.pdf", "the report", [] { return std::string("bytes"); }, false,
            "Could not save the report: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        s.toasts.clear();
        ExportOutcome out = saveExportFile(s, c.path, c.what, c.build);
        EXPECT_EQ(out.written, c.written);
        ASSERT_EQ(s.toasts.size(), 1u);
        EXPECT_EQ(s.toasts[0].kind, c.written ? toastSuccess : toastError);
        EXPECT_EQ(s.toasts[0].text, c.toast + out.reason);
        if (c.written)
            EXPECT_EQ(readFile(c.path), "bytes");
        else
            EXPECT_FALSE(out.reason.empty());
    }
    // Memory that ran out while building is named in words, not by its type.
    s.toasts.clear();
    const ExportOutcome out = saveExportFile(s, kept, "the report", []() -> std::string { throw std::bad_alloc(); });
    EXPECT_FALSE(out.written);
    EXPECT_EQ(out.reason, "not enough memory");
    ASSERT_EQ(s.toasts.size(), 1u);
    EXPECT_EQ(s.toasts[0].text, "Could not save the report: not enough memory");
    EXPECT_EQ(readFile(kept), "earlier");
}

}  // namespace
}  // namespace qm
