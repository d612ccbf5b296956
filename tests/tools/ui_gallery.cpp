// Shows every widget of the UI toolkit in a real window, page by page, for
// screenshots and input scripts under Xvfb.
//   ui_gallery PAGE      PAGE: labels, icons, forms or dialogs
// It honours the shell's automation switches (read through the toolkit's
// switch reader): QUENMRK_WINDOW, QUENMRK_THEME, QUENMRK_SHOT,
// QUENMRK_TEST_FRAMES, QUENMRK_TEST_CLICK, QUENMRK_TEST_WHEEL, and the
// window's QUENMRK_SCALE. Standard output: one JSON object a line for every
// action the page reports ({"action": ...}, {"commit": ...}), then the
// widgets of the last frame ({"widgets": [{"label", "rect"}...]}) and
// {"frames": N} at the end.
#include "codecs/font/builtin_fonts.h"
#include "codecs/image/png.h"
#include "core/json.h"
#include "platform/app_window.h"
#include "platform/keys.h"
#include "platform/render/gl_entry_points.h"
#include "platform/render/primitives.h"
#include "platform/x11/x11_start.h"
#include "ui/button.h"
#include "ui/checkbox.h"
#include "ui/combo_box.h"
#include "ui/context.h"
#include "ui/env_switches.h"
#include "ui/hit_test.h"
#include "ui/icons.h"
#include "ui/input.h"
#include "ui/label.h"
#include "ui/layout.h"
#include "ui/menu.h"
#include "ui/scroll_area.h"
#include "ui/text.h"
#include "ui/text_input.h"
#include "ui/tooltip.h"
#include "ui/trail.h"
#include "ui/widget_id.h"
#include "ui/widget_state.h"
#include "ui/window.h"
#include "ui/wrap.h"
#include "window_capture.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

using namespace qm;

