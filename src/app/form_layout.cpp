/*
 * Helpers that give forms and dialogs one look by taking rectangles from the toolkit's current
 * layout frame, with every size given in dp and turned into pixels. The compact flag switches each
 * helper to its narrow form: upper-cased smaller labels, columns stacked one per row, dialogs
 * sized from the window. labelledField pushes a layout onto the column, draws the label, takes one
 * row for the field and pops the layout again. footerNote opens the window's footer tall enough
 * for both the wrapped note and a control row, then leaves the cursor where the caller's buttons
 * sit centred.
 */
#include "app/form_layout.h"

#include "app/app_text.h"
#include "app/theme_apply.h"
#include "core/ascii.h"

#include "ui/checkbox.h"
#include "ui/layout.h"
#include "ui/spacing.h"
#include "ui/window.h"
#include "ui/wrap.h"

#include <algorithm>
#include <string>

namespace qm {

namespace {

// Sizes in dp. A field's label line, its field drawn a little into it.
constexpr double kLabelLineDp = 18;
constexpr double kLabelTextDp = 12;
constexpr double kCompactLabelTextDp = 11;  // upper-cased
constexpr double kLabelOverlapDp = 4;
constexpr double kLabelRoomDp = 22;  // over a control's row in a column of the default height
// On the compact layout a dialog takes the window less these.
constexpr double kCompactDialogSidesDp = 8;
constexpr double kCompactDialogEndsDp = 16;
// A footer's note: wrapped lines of a fixed height, left out when the
// buttons leave it less room than kLeastNoteDp.
constexpr double kNoteTextDp = 12.5;
constexpr double kNoteLineDp = 16;
constexpr double kLeastNoteDp = 40;

}  // namespace

void fieldLabel(AppState& state, std::string_view text)
{
    UiContext& ui = *state.ui;
    Rect r = nextLayoutRect(ui, dp(state, kLabelLineDp), 0);
    Color ink = ui.theme.base[slotTextSecondary];
    if (state.compact)
        drawText(state, asciiUpper(text), r,
            {.size = dp(state, kCompactLabelTextDp), .color = ink, .face = TextFace::semibold});
    else
        drawText(state, text, r, {.size = dp(state, kLabelTextDp), .color = ink, .face = TextFace::semibold});
    // Moving the cursor back up makes the next rectangle start 4 dp inside the label line, so a
    // field sits close under its label.
    currentLayout(ui).cursorY -= dp(state, kLabelOverlapDp);
}

std::vector<Rect> formColumns(AppState& state, int32_t count, double height, double gap, bool allowStack)
{
    UiContext& ui = *state.ui;
    // A default column is tall enough for a label plus one control row.
    double h = height > 0 ? height : rowHeight(ui) + dp(state, kLabelRoomDp);
    double g = dp(state, gap);
    std::vector<Rect> out;
    if (count > 1 && state.compact && allowStack) {
        for (int32_t i = 0; i < count; ++i) {
            if (i > 0)
                addSpace(ui, dp(state, kSpaceSmall));
            out.push_back(nextLayoutRect(ui, h, 0));
        }
        return out;
    }
    Rect row = nextLayoutRect(ui, h, 0);
    // Even with no columns a row of height h is still taken from the layout.
    if (count <= 0)
        return out;
    // For example, a row 400 px wide with 3 columns and a 16 px gap gives c = (400 − 32) / 3 ≈
    // 122.7, with columns at x, x + 138.7 and x + 277.3.
    double c = (row.w - (count - 1) * g) / count;
    for (int32_t i = 0; i < count; ++i)
        out.push_back({row.x + (c + g) * i, row.y, c, h});
    return out;
}

void beginLayoutInRect(AppState& state, const Rect& rect) { pushLayout(*state.ui, rect); }

// Must follow each beginLayoutInRect call so that pushes and pops stay paired.
void endLayoutInRect(AppState& state) { endOverlayLayout(*state.ui); }

Rect labelledField(AppState& state, const Rect& column, std::string_view label)
{
    beginLayoutInRect(state, column);
    fieldLabel(state, label);
    Rect field = nextLayoutRect(*state.ui, rowHeight(*state.ui), 0);
    endLayoutInRect(state);
    return field;
}

DialogSize dialogSize(AppState& state, double width, double height)
{
    const UiContext& ui = *state.ui;
    if (state.compact)
        return {ui.viewWidth - dp(state, kCompactDialogSidesDp),
            std::min(height, ui.viewHeight - dp(state, kCompactDialogEndsDp))};
    return {dp(state, width), dp(state, height)};
}

void footerNote(AppState& state, std::string_view note, Color color, double leftReserve, double rightReserve)
{
    UiContext& ui = *state.ui;
    // The large gap applies only when something is reserved on the left.
    double g = leftReserve > 0 ? dp(state, kSpaceLarge) : 0;
    double m = currentLayout(ui).w - (leftReserve + g) - rightReserve - dp(state, kSpaceLarge);
    double size = dp(state, kNoteTextDp);
    std::vector<std::string> lines;
    // A note squeezed below 40 dp is dropped, which leaves the footer at the control's height.
    if (!note.empty() && m > dp(state, kLeastNoteDp))
        lines = wrapText(ui, note, m, size);
    double t = dp(state, kNoteLineDp), sp = spacing(ui), control = rowHeight(ui);
    double text = double(lines.size()) * t;
    // With 2 lines of 16 px, spacing 8 and a control row of 32, text is 32, and both terms give H
    // = 48.
    double H = std::max(2 * sp + text, 2 * sp + control);
    windowFooter(ui, H);
    LayoutFrame& footer = currentLayout(ui);
    double x0 = footer.x, y0 = footer.y;
    double y = y0 + (H - 2 * sp - text) / 2;
    Color ink = color.a > 0 ? color : ui.theme.base[slotTextSecondary];
    for (const std::string& line : lines) {
        drawText(state, line, {x0 + leftReserve + g, y, m, t}, {.size = size, .color = ink, .face = TextFace::medium});
        y += t;
    }
    // This centres the caller's button row within the footer's inner height, whatever the note's
    // height.
    footer.cursorY = y0 + (H - 2 * sp - control) / 2;
}

bool checkField(AppState& state, std::string_view label, bool& value, const CheckboxOptions& options)
{
    // A copy is made so that the caller's options stay unchanged.
    CheckboxOptions wrapping = options;
    wrapping.wrapInRow = true;
    return checkbox(*state.ui, label, value, wrapping);
}

}  // namespace qm
