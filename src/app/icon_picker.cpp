/*
 * Draws a category's icon field and its dropdown grid of the budget's custom icons, along with the
 * shared helpers that draw an icon reference as a stored picture or a named app icon. iconPicker
 * draws the closed field: a badge or a none sign, the icon's name, and a chevron. A click toggles
 * a popup. While the popup is open, it lays out a grid whose first cell is the none choice (id 0),
 * followed by each store icon in order. Clicking a cell writes its id into iconId and closes the
 * popup, and the function returns true only when the id actually changed.
 */
#include "app/icon_picker.h"

#include "app/app_text.h"
#include "app/theme_apply.h"

#include "app/dropdown_sizes.h"
#include "app/icon_textures.h"
#include "app/picture_cache.h"
#include "app/popover.h"
#include "platform/render/primitives.h"
#include "ui/hit_test.h"
#include "ui/spacing.h"
#include "ui/text_edit.h"
#include "ui/tooltip.h"
#include "ui/widget_id.h"

#include <algorithm>
#include <cmath>

namespace qm {

namespace {

// The url prefix that marks a built-in icon; builtinIconName strips it to get the icon's name.
constexpr std::string_view kBuiltinPrefix = "builtin:";

// Sizes in dp. The closed field: the chosen icon's badge, or a none sign on
// a plain square, then the icon's name.
constexpr double kBadgeDp = 22;
constexpr double kBadgeLeftDp = 6;
constexpr double kPlainRadiusDp = 7;
constexpr double kPlainSignInsetDp = 4;
// The open grid: square cells six to a row, the first the none choice; a
// picked or hovered cell has a rounded fill a little inside it.
constexpr size_t kCellsARow = 6;
constexpr double kCellDp = 44;
constexpr double kCellRadiusDp = 8;
constexpr double kCellFillInsetDp = 3;
constexpr double kCellSignInsetDp = 13;
constexpr double kCellIconInsetDp = 12;

std::string named(std::string_view prefix, std::string_view name)
{
    std::string s(prefix);
    s += name;
    return s;
}

// Gives null without a store or when findIcon finds no icon with that id; otherwise a pointer into
// the budget's icon vector.
const CustomIcon* iconById(const AppState& state, int64_t id)
{
    if (!state.store)
        return nullptr;
    std::optional<size_t> at = findIcon(*state.store->budget, id);
    return at ? &state.store->budget->icons[*at] : nullptr;
}

std::string_view categoryName(const AppState& state, int64_t categoryId)
{
    if (state.store)
        for (const Category& c : state.store->budget->categories)
            if (c.id == categoryId)
                return c.name;
    return {};
}

// Shrinks each side by d, so width and height lose 2d each.
Rect inset(const Rect& r, double d) { return {r.x + d, r.y + d, r.w - 2 * d, r.h - 2 * d}; }

}  // namespace

// A url such as "builtin:home" gives "home"; any url without the prefix gives "tune".
std::string builtinIconName(const CustomIcon& icon)
{
    if (icon.url.rfind(kBuiltinPrefix, 0) == 0)
        return icon.url.substr(kBuiltinPrefix.size());
    return "tune";
}

// Falls back to the named app icon when there is no icon, no picture cache, a url that is not a
// custom reference, or an empty texture.
void drawIconRef(AppState& state, int64_t iconId, std::string_view fallbackIcon, const Rect& rect, Color tint)
{
    Renderer& r = *state.ui->renderer;
    const CustomIcon* icon = iconById(state, iconId);
    if (icon && state.pictures && isCustomIconRef(icon->url)) {
        PictureTexture pic = customIconTexture(*state.pictures, icon->url);
        if (pic.texture && pic.width > 0 && pic.height > 0) {
            // Scales by the smaller ratio so the picture fits whole and is centred: a 100x50
            // picture in a 20x20 rect gets k=0.2 and is drawn 20x10, 5 below the top.
            double k = std::min(rect.w / pic.width, rect.h / pic.height);
            double w = pic.width * k, h = pic.height * k;
            drawTextureRect(
                r, *pic.texture, {rect.x + (rect.w - w) / 2, rect.y + (rect.h - h) / 2, w, h}, tint, 0, 0, 1, 1);
            return;
        }
    }
    drawAppIcon(r, fallbackIcon, rect, tint);
}

void iconBadge(AppState& state, int64_t iconId, std::string_view iconName, Color color, const Rect& rect)
{
    UiContext& ui = *state.ui;
    double d = std::min(rect.w, rect.h);
    Rect square{rect.x + (rect.w - d) / 2, rect.y + (rect.h - d) / 2, d, d};
    fillRoundRect(*ui.renderer, square, 0.32 * d, withOverlayAlpha(ui.theme, color));
    // The icon takes 62% of the badge side, rounded: a 22-unit badge gives 13.64, drawn at 14.
    double inner = std::round(0.62 * d);
    drawIconRef(state, iconId, iconName, {square.x + (d - inner) / 2, square.y + (d - inner) / 2, inner, inner}, color);
}

bool iconPicker(AppState& state, std::string_view name, int64_t& iconId, int64_t categoryId, const Rect& rect)
{
    UiContext& ui = *state.ui;
    Renderer& r = *ui.renderer;
    const Theme& t = ui.theme;
    // The id is keyed by the picker's name, so each picker has its own popup and hover state.
    int64_t id = widgetId(ui, named("iconpick", name));
    InteractResult res = interact(ui, id, rect, mouseLeft);
    // Read before the click is handled, so a click on an open field closes it rather than
    // reopening it.
    bool open = isPopupOpen(ui, id);
    drawFieldFrame(ui, rect, {.hovered = res.hovered, .focused = open});
    Color c = categoryColor(state, categoryName(state, categoryId));
    double badge = dp(state, kBadgeDp);
    Rect square{rect.x + dp(state, kBadgeLeftDp), rect.y + (rect.h - badge) / 2, badge, badge};
    std::string label;
    if (const CustomIcon* icon = iconById(state, iconId)) {
        iconBadge(state, icon->id, builtinIconName(*icon), c, square);
        label = icon->name;
    } else {
        fillRoundRect(r, square, dp(state, kPlainRadiusDp), t.base[slotBackgroundDeep]);
        drawNoneSign(r, inset(square, dp(state, kPlainSignInsetDp)), t.base[slotTextTertiary]);
        label = "Category default";
    }
    double x = square.x + square.w + dp(state, kSpaceBase), size = bodyTextSize(state);
    // The label's room ends where the chevron's space begins, and elideText shortens it to fit.
    double room = rect.x + rect.w - dp(state, kDropdownLabelEndDp) - x;
    drawText(state, elideText(state, label, room, size, TextFace::regular), {x, rect.y, room, rect.h},
        {.size = size, .color = t.base[slotText]});
    double chevron = dp(state, kDropdownChevronDp);
    drawAppIcon(r, "chevron_down",
        {rect.x + rect.w - dp(state, kDropdownChevronEndDp) - chevron, rect.y + (rect.h - chevron) / 2, chevron,
            chevron},
        t.base[slotTextTertiary]);
    if (res.clicked) {
        if (open)
            closePopup(ui);
        else
            openPopup(ui, id, rect);
    }
    // Checked again after the click, so the grid appears in the same frame the popup opens.
    if (!isPopupOpen(ui, id))
        return false;

    static const std::vector<CustomIcon> kNoIcons;
    const std::vector<CustomIcon>& icons = state.store ? state.store->budget->icons : kNoIcons;
    double s = dp(state, kCellDp), pad = dp(state, kPopoverPadDp);
    size_t n = icons.size();
    Rect panel = placePopover(
        state, rect, double(kCellsARow) * s + 2 * pad, double((n + kCellsARow) / kCellsARow) * s + 2 * pad);
    int32_t previous = beginPopover(state, panel);
    // Cell k sits in column k%6 and row k/6; for example, k=7 lands in column 1, row 1.
    auto cellAt = [&](size_t k) {
        return Rect{panel.x + pad + double(k % kCellsARow) * s, panel.y + pad + double(k / kCellsARow) * s, s, s};
    };
    bool changed = false;
    double radius = dp(state, kCellRadiusDp);
    double fillInset = dp(state, kCellFillInsetDp);

    Rect none = cellAt(0);
    // The none cell's id uses the same "ic" prefix as the indexed cells, with a "none" suffix.
    InteractResult noneRes = interact(ui, widgetId(ui, named("ic", name) + "none"), none, mouseLeft);
    if (iconId == 0)
        fillRoundRect(r, inset(none, fillInset), radius, t.base[slotAccentBackground]);
    else if (noneRes.hovered)
        fillRoundRect(r, inset(none, fillInset), radius, t.base[slotHover]);
    drawNoneSign(r, inset(none, dp(state, kCellSignInsetDp)), t.base[slotTextTertiary]);
    if (noneRes.hovered)
        setTooltip(ui, "No icon (category default)");
    if (noneRes.clicked) {
        // Counts as a change only when an icon was chosen before.
        changed = iconId != 0;
        iconId = 0;
        closePopup(ui);
    }

    std::string cellPrefix = named("ic", name);
    for (size_t k = 1; k <= n; ++k) {
        const CustomIcon& icon = icons[k - 1];
        Rect cell = cellAt(k);
        // Cells are identified by position, so a cell's id follows its place in the list, not the
        // icon in it.
        InteractResult cellRes = interact(ui, widgetIdIndexed(ui, cellPrefix, int64_t(k)), cell, mouseLeft);
        if (icon.id == iconId)
            fillRoundRect(r, inset(cell, fillInset), radius, t.base[slotAccentBackground]);
        else if (cellRes.hovered)
            fillRoundRect(r, inset(cell, fillInset), radius, t.base[slotHover]);
        drawIconRef(state, icon.id, builtinIconName(icon), inset(cell, dp(state, kCellIconInsetDp)), c);
        if (cellRes.hovered)
            setTooltip(ui, icon.name);
        if (cellRes.clicked) {
            // The "or" keeps a change already found earlier in this frame.
            changed = changed || iconId != icon.id;
            iconId = icon.id;
            closePopup(ui);
        }
    }
    // Restores the state beginPopover returned, which must pair with the earlier call.
    endPopover(state, previous);
    return changed;
}

}  // namespace qm
