// The pages headless over a sweep of window widths, heights and scales,
// looking in each frame for faults a user meets at some sizes only:
//   unreachable  a widget that takes clicks has no visible point where a
//                press goes to it (the toolkit's own hit test decides)
//   overrun      a text's glyphs run out of the box it was drawn in
//   cut          a text's glyphs run out of the clip it was drawn under
//   overlap, text-overlap  controls, or texts, partly over each other
//   box-over-text  a box filled after a text covers part of it, or an
//                outline crosses it, in a frame where every widget draws
//                itself hovered (a box over the whole text is that text's
//                own; one inside its glyphs, a strike-through)
// With --tips it looks for one fault instead, at 390 and 1280 px wide, 820
// high and scale 1 unless told otherwise:
//   tip          a widget that asks for a tooltip, rested on where no
//                other widget but those around it lies, does not show that
//                tip once the delay has passed
//   tip-unreachable  no point of such a widget is free of other widgets
// With --rest, at the same sizes, in every view and every dialog opened over
// the month:
//   restless     with the pointer resting on a widget (a text field also
//                while it holds the keyboard), the shell goes on asking for
//                frames sooner than the idle redraw, with no input
// One window is resized between frames, so the whole sweep costs a few
// frames per size instead of a program start.
//
//   page_sweep [--views a,b,... | --except a,b,...] [--scales 1,1.5,2] [--widths FIRST:LAST:STEP]
//              [--heights PX,...] [--every] [--tips | --rest]
// A height below the tallest is swept at a scale only where it leaves at
// least 400 dp: shorter still, the bars above a page take the whole window.
// Views (tests/pages/page_views.h): month week day search import
// import-review help help-contents settings account, and every other page by
// its QUENMRK_PAGE name (reports, welcome); with --rest also the dialogs,
// as dialog-<QUENMRK_OPEN name> (dialog-txform, ...), dialog-adjust,
// dialog-move and dialog-delete-recurring. --except visits every view but
// those, so that a page added to the table is swept without being named.
// Prints each fault once, with the scales and widths it was seen at, and
// ends with 1 when there was any. --every prints each frame's faults too.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/main_loop.h"
#include "app/page_table.h"
#include "pages/editing/editing.h"
#include "pages/page_harness.h"
#include "pages/page_views.h"
#include "pages/sample_budget.h"
#include "platform/keys.h"
#include "platform/render/box_ink_internal.h"
#include "ui/hit_test_internal.h"
#include "ui/input.h"
#include "ui/text_ink_internal.h"
#include "ui/tooltip.h"
#include "ui/widget_id.h"

using namespace qm;

