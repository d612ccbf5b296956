/*
 * Draws the two modal boxes each frame: a message with one OK button, and a confirmation with
 * cancel and confirm buttons. Each box is drawn only while its window record exists and is open,
 * and either of its buttons closes it. The confirm button also copies the box's action into
 * state.confirm.confirmed. That field is cleared at the start of every call, so a confirmed action
 * stays readable only until the next call.
 */
#include "app/message_boxes.h"

#include "app/app_state.h"

#include <algorithm>

#include "app/form_layout.h"
#include "app/styled_buttons.h"
#include "app/theme_apply.h"
#include "ui/label.h"
#include "ui/layout.h"
#include "ui/widget_id.h"
#include "ui/window.h"

namespace qm {

namespace {

// Sizes in dp: the two boxes, and their buttons fitted to their labels with
// this padding and no narrower than their least widths.
constexpr double kMessageWidthDp = 440;
constexpr double kMessageHeightDp = 190;
constexpr double kConfirmWidthDp = 460;
constexpr double kConfirmHeightDp = 200;
constexpr double kButtonPadDp = 32;
constexpr double kMainButtonDp = 100;  // the OK button, and the least confirm button
constexpr double kLeastCancelDp = 90;

}  // namespace

void drawMessageBoxes(AppState& state)
{
    UiContext& ui = *state.ui;
    // Cleared before any drawing, so a caller reading it after this call sees only a click made in
    // this frame.
    state.confirm.confirmed.clear();

    if (state.message.window && state.message.window->open) {
        DialogSize size = dialogSize(state, kMessageWidthDp, kMessageHeightDp);
        if (beginWindow(ui, "qmmsg", state.message.title, *state.message.window, size.width, size.height)) {
            wrappedLabel(ui, state.message.text, 0, 0);
            windowFooter(ui, 0);
            // The first cell takes the remaining width (-1) and holds an empty text block, which
            // pushes the OK button to the row's right end.
            beginRow(ui, rowHeight(ui), {-1, dp(state, kMainButtonDp)});
            textBlock(ui, "", 0, 0, 0, 0);
            if (flowButton(state, "qmmsg-ok", "OK", {.style = buttonPrimary}))
                state.message.window->open = false;
            endRow(ui);
            endWindow(ui);
        }
    }

    if (state.confirm.window && state.confirm.window->open) {
        DialogSize size = dialogSize(state, kConfirmWidthDp, kConfirmHeightDp);
        if (beginWindow(ui, "qmconfirm", state.confirm.title, *state.confirm.window, size.width, size.height)) {
            wrappedLabel(ui, state.confirm.message, 0, 0);
            windowFooter(ui, 0);
            StyledButtonOptions fitted{.padding = dp(state, kButtonPadDp)};
            // Each button fits its label plus padding but never falls below its least width. At a
            // scale of 1, a label 40 wide plus 32 of padding gives 72, which is raised to 90 for
            // cancel or 100 for confirm.
            double cancel = std::max(buttonWidth(state, state.confirm.cancelLabel, fitted), dp(state, kLeastCancelDp));
            double confirm = std::max(buttonWidth(state, state.confirm.confirmLabel, fitted), dp(state, kMainButtonDp));
            beginRow(ui, rowHeight(ui), {-1, cancel, confirm});
            textBlock(ui, "", 0, 0, 0, 0);
            if (flowButton(state, "qmconfirm-no", state.confirm.cancelLabel))
                state.confirm.window->open = false;
            // Only this button copies the action, so cancelling leaves confirmed empty; the danger
            // style applies only when the box was opened as dangerous.
            if (flowButton(state, "qmconfirm-yes", state.confirm.confirmLabel,
                    {.style = state.confirm.danger ? buttonDanger : buttonPrimary})) {
                state.confirm.window->open = false;
                state.confirm.confirmed = state.confirm.action;
            }
            endRow(ui);
            endWindow(ui);
        }
    }
}

}  // namespace qm
