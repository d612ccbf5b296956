#include "app/widget_list.h"

#include "app/app_text_internal.h"
#include "core/files.h"
#include "platform/render/box_ink_internal.h"
#include "ui/widget_state.h"

#include <utility>
#include <vector>

namespace qm {

namespace {

Json rectJson(const Rect& r) { return Json::array({r.x, r.y, r.w, r.h}); }

Json widgetJson(const std::string& id, const Rect& rect, const Rect* clip, int32_t layer, bool window)
{
    Json widget = Json::object();
    addMember(widget, "id", id);
    addMember(widget, "rect", rectJson(rect));
    if (clip)
        addMember(widget, "clip", rectJson(*clip));
    addMember(widget, "layer", layer);
    addMember(widget, "window", window);
    return widget;
}

struct DrawnBox {
    Rect rect;
    double line = 0;
};

struct DrawnTexts {
    bool on = false;
    std::vector<std::pair<std::string, Rect>> texts;
    std::vector<DrawnBox> boxes;
};

DrawnTexts& drawnTexts()
{
    static DrawnTexts drawn;
    return drawn;
}

}  // namespace

Json widgetListJson(const UiContext& ui, int32_t framesOnPage)
{
    Json widgets = Json::array();
    if (ui.recorder) {
        for (const WidgetRecord& w : ui.recorder->records)
            appendItem(widgets, widgetJson(w.label, w.rect, &w.clip, w.layer, false));
        for (const WindowRect& w : ui.windowRects)
            appendItem(widgets, widgetJson(recordedLabel(*ui.recorder, w.windowId), w.rect, nullptr, w.layer, true));
    }
    Json list = Json::object();
    addMember(list, "framesOnPage", framesOnPage);
    addMember(list, "widgets", std::move(widgets));
    // The tooltip the frame drew, so a test can rest on a widget and read it.
    if (!ui.tooltipShown.empty())
        setMember(list, "tooltip", ui.tooltipShown);
    // A test types only once the field it means holds the keyboard (keys
    // sent before that land elsewhere or nowhere), and reads back how much
    // arrived: the length alone, as the field may hold a password.
    if (ui.recorder && ui.focusId != 0) {
        setMember(list, "focused", recordedLabel(*ui.recorder, ui.focusId));
        auto it = ui.states.find(ui.focusId);
        const TextEditState* edit =
            it != ui.states.end() && it->second ? std::get_if<TextEditState>(&it->second->data) : nullptr;
        if (edit && edit->editing)
            setMember(list, "focusedTextBytes", edit->buffer.size());
    }
    return list;
}

void writeWidgetList(const std::string& path, const UiContext& ui, int32_t framesOnPage)
{
    try {
        Json list = widgetListJson(ui, framesOnPage);
        DrawnTexts& drawn = drawnTexts();
        if (drawn.on) {
            Json texts = Json::array();
            for (const auto& [text, rect] : drawn.texts) {
                Json entry = Json::object();
                addMember(entry, "text", text);
                addMember(entry, "rect", rectJson(rect));
                appendItem(texts, entry);
            }
            drawn.texts.clear();
            setMember(list, "texts", std::move(texts));
            Json boxes = Json::array();
            for (const DrawnBox& b : drawn.boxes) {
                Json entry = Json::object();
                addMember(entry, "rect", rectJson(b.rect));
                addMember(entry, "line", b.line);
                appendItem(boxes, entry);
            }
            drawn.boxes.clear();
            setMember(list, "boxes", std::move(boxes));
        }
        // Rewritten after every frame: waiting for the disk each time would
        // add to the very frames the tests time.
        AtomicWriteOptions options;
        options.durable = false;
        writeFileAtomic(path, dumpJson(list), options);
    } catch (const std::exception&) {
        // Automation only: a list that cannot be written changes nothing.
    }
}

void listDrawnTexts()
{
    drawnTexts().on = true;
    setTextDrawLog([](std::string_view text, const Rect& rect, double, Color) {
        drawnTexts().texts.emplace_back(std::string(text), rect);
    });
    setBoxInkLog([](const Rect& rect, const Rect& clip, double line) {
        // A box wholly clipped away is not seen.
        Rect seen = intersectRect(rect, clip);
        if (seen.w > 0 && seen.h > 0)
            drawnTexts().boxes.push_back({rect, line});
    });
}

void dropDrawnTexts()
{
    DrawnTexts& drawn = drawnTexts();
    std::vector<std::pair<std::string, Rect>>().swap(drawn.texts);
    std::vector<DrawnBox>().swap(drawn.boxes);
}

}  // namespace qm