namespace {

// Sub-pixel slack: glyph boxes are placed at whole pixels.
constexpr double kSlack = 0.75;
constexpr double kLeastHeightDp = 400;

std::vector<std::string> splitList(const std::string& text)
{
    std::vector<std::string> out;
    std::stringstream in(text);
    std::string item;
    while (std::getline(in, item, ','))
        if (!item.empty())
            out.push_back(item);
    return out;
}

// Texts and boxes carry their layer and their place in the frame's order:
// a box covers what was drawn before it in its layer.
struct Ink {
    std::string text;
    Rect box, ink, clip;
    int32_t layer = 0;
    size_t order = 0;
};

struct Box {
    Rect rect, clip;
    double line = 0;  // an outline's width; 0 for a filled box
    int32_t layer = 0;
    size_t order = 0;
};

struct Fault {
    std::string view, kind, what, detail;
};

bool operator<(const Fault& a, const Fault& b)
{
    return std::tie(a.view, a.kind, a.what) < std::tie(b.view, b.kind, b.what);
}

bool empty(const Rect& r) { return !(r.w > 0 && r.h > 0); }

std::string rectText(const Rect& r)
{
    char buf[96];
    std::snprintf(buf, sizeof buf, "[%.0f %.0f %.0f %.0f]", r.x, r.y, r.w, r.h);
    return buf;
}

// The edges inside span (lo, hi) of every rectangle that may decide a hit:
// between two neighbouring edges a press meets the same widgets, so one point
// per cell answers for the cell.
std::vector<double> cuts(const std::vector<std::pair<double, double>>& spans, double lo, double hi)
{
    std::vector<double> edges{lo, hi};
    for (auto [a, b] : spans)
        for (double e : {a, b})
            if (e > lo && e < hi)
                edges.push_back(e);
    std::sort(edges.begin(), edges.end());
    edges.erase(std::unique(edges.begin(), edges.end()), edges.end());
    std::vector<double> mids;
    for (size_t i = 1; i < edges.size(); ++i)
        mids.push_back((edges[i - 1] + edges[i]) / 2);
    return mids;
}

bool reachable(const UiContext& ui, const WidgetRecord& w, const Rect& visible)
{
    std::vector<std::pair<double, double>> xs, ys;
    auto add = [&](const Rect& r) {
        if (r.x < visible.x + visible.w && r.x + r.w > visible.x && r.y < visible.y + visible.h
            && r.y + r.h > visible.y) {
            xs.push_back({r.x, r.x + r.w});
            ys.push_back({r.y, r.y + r.h});
        }
    };
    for (const WidgetRecord& o : ui.recorder->records) {
        add(o.rect);
        add(o.clip);
    }
    for (const OverlayRect& o : ui.overlaysLast)
        add(o.rect);
    for (const WindowRect& o : ui.windowRectsLast)
        add(o.rect);
    for (double y : cuts(ys, visible.y, visible.y + visible.h))
        for (double x : cuts(xs, visible.x, visible.x + visible.w)) {
            const WidgetRecord* got = pressTarget(ui, w.button, x, y);
            if (got && got->id == w.id)
                return true;
        }
    return false;
}

void findUnreachable(const UiContext& ui, std::vector<Fault>& out)
{
    Rect view{0, 0, ui.viewWidth, ui.viewHeight};
    std::set<std::pair<int64_t, uint8_t>> done;
    for (const WidgetRecord& w : ui.recorder->records) {
        // Focus-only records borrow another widget's rectangle; empty ones
        // are hit areas a widget keeps for later (an unmeasured menu).
        if (w.button == mouseNone || empty(w.rect) || !done.insert({w.id, w.button}).second)
            continue;
        // Under an open modal nothing is meant to be reached.
        if (ui.modalActive && w.layer < ui.modalLayer)
            continue;
        bool reached = false, offView = true;
        for (const WidgetRecord& same : ui.recorder->records) {
            if (same.id != w.id || same.button != w.button)
                continue;
            Rect visible = intersectRect(intersectRect(same.rect, same.clip), view);
            if (empty(visible)) {
                // Scrolled out of its area: the wheel brings it back, so it
                // has no visible point by design. Only when the area does
                // not also cut it sideways, which no scrolling mends.
                bool sideways = same.rect.x < same.clip.x - kSlack
                    || same.rect.x + same.rect.w > same.clip.x + same.clip.w + kSlack;
                if (same.inScrollArea && !sideways)
                    reached = true;
                continue;
            }
            offView = false;
            if (reachable(ui, same, visible)) {
                reached = true;
                break;
            }
        }
        if (!reached)
            out.push_back({"", "unreachable", w.label, offView ? "no visible point" : "covered"});
    }
}

// Overlap by more than the slack each way.
bool overlaps(const Rect& a, const Rect& b)
{
    Rect c = intersectRect(a, b);
    return c.w > kSlack && c.h > kSlack;
}

bool contains(const Rect& outer, const Rect& inner)
{
    return inner.x >= outer.x - kSlack && inner.y >= outer.y - kSlack && inner.x + inner.w <= outer.x + outer.w + kSlack
        && inner.y + inner.h <= outer.y + outer.h + kSlack;
}

// Two controls side by side in one layer that lie partly over each other:
// a click on the shared part acts on one of them only. A control inside
// another (a row's buttons) is a design, not a fault.
void findOverlaps(const UiContext& ui, std::vector<Fault>& out)
{
    Rect view{0, 0, ui.viewWidth, ui.viewHeight};
    const std::vector<WidgetRecord>& all = ui.recorder->records;
    for (size_t i = 0; i < all.size(); ++i) {
        const WidgetRecord& a = all[i];
        Rect va = intersectRect(intersectRect(a.rect, a.clip), view);
        if (a.button == mouseNone || empty(va))
            continue;
        for (size_t j = i + 1; j < all.size(); ++j) {
            const WidgetRecord& b = all[j];
            if (b.button != a.button || b.id == a.id || b.layer != a.layer || b.windowId != a.windowId)
                continue;
            Rect vb = intersectRect(intersectRect(b.rect, b.clip), view);
            if (empty(vb) || !overlaps(va, vb) || contains(a.rect, b.rect) || contains(b.rect, a.rect))
                continue;
            out.push_back({"", "overlap", a.label + " / " + b.label, rectText(a.rect) + " " + rectText(b.rect)});
        }
    }
}

// Two texts whose glyph boxes cross: one is written over the other. The
// boxes run from the face's ascent to its descent, so lines set close touch
// by a pixel or two with no glyph over another: only a quarter of a line's
// height counts.
void findTextOverlaps(const std::vector<Ink>& inks, std::vector<Fault>& out)
{
    for (size_t i = 0; i < inks.size(); ++i) {
        const Ink& a = inks[i];
        Rect va = intersectRect(a.ink, a.clip);
        if (a.text.empty() || empty(va))
            continue;
        for (size_t j = i + 1; j < inks.size(); ++j) {
            const Ink& b = inks[j];
            Rect both = intersectRect(va, intersectRect(b.ink, b.clip));
            if (b.text.empty() || both.w <= kSlack || both.h <= 0.25 * std::min(a.ink.h, b.ink.h))
                continue;
            out.push_back({"", "text-overlap", a.text + " / " + b.text, rectText(a.ink) + " " + rectText(b.ink)});
        }
    }
}

void findTextFaults(const std::vector<Ink>& inks, std::vector<Fault>& out)
{
    for (const Ink& t : inks) {
        if (t.text.empty() || empty(t.ink))
            continue;
        Rect seen = intersectRect(t.ink, t.clip);
        if (empty(seen))
            continue;  // wholly clipped: scrolled away or under a fold
        double left = t.ink.x, right = t.ink.x + t.ink.w;
        if (t.box.w > 0 && (left < t.box.x - kSlack || right > t.box.x + t.box.w + kSlack))
            out.push_back({"", "overrun", t.text, "ink " + rectText(t.ink) + " box " + rectText(t.box)});
        else if (left < t.clip.x - kSlack || right > t.clip.x + t.clip.w + kSlack)
            out.push_back({"", "cut", t.text, "ink " + rectText(t.ink) + " clip " + rectText(t.clip)});
    }
}

// The parts of a box that hide what lies under them: the whole of a filled
// one, the four edges of an outline.
std::vector<Rect> boxParts(const Box& b)
{
    const Rect& r = b.rect;
    if (b.line <= 0)
        return {r};
    double l = std::min({b.line, r.w / 2, r.h / 2});
    return {{r.x, r.y, r.w, l}, {r.x, r.y + r.h - l, r.w, l}, {r.x, r.y, l, r.h}, {r.x + r.w - l, r.y, l, r.h}};
}

// Where a part of a box strikes a text: a filled box anywhere on its glyph
// box; an outline's level edge only through the middle half of it, since
// the glyph box runs from the face's ascent to its descent and a frame set
// close under a line touches that room only.
bool strikes(const Rect& part, const Box& b, const Rect& ink)
{
    Rect seen = intersectRect(part, b.clip);
    if (b.line <= 0 || part.w <= part.h)
        return overlaps(seen, ink);
    return overlaps(seen, {ink.x, ink.y + ink.h / 4, ink.w, ink.h / 2});
}

void findBoxesOverTexts(const std::vector<Ink>& inks, const std::vector<Box>& boxes, std::vector<Fault>& out)
{
    for (const Box& b : boxes) {
        std::vector<Rect> parts = boxParts(b);
        for (const Ink& t : inks) {
            // A text its clip cuts is scrolled part way out of its area, and
            // may pass under the area's edge.
            if (t.text.empty() || !contains(t.clip, t.ink) || t.layer != b.layer)
                continue;
            const Rect& seen = t.ink;
            bool filled = b.line <= 0;
            if (filled && (b.order < t.order || contains(b.rect, t.ink) || contains(t.ink, b.rect)))
                continue;
            for (const Rect& part : parts)
                if (strikes(part, b, seen)) {
                    out.push_back({"", "box-over-text", t.text,
                        std::string(filled ? "box " : "outline ") + rectText(b.rect) + " ink " + rectText(t.ink)});
                    break;
                }
        }
    }
}

// A point where the pointer rests on the widget and on no other widget but
// those around it, so that it is the one hovered; none when every visible
// point of it lies under another (named in coveredBy; left empty for a
// widget scrolled out of sight).
std::optional<std::pair<double, double>> restingPoint(
    const UiContext& ui, const std::vector<WidgetRecord>& records, const WidgetRecord& w, std::string& coveredBy)
{
    Rect view{0, 0, ui.viewWidth, ui.viewHeight};
    Rect visible = intersectRect(intersectRect(w.rect, w.clip), view);
    if (empty(visible))
        return std::nullopt;
    auto inside = [](const Rect& a, const Rect& b) {
        return a.x >= b.x && a.y >= b.y && a.x + a.w <= b.x + b.w && a.y + a.h <= b.y + b.h;
    };
    auto alone = [&](double x, double y) {
        if (!hitTestRecorded(ui, w, x, y))
            return false;
        for (const WidgetRecord& o : records) {
            if (o.id == w.id || o.button == mouseNone || !hitTestRecorded(ui, o, x, y))
                continue;
            if (o.layer > w.layer || !inside(visible, intersectRect(o.rect, o.clip))) {
                coveredBy = o.label + " " + rectText(o.rect) + " over " + rectText(w.rect);
                return false;
            }
        }
        return true;
    };
    double cx = visible.x + visible.w / 2, cy = visible.y + visible.h / 2;
    if (alone(cx, cy))
        return std::pair{cx, cy};
    std::vector<std::pair<double, double>> xs, ys;
    for (const WidgetRecord& o : records) {
        xs.push_back({o.rect.x, o.rect.x + o.rect.w});
        ys.push_back({o.rect.y, o.rect.y + o.rect.h});
    }
    for (double y : cuts(ys, visible.y, visible.y + visible.h))
        for (double x : cuts(xs, visible.x, visible.x + visible.w))
            if (alone(x, y))
                return std::pair{x, y};
    return std::nullopt;
}

void movePointer(testing::PageHarness& h, double x, double y)
{
    WindowEvent move;
    move.kind = weMouseMove;
    move.x = x;
    move.y = y;
    h.app.feed(move);
}

// The widgets of a frame where every widget takes itself for hovered: those
// shown only while hovered (a row's buttons) and the tips asked for are
// among them.
std::vector<WidgetRecord> recordsAllHovered(testing::PageHarness& h)
{
    UiContext& ui = *h->ui;
    ui.hoverEverything = true;
    h.frame();
    ui.hoverEverything = false;
    return ui.recorder->records;
}

size_t tipsRestedOn = 0, tipsOutOfSight = 0;

// Every widget that asks for a tooltip (listed in a frame where every widget
// takes itself for hovered), rested on where it is the one hovered: the tip
// drawn once the delay has passed must be its own.
void findTipFaults(testing::PageHarness& h, std::vector<Fault>& out)
{
    UiContext& ui = *h->ui;
    std::vector<WidgetRecord> records = recordsAllHovered(h);
    std::vector<std::pair<WidgetRecord, std::pair<double, double>>> tipped;
    std::set<int64_t> done;
    for (const WidgetRecord& w : records) {
        if (w.tip.empty() || !done.insert(w.id).second)
            continue;
        std::string coveredBy;
        if (auto at = restingPoint(ui, records, w, coveredBy))
            tipped.push_back({w, *at});
        else if (coveredBy.empty())
            ++tipsOutOfSight;  // scrolled out of its area
        else
            out.push_back({"", "tip-unreachable", w.label, "under " + coveredBy});
    }
    // Frames long enough for the tip's delay after the hover begins.
    constexpr double kStepS = 0.2;
    constexpr int kSteps = 4;
    for (const auto& [w, at] : tipped) {
        movePointer(h, at.first, at.second);
        for (int i = 0; i < kSteps; ++i)
            h.app.frame(kStepS);
        const WidgetRecord* now = nullptr;
        for (const WidgetRecord& r : ui.recorder->records)
            if (r.id == w.id)
                now = &r;
        // One asks for its tip only while hovered: the frame where all were
        // names it.
        std::string want = now && !now->tip.empty() ? now->tip : w.tip;
        if (ui.tooltipShown != want)
            out.push_back({"", "tip", w.label,
                "at " + std::to_string(int(at.first)) + "," + std::to_string(int(at.second)) + " drew \""
                    + ui.tooltipShown + "\" for \"" + want + "\""});
    }
    movePointer(h, -1, -1);
    h.frame();
    tipsRestedOn += tipped.size();
}

// What would have the shell draw the next frame sooner than the idle redraw
// with no input, as the loop reads it after a frame: its pacing, and the
// frame's wish to be drawn again, which the loop turns into a redraw. Empty
// when nothing does.
std::string restlessness(testing::PageHarness& h)
{
    const UiContext& ui = *h->ui;
    PacingInput in = pacingInput(*h, 0, false, 0, 0);
    in.redrawRequested = in.redrawRequested || ui.layoutChanged;
    if (nextFrameDueNs(in) >= kIdleFrameNs)
        return {};
    std::string why;
    for (auto [on, what] : {std::pair{ui.layoutChanged, "drawn again"}, {h->redrawRequested, "shell redraw"},
             {ui.redrawRequested || h->window->redrawCounter > 0, "toolkit redraw"}, {in.widgetHeld, "held"},
             {in.dragInProgress, "drag"}, {in.syncing, "sync"}, {in.toastsShown, "toast"}})
        if (on)
            why += std::string(why.empty() ? "" : ", ") + what;
    return why + "; hovered \"" + recordedLabel(*ui.recorder, ui.hotId) + "\"";
}

// A frame of the idle redraw with no input, after the loop's own resets;
// what asked for the next one sooner (restlessness).
std::string idleFrame(testing::PageHarness& h)
{
    h->redrawRequested = false;
    h->window->redrawCounter = 0;
    h.app.frame(double(kIdleFrameNs) * 1e-9);
    return restlessness(h);
}

// Frames after a move or a focus until the shell rests: the first frame that
// asks for no other, and the idle redraws after it, one past a tip's delay.
// What asked, when it never rested.
std::string settle(testing::PageHarness& h)
{
    // The focus ring's frames after a focus, and a step of a hover.
    constexpr int kMostFrames = 12;
    std::string why;
    for (int i = 0; i < kMostFrames; ++i)
        if ((why = idleFrame(h)).empty())
            break;
    for (double rested = 0; why.empty() && rested <= kTooltipDelay; rested += double(kIdleFrameNs) * 1e-9)
        why = idleFrame(h);
    return why;
}

size_t widgetsRestedOn = 0, fieldsFocused = 0;

// Rests the pointer on each widget that takes the pointer, where it is the
// one hovered (a text field once more while it holds the keyboard): once
// settled, the shell must ask for no frame sooner than the idle redraw.
void findRestlessWidgets(testing::PageHarness& h, std::vector<Fault>& out)
{
    UiContext& ui = *h->ui;
    std::vector<WidgetRecord> records = recordsAllHovered(h);
    std::set<int64_t> done;
    std::vector<int64_t> fields;
    auto restOn = [&](const WidgetRecord& w, const std::vector<WidgetRecord>& drawn, const std::string& what) {
        std::string coveredBy;
        std::optional<std::pair<double, double>> at = restingPoint(ui, drawn, w, coveredBy);
        if (!at)
            return;  // unreachable or out of sight: the size sweep's to judge
        movePointer(h, at->first, at->second);
        if (std::string why = settle(h); !why.empty())
            out.push_back({"", "restless", what,
                "at " + std::to_string(int(at->first)) + "," + std::to_string(int(at->second)) + ": " + why});
        ++widgetsRestedOn;
    };
    for (const WidgetRecord& w : records) {
        if ((w.button == mouseNone && !w.focusable) || !done.insert(w.id).second)
            continue;
        restOn(w, records, w.label);
        if (w.focusable)
            fields.push_back(w.id);
    }
    for (int64_t id : fields) {
        movePointer(h, -1, -1);
        setFocus(ui, id);
        settle(h);
        // Focusing may have scrolled it into view.
        std::vector<WidgetRecord> drawn = ui.recorder->records;
        for (const WidgetRecord& w : drawn)
            if (w.id == id && ui.focusId == id) {
                restOn(w, drawn, w.label + " (focused)");
                ++fieldsFocused;
                break;
            }
        setFocus(ui, 0);
        h.frame();
    }
    movePointer(h, -1, -1);
    h.frame();
}

// The dialogs, each opened over the month: the ones a start-up switch names,
// and those opened on an occurrence of the sample budget.
std::vector<testing::PageView> dialogViews(const testing::SampleBudget& sample)
{
    std::vector<testing::PageView> views;
    auto over = [](std::function<void(AppState&)> open) {
        return [open](testing::PageHarness& h) {
            // The dialog before closes as Escape closes it, the top one
            // first.
            for (int i = 0; i < 8 && editWindowOpen(*h); ++i) {
                h.key(keyEscape);
                h.frame();
            }
            for (const testing::PageView& v : testing::everyPageView())
                if (v.name == "month")
                    v.show(h);
            open(*h);
        };
    };
    for (const char* name : {"txform", "txform-repeat", "transfer", "categories", "accounts", "balance"})
        views.push_back({std::string("dialog-") + name,
            over([name = std::string(name)](AppState& s) { pageTable().openDialogByName(s, name); })});
    const OccurrenceRef lunch{sample.lunch, 0, testing::kPinnedToday, true};
    views.push_back({"dialog-adjust", over([lunch](AppState& s) { openAdjustAmount(s, lunch); })});
    views.push_back({"dialog-move", over([lunch](AppState& s) { openMoveTransaction(s, lunch); })});
    views.push_back({"dialog-delete-recurring", over([lunch](AppState& s) { openDeleteRecurring(s, lunch); })});
    return views;
}

std::string scaleText(double s)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "%gx", s);
    return buf;
}

