#pragma once
// Hover texts, drawn once per frame above everything.
#include <string_view>

#include "ui/context.h"

namespace qm {

inline constexpr double kTooltipDelay = 0.45;

// For the widget last passed to interact.
void setTooltip(UiContext& ctx, std::string_view text);
// For a rectangle that is not a widget.
void tooltip(UiContext& ctx, std::string_view text, const Rect& rect);
// The tip of a line of a user's text that fitLine (ui/text.h) cut, over
// rect: the line as the one-line rule shows it, not the text's bytes, read
// only as far as a tip can show and ending in "…" where it goes on.
void cutLineTooltip(UiContext& ctx, std::string_view text, const Rect& rect);
void drawTooltip(UiContext& ctx);
// The size a tip's text is drawn at, for a caller that cuts a text to fit.
inline double tooltipFontSize(const UiContext& ctx) { return smallFontSize(ctx) + 1; }

}  // namespace qm
