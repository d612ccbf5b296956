/*
 * Builds and tears down the headless program for the page tests. The constructor sets process-wide
 * hooks (the today source, the page table and the text-draw log) before starting the app, and the
 * destructor clears each one after dropping the app state, so one harness's hooks do not carry
 * into the next. frame() empties the text log before drawing, so the query helpers only see the
 * last frame's texts and the widget recorder's records.
 */
#include "pages/page_harness.h"

#include "app/app_text_internal.h"
#include "app/env_helpers.h"
#include "app/navigation.h"
#include "app/page_table.h"
#include "app/stand_in_pages.h"
#include "app/toasts.h"
#include "app/today.h"
#include "pages/page_entries.h"

namespace qm::testing {

PageHarness::PageHarness(
    int32_t width, int32_t height, const std::string& sessionJson, const std::function<void(PageTable&)>& moreEntries)
    : app(width, height)
{
    // Written before app.start(), so the start reads this session rather than none.
    if (!sessionJson.empty())
        writeText(app.configDir() + "/session.json", sessionJson);
    setTodaySource([] { return kPinnedToday; });
    // Built in this order: the harness's entries, then the calendar's, then moreEntries.
    // moreEntries may empty and refill the whole table, as programEntries does. Only then is the
    // table installed.
    PageTable table = standInPageTable();
    fillCalendarPageTable(table);
    if (moreEntries)
        moreEntries(table);
    setPageTable(std::move(table));
    // The lambda points at this harness; the destructor removes it before the harness's members
    // go.
    setTextDrawLog([this](std::string_view text, const Rect& rect, double size, Color color) {
        texts.push_back({std::string(text), rect, size, color});
    });
    app.start();
    // Installed after the start, so the first frame a test runs is recorded.
    app.state->ui->recorder = std::make_unique<WidgetRecorder>();
    showPage(*app.state, pageCalendar);
}

void PageHarness::programEntries(PageTable& table)
{
    // Emptied first so the entries the constructor already put in do not stay next to the
    // program's own.
    table = {};
    fillPageTable(table);
}

void PageHarness::drawingEntries(PageTable& table)
{
    programEntries(table);
    // These hooks are emptied after the program's table is filled, so only the drawing entries
    // stay.
    table.initNetwork = {};
    table.initSyncSchedule = {};
    table.pumpNetwork = {};
    table.pollUpdater = {};
    table.autoCheckForUpdates = {};
    table.decideLegalPage = {};
}

PageHarness::~PageHarness()
{
    // The state goes first, while the hooks are still set; only then is each global hook reset to
    // empty.
    app.state.reset();
    setTextDrawLog({});
    setPageTable({});
    setTodaySource({});
}

void PageHarness::frame()
{
    // Cleared before drawing, so texts holds only this frame.
    texts.clear();
    app.frame();
}

void PageHarness::resize(int32_t width, int32_t height)
{
    // Both the fake window and the shell's window take the size; nothing is redrawn until the next
    // frame().
    app.fake->width = width;
    app.fake->height = height;
    app.window->width = width;
    app.window->height = height;
}

void PageHarness::frames(int n)
{
    for (int i = 0; i < n; ++i)
        frame();
}

const WidgetRecord* PageHarness::widget(const std::string& label) const
{
    const UiContext& ui = *app.state->ui;
    if (!ui.recorder)
        return nullptr;
    // The topmost of several, as a click would reach it.
    const WidgetRecord* found = nullptr;
    // With >=, an equal layer replaces the earlier match. Of two records on layer 2, the later one
    // is returned.
    for (const WidgetRecord& w : ui.recorder->records)
        if (w.label == label && (!found || w.layer >= found->layer))
            found = &w;
    return found;
}

Rect PageHarness::rectOf(const std::string& label) const
{
    const WidgetRecord* w = widget(label);
    // A label that was not drawn gives a click far off screen instead of a null to dereference.
    return w ? w->rect : Rect{-1e6, -1e6, 0, 0};
}

void PageHarness::clickWidget(const std::string& label)
{
    Rect r = rectOf(label);
    click(r.x + r.w / 2, r.y + r.h / 2);
}

void PageHarness::pointAt(const std::string& label)
{
    const Rect r = rectOf(label);
    WindowEvent move;
    move.kind = weMouseMove;
    move.x = r.x + r.w / 2;
    move.y = r.y + r.h / 2;
    // Only a move is fed: no button goes down, so this hovers and never clicks.
    app.feed(move);
}

std::vector<Shape> PageHarness::shapes() const { return shapesOf(*app.state->renderer); }

bool PageHarness::drewText(const std::string& text) const
{
    for (const DrawnText& t : texts)
        if (t.text == text)
            return true;
    return false;
}

std::vector<std::string> PageHarness::toasts() const
{
    std::vector<std::string> out;
    // Toasts still in the list that toastShows refuses are left out.
    for (const Toast& t : app.state->toasts)
        if (toastShows(t))
            out.push_back(t.text);
    return out;
}

}  // namespace qm::testing