// "320-400,480" from sorted widths in steps of step.
std::string ranges(const std::vector<int32_t>& widths, int32_t step)
{
    std::string out;
    for (size_t i = 0; i < widths.size();) {
        size_t j = i;
        while (j + 1 < widths.size() && widths[j + 1] == widths[j] + step)
            ++j;
        if (!out.empty())
            out += ',';
        out += std::to_string(widths[i]);
        if (j > i)
            out += "-" + std::to_string(widths[j]);
        i = j + 1;
    }
    return out;
}

}  // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> viewNames, exceptNames;
    std::vector<double> scales{1, 1.5, 2};
    int32_t first = 320, last = 1440, step = 40;
    std::vector<int32_t> heights{820, 600, 400};
    bool every = false;
    bool tips = false, rest = false;
    bool widthsGiven = false, scalesGiven = false, heightsGiven = false;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        std::string next = i + 1 < argc ? argv[i + 1] : "";
        if (a == "--views") {
            viewNames = splitList(next);
            ++i;
        } else if (a == "--except") {
            exceptNames = splitList(next);
            ++i;
        } else if (a == "--scales") {
            scalesGiven = true;
            scales.clear();
            for (const std::string& s : splitList(next))
                scales.push_back(std::stod(s));
            ++i;
        } else if (a == "--widths") {
            widthsGiven = true;
            if (std::sscanf(next.c_str(), "%d:%d:%d", &first, &last, &step) != 3 || step <= 0) {
                std::cerr << "--widths FIRST:LAST:STEP\n";
                return 2;
            }
            ++i;
        } else if (a == "--heights") {
            heightsGiven = true;
            heights.clear();
            for (const std::string& s : splitList(next))
                heights.push_back(std::stoi(s));
            ++i;
        } else if (a == "--every") {
            every = true;
        } else if (a == "--tips") {
            tips = true;
        } else if (a == "--rest") {
            rest = true;
        } else {
            std::cerr << "unknown argument " << a << "\n";
            return 2;
        }
    }
    if (tips && rest) {
        std::cerr << "--tips or --rest\n";
        return 2;
    }
    const bool resting = tips || rest;
    if (resting && !scalesGiven)
        scales = {1};
    if (resting && !heightsGiven)
        heights = {820};

    if (heights.empty()) {
        std::cerr << "--heights PX,...\n";
        return 2;
    }
    std::sort(heights.rbegin(), heights.rend());
    std::vector<int32_t> widths;
    for (int32_t width = first; width <= last; width += step)
        widths.push_back(width);
    if (resting && !widthsGiven) {
        // A phone's width and a desktop's.
        widths = {390, 1280};
    }
    if (widths.empty()) {
        std::cerr << "--widths FIRST:LAST:STEP\n";
        return 2;
    }

    testing::PageHarness h(widths.back(), heights.front(), {}, testing::PageHarness::drawingEntries);
    const testing::SampleBudget sample = testing::addSampleBudget(*h);
    std::vector<testing::PageView> all = testing::everyPageView();
    std::set<std::string> dialogs;
    if (rest)
        for (testing::PageView& v : dialogViews(sample)) {
            dialogs.insert(v.name);
            all.push_back(std::move(v));
        }
    auto named = [](const std::vector<std::string>& names, const std::string& name) {
        return std::find(names.begin(), names.end(), name) != names.end();
    };
    for (const std::vector<std::string>* names : {&viewNames, &exceptNames})
        for (const std::string& name : *names)
            if (std::none_of(all.begin(), all.end(), [&](const testing::PageView& v) { return v.name == name; })) {
                std::cerr << "unknown view " << name << "\n";
                return 2;
            }
    std::vector<testing::PageView> views;
    for (const testing::PageView& v : all)
        if ((viewNames.empty() || named(viewNames, v.name)) && !named(exceptNames, v.name))
            views.push_back(v);
    if (views.empty()) {
        std::cerr << "no view left\n";
        return 2;
    }
    std::vector<Ink> inks;
    std::vector<Box> boxes;
    size_t order = 0;
    setTextInkLog([&](std::string_view text, const Rect& box, const Rect& ink, const Rect& clip) {
        inks.push_back({std::string(text), box, ink, clip, currentLayer(*h->renderer), order++});
    });
    setBoxInkLog([&](const Rect& rect, const Rect& clip, double line) {
        boxes.push_back({rect, clip, line, currentLayer(*h->renderer), order++});
    });

    // Each fault with the widths it was seen at, per scale and height.
    std::map<Fault, std::map<std::pair<double, int32_t>, std::vector<int32_t>>> seen;
    int64_t frames = 0;
    for (const testing::PageView& v : views) {
        for (double scale : scales) {
            h.app.fake->scale = scale;
            h.app.window->scale = scale;
            if (!testing::visitPageView(h, v)) {
                std::cerr << "the statement did not reach the review\n";
                return 2;
            }
            if (dialogs.count(v.name) && !editWindowOpen(*h)) {
                std::cerr << v.name << " opened no dialog\n";
                return 2;
            }
            for (int32_t height : heights)
                for (int32_t width : widths) {
                    if (height != heights.front() && height < kLeastHeightDp * scale - kSlack)
                        break;
                    h.resize(width, height);
                    // The first frame lays out the new size; the hit test of a
                    // press reads what the frame before drew, so a second
                    // frame is the one a click would meet.
                    h.frame();
                    inks.clear();
                    h.frame();
                    std::vector<Fault> found;
                    if (tips) {
                        findTipFaults(h, found);
                    } else if (rest) {
                        findRestlessWidgets(h, found);
                    } else {
                        findUnreachable(*h->ui, found);
                        findTextFaults(inks, found);
                        findOverlaps(*h->ui, found);
                        findTextOverlaps(inks, found);
                        // A third frame with every hover box drawn; its tooltips
                        // and the like are not looked at.
                        h->ui->hoverEverything = true;
                        inks.clear();
                        boxes.clear();
                        h.frame();
                        h->ui->hoverEverything = false;
                        findBoxesOverTexts(inks, boxes, found);
                    }
                    frames += 3;
                    std::sort(found.begin(), found.end());
                    found.erase(std::unique(found.begin(), found.end(),
                                    [](const Fault& a, const Fault& b) { return !(a < b) && !(b < a); }),
                        found.end());
                    for (Fault& f : found) {
                        f.view = v.name;
                        if (every)
                            std::cout << v.name << ' ' << scaleText(scale) << ' ' << width << 'x' << height << ' '
                                      << f.kind << ' ' << f.what << "  " << f.detail << '\n';
                        seen[f][{scale, height}].push_back(width);
                    }
                }
        }
    }
    setTextInkLog({});
    setBoxInkLog({});

    for (const auto& [f, byScale] : seen) {
        std::cout << f.view << ' ' << f.kind << " \"" << f.what << "\" (" << f.detail << ") at";
        for (const auto& [at, widths] : byScale)
            std::cout << ' ' << scaleText(at.first) << " h" << at.second << ':' << ranges(widths, step);
        std::cout << '\n';
    }
    std::cerr << frames << " frames, " << seen.size() << " faults";
    if (tips)
        std::cerr << ", " << tipsRestedOn << " tips rested on, " << tipsOutOfSight << " out of sight";
    if (rest)
        std::cerr << ", " << widgetsRestedOn << " widgets rested on, " << fieldsFocused << " of them focused fields";
    std::cerr << "\n";
    return seen.empty() ? 0 : 1;
}
