#pragma once
// The sizes in dp that the kit's two drop-down fields, the select field and
// the icon picker, share, so that both look alike while closed: the chevron
// at the field's right end and the room the label leaves it. Their label is
// in the theme's body size (bodyTextSize).

namespace qm {

inline constexpr double kDropdownChevronDp = 16;
inline constexpr double kDropdownChevronEndDp = 8;  // from the field's right edge
inline constexpr double kDropdownLabelEndDp = 28;   // the label's room ends this far from the right edge

}  // namespace qm