// Writes one JSON value as a single compact line and flushes at once, so a script reading the pipe
// sees each report as soon as it happens. With the replace handler, bad UTF-8 in a string is
// written as a replacement character instead of throwing.
void emit(const JsonNode& j)
{
    std::string line = j.dump(-1, ' ', false, Json::error_handler_t::replace);
    std::fputs(line.c_str(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

// Holds every value the pages edit. main keeps one instance for the whole run and each page
// function takes it by reference every frame, so text, toggles, selections and open windows carry
// over from frame to frame.
struct Gallery {
    std::string description;
    std::string password = "p\xC3\xA4ssword";
    std::string disabled = "Read only";
    std::string amount = "12.50";
    bool remember = true;
    bool notify = false;
    bool disabledOn = true;
    bool disabledOff = false;
    bool wrapInRow = false;
    // Counts presses of the plain variant of each style button on the labels page; the other
    // variants are not counted.
    int clicks = 0;
    // Dialogs page.
    WindowState form, message, resizable;
    std::string formDescription = "Groceries";
    std::string formAmount = "42.00";
    // repeat, theme, category and bottom are selected indexes into kRepeats, kThemes, categories()
    // and kRepeats. repeat is bound both to the disabled combo on the page and to the form's
    // Repeat combo, so a change in the form also shows in the disabled one. theme starts at -1,
    // outside kThemes.
    int32_t repeat = 2, theme = -1, category = 5, bottom = 0;
    bool formReminder = true;
    // Set from ctx.lastWidgetId on each frame the form is drawn, so main can read the Description
    // field's edit state after the loop; it stays 0 if the form is never drawn.
    int64_t formFieldId = 0;
};

void heading(UiContext& ctx, const char* text) { textBlock(ctx, text, 0, 0, 1, 1); }

// Lays everything out in one column inset by 16 dp on each side. The two link-bearing texts emit
// {"link": target} on the frame their returned string is non-empty.
void labelsPage(UiContext& ctx, Gallery& g)
{
    Rect view{0, 0, ctx.viewWidth, ctx.viewHeight};
    double pad = dp(ctx, 16);
    pushLayout(ctx, {pad, pad, view.w - 2 * pad, view.h - 2 * pad});
    heading(ctx, "Labels and links");
    textBlock(ctx, "A plain label in the body text colour.", 0, 0, 0, 0);
    textBlock(ctx, "A secondary label, and a tertiary one below.", 0, 0, 1, 0);
    textBlock(ctx, "Tertiary text.", 0, 0, 2, 0);
    std::string link = textBlock(ctx, "Read the user guide or visit the web site.", 0, 0, 0, 0,
        {{"user guide", "#guide"}, {"web site", "https://example.org"}});
    if (!link.empty())
        emit(Json{{"link", link}});
    link = wrappedLabel(ctx,
        "A paragraph that wraps to the width of the page. Plans made today show on the calendar "
        "tomorrow; the help pages explain how balances are carried from one month to the next.",
        0, 0, {{"help pages", "#help"}});
    if (!link.empty())
        emit(Json{{"link", link}});

    heading(ctx, "Check boxes");
    // One cell per check box. Each box toggles its bool in Gallery directly; the two disabled ones
    // are given fixed values and only show both looks.
    beginRow(ctx, smallRowHeight(ctx), {-1, -1, -1, -1});
    checkbox(ctx, "Remember me", g.remember, {.wrapInRow = true});
    checkbox(ctx, "Notify", g.notify, {.wrapInRow = true});
    checkbox(ctx, "Disabled on", g.disabledOn, {.disabled = true, .wrapInRow = true});
    checkbox(ctx, "Disabled off", g.disabledOff, {.disabled = true, .wrapInRow = true});
    endRow(ctx);

    heading(ctx, "Buttons");
    const char* styles[] = {"Normal", "Primary", "Quiet", "Danger"};
    // One row per ButtonStyle value 0 to 3, which lines up with the styles names. Each row shows
    // the plain, icon, disabled and forced-active variant of that style.
    for (uint8_t style = 0; style < 4; ++style) {
        beginRow(ctx, rowHeight(ctx), {-1, -1, -1, -1});
        std::string name = styles[style];
        if (iconButton(ctx, name, {.style = ButtonStyle(style)}))
            ++g.clicks;
        iconButton(ctx, name + " icon", {.style = ButtonStyle(style), .icon = icSave});
        iconButton(ctx, name + " disabled", {.style = ButtonStyle(style), .disabled = true});
        // The active variant is drawn with drawButton on a rect taken from the row, because that
        // call accepts .active. Its return value is ignored.
        Rect r = nextLayoutRect(ctx, 0, 0);
        drawButton(ctx, widgetId(ctx, name + " active"), name + " active", r,
            {.style = ButtonStyle(style), .icon = icCheck, .active = true});
        endRow(ctx);
    }
    // Two square cells of row height hold the icon-only buttons, and the remaining cell holds
    // their caption.
    beginRow(ctx, rowHeight(ctx), {rowHeight(ctx), rowHeight(ctx), -1});
    plainIconButton(ctx, widgetId(ctx, "close"), nextLayoutRect(ctx, 0, 0), "Close", {.icon = icClose});
    plainIconButton(
        ctx, widgetId(ctx, "settings"), nextLayoutRect(ctx, 0, 0), "Settings", {.icon = icSettings, .active = true});
    textBlock(ctx, "Icon-only buttons with tooltips", 0, 0, 1, 0);
    endRow(ctx);
    popLayout(ctx);
}

// Places icons on a grid of 80 dp cells with a 58 dp row pitch. Example at scale 1 with an 800 px
// view: (800 − 32) / 80 = 9.6 gives 9 columns. A view narrower than one cell still gets 1 column.
void iconsPage(UiContext& ctx)
{
    double pad = dp(ctx, 16), cell = dp(ctx, 80), icon = dp(ctx, 28);
    int columns = std::max(1, int((ctx.viewWidth - 2 * pad) / cell));
    Color ink = ctx.theme.base[slotText];
    // Kind 0 is skipped, so the grid slot is k − 1. Each caption drops the first two characters of
    // the icon's name and is drawn 2 dp smaller than the small font.
    for (int k = 1; k < kIconKinds; ++k) {
        int i = k - 1;
        double x = pad + (i % columns) * cell, y = pad + (i / columns) * dp(ctx, 58);
        drawIcon(*ctx.renderer, IconKind(k), {x + (cell - icon) / 2, y, icon, icon}, ink, 1.0);
        uiDrawText(ctx, std::string(iconName(IconKind(k))).substr(2), {x, y + icon + dp(ctx, 2), cell, dp(ctx, 16)},
            smallFontSize(ctx) - dp(ctx, 2), ctx.theme.base[slotTextSecondary], 0.5, 0);
    }
}

// Emits only when the edit call reports something other than editNone. The result is written as
// its integer value, and the text is the bound string after the edit.
void commit(const char* field, TextEditResult r, const std::string& text)
{
    if (r != editNone)
        emit(Json{{"commit", field}, {"text", text}, {"result", int(r)}});
}

void formsPage(UiContext& ctx, Gallery& g)
{
    double pad = dp(ctx, 16);
    // Width of each of the two columns, with pad on the left, between and on the right. Example:
    // an 800 px view and 16 px pad give (800 − 48) / 2 = 376.
    double half = (ctx.viewWidth - 3 * pad) / 2;
    pushLayout(ctx, {pad, pad, half, ctx.viewHeight - 2 * pad});
    heading(ctx, "Text fields");
    commit(
        "Description", textInput(ctx, "Description", g.description, {.placeholder = "What is it for?"}), g.description);
    commit("Password", textInput(ctx, "Password", g.password, {.placeholder = "Password", .masked = true}), g.password);
    commit("Disabled", textInput(ctx, "Disabled", g.disabled, {.disabled = true}), g.disabled);
    // The Amount field uses textEdit on an explicit 160 dp rect instead of textInput, so it can
    // pass selectAllOnClick.
    Rect amountRect = nextLayoutRect(ctx, rowHeight(ctx), dp(ctx, 160));
    commit("Amount",
        textEdit(ctx, widgetId(ctx, "Amount"), g.amount, amountRect, {.placeholder = "0.00", .selectAllOnClick = true}),
        g.amount);
    heading(ctx, "Progress");
    progressBar(ctx, 0.3, "Uploading 3 of 10");
    progressBar(ctx, 1.0, "Done");
    progressBar(ctx, -1, "");
    heading(ctx, "Context menu");
    Rect target = nextLayoutRect(ctx, dp(ctx, 60), 0);
    fillRoundRect(*ctx.renderer, target, cornerRadius(ctx), ctx.theme.base[slotBackgroundDeep]);
    uiDrawText(ctx, "Right-click here", target, 0, ctx.theme.base[slotTextSecondary], 0.5, 0);
    // Opens the menu at the pointer only on a right press inside the target while no popup is
    // open. A right-click made while a popup is showing therefore does not open the menu.
    if (ctx.buttonsPressed[mouseRight] && ctx.popupId == 0 && rectContains(target, ctx.pointerX, ctx.pointerY))
        openContextMenu(ctx, "gallery", ctx.pointerX, ctx.pointerY);
    // The entries and endMenu run only while contextMenu returns true.
    if (contextMenu(ctx, "gallery", 0)) {
        if (menuEntry(ctx, "Rename", "F2", true, icText))
            emit(Json{{"menu", "Rename"}});
        if (menuEntry(ctx, "Duplicate", "Ctrl+D", true, icCopy))
            emit(Json{{"menu", "Duplicate"}});
        menuSeparator(ctx);
        // Passes false where the other entries pass true, and its result is not read, so nothing
        // is emitted for it.
        menuEntry(ctx, "Delete", "Del", false, icDelete);
        endMenu(ctx);
    }
    popLayout(ctx);

    Rect outer{2 * pad + half, pad, half, ctx.viewHeight - 2 * pad};
    beginScrollArea(ctx, "outer", outer, {.background = ctx.theme.base[slotSurface], .border = true});
    indent(ctx, dp(ctx, 8));
    for (int i = 0; i < 6; ++i)
        textBlock(ctx, "Outer row " + std::to_string(i + 1), 0, 0, 0, 0);
    // The inner area is nested in the outer one, 160 dp tall and 8 dp narrower than the space
    // left. Its 20 rows scroll independently of the outer rows.
    Rect innerRect = nextLayoutRect(ctx, dp(ctx, 160), availableWidth(ctx) - dp(ctx, 8));
    beginScrollArea(ctx, "inner", innerRect, {.background = ctx.theme.base[slotBackgroundAlt], .border = true});
    indent(ctx, dp(ctx, 8));
    for (int i = 0; i < 20; ++i)
        textBlock(ctx, "Inner row " + std::to_string(i + 1), 0, 0, 1, 0);
    endScrollArea(ctx, "inner");
    // Rows 7 to 30 follow the inner area, so the outer content is taller than its view and the
    // outer area can scroll too.
    for (int i = 6; i < 30; ++i)
        textBlock(ctx, "Outer row " + std::to_string(i + 1), 0, 0, 0, 0);
    endScrollArea(ctx, "outer");
}

// Used by the disabled combo, the Bottom combo and the form's Repeat combo.
const std::vector<std::string> kRepeats = {
    "Once", "Every day", "Every week", "Every two weeks", "Every month", "Every year"};
const std::vector<std::string> kThemes = {"Light", "Dark", "Follow the system"};

std::vector<std::string> categories()
{
    std::vector<std::string> out;
    for (const char* c : {"Groceries", "Rent", "Utilities", "Transport", "Insurance", "Eating out", "Health",
             "Clothing", "Gifts", "Holidays", "Savings", "Salary", "Interest", "Fees", "Other"})
        out.push_back(c);
    return out;
}

// Opens the form window and names Description as the field to focus on open. The Open form button
// and QUENMRK_OPEN=form both come through here, so both give the same focus. ctx is not used.
void openForm(UiContext& ctx, Gallery& g)
{
    (void)ctx;
    g.form.open = true;
    g.form.focusOnOpen = "Description";
}

void dialogsPage(UiContext& ctx, Gallery& g)
{
    double pad = dp(ctx, 16);
    pushLayout(ctx, {pad, pad, ctx.viewWidth - 2 * pad, ctx.viewHeight - 2 * pad});
    heading(ctx, "Windows and dialogs");
    beginRow(ctx, rowHeight(ctx), {-1, -1, -1});
    if (iconButton(ctx, "Open form", {.style = buttonPrimary, .icon = icNew}))
        openForm(ctx, g);
    if (iconButton(ctx, "Message", {.icon = icInfo}))
        g.message.open = true;
    if (iconButton(ctx, "Resizable", {.icon = icPanelFloat}))
        g.resizable.open = true;
    endRow(ctx);
    heading(ctx, "Combo boxes");
    beginRow(ctx, rowHeight(ctx), {-1, -1, -1});
    Rect a = nextLayoutRect(ctx, 0, 0);
    if (comboBox(ctx, widgetId(ctx, "Theme"), g.theme, kThemes, a))
        emit(Json{{"combo", "Theme"}, {"index", g.theme}});
    Rect b = nextLayoutRect(ctx, 0, 0);
    // Built once on the first call and reused on every later frame.
    static const std::vector<std::string> cats = categories();
    if (comboBox(ctx, widgetId(ctx, "Category"), g.category, cats, b))
        emit(Json{{"combo", "Category"}, {"index", g.category}});
    Rect c = nextLayoutRect(ctx, 0, 0);
    comboBox(ctx, widgetId(ctx, "Locked"), g.repeat, kRepeats, c, {.disabled = true});
    endRow(ctx);
    textBlock(ctx, "A list near the bottom of the view opens above its bar:", 0, 0, 1, 0);
    // Placed against the bottom edge of the view, whatever the layout position, so its list has
    // little room below it.
    Rect low{pad, ctx.viewHeight - pad - rowHeight(ctx), dp(ctx, 220), rowHeight(ctx)};
    comboBox(ctx, widgetId(ctx, "Bottom"), g.bottom, kRepeats, low);
    popLayout(ctx);

    // A non-modal window with no dimmed backdrop, so the page behind it stays usable while it is
    // open.
    if (beginWindow(ctx, "resizable", "Resizable window", g.resizable, dp(ctx, 360), dp(ctx, 260),
            {.modal = false, .resizable = true, .dimBackdrop = false})) {
        wrappedLabel(ctx, "Drag the title to move this window and the grip at its bottom right to resize it.", 1, 0);
        endWindow(ctx);
    }
    // The form's height comes from fitWindowHeight, called with the form's state and 520 dp.
    double fh = fitWindowHeight(ctx, g.form, dp(ctx, 520));
    if (beginWindow(ctx, "form", "New transaction", g.form, dp(ctx, 460), fh)) {
        textBlock(ctx, "Description", 0, 0, 1, 0);
        TextEditResult r = textInput(ctx, "Description", g.formDescription, {.placeholder = "What is it for?"});
        // Read immediately after the Description textInput, before any other widget changes
        // lastWidgetId.
        g.formFieldId = ctx.lastWidgetId;
        commit("Description", r, g.formDescription);
        textBlock(ctx, "Amount", 0, 0, 1, 0);
        commit("Amount", textInput(ctx, "Amount", g.formAmount, {.placeholder = "0.00"}), g.formAmount);
        textBlock(ctx, "Repeat", 0, 0, 1, 0);
        Rect combo = nextLayoutRect(ctx, rowHeight(ctx), 0);
        comboBox(ctx, widgetId(ctx, "Repeat"), g.repeat, kRepeats, combo);
        checkbox(ctx, "Remind me the day before", g.formReminder, {.wrapInRow = true});
        windowFooter(ctx, 0);
        // The first, flexible cell is skipped, so Cancel and Save fill the two 100 dp cells at the
        // end of the row.
        beginRow(ctx, rowHeight(ctx), {-1, dp(ctx, 100), dp(ctx, 100)});
        skipRowCell(ctx);
        if (iconButton(ctx, "Cancel"))
            g.form.open = false;
        if (iconButton(ctx, "Save", {.style = buttonPrimary})) {
            g.form.open = false;
            // Save closes the form and reports the description text; Cancel only closes it.
            emit(Json{{"saved", g.formDescription}});
        }
        endRow(ctx);
        endWindow(ctx);
    }
    if (beginWindow(ctx, "message", "Delete transaction", g.message, dp(ctx, 380),
            fitWindowHeight(ctx, g.message, dp(ctx, 300)))) {
        wrappedLabel(ctx, "Delete \"Groceries\" and every later occurrence? This cannot be undone.", 0, 0);
        windowFooter(ctx, 0);
        beginRow(ctx, rowHeight(ctx), {-1, dp(ctx, 100), dp(ctx, 100)});
        skipRowCell(ctx);
        if (iconButton(ctx, "Keep"))
            g.message.open = false;
        // Delete closes the dialog the same way Keep does and emits nothing.
        if (iconButton(ctx, "Delete", {.style = buttonDanger, .icon = icDelete}))
            g.message.open = false;
        endRow(ctx);
        endWindow(ctx);
    }
}

// Looks up a scroll area's offset outside its frame by rebuilding its id on an empty id stack.
// Each enclosing area is pushed as "scroll" plus its name, then the id of "scroll" plus the last
// name is looked up. For {"outer","inner"} this pushes "scrollouter" and reads "scrollinner" under
// it.
double scrollOffset(UiContext& ctx, const std::vector<const char*>& path)
{
    std::vector<int64_t> saved = ctx.idStack;
    ctx.idStack.clear();
    for (size_t i = 0; i + 1 < path.size(); ++i)
        pushId(ctx, std::string("scroll") + path[i]);
    double offset = scrollState(ctx, widgetId(ctx, std::string("scroll") + path.back()))->offset;
    // Puts back the caller's id stack so that later widgetId calls are unaffected.
    ctx.idStack = saved;
    return offset;
}

}  // namespace

int main(int argc, char** argv)
{
    // An unknown page name falls through to the labels page, just as no argument does.
    std::string page = argc > 1 ? argv[1] : "labels";
    AutomationSwitches sw = readAutomationSwitches();
    startPlatform();
    AppWindowRef window;
    try {
        // A failure to create the window is reported on stderr and the program exits with status 1
        // before anything is drawn.
        window = newAppWindow("ui gallery", sw.windowWidth, sw.windowHeight, false);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "ui_gallery: %s\n", e.what());
        return 1;
    }
    auto atlas = [](BuiltinFont f) { return newGlyphAtlas(parseTrueType(builtinFontFile(f)), 1024); };
    RendererRef renderer = newRenderer();
    UiContextRef ctx =
        newUiContext(window, renderer, atlas(BuiltinFont::sansRegular), atlas(BuiltinFont::sansSemiBold));
    if (sw.theme == "dark")
        fillDarkTheme(ctx->theme);
    // The recorder's records feed both the layout line written after frame 3 and the final widgets
    // line.
    ctx->recorder = std::make_unique<WidgetRecorder>();
    Gallery g;
    // QUENMRK_OPEN opens a dialog or a list as if the user had asked.
    const char* openSwitch = std::getenv("QUENMRK_OPEN");
    std::string opening = openSwitch ? openSwitch : "";
    if (opening == "form")
        openForm(*ctx, g);
    // message and resizable are assigned directly. The form goes through openForm so that its
    // focus request is set as well.
    g.message.open = opening == "message";
    g.resizable.open = opening == "resizable";
    // Remembers the trail version so that only actions added during the run are reported. One line
    // is written per frame in which the version changed, and it carries the latest action only.
    int32_t actionsSeen = trailVersion();
    int frames = 0;
    for (;;) {
        std::vector<WindowEvent> events = pollEvents(*window);
        // Injected automation events are appended after the real window events and fed in that
        // order.
        std::vector<WindowEvent> injected = automationEvents(sw, frames, ctx->viewWidth, ctx->viewHeight);
        events.insert(events.end(), injected.begin(), injected.end());
        for (const WindowEvent& e : events)
            feedEvent(*ctx, e);
        // Checked after the events are fed, so a close request stops the program before another
        // frame is drawn.
        if (window->closeRequested)
            break;
        Color bg = ctx->theme.base[slotBackground];
        qm::glViewport(0, 0, window->width, window->height);
        qm::glClearColor(bg.r, bg.g, bg.b, 1);
        qm::glClear(GL_COLOR_BUFFER_BIT);
        beginFrame(*ctx, 1.0 / 60);
        // Opens the Category list on frame 1, after frame 0 has drawn the combo. That combo exists
        // only on the dialogs page.
        if (opening == "list" && frames == 1)
            openPopup(*ctx, widgetId(*ctx, "Category"), {});
        // Ctrl+Q ends the loop. The key code is keyA offset by the letter's distance from 'a'.
        if (keyPressed(*ctx, uint8_t(keyA + ('q' - 'a')), modControl, true))
            break;
        if (page == "icons")
            iconsPage(*ctx);
        else if (page == "forms")
            formsPage(*ctx, g);
        else if (page == "dialogs")
            dialogsPage(*ctx, g);
        else
            labelsPage(*ctx, g);
        drawTooltip(*ctx);
        endFrame(*ctx);
        ++frames;
        // Reports the widget layout once, after the third frame.
        if (frames == 3) {
            Json widgets = Json::array();
            for (const WidgetRecord& w : ctx->recorder->records)
                widgets.push_back(Json{{"label", w.label}, {"rect", {w.rect.x, w.rect.y, w.rect.w, w.rect.h}}});
            emit(Json{{"layout", widgets}});
        }
        if (trailVersion() != actionsSeen) {
            actionsSeen = trailVersion();
            emit(Json{{"action", actionTrail().back()}});
        }
        // The framebuffer is read before swapBuffers, so the file holds the frame just drawn; the
        // loop then stops.
        if (!sw.shotPath.empty() && frames >= sw.shotFrames) {
            savePng(*testing_capture::readWindowFramebuffer(window->width, window->height), sw.shotPath);
            break;
        }
        swapBuffers(*window);
        // QUENMRK_TEST_FRAMES applies only when no screenshot was requested.
        if (sw.shotPath.empty() && sw.testFrames > 0 && frames >= sw.testFrames)
            break;
        usleep(10000);
    }
    Json widgets = Json::array();
    for (const WidgetRecord& w : ctx->recorder->records)
        widgets.push_back(Json{{"label", w.label}, {"rect", {w.rect.x, w.rect.y, w.rect.w, w.rect.h}}});
    emit(Json{{"widgets", widgets}});
    if (page == "dialogs") {
        // Shows whether the form field's edit buffer and the bound description match at exit, and
        // whether the form is still open.
        std::shared_ptr<TextEditState> field = textEditState(*ctx, g.formFieldId);
        emit(Json{{"formField",
            {{"bound", g.formDescription}, {"buffer", field->buffer}, {"editing", field->editing},
                {"open", g.form.open}}}});
    }
    // Reads the final offsets through scrollOffset, after the last frame has ended.
    if (page == "forms")
        emit(Json{
            {"scroll", {{"outer", scrollOffset(*ctx, {"outer"})}, {"inner", scrollOffset(*ctx, {"outer", "inner"})}}}});
    emit(Json{{"frames", frames}});
    closeWindow(*window);
    return 0;
}
