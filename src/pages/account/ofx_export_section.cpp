/*
 * Draws the account page's OFX export section and writes the OFX file. The section keeps its From
 * and To dates in the account page state. A zero year marks them unset, and the first draw then
 * fills them from defaultOfxRange. The Download button opens a save dialog whose callback is
 * exportOfxFile. That callback reads the same two page dates when it runs, so the range written is
 * the one last shown or set through setOfxRange.
 */
#include "pages/account/ofx_export_section.h"

#include <ctime>

#include "app/date_field.h"
#include "app/export_file.h"
#include "app/file_dialog.h"
#include "app/form_layout.h"
#include "app/styled_buttons.h"
#include "app/theme_apply.h"
#include "formats/ofx/ofx_export.h"
#include "model/ofx_range.h"
#include "pages/account/account_page.h"
#include "ui/label.h"
#include "ui/layout.h"
#include "ui/spacing.h"
#include "ui/text_edit.h"

namespace qm {

namespace {

constexpr double kDownloadButtonWDp = 170;

}  // namespace

// Formats the current UTC time as fourteen digits: four for the year, then two each for month,
// day, hour, minute and second, which fits easily in the 32-byte buffer.
std::string ofxServerTime()
{
    std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y%m%d%H%M%S", &utc);
    return buf;
}

void drawOfxExportSection(AppState& state)
{
    UiContext& ui = *state.ui;
    AccountPageState& page = accountPageState(state);
    if (page.ofxFrom.year == 0) {
        const OfxRange range = defaultOfxRange(state.todayDate);
        page.ofxFrom = range.from;
        page.ofxTo = range.to;
    }
    wrappedLabel(ui,
        "Save your planned transactions as an OFX file for Quicken, Microsoft Money, YNAB and most financial "
        "software. Recurring transactions are expanded, one entry per occurrence in the range.",
        1, 0);
    addSpace(ui, dp(state, kSpaceRoomy));
    std::vector<Rect> c = formColumns(state, 2, 0, kSpaceLarge, true);
    const RefusalMark refusals = markRefusals(ui);
    dateField(state, "ie-from", page.ofxFrom, labelledField(state, c[0], "From"));
    dateField(state, "ie-to", page.ofxTo, labelledField(state, c[1], "To"));
    // Keeps the range from running backwards. A To date set before From is pulled up to From, so
    // the export always covers at least one day.
    if (dateLess(page.ofxTo, page.ofxFrom))
        page.ofxTo = page.ofxFrom;
    addSpace(ui, dp(state, kSpaceRoomy));
    Rect row = nextLayoutRect(ui, rowHeight(ui), 0);
    Rect b{row.x, row.y, std::min(dp(state, kDownloadButtonWDp), row.w), row.h};
    // The click only counts when neither date field holds refused text, checked against the mark
    // taken before the fields were drawn.
    if (button(state, "ie-download", "Download OFX", b, {.style = buttonPrimary, .icon = "download"})
        && !holdsRefusedText(ui, refusals))
        openFileDialog(state, {"Save the OFX export", true, exportOfxFile}, {".ofx"},
            "budget-" + formatIso(page.ofxFrom) + ".ofx");
}

void setOfxRange(AppState& state, Date from, Date to)
{
    AccountPageState& page = accountPageState(state);
    page.ofxFrom = from;
    page.ofxTo = to;
}

ExportOutcome exportOfxFile(AppState& state, const std::string& path)
{
    return saveExportFile(state, path, "the file", [&] {
        const AccountPageState& page = accountPageState(state);
        return writeOfx(*state.store->budget, page.ofxFrom, page.ofxTo, ofxServerTime());
    });
}

}  // namespace qm
