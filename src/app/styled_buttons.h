#pragma once
// The application's buttons: the toolkit's styles in the shell's own look,
// an optional leading named icon, a disabled look and the hand cursor; an
// icon-only button in three looks; and a segmented control of mutually
// exclusive choices. A bespoke button is a pressable (app/pressable.h).
// Unlike the toolkit's buttons they leave no line in the action trail.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "app/app_state.h"
#include "ui/button.h"

namespace qm {

struct StyledButtonOptions {
    ButtonStyle style = buttonNormal;
    std::string_view icon = {};  // a built-in icon name drawn before the label; empty for none
    bool disabled = false;
    double fontSize = 0;  // pixels; 0 or less means the theme's font size metric
    // Pixels beside the label and icon, both sides together, when the button
    // is sized to its label; 0 or less means 28 dp.
    double padding = 0;
};

// The pixels a button's label is drawn at.
double buttonLabelSize(const AppState& state, const StyledButtonOptions& options = {});
// The width of a button sized to its label: the label, a leading icon's room
// and the padding, for the same options the button is drawn with.
double buttonWidth(const AppState& state, std::string_view label, const StyledButtonOptions& options = {});

// True when clicked and enabled.
bool button(AppState& state, std::string_view id, std::string_view label, const Rect& rect,
    const StyledButtonOptions& options = {});
// 34 dp high from the layout. width > 0 is used as is; otherwise a column
// gives it buttonWidth and a row decides.
bool flowButton(AppState& state, std::string_view id, std::string_view label, const StyledButtonOptions& options = {},
    double width = 0);

enum class IconButtonLook : uint8_t {
    plain,   // no fill until lit; the icon in the secondary text colour or the tint
    accent,  // filled with the accent colour; a white icon
    framed,  // a tile on the surface with an outline and an 18 dp icon, as the narrow calendar's toolbars draw
};

struct IconOnlyOptions {
    std::string_view tooltip = {};  // shown on hover; empty for none
    IconButtonLook look = IconButtonLook::plain;
    bool active = false;  // drawn lit, as a toggled or current choice; the framed tile then takes the accent's colours
    bool disabled = false;
    Color tint = colorTransparent;  // the plain and framed looks' icon colour when its alpha is above 0
};

// True when clicked and enabled.
bool iconOnlyButton(
    AppState& state, std::string_view id, std::string_view icon, const Rect& rect, const IconOnlyOptions& options = {});
// True when a segment other than the selected one was clicked; selected
// then names it.
bool segmentedControl(
    AppState& state, std::string_view id, int32_t& selected, const std::vector<std::string>& labels, const Rect& rect);

}  // namespace qm
