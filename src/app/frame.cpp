#include "app/frame.h"

#include <cmath>
#include <cstdlib>
#include <new>
#include <utility>

#include "app/app_text.h"
#include "app/budget_io.h"
#include "app/card_sizes.h"
#include "app/message_boxes.h"
#include "app/navigation.h"
#include "app/page_table.h"
#include "app/splash.h"
#include "app/toasts.h"
#include "app/today.h"
#include "app/widget_list.h"
#include "core/ascii.h"
#include "core/errors.h"
#include "core/heap_trim.h"
#include "core/memory_reserve.h"
#include "platform/render/primitives.h"
#include "ui/frame_drop.h"
#include "ui/tooltip.h"

namespace qm {

LayoutFlags layoutFlags(double logicalWidth, double logicalHeight, bool phone)
{
    LayoutFlags f;
    f.compact = phone || logicalWidth < 640;
    f.phoneLandscape = phone && 13 * logicalHeight <= 9 * logicalWidth && logicalHeight <= 620;
    return f;
}

void drawPage(AppState& state, const Rect& content)
{
    const std::function<void(AppState&, const Rect&)>& draw = pageTable().pages[pageRow(state.page).kind].draw;
    if (draw)
        draw(state, content);
}

void importDroppedStatement(AppState& state, const std::string& path)
{
    const PageTable& pages = pageTable();
    if (pages.loadImportFile) {
        pages.loadImportFile(state, path);
        showPage(state, pageImport);
    }
}

// A handler that raises must not end the program (and skip the shutdown
// save): the failure becomes an error toast and the frame goes on.
void handleFileDialogResult(AppState& state, const std::string& path)
{
    // Taken out first: the purpose may open the dialog again for another.
    const auto take = state.fileDialogPurpose.take;
    try {
        if (take)
            take(state, path);
    } catch (const ValueError& e) {
        showError(state, e.what());
    } catch (const IOError& e) {
        showError(state, e.what());
    }
}

namespace {

// What the notice frame takes, the software GL driver's share for a window
// of a few megapixels included. Taken without touching it, so that it
// costs address space, and no memory in use, until it serves.
constexpr size_t kNoticeRoomBytes = size_t(24) << 20;
void* noticeRoom = nullptr;

constexpr double kNoticePadDp = 24;
constexpr double kNoticeLineDp = 24;

void drawNotice(AppState& state)
{
    UiContext& ui = *state.ui;
    Renderer& r = *ui.renderer;
    const std::string text = memoryNoticeText(state);
    const double size = bodyTextSize(state);
    const double pad = dp(state, kNoticePadDp);
    const double line = dp(state, kNoticeLineDp);
    const double room = std::max(0.0, ui.viewWidth - 4 * pad);
    // A window too narrow for one line takes the advice on a second.
    std::string_view first = text, second;
    if (const size_t cut = text.find("; ");
        measureText(state, text, size, TextFace::medium) > room && cut != std::string::npos) {
        first = std::string_view(text).substr(0, cut + 1);
        second = std::string_view(text).substr(cut + 2);
    }
    const double wide = std::max(measureText(state, first, size, TextFace::medium),
        second.empty() ? 0.0 : measureText(state, second, size, TextFace::medium));
    const double w = std::min(wide, room) + 2 * pad;
    const double h = (second.empty() ? 1 : 2) * line + 2 * pad;
    const Rect card{std::round((ui.viewWidth - w) / 2), std::round((ui.viewHeight - h) / 2), w, h};
    const Theme& theme = ui.theme;
    fillRect(r, {0, 0, double(ui.viewWidth), double(ui.windowHeight)}, theme.base[slotBackground]);
    fillRoundRect(r, card, dp(state, kCardRadiusDp), theme.base[slotSurface]);
    strokeRoundRect(r, card, dp(state, kCardRadiusDp), hairline(state), theme.base[slotBorder]);
    const TextStyle style{
        .size = size, .color = theme.base[slotText], .align = TextAlign::centre, .face = TextFace::medium};
    drawText(state, first, {card.x + pad, card.y + pad, card.w - 2 * pad, line}, style);
    if (!second.empty())
        drawText(state, second, {card.x + pad, card.y + pad + line, card.w - 2 * pad, line}, style);
}

void drawWholeFrame(AppState& state, double dt, double elapsed)
{
    UiContextRef ui = state.ui;
    double zoom = state.settings.uiScale;
    if (ui->zoom != zoom || std::isnan(ui->zoom) || std::isnan(zoom))
        ui->zoom = zoom;
    beginFrame(*ui, dt);
    advanceToastClock(elapsed >= 0 ? elapsed : dt);
    state.todayDate = shellToday();
    const char* phone = std::getenv("QUENMRK_PHONE");
    double scale = ui->scale > 0 ? ui->scale : 1.0;
    LayoutFlags flags = layoutFlags(ui->viewWidth / scale, ui->viewHeight / scale, phone && *phone);
    state.compact = flags.compact;
    state.phoneLandscape = flags.phoneLandscape;
    const Color& surface = ui->theme.base[slotSurface];
    updateIfChanged(*state.window, surface.r, surface.g, surface.b);

    const PageTable& pages = pageTable();
    if (pages.pumpNetwork)
        pages.pumpNetwork(state);
    if (pages.pollUpdater)
        pages.pollUpdater(state);
    if (pages.runConfirmedAction && !state.confirm.confirmed.empty())
        pages.runConfirmedAction(state);
    state.tourAnchors.fill(std::nullopt);

    if (state.termsDue) {
        if (pages.drawLegalPage)
            pages.drawLegalPage(state, {0, 0, ui->viewWidth, ui->viewHeight});
    } else {
        Rect content{0, 0, ui->viewWidth, ui->viewHeight};
        if (state.page != pageWelcome && pages.drawHeaderBar)
            content = pages.drawHeaderBar(state);
        drawPage(state, content);
        if (pages.drawTour)
            pages.drawTour(state);
        if (pages.drawTransactionForm)
            pages.drawTransactionForm(state);
        if (pages.drawDialogs)
            pages.drawDialogs(state);
        // Without a file dialog a path set by the loop is still handed on.
        std::string chosen =
            pages.drawFileDialog ? pages.drawFileDialog(state) : std::exchange(state.fileDialogResult, {});
        if (!chosen.empty())
            handleFileDialogResult(state, chosen);
        if (pages.drawUpdateDialog) {
            std::string answer = pages.drawUpdateDialog(state);
            if (answer == "quit" || answer == "restart")
                state.quitRequested = true;
        }
    }
    drawMessageBoxes(state);
    drawToasts(state);
    drawTooltip(*ui);
    drawSplash(state);
    endFrame(*ui);
    state.framesOnPage += 1;
}

}  // namespace

void holdNoticeRoom()
{
    if (!noticeRoom)
        noticeRoom = std::malloc(kNoticeRoomBytes);
}

std::string memoryNoticeText(const AppState& state)
{
    return "Not enough memory to show the " + asciiLower(pageRow(state.page).name) + " page; close other programs.";
}

bool drawMemoryNotice(AppState& state)
{
    UiContext& ui = *state.ui;
    std::free(std::exchange(noticeRoom, nullptr));
    // The keys and text the dropped frame left wait for the next whole
    // frame: the notice's frame must neither act on them (an Escape would
    // close a menu unseen) nor end them with its own input.
    KeptKeys kept = setKeysAside(ui);
    bool shown = false;
    try {
        beginFrame(ui, 0);
        drawNotice(state);
        flushRenderer(*ui.renderer);
        forgetFrame(ui);
        shown = true;
    } catch (const std::bad_alloc&) {
        dropFrame(ui);
        dropDrawnTexts();
    }
    putKeysBack(ui, std::move(kept));
    holdNoticeRoom();
    return shown;
}

// Memory may run out anywhere while a frame is drawn, most often where a
// frame grows past what it had last time (its vertex list doubling, a long
// text laid out): then another thread, a large reply being read, has taken
// what was left. Only that failure is dropped; any other still ends the
// program with its report. A frame's start is where the memory held aside
// for unwinding such a failure is held again, once memory has come back.
bool drawFrame(AppState& state, double dt, double elapsed)
{
    holdMemoryAside();
    try {
        drawWholeFrame(state, dt, elapsed);
        return true;
    } catch (const std::bad_alloc&) {
        dropFrame(*state.ui);
        dropDrawnTexts();
        returnFreeHeap();
        return false;
    }
}

}  // namespace qm
