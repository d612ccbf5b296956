// Manage Categories and its colour field. Transactions name their category,
// so renames and deletions go through the store, which rewrites them. The
// row in edit mode is also the one a confirmed delete removes: Delete puts
// that row in edit mode with its own values, so that a cancelled
// confirmation never leaves another row's values in the edit fields.
#include <algorithm>

#include "app/account_state.h"
#include "app/app_text.h"
#include "app/budget_io.h"
#include "app/display_elements.h"
#include "app/form_layout.h"
#include "app/icon_picker.h"
#include "app/styled_buttons.h"
#include "app/theme_apply.h"
#include "core/ascii.h"
#include "core/shown_text.h"
#include "model/builtins.h"
#include "model/pick_lists.h"
#include "model/record_edits.h"
#include "model/reports.h"
#include "pages/editing/dialog_rows.h"
#include "pages/editing/editing.h"
#include "platform/render/primitives.h"
#include "platform/render/renderer.h"
#include "ui/label.h"
#include "ui/layout.h"
#include "ui/spacing.h"
#include "ui/text_edit.h"
#include "ui/widget_id.h"

namespace qm {

namespace {

constexpr double kDialogWidthDp = 520;
constexpr double kDialogHeightDp = 560;
constexpr double kRowDp = 40;
constexpr double kNameTextDp = 13;
constexpr double kCountTextDp = 11.5;
constexpr double kBadgeDp = 28;
constexpr double kBadgeLeftDp = 2;
constexpr double kNameLeftDp = 40;
// The name never takes more than the row less this, whatever the count.
constexpr double kNameCutDp = 260;
// The count's box, placed from the row's right end, and where it stops.
constexpr double kCountStartDp = 300;
constexpr double kCountBoxDp = 110;
// The count's box ends 190 dp short of the row's right end (300 − 110), 10 dp before Edit starts.
constexpr double kCountEndDp = kCountStartDp - kCountBoxDp;
// The row's buttons, each placed from the row's right end.
constexpr double kRowButtonDp = 28;
constexpr double kRowButtonWideDp = 54;
// Edit runs from 180 to 126 dp before the right end and Hide from 122 to 68, so 4 dp separate
// them; Delete, 64 wide, ends flush right, 4 dp after Hide.
constexpr double kEditStartDp = 180;
constexpr double kHideStartDp = 122;
constexpr double kDeleteButtonDp = 64;
// The row in edit mode.
constexpr double kMostPickerDp = 150;
// Save runs from 150 to 80 dp before the right end and Cancel from 74 to 0, 6 dp apart.
constexpr double kSaveStartDp = 150;
constexpr double kSaveButtonDp = 70;
constexpr double kCancelButtonDp = 74;
// The colour field: a swatch per palette colour, then the hex box.
constexpr double kSwatchDp = 22;
constexpr double kSwatchGapDp = 2;
constexpr double kSwatchDotInsetDp = 3;
constexpr double kRingInsetDp = 1;
constexpr double kPickedRingDp = 2;
constexpr double kHoverRingDp = 1.5;
constexpr double kHexBoxDp = 70;
// The hex box shrinks to what is left of the field; below 60 dp it is not drawn at all.
constexpr double kLeastHexBoxDp = 60;
// The footer: the note keeps clear of Done's column.
constexpr double kDoneColumnDp = 96;
constexpr double kFooterButtonsDp = 108;

// Cycles through the first ten palette colours by category count; with 12 categories, the next one
// is offered colour index 2.
std::string proposedColor(const Budget& b) { return std::string(categoryPalette[b.categories.size() % 10]); }

// A category with no stored colour shows the colour derived from its name and id.
std::string colorOf(const Category& c) { return c.color.empty() ? defaultCategoryColor(c.name, c.id) : c.color; }

// Counts each category's transactions by matching category names, and caches the result in the
// dialog state. The cache is rebuilt only when the store object or its change_count differs from
// the one counted, so frames without edits reuse it. Categories with no transactions get no entry;
// countOf reads them as 0.
const std::unordered_map<int64_t, int32_t>& transactionCounts(AppState& state, CategoryDialogState& d)
{
    const LocalStore& store = *state.store;
    if (d.countedStore.lock() != state.store || d.countedAt != store.change_count) {
        // byName holds views into the transactions' own strings and is dropped before this block
        // ends.
        std::unordered_map<std::string_view, int32_t> byName;
        for (const Transaction& t : store.budget->transactions)
            if (!t.category.empty())
                ++byName[t.category];
        d.counts.clear();
        for (const Category& c : store.budget->categories)
            if (auto it = byName.find(c.name); it != byName.end())
                d.counts[c.id] = it->second;
        d.countedStore = state.store;
        d.countedAt = store.change_count;
    }
    return d.counts;
}

int32_t countOf(const std::unordered_map<int64_t, int32_t>& counts, int64_t id)
{
    auto it = counts.find(id);
    return it == counts.end() ? 0 : it->second;
}

// Example: 1 gives "1 transaction"; 0 or 2 take the plural.
std::string countText(int32_t n) { return std::to_string(n) + (n == 1 ? " transaction" : " transactions"); }

// The colour field is filled from categoryNameColor for the name, not straight from c.color.
void startEditing(AppState& state, const Category& c)
{
    CategoryDialogState& d = editDialogs(state).categories;
    d.selectedId = c.id;
    d.editName = c.name;
    d.editColor = categoryNameColor(*state.store->budget, c.name);
    d.editIconId = c.icon_id;
    d.errorText.clear();
}

// The count in the message is the cached one for the clicked row; 1 reads "Its 1 transaction
// keeps", 3 reads "Its 3 transactions keep".
void askToDelete(AppState& state, const Category& c, int32_t count)
{
    startEditing(state, c);
    showConfirm(state, "Delete category",
        "Delete \"" + shownText(c.name) + "\"? Its " + std::to_string(count) + " transaction"
            + (count == 1 ? " keeps" : "s keep") + " no category.",
        "delete-category", "Delete", "Cancel", true);
}

// Flips hidden and passes the other fields back unchanged, outside tryEdit: a refusal's message
// goes to errorText, and success saves at once with no toast.
void toggleHidden(AppState& state, const Category& c)
{
    EditResult r = updateCategory(*state.store, c.id, c.name, c.color, c.icon_id, !c.hidden);
    if (!r.ok) {
        editDialogs(state).categories.errorText = r.error;
        return;
    }
    saveBudget(state);
}

void displayRow(AppState& state, const CategoryPick& pick, int32_t count, const Rect& row)
{
    UiContext& ui = *state.ui;
    const Theme& t = ui.theme;
    const Budget& b = *state.store->budget;
    const Category& c = *pick.category;
    std::optional<size_t> icon = findIcon(b, c.icon_id);
    // A stored icon id that resolves in the budget is drawn by its built-in name; otherwise id 0
    // and the pick's own icon are used.
    iconBadge(state, icon ? c.icon_id : 0, icon ? builtinIconName(b.icons[*icon]) : pick.icon,
        parseHexColor(colorOf(c), t.base[slotTextTertiary]),
        centredInRow(row, row.x + dp(ui, kBadgeLeftDp), dp(ui, kBadgeDp), dp(ui, kBadgeDp)));

    // The name stops short of the count, whose box it would otherwise
    // reach with a long name.
    std::string counted = countText(count);
    double countRight = row.x + row.w - dp(ui, kCountEndDp);
    double countWidth = measureText(state, counted, dp(ui, kCountTextDp), TextFace::regular);
    double nameX = row.x + dp(ui, kNameLeftDp);
    // The width is the lesser of the row less 260 dp and the room up to the count text, never
    // negative. Example: row 460, count text 80, base space s: countRight is x + 270, the room is
    // 150 − s, and the cut gives 200, so the name gets 150 − s.
    double nameWidth =
        std::max(0.0, std::min(row.w - dp(ui, kNameCutDp), countRight - countWidth - dp(ui, kSpaceBase) - nameX));
    std::string name = elideText(state, c.name, nameWidth, dp(ui, kNameTextDp), TextFace::medium);
    if (c.hidden)
        name += " (hidden)";
    drawText(state, name, {nameX, row.y, nameWidth, row.h},
        {.size = dp(ui, kNameTextDp),
            .color = t.base[c.hidden ? slotTextTertiary : slotText],
            .face = TextFace::medium});
    // The count is right-aligned in a box from 300 to 190 dp before the row's right end, so its
    // text ends at countRight.
    drawText(state, counted, {row.x + row.w - dp(ui, kCountStartDp), row.y, dp(ui, kCountBoxDp), row.h},
        {.size = dp(ui, kCountTextDp), .color = t.base[slotTextTertiary], .align = TextAlign::right});

    std::string id = std::to_string(c.id);
    double bh = dp(ui, kRowButtonDp), right = row.x + row.w;
    if (button(state, "cat-edit-" + id, "Edit",
            centredInRow(row, right - dp(ui, kEditStartDp), dp(ui, kRowButtonWideDp), bh), {.style = buttonQuiet}))
        startEditing(state, c);
    if (button(state, "cat-hide-" + id, c.hidden ? "Show" : "Hide",
            centredInRow(row, right - dp(ui, kHideStartDp), dp(ui, kRowButtonWideDp), bh), {.style = buttonQuiet}))
        toggleHidden(state, c);
    if (button(state, "cat-del-" + id, "Delete",
            centredInRow(row, right - dp(ui, kDeleteButtonDp), dp(ui, kDeleteButtonDp), bh),
            {.style = buttonQuietDanger}))
        askToDelete(state, c, count);
}

// The name takes 40% of the row, and the icon picker takes up to 150 dp of the space between it
// and Save. The colour field goes on its own layout line below, so the row in edit mode is taller
// than the others.
void editRow(AppState& state, const Rect& row)
{
    UiContext& ui = *state.ui;
    CategoryDialogState& d = editDialogs(state).categories;
    double h = rowHeight(ui), right = row.x + row.w;
    Rect name = centredInRow(row, row.x + dp(ui, kSpaceTight), 0.4 * row.w, h);
    bool enter = textEdit(ui, widgetId(ui, "cat-edit-name"), d.editName, name, {.placeholder = "Name"}) == editEnter;
    // The picker stops short of Save, which a narrow row would put over it.
    double pickerX = name.x + name.w + dp(ui, kSpaceBase);
    // Example: row 460, tight t, base s: the picker starts at x + t + 184 + s and may run to x +
    // 310 − s, so it gets min(150, 126 − t − 2s).
    double pickerWidth =
        std::max(0.0, std::min(dp(ui, kMostPickerDp), right - dp(ui, kSaveStartDp) - dp(ui, kSpaceBase) - pickerX));
    iconPicker(state, "cat-edit-icon", d.editIconId, d.selectedId, centredInRow(row, pickerX, pickerWidth, h));
    bool save = button(state, "cat-edit-save", "Save",
        centredInRow(row, right - dp(ui, kSaveStartDp), dp(ui, kSaveButtonDp), h), {.style = buttonPrimary});
    if (button(state, "cat-edit-cancel", "Cancel",
            centredInRow(row, right - dp(ui, kCancelButtonDp), dp(ui, kCancelButtonDp), h)))
        d.selectedId = 0;
    drawColorField(state, "cat-edit-color", d.editColor, nextLayoutRect(ui, h, 0));
    addSpace(ui, dp(ui, kSpaceSmall));
    // The commit comes after the colour field, so a swatch clicked in this frame is saved with the
    // rest.
    if (enter || save)
        updateCategoryFromDialog(state);
}

// True when r meets the renderer's current clip vertically, edges included.
bool visible(AppState& state, const Rect& r)
{
    Rect clip = currentClip(*state.renderer);
    return r.y + r.h >= clip.y && r.y <= clip.y + clip.h;
}

}  // namespace

// Returns true when a swatch was clicked or the hex box was committed by Enter or focus loss. The
// swatch matching the colour gets a thick ring, and a hovered one a thin ring.
bool drawColorField(AppState& state, std::string_view id, std::string& color, const Rect& rect)
{
    UiContext& ui = *state.ui;
    const Theme& t = ui.theme;
    Renderer& r = *state.renderer;
    double s = dp(state, kSwatchDp), x = rect.x;
    std::string lower = asciiLower(color);
    std::string prefix(id);
    bool changed = false;
    for (size_t c = 0; c < categoryPalette.size(); ++c) {
        Rect swatch{x, rect.y + (rect.h - s) * 0.5, s, s};
        InteractResult res = interact(ui, widgetId(ui, prefix + "-c" + std::to_string(c)), swatch, mouseLeft);
        double cx = swatch.x + s / 2, cy = swatch.y + s / 2;
        fillCircle(
            r, cx, cy, s / 2 - dp(state, kSwatchDotInsetDp), parseHexColor(categoryPalette[c], t.base[slotText]));
        // The colour is lower-cased before the comparison; a colour outside the palette marks no
        // swatch.
        if (lower == categoryPalette[c])
            strokeCircle(r, cx, cy, s / 2 - dp(state, kRingInsetDp), dp(state, kPickedRingDp), t.base[slotText]);
        else if (res.hovered)
            strokeCircle(r, cx, cy, s / 2 - dp(state, kRingInsetDp), dp(state, kHoverRingDp), t.base[slotTextTertiary]);
        if (res.clicked) {
            color = std::string(categoryPalette[c]);
            changed = true;
        }
        x += s + dp(state, kSwatchGapDp);
    }
    double boxX = x + dp(state, kSpaceSmall);
    double boxWidth = std::min(dp(state, kHexBoxDp), rect.x + rect.w - boxX);
    // Compared with a little slack, so that a width of exactly 306 dp keeps
    // its box whatever the scale's rounding.
    if (boxWidth >= dp(state, kLeastHexBoxDp) - 1e-6) {
        TextEditResult res = textEdit(ui, widgetId(ui, prefix + "-hex"), color, {boxX, rect.y, boxWidth, rect.h},
            {.placeholder = "#RRGGBB", .selectAllOnClick = true});
        changed = changed || res == editFocusLost || res == editEnter;
    }
    return changed;
}

// Clears the add and edit state and offers the next palette colour for a new category.
void openManageCategories(AppState& state)
{
    CategoryDialogState& d = editDialogs(state).categories;
    d.newName.clear();
    d.newColor = proposedColor(*state.store->budget);
    d.selectedId = 0;
    d.errorText.clear();
    d.window.focusOnOpen.clear();
    d.window.open = true;
    state.redrawRequested = true;
}

// Adds the trimmed name with the offered colour and icon id 0. The name is cleared only on
// success; after an applied add, the offered colour moves on, since the category count has grown.
void addCategoryFromDialog(AppState& state)
{
    CategoryDialogState& d = editDialogs(state).categories;
    EditToast toast(state, "Category added");
    std::optional<EditResult> r = tryEdit(state, "the category was not added",
        [&] { return addCategory(*state.store, trimAsciiBlanks(d.newName), d.newColor, 0); });
    if (!r)
        return;
    if (r->ok)
        d.newName.clear();
    if (!applyEdit(state, *r, d.errorText, toast))
        return;
    d.newColor = proposedColor(*state.store->budget);
}

// Hidden is read from the stored category and passed back unchanged, since the edit row has no
// control for it; a category no longer found is sent as not hidden.
void updateCategoryFromDialog(AppState& state)
{
    CategoryDialogState& d = editDialogs(state).categories;
    const Budget& b = *state.store->budget;
    std::optional<size_t> at = findCategory(b, d.selectedId);
    bool hidden = at && b.categories[*at].hidden;
    EditToast toast(state, "Category updated");
    std::optional<EditResult> r = tryEdit(state, "the category was not changed", [&] {
        return updateCategory(
            *state.store, d.selectedId, trimAsciiBlanks(d.editName), d.editColor, d.editIconId, hidden);
    });
    if (r && applyEdit(state, *r, d.errorText, toast))
        d.selectedId = 0;
}

// Only Add waits until after endEditDialog; the row buttons act during the walk.
void drawManageCategoriesDialog(AppState& state)
{
    CategoryDialogState& d = editDialogs(state).categories;
    if (!beginEditDialog(state, "cated", "Manage Categories", d.window, kDialogWidthDp, kDialogHeightDp))
        return;
    UiContext& ui = *state.ui;
    double h = rowHeight(ui);

    bool add = addByNameRow(state, "New category", "cat-new", d.newName, "Category name", "cat-add");
    addSpace(ui, dp(ui, kSpaceTight));
    drawColorField(state, "cat-newcolor", d.newColor, nextLayoutRect(ui, h, 0));
    addSpace(ui, dp(ui, kSpaceRoomy));
    layoutCaption(state, "Your categories");
    addSpace(ui, dp(ui, kSpaceTight));

    const std::unordered_map<int64_t, int32_t>& counts = transactionCounts(state, d);
    // The walk holds its lists: a row's action changes a record only where
    // it lies, and the lists made after it wait for the next frame.
    PickListsPtr lists = storePickLists(*state.store);
    for (const CategoryPick& pick : lists->categories) {
        const Category& c = *pick.category;
        Rect row = nextLayoutRect(ui, dp(ui, kRowDp), 0);
        // The row in edit mode is drawn even when out of the clip; its colour field takes a
        // further layout line, pushing later rows down.
        if (c.id == d.selectedId)
            editRow(state, row);
        else if (visible(state, row))
            displayRow(state, pick, countOf(counts, c.id), row);
    }

    footerNote(state, d.errorText, ui.theme.base[slotDanger], 0, dp(ui, kFooterButtonsDp));
    // The stretching first cell (-1) puts Done at the right end.
    beginRow(ui, h, {-1, dp(ui, kDoneColumnDp)});
    textBlock(ui, "", 0, 0, 0, 0);
    if (flowButton(state, "cat-done", "Done", {.style = buttonPrimary}))
        d.window.open = false;
    endRow(ui);
    endEditDialog(state);
    if (add)
        addCategoryFromDialog(state);
}

}  // namespace qm
