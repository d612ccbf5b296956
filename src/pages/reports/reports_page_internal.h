#pragma once
// How the Reports page arranges itself at a content width, for tests.
#include <cstdint>
#include <string>

#include "app/app_state.h"
#include "model/reports.h"

namespace qm {

struct ReportsPageLayout {
    int32_t tileColumns = 3;
    bool chartsTwoUp = false;
    // Tables in their two-line row form, without a header.
    bool compactTables = false;
};

// width: the page's content width in dp.
ReportsPageLayout reportsPageLayout(double width, bool compact);

// The account column: a transfer names both ends, each cut as accountsText
// (app/app_text.h) cuts them for a column of maxWidth at size.
std::string reportAccountText(const AppState& state, const ReportRowSource& row, double maxWidth, double size);

}  // namespace qm
