/*
 * Draws the import page: a back link to account settings, the page title, and a card holding the
 * wizard's current step, all inside one scroll area. Each frame first polls the background load.
 * drawImportWizard then shows the reading step while a file is loading, and otherwise the review,
 * the complete step or the file chooser. Step drawers share a Wiz frame and move its y down as
 * they draw. The card's outline is stroked last, down to the final y, and that y is handed to the
 * enclosing layout. The review's filter chips are also drawn here, each sized from its measured
 * label.
 */
#include "pages/import/import_page.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "app/app_text.h"
#include "app/budget_io.h"
#include "app/card_sizes.h"
#include "app/file_dialog.h"
#include "app/form_layout.h"
#include "app/icon_picker.h"
#include "app/navigation.h"
#include "app/styled_buttons.h"
#include "app/theme_apply.h"
#include "core/shown_text.h"
#include "pages/import/import_page_internal.h"
#include "pages/import/import_wizard.h"
#include "pages/page_frame.h"
#include "platform/app_window.h"
#include "platform/render/primitives.h"
#include "platform/render/renderer.h"
#include "ui/label.h"
#include "ui/layout.h"
#include "ui/scroll_area.h"
#include "ui/spacing.h"
#include "ui/widget_id.h"
#include "ui/window.h"

namespace qm {

namespace {

using Wiz = ImportWizardFrame;

// The way back above the title; the page's column is pages/page_frame.h.
constexpr double kBackDp = 28;
constexpr double kBackOutdentDp = 6;  // so that the chevron, not the link's hover box, lines up with the column
constexpr double kBackPadDp = 30;     // the chevron's room and the link's right end together
constexpr double kBackRadiusDp = 6;
constexpr double kBackTextDp = 13;
constexpr double kBackTextXDp = 24;
constexpr double kChevronDp = 18;
constexpr double kChevronTopDp = 5;
// The wizard's card and what every step draws in it.
constexpr double kCardPadDp = 20;
constexpr double kStepTopDp = 18;
constexpr double kCompleteTopDp = 28;
constexpr double kStepTitleTextDp = 18;
constexpr double kStepTitleLineDp = 26;
constexpr double kIntroGapDp = 14;  // under a step's wrapped introduction
constexpr double kStepBottomDp = 20;
// Choosing a file: a dashed drop zone with an icon, a line, the button and
// the formats read.
constexpr double kDashDp = 6;
constexpr double kDashLineDp = 1.5;
constexpr double kDropZoneDp = 180;
constexpr double kDropZoneRadiusDp = 12;
constexpr double kDropIconDp = 36;
constexpr double kDropIconTopDp = 22;
// These offsets run from the drop zone's top. The formats line, the lowest, ends 158dp down,
// inside the zone's 180.
constexpr double kDropTextYDp = 64;
constexpr double kDropTextLineDp = 22;
constexpr double kDropTextDp = 13.5;
constexpr double kChooseButtonYDp = 96;
constexpr double kChooseButtonWDp = 140;
constexpr double kFormatsYDp = 140;
constexpr double kFormatsLineDp = 18;
constexpr double kFormatsTextDp = 11.5;
constexpr double kErrorLineDp = 22;
constexpr double kErrorTextDp = 12.5;
// Reading: a moving bar and a way out.
constexpr double kTrackDp = 6;
constexpr double kTrackGapDp = 18;
constexpr double kCancelButtonWDp = 120;
// Done: a large tick, a summary and the two ways on.
constexpr double kDoneIconDp = 56;
constexpr double kDoneTitleLineDp = 30;
constexpr double kDoneTitleTextDp = 20;
constexpr double kSummaryLineDp = 22;
constexpr double kSummaryTextDp = 13;
constexpr double kViewCalendarWDp = 150;
constexpr double kAnotherFileWDp = 190;
constexpr double kCompleteBottomDp = 28;
// The review's filter and status chips.
constexpr double kChipTextDp = 11.5;
constexpr double kChipPadDp = 20;  // around a chip's label, both sides together

// Draws a named icon using the wizard's state.
void drawIcon(Wiz& z, std::string_view name, const Rect& r, Color tint) { drawIconRef(z.state, 0, name, r, tint); }

// Lays a wrapped label out in a zero-height frame at the pen, then moves z.y to where the label
// ended. Popping the frame leaves the outer layout as it was.
void wrappedText(Wiz& z, std::string_view text)
{
    UiContext& ui = *z.state.ui;
    beginLayoutInRect(z.state, {z.x, z.y, z.width, 0});
    wrappedLabel(ui, text, 1, 0);
    z.y = layoutCursor(ui);
    popLayout(ui);
}

// Dashes run across the top and bottom from left to right, and down both sides from top to bottom.
// Each line's last dash is cut short to fit. Everything is inset by a hairline, so the outline
// sits just inside the zone.
void dashedOutline(Wiz& z, const Rect& zone)
{
    Renderer& r = *z.state.renderer;
    const double lw = dp(z.state, kDashLineDp), dash = dp(z.state, kDashDp), gap = dp(z.state, kSpaceTight),
                 in = hairline(z.state);
    const Color c = z.slot(slotBorder);
    const double left = zone.x + in, right = zone.x + zone.w - in - lw;
    const double top = zone.y + in, bottom = zone.y + zone.h - in - lw;
    for (double x = left; x < right; x += dash + gap) {
        double len = std::min(dash, right - x);
        fillRect(r, {x, top, len, lw}, c);
        fillRect(r, {x, bottom, len, lw}, c);
    }
    for (double y = top; y < bottom; y += dash + gap) {
        double len = std::min(dash, bottom - y);
        fillRect(r, {left, y, lw, len}, c);
        fillRect(r, {right, y, lw, len}, c);
    }
}

void chooseFileStep(Wiz& z)
{
    AppState& s = z.state;
    drawText(s, "Import from OFX / QFX", {z.x, z.y, z.width, dp(z.state, kStepTitleLineDp)},
        {.size = dp(z.state, kStepTitleTextDp), .color = z.slot(slotText), .face = TextFace::bold});
    z.y += dp(z.state, kStepTitleLineDp) + dp(z.state, kSpaceTight);
    wrappedText(z, "Open a bank or financial export file to preview and selectively import transactions.");
    z.y += dp(z.state, kIntroGapDp);
    Rect zone{z.x, z.y, z.width, dp(z.state, kDropZoneDp)};
    fillRoundRect(*s.renderer, zone, dp(z.state, kDropZoneRadiusDp), withAlpha(z.slot(slotBackgroundAlt), 0.5));
    dashedOutline(z, zone);
    const double cx = zone.x + zone.w / 2;
    drawIcon(z, "upload",
        {cx - dp(z.state, kDropIconDp / 2), zone.y + dp(z.state, kDropIconTopDp), dp(z.state, kDropIconDp),
            dp(z.state, kDropIconDp)},
        z.slot(slotAccent));
    // The wording depends on whether an async file dialog is available.
    drawText(s, hasAsyncFileDialog() ? "Pick a file from your device" : "Drop a file on the window, or",
        {zone.x, zone.y + dp(z.state, kDropTextYDp), zone.w, dp(z.state, kDropTextLineDp)},
        {.size = dp(z.state, kDropTextDp),
            .color = z.slot(slotText),
            .align = TextAlign::centre,
            .face = TextFace::semibold});
    const double bw = dp(z.state, kChooseButtonWDp);
    // Opens the file dialog limited to the .ofx and .qfx extensions.
    if (button(s, "ie-choose", "Choose File",
            {cx - bw / 2, zone.y + dp(z.state, kChooseButtonYDp), bw, rowHeight(*s.ui)}, {.style = buttonPrimary}))
        openFileDialog(s, statementImport(), {".ofx", ".qfx"}, "");
    drawText(s, "Supports: .ofx, .qfx (Quicken, most banks)",
        {zone.x, zone.y + dp(z.state, kFormatsYDp), zone.w, dp(z.state, kFormatsLineDp)},
        {.size = dp(z.state, kFormatsTextDp), .color = z.slot(slotTextTertiary), .align = TextAlign::centre});
    z.y += zone.h;
    // A load error shows in red below the zone, with extra space above it, only while one is set.
    if (!z.w.importError.empty()) {
        z.y += dp(z.state, kSpaceRoomy);
        drawText(s, z.w.importError, {z.x, z.y, z.width, dp(z.state, kErrorLineDp)},
            {.size = dp(z.state, kErrorTextDp), .color = z.slot(slotDanger), .face = TextFace::medium});
        z.y += dp(z.state, kErrorLineDp);
    }
    z.y += dp(z.state, kStepBottomDp);
}

// While a statement is read: what is being read, a bar that moves, and a
// way out.
void readingStep(Wiz& z, const std::string& name)
{
    AppState& s = z.state;
    drawText(s, "Reading " + shownText(name, kShownLongNameChars), {z.x, z.y, z.width, dp(z.state, kStepTitleLineDp)},
        {.size = dp(z.state, kStepTitleTextDp), .color = z.slot(slotText), .face = TextFace::bold});
    z.y += dp(z.state, kStepTitleLineDp) + dp(z.state, kSpaceTight);
    wrappedText(z,
        "The statement is being read and checked against your budget for duplicates and recurring "
        "payments. You can keep using the program meanwhile.");
    z.y += dp(z.state, kIntroGapDp);
    const Rect track{z.x, z.y, z.width, dp(z.state, kTrackDp)};
    fillRoundRect(*s.renderer, track, track.h / 2, withAlpha(z.slot(slotBackgroundAlt), 0.8));
    const double band = track.w / 4;
    // One cycle takes 1.6 seconds of uiClock. A band a quarter of the track wide slides from
    // wholly left of the track to wholly right of it and is cut to the track. Example: track 400
    // with phase 0.5 puts left at x+150 and draws 150 to 250.
    const double phase = std::fmod(uiClock(s) / 1.6, 1.0);
    const double left = track.x + (track.w + band) * phase - band;
    const double from = std::max(track.x, left), to = std::min(track.x + track.w, left + band);
    if (to > from)
        fillRoundRect(*s.renderer, {from, track.y, to - from, track.h}, track.h / 2, z.slot(slotAccent));
    z.y += track.h + dp(z.state, kTrackGapDp);
    const double bw = dp(z.state, kCancelButtonWDp);
    // Cancel drops the load in progress and asks for a redraw.
    if (button(s, "ie-cancel-load", "Cancel", {z.x, z.y, bw, rowHeight(*s.ui)})) {
        dropImportLoad(z.w);
        requestAppRedraw(s);
    }
    z.y += rowHeight(*s.ui) + dp(z.state, kStepBottomDp);
}

void completeStep(Wiz& z)
{
    AppState& s = z.state;
    const double cx = z.x + z.width / 2;
    drawIcon(z, "check_circle",
        {cx - dp(z.state, kDoneIconDp / 2), z.y, dp(z.state, kDoneIconDp), dp(z.state, kDoneIconDp)},
        z.slot(slotSuccess));
    z.y += dp(z.state, kDoneIconDp) + dp(z.state, kSpaceRoomy);
    drawText(s, "Import Complete", {z.x, z.y, z.width, dp(z.state, kDoneTitleLineDp)},
        {.size = dp(z.state, kDoneTitleTextDp),
            .color = z.slot(slotText),
            .align = TextAlign::centre,
            .face = TextFace::bold});
    z.y += dp(z.state, kDoneTitleLineDp) + dp(z.state, kSpaceTight);
    drawText(s, z.w.importSummary, {z.x, z.y, z.width, dp(z.state, kSummaryLineDp)},
        {.size = dp(z.state, kSummaryTextDp), .color = z.slot(slotTextSecondary), .align = TextAlign::centre});
    z.y += dp(z.state, kSummaryLineDp) + dp(z.state, kSpaceSection);
    // The two buttons are centred as a pair. The pair's width is both widths plus the gap between
    // them.
    const double h = rowHeight(*s.ui), pair = dp(z.state, kViewCalendarWDp + kSpaceRoomy + kAnotherFileWDp);
    double x = cx - pair / 2;
    if (button(s, "ie-viewcal", "View Calendar", {x, z.y, dp(z.state, kViewCalendarWDp), h}, {.style = buttonPrimary}))
        showPage(s, pageCalendar);
    if (button(s, "ie-another", "Import Another File",
            {x + dp(z.state, kViewCalendarWDp + kSpaceRoomy), z.y, dp(z.state, kAnotherFileWDp), h}))
        restartImportWizard(s);
    z.y += h + dp(z.state, kCompleteBottomDp);
}

}  // namespace

// The measured label plus 20dp of padding. drawImportChip sizes its hit box and fill with this
// same width.
double importChipWidth(const AppState& state, std::string_view label)
{
    return measureText(state, label, dp(state, kChipTextDp), TextFace::semibold) + dp(state, kChipPadDp);
}

bool drawImportChip(AppState& state, std::string_view id, std::string_view label, const Rect& rect, Color color,
    bool selected, bool dimmed)
{
    UiContext& ui = *state.ui;
    // The width of rect is ignored and the chip's own width is used.
    Rect r{rect.x, rect.y, importChipWidth(state, label), rect.h};
    InteractResult res = interact(ui, widgetId(ui, id), r, mouseLeft);
    const double factor = dimmed ? 0.4 : 1.0, radius = r.h / 2;
    // A selected chip is filled with the full colour. Otherwise the fill is at 14% alpha, cut to
    // 40% of that when dimmed. The hover outline appears only on unselected chips.
    fillRoundRect(*state.renderer, r, radius, selected ? color : withAlpha(color, 0.14 * factor));
    if (res.hovered && !selected)
        strokeRoundRect(*state.renderer, r, radius, 1, withAlpha(color, factor));
    drawText(state, label, r,
        {.size = dp(state, kChipTextDp),
            .color = selected ? ui.theme.base[slotContrastLight] : withAlpha(color, factor),
            .align = TextAlign::centre,
            .face = TextFace::semibold});
    return res.clicked;
}

void importFilterChip(AppState& state, double& x, std::string_view id, std::string_view label, std::string_view key,
    Color color, const Rect& row)
{
    ImportWizardState& w = importWizardState(state);
    // The chip with the empty key is the one selected when no filter is set. Clicking a selected
    // chip clears the filter, and clicking any other chip sets the filter to its key.
    const bool selected = key == w.importFilter;
    // A keyed chip is dimmed while some other filter is active.
    const bool dimmed = !key.empty() && !selected && !w.importFilter.empty();
    if (drawImportChip(state, id, label, {x, row.y, 0, row.h}, color, selected, dimmed)) {
        w.importFilter = selected ? std::string() : std::string(key);
        requestAppRedraw(state);
    }
    // x moves past this chip by its width plus the base spacing, ready for the next chip.
    x += importChipWidth(state, label) + dp(state, kSpaceBase);
}

void drawImportWizard(AppState& state)
{
    UiContext& ui = *state.ui;
    ImportWizardState& w = importWizardState(state);
    const LayoutFrame f = currentLayout(ui);
    Wiz z{state, w, ui.theme, {}, 0, 0, layoutCursor(ui)};
    // Rows outside the clip (the scroll area's band) are not drawn.
    z.view = currentClip(*state.renderer);
    const double inset = dp(ui, kCardPadDp);
    z.x = f.x + inset;
    z.width = std::max(0.0, f.w - 2 * inset);
    const double top = z.y;
    const ImportWizardStep step = w.importStep;
    // A file that fails while a review is shown leaves that review up; its
    // step has no place for the reason, so a toast gives it.
    if (step == importReview && !w.importError.empty()) {
        showError(state, w.importError);
        w.importError.clear();
    }
    const std::string reading = importLoadingName(w);
    // A load in progress takes priority over every step. Only the complete step shown without a
    // load gets the larger top padding.
    z.y += dp(ui, step == importComplete && reading.empty() ? kCompleteTopDp : kStepTopDp);
    if (!reading.empty())
        readingStep(z, reading);
    else if (step == importReview)
        drawImportReview(z);
    else if (step == importComplete)
        completeStep(z);
    else
        chooseFileStep(z);
    // The outline is stroked after the step is drawn, because the card's height is known only
    // then.
    strokeRoundRect(*state.renderer, {f.x, top, f.w, z.y - top}, dp(ui, kCardRadiusDp), 1, z.slot(slotShadeStrong));
    // The cursor and the layout's extent are set to the card's bottom, so the page can read where
    // the wizard ended.
    setLayoutCursor(ui, z.y);
    extendLayout(ui, z.y);
}

void drawImportPage(AppState& state, const Rect& rect)
{
    // The load is polled first, so the step chosen this frame reflects the latest load state.
    pollImportLoad(state);
    UiContext& ui = *state.ui;
    const PageColumn column = pageColumn(state, rect);
    const double w = column.w;
    if (isPageActive(state, pageImport))
        resetScroll(ui, "iepage");
    beginScrollArea(ui, "iepage", rect);
    const double x0 = column.x;
    double y = layoutCursor(ui) + column.titleTop;
    const Theme& t = ui.theme;

    // The back link's box is the measured label plus room for the chevron and a right end.
    const double backW =
        measureText(state, "Account Settings", dp(state, kBackTextDp), TextFace::medium) + dp(state, kBackPadDp);
    Rect back{x0 - dp(state, kBackOutdentDp), y, backW, dp(state, kBackDp)};
    InteractResult res = interact(ui, widgetId(ui, "ie-back"), back, mouseLeft);
    if (res.hovered)
        fillRoundRect(*state.renderer, back, dp(state, kBackRadiusDp), t.base[slotHover]);
    drawIconRef(state, 0, "chevron_left",
        {back.x + dp(state, kSpaceTight), back.y + dp(state, kChevronTopDp), dp(state, kChevronDp),
            dp(state, kChevronDp)},
        t.base[slotTextSecondary]);
    drawText(state, "Account Settings", {back.x + dp(state, kBackTextXDp), back.y, backW, back.h},
        {.size = dp(state, kBackTextDp), .color = t.base[slotTextSecondary], .face = TextFace::medium});
    // A click on the back link shows the account page.
    if (res.clicked)
        showPage(state, pageAccount);
    y += back.h;

    y += drawPageTitleAt(state, "Import Transactions", x0, y, w);

    // The wizard draws into a frame that starts below the title. Its end cursor becomes the page's
    // end, which is passed to endPageScrollArea as the scroll extent.
    pushLayout(ui, {x0, y, w, 0});
    drawImportWizard(state);
    y = layoutCursor(ui);

    popLayout(ui);
    endPageScrollArea(state, "iepage", y);
}

// Registers the page's draw function and the import loader in the page table.
void fillImportPageTable(PageTable& table)
{
    table.pages[pageImport].draw = drawImportPage;
    table.loadImportFile = loadImportFile;
}

}  // namespace qm
