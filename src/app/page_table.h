#pragma once
// The pages, dialogs and services the frame calls but the shell may not
// link: the calendar and editing pages, help, reports and export, account,
// sync and updates. The program fills this table once at start (main.cpp)
// before it builds the state; an entry left empty does nothing and gives
// the neutral answer, so tests, benchmarks and tools run the shell with only
// the pages they need, or with stand-ins.
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "app/app_state.h"
#include "app/export_file.h"
#include "app/id_renamer.h"
#include "app/start_switches.h"
#include "model/journal.h"
#include "model/projection.h"
#include "model/store_sync.h"

namespace qm {

// Which report file exportReportFile writes.
enum ReportFileKind : int32_t {
    reportFileSheet = 0,
    reportFilePdf = 1,
};

// Another budget was opened: drops what its owner worked out from the one
// before, or holds of it (local ids repeat from one budget to the next).
using BudgetOpenedHook = std::function<void(AppState&)>;
// A sync gave records made here the service's ids: renames those its owner
// holds between frames, once per entity after the store was renamed.
using IdsRemappedHook = std::function<void(AppState&, const IdRenamer&)>;

// Work on the figures of a budget about to take the open one's place (a
// merge's, a snapshot's), done where they are made, off the UI thread: it
// makes in them what a page's first frame on that budget asks, so that the
// frame does no more than a frame's work. It reads only the figures and what
// it captured.
using FiguresWork = std::function<void(const BudgetProjection&)>;
// Called on the UI thread when such a budget is asked for: gives the work,
// capturing what the page shows (the month, the view, today).
using ReadyFiguresHook = std::function<FiguresWork(const AppState&)>;

// A page's row: what draws it, and the hooks its records need. Each owner
// adds its hooks to the lists; none replaces another's.
struct PageHooks {
    std::function<void(AppState&, const Rect&)> draw;
    std::vector<BudgetOpenedHook> budgetOpened;
    std::vector<IdsRemappedHook> idsRemapped;
    std::vector<ReadyFiguresHook> readyFigures;
};

struct PageTable {
    // Returns the content rectangle below the header bar.
    std::function<Rect(AppState&)> drawHeaderBar;
    // Each page's row, by its kind (app/page_kinds.h).
    std::array<PageHooks, pageCount> pages;
    // The same hooks of records no one page owns: the transaction form's,
    // the editing dialogs'.
    std::vector<BudgetOpenedHook> budgetOpened;
    std::vector<IdsRemappedHook> idsRemapped;
    std::function<void(AppState&, const Rect&)> drawLegalPage;
    std::function<void(AppState&)> drawTour;
    std::function<void(AppState&)> drawTransactionForm;
    std::function<void(AppState&)> drawDialogs;
    std::function<void(AppState&)> runConfirmedAction;
    // Returns (and clears) a chosen path, empty when none this frame.
    std::function<std::string(AppState&)> drawFileDialog;
    // "quit" or "restart" end the program.
    std::function<std::string(AppState&)> drawUpdateDialog;

    // The transaction form or an editing dialog a start-up switch names.
    std::function<void(AppState&, std::string_view name)> openDialogByName;

    // Reports a file it cannot read or use on the Import page; raises nothing.
    std::function<void(AppState&, const std::string& path)> loadImportFile;
    std::function<ExportOutcome(AppState&, const std::string& path, ReportFileKind kind)> exportReportFile;
    // The range the next report export covers, as though picked on the page.
    std::function<void(AppState&, Date from, Date to)> setReportRange;
    std::function<ExportOutcome(AppState&, const std::string& path)> exportOfxFile;
    // The range the next OFX export covers, as though picked on the page.
    std::function<void(AppState&, Date from, Date to)> setOfxRange;
    std::function<ExportOutcome(AppState&, const std::string& path)> exportCalendarFile;

    // The budget made on this device before signing in: merged into the
    // account's (answers whether it was; a refusal toasts its reason), or
    // removed. Each reports with its own toast.
    std::function<bool(AppState&)> mergeDeviceBudget;
    std::function<void(AppState&)> removeDeviceBudget;

    std::function<void(AppState&)> initNetwork;
    std::function<void(AppState&)> initSyncSchedule;
    std::function<void(AppState&)> pumpNetwork;
    std::function<void(AppState&)> pollUpdater;
    std::function<void(AppState&, TermsAtStart)> decideLegalPage;
    std::function<void(AppState&)> autoCheckForUpdates;
    std::function<void(AppState&, const std::string& path)> handleAccountPhoto;
    // Tells the network and updater workers to stop; joinWorkers then waits
    // for them. Both run at shutdown before the state is released.
    std::function<void(AppState&)> stopWorkers;
    std::function<void(AppState&)> joinWorkers;
    std::function<void(AppState&)> runPendingInstaller;
};

// Replaces the whole table.
void setPageTable(PageTable table);
const PageTable& pageTable();

// Runs every budgetOpened hook: the pages' in the kinds' order, then the
// table's own.
void runBudgetOpenedHooks(AppState& state);
// The readyFigures work of the page shown now, as one; none when it has none.
FiguresWork shownPageFiguresWork(const AppState& state);
// After remapDataIds renamed an entity in the store: renames the selected
// occurrence, then runs every idsRemapped hook in the same order.
void remapPageIds(AppState& state, Entity entity, const std::vector<IdPair>& mapping);

}  // namespace qm
