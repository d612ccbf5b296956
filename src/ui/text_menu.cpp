/*
 * A right-click menu for text fields. openTextMenu opens a popup at the pointer, records whether
 * the clipboard holds text and clears the right-button press. textContextMenu, called each frame,
 * draws the entries the field's state enables. It returns the picked action, or textMenuNothing
 * while the menu is closed or nothing was picked.
 */
#include "ui/text_menu.h"

#include "ui/hit_test.h"
#include "ui/menu.h"
#include "ui/widget_id.h"

namespace qm {

namespace {

constexpr double kMenuWidthDp = 190;

}  // namespace

int64_t textMenuId(UiContext& ctx, int64_t fieldId)
{
    // Only the field id's low 31 bits become the index, so two ids that differ only above bit 30
    // give the same menu id.
    return widgetIdIndexed(ctx, "textmenu", int64_t(uint64_t(fieldId) & 0x7FFFFFFFu));
}

void openTextMenu(UiContext& ctx, int64_t fieldId)
{
    int64_t id = textMenuId(ctx, fieldId);
    openPopup(ctx, id, {ctx.pointerX, ctx.pointerY, 1, 1});
    // The clipboard is read once, at opening; Paste stays enabled or disabled by that reading for
    // as long as the menu is open.
    popupState(ctx, id)->clipboardHasText = !getClipboardText(*ctx.window).empty();
    // Clearing the press means code that checks the right button later in this frame sees no
    // press.
    ctx.buttonsPressed[mouseRight] = false;
}

uint8_t textContextMenu(
    UiContext& ctx, int64_t fieldId, bool hasSelection, bool hasText, bool editable, bool copyAllowed)
{
    int64_t id = textMenuId(ctx, fieldId);
    if (!beginMenu(ctx, id, dp(ctx, kMenuWidthDp), "textmenuitems"))
        return textMenuNothing;
    bool clipboard = popupState(ctx, id)->clipboardHasText != 0;
    uint8_t result = textMenuNothing;
    // Cut and Copy also need copyAllowed, so a field that forbids copying can still delete its
    // selection through Delete.
    if (menuEntry(ctx, "Cut", "Ctrl+X", editable && copyAllowed && hasSelection, icCut))
        result = textMenuCut;
    if (menuEntry(ctx, "Copy", "Ctrl+C", copyAllowed && hasSelection, icCopy))
        result = textMenuCopy;
    if (menuEntry(ctx, "Paste", "Ctrl+V", editable && clipboard, icPaste))
        result = textMenuPaste;
    if (menuEntry(ctx, "Delete", "Del", editable && hasSelection, icDelete))
        result = textMenuDelete;
    menuSeparator(ctx);
    if (menuEntry(ctx, "Select All", "Ctrl+A", hasText, icNone))
        result = textMenuSelectAll;
    endPopup(ctx);
    return result;
}

}  // namespace qm
