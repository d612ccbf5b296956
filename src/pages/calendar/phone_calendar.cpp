// The narrow calendar's frame: the toolbar over a day picker over the day
// sheet, or the picker and the sheet side by side in phone landscape.
#include <algorithm>
#include <cmath>

#include "app/app_text.h"
#include "app/icon_textures.h"
#include "app/navigation.h"
#include "app/popover.h"
#include "app/pressable.h"
#include "app/styled_buttons.h"
#include "app/theme_apply.h"
#include "model/balances.h"
#include "model/money.h"
#include "model/projection.h"
#include "pages/calendar/account_switcher.h"
#include "pages/calendar/calendar_page_internal.h"
#include "pages/calendar/calendar_step.h"
#include "pages/calendar/month_picker.h"
#include "pages/calendar/phone_calendar.h"
#include "platform/render/primitives.h"
#include "ui/hit_test.h"
#include "ui/spacing.h"
#include "ui/widget_id.h"

namespace qm {

namespace {

// A week row's height in the full month look, passed to drawPhoneMonthGrid; the compact look
// passes 0 instead.
constexpr double kFullWeekDp = 60;
constexpr double kFullGridDp = kPhoneWeekdayBandDp + 6 * kFullWeekDp;  // six weeks of the full look
constexpr double kSheetLeastDp = 120;                                  // the day sheet's heading and a line or two

// The account button: the filter's name and chevron over its balance.
constexpr double kAccountBoxInsetDp = kSpaceTight;
constexpr double kAccountBoxRadiusDp = 10;
constexpr double kAccountBlockHDp = 38;
constexpr double kAccountChromeWDp = 40;  // the chevron and paddings beside the name
constexpr double kAccountNameHDp = 20;
constexpr double kAccountBalanceHDp = 18;
constexpr double kChevronDp = 14;
constexpr double kChevronTopDp = 3;
constexpr double kTodayTextDp = 13;

// Sizes that differ between landscape and portrait, in dp.
struct ToolbarSizes {
    // These are dp values, converted with dp() where they are used; row1 to row3 are the heights
    // of the three toolbar rows.
    double row1, pad, icon, button, row2, nav, navLift, todayExtra, todayRadius, title, row3, segment, segmentDrop;
    double nameSize, balanceSize;
};

// Landscape is shorter in every row. Its segmentDrop of 0 puts the view switch at the top of its
// row.
ToolbarSizes toolbarSizes(bool landscape)
{
    if (landscape)
        return {44, 12, 26, 32, 38, 32, 2, 20, 9, 17, 37, 30, 0, 13, 12.5};
    return {52, 14, 28, 36, 46, 34, 0, 24, 11, 20, 42, 34, 2, 14, 13.5};
}

// The pressable box starts kSpaceSmall left of the name and ends kSpaceBase short of the buttons.
// Its width is clamped at 0 when the buttons crowd it. The name is elided to the box less the
// chevron's room, and the chevron follows the name's measured width.
void drawAccountButton(AppState& state, const Rect& row, double itemX, double buttonsLeft, const ToolbarSizes& s)
{
    UiContext& ui = *state.ui;
    Renderer& r = *state.renderer;
    const Theme& t = ui.theme;
    Rect box{itemX - dp(state, kSpaceSmall), row.y + dp(state, kAccountBoxInsetDp), 0,
        row.h - 2 * dp(state, kAccountBoxInsetDp)};
    box.w = std::max(0.0, buttonsLeft - dp(state, kSpaceBase) - box.x);
    InteractResult res = pressable(
        state, "account-switcher", box, {.radius = dp(state, kAccountBoxRadiusDp), .hoverFill = t.base[slotHover]});
    int64_t filter = selectedAccountId(state);
    double block = dp(state, kAccountBlockHDp);
    // The name and the balance form one block of kAccountBlockHDp, centred vertically in the row.
    double top = row.y + (row.h - block) / 2;
    double nameSize = dp(state, s.nameSize);
    std::string name = elideText(state, accountFilterLabel(state, filter),
        std::max(0.0, box.w - dp(state, kAccountChromeWDp)), nameSize, TextFace::semibold);
    double nameW = measureText(state, name, nameSize, TextFace::semibold);
    drawText(state, name, {itemX, top, nameW, dp(state, kAccountNameHDp)},
        {.size = nameSize, .color = t.base[slotText], .face = TextFace::semibold});
    double chevron = dp(state, kChevronDp);
    drawAppIcon(r, "chevron_down",
        {itemX + nameW + dp(state, kSpaceTight), top + dp(state, kChevronTopDp), chevron, chevron},
        t.base[slotTextTertiary]);
    // Today's balance under the selected filter. amountColor gets a threshold of 0 here, not the
    // figures panel's warning level.
    double balance = monthEndBalances(storeProjection(*state.store), filter, state.todayDate).balance;
    drawText(state, formatMoney(balance),
        {itemX, top + dp(state, kAccountNameHDp), box.w, dp(state, kAccountBalanceHDp)},
        {.size = dp(state, s.balanceSize), .color = amountColor(state, balance, 0), .face = TextFace::monoSemibold});
    // The switcher is toggled after the button is drawn, and drawAccountSwitcher gets the same box
    // as its anchor.
    if (res.clicked)
        togglePopup(state, "accountpop", box);
    drawAccountSwitcher(state, box);
}

void drawToolbarRow1(AppState& state, const Rect& row, bool landscape, const ToolbarSizes& s)
{
    UiContext& ui = *state.ui;
    Renderer& r = *state.renderer;
    const Theme& t = ui.theme;
    fillRect(r, row, t.base[slotSurface]);
    double pad = dp(state, s.pad), icon = dp(state, s.icon), b = dp(state, s.button);
    if (state.windowIcon)
        drawTextureRect(
            r, *state.windowIcon, {row.x + pad, row.y + (row.h - icon) / 2, icon, icon}, colorWhite, 0, 0, 1, 1);
    // Items start after the app icon's slot whether or not the icon is drawn, so the layout
    // doesn't shift without one.
    double itemX = row.x + pad + icon + dp(state, kSpaceRoomy);
    double right = row.x + row.w - pad;
    Rect button{right - b, row.y + (row.h - b) / 2, b, b};
    // Buttons are placed leftward from the right edge. In landscape the menu takes the rightmost
    // slot and search moves one button plus kSpaceSmall further left; in portrait search takes the
    // rightmost slot.
    if (landscape) {
        if (iconOnlyButton(state, "ph-menu-l", "menu", button, {.look = IconButtonLook::framed}))
            togglePopup(state, "phonemenu", button);
        button.x -= b + dp(state, kSpaceSmall);
    }
    if (iconOnlyButton(state, "ph-search", "search", button, {.look = IconButtonLook::framed}))
        switchPage(state, pageSearch);
    // The account button stops at search's left edge, so it shrinks as buttons are added.
    drawAccountButton(state, row, itemX, button.x, s);
}

void drawToolbarRow2(AppState& state, const Rect& row, Date day, CalendarView view, const ToolbarSizes& s)
{
    UiContext& ui = *state.ui;
    Renderer& r = *state.renderer;
    const Theme& t = ui.theme;
    fillRect(r, row, t.base[slotSurface]);
    double pad = dp(state, s.pad), nav = dp(state, s.nav);
    // navLift raises the controls by 2 dp above the row's centre in landscape; in portrait it is
    // 0.
    double y = row.y + row.h / 2 - dp(state, s.navLift) - nav / 2;
    Rect next{row.x + row.w - pad - nav, y, nav, nav};
    if (iconOnlyButton(state, "ph-next", "chevron_right", next, {.look = IconButtonLook::framed}))
        stepCalendar(state, day, view, 1);

    double textSize = dp(state, kTodayTextDp);
    // The Today pill fits its text plus todayExtra, and the previous arrow is placed left of it.
    double todayW = measureText(state, "Today", textSize, TextFace::semibold) + dp(state, s.todayExtra);
    Rect today{next.x - dp(state, kSpaceSmall) - todayW, y, todayW, nav};
    InteractResult res = pressable(state, "ph-today", today,
        {.radius = dp(state, s.todayRadius),
            .fill = t.base[slotSurface],
            .hoverFill = t.base[slotHover],
            .border = t.base[slotBorder]});
    drawText(state, "Today", today,
        {.size = textSize, .color = t.base[slotText], .align = TextAlign::centre, .face = TextFace::semibold});
    // goToToday moves the calendar, and selectDay also selects today's date.
    if (res.clicked) {
        goToToday(state);
        selectDay(state, state.todayDate.year, state.todayDate.month, state.todayDate.day);
    }

    Rect prev{today.x - dp(state, kSpaceSmall) - nav, y, nav, nav};
    if (iconOnlyButton(state, "ph-prev", "chevron_left", prev, {.look = IconButtonLook::framed}))
        stepCalendar(state, day, view, -1);

    // The title takes what the buttons leave, clamped at 0, and the month title is elided to fit
    // that width.
    Rect title{row.x + pad, y, std::max(0.0, prev.x - dp(state, kSpaceBase) - row.x - pad), nav};
    InteractResult month = pressable(state, "tb-month", title);
    double titleSize = dp(state, s.title);
    drawText(state, elideText(state, monthTitle(state), title.w, titleSize, TextFace::bold), title,
        {.size = titleSize, .color = t.base[slotText], .face = TextFace::bold});
    // A click on the title opens the picker, or closes it if it is already open. The picker is
    // drawn after this, anchored to the title, and draws nothing while it is closed.
    if (month.clicked) {
        if (isPopupOpen(ui, widgetId(ui, "monthpicker")))
            closePopup(ui);
        else
            openMonthPicker(state, title);
    }
    drawMonthPicker(state, title);
}

void drawToolbarRow3(AppState& state, const Rect& row, bool landscape, const ToolbarSizes& s)
{
    fillRect(*state.renderer, row, state.ui->theme.base[slotSurface]);
    double pad = dp(state, s.pad);
    Rect control{row.x + pad, row.y + dp(state, s.segmentDrop), std::max(0.0, row.w - 2 * pad), dp(state, s.segment)};
    int32_t view = state.view;
    std::vector<std::string> labels = {"Month", "Week"};
    // Only portrait offers Day; landscape has just Month and Week.
    if (!landscape)
        labels.emplace_back("Day");
    if (segmentedControl(state, "ph-view", view, labels, control)) {
        // The chosen index is clamped into the view range before it is stored, then saved to the
        // settings by its name.
        state.view = CalendarView(std::clamp(view, int32_t(viewMonth), int32_t(viewDay)));
        state.settings.view = calendarViewName(state.view);
        saveSettings(state);
        state.redrawRequested = true;
    }
}

}  // namespace

// The sheet follows the focused day, or today when no day is focused.
Date phoneSheetDay(const AppState& state) { return state.focusedDayValid ? state.focusedDay : state.todayDate; }

// The left pane takes 11/20 of the width, rounded: a width of 800 gives 440.
double phoneLeftPaneWidth(double width) { return std::round(width * 11 / 20); }

// Stacks the three rows from the top of rect and puts a hairline under them. It returns the y just
// below that line, where the content starts.
double drawPhoneToolbar(AppState& state, const Rect& rect, Date day, CalendarView view, bool landscape)
{
    ToolbarSizes s = toolbarSizes(landscape);
    Rect row1{rect.x, rect.y, rect.w, dp(state, s.row1)};
    Rect row2{rect.x, row1.y + row1.h, rect.w, dp(state, s.row2)};
    Rect row3{rect.x, row2.y + row2.h, rect.w, dp(state, s.row3)};
    drawToolbarRow1(state, row1, landscape, s);
    drawToolbarRow2(state, row2, day, view, s);
    drawToolbarRow3(state, row3, landscape, s);
    double line = hairline(state);
    double y = row3.y + row3.h;
    fillRect(*state.renderer, {rect.x, y, rect.w, line}, state.ui->theme.base[slotShadeStrong]);
    return y + line;
}

void drawPhoneCalendar(AppState& state, const Rect& rect)
{
    UiContext& ui = *state.ui;
    Date day = phoneSheetDay(state);
    double viewBottom = ui.viewHeight;
    if (!state.phoneLandscape) {
        double top = drawPhoneToolbar(state, rect, day, state.view, false);
        Rect rest{rect.x, top, rect.w, std::max(0.0, rect.y + rect.h - top)};
        if (state.view == viewMonth) {
            // A short window keeps room for the day sheet: the weeks take
            // the compact look and share what is left, rather than pushing
            // the last weeks and the sheet out of sight.
            double sheetLeast = dp(state, kSheetLeastDp);
            // The full look is used only if six weeks at kFullWeekDp plus the weekday band fit
            // with kSheetLeastDp still free below them. Otherwise the compact grid gets the height
            // less that reserve.
            if (rest.h - sheetLeast >= dp(state, kFullGridDp))
                top = drawPhoneMonthGrid(state, rest, kFullWeekDp, false);
            else
                top = drawPhoneMonthGrid(state, {rest.x, rest.y, rest.w, std::max(0.0, rest.h - sheetLeast)}, 0, true);
        } else if (state.view == viewWeek)
            top = drawPhoneWeekStrip(state, rest, day);
        // The sheet runs from the bottom of the grid or strip to the view's bottom, not to rect's.
        drawDaySheet(state, {rect.x, top, rect.w, std::max(0.0, viewBottom - top)}, day);
        return;
    }
    // In landscape the picker pane sits on the left, then a hairline, then the day sheet fills the
    // rest. Landscape has no Day view, so anything but Week draws the compact month grid.
    Rect left{rect.x, rect.y, phoneLeftPaneWidth(rect.w), rect.h};
    fillRect(*state.renderer, left, ui.theme.base[slotSurface]);
    double top = drawPhoneToolbar(state, left, day, state.view, true);
    Rect rest{left.x, top, left.w, std::max(0.0, left.y + left.h - top)};
    if (state.view == viewWeek)
        drawPhoneWeekStrip(state, rest, day);
    else
        drawPhoneMonthGrid(state, rest, 0, true);
    double line = hairline(state);
    double lineX = left.x + left.w;
    fillRect(
        *state.renderer, {lineX, rect.y, line, std::max(0.0, viewBottom - rect.y)}, ui.theme.base[slotShadeStrong]);
    double sheetX = lineX + line;
    drawDaySheet(
        state, {sheetX, rect.y, std::max(0.0, rect.x + rect.w - sheetX), std::max(0.0, viewBottom - rect.y)}, day);
}

// The narrow entry point draws the phone calendar as it is.
void drawNarrowCalendar(AppState& state, const Rect& rect) { drawPhoneCalendar(state, rect); }

}  // namespace qm
