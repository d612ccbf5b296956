/*
 * Draws a select field (an optional colour dot, the current label cut to fit, a chevron) and, once
 * clicked, a popover list of the options, with an optional "none" entry first and an optional
 * action link under a divider. It also builds option lists for categories and accounts from the
 * store's pick lists. selectField runs every frame: it returns the unchanged selection unless an
 * entry (index, or -1 for "none") or the action was chosen this frame, and closes the popup on any
 * such choice. Every widget id comes from the field's name with a per-part prefix.
 */
#include "app/select_field.h"

#include "app/app_text.h"
#include "app/theme_apply.h"

#include "app/dropdown_sizes.h"
#include "app/icon_picker.h"
#include "app/icon_textures.h"
#include "app/popover.h"
#include "app/styled_buttons.h"
#include "model/builtins.h"
#include "model/pick_lists.h"
#include "model/store.h"
#include "platform/render/primitives.h"
#include "ui/hit_test.h"
#include "ui/layout.h"
#include "ui/scroll_area.h"
#include "ui/text_edit.h"
#include "ui/widget_id.h"

#include <algorithm>

namespace qm {

namespace {

// Sizes in dp. The closed field: an optional colour dot, then the label.
constexpr double kLabelLeftDp = 10;
constexpr double kDotDp = 5;       // a colour dot's radius, in the field and in the list
constexpr double kDotStepDp = 16;  // the dot and the gap after it
// The open list: entries a fixed height, eight in sight before it scrolls,
// at least as wide as the field and never narrower than kLeastListDp.
constexpr double kEntryDp = 34;
constexpr size_t kEntriesInSight = 8;
constexpr double kLeastListDp = 240;
constexpr double kEntryCutDp = 4;      // entries end short of the scroll area's right edge
constexpr double kEntryDotLeftDp = 6;  // a dot's centre from the leading box's left
constexpr double kWheelStepDp = 40;
// The action link under the list, on a divider.
constexpr double kActionFootDp = 38;
constexpr double kActionTopDp = 34;  // the link's top over the panel's bottom
constexpr double kActionDp = 28;

// Joins a prefix and the field's name into a widget id; each part of one field uses its own prefix
// ("picker", "pick", "pn", "pi", "pm"), so its ids stay apart from each other.
std::string named(std::string_view prefix, std::string_view name)
{
    std::string s(prefix);
    s += name;
    return s;
}

}  // namespace

// Keeps the pick lists' order and makes the category id the value; hidden categories are left out
// except the one whose name equals keepHidden, and an empty keepHidden keeps none of them.
std::vector<SelectOption> categorySelectOptions(const LocalStore& store, std::string_view keepHidden, Color fallback)
{
    PickListsPtr lists = storePickLists(store);
    std::vector<SelectOption> out;
    out.reserve(lists->categories.size());
    for (const CategoryPick& pick : lists->categories) {
        const Category& c = *pick.category;
        if (c.hidden && (keepHidden.empty() || c.name != keepHidden))
            continue;
        SelectOption o;
        o.label = c.name;
        o.color = parseHexColor(pick.color, fallback);
        o.icon = pick.icon;
        o.iconId = c.icon_id;
        o.value = c.id;
        out.push_back(std::move(o));
    }
    return out;
}

std::vector<SelectOption> accountSelectOptions(const LocalStore& store, bool withType)
{
    PickListsPtr lists = storePickLists(store);
    std::vector<SelectOption> out;
    out.reserve(lists->accounts.size());
    for (const Account* a : lists->accounts) {
        SelectOption o;
        o.label = a->name;
        // Only an ASCII lower-case first letter is raised, so "checking" shows as "Checking" while
        // an empty or non-ASCII type stays as it is.
        if (withType) {
            o.detail = a->account_type;
            if (!o.detail.empty() && o.detail[0] >= 'a' && o.detail[0] <= 'z')
                o.detail[0] = char(o.detail[0] - 'a' + 'A');
        }
        o.value = a->id;
        out.push_back(std::move(o));
    }
    return out;
}

SelectResult selectField(AppState& state, std::string_view name, std::string_view currentLabel,
    const std::vector<SelectOption>& options, int32_t selected, const Rect& rect, const SelectFieldOptions& field)
{
    UiContext& ui = *state.ui;
    Renderer& r = *ui.renderer;
    const Theme& t = ui.theme;
    // A frame with no choice returns {false, selected, false}, so callers can apply the result
    // unconditionally.
    SelectResult result{false, selected, false};
    int64_t id = widgetId(ui, named("picker", name));
    InteractResult res = interactIfEnabled(ui, id, rect, !field.disabled);
    // Read before the click is handled, so a click toggles: it closes a field that was open and
    // opens one that was shut.
    bool open = isPopupOpen(ui, id);
    drawFieldFrame(ui, rect, {.hovered = res.hovered, .focused = open, .disabled = field.disabled});
    double x = rect.x + dp(state, kLabelLeftDp), cy = rect.y + rect.h / 2;
    if (field.dot.a > 0) {
        fillCircle(r, x + dp(state, kDotDp), cy, dp(state, kDotDp), field.dot);
        x += dp(state, kDotStepDp);
    }
    double size = bodyTextSize(state);
    double room = rect.x + rect.w - x - dp(state, kDropdownLabelEndDp);
    drawText(state, elideText(state, currentLabel, room, size, TextFace::regular), {x, rect.y, room, rect.h},
        {.size = size, .color = field.disabled ? t.base[slotTextTertiary] : t.base[slotText]});
    double chevron = dp(state, kDropdownChevronDp);
    drawAppIcon(r, "chevron_down",
        {rect.x + rect.w - dp(state, kDropdownChevronEndDp) - chevron, cy - chevron / 2, chevron, chevron},
        t.base[slotTextTertiary]);
    if (res.clicked && !field.disabled) {
        if (open)
            closePopup(ui);
        else
            openPopup(ui, id, rect);
    }
    // Asked again after the toggle, so the list is drawn in the same frame as the click that opens
    // it; a disabled field never draws it.
    if (field.disabled || !isPopupOpen(ui, id))
        return result;

    double e = dp(state, kEntryDp), foot = field.actionLabel.empty() ? 0 : dp(state, kActionFootDp);
    double pad = dp(state, kPopoverPadDp);
    bool hasNone = !field.noneLabel.empty();
    size_t n = options.size() + (hasNone ? 1 : 0);
    // At most eight entries set the height: 12 options plus "none" make 13, giving 8 × 34 = 272dp,
    // plus the padding on both sides and 38dp more when there is an action link.
    double height = double(std::min(n, kEntriesInSight)) * e + dp(state, 2 * kPopoverPadDp) + foot;
    Rect panel = placePopover(state, rect, std::max(dp(state, kLeastListDp), rect.w), height);
    int32_t previous = beginPopover(state, panel);

    std::string area = named("pick", name);
    beginScrollArea(ui, area, {panel.x + pad, panel.y + pad, panel.w - 2 * pad, panel.h - 2 * pad - foot});
    const LayoutFrame& content = currentLayout(ui);
    double y = content.cursorY, w = content.w - dp(state, kEntryCutDp);
    // The "none" entry reports index -1 and shows as selected whenever selected is negative.
    if (hasNone) {
        if (menuItem(state, named("pn", name), field.noneLabel, {content.x, y, w, e}, {.selected = selected < 0})) {
            result = {true, -1, false};
            closePopup(ui);
        }
        y += e;
    }
    std::string entryPrefix = named("pi", name);
    // y moves down one entry per option whether drawn or clicked; entry ids are the prefix plus
    // the option's index, so they follow position, not value.
    for (size_t i = 0; i < options.size(); ++i, y += e) {
        const SelectOption& o = options[i];
        LeadingDrawing leading;
        // An icon wins over a colour: an option with both shows only the badge, and one with
        // neither has no leading drawing.
        if (!o.icon.empty()) {
            leading = [&state, &o](const Rect& box) {
                double side = box.w;  // the badge fills the leading box across
                iconBadge(state, o.iconId, o.icon, o.color, {box.x, box.y + (box.h - side) / 2, side, side});
            };
        } else if (o.color.a > 0) {
            leading = [&state, &o](const Rect& box) {
                fillCircle(*state.ui->renderer, box.x + dp(state, kEntryDotLeftDp), box.y + box.h / 2,
                    dp(state, kDotDp), o.color);
            };
        }
        if (menuItem(state, entryPrefix + std::to_string(i), o.label, {content.x, y, w, e},
                {.selected = int32_t(i) == selected, .detail = o.detail, .leading = leading})) {
            result = {true, int32_t(i), false};
            closePopup(ui);
        }
    }
    // Extends the layout down to the last entry so the scroll area learns the content's full
    // height.
    extendLayout(ui, y);
    endScrollArea(ui, area);
    // Scroll areas leave the wheel alone while a popup is open, and this list
    // is the popup: it takes the wheel itself, as the toolkit's combo box does.
    std::shared_ptr<ScrollState> scroll = scrollState(ui, widgetId(ui, "scroll" + area));
    // For 13 entries, content of 13 × 34 = 442dp in a 272dp view overflows by 170dp; the wheel's
    // delta is subtracted and the offset held between 0 and the overflow, and a list that fits
    // never scrolls.
    double overflow = scroll->contentHeight - scroll->rect.h;
    if (overflow > 0) {
        double d = wheelScroll(ui, id, scroll->rect, dp(state, kWheelStepDp), dp(ui, t.metrics[metricScrollbarWidth]));
        scroll->offset = std::clamp(scroll->offset - d, 0.0, overflow);
    }

    if (!field.actionLabel.empty()) {
        double bottom = panel.y + panel.h;
        drawDivider(state, panel.x + pad, panel.x + panel.w - pad, bottom - foot, t.base[slotShadeStrong]);
        if (button(state, named("pm", name), field.actionLabel,
                {panel.x + pad, bottom - dp(state, kActionTopDp), panel.w - 2 * pad, dp(state, kActionDp)},
                {.style = buttonLink})) {
            // The action keeps the current selection and sets only the third flag, so the caller
            // can tell it from a choice.
            result = {true, selected, true};
            closePopup(ui);
        }
    }
    // Hands back what beginPopover returned, so the two calls must stay paired on every path that
    // began the popover.
    endPopover(state, previous);
    return result;
}

}  // namespace qm
