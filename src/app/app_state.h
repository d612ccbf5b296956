#pragma once
// What the shell owns, in one record handed to every page, dialog and pump:
// the window, renderer, store, settings, session, navigation, toasts and the
// boxes the shell draws itself. A page, dialog or service keeps its own
// record between frames, which this one only carries in a slot its owner
// fills on first use (app/page_state.h). Members are declared in the order
// they are built, so the compiler destroys them last to first: those records
// go first and the window last.
#include <array>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/account_request.h"
#include "app/fonts.h"
#include "app/message_boxes.h"
#include "app/page_kinds.h"
#include "app/session.h"
#include "app/settings.h"
#include "app/tour_anchor.h"
#include "model/dates.h"
#include "model/store.h"
#include "model/store_saver.h"
#include "platform/app_window.h"
#include "platform/render/renderer.h"
#include "platform/render/texture.h"
#include "ui/context.h"
#include "ui/widget_state.h"

namespace qm {

enum CalendarView : uint8_t {
    viewMonth = 0,
    viewWeek = 1,
    viewDay = 2,
};

enum ToastKind : uint8_t {
    toastInfo = 0,
    toastSuccess = 1,
    toastError = 2,
};

enum SyncState : uint8_t {
    syncLocalOnly = 0,
    syncIdle = 1,
    syncBusy = 2,
    syncOffline = 3,
    syncFailed = 4,
    syncUnverified = 5,
};

struct AppState;
struct StartSwitches;

// What the file dialog is open for, chosen by whoever opens it: the shell
// shows the title and hands the chosen path to take, knowing nothing of the
// callers.
struct FileDialogPurpose {
    std::string title;  // empty: "Choose a file"
    bool save = false;  // starts in the last folder and asks before replacing a file
    std::function<void(AppState& state, const std::string& path)> take;
};

struct Toast {
    std::string text;
    ToastKind kind = toastInfo;
    double expiry = 0;  // seconds on the toasts' clock (toastClock)
    // An edit's success waits unseen for the save that holds the edit:
    // shown once that save has landed, withdrawn if it fails, whose failure
    // is then said alone. 0 once shown, and for every other toast.
    SaveTicket savedBy = 0;
};

// One occurrence of a transaction, kept across frames.
struct OccurrenceRef {
    int64_t transactionId = 0;
    int64_t adjustmentId = 0;  // 0 when the occurrence is not adjusted
    Date date;
    bool valid = false;

    bool operator==(const OccurrenceRef&) const = default;
};

struct YearMonth {
    int32_t year = 0;
    int32_t month = 0;

    bool operator==(const YearMonth&) const = default;
};

// Declared ahead: every page includes this header, and few need the cache's
// (app/picture_cache.h).
struct PictureCache;

struct AppState {
    AppWindowRef window;
    UiContextRef ui;
    RendererRef renderer;
    FontSet fonts;
    TextureRef windowIcon;  // null when it could not be made
    // Downloaded avatars and custom icon pictures; null draws the fallbacks.
    std::shared_ptr<PictureCache> pictures;
    bool splashActive = false;
    double splashStart = -1.0;
    Settings settings;
    Session session;
    LocalStorePtr store;
    // Writes the store's saves off the UI thread while the main loop runs;
    // none (saves are written at once) elsewhere.
    StoreSaverPtr storeSaver;
    std::string budgetId;
    // Set when the open budget's files could not be read: its store is an
    // empty stand-in that is never written, and every save reports this.
    std::string budgetReadFailure;
    PageKind page = pageCalendar;
    PageKind previousPage = pageCalendar;
    bool compact = false;
    bool phoneLandscape = false;
    bool redrawRequested = false;
    bool quitRequested = false;
    Date todayDate;
    YearMonth shownMonth;
    Date selectedDate;
    CalendarView view = viewMonth;
    OccurrenceRef selectedOccurrence;
    Date focusedDay;
    bool focusedDayValid = false;
    std::vector<Toast> toasts;
    SyncState syncState = syncLocalOnly;
    std::string lastSyncError;
    // Records of the service's budget the last snapshot installed held that
    // this version cannot read, named in a sentence; empty when none.
    std::string syncKeptOut;
    bool hasUnsentChanges = false;
    bool online = true;

    MessageBox message;
    ConfirmBox confirm;

    int32_t tourStep = -1;
    std::array<std::optional<Rect>, tourAnchorCount> tourAnchors{};  // this frame's, while the tour runs
    int32_t framesOnPage = 0;

    bool dragInProgress = false;

    bool syncNowRequested = false;
    // Set by a confirmed "logout"; the network pump signs out and clears it.
    bool signOutRequested = false;
    // A sign-out the pump has begun and not yet ended: it waits for the
    // sync of the open budget that is out, as the session that sent it must
    // outlive its reply. The header says so.
    bool signingOut = false;
    bool termsDue = false;
    bool accountFieldsFilled = false;
    AccountRequest request;

    std::shared_ptr<WindowState> fileDialogWindow;
    FileDialogPurpose fileDialogPurpose;
    std::string fileDialogResult;
    bool nativeDialogOpen = false;

    // The pages', dialogs' and services' own records, each in its type's
    // slot (app/page_state.h); an empty slot is a record not made yet.
    std::vector<std::shared_ptr<void>> ownStates;

    AppState() = default;
    AppState(const AppState&) = delete;
    AppState& operator=(const AppState&) = delete;
};

// A budget read from its folder, or why it could not be (see budget_io.h).
struct BudgetRead {
    LocalStorePtr store;
    std::exception_ptr failure;
};

// Closures handed to the window or the toolkit hold it weakly, so the last
// of these references destroys it.
using AppStateRef = std::shared_ptr<AppState>;

// Makes the state a window needs before its first frame: renderer and
// fonts, settings and session, colours, the opened budget, where to start,
// whether the terms must be accepted and whether to show the splash; it also
// saves once. An unreadable budget is handled here; other failures raise.
AppStateRef newAppState(AppWindowRef window, const StartSwitches& switches);
// The same in two steps, so the splash can show while the budget is read off
// the UI thread: everything but the budget (an empty stand-in is open), then
// the budget read from startBudgetFolder and what depends on it.
AppStateRef newAppStateWithoutBudget(AppWindowRef window, const StartSwitches& switches);
std::string startBudgetFolder(const AppState& state);
void finishAppState(AppState& state, BudgetRead read, const StartSwitches& switches);

void requestAppRedraw(AppState& state);

// A length in dp as the window's scale draws it, and the hairline: the
// shell's and pages' own spelling of the toolkit's dp and hairline.
inline double dp(const AppState& state, double v)
{
    const UiContext& ui = *state.ui;
    return dp(ui, v);
}
inline double hairline(const AppState& state) { return hairline(*state.ui); }

// The UI clock: seconds of frame time since the context was made.
double uiClock(const AppState& state);

}  // namespace qm
