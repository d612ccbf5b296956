/*
 * Builds the bytes of a report file, PDF or workbook, for saveExportFile, and registers the
 * Reports page's drawing, range setter, export, file dialog and budget-opened hook in the page
 * table.
 */
#include "pages/reports/report_export.h"

#include <string>
#include <vector>

#include "app/export_file.h"
#include "app/file_dialog.h"
#include "app/page_state.h"
#include "pages/reports/report_model.h"
#include "pages/reports/report_pdf.h"
#include "pages/reports/report_xlsx.h"
#include "pages/reports/reports_page.h"

namespace qm {

ExportOutcome exportReportFile(AppState& state, const std::string& path, ReportFileKind kind)
{
    // The lambda makes the file's contents. It fills a never-set range and refreshes the model
    // first, so an export that comes before the page has ever drawn still has a range and current
    // figures.
    return saveExportFile(state, path, "the report", [&] {
        applyDefaultReportRange(state);
        refreshReportModel(state);
        if (kind == reportFilePdf)
            return buildPdfReport(state);
        // The workbook's bytes are carried in a std::string like the PDF's, so both branches
        // return one type.
        std::vector<uint8_t> sheet = buildXlsxReport(state);
        return std::string(sheet.begin(), sheet.end());
    });
}

void fillReportPageTable(PageTable& table)
{
    table.exportReportFile = exportReportFile;
    table.setReportRange = [](AppState& state, Date from, Date to) {
        ReportPageState& page = reportPage(state);
        page.from = from;
        page.to = to;
    };
    PageHooks& row = table.pages[pageReports];
    row.draw = drawReportsPage;
    // Zeroing the page's stamp makes the next refresh work the figures out again. findOwnState can
    // return null, and then there is no page state to clear.
    row.budgetOpened.push_back([](AppState& state) {
        if (ReportPageState* page = findOwnState<ReportPageState>(state))
            page->cacheKey = 0;
    });
    table.drawFileDialog = drawFileDialog;
}

}  // namespace qm
